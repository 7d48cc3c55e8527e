// Three single-precision two-table stages stepped as the lanes of one vector
// step, each on its own run of samples: the three-stage form of
// korcTube3Lanes::pairApart, for a chain a -> b -> c whose later stages run
// some samples behind the earlier ones, so that no lane waits for another
// within a step. Each lane runs the plain step at weight 1 with table 1
// dropped (korcTube3::plainStep with One set, as tickPiece runs it) with the
// same operations in the same order: the float sections in lanes 0..2 of an
// __m128 (lane 3 repeats lane 2; the state flush tests lanes 0..2), the
// double sums in one __m256d or two __m128d (lanes 0, 1 and lanes 2, 3), the
// table reads two lanes side by side (korcTube3Lanes::Table0Pair on lanes 0,
// 1 and on lanes 2, 3); the values are the scalar step's, bit for bit. The
// rare turns (an input beyond the safe range, a blend of exactly 0, a bias
// shift at its bound) are taken per lane as the scalar step takes them.
#pragma once
#include <emmintrin.h>
#include <immintrin.h>

#include <array>
#include <cmath>
#include <cstdint>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3Lanes.h"
#include "primitives/korModeling/korcTubeCommon.h"

// The functions between KOR_AVX_BEGIN and KOR_AVX_END are compiled for
// processors with AVX; only a caller that has asked the processor runs them.
#if defined(__clang__)
#define KOR_AVX_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx\"))), apply_to = function)")
#define KOR_AVX_END _Pragma("clang attribute pop")
#else
#define KOR_AVX_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx\")")
#define KOR_AVX_END _Pragma("GCC pop_options")
#endif

namespace korcTube3Trio {
using Stage = korcTube3<float, 0>;
using korcTube3Lanes::flushState;
using korcTube3Lanes::flushTiny;
using korcTube3Lanes::select;

inline __m128 float3(float a, float b, float c) { return _mm_setr_ps(a, b, c, c); }
inline float laneFloat(__m128 v, int i) {
    float t[4];
    _mm_storeu_ps(t, v);
    return t[i];
}
inline __m128 mask3(bool a, bool b, bool c) {
    const int32_t m[3] = {a ? -1 : 0, b ? -1 : 0, c ? -1 : 0};
    return _mm_castsi128_ps(_mm_setr_epi32(m[0], m[1], m[2], m[2]));
}

// Whether stages s[0..2] on channel c step in lanes as tickPiece would step
// them at weight 1: all latched, table 1 dropped, every passable section
// decided for the run.
inline bool fits(Stage* const s[3], int c, bool pass[3][4]) {
    using korcTube3Lanes::decidedBiquad;
    using korcTube3Lanes::decidedFirstOrder;
    for (int i = 0; i < 3; ++i) {
        if (!s[i]->idleOutputValid || !s[i]->secondTableDrops(c)) return false;
        if (!decidedBiquad(s[i]->characterFilterA, c, &pass[i][0]) ||
            !decidedFirstOrder(s[i]->cathodeShelfFilter, c, &pass[i][1]) ||
            !decidedFirstOrder(s[i]->millerFilter, c, &pass[i][2]) ||
            !decidedBiquad(s[i]->characterFilterB, c, &pass[i][3]))
            return false;
    }
    return true;
}

namespace sse {
// Four double lanes as two vectors.
struct Wide {
    __m128d lo, hi;
};
inline Wide operator+(Wide a, Wide b) { return {_mm_add_pd(a.lo, b.lo), _mm_add_pd(a.hi, b.hi)}; }
inline Wide operator-(Wide a, Wide b) { return {_mm_sub_pd(a.lo, b.lo), _mm_sub_pd(a.hi, b.hi)}; }
inline Wide operator*(Wide a, Wide b) { return {_mm_mul_pd(a.lo, b.lo), _mm_mul_pd(a.hi, b.hi)}; }
inline Wide wide3(double a, double b, double c) { return {_mm_setr_pd(a, b), _mm_set1_pd(c)}; }
inline Wide widen(__m128 v) { return {_mm_cvtps_pd(v), _mm_cvtps_pd(_mm_movehl_ps(v, v))}; }
// Lanes 0, 1 and lanes 2, 3 as two vectors, and back.
inline __m128d lowHalf(Wide w) { return w.lo; }
inline __m128d highHalf(Wide w) { return w.hi; }
inline Wide halves(__m128d lo, __m128d hi) { return {lo, hi}; }
inline __m128 narrow(Wide w) { return _mm_movelh_ps(_mm_cvtpd_ps(w.lo), _mm_cvtpd_ps(w.hi)); }
inline double laneWide(Wide w, int i) {
    const __m128d v = i < 2 ? w.lo : w.hi;
    return (i & 1) == 0 ? _mm_cvtsd_f64(v) : _mm_cvtsd_f64(_mm_unpackhi_pd(v, v));
}
// Lanes whose blend m of exactly 0 takes table 1's terms, as 4 bits
// (korcTube3Lanes::zeroBlendLanes).
inline int zeroBlendLanes(Wide m, Wide line) {
    using korcTube3Lanes::zeroBlendLanes;
    return _mm_movemask_pd(zeroBlendLanes(m.lo, line.lo)) | (_mm_movemask_pd(zeroBlendLanes(m.hi, line.hi)) << 2);
}
// Lanes strictly within +-1000, as 4 bits.
inline int withinBounds(Wide w) {
    const __m128d lo = _mm_set1_pd(-1000.0), hi = _mm_set1_pd(1000.0);
    return _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(w.lo, lo), _mm_cmplt_pd(w.lo, hi))) |
           (_mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(w.hi, lo), _mm_cmplt_pd(w.hi, hi))) << 2);
}
// korcTubeCommon::restDeviation on each lane: x, or 0 where |x| <= near.
inline Wide nearRest(Wide x, Wide near) {
    const __m128d abs = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    return {_mm_andnot_pd(_mm_cmple_pd(_mm_and_pd(x.lo, abs), near.lo), x.lo),
            _mm_andnot_pd(_mm_cmple_pd(_mm_and_pd(x.hi, abs), near.hi), x.hi)};
}
#include "primitives/korModeling/korcTube3TrioSteps.h"
}  // namespace sse

KOR_AVX_BEGIN
namespace avx {
// Four double lanes in one vector.
struct Wide {
    __m256d v;
};
inline Wide operator+(Wide a, Wide b) { return {_mm256_add_pd(a.v, b.v)}; }
inline Wide operator-(Wide a, Wide b) { return {_mm256_sub_pd(a.v, b.v)}; }
inline Wide operator*(Wide a, Wide b) { return {_mm256_mul_pd(a.v, b.v)}; }
inline Wide wide3(double a, double b, double c) { return {_mm256_setr_pd(a, b, c, c)}; }
inline Wide widen(__m128 v) { return {_mm256_cvtps_pd(v)}; }
inline __m128d lowHalf(Wide w) { return _mm256_castpd256_pd128(w.v); }
inline __m128d highHalf(Wide w) { return _mm256_extractf128_pd(w.v, 1); }
inline Wide halves(__m128d lo, __m128d hi) { return {_mm256_insertf128_pd(_mm256_castpd128_pd256(lo), hi, 1)}; }
inline __m128 narrow(Wide w) { return _mm256_cvtpd_ps(w.v); }
inline double laneWide(Wide w, int i) {
    const __m128d h = i < 2 ? _mm256_castpd256_pd128(w.v) : _mm256_extractf128_pd(w.v, 1);
    return (i & 1) == 0 ? _mm_cvtsd_f64(h) : _mm_cvtsd_f64(_mm_unpackhi_pd(h, h));
}
inline int zeroBlendLanes(Wide m, Wide line) {
    const __m256d zero = _mm256_setzero_pd();
    return _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(m.v, zero, _CMP_EQ_OQ),
                                            _mm256_or_pd(m.v, _mm256_cmp_pd(line.v, zero, _CMP_EQ_OQ))));
}
inline int withinBounds(Wide w) {
    return _mm256_movemask_pd(_mm256_and_pd(_mm256_cmp_pd(w.v, _mm256_set1_pd(-1000.0), _CMP_GT_OS),
                                            _mm256_cmp_pd(w.v, _mm256_set1_pd(1000.0), _CMP_LT_OS)));
}
// Tested with a branch that is almost never taken (as pairApart's), so
// that the bias loop does not wait for the test.
inline Wide nearRest(Wide x, Wide near) {
    const __m256d abs = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7fffffffffffffffLL));
    const __m256d close = _mm256_cmp_pd(_mm256_and_pd(x.v, abs), near.v, _CMP_LE_OS);
    if (__builtin_expect(_mm256_movemask_pd(close) != 0, 0)) return {_mm256_andnot_pd(close, x.v)};
    return x;
}
#include "primitives/korModeling/korcTube3TrioSteps.h"
// run, called from code built without AVX: out of line, so that no such
// caller takes the AVX steps into its own body (which a compiler may do
// under `flatten`, and then fail on).
template <typename After>
[[gnu::noinline]] void runFromAnyCaller(Stage* const s[3], float* const v[3], int32_t n, int c, const bool pass[3][4],
                                        After&& after) {
    run(s, v, n, c, pass, after);
}
}  // namespace avx
KOR_AVX_END

// Runs stage s[j] over v[j][0..n) of channel c in place at weight 1
// (s[j]->tickPiece on v[j]), j = 0..2, the three in the lanes of one step:
// step i takes v[0][i], v[1][i] and v[2][i], then calls after(i) once their
// outputs are stored. The runs may lie in one buffer, a later stage's
// samples some way behind an earlier one's, as long as no two overlap in a
// step. The caller has asked fits (with the same pass) and passes n >= 1.
// On a processor with AVX the double lanes are one vector, else two; the
// values are the same.
// Whether apart takes the one-vector form: set when the processor has AVX
// (a test clears it to run the other form).
inline bool oneVector = __builtin_cpu_supports("avx");
template <typename After>
inline void apart(Stage* const s[3], float* const v[3], int32_t n, int c, const bool pass[3][4], After&& after) {
    if (oneVector)
        avx::runFromAnyCaller(s, v, n, c, pass, after);
    else
        sse::run(s, v, n, c, pass, after);
}
}  // namespace korcTube3Trio
