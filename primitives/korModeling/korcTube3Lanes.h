// Two single-precision two-table stages stepped as the two lanes of one
// vector step, each on its own run of samples: for two stages in series, A
// feeding B, lane 0 runs stage A on sample i, lane 1 stage B on a sample
// whose input A gave in an earlier step (i - 1 in pairPiece), so neither
// lane waits for the other within a step. Each lane runs the plain step at
// weight 1 with table 1 dropped (korcTube3::plainStep with One set, as
// tickPiece runs it) with the same operations in the same order: the float
// sections in the lanes of an __m128, the double sums in those of an
// __m128d, the table reads one lane at a time; the values are the scalar
// step's, bit for bit. The rare turns (an input beyond the safe range, a
// blend of exactly 0, a bias shift at its bound) are taken per lane as the
// scalar step takes them.
#pragma once
#include <emmintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTubeCommon.h"

namespace korcTube3Lanes {
using Stage = korcTube3<float, 0>;

inline __m128 pairPs(float a, float b) { return _mm_unpacklo_ps(_mm_set_ss(a), _mm_set_ss(b)); }
inline float lanePs(__m128 v, int i) {
    float t[4];
    _mm_storeu_ps(t, v);
    return t[i];
}
inline double lanePd(__m128d v, int i) { return i == 0 ? _mm_cvtsd_f64(v) : _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }
inline __m128 maskPs(bool a, bool b) {
    return _mm_castsi128_ps(_mm_set_epi32(0, 0, b ? -1 : 0, a ? -1 : 0));
}
// The lanes of y whose biased exponent is 0 or 255, set: the bits shifted
// left by one put the exponent in the top byte, and the offset 0x7f000000
// takes exponents 0 and 255 (and those alone) above 0x7dffffff as signed
// integers. A shift, an add and one compare.
inline __m128i lanesToFlush(__m128 y) {
    const __m128i t = _mm_add_epi32(_mm_slli_epi32(_mm_castps_si128(y), 1), _mm_set1_epi32(0x7f000000));
    return _mm_cmpgt_epi32(t, _mm_set1_epi32(0x7dffffff));
}
// korFlushState on the lanes in Tested (lanes 0 and 1 unless asked): a
// zero, subnormal, infinite or NaN exponent gives +0. Tested with a branch
// that is almost never taken, so the value does not wait for the test.
template <int Tested = 3>
inline __m128 flushState(__m128 y) {
    const __m128i bad = lanesToFlush(y);
    if (__builtin_expect((_mm_movemask_ps(_mm_castsi128_ps(bad)) & Tested) != 0, 0))
        y = _mm_andnot_ps(_mm_castsi128_ps(bad), y);
    return y;
}
// flushState tested on the lanes set in `tested` only.
inline __m128 flushStateOf(__m128 y, int tested) {
    const __m128i bad = lanesToFlush(y);
    if (__builtin_expect((_mm_movemask_ps(_mm_castsi128_ps(bad)) & tested) != 0, 0))
        y = _mm_andnot_ps(_mm_castsi128_ps(bad), y);
    return y;
}
// Whether flushState would change a lane of lanes 0 and 1 of a or b (bits
// 0 and 1 of `tested` for a's lanes, 2 and 3 for b's): the tests of two
// sections by one branch.
inline bool eitherToFlush(__m128 a, __m128 b, int tested) {
    return (_mm_movemask_ps(_mm_castsi128_ps(lanesToFlush(_mm_movelh_ps(a, b)))) & tested) != 0;
}
// korFlushTiny on each lane: a zero or subnormal exponent gives +0.
inline __m128 flushTiny(__m128 y) {
    const __m128i e = _mm_and_si128(_mm_castps_si128(y), _mm_set1_epi32(0x7f800000));
    return _mm_andnot_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(e, _mm_setzero_si128())), y);
}
inline __m128 select(__m128 mask, __m128 a, __m128 b) {
    return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b));
}

// A first-order section on each lane: its terms, its history and `pass`,
// the lanes whose section passes its input all through the piece; the
// flush tests the lanes in Tested (those that carry a stage).
template <int Tested>
struct FirstOrderSumsOf {
    __m128 J, K, p, x1, y1, pass;
    // The sum J x + (K x1 + p y1) before the flush, and the step ending on
    // input x and output y (a caller that flushes the sum itself).
    inline __m128 raw(__m128 x) const {
        return _mm_add_ps(_mm_mul_ps(J, x), _mm_add_ps(_mm_mul_ps(K, x1), _mm_mul_ps(p, y1)));
    }
    inline void take(__m128 x, __m128 y) {
        x1 = x;
        y1 = y;
    }
    // The sum, flushed.
    inline __m128 sum(__m128 x) {
        const __m128 y = flushState<Tested>(raw(x));
        take(x, y);
        return y;
    }
    inline __m128 passOrSum(__m128 x) {
        const __m128 y = select(pass, x, flushState<Tested>(raw(x)));
        take(x, y);
        return y;
    }
};
using FirstOrderSums = FirstOrderSumsOf<3>;

// A first-order section of each of two stages on one channel.
struct FirstOrder : FirstOrderSums {
    FirstOrder(const Stage::Filter& a, const Stage::Filter& b, int c, bool passA = false, bool passB = false)
        : FirstOrderSums{pairPs(a.J, b.J),         pairPs(a.K, b.K),         pairPs(a.p, b.p),
                         pairPs(a.x1[c], b.x1[c]), pairPs(a.y1[c], b.y1[c]), maskPs(passA, passB)} {}
    void storeTo(Stage::Filter& a, Stage::Filter& b, int c) const {
        a.x1[c] = lanePs(x1, 0);
        b.x1[c] = lanePs(x1, 1);
        a.y1[c] = lanePs(y1, 0);
        b.y1[c] = lanePs(y1, 1);
    }
    // A lane whose section has no input terms (J and K of +-0) and a
    // history of +-0 gives +-0 or NaN at every step, which the flush takes
    // to +0: sumOrZero gives such lanes +0 without the flush test (a stage
    // without the section would take the flush's turn every step), the
    // others as sum does.
    __m128 zero = _mm_setzero_ps();
    int tested = 3;
    void findZeroLanes(const Stage::Filter& a, const Stage::Filter& b, int c) {
        auto none = [c](const Stage::Filter& f) {
            return f.J == 0.0f && f.K == 0.0f && f.y1[c] == 0.0f && std::isfinite(f.p);
        };
        zero = maskPs(none(a), none(b));
        tested = (none(a) ? 0 : 1) | (none(b) ? 0 : 2);
    }
    inline __m128 sumOrZero(__m128 x) {
        const __m128 y = _mm_andnot_ps(zero, flushStateOf(raw(x), tested));
        take(x, y);
        return y;
    }
};

// A second-order section of each stage on one channel: its history and
// coefficients in double, the input's term added in single precision.
struct Biquad {
    __m128 n0, pass;
    __m128d n1, n2, d1, d2, x1, x2, y1, y2;
    static __m128d pairPd(float a, float b) { return _mm_set_pd(double(b), double(a)); }
    Biquad(const Stage::Filter& a, const Stage::Filter& b, int c, bool passA = false, bool passB = false)
        : n0(pairPs(a.n0, b.n0)),
          pass(maskPs(passA, passB)),
          n1(pairPd(a.n1, b.n1)),
          n2(pairPd(a.n2, b.n2)),
          d1(pairPd(a.d1, b.d1)),
          d2(pairPd(a.d2, b.d2)),
          x1(pairPd(a.x1[c], b.x1[c])),
          x2(pairPd(a.x2[c], b.x2[c])),
          y1(pairPd(a.y1[c], b.y1[c])),
          y2(pairPd(a.y2[c], b.y2[c])) {}
    void storeTo(Stage::Filter& a, Stage::Filter& b, int c, bool allPass = false) {
        if (allPass) {
            y1 = x1;
            y2 = x2;
        }
        a.x1[c] = float(lanePd(x1, 0));
        b.x1[c] = float(lanePd(x1, 1));
        a.x2[c] = float(lanePd(x2, 0));
        b.x2[c] = float(lanePd(x2, 1));
        a.y1[c] = float(lanePd(y1, 0));
        b.y1[c] = float(lanePd(y1, 1));
        a.y2[c] = float(lanePd(y2, 0));
        b.y2[c] = float(lanePd(y2, 1));
    }
    // The history's terms of the sum, and a summing step ending on input x
    // and output y (flushed).
    inline __m128d history() const {
        return _mm_sub_pd(_mm_sub_pd(_mm_add_pd(_mm_mul_pd(n1, x1), _mm_mul_pd(n2, x2)), _mm_mul_pd(d2, y2)),
                          _mm_mul_pd(d1, y1));
    }
    inline void take(__m128 x, __m128 y) {
        x2 = x1;
        x1 = _mm_cvtps_pd(x);
        y2 = y1;
        y1 = _mm_cvtps_pd(y);
    }
    // Mode 0 sums both lanes, 1 passes the lanes marked, 2 passes both (the
    // output history then is the input's, taken at the end).
    template <int Mode>
    inline __m128 step(__m128 x) {
        if constexpr (Mode == 2) {
            x2 = x1;
            x1 = _mm_cvtps_pd(x);
            return x;
        }
        __m128 y = flushState(_mm_add_ps(_mm_cvtpd_ps(history()), _mm_mul_ps(n0, x)));
        if constexpr (Mode == 1) y = select(pass, x, y);
        take(x, y);
        return y;
    }
};

// The lanes (in the sign bits) whose table-0 blend mix of exactly 0 takes
// table 1's terms (zeroBlend): a blend of +0 whose straight line is not 0
// comes out of the full blend as it is, since table 1's terms (finite for a
// single-precision input, see korcTube3Sums::firstTableSuffices) weigh in by
// +0 (+0 + (+-0) is +0, line + (+-0) is line), so such a lane goes on
// without them (a hard-driven stage below its table gives one now and then).
inline __m128d zeroBlendLanes(__m128d mix, __m128d line) {
    const __m128d zero = _mm_setzero_pd();
    return _mm_and_pd(_mm_cmpeq_pd(mix, zero), _mm_or_pd(mix, _mm_cmpeq_pd(line, zero)));
}

// Lane j's blend and straight line at weight 1 where table 0 gave a blend
// of exactly 0: table 1's terms weigh in by 0 as in the full blend (their
// sign may decide the zero's), from the lane's filtered input g, clip term
// e0, bias shift, table position a0 and table-0 read v0.
inline void zeroBlend(const Stage& s, int c, float g, float e0, double bias, double a0, double v0, double& m,
                      double& line) {
    const float e1 = g > s.limitInput[1] ? g - s.limitInput[1] : 0.0f;
    const double a1 = (double(g) + (s.wide.offsetFromLow[1][c] - bias)) * s.wide.invStep;
    const double v1 = korcTubeCommon::readPositionWide(s.transferTables, 1, a1);
    const double ww = 1.0, w1 = double(0.0f);
    m = (v0 - s.wide.divider * double(e0)) * ww + (v1 - s.wide.divider * double(e1)) * w1;
    line = (a0 * s.wide.tangentSlope[0] + s.wide.tangentIntercept[0]) * ww +
           (a1 * s.wide.tangentSlope[1] + s.wide.tangentIntercept[1]) * w1;
}

// Two tables of n entries read side by side at the positions in the lanes
// of p (lane 0 in table ta, lane 1 in tb), as readPositionWide reads each:
// where both positions lie inside the tables, the sums (k + 1 - p) t[k] +
// (p - k) t[k + 1], k the whole part of p, taken side by side (the same
// operations per lane), each lane's two entries in one load; where either
// lies outside (or is NaN), outside() gives both lanes (readPositionWide on
// each). The tables are those readPositionWide reads (readTable: a
// single-precision set's double copy). Two stages' table 0 (Table0Pair) and
// one stage's tables 0 and 1 read at once take this read.
// readSideBySideInside: the same where both positions are known to lie
// inside the tables. k + 1 is taken as double(k) + 1 (exact: the same
// value), and the two whole parts leave the vector in one move.
[[gnu::always_inline]] inline __m128d readSideBySideInside(const double* ta, const double* tb, __m128d p) {
    const __m128i i = _mm_cvttpd_epi32(p);
    const __m128d whole = _mm_cvtepi32_pd(i);
    const __m128d f = _mm_sub_pd(p, whole);
    const __m128d g = _mm_sub_pd(_mm_add_pd(whole, _mm_set1_pd(1.0)), p);
    // The whole parts lie in [0, n - 1): taken unsigned, they need no sign
    // extension on the way to the loads.
    const uint64_t both = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
    const __m128d ea = _mm_loadu_pd(ta + static_cast<uint32_t>(both));
    const __m128d eb = _mm_loadu_pd(tb + static_cast<uint32_t>(both >> 32));
    return _mm_add_pd(_mm_mul_pd(g, _mm_unpacklo_pd(ea, eb)), _mm_mul_pd(f, _mm_unpackhi_pd(ea, eb)));
}
template <int n, typename Outside>
[[gnu::always_inline]] inline __m128d readSideBySide(const double* ta, const double* tb, __m128d p, Outside&& outside) {
    const __m128d inside = _mm_and_pd(_mm_cmpge_pd(p, _mm_setzero_pd()), _mm_cmplt_pd(p, _mm_set1_pd(double(n - 1))));
    if (__builtin_expect(_mm_movemask_pd(inside) != 3, 0)) return outside();
    return readSideBySideInside(ta, tb, p);
}

// Table 0 of two stages read at the positions in the lanes of p (stage a's
// in lane 0, b's in lane 1), as readPositionWide reads it (readSideBySide);
// readTwice where both lanes hold stage a at one position.
struct Table0Pair {
    const Stage::Tables& a;
    const Stage::Tables& b;
    const double* const tableA = a.readTable(0);
    const double* const tableB = b.readTable(0);
    [[gnu::always_inline]] inline __m128d read(__m128d p) const {
        using korcTubeCommon::readPositionWide;
        return readSideBySide<Stage::Tables::kEntries>(tableA, tableB, p, [&]() __attribute__((always_inline)) {
            return _mm_set_pd(readPositionWide(b, 0, _mm_cvtsd_f64(_mm_unpackhi_pd(p, p))),
                              readPositionWide(a, 0, _mm_cvtsd_f64(p)));
        });
    }
    [[gnu::always_inline]] inline __m128d readTwice(__m128d p) const {
        using korcTubeCommon::readPositionWide;
        return readSideBySide<Stage::Tables::kEntries>(tableA, tableA, p, [&]() __attribute__((always_inline)) {
            return _mm_set1_pd(readPositionWide(a, 0, _mm_cvtsd_f64(p)));
        });
    }
};

// Whether a section the plain step may pass either passes all through a
// piece starting now (*passing set) or never can (its coefficients are not
// flat): a flat section whose history does not agree yet could start to pass
// within the piece, which the lanes do not follow.
inline bool decidedFirstOrder(const Stage::Filter& f, int c, bool* passing) {
    const bool flat = f.J == 1.0f && f.K == -f.p;
    *passing = flat && korcTubeCommon::sameBits(f.x1[c], f.y1[c]);
    return !flat || *passing;
}
inline bool decidedBiquad(const Stage::Filter& f, int c, bool* passing) {
    const bool flat = f.n0 == 1.0f && f.n1 == f.d1 && f.n2 == f.d2;
    *passing = flat && korcTubeCommon::passes(f, c);
    return !flat || *passing;
}

// Whether stages a and b on channel c step in lanes as tickPiece would step
// them at weight 1: both latched, table 1 dropped, every passable section
// decided for the piece.
inline bool fits(const Stage& a, const Stage& b, int c, bool pass[2][4]) {
    if (!a.idleOutputValid || !b.idleOutputValid) return false;
    if (!a.secondTableDrops(c) || !b.secondTableDrops(c)) return false;
    const Stage* s[2] = {&a, &b};
    for (int i = 0; i < 2; ++i) {
        if (!decidedBiquad(s[i]->characterFilterA, c, &pass[i][0]) ||
            !decidedFirstOrder(s[i]->cathodeShelfFilter, c, &pass[i][1]) ||
            !decidedFirstOrder(s[i]->millerFilter, c, &pass[i][2]) ||
            !decidedBiquad(s[i]->characterFilterB, c, &pass[i][3]))
            return false;
    }
    return true;
}

// Runs stage a over va[0..na) and stage b over vb[0..nb) of channel c in
// place at weight 1 (a.tickPiece on va, b.tickPiece on vb), the two stages
// in the lanes of one step over the first min(na, nb) samples of each; the
// rest of the longer run steps alone. The two runs may lie in one buffer
// (b's samples some way behind a's, say); they may overlap only as
// pairPiece's do, b's input at a step being a's output of the step before
// (the steps then take each sample's input, blend and output in turn; runs
// that lie apart take the input sections a sample ahead and the output
// sections a sample behind the bias loop). Stages that do not fit (see
// fits) step one after the other.
template <bool Wide>
[[gnu::always_inline]] inline void pairApartSteps(Stage& a, float* va, int32_t na, Stage& b, float* vb, int32_t nb,
                                                  int c);
[[gnu::noinline]] inline void pairApart(Stage& a, float* va, int32_t na, Stage& b, float* vb, int32_t nb, int c) {
    pairApartSteps<false>(a, va, na, b, vb, nb, c);
}
// Its copy for the bodies built for AVX2 (korcWithAvx2Bodies): the same
// values bit for bit, the stages' single steps through their copies for
// them (korcTube3::tickPieceAvx2).
[[gnu::noinline, KORC_AVX2_BODY]] inline void pairApartAvx2(Stage& a, float* va, int32_t na, Stage& b, float* vb,
                                                           int32_t nb, int c) {
    pairApartSteps<true>(a, va, na, b, vb, nb, c);
}
// pairApart in the body built for AVX2 where Wide (korcWithAvx2Bodies' wide).
template <bool Wide>
[[gnu::always_inline]] inline void pairApartOn(Stage& a, float* va, int32_t na, Stage& b, float* vb, int32_t nb,
                                               int c) {
    if constexpr (Wide) pairApartAvx2(a, va, na, b, vb, nb, c);
    else pairApart(a, va, na, b, vb, nb, c);
}
template <bool Wide>
[[gnu::always_inline]] inline void pairApartSteps(Stage& a, float* va, int32_t na, Stage& b, float* vb, int32_t nb,
                                                  int c) {
    c &= 1;
    bool pass[2][4];
    const int32_t n = na < nb ? na : nb;
    if (n < 1 || !fits(a, b, c, pass)) {
        a.tickPieceOn<Wide>(va, na, 1.0f, c);
        b.tickPieceOn<Wide>(vb, nb, 1.0f, c);
        return;
    }
    Biquad sa(a.characterFilterA, b.characterFilterA, c, pass[0][0], pass[1][0]);
    FirstOrder shelf(a.cathodeShelfFilter, b.cathodeShelfFilter, c, pass[0][1], pass[1][1]);
    FirstOrder miller(a.millerFilter, b.millerFilter, c, pass[0][2], pass[1][2]);
    FirstOrder cathode(a.cathodeFilter, b.cathodeFilter, c);
    FirstOrder track(a.biasTrackFilter, b.biasTrackFilter, c);
    cathode.findZeroLanes(a.cathodeFilter, b.cathodeFilter, c);
    track.findZeroLanes(a.biasTrackFilter, b.biasTrackFilter, c);
    FirstOrder residue(a.dynamicBiasFilter, b.dynamicBiasFilter, c);
    FirstOrder coupling(a.couplingFilter, b.couplingFilter, c);
    Biquad sb(a.characterFilterB, b.characterFilterB, c, pass[0][3], pass[1][3]);
    Biquad top(a.topFilter, b.topFilter, c);
    auto pd = [](double x, double y) { return _mm_set_pd(y, x); };
    const __m128 limit = pairPs(a.limitInput[0], b.limitInput[0]);
    const __m128d offset = pd(a.wide.offsetFromLow[0][c], b.wide.offsetFromLow[0][c]);
    const __m128d inv = pd(a.wide.invStep, b.wide.invStep);
    const __m128d divider = pd(a.wide.divider, b.wide.divider);
    const __m128d slope = pd(a.wide.tangentSlope[0], b.wide.tangentSlope[0]);
    const __m128d intercept = pd(a.wide.tangentIntercept[0], b.wide.tangentIntercept[0]);
    const __m128d invGain = pd(a.wide.invOutputGain, b.wide.invOutputGain);
    const __m128d residueRest = pd(a.residueRest, b.residueRest);
    const __m128d residueNear = pd(0x1p-40 * std::fabs(a.residueRest), 0x1p-40 * std::fabs(b.residueRest));
    const __m128d rest = pd(a.restLevel, b.restLevel);
    const __m128d restNear = pd(0x1p-40 * std::fabs(a.restLevel), 0x1p-40 * std::fabs(b.restLevel));
    const __m128d residueOut = pd(a.residueRestOut, b.residueRestOut);
    const __m128d trackOut = pd(a.trackRestOut, b.trackRestOut);
    const __m128d idle = pd(a.idleOutputWide, b.idleOutputWide);
    const __m128d absMask = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d lowShift = _mm_set1_pd(-1000.0), highShift = _mm_set1_pd(1000.0);
    const Stage* st[2] = {&a, &b};
    __m128d shift = pd(a.biasOffset[c], b.biasOffset[c]);
    const Table0Pair table0{a.transferTables, b.transferTables};
    // Each chunk of the run in three passes, the same operations per lane
    // in the same order as one step would take them: the input sections
    // (which wait for nothing of the bias loop), the bias loop alone (the
    // blend and the bias sections), and the output sections on the blends.
    // The bias loop is what each sample waits for; with the passes apart
    // its state stays in registers and no other work sits between its
    // steps.
    constexpr int32_t kChunk = 32;
    struct Drive {
        __m128d g, clip;  // the filtered input, and the clip term divider x e0, both lanes
    };
    alignas(16) Drive drive[kChunk];
    alignas(16) __m128d blends[kChunk];
    auto inputStep = [&]<int ModeA, bool Passable>(int32_t at, int32_t i) __attribute__((always_inline)) {
        {
            __m128 x = flushTiny(pairPs(va[at + i], vb[at + i]));
            if (__builtin_expect(
                    _mm_movemask_ps(_mm_cmple_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), x), _mm_set1_ps(1e6f))) != 15, 0)) {
                x = pairPs(korcTubeCommon::safeInput(lanePs(x, 0)), korcTubeCommon::safeInput(lanePs(x, 1)));
            }
            const __m128 g1 = sa.template step<ModeA>(x);
            __m128 g;
            if constexpr (Passable) {
                g = miller.passOrSum(shelf.passOrSum(g1));
            } else {
                // Both sections' flush tested by one branch: while neither
                // needs it (all but always), the shelf's sum goes on to the
                // Miller section as it is.
                const __m128 h = shelf.raw(g1);
                g = miller.raw(h);
                if (__builtin_expect(eitherToFlush(h, g, 15), 0)) {
                    g = miller.sum(shelf.sum(g1));
                } else {
                    shelf.take(g1, h);
                    miller.take(h, g);
                }
            }
            const __m128 e0 = _mm_and_ps(_mm_cmpgt_ps(g, limit), _mm_sub_ps(g, limit));
            drive[i].g = _mm_cvtps_pd(g);
            drive[i].clip = _mm_mul_pd(divider, _mm_cvtps_pd(e0));
        }
    };
    auto biasStep = [&](int32_t i) __attribute__((always_inline)) {
        FirstOrder& res = residue;
        FirstOrder& cat = cathode;
        FirstOrder& trk = track;
        {
            const __m128d a0 = _mm_mul_pd(_mm_add_pd(drive[i].g, _mm_sub_pd(offset, shift)), inv);
            const __m128d v0 = table0.read(a0);
            __m128d mix = _mm_sub_pd(v0, drive[i].clip);
            __m128d line = _mm_add_pd(_mm_mul_pd(a0, slope), intercept);
            if (__builtin_expect(_mm_movemask_pd(_mm_cmpeq_pd(mix, _mm_setzero_pd())) != 0, 0)) {
                // A blend of exactly 0: table 1's terms weigh in by 0 as in the
                // full blend (their sign may decide the zero's).
                const __m128 g = _mm_cvtpd_ps(drive[i].g);
                const __m128 e0 = _mm_and_ps(_mm_cmpgt_ps(g, limit), _mm_sub_ps(g, limit));
                double mm[2], ll[2];
                _mm_storeu_pd(mm, mix);
                _mm_storeu_pd(ll, line);
                for (int j = 0; j < 2; ++j) {
                    if (mm[j] == 0.0)
                        zeroBlend(*st[j], c, lanePs(g, j), lanePs(e0, j), lanePd(shift, j), lanePd(a0, j),
                                  lanePd(v0, j), mm[j], ll[j]);
                }
                mix = _mm_loadu_pd(mm);
                line = _mm_loadu_pd(ll);
            }
            // The residue's and the cathode's deviations near rest (nearRest
            // on each lane), and their sections' flush, each tested by one
            // branch for both, almost never taken, so that the bias loop
            // does not wait for the tests.
            __m128d dr = _mm_sub_pd(_mm_mul_pd(_mm_sub_pd(mix, line), invGain), residueRest);
            __m128d dc = _mm_sub_pd(mix, rest);
            {
                const __m128d closeR = _mm_cmple_pd(_mm_and_pd(dr, absMask), residueNear);
                const __m128d closeC = _mm_cmple_pd(_mm_and_pd(dc, absMask), restNear);
                if (__builtin_expect(_mm_movemask_pd(_mm_or_pd(closeR, closeC)) != 0, 0)) {
                    dr = _mm_andnot_pd(closeR, dr);
                    dc = _mm_andnot_pd(closeC, dc);
                }
            }
            const __m128 r = _mm_cvtpd_ps(dr);
            const __m128 qc = _mm_cvtpd_ps(dc);
            __m128 yr = res.raw(r), yc = cat.raw(qc);
            if (__builtin_expect(eitherToFlush(yr, yc, 3 | cat.tested << 2), 0)) {
                yr = flushState(yr);
                yc = flushStateOf(yc, cat.tested);
            }
            yc = _mm_andnot_ps(cat.zero, yc);
            res.take(r, yr);
            cat.take(qc, yc);
            const __m128d u = _mm_add_pd(_mm_cvtps_pd(yr), residueOut);
            const __m128 q = yc;
            shift = _mm_sub_pd(_mm_add_pd(_mm_cvtps_pd(trk.sumOrZero(q)), trackOut), u);
            if (__builtin_expect(
                    _mm_movemask_pd(_mm_and_pd(_mm_cmpgt_pd(shift, lowShift), _mm_cmplt_pd(shift, highShift))) != 3,
                    0)) {
                shift = pd(korcTubeCommon::boundedShift(_mm_cvtsd_f64(shift)),
                           korcTubeCommon::boundedShift(lanePd(shift, 1)));
            }
            blends[i] = mix;
        }
    };
    auto outputStep = [&]<int ModeB>(int32_t at, int32_t i) __attribute__((always_inline)) {
        {
            __m128 y;
            if constexpr (ModeB == 2) {
                // The coupling section's and the top section's flush tested
                // by one branch: while neither needs it, the coupling's sum
                // goes on as it is (the second section passing it).
                const __m128 x = _mm_cvtpd_ps(_mm_sub_pd(blends[i], idle));
                const __m128d h = top.history();
                __m128 cp = coupling.raw(x);
                __m128 o = _mm_add_ps(_mm_cvtpd_ps(h), _mm_mul_ps(top.n0, cp));
                if (__builtin_expect(eitherToFlush(cp, o, 15), 0)) {
                    cp = flushState(cp);
                    o = flushState(_mm_add_ps(_mm_cvtpd_ps(h), _mm_mul_ps(top.n0, cp)));
                }
                coupling.take(x, cp);
                sb.template step<2>(cp);
                top.take(cp, o);
                y = _mm_xor_ps(o, _mm_set1_ps(-0.0f));
            } else {
                const __m128 cp = coupling.sum(_mm_cvtpd_ps(_mm_sub_pd(blends[i], idle)));
                const __m128 o1 = sb.template step<ModeB>(cp);
                y = _mm_xor_ps(top.template step<0>(o1), _mm_set1_ps(-0.0f));
            }
            va[at + i] = _mm_cvtss_f32(y);
            vb[at + i] = lanePs(y, 1);
        }
    };
    // Whether the two runs lie apart, so that the input step may run a
    // sample ahead of the output step.
    const auto address = [](const float* p) { return reinterpret_cast<uintptr_t>(p); };
    const bool apart = address(vb + nb) <= address(va) || address(va + na) <= address(vb);
    auto run = [&]<int ModeA, int ModeB, bool Passable>() __attribute__((always_inline)) {
        for (int32_t at = 0; at < n; at += kChunk) {
            const int32_t m = n - at < kChunk ? n - at : kChunk;
            if (!apart) {
                // b's inputs are a's outputs of the steps before: each
                // sample's input waits for the output before it.
                for (int32_t i = 0; i < m; ++i) {
                    inputStep.template operator()<ModeA, Passable>(at, i);
                    biasStep(i);
                    outputStep.template operator()<ModeB>(at, i);
                }
                continue;
            }
            inputStep.template operator()<ModeA, Passable>(at, 0);
            for (int32_t i = 0; i < m; ++i) {
                if (i + 1 < m) inputStep.template operator()<ModeA, Passable>(at, i + 1);
                biasStep(i);
                if (i > 0) outputStep.template operator()<ModeB>(at, i - 1);
            }
            outputStep.template operator()<ModeB>(at, m - 1);
        }
    };
    auto mode = [](bool p, bool q) { return p && q ? 2 : p || q ? 1 : 0; };
    const int modeA = mode(pass[0][0], pass[1][0]), modeB = mode(pass[0][3], pass[1][3]);
    // The shape every piece of a latched stage pair has in practice: both
    // lanes' outer sections passing, neither lane's shelf nor Miller section
    // passing (each then sums without the lanes' pick); any other shape takes
    // the general step.
    const bool summed = !pass[0][1] && !pass[1][1] && !pass[0][2] && !pass[1][2];
    if (modeA == 2 && modeB == 2 && summed) {
        run.template operator()<2, 2, false>();
    } else {
        run.template operator()<1, 1, true>();
    }
    a.biasOffset[c] = _mm_cvtsd_f64(shift);
    b.biasOffset[c] = lanePd(shift, 1);
    sa.storeTo(a.characterFilterA, b.characterFilterA, c, modeA == 2);
    shelf.storeTo(a.cathodeShelfFilter, b.cathodeShelfFilter, c);
    miller.storeTo(a.millerFilter, b.millerFilter, c);
    cathode.storeTo(a.cathodeFilter, b.cathodeFilter, c);
    track.storeTo(a.biasTrackFilter, b.biasTrackFilter, c);
    residue.storeTo(a.dynamicBiasFilter, b.dynamicBiasFilter, c);
    coupling.storeTo(a.couplingFilter, b.couplingFilter, c);
    sb.storeTo(a.characterFilterB, b.characterFilterB, c, modeB == 2);
    top.storeTo(a.topFilter, b.topFilter, c);
    if (na > n) a.tickPieceOn<Wide>(va + n, na - n, 1.0f, c);
    if (nb > n) b.tickPieceOn<Wide>(vb + n, nb - n, 1.0f, c);
}

// Runs stage a then stage b over a piece of channel c in place at weight 1
// (a.tickPiece then b.tickPiece on the same samples), the two stages in the
// lanes of one step, b a sample behind a: sample 0 of a alone, then a on
// 1..n-1 beside b on 0..n-2, then b's last sample alone.
inline void pairPiece(Stage& a, Stage& b, float* v, int32_t n, int c) {
    if (n < 2) {
        a.tickPiece(v, n, 1.0f, c);
        b.tickPiece(v, n, 1.0f, c);
        return;
    }
    a.tickPiece(v, 1, 1.0f, c);
    pairApart(a, v + 1, n - 1, b, v, n - 1, c);
    b.tickPiece(v + n - 1, 1, 1.0f, c);
}
}  // namespace korcTube3Lanes
