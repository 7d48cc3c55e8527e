// First-order sections in series between two valve stages that read the
// sagging supply, where every sample waits for the whole chain of stages
// before the supply moves on: the sections' own recursions are short, but the
// input passes through every section's multiply and two adds in turn.
//
// korAmpSeries(x, c, a, b, ...) runs a, then b, ... on x for channel c. The
// 64-bit engine runs the plain steps one after another. The single-precision
// engine sums each section's history first (what the sections hold from the
// previous sample) and carries it through the run ahead of the input, so that
// every section's output is g * x + h with g the product of the input weights
// so far and h the history carried so far: the run's output waits for its
// input by one multiply and one add. The sum is the same in another order;
// the outputs differ from the plain steps' by rounding only. Each section
// stores the values it would have stored (its input, its flushed output).
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTonestack.h"
#include "modules/amp/korToneStackLanes.h"

template <typename T, int B, typename... F>
[[gnu::always_inline]] inline T korAmpSeries(T x, int c, korcGenfilter<T, B>& first, F&... rest) {
    if constexpr (!std::is_same_v<T, float>) {
        x = first.tickFirstOrder(x, c);
        ((x = rest.tickFirstOrder(x, c)), ...);
        return x;
    } else {
        constexpr size_t n = 1 + sizeof...(F);
        korcGenfilter<T, B>* s[n] = {&first, &rest...};
        T g[n], h[n];
        T gain = s[0]->J;
        T history = s[0]->K * s[0]->x1[c] + s[0]->p * s[0]->y1[c];
        g[0] = gain;
        h[0] = history;
        for (size_t i = 1; i < n; ++i) {
            history = s[i]->J * history + (s[i]->K * s[i]->x1[c] + s[i]->p * s[i]->y1[c]);
            gain = s[i]->J * gain;
            g[i] = gain;
            h[i] = history;
        }
        T in = x;
        for (size_t i = 0; i < n; ++i) {
            const T y = korFlushState(g[i] * x + h[i]);
            s[i]->x1[c] = in;
            s[i]->y1[c] = y;
            in = y;
        }
        return in;
    }
}

// The tone stack's step in the same form: in the single-precision engine
// every section's input and output are carried as g * x + h through the
// stack's bands (serial or parallel, as korcTonestack::tick runs them), so the
// stack's output waits for its input by one multiply and one add. With
// StoreEach each section's input and output are stored as soon as its line is
// formed (each section reads only its own history, before its own store),
// for callers whose input is known when the step starts; otherwise the lines
// are gathered and stored after the walk. The same values in the same sums
// either way.
template <bool StoreEach, typename T, int B>
[[gnu::always_inline]] inline T korAmpTonestackWalk(korcTonestack<T, B>& ts, T x, int c) {
    if constexpr (!std::is_same_v<T, float>) {
        return ts.tick(x, c);
    } else {
        struct Line {
            T g, h;
        };
        constexpr int kMost = static_cast<int>(std::extent_v<decltype(korcTonestack<T, B>::stages)>);
        const int n = ts.iSections < kMost ? ts.iSections : kMost;
        if (ts.bParallel && n < 1) return T(0);
        [[maybe_unused]] korcGenfilter<T, B>* f[2 * kMost];
        [[maybe_unused]] Line in[2 * kMost], out[2 * kMost];
        int m = 0;
        const auto step = [&](korcGenfilter<T, B>& s, Line u) {
            const Line o{s.J * u.g, s.J * u.h + (s.K * s.x1[c] + s.p * s.y1[c])};
            if constexpr (StoreEach) {
                s.x1[c] = u.g * x + u.h;
                s.y1[c] = korFlushState(o.g * x + o.h);
            } else {
                f[m] = &s;
                in[m] = u;
                out[m++] = o;
            }
            return o;
        };
        Line e{T(1), T(0)}, sum{T(0), T(0)};
        for (int i = 0; i < n; ++i) {
            korcTonestackStage<T, B>& st = ts.stages[i];
            Line u = ts.bParallel ? Line{T(1), T(0)} : e;
            if (st.bUseB) u = step(st.filterB, u);
            if (st.bUseA) u = step(st.filterA, u);
            if (ts.bParallel) {
                sum = {sum.g + u.g, sum.h + u.h};
            } else {
                sum = {sum.g + ts.bandGain[i] * u.g, sum.h + ts.bandGain[i] * u.h};
                e = {e.g - u.g, e.h - u.h};
            }
        }
        if (!ts.bParallel) sum = {sum.g + e.g * ts.bandGain[4], sum.h + e.h * ts.bandGain[4]};
        if constexpr (!StoreEach) {
            for (int j = 0; j < m; ++j) {
                f[j]->x1[c] = in[j].g * x + in[j].h;
                f[j]->y1[c] = korFlushState(out[j].g * x + out[j].h);
            }
        }
        return sum.g * x + sum.h;
    }
}
template <typename T, int B>
[[gnu::always_inline]] inline T korAmpTonestack(korcTonestack<T, B>& ts, T x, int c) {
    return korAmpTonestackWalk<false>(ts, x, c);
}
template <typename T, int B>
[[gnu::always_inline]] inline T korAmpTonestackOnePass(korcTonestack<T, B>& ts, T x, int c) {
    return korAmpTonestackWalk<true>(ts, x, c);
}

// The tone stack's step of korAmpTonestack and korAmpTonestackOnePass with
// what depends only on the stack's settings taken once, for a piece of
// samples in which nothing redesigns the stack: take(ts) walks the bands once
// and keeps every section's input and output weights g (the products of the
// input weights along the walk) and the output's; step(x, c) then forms only
// the histories h and stores each section's input g x + h and its flushed
// output. The same values in the same sums as the walk, bit for bit. The
// 64-bit engine runs the stack's own tick.
template <typename T, int B>
class korAmpTonestackHeld {
public:
    [[gnu::always_inline]] inline void take(korcTonestack<T, B>& ts) {
        stack = &ts;
        if constexpr (std::is_same_v<T, float>) {
            constexpr int kMost = static_cast<int>(std::extent_v<decltype(korcTonestack<T, B>::stages)>);
            const int n = ts.iSections < kMost ? ts.iSections : kMost;
            parallel = ts.bParallel;
            silent = parallel && n < 1;
            bands = n;
            count = 0;
            T eg = T(1), sumG = T(0);
            for (int i = 0; i < n; ++i) {
                korcTonestackStage<T, B>& st = ts.stages[i];
                T ug = parallel ? T(1) : eg;
                sections[i] = 0;
                korcGenfilter<T, B>* own[2] = {st.bUseB ? &st.filterB : nullptr, st.bUseA ? &st.filterA : nullptr};
                for (korcGenfilter<T, B>* s : own) {
                    if (!s) continue;
                    Section& q = section[count++];
                    q.filter = s;
                    q.J = s->J;
                    q.K = s->K;
                    q.p = s->p;
                    q.inG = ug;
                    ug = s->J * ug;
                    q.outG = ug;
                    ++sections[i];
                }
                band[i] = ts.bandGain[i];
                if (parallel) {
                    sumG = sumG + ug;
                } else {
                    sumG = sumG + ts.bandGain[i] * ug;
                    eg = eg - ug;
                }
            }
            lastBand = ts.bandGain[4];
            outG = parallel ? sumG : sumG + eg * lastBand;
        }
    }

    [[gnu::always_inline]] inline T step(T x, int c) {
        if constexpr (!std::is_same_v<T, float>) {
            return stack->tick(x, c);
        } else {
            if (silent) return T(0);
            T eh = T(0), sumH = T(0);
            const Section* q = section;
            for (int i = 0; i < bands; ++i) {
                T uh = parallel ? T(0) : eh;
                for (const Section* end = q + sections[i]; q != end; ++q) {
                    korcGenfilter<T, B>& s = *q->filter;
                    const T oh = q->J * uh + (q->K * s.x1[c] + q->p * s.y1[c]);
                    s.x1[c] = q->inG * x + uh;
                    s.y1[c] = korFlushState(q->outG * x + oh);
                    uh = oh;
                }
                if (parallel) {
                    sumH = sumH + uh;
                } else {
                    sumH = sumH + band[i] * uh;
                    eh = eh - uh;
                }
            }
            if (!parallel) sumH = sumH + eh * lastBand;
            return outG * x + sumH;
        }
    }

private:
    static constexpr int kMostBands = static_cast<int>(std::extent_v<decltype(korcTonestack<T, B>::stages)>);
    struct Section {
        korcGenfilter<T, B>* filter;
        T J, K, p, inG, outG;
    };
    korcTonestack<T, B>* stack = nullptr;
    bool parallel = true, silent = false;
    int bands = 0, count = 0;
    int sections[kMostBands] = {};
    T band[kMostBands] = {};
    T lastBand = T(0), outG = T(0);
    Section section[2 * kMostBands];
};

// korAmpTonestackHeld's step for a parallel stack of one to four bands, the
// bands side by side in the lanes of one vector step: a lane's first section
// (its low pass where it has one, else its high pass) and its second (the
// high pass after the low pass) take the carried step's own products and
// sums, the first with the walk's zero history before it; the bands' outputs
// are added to 0 in band order. The sections' state is held in the lanes over
// the piece and written back by store(). Any other stack takes
// korAmpTonestackHeld's step. The same values as that step, bit for bit.
template <typename T, int B>
class korAmpTonestackLanesHeld {
public:
    [[gnu::always_inline]] inline void take(korcTonestack<T, B>& ts, int c) {
        scalar.take(ts);
        if constexpr (std::is_same_v<T, float>) {
            stack = &ts;
            channel = c;
            count = ts.iSections;
            lanes = ts.bParallel && count >= 1 && count <= 4;
            edgeBias = _mm_set1_epi32(kKorLanesEdgeBias);
            edgeLast = _mm_set1_epi32(kKorLanesEdgeLast);
            if (!lanes) return;
            alignas(16) float v[kRows][4] = {};
            alignas(16) int32_t m[2][4] = {};
            T outSum = T(0);
            for (int k = 0; k < count; ++k) {
                korcGenfilter<T, B>* f[2];
                sectionsOf(ts.stages[k], f);
                T g = T(1);
                for (int w = 0; w < 2; ++w) {
                    if (!f[w]) continue;
                    float* r = v[kPerSection * w];
                    r[4 * 0 + k] = f[w]->J;
                    r[4 * 1 + k] = f[w]->K;
                    r[4 * 2 + k] = f[w]->p;
                    r[4 * 3 + k] = g;
                    g = f[w]->J * g;
                    r[4 * 4 + k] = g;
                    v[kState + 2 * w][k] = f[w]->x1[c];
                    v[kState + 2 * w + 1][k] = f[w]->y1[c];
                    m[w][k] = -1;
                }
                outSum = outSum + g;
            }
            outG = outSum;
            for (int w = 0; w < 2; ++w) {
                Section& q = section[w];
                const float* r = v[kPerSection * w];
                q.J = _mm_load_ps(r), q.K = _mm_load_ps(r + 4), q.p = _mm_load_ps(r + 8);
                q.inG = _mm_load_ps(r + 12), q.outG = _mm_load_ps(r + 16);
                q.x1 = _mm_load_ps(v[kState + 2 * w]), q.y1 = _mm_load_ps(v[kState + 2 * w + 1]);
                q.has = _mm_castsi128_ps(_mm_load_si128(reinterpret_cast<const __m128i*>(m[w])));
            }
            // The first section's history follows the walk's zero history
            // through its own weight (J * 0 keeps J's sign).
            firstJ0 = _mm_mul_ps(section[0].J, _mm_setzero_ps());
            // The flush test's bounds: every lane's for the flush itself, the
            // lanes that hold a section only for its test (see step).
            for (int w = 0; w < 2; ++w) {
                const __m128i live = _mm_castps_si128(section[w].has);
                section[w].last = _mm_or_si128(_mm_and_si128(live, edgeLast),
                                               _mm_andnot_si128(live, _mm_set1_epi32(INT32_MAX)));
            }
            // A lane's output: its second section's where it has one, else
            // its first's where it has that, else +0.
            firstOnly = _mm_andnot_ps(section[1].has, section[0].has);
        }
    }

    [[gnu::always_inline]] inline T step(T x, int c) {
        if constexpr (std::is_same_v<T, float>) {
            if (lanes) {
                const __m128 u = _mm_set1_ps(x);
                Section& a = section[0];
                Section& b = section[1];
                const __m128 ah = _mm_add_ps(firstJ0, _mm_add_ps(_mm_mul_ps(a.K, a.x1), _mm_mul_ps(a.p, a.y1)));
                a.x1 = _mm_add_ps(_mm_mul_ps(a.inG, u), _mm_setzero_ps());
                __m128 ay = _mm_add_ps(_mm_mul_ps(a.outG, u), ah);
                const __m128 bh = _mm_add_ps(_mm_mul_ps(b.J, ah), _mm_add_ps(_mm_mul_ps(b.K, b.x1), _mm_mul_ps(b.p, b.y1)));
                b.x1 = _mm_add_ps(_mm_mul_ps(b.inG, u), ah);
                __m128 by = _mm_add_ps(_mm_mul_ps(b.outG, u), bh);
                // Both sections' flush tested by one branch, on the lanes
                // that hold a section only (their bounds, see take). A lane
                // without one has zero weights and starts at +0: while the
                // input is finite its values stay zeros, which are never
                // stored nor summed (the masks below); a non-finite input
                // makes every first section's output non-finite, and the
                // flush then clears every lane, as korLanesFlushed would.
                const __m128 flagA = edgeOf(ay, a.last);
                const __m128 flagB = edgeOf(by, b.last);
                if (__builtin_expect(_mm_movemask_ps(_mm_or_ps(flagA, flagB)) != 0, 0)) {
                    ay = _mm_andnot_ps(edgeOf(ay, edgeLast), ay);
                    by = _mm_andnot_ps(edgeOf(by, edgeLast), by);
                }
                a.y1 = ay;
                b.y1 = by;
                // The stack's lanes in stage order. Adding the +0 of the
                // lanes past its count would leave the sum as it is, but
                // lengthens the chain to the output: the count's tests are
                // predicted over the piece.
                const __m128 o = _mm_or_ps(_mm_and_ps(b.has, bh), _mm_and_ps(firstOnly, ah));
                float sum = 0.0f + _mm_cvtss_f32(o);
                if (count > 1) sum += korLaneOf<1>(o);
                if (count > 2) sum += korLaneOf<2>(o);
                if (count > 3) sum += korLaneOf<3>(o);
                return outG * x + sum;
            }
        }
        return scalar.step(x, c);
    }

    // The lanes' state back into the stack's sections.
    inline void store() {
        if constexpr (std::is_same_v<T, float>) {
            if (!lanes) return;
            alignas(16) float v[4][4];
            for (int w = 0; w < 2; ++w) {
                _mm_store_ps(v[2 * w], section[w].x1);
                _mm_store_ps(v[2 * w + 1], section[w].y1);
            }
            for (int k = 0; k < count; ++k) {
                korcGenfilter<T, B>* f[2];
                sectionsOf(stack->stages[k], f);
                for (int w = 0; w < 2; ++w) {
                    if (!f[w]) continue;
                    f[w]->x1[channel] = v[2 * w][k];
                    f[w]->y1[channel] = v[2 * w + 1][k];
                }
            }
        }
    }

private:
    [[gnu::always_inline]] inline __m128 edgeOf(__m128 y, __m128i last) const {
        return korLanesAtEdge(y, edgeBias, last);
    }
    static void sectionsOf(korcTonestackStage<T, B>& st, korcGenfilter<T, B>* (&f)[2]) {
        f[0] = st.bUseB ? &st.filterB : (st.bUseA ? &st.filterA : nullptr);
        f[1] = st.bUseB && st.bUseA ? &st.filterA : nullptr;
    }
    static constexpr int kPerSection = 5, kState = 2 * kPerSection, kRows = kState + 4;
    struct Section {
        __m128 J, K, p, inG, outG, x1, y1, has;
        __m128i last;
    };
    korAmpTonestackHeld<T, B> scalar;
    korcTonestack<T, B>* stack = nullptr;
    int channel = 0, count = 0;
    bool lanes = false;
    T outG = T(0);
    __m128 firstJ0, firstOnly;
    __m128i edgeBias, edgeLast;
    Section section[2];
};

