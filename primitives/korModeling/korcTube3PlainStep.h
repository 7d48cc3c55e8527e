// The plain step of the two-table valve stage (korcTube3::plainStep) and
// the section sums the stage's steps run, for the steps' own file and for a
// caller that runs the plain step inside a step of its own (a stage stepped
// in its owner's supply loop). Members are named as in korcTube3.h.
#pragma once
#include <cmath>
#include <type_traits>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PushPull.h"
#include "primitives/korModeling/korcTubeCommon.h"

namespace korcTube3Sums {
using korcPushPull::PieceBiquad;
using korcPushPull::PieceFirstOrder;
using korcPushPull::PieceTerms;
// Whether a step at weight 1 may take table 0's part m0 of the blend as the
// whole blend (see plainStep): m0 is not 0, and the input g is one whose
// table-1 terms stay finite (a float always is; a double within 2^64).
template <typename T>
inline bool firstTableSuffices(double m0, T g) {
    if constexpr (std::is_same_v<T, float>) return m0 != 0.0;
    return m0 != 0.0 && std::fabs(g) <= T(0x1p64);
}

// The sections as the steps run them. In the single-precision engine a
// first-order section sums its history first and adds the input's term last,
// and a second-order section sums its history in double, rounds it once and
// adds the input's term in single precision: the new input then waits for
// one product and one sum (korcTubeCommon::firstOrderShort, biquadShort),
// and the stage's way from input to output and round its bias loop is as
// short as the sums allow. The sections of these steps run on small signals
// or on deviations from a rest level, so nothing large cancels in them; the
// values differ from the plain sums' by rounding only. The 64-bit engine
// sums as the sections' own steps do. sum1 and sum2 always sum; passOrSum1
// and passOrSum2 pass a flat section's input while its history agrees, as
// korcTubeCommon::firstOrderOrPass and biquadOrPass do.
template <typename F, typename T>
[[gnu::always_inline]] inline T sum1(F& f, T x, int c) {
    if constexpr (std::is_same_v<T, float>) {
        const T y = korFlushState(f.J * x + (f.K * f.x1[c] + f.p * f.y1[c]));
        f.y1[c] = y;
        f.x1[c] = x;
        return y;
    } else {
        return f.tickFirstOrder(x, c);
    }
}
template <typename F, typename T>
[[gnu::always_inline]] inline T sum2(F& f, T x, int c) {
    if constexpr (std::is_same_v<T, float>) {
        return f.storeBiquad(x, static_cast<T>(korcTubeCommon::biquadHistory(f, c)) + static_cast<T>(f.n0) * x, c);
    } else {
        return f.tickBiquadInputLast(x, c);
    }
}
template <typename F, typename T>
[[gnu::always_inline]] inline T passOrSum1(F& f, T x, int c) {
    if constexpr (std::is_same_v<T, float>) {
        if (f.J == T(1) && f.K == -f.p && korcTubeCommon::sameBits(f.x1[c], f.y1[c])) {
            const T y = korFlushState(x);
            f.x1[c] = f.y1[c] = y;
            return y;
        }
        return sum1(f, x, c);
    } else {
        return korcTubeCommon::firstOrderOrPass(f, x, c);
    }
}
template <typename F, typename T>
[[gnu::always_inline]] inline T passOrSum2(F& f, T x, int c) {
    if constexpr (std::is_same_v<T, float>) {
        if (korcTubeCommon::passes(f, c)) return f.storeBiquad(x, x, c);
        return sum2(f, x, c);
    } else {
        return korcTubeCommon::biquadOrPass(f, x, c);
    }
}
template <typename T>
[[gnu::always_inline]] inline T passOrSum1(PieceFirstOrder<T>& f, T x, int c) {
    if (std::is_same_v<T, float> && f.passing) {
        f.x1.v = f.y1.v = x;
        return x;
    }
    if (!f.flat) return sum1(static_cast<typename PieceFirstOrder<T>::Base&>(f), x, c);
    return passOrSum1(static_cast<typename PieceFirstOrder<T>::Base&>(f), x, c);
}
// sum1 where a held section may be one without input terms and with a
// history of +-0 (PieceFirstOrder::zero: a stage without its cathode
// bypass, whose cathode and bias tracking sections are so): its sum is +-0,
// or NaN for an input beyond the finite range, which the flush takes to +0
// either way, so the step keeps its input and gives +0 without the sum.
template <typename F, typename T>
[[gnu::always_inline]] inline T sumOrZero(F& f, T x, int c) {
    return sum1(f, x, c);
}
template <typename T>
[[gnu::always_inline]] inline T sumOrZero(PieceFirstOrder<T>& f, T x, int c) {
    if (std::is_same_v<T, float> && f.zero) {
        f.x1.v = x;
        f.y1.v = T(0);
        return T(0);
    }
    return sum1(static_cast<typename PieceFirstOrder<T>::Base&>(f), x, c);
}
template <typename T>
[[gnu::always_inline]] inline T passOrSum2(PieceBiquad<T>& f, T x, int c) {
    if (f.passed(x)) return x;
    return passOrSum2(static_cast<typename PieceBiquad<T>::Base&>(f), x, c);
}
// The bias tracking section's output for the cathode section's output v and
// the residue section's for a residue summed as `wide`, as they give them for
// the whole values (korcTubeCommon::trackedShiftWide, residueShift).
template <typename S, typename F, typename T>
[[gnu::always_inline]] inline double trackedShiftSum(const S& st, F& track, T v, int k) {
    return double(sumOrZero(track, v, k)) + st.trackRestOut;
}
template <typename S, typename F>
[[gnu::always_inline]] inline double residueShiftSum(const S& st, F& f, double wide, int k) {
    using T = std::remove_cv_t<decltype(f.p)>;
    return double(sum1(f, static_cast<T>(korcTubeCommon::restDeviation(wide, st.residueRest)), k)) + st.residueRestOut;
}
}  // namespace korcTube3Sums

template <typename T, int B>
template <typename F, typename Q, bool One, typename Terms>
[[gnu::always_inline]] inline T korcTube3<T, B>::plainStep(PlainSections<F, Q>& s, const Terms& ws, double& shift, T x,
                                                           T w, int k) {
    using namespace korcTube3Sums;
    using korcTubeCommon::boundedShift;
    using korcTubeCommon::readPositionWide;
    using W = double;
    const T g0 = korcTubeCommon::safeInput(x);
    const T g1 = passOrSum2(s.a, g0, k);
    const T g2 = passOrSum1(s.shelf, g1, k);
    const T g = passOrSum1(s.miller, g2, k);

    const W bias = W(shift), inv = ws.invStep;
    const W a0 = (W(g) + (ws.offsetFromLow[0][k] - bias)) * inv;
    const W divider = ws.divider;
    // A table's read less its clip term, the divider times the input's part
    // above the table's threshold (+0 at or below it). A divider that is
    // finite and +0 or more makes that term +0 there, which leaves the read
    // as it is: the term is then taken above the threshold alone, off the
    // bias loop's way.
    const bool plainDivider = [&] {
        if constexpr (requires { ws.plainDivider; }) return ws.plainDivider;
        else return korcTubeCommon::plainDivider(divider);
    }();
    const auto clipped = [&](W v, int table) {
        const T limit = limitInput[table];
        if (g > limit) return v - divider * W(g - limit);
        return plainDivider ? v : v - divider * W(T(0));
    };
    const W v0 = clipped(readPositionWide(transferTables, 0, a0), 0);
    auto blend = [&](W& m, W& line) {
        const W a1 = (W(g) + (ws.offsetFromLow[1][k] - bias)) * inv;
        const W v1 = clipped(readPositionWide(transferTables, 1, a1), 1);
        const W ww = W(w), w1 = W(T(1) - w);
        m = v0 * ww + v1 * w1;
        line = (a0 * ws.tangentSlope[0] + ws.tangentIntercept[0]) * ww +
               (a1 * ws.tangentSlope[1] + ws.tangentIntercept[1]) * w1;
    };
    W m, line;
    if constexpr (One) {
        // At weight 1 table 1's terms are +-0, which leave a sum that is not
        // 0 as it is: its read, clip and line terms are taken only when the
        // blend could be 0 (the sign of a zero blend reaches the coupling
        // section).
        m = v0;
        line = a0 * ws.tangentSlope[0] + ws.tangentIntercept[0];
        if (__builtin_expect(!firstTableSuffices(m, g), 0)) blend(m, line);
    } else {
        blend(m, line);
    }
    const W u = residueShiftSum(*this, s.residue, (m - line) * ws.invOutputGain, k);
    const T p = sumOrZero(s.cathode, static_cast<T>(korcTubeCommon::restDeviation(m, restLevel)), k);
    shift = boundedShift(trackedShiftSum(*this, s.track, p, k) - u);

    if constexpr (std::is_reference_v<F>) {
        if (!idleOutputValid) latchStart(static_cast<T>(m), m);
    }
    const T c = sum1(s.coupling, static_cast<T>(m - idleOutputWide), k);
    const T o1 = passOrSum2(s.b, c, k);
    const T o2 = sum2(s.top, o1, k);
    return -o2;
}

// PlainHeld's step on a stage that has latched its start level, and its
// copy inlined into a body built for AVX2.
template <typename T, int B>
[[gnu::always_inline]] inline T korcTube3<T, B>::PlainHeld::heldStep(T x, T w) {
    using C = korcPushPull::PieceFirstOrder<T>;
    using Q = korcPushPull::PieceBiquad<T>;
    return stage.template plainStep<C, Q, false, korcPushPull::PieceTerms>(s, ws, shift, x,
                                                                          korcTubeCommon::safeWeight(w), k);
}
template <typename T, int B>
[[gnu::always_inline]] inline T korcTube3<T, B>::PlainHeld::tickInline(T x, T w, int c) {
    if (__builtin_expect(!held, 0)) return tickAvx2(x, w, c);
    return heldStep(x, w);
}
template <typename T, int B>
[[gnu::always_inline]] inline T korcTube3<T, B>::PlainHeld::tickOneInline(T x, bool drops, int c) {
    if (__builtin_expect(!drops, 0)) return tickInline(x, T(1), c);
    using C = korcPushPull::PieceFirstOrder<T>;
    using Q = korcPushPull::PieceBiquad<T>;
    return stage.template plainStep<C, Q, true, korcPushPull::PieceTerms>(s, ws, shift, x, T(1), k);
}

// The oversampled step (korcTube3::oversampledStep), for the steps' own file
// and for a body built for AVX2 that takes OversampledHeld's step inline.
template <typename T, int B>
template <typename F, typename Q, bool One, typename Terms>
[[gnu::always_inline]] inline T korcTube3<T, B>::oversampledStep(OversampledSections<F, Q>& s, const Terms& ws,
                                                                 double& shift, T& previous, T x, T w, int k) {
    using namespace korcTube3Sums;
    using korcTubeCommon::boundedShift;
    using korcTubeCommon::readPositionWide;
    const T x0 = korcTubeCommon::safeInput(x);
    const T y1 = passOrSum2(s.a, x0, k);
    const T y2 = passOrSum1(s.shelf, y1, k);
    const T c = passOrSum1(s.miller, y2, k);

    const T h = (previous + c) * T(0.5);
    previous = c;
    const T sub[2] = {sum2(s.up, h, k), sum2(s.up, c, k)};

    // Summed in double as in the plain step.
    using W = double;
    const W ww = W(w), w1 = W(T(1) - w), divider = ws.divider;
    const W lo = ws.low, inv = ws.invStep;
    T core[2];
    // The two half samples written out one after the other (the loop's
    // choices between them settled at compile time).
#pragma GCC unroll 2
    for (int n = 0; n < 2; ++n) {
        const T u = sub[n];
        const T e0 = u > limitInput[0] ? u - limitInput[0] : T(0);
        // The first half sample waits for its input, the second for the
        // bias the first left: each position adds what comes last at the end
        // (the sums are the same: the terms are exact in double).
        const W bias = W(shift);
        const W a0 = n == 0 ? (W(u) + (ws.offsetFromLow[0][k] - bias)) * inv
                            : (W(u) + ws.offset[0][k] - lo - bias) * inv;
        const W l0 = readPositionWide(transferTables, 0, a0);
        // In the single-precision engine the blend is kept as its reads'
        // part less the clip terms' part (base - clip; without a clip term
        // the same value), so that the residue takes the straight line off
        // the clip part before the reads arrive.
        W base = 0, clip = 0;
        auto blend = [&](W& m, W& line) {
            const T e1 = u > limitInput[1] ? u - limitInput[1] : T(0);
            const W a1 = n == 0 ? (W(u) + (ws.offsetFromLow[1][k] - bias)) * inv
                                : (W(u) + ws.offset[1][k] - lo - bias) * inv;
            const W l1 = readPositionWide(transferTables, 1, a1);
            if constexpr (std::is_same_v<T, float>) {
                base = l0 * ww + l1 * w1;
                clip = (divider * W(e0)) * ww + (divider * W(e1)) * w1;
                m = base - clip;
            } else {
                m = (l0 - divider * W(e0)) * ww + (l1 - divider * W(e1)) * w1;
            }
            line = (a0 * ws.tangentSlope[0] + ws.tangentIntercept[0]) * ww +
                   (a1 * ws.tangentSlope[1] + ws.tangentIntercept[1]) * w1;
        };
        W m, line;
        if constexpr (!One && std::is_same_v<T, float> && !std::is_reference_v<F>) {
            // The held and piece steps take both tables' terms as the two
            // lanes of one vector (lane 0 table 0, lane 1 table 1): each
            // lane's products and sums are blend's own, and the lanes are
            // summed in its order, so the values are the same to the bit.
            // (The plain step keeps its scalar sums: there the lanes ran
            // slower.)
            const T e1 = u > limitInput[1] ? u - limitInput[1] : T(0);
            const __m128d offset = n == 0 ? _mm_set_pd(ws.offsetFromLow[1][k], ws.offsetFromLow[0][k])
                                          : _mm_set_pd(ws.offset[1][k], ws.offset[0][k]);
            const __m128d at = _mm_set1_pd(W(u));
            const __m128d a = n == 0 ? _mm_mul_pd(_mm_add_pd(at, _mm_sub_pd(offset, _mm_set1_pd(bias))),
                                                  _mm_set1_pd(inv))
                                     : _mm_mul_pd(_mm_sub_pd(_mm_sub_pd(_mm_add_pd(at, offset), _mm_set1_pd(lo)),
                                                             _mm_set1_pd(bias)),
                                                  _mm_set1_pd(inv));
            const __m128d weights = _mm_set_pd(w1, ww);
            base = korcPushPull::laneSum(_mm_mul_pd(korcPushPull::readPair(transferTables, a), weights));
            clip = korcPushPull::laneSum(
                _mm_mul_pd(_mm_mul_pd(_mm_set1_pd(divider), _mm_set_pd(W(e1), W(e0))), weights));
            m = base - clip;
            const __m128d tangent = _mm_add_pd(_mm_mul_pd(a, _mm_set_pd(ws.tangentSlope[1], ws.tangentSlope[0])),
                                               _mm_set_pd(ws.tangentIntercept[1], ws.tangentIntercept[0]));
            line = korcPushPull::laneSum(_mm_mul_pd(tangent, weights));
        } else if constexpr (One) {
            // Table 1's terms at weight 1 as in the plain step.
            clip = divider * W(e0);
            m = l0 - clip;
            base = l0;
            line = a0 * ws.tangentSlope[0] + ws.tangentIntercept[0];
            if (__builtin_expect(!firstTableSuffices(m, u), 0)) {
                blend(m, line);
                base = m;
                clip = 0;
            }
        } else {
            blend(m, line);
        }
        if constexpr (std::is_reference_v<F>) {
            if (!idleOutputValid) latchStart(static_cast<T>(m), m);
        }
        const T q = static_cast<T>(m - idleOutputWide);
        if constexpr (std::is_same_v<T, float>) {
            const T r = sum1(s.residue,
                             static_cast<T>(korcTubeCommon::restDeviation((base - (clip + line)) * ws.invOutputGain,
                                                                          residueRest)),
                             k);
            // The cathode and bias tracking sections as one step from q (the
            // cathode section keeps its own output as history), and the
            // shift with the residue's rest part taken first: the bias loop
            // the two half samples run one after the other waits for one
            // product and one sum in each section pair.
            const T z = korcTubeCommon::cathodeTrackStep(s.cathode, s.track, q, k).track;
            shift = boundedShift((W(z) - residueRestOut) - W(r));
        } else {
            const W v = residueShiftSum(*this, s.residue, (m - line) * ws.invOutputGain, k);
            const T z = sum1(s.track, sum1(s.cathode, q, k), k);
            shift = boundedShift(W(z) - v);
        }
        core[n] = q;
    }

    const T d1 = sum2(s.down, -core[0], k);
    const T d2 = sum2(s.down, -core[1], k);
    const T mean = (d1 + d2) * T(0.5);
    const T o1 = sum1(s.coupling, mean, k);
    const T o2 = passOrSum2(s.b, o1, k);
    return sum2(s.top, o2, k);
}

// OversampledHeld's step on a stage that has latched its start level, and
// its copy inlined into a body built for AVX2.
template <typename T, int B>
[[gnu::always_inline]] inline T korcTube3<T, B>::OversampledHeld::heldStep(T x, T w) {
    using C = korcPushPull::PieceFirstOrder<T>;
    using Q = korcPushPull::PieceBiquad<T>;
    return stage.template oversampledStep<C, Q, false, korcPushPull::PieceTerms>(s, ws, shift, previous, x,
                                                                                korcTubeCommon::safeWeight(w), k);
}
template <typename T, int B>
[[gnu::always_inline]] inline T korcTube3<T, B>::OversampledHeld::tickOversampledInline(T x, T w, int c) {
    if (__builtin_expect(!held, 0)) return tickOversampledAvx2(x, w, c);
    return heldStep(x, w);
}
