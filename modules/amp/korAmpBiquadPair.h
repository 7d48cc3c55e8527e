// A pair of second-order sections of the single-precision engine stepped
// together in the lanes of one vector (korAmpBiquadPair): two sections side
// by side on two signals, or one after the other on one signal.
#pragma once
#include <emmintrin.h>

#include <cstdint>

// Two second-order sections of the single-precision engine stepped together,
// one in each lane of a vector of two doubles: each lane takes the section's
// own step (korSectionStep::biquad: the sums in double in the same order, the
// output rounded to single precision and flushed as korFlushState flushes
// it), on channel c of its section, written back by storeTo.
struct korAmpBiquadPair {
    __m128d n0, n1, n2, d1, d2, x1, x2, y1, y2;

    template <typename F>
    korAmpBiquadPair(const F& a, const F& b, int c)
        : n0(_mm_set_pd(b.n0, a.n0)), n1(_mm_set_pd(b.n1, a.n1)), n2(_mm_set_pd(b.n2, a.n2)),
          d1(_mm_set_pd(b.d1, a.d1)), d2(_mm_set_pd(b.d2, a.d2)), x1(_mm_set_pd(b.x1[c], a.x1[c])),
          x2(_mm_set_pd(b.x2[c], a.x2[c])), y1(_mm_set_pd(b.y1[c], a.y1[c])), y2(_mm_set_pd(b.y2[c], a.y2[c])) {}
    template <typename F>
    void storeTo(F& a, F& b, int c) const {
        alignas(16) double v[4][2];
        _mm_store_pd(v[0], x1);
        _mm_store_pd(v[1], x2);
        _mm_store_pd(v[2], y1);
        _mm_store_pd(v[3], y2);
        F* f[2] = {&a, &b};
        for (int w = 0; w < 2; ++w) {
            f[w]->x1[c] = static_cast<float>(v[0][w]);
            f[w]->x2[c] = static_cast<float>(v[1][w]);
            f[w]->y1[c] = static_cast<float>(v[2][w]);
            f[w]->y2[c] = static_cast<float>(v[3][w]);
        }
    }
    // Both lanes one step on inputs u (single-precision values); the outputs
    // in the two low lanes.
    [[gnu::always_inline]] inline __m128 step(__m128d u) {
        const __m128d ff = _mm_sub_pd(_mm_add_pd(_mm_add_pd(_mm_mul_pd(n0, u), _mm_mul_pd(n1, x1)), _mm_mul_pd(n2, x2)),
                                      _mm_mul_pd(d2, y2));
        const __m128 y = _mm_cvtpd_ps(_mm_sub_pd(ff, _mm_mul_pd(d1, y1)));
        const __m128i e = _mm_srli_epi32(_mm_castps_si128(y), 23);
        const __m128i t = _mm_and_si128(_mm_add_epi32(e, _mm_set1_epi32(1)), _mm_set1_epi32(0xfe));
        const __m128 kept = _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(t, _mm_setzero_si128())), y);
        x2 = x1;
        x1 = u;
        y2 = y1;
        y1 = _mm_cvtps_pd(kept);
        return kept;
    }
    // One step in which only lane `Live` has a sample: the other keeps its
    // history.
    template <int Live>
    [[gnu::always_inline]] inline __m128 stepOne(__m128d u) {
        const __m128d a1 = x1, a2 = x2, b1 = y1, b2 = y2;
        const __m128 y = step(u);
        auto keep = [](__m128d now, __m128d was) { return Live == 0 ? _mm_move_sd(was, now) : _mm_move_sd(now, was); };
        x1 = keep(x1, a1);
        x2 = keep(x2, a2);
        y1 = keep(y1, b1);
        y2 = keep(y2, b2);
        return y;
    }
    static float low(__m128 v) { return _mm_cvtss_f32(v); }
    static float high(__m128 v) { return _mm_cvtss_f32(_mm_shuffle_ps(v, v, 1)); }
    static __m128d pair(float lo, float hi) { return _mm_set_pd(hi, lo); }

    // Section a over u and section b over v, side by side.
    void beside(float* u, float* v, int32_t n) {
        for (int32_t i = 0; i < n; ++i) {
            const __m128 y = step(pair(u[i], v[i]));
            u[i] = low(y);
            v[i] = high(y);
        }
    }
    // Section a, then section b, over v (n at least 1): b runs a sample
    // behind a.
    void after(float* v, int32_t n) {
        float from = low(stepOne<0>(pair(v[0], 0.0f)));
        for (int32_t i = 1; i < n; ++i) {
            const __m128 y = step(pair(v[i], from));
            v[i - 1] = high(y);
            from = low(y);
        }
        v[n - 1] = high(stepOne<1>(pair(0.0f, from)));
    }
};

// Runs run(pair) on sections a and b of channel c held in the pair's lanes
// and writes them back.
template <typename F, typename Run>
inline void korAmpOnPair(F& a, F& b, int c, Run&& run) {
    korAmpBiquadPair q(a, b, c);
    run(q);
    q.storeTo(a, b, c);
}
