// Single-precision vector helpers of the preamps' filter passes: the
// denormal flush on four lanes, a lane's value, and the stages of a parallel
// tone stack stepped side by side (korToneStackLanes).
#pragma once
#include <emmintrin.h>

#include <cstdint>
#include <type_traits>

// The lanes of y whose biased exponent is 0 or 255, set.
inline __m128 korLanesToFlush(__m128 y) {
    const __m128i e = _mm_srli_epi32(_mm_castps_si128(y), 23);
    const __m128i t = _mm_and_si128(_mm_add_epi32(e, _mm_set1_epi32(1)), _mm_set1_epi32(0xfe));
    return _mm_castsi128_ps(_mm_cmpeq_epi32(t, _mm_setzero_si128()));
}
// korLanesToFlush's lanes by one shift, add and compare, with the bounds held
// by the caller: kKorLanesEdgeBias in every lane, and kKorLanesEdgeLast in the
// lanes to test (INT32_MAX leaves a lane out). The biased exponent moves to
// the top byte, offset so that 0 and 255 come out above every other.
inline constexpr int32_t kKorLanesEdgeBias = 0x7f000000, kKorLanesEdgeLast = 0x7dffffff;
[[gnu::always_inline]] inline __m128 korLanesAtEdge(__m128 y, __m128i bias, __m128i last) {
    const __m128i t = _mm_add_epi32(_mm_slli_epi32(_mm_castps_si128(y), 1), bias);
    return _mm_castsi128_ps(_mm_cmpgt_epi32(t, last));
}
// korFlushState's rule on four values: a biased exponent of 0 or 255
// gives +0. Tested with a branch that is almost never taken, as the
// scalar flush is, so that the next step does not wait for the test.
inline __m128 korLanesFlushed(__m128 y) {
    const __m128 tiny = korLanesToFlush(y);
    if (__builtin_expect(_mm_movemask_ps(tiny) != 0, 0)) y = _mm_andnot_ps(tiny, y);
    return y;
}

// Lane L of y.
template <int32_t L>
inline float korLaneOf(__m128 y) {
    return _mm_cvtss_f32(_mm_shuffle_ps(y, y, _MM_SHUFFLE(L, L, L, L)));
}

// The stages of a parallel tone stack (up to four), one lane each, stepped
// together on one input: a lane's first section (its low pass where it has
// one, else its high pass) and its second (the high pass after the low pass)
// each take the scalar step's own products and sums, a lane without a
// section passes its input on, and each sample's sum adds the stages' outputs
// to 0 in stage order, as the tone stack's own step does.
struct korToneStackLanes {
    __m128 Ja, Ka, pa, xa, ya, Jb, Kb, pb, xb, yb, hasA, hasB;
    __m128i edgeBias, edgeLast;  // the flush test's bounds (korLanesAtEdge)

    template <typename S>
    static void sections(const S& st, const void*& first, const void*& second) {
        first = st.bUseB ? static_cast<const void*>(&st.filterB) : (st.bUseA ? &st.filterA : nullptr);
        second = st.bUseB && st.bUseA ? &st.filterA : nullptr;
    }
    template <typename S>
    void load(const S* stages, int32_t count, int c) {
        using F = std::remove_cv_t<std::remove_reference_t<decltype(stages[0].filterA)>>;
        // A lane without a section (a stage's missing one, or no stage)
        // holds 1, its own last output, so that it stays normal and the
        // flush test on the lanes keeps to its quick path: its output is
        // never taken.
        alignas(16) float v[12][4] = {};
        alignas(16) int32_t m[2][4] = {};
        for (int32_t w = 0; w < 2; ++w)
            for (int32_t k = 0; k < 4; ++k) v[5 * w + 2][k] = v[5 * w + 4][k] = 1.0f;
        for (int32_t k = 0; k < count; ++k) {
            const void *a, *b;
            sections(stages[k], a, b);
            for (int32_t w = 0; w < 2; ++w) {
                const F* f = static_cast<const F*>(w ? b : a);
                if (!f) continue;
                v[5 * w][k] = f->J;
                v[5 * w + 1][k] = f->K;
                v[5 * w + 2][k] = f->p;
                v[5 * w + 3][k] = f->x1[c];
                v[5 * w + 4][k] = f->y1[c];
                m[w][k] = -1;
            }
        }
        Ja = _mm_load_ps(v[0]), Ka = _mm_load_ps(v[1]), pa = _mm_load_ps(v[2]), xa = _mm_load_ps(v[3]);
        ya = _mm_load_ps(v[4]), Jb = _mm_load_ps(v[5]), Kb = _mm_load_ps(v[6]), pb = _mm_load_ps(v[7]);
        xb = _mm_load_ps(v[8]), yb = _mm_load_ps(v[9]);
        hasA = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m[0])));
        hasB = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m[1])));
        edgeBias = _mm_set1_epi32(kKorLanesEdgeBias);
        edgeLast = _mm_set1_epi32(kKorLanesEdgeLast);
    }
    template <typename S>
    void store(S* stages, int32_t count, int c) const {
        using F = std::remove_cv_t<std::remove_reference_t<decltype(stages[0].filterA)>>;
        alignas(16) float v[4][4];
        _mm_store_ps(v[0], xa);
        _mm_store_ps(v[1], ya);
        _mm_store_ps(v[2], xb);
        _mm_store_ps(v[3], yb);
        for (int32_t k = 0; k < count; ++k) {
            const void *a, *b;
            sections(stages[k], a, b);
            for (int32_t w = 0; w < 2; ++w) {
                F* f = const_cast<F*>(static_cast<const F*>(w ? b : a));
                if (!f) continue;
                f->x1[c] = v[2 * w][k];
                f->y1[c] = v[2 * w + 1][k];
            }
        }
    }
    static __m128 pick(__m128 mask, __m128 a, __m128 b) {
        return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
    }
    // One sample through the lanes whose state a1, a2 (first sections) and
    // b1, b2 (second sections) hold: the stages' sum for the input x. All
    // bit 0: every stage has a first section, bit 1: a second one; no
    // stage's lane then passes its input on through that section (the lanes
    // without a stage hold 1 through it, see load).
    template <int32_t Count, int All = 0>
    [[gnu::always_inline]] inline float stepOn(__m128& a1, __m128& a2, __m128& b1, __m128& b2, float x) const {
        return stepLanes<Count, All>(a1, a2, b1, b2, _mm_set1_ps(x));
    }
    // The same step with each lane on its own input (lane k of u): the sum
    // of the first Count lanes' outputs. A lane past Count steps its own
    // sections on its own input, for an owner that runs a section of its
    // own there.
    template <int32_t Count, int All = 0>
    [[gnu::always_inline]] inline float stepLanes(__m128& a1, __m128& a2, __m128& b1, __m128& b2, __m128 u) const {
        const __m128 o = stepOutputs<All>(a1, a2, b1, b2, u);
        float sum = 0.0f + _mm_cvtss_f32(o);
        if constexpr (Count > 1) sum += korLaneOf<1>(o);
        if constexpr (Count > 2) sum += korLaneOf<2>(o);
        if constexpr (Count > 3) sum += korLaneOf<3>(o);
        return sum;
    }
    // The same step giving each lane's output (the stage's, lane k of the
    // result) for a caller that sums them itself (see sumOutputs).
    template <int All = 0>
    [[gnu::always_inline]] inline __m128 stepOutputs(__m128& a1, __m128& a2, __m128& b1, __m128& b2, __m128 u) const {
        auto second = [&](__m128 r) {
            return _mm_add_ps(_mm_add_ps(_mm_mul_ps(Jb, r), _mm_mul_ps(Kb, b1)), _mm_mul_ps(pb, b2));
        };
        // Both sections' flush tested by one branch: while neither needs
        // it (all but always), the first's output goes on as it is.
        __m128 y = _mm_add_ps(_mm_add_ps(_mm_mul_ps(Ja, u), _mm_mul_ps(Ka, a1)), _mm_mul_ps(pa, a2));
        __m128 r = (All & 1) ? y : pick(hasA, y, u);
        __m128 z = second(r);
        const __m128 edges = _mm_or_ps(korLanesAtEdge(y, edgeBias, edgeLast), korLanesAtEdge(z, edgeBias, edgeLast));
        if (__builtin_expect(_mm_movemask_ps(edges) != 0, 0)) {
            y = korLanesFlushed(y);
            r = (All & 1) ? y : pick(hasA, y, u);
            z = korLanesFlushed(second(r));
        }
        a1 = u;
        a2 = y;
        b1 = r;
        b2 = z;
        return (All & 2) ? z : pick(hasB, z, r);
    }
    // The stages' sums of the lanes' outputs o[0..n) (stepOutputs) into
    // v[0..n), each added to 0 in stage order as stepLanes adds them; four
    // samples at a time, lane k of four outputs gathered into one vector.
    template <int32_t Count>
    [[gnu::always_inline]] static inline void sumOutputs(const __m128* o, float* v, int32_t n) {
        int32_t i = 0;
        for (; i + 4 <= n; i += 4) {
            const __m128 t0 = _mm_unpacklo_ps(o[i], o[i + 1]), t1 = _mm_unpacklo_ps(o[i + 2], o[i + 3]);
            __m128 sum = _mm_add_ps(_mm_setzero_ps(), _mm_movelh_ps(t0, t1));
            if constexpr (Count > 1) sum = _mm_add_ps(sum, _mm_movehl_ps(t1, t0));
            if constexpr (Count > 2) {
                const __m128 t2 = _mm_unpackhi_ps(o[i], o[i + 1]), t3 = _mm_unpackhi_ps(o[i + 2], o[i + 3]);
                sum = _mm_add_ps(sum, _mm_movelh_ps(t2, t3));
                if constexpr (Count > 3) sum = _mm_add_ps(sum, _mm_movehl_ps(t3, t2));
            }
            _mm_storeu_ps(v + i, sum);
        }
        for (; i < n; ++i) {
            float sum = 0.0f + _mm_cvtss_f32(o[i]);
            if constexpr (Count > 1) sum += korLaneOf<1>(o[i]);
            if constexpr (Count > 2) sum += korLaneOf<2>(o[i]);
            if constexpr (Count > 3) sum += korLaneOf<3>(o[i]);
            v[i] = sum;
        }
    }
    // body(step) with step(x) the stages' sum for the input x on the loaded
    // state (held in locals while the body runs, stored after).
    template <int32_t Count, int All, typename Body>
    [[gnu::always_inline]] inline void on(Body&& body) {
        __m128 a1 = xa, a2 = ya, b1 = xb, b2 = yb;
        body([&](float x) { return stepOn<Count, All>(a1, a2, b1, b2, x); });
        xa = a1, ya = a2, xb = b1, yb = b2;
    }
    // True for a parallel stack of one to four stages: the stacks the lanes
    // step.
    template <typename Stack>
    [[gnu::always_inline]] static inline bool fits(const Stack& t) {
        return t.bParallel && t.iSections >= 1 && t.iSections <= 4;
    }
    // body(step), step being stack t's one-sample step on channel c: on the
    // lanes where the stack fits them in the single-precision engine, else
    // the stack's own step.
    template <typename Stack, typename Body>
    [[gnu::always_inline]] static inline void withStackStep(Stack& t, int c, Body&& body) {
        if constexpr (std::is_same_v<std::remove_reference_t<decltype(t.tick(0.0f, c))>, float>) {
            if (fits(t)) {
                withStep(t.stages, t.iSections, c, body);
                return;
            }
        }
        using T = std::remove_reference_t<decltype(t.tick(0.0f, c))>;
        body([&](T x) { return t.tick(x, c); });
    }
    // A parallel stack of one to four stages on channel c: body(step), step
    // being the stack's one-sample step for its count, the stages' state
    // loaded before and stored after. For a stack stepped inside a loop of
    // its owner's.
    template <typename S, typename Body>
    [[gnu::always_inline]] static inline void withStep(S* stages, int32_t count, int c, Body&& body) {
        korToneStackLanes lanes;
        lanes.load(stages, count, c);
        withCount<4>(stages, count, [&]<int32_t Count, int All>() { lanes.on<Count, All>(body); });
        lanes.store(stages, count, c);
    }
    // run.operator()<Count, All>() for a stack of count stages (1 to Max,
    // Max at most 4) with All as stepOn takes it: bit 0 where every stage
    // has a first section, bit 1 where every stage has both.
    template <int32_t Max, typename S, typename Run>
    [[gnu::always_inline]] static inline void withCount(const S* stages, int32_t count, Run&& run) {
        static_assert(Max >= 1 && Max <= 4);
        bool first = true, second = true;
        for (int32_t k = 0; k < count; ++k) {
            first = first && (stages[k].bUseA || stages[k].bUseB);
            second = second && stages[k].bUseA && stages[k].bUseB;
        }
        auto on = [&]<int All>() __attribute__((always_inline)) {
            switch (count) {
                case 1: run.template operator()<1, All>(); break;
                case 2: run.template operator()<(Max < 2 ? Max : 2), All>(); break;
                case 3: run.template operator()<(Max < 3 ? Max : 3), All>(); break;
                default: run.template operator()<Max, All>(); break;
            }
        };
        if (second)
            on.template operator()<3>();
        else if (first)
            on.template operator()<1>();
        else
            on.template operator()<0>();
    }
    // The same stack over v[0..n) on channel c: v[i] = the stages' sum for
    // the input in(v[i]).
    template <typename S, typename In>
    [[gnu::always_inline]] static inline void run(float* v, int32_t n, S* stages, int32_t count, int c, In&& in) {
        withStep(stages, count, c, [&](auto&& step) {
            for (int32_t i = 0; i < n; ++i) v[i] = step(in(v[i]));
        });
    }
};
