// The one-table stage's single-precision step with a supply factor in its
// short form, and the held step's sample at a known shape: inline, so that an
// owner stepping held stages in its own loop (korcTube35::Held::Known) runs
// them in the loop's body. korcTube35Steps.cpp instantiates them for the
// stage's own steps.
#pragma once
#include <cmath>
#include <type_traits>

#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/korcTubeCommon.h"

namespace korcTube35Sums {
// A section of the short form whose answer to the flat test is known
// (korcTube35::SectionRole): it passes its input, it sums, or (kAsked) it is
// tested as korcTubeCommon::biquadShort and firstOrderShort test it. The
// same arithmetic as those in every case.
template <int Role, typename F, typename T>
[[gnu::always_inline]] inline T biquadAs(F& f, T x, int c) {
    if constexpr (Role == 1) {
        return f.storeBiquad(x, x, c);
    } else if constexpr (Role == 2) {
        return f.storeBiquad(x, static_cast<T>(korcTubeCommon::biquadHistory(f, c)) + static_cast<T>(f.n0) * x, c);
    } else {
        return korcTubeCommon::biquadShort(f, x, c);
    }
}
template <int Role, typename F, typename T>
[[gnu::always_inline]] inline T firstOrderAs(F& f, T x, int c) {
    if constexpr (Role == 1) {
        const T y = korFlushState(x);
        f.x1[c] = f.y1[c] = y;
        return y;
    } else if constexpr (Role == 2) {
        const T y = korFlushState(f.J * x + (f.K * f.x1[c] + f.p * f.y1[c]));
        f.y1[c] = y;
        f.x1[c] = x;
        return y;
    } else {
        return korcTubeCommon::firstOrderShort(f, x, c);
    }
}
// Whether first-order section f passes its input on channel c (as
// korcTubeCommon::firstOrderShort tests it).
template <typename F>
inline bool residuePasses(const F& f, int c) {
    using V = std::remove_cv_t<decltype(f.p)>;
    return f.J == V(1) && f.K == -f.p && korcTubeCommon::sameBits(f.x1[c], f.y1[c]);
}
// The transfer table read of the short form: the values
// korcTubeCommon::readPositionWide gives, converted entries held in registers
// (the compiler otherwise parks them on the stack on the bias loop's way); a
// wide set's doubles are left to load where the products take them.
template <typename Lut>
[[gnu::always_inline]] inline double readShort(const Lut& lut, double p) {
    constexpr int n = Lut::kEntries;
    const auto* t = lut.readTable(0);
    if (__builtin_expect(p >= 0.0 && p < double(n - 1), 1)) {
        const int i = static_cast<int>(p);
        double a0 = double(t[i]), a1 = double(t[i + 1]);
        if constexpr (!Lut::kWide) asm("" : "+x"(a0), "+x"(a1));
        const double f = p - static_cast<double>(i);
        const double g = static_cast<double>(i + 1) - p;
        return g * a0 + f * a1;
    }
    return korcTubeCommon::readPositionWide(lut, 0, p);
}
// Whether a section's coefficients are flat (korcTubeCommon::biquadOrPass,
// firstOrderOrPass): the part of the flat test that no sample changes.
template <typename F>
inline bool flatBiquad(const F& f) {
    using V = std::remove_cv_t<decltype(f.n0)>;
    return f.n0 == V(1) && f.n1 == f.d1 && f.n2 == f.d2;
}
template <typename F>
inline bool flatFirstOrder(const F& f) {
    using V = std::remove_cv_t<decltype(f.p)>;
    return f.J == V(1) && f.K == -f.p;
}
// The bias table read for a supply factor (biasForSupply), inline in the
// steps that read it.
template <typename T>
[[gnu::always_inline]] inline T biasAt(const T (&biasTable)[100], T s) {
    const T q = T(100) * s;
    // NaN and factors from 0.99 up: the last entry; below 0.01: the first.
    if (!(q < T(99))) return biasTable[99];
    if (q < T(1)) return biasTable[0];
    const int j = static_cast<int>(q);
    const T g = q - static_cast<T>(j);
    return (T(1) - g) * biasTable[j] + g * biasTable[j + 1];
}
}  // namespace korcTube35Sums

template <typename T, int B>
[[gnu::always_inline]] inline void korcTube35<T, B>::holdSupplyPoint(T s) {
    if (!(supplyPoint.valid && korcTubeCommon::sameBits(s, supplyPoint.factor) &&
          korcTubeCommon::sameBits(supplyVoltage, supplyPoint.supply)))
        fillSupplyPoint(s);
}

template <typename T, int B>
[[gnu::always_inline]] inline void korcTube35<T, B>::fillSupplyPoint(T s) {
    using W = double;
    SupplyPoint& sp = supplyPoint;
    sp.factor = s;
    sp.supply = supplyVoltage;
    sp.cap = supplyVoltage * s;
    const T bias = korcTube35Sums::biasAt(biasTable, s);
    // NaN never matches itself, so a NaN factor is read every sample.
    sp.valid = s == s;
    // The table reads depend on the bias alone, which a small move of the
    // factor often leaves as it was.
    if (sp.readsValid && korcTubeCommon::sameBits(bias, sp.bias)) return;
    sp.bias = bias;
    sp.readsValid = true;
    const W lo = W(table.lo);
    const W r = W(table.invStep);
    sp.position = (W(sp.bias) - lo) * r;
    sp.g0 = korcTubeCommon::readPositionWide(table, 0, (W(sp.bias) - lo) * r);
    if constexpr (std::is_same_v<T, float>) {
        sp.g1 = korcTubeCommon::readPositionWide(table, 0, (W(sp.bias + T(0.01)) - lo) * r);
    } else {
        sp.g1 = korcTubeCommon::readPositionWide(table, 0, (W(sp.bias) + (W(0.01) - lo)) * r);
    }
    sp.slope = (sp.g1 - sp.g0) * W(100);
}

// The short form's bias shift from the cathode and bias tracking step (st
// the tracked value, gt its gain on the deviation, ht what waits for no
// deviation), the deviation dv and the residue's deviation rd, rro the residue rest's
// part: the residue section sums (the shift the tracked value less the
// rest's part less the residue section's output, with the two sections'
// histories and the rest's part summed first, so the two deviations' terms
// come last; where a flush changes the tracked value or the residue
// section's output (a zero, a subnormal or a non-finite sum) the shift is
// summed from the flushed values as the sections keep them), or passes as
// Shape knows. NoTrackRest: the tracking section is known to have no rest
// part.
template <typename T, int B>
template <typename Shape, bool NoTrackRest, typename Q, typename F>
[[gnu::always_inline]] inline T korcTube35<T, B>::shortShift(ShortSections<Q, F>& s, T st, T gt, T ht, T dv, T rd,
                                                             T rro, int c) const {
    using W = double;
    const bool restless = NoTrackRest || trackRestOut == 0.0;
    auto& rf = s.residue;
    if (Shape::residue == kSums || (Shape::residue == kAsked && !korcTube35Sums::residuePasses(rf, c))) {
        const T hr = rf.K * rf.x1[c] + rf.p * rf.y1[c];
        const T rc = korFlushState(rf.J * rd + hr);
        const T ys = gt * dv + ht;
        const T yr = rf.J * rd + hr;
        rf.y1[c] = rc;
        rf.x1[c] = rd;
        T next = (gt * dv + ((ht - rro) - hr)) - rf.J * rd;
        if (__builtin_expect(!restless || !korcTubeCommon::sameBits(ys, st) || !korcTubeCommon::sameBits(yr, rc), 0)) {
            const T sh = restless ? st : static_cast<T>(W(st) + trackRestOut);
            next = (sh - rro) - rc;
        }
        return korcTubeCommon::boundedShift(next);
    }
    const T rc = korcTube35Sums::firstOrderAs<Shape::residue>(rf, rd, c);
    const T sh = restless ? st : static_cast<T>(W(st) + trackRestOut);
    return korcTubeCommon::boundedShift((sh - rro) - rc);
}

// The short form's coupling, second character and top sections from the
// deviation dv, as Shape knows them.
template <typename T, int B>
template <typename Shape, typename Q, typename F>
[[gnu::always_inline]] inline T korcTube35<T, B>::shortTail(ShortSections<Q, F>& s, T dv, int c) {
    using korcTubeCommon::biquadShort;
    using korcTubeCommon::firstOrderShort;
    // With the second character and the top section passing (their input,
    // the coupling's output, is a flushed value, so they keep passing), the
    // coupling's output is the step's.
    if constexpr (Shape::tailPasses) {
        const T y = firstOrderShort(s.coupling, dv, c);
        s.b.storeBiquad(y, y, c);
        return s.top.storeBiquad(y, y, c);
    }
    // With the second character section passing, the coupling and the top
    // section are taken as one step from the deviation as well (the coupling
    // keeps its own output as its history).
    if (Shape::joined ||
        (couplingRestOut == 0.0 && korcTubeCommon::passes(s.b, c) && !korcTubeCommon::passes(s.top, c))) {
        auto& cp = s.coupling;
        auto& tp = s.top;
        const T n0 = static_cast<T>(tp.n0);
        const T hc = cp.K * cp.x1[c] + cp.p * cp.y1[c];
        const T ht = static_cast<T>(korcTubeCommon::biquadHistory(tp, c));
        const T y = korFlushState(cp.J * dv + hc);
        cp.x1[c] = dv;
        cp.y1[c] = y;
        s.b.storeBiquad(y, y, c);
        return tp.storeBiquad(y, (n0 * cp.J) * dv + (n0 * hc + ht), c);
    }
    const T y = firstOrderShort(s.coupling, dv, c);
    const T o1 = couplingRestOut == 0.0 ? y : static_cast<T>(double(y) + couplingRestOut);
    const T o2 = biquadShort(s.b, o1, c);
    return biquadShort(s.top, o2, c);
}

// The step over a piece at one supply factor: the factor's reads checked
// once (what they read depends on the factor and the supply alone, so a NaN
// factor read once reads as it would every sample), then the step sample
// after sample with the stage's state free to stay in registers (nothing
// else in the loop writes through v).
template <typename T, int B>
template <typename Shape, typename Q, typename F, bool Plain>
[[gnu::always_inline]] inline T korcTube35<T, B>::shortStep(ShortSections<Q, F>& s, T& shift, T x, int c) {
    using W = double;
    const T cap = supplyPoint.cap;
    const W r = W(table.invStep);
    const W g0 = supplyPoint.g0, slope = supplyPoint.slope;
        // The single-precision step in its short form: the sections as
        // korcTubeCommon::biquadShort and firstOrderShort take them, the table
        // position as the input's part plus the factor's point less the
        // shift's part, and the bias loop with the cathode and bias tracking
        // sections taken as one step from the deviation (the first keeps its
        // own output as its history), so the shift of one sample waits for
        // the next as few operations as the sums allow. The same sums
        // otherwise, rounded in other places.
        using korcTubeCommon::biquadShort;
        using korcTubeCommon::firstOrderShort;
        const T a = korcTube35Sums::biquadAs<Shape::a>(s.a, -x, c);
        const T m = korcTube35Sums::firstOrderAs<Shape::miller>(s.miller, a, c);
        const T d = shift;
        // The excess term and the cap, where they change nothing (no excess
        // at a finite ratio of 0 or more: the term is +0; a value within the
        // cap), are left off the bias loop's way by branches the loop almost
        // never takes: the same values.
        // The position: the input's part and the factor's point summed off
        // the loop's way, the shift's part taken last.
        const W at = W(m) * r + supplyPoint.position;
        W v = korcTube35Sums::readShort(table, at - W(d) * r);
        // Plain: a finite ratio of 0 or more, where no excess leaves the
        // value as it is (the same values as the test on the term).
        if constexpr (Plain) {
            if (__builtin_expect(!(limitInput >= m), 0)) v -= W(m - limitInput) * W(dividerRatio);
        } else {
            const T e = (limitInput >= m) ? T(0) : m - limitInput;
            if (__builtin_expect(!(e == T(0) && dividerRatio >= T(0) && dividerRatio <= kHugeRatio), 0))
                v -= W(e) * W(dividerRatio);
        }
        if (__builtin_expect(v > W(cap), 0)) {
            v = W(cap);
            asm("" : "+x"(v));
        }
        // The residue's deviation from its rest as the value times the
        // residue gain less the estimate's and the rest's part, which wait
        // for the shift alone: one product and one difference after the read.
        const W estimate = slope * (W(m) - W(d)) + g0;
        const W iog = W(invOutputGain);
        const T rd = static_cast<T>(korcTubeCommon::nearRest(v * iog - (estimate * iog + residueRest), residueRest));
        const T dv = static_cast<T>(korcTubeCommon::restDeviation(v, restLevel));
        // The cathode and bias tracking sections as one step from the
        // deviation (the cathode section keeps its own output as history).
        const auto ct = korcTubeCommon::cathodeTrackStep(s.cathode, s.track, dv, c);
        shift = shortShift<Shape, Plain>(s, ct.track, ct.gain, ct.history, dv, rd, static_cast<T>(residueRestOut), c);
        return shortTail<Shape>(s, dv, c);
}

// The step of shortStep with the settings the piece holds to taken as
// decided (plain): the excess term only where the input exceeds the
// threshold (a finite ratio of 0 or more gives +0 elsewhere, which leaves
// the value as it is), the tracked value without a rest part, and the
// settings-only terms from the copies taken when the stage was held. The
// same values in the same sums.
template <typename T, int B>
template <typename Shape, bool Muted>
[[gnu::always_inline]] inline T korcTube35<T, B>::Held::plainStep(T x) {
    return plainBack<Shape>(plainFront<Shape, Muted>(x));
}

// plainStep up to the shift: the sections before the table, the read, the
// excess term and the cap, the deviations and the cathode and tracking
// sections' step.
template <typename T, int B>
template <typename Shape, bool Muted>
[[gnu::always_inline]] inline typename korcTube35<T, B>::Held::Front korcTube35<T, B>::Held::plainFront(T x) {
    using W = double;
    korcTube35& st = stage;
    auto& s = local;
    const int c = channel;
    const SupplyPoint& sp = st.supplyPoint;
    const W r = perVolt;
    const T a = korcTube35Sums::biquadAs<Shape::a>(s.a, -x, c);
    const T m = korcTube35Sums::firstOrderAs<Shape::miller>(s.miller, a, c);
    const T d = shift;
    const W at = W(m) * r + sp.position;
    W v = korcTube35Sums::readShort(st.table, at - W(d) * r);
    if (__builtin_expect(!(st.limitInput >= m), 0)) v -= W(m - st.limitInput) * W(st.dividerRatio);
    if (__builtin_expect(v > W(sp.cap), 0)) {
        v = W(sp.cap);
        asm("" : "+x"(v));
    }
    const W estimate = sp.slope * (W(m) - W(d)) + sp.g0;
    const W iog = residueGain;
    const W rw = v * iog - (estimate * iog + st.residueRest);
    Front f;
    f.rd = static_cast<T>(std::fabs(rw) <= residueBound ? 0.0 : rw);
    const W dw = v - st.restLevel;
    f.dv = static_cast<T>(std::fabs(dw) <= restBound ? 0.0 : dw);
    if constexpr (Muted) {
        // Both outputs are the flush of a zero (or of a NaN), +0, and so are
        // the cathode section's output and the tracking section's state,
        // which they keep: the cathode section takes its input, the
        // histories are summed as its step sums them.
        auto& cf = s.cathode;
        auto& tf = s.track;
        const T hc = cf.K * cf.x1[c] + cf.p * cf.y1[c];
        f.ht = tf.J * hc + (tf.K * tf.x1[c] + tf.p * tf.y1[c]);
        f.gt = tf.J * cf.J;
        f.stv = T(0);
        cf.x1[c] = f.dv;
    } else {
        const auto ct = korcTubeCommon::cathodeTrackStep(s.cathode, s.track, f.dv, c);
        f.stv = ct.track;
        f.gt = ct.gain;
        f.ht = ct.history;
    }
    return f;
}

// plainStep from the shift on: the shift and the sections after the table.
template <typename T, int B>
template <typename Shape>
[[gnu::always_inline]] inline T korcTube35<T, B>::Held::plainBack(const Front& f) {
    korcTube35& st = stage;
    shift = st.template shortShift<Shape, true>(local, f.stv, f.gt, f.ht, f.dv, f.rd, residueRestPart, channel);
    return st.template shortTail<Shape>(local, f.dv, channel);
}

// As tick(x, s, c): the factor's reads checked, then the piece step's sample
// at the shape held; a silent sample ends a first character section's known
// pass (see shortRun), and the shape is taken again from the state it left.
template <typename T, int B>
template <typename Shape, int Plain>
[[gnu::always_inline]] inline T korcTube35<T, B>::Held::tickAt(T x0, T s, bool& reshaped) {
    Held& h = *this;
    if constexpr (std::is_same_v<T, float>) {
        korcTube35& st = h.stage;
        st.holdSupplyPoint(s);
        const T x = korcTubeCommon::safeInput(x0);
        T y;
        if constexpr (Plain != 0) {
            y = h.template plainStep<Shape, Plain == 2>(x);
        } else {
            y = st.template shortStep<Shape>(h.local, h.shift, x, h.channel);
        }
        if constexpr (Shape::a == kPasses) {
            if (__builtin_expect(x == T(0), 0)) {
                h.step = h.stepFor();
                reshaped = true;
            }
        }
        return y;
    } else {
        (void)reshaped;
        return h.stage.tick(x0, s, h.channel);
    }
}

// Two held stages' tickAt on one supply factor, a on xa and b on xb, as the
// two ticks one after the other give them: the stages share nothing but the
// factor, so the plain steps' parts are interleaved (both fronts, then both
// backs), which lets either stage's sums run while the other's wait.
template <typename T, int B>
template <typename Shape, int Plain>
[[gnu::always_inline]] inline void korcTube35<T, B>::Held::tickPairAt(Held& a, Held& b, T xa0, T xb0, T s, bool& ra,
                                                                       bool& rb, T& ya, T& yb) {
    if constexpr (std::is_same_v<T, float> && Plain != 0) {
        a.stage.holdSupplyPoint(s);
        b.stage.holdSupplyPoint(s);
        const T xa = korcTubeCommon::safeInput(xa0);
        const T xb = korcTubeCommon::safeInput(xb0);
        const Front fa = a.template plainFront<Shape, Plain == 2>(xa);
        const Front fb = b.template plainFront<Shape, Plain == 2>(xb);
        ya = a.template plainBack<Shape>(fa);
        yb = b.template plainBack<Shape>(fb);
        if constexpr (Shape::a == kPasses) {
            if (__builtin_expect(xa == T(0), 0)) {
                a.step = a.stepFor();
                ra = true;
            }
            if (__builtin_expect(xb == T(0), 0)) {
                b.step = b.stepFor();
                rb = true;
            }
        }
    } else {
        ya = a.template tickAt<Shape, Plain>(xa0, s, ra);
        yb = b.template tickAt<Shape, Plain>(xb0, s, rb);
    }
}

template <typename T, int B>
template <typename Shape, int Plain>
T korcTube35<T, B>::Held::tickAs(Held& h, T x0, T s) {
    bool reshaped = false;
    return h.template tickAt<Shape, Plain>(x0, s, reshaped);
}

template <typename T, int B>
template <typename Shape, int Form>
bool korcTube35<T, B>::Held::steps() const {
    if constexpr (std::is_same_v<T, float>) return step == &tickAs<Shape, Form>;
    else return false;
}
