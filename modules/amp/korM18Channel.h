// What the m18 preamp and amp (pre_m18, amp_m18) share of their channel
// controls: the tone and gain knobs that follow the selected channel, and the
// lead channel's volume pot (1 MOhm, taper 0.15) whose lower leg the volume
// boost loads (100 MOhm with it, 150 kOhm without) and whose upper leg
// 3.9 MOhm loads; a leg of 0 ohm counts as 1 ohm. And the single-precision
// piece steps of the sections between their valves: first-order sections
// chained a sample apart (korSkewedSections), the tone stack over a piece
// (korToneStackPiece) and the clean channel's voicing from the input triode
// to the second triode (korM18CleanVoicingPiece).
#pragma once
#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korToneStackLanes.h"
#include "modules/power/korPowerRecords.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTubeCommon.h"

// The field of tone control 1/244, 2/245, 3/246 or gain 106 in the selected
// channel's part of the record; -1 for other ids.
inline int32_t korM18ChannelField(const korM18Record& r, int32_t id) {
    const bool clean = r.cleanChannel == KOR_TRUE;
    const int32_t stack =
        static_cast<int32_t>(clean ? offsetof(korM18Record, cleanTonestack) : offsetof(korM18Record, leadTonestack));
    switch (id) {
        case 1: case 244: return stack;
        case 2: case 245: return stack + 4;
        case 3: case 246: return stack + 8;
        case 106:
            return static_cast<int32_t>(clean ? offsetof(korM18Record, cleanGain) : offsetof(korM18Record, leadGain));
        default: return -1;
    }
}

// The loaded volume pot: the resistance the lead tone stack drives (both legs
// as loaded) and the divider ratio.
struct korM18LeadVolume {
    double loadOhms = 1.0;
    double ratio = 1.0;
};
inline korM18LeadVolume korM18LeadVolumeOf(const korM18Record& r) {
    const double boostLoad = r.switchB == KOR_TRUE ? 100000000.0 : 150000.0;
    const double p = korAmpTaper(r.leadVolume, static_cast<double>(0.15f));
    const double rl = p * 1000000.0, ru = (1.0 - p) * 1000000.0;
    const double lower = rl > 0.0 ? 1.0 / (1.0 / rl + 1.0 / boostLoad) : 1.0;
    const double upper = ru > 0.0 ? 1.0 / (1.0 / ru + 2.5641026e-7) : 1.0;
    return {upper + lower, lower / (upper + lower)};
}

// Up to four first-order sections in a chain, stepped together over a piece
// of single-precision samples: lane k runs section k on the sample k steps
// behind lane 0's, fed by lane k - 1's output of the step before. Each lane
// takes the scalar step's own products and sums in its order (J x + K x1 +
// p y1, then the state flush), so every section's output and history is the
// one its own step gives, and the chain's four recursions advance in one
// vector step instead of four. A lane may pass its input through
// ((u g1) g2 + z) g3 first (an owner's scaling between two sections; the
// other lanes use 1 and -0, which leave every value as it is). The first
// and last steps of a piece, where some lanes have no sample, keep those
// lanes' history.
struct korSkewedSections {
    __m128 J, K, p, x1, y1, g1, g2, z, g3;
    int32_t count = 0;

    // Lanes past the chain hold 1 (no input terms, a pole of 1 on a history
    // of 1): nothing reads them, and a lane of 0 would take the flush's turn
    // every step.
    template <typename F>
    void load(F* const* f, int32_t m, int c) {
        // Built in registers (floats stored one at a time and loaded as a
        // vector would wait for the stores).
        auto lanes = [&](float past, auto&& of) {
            return _mm_setr_ps(m > 0 ? of(f[0]) : past, m > 1 ? of(f[1]) : past, m > 2 ? of(f[2]) : past,
                               m > 3 ? of(f[3]) : past);
        };
        J = lanes(0.0f, [](F* g) { return g->J; });
        K = lanes(0.0f, [](F* g) { return g->K; });
        p = lanes(1.0f, [](F* g) { return g->p; });
        x1 = lanes(0.0f, [c](F* g) { return g->x1[c]; });
        y1 = lanes(1.0f, [c](F* g) { return g->y1[c]; });
        g1 = g2 = g3 = _mm_set1_ps(1.0f);
        z = _mm_set1_ps(-0.0f);
        count = m;
    }
    // Lane `lane`'s input passes ((u a) b + add) d.
    void scaleInput(int32_t lane, float a, float b, float add, float d) {
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], g1);
        _mm_store_ps(v[1], g2);
        _mm_store_ps(v[2], z);
        _mm_store_ps(v[3], g3);
        v[0][lane] = a;
        v[1][lane] = b;
        v[2][lane] = add;
        v[3][lane] = d;
        g1 = _mm_load_ps(v[0]);
        g2 = _mm_load_ps(v[1]);
        z = _mm_load_ps(v[2]);
        g3 = _mm_load_ps(v[3]);
    }
    template <typename F>
    void store(F* const* f, int c) const {
        alignas(16) float a[4], b[4];
        _mm_store_ps(a, x1);
        _mm_store_ps(b, y1);
        for (int32_t i = 0; i < count; ++i) {
            f[i]->x1[c] = a[i];
            f[i]->y1[c] = b[i];
        }
    }

    // The lanes' inputs at a step: lane 0 takes x, lane k lane k - 1's
    // output of the step before (y).
    template <bool Scaled>
    __m128 inputs(__m128 y, float x) const {
        __m128 u = _mm_move_ss(_mm_castsi128_ps(_mm_slli_si128(_mm_castps_si128(y), 4)), _mm_set_ss(x));
        if constexpr (Scaled) u = _mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(u, g1), g2), z), g3);
        return u;
    }

    // Runs the chain of Count sections (as loaded) over v[0..n), lane k on
    // the sample Skew k steps behind lane 0's (a lane's input then comes
    // from Skew steps back, so no step waits for the one just before it
    // through the inputs): out(i, u, y) receives sample i's input and output
    // of the last section.
    template <int32_t Count, bool Scaled, int32_t Skew, typename Out>
    [[gnu::always_inline]] inline void run(const float* v, int32_t n, Out&& out) {
        constexpr int32_t last = Count - 1, behind = Skew * last;
        const __m128 j = J, k = K, q = p;
        __m128 a = x1, b = y1;
        __m128 h[Skew];  // the outputs of the last Skew steps, the latest first
        for (int32_t s = 0; s < Skew; ++s) h[s] = b;
        auto push = [&](__m128 y) {
            for (int32_t s = Skew - 1; s > 0; --s) h[s] = h[s - 1];
            h[0] = y;
        };
        // A step where only the lanes with a sample move on.
        auto edge = [&](int32_t t) {
            const __m128i d = _mm_sub_epi32(_mm_set1_epi32(t), _mm_set_epi32(3 * Skew, 2 * Skew, Skew, 0));
            const __m128 live = _mm_castsi128_ps(
                _mm_and_si128(_mm_cmpgt_epi32(d, _mm_set1_epi32(-1)), _mm_cmpgt_epi32(_mm_set1_epi32(n), d)));
            const __m128 u = inputs<Scaled>(h[Skew - 1], t < n ? v[t] : 0.0f);
            const __m128 y = korLanesFlushed(_mm_add_ps(_mm_add_ps(_mm_mul_ps(j, u), _mm_mul_ps(k, a)), _mm_mul_ps(q, b)));
            a = _mm_or_ps(_mm_and_ps(live, u), _mm_andnot_ps(live, a));
            b = _mm_or_ps(_mm_and_ps(live, y), _mm_andnot_ps(live, b));
            push(y);
            if (t >= behind) out(t - behind, korLaneOf<last>(u), korLaneOf<last>(y));
        };
        auto step = [&](float x) {
            const __m128 u = inputs<Scaled>(h[Skew - 1], x);
            const __m128 y = korLanesFlushed(_mm_add_ps(_mm_add_ps(_mm_mul_ps(j, u), _mm_mul_ps(k, a)), _mm_mul_ps(q, b)));
            a = u;
            b = y;
            push(y);
            return u;
        };
        int32_t t = 0;
        if (n < behind) {
            for (; t < n + behind; ++t) edge(t);
            x1 = a;
            y1 = b;
            return;
        }
        // A piece of at least `behind` samples: the first and last steps
        // step every lane, a lane without a sample on values of the chain's
        // own (which no lane with one reads); a lane takes its history back
        // before its first sample, and keeps it after its last.
        alignas(16) static constexpr int32_t kLanes[4][4] = {
            {-1, 0, 0, 0}, {0, -1, 0, 0}, {0, 0, -1, 0}, {0, 0, 0, -1}};
        auto lane = [](int32_t l) { return _mm_load_ps(reinterpret_cast<const float*>(kLanes[l])); };
        const __m128 a0 = a, b0 = b;
        for (; t < behind; ++t) {
            if (t > 0 && t % Skew == 0) {
                const __m128 m = lane(t / Skew);
                a = _mm_or_ps(_mm_and_ps(m, a0), _mm_andnot_ps(m, a));
                b = _mm_or_ps(_mm_and_ps(m, b0), _mm_andnot_ps(m, b));
            }
            step(v[t]);
        }
        if constexpr (last > 0) {
            const __m128 m = lane(last);
            a = _mm_or_ps(_mm_and_ps(m, a0), _mm_andnot_ps(m, a));
            b = _mm_or_ps(_mm_and_ps(m, b0), _mm_andnot_ps(m, b));
        }
        for (; t < n; ++t) {
            const __m128 u = step(v[t]);
            out(t - behind, korLaneOf<last>(u), korLaneOf<last>(h[0]));
        }
        __m128 aEnd = a, bEnd = b;  // lane 0's history after its last sample
        for (; t < n + behind; ++t) {
            const __m128 u = step(0.0f);
            out(t - behind, korLaneOf<last>(u), korLaneOf<last>(h[0]));
            const int32_t done = t - (n - 1);
            if (done % Skew == 0 && done / Skew < last) {
                const __m128 m = lane(done / Skew);
                aEnd = _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, aEnd));
                bEnd = _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, bEnd));
            }
        }
        const __m128 m = lane(last);
        x1 = _mm_or_ps(_mm_and_ps(m, a), _mm_andnot_ps(m, aEnd));
        y1 = _mm_or_ps(_mm_and_ps(m, b), _mm_andnot_ps(m, bEnd));
    }
};

// The tone stack's step over a piece of channel c, one stage after
// another on its sections held in locals; each sample's sums keep their
// order (the parallel stages summed from 0 in stage order; the chained
// ones each taking its band from what the stages before left).
template <typename T, int B>
inline void korToneStackPiece(korcTonestack<T, B>& t, T* v, int32_t n, int c) {
    T acc[korAmpPiece];
    auto stage = [c](korcTonestackStage<T, B>& st, auto&& run) {
        using H = korcTubeCommon::ChannelFirstOrder<T>;
        if (st.bUseB && st.bUseA) {
            H b(st.filterB, c), a(st.filterA, c);
            run([&](T u) { return a.tickFirstOrder(b.tickFirstOrder(u, c), c); });
            b.storeTo(st.filterB, c);
            a.storeTo(st.filterA, c);
        } else if (st.bUseB || st.bUseA) {
            korcGenfilter<T, B>& f = st.bUseB ? st.filterB : st.filterA;
            H h(f, c);
            run([&](T u) { return h.tickFirstOrder(u, c); });
            h.storeTo(f, c);
        } else {
            run([](T u) { return u; });
        }
    };
    if (t.bParallel) {
        if (t.iSections < 1) {
            for (int32_t i = 0; i < n; ++i) v[i] = T(0);
            return;
        }
        for (int32_t i = 0; i < n; ++i) acc[i] = T(0);
        for (int32_t k = 0; k < t.iSections; ++k)
            stage(t.stages[k], [&](auto&& response) {
                for (int32_t i = 0; i < n; ++i) acc[i] += response(v[i]);
            });
        for (int32_t i = 0; i < n; ++i) v[i] = acc[i];
        return;
    }
    for (int32_t i = 0; i < n; ++i) acc[i] = T(0);
    for (int32_t k = 0; k < t.iSections; ++k) {
        const T g = t.bandGain[k];
        stage(t.stages[k], [&](auto&& response) {
            for (int32_t i = 0; i < n; ++i) {
                const T b = response(v[i]);
                acc[i] += g * b;
                v[i] -= b;
            }
        });
    }
    for (int32_t i = 0; i < n; ++i) v[i] = acc[i] + v[i] * t.bandGain[4];
}

// The 270 Hz shelf and 0.465 before a parallel tone stack of one to three
// stages over v[0..n) of channel c in place (shelf: J, K, p and its history
// x1, y1 held by the caller): v[i] = stack(0.465 shelf(v[i])). The shelf
// rides in the stack's spare fourth lane as one more first section, two
// samples ahead of the stages: the step that takes sample i's shelf output to
// the stages takes sample i + 2 into the shelf's lane, so that the shelf's
// sums and its flush test run in the lanes' own (the same products and sums
// in the same order, the same flush rule), and no step waits for the shelf
// output of the step just before it. Its history is the shelf's own after
// the last sample, x1 that sample's input and y1 its output. The loop keeps
// each step's stage outputs as they are and sums them four samples at a time
// after it (korToneStackLanes::sumOutputs), in korAmpPiece parts.
template <typename S>
inline void korM18ShelfAndStackLanes(float* v, int32_t n, int c, float J, float K, float p, float& x1, float& y1,
                                     S* stages, int32_t count) {
    for (; n > korAmpPiece; v += korAmpPiece, n -= korAmpPiece)
        korM18ShelfAndStackLanes(v, korAmpPiece, c, J, K, p, x1, y1, stages, count);
    if (n < 1) return;
    korToneStackLanes lanes;
    lanes.load(stages, count, c);
    // Samples 0 and 1's shelf outputs as the shelf's own step gives them.
    float now = korSectionStep::firstOrder(J, K, p, x1, y1, v[0]);
    float next = n > 1 ? korSectionStep::firstOrder(J, K, p, x1, y1, v[1]) : 0.0f;
    // v with x in lane 3, in registers (a vector stored, one float written
    // over it and the vector loaded again would wait for the stores).
    auto lane3 = [](__m128 v, float x) {
        const __m128 high = _mm_shuffle_ps(v, _mm_set_ss(x), _MM_SHUFFLE(0, 0, 2, 2));
        return _mm_shuffle_ps(v, high, _MM_SHUFFLE(2, 0, 1, 0));
    };
    lanes.Ja = lane3(lanes.Ja, J);
    lanes.Ka = lane3(lanes.Ka, K);
    lanes.pa = lane3(lanes.pa, p);
    lanes.xa = lane3(lanes.xa, x1);
    lanes.ya = lane3(lanes.ya, y1);
    lanes.hasA = _mm_castsi128_ps(_mm_or_si128(_mm_castps_si128(lanes.hasA), _mm_set_epi32(-1, 0, 0, 0)));
    auto run = [&]<int32_t Count, int All>() __attribute__((always_inline)) {
        const korToneStackLanes& L = lanes;
        __m128 a1 = L.xa, a2 = L.ya, b1 = L.xb, b2 = L.yb;
        // The stages' input in lanes 0 to 2 and the shelf's in lane 3 (u).
        alignas(16) __m128 outputs[korAmpPiece];
        auto step = [&](__m128 u) __attribute__((always_inline)) {
            return L.template stepOutputs<All>(a1, a2, b1, b2, u);
        };
        // The shelf's outputs wait in lane 3 of the first sections' outputs
        // (a2 after a step) for the two steps until the stages take them:
        // broadcast, times 0.465 in every lane, the next input put in lane 3.
        int32_t i = 0;
        if (n > 2) {
            const __m128 gain = _mm_set1_ps(0.465f);
            __m128 held = _mm_set1_ps(now), later = _mm_set1_ps(next);
            for (; i + 2 < n; ++i) {
                const __m128 w = _mm_mul_ps(gain, held);
#if defined(__clang__)
                outputs[i] = step(__builtin_shufflevector(w, _mm_set1_ps(v[i + 2]), 0, 1, 2, 7));
#else
                typedef int32_t Lanes __attribute__((vector_size(16)));
                outputs[i] = step(__builtin_shuffle(w, _mm_set1_ps(v[i + 2]), Lanes{0, 1, 2, 7}));
#endif
                held = later;
                later = _mm_shuffle_ps(a2, a2, _MM_SHUFFLE(3, 3, 3, 3));
            }
            now = _mm_cvtss_f32(held);
            next = _mm_cvtss_f32(later);
            x1 = v[n - 1];
            y1 = next;
        }
        // The last two samples: the shelf's lane steps on a copy of the
        // stages' input and is not kept.
        for (; i < n; ++i) {
            outputs[i] = step(_mm_set1_ps(0.465f * now));
            now = next;
        }
        korToneStackLanes::sumOutputs<Count>(outputs, v, n);
        lanes.xa = a1, lanes.ya = a2, lanes.xb = b1, lanes.yb = b2;
    };
    korToneStackLanes::withCount<3>(stages, count, run);
    lanes.store(stages, count, c);
}

// The clean channel of the m18 amps from the input triode's output to the
// second triode's input over a piece of channel c in place, in single
// precision: the 270 Hz shelf and 0.465, the tone stack (its parallel stages
// side by side where it has one to four), the 150, 575 and 180 Hz shelves
// and the bright network's mix (bright on) or the gain pot's level stepped
// together a sample apart, times 4; v[i] = finish(that). Every section takes
// its own step's products and sums in their order, so the values are those
// of the sections stepped one sample at a time.
template <int B, typename Finish>
inline void korM18CleanVoicingPiece(float* v, int32_t n, int c, korcGenfilter<float, B>& shelf270,
                                    korcTonestack<float, B>& t, korcGenfilter<float, B>* const (&shelves)[3],
                                    korcSignalSplit<float, B>& bright, bool brightOn, float gain, Finish&& finish) {
    korcTubeCommon::onChannel<korcTubeCommon::ChannelFirstOrder>(shelf270, c, [&](auto& s) {
        auto in = [&](float y) { return 0.465f * s.tickFirstOrder(y, c); };
        if (korToneStackLanes::fits(t) && t.iSections <= 3) {
            float x1 = s.x1.v, y1 = s.y1.v;
            korM18ShelfAndStackLanes(v, n, c, s.J, s.K, s.p, x1, y1, t.stages, t.iSections);
            s.x1.v = x1;
            s.y1.v = y1;
        } else if (korToneStackLanes::fits(t)) {
            // The shelf's history in locals of the loop itself, so that it
            // stays in registers (the samples' stores could otherwise reach
            // the held section, as far as the compiler knows).
            korToneStackLanes::withStep(t.stages, t.iSections, c, [&](auto&& step) {
                float x1 = s.x1.v, y1 = s.y1.v;
                for (int32_t i = 0; i < n; ++i)
                    v[i] = step(0.465f * korSectionStep::firstOrder(s.J, s.K, s.p, x1, y1, v[i]));
                s.x1.v = x1;
                s.y1.v = y1;
            });
        } else {
            korAmpEach(v, n, in);
            korToneStackPiece(t, v, n, c);
        }
    });
    korSkewedSections chain;
    if (brightOn) {
        korcGenfilter<float, B>* const f[4] = {shelves[0], shelves[1], shelves[2], &bright.filter};
        const float mix = bright.mix;
        chain.load(f, 4, c);
        chain.run<4, false, 2>(v, n, [&](int32_t i, float x, float y) { v[i] = finish(4.0f * (y + (x - y) * mix)); });
        chain.store(f, c);
    } else {
        chain.load(shelves, 3, c);
        chain.run<3, false, 2>(v, n, [&](int32_t i, float, float y) { v[i] = finish(4.0f * (y * gain)); });
        chain.store(shelves, c);
    }
}
