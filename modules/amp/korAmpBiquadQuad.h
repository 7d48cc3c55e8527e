// Four second-order sections of the single-precision engine stepped together
// in the lanes of one AVX vector (korAmpBiquadQuad), for processors that have
// it: each lane sums as korAmpBiquadPair sums (korSectionStep::biquad: the
// sums in double in the same order, the output rounded to single precision
// and flushed as korFlushState flushes it), on channel c of its section, the
// values bit for bit. A module puts its own run over a piece on top, in which
// the lanes may be sections side by side or a sample or more behind each
// other; a step that has no sample for a lane keeps that lane's history.
// The functions that are not always inline stay out of line: the modules'
// own code is built without AVX.
#pragma once
#include <immintrin.h>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTube3Trio.h"

KOR_AVX_BEGIN
struct korAmpBiquadQuad {
    __m256d n0, n1, n2, d1, d2, x1, x2, y1, y2;
    [[gnu::noinline]] korAmpBiquadQuad(korcGenfilter<float, 0>* const f[4], int c) {
        auto at = [&](auto get) { return _mm256_setr_pd(get(*f[0]), get(*f[1]), get(*f[2]), get(*f[3])); };
        n0 = at([](const auto& s) { return s.n0; });
        n1 = at([](const auto& s) { return s.n1; });
        n2 = at([](const auto& s) { return s.n2; });
        d1 = at([](const auto& s) { return s.d1; });
        d2 = at([](const auto& s) { return s.d2; });
        x1 = at([&](const auto& s) { return s.x1[c]; });
        x2 = at([&](const auto& s) { return s.x2[c]; });
        y1 = at([&](const auto& s) { return s.y1[c]; });
        y2 = at([&](const auto& s) { return s.y2[c]; });
    }
    [[gnu::noinline]] void storeTo(korcGenfilter<float, 0>* const f[4], int c) const {
        alignas(32) double v[4][4];
        _mm256_store_pd(v[0], x1);
        _mm256_store_pd(v[1], x2);
        _mm256_store_pd(v[2], y1);
        _mm256_store_pd(v[3], y2);
        for (int w = 0; w < 4; ++w) {
            f[w]->x1[c] = static_cast<float>(v[0][w]);
            f[w]->x2[c] = static_cast<float>(v[1][w]);
            f[w]->y1[c] = static_cast<float>(v[2][w]);
            f[w]->y2[c] = static_cast<float>(v[3][w]);
        }
    }
    // One step on the four inputs; the lanes outside Live (a mask of 4 bits)
    // keep their history. The outputs, flushed, in the four lanes.
    template <int Live>
    [[gnu::always_inline]] inline __m128 step(__m128 in) {
        const __m256d u = _mm256_cvtps_pd(in);
        const __m256d ff = _mm256_sub_pd(
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(n0, u), _mm256_mul_pd(n1, x1)), _mm256_mul_pd(n2, x2)),
            _mm256_mul_pd(d2, y2));
        // The flush tested with a branch that is almost never taken, so that
        // the next step does not wait for the test.
        __m128 kept = _mm256_cvtpd_ps(_mm256_sub_pd(ff, _mm256_mul_pd(d1, y1)));
        const __m128i e = _mm_srli_epi32(_mm_castps_si128(kept), 23);
        const __m128i t = _mm_and_si128(_mm_add_epi32(e, _mm_set1_epi32(1)), _mm_set1_epi32(0xfe));
        const __m128i flushed = _mm_cmpeq_epi32(t, _mm_setzero_si128());
        if (__builtin_expect(_mm_movemask_ps(_mm_castsi128_ps(flushed)) != 0, 0))
            kept = _mm_andnot_ps(_mm_castsi128_ps(flushed), kept);
        const __m256d k = _mm256_cvtps_pd(kept);
        if constexpr (Live == 15) {
            x2 = x1;
            x1 = u;
            y2 = y1;
            y1 = k;
        } else {
            x2 = _mm256_blend_pd(x2, x1, Live);
            x1 = _mm256_blend_pd(x1, u, Live);
            y2 = _mm256_blend_pd(y2, y1, Live);
            y1 = _mm256_blend_pd(y1, k, Live);
        }
        return kept;
    }
};
KOR_AVX_END
