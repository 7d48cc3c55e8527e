// Per-sample step with a supply factor, the phase-inverter step, the pair
// coupling and the read-outs of the one-table valve stage. Members are named
// as in korcTube35.h; the residue gain is invOutputGain.
#include <cmath>
#include <type_traits>

#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/korcTubeCommon.h"
#include "primitives/korModeling/korcTubeReadout.h"

using korcTubeCommon::biquadOrPass;
using korcTubeCommon::firstOrderOrPass;
using korcTubeCommon::readPosition;
using korcTubeCommon::readPositionWide;

namespace {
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
using korcTubeCommon::nearRest;
// Whether first-order section f passes its input on channel c (as
// korcTubeCommon::firstOrderShort tests it).
template <typename F>
inline bool residuePasses(const F& f, int c) {
    using V = std::remove_cv_t<decltype(f.p)>;
    return f.J == V(1) && f.K == -f.p && korcTubeCommon::sameBits(f.x1[c], f.y1[c]);
}
// The transfer table read of the short form: the values
// korcTubeCommon::readPositionWide gives, the two entries held in registers
// (the compiler otherwise parks them on the stack on the bias loop's way).
template <typename Lut>
[[gnu::always_inline]] inline double readShort(const Lut& lut, double p) {
    constexpr int n = Lut::kEntries;
    const auto* t = lut.table[0];
    if (__builtin_expect(p >= 0.0 && p < double(n - 1), 1)) {
        const int i = static_cast<int>(p);
        double a0 = double(t[i]), a1 = double(t[i + 1]);
        asm("" : "+x"(a0), "+x"(a1));
        const double f = p - static_cast<double>(i);
        const double g = static_cast<double>(i + 1) - p;
        return g * a0 + f * a1;
    }
    return readPositionWide(lut, 0, p);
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
}  // namespace

template <typename T, int B>
T korcTube35<T, B>::biasForSupply(T s) const {
    const T q = T(100) * s;
    // NaN and factors from 0.99 up: the last entry; below 0.01: the first.
    if (!(q < T(99))) return biasTable[99];
    if (q < T(1)) return biasTable[0];
    const int j = static_cast<int>(q);
    const T g = q - static_cast<T>(j);
    return (T(1) - g) * biasTable[j] + g * biasTable[j + 1];
}

template <typename T, int B>
void korcTube35<T, B>::readSupplyPoint(T s) {
    fillSupplyPoint(s);
}

template <typename T, int B>
[[gnu::always_inline]] inline void korcTube35<T, B>::fillSupplyPoint(T s) {
    using W = double;
    SupplyPoint& sp = supplyPoint;
    sp.factor = s;
    sp.supply = supplyVoltage;
    sp.cap = supplyVoltage * s;
    const T bias = biasForSupply(s);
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
    sp.g0 = readPositionWide(table, 0, (W(sp.bias) - lo) * r);
    if constexpr (std::is_same_v<T, float>) {
        sp.g1 = readPositionWide(table, 0, (W(sp.bias + T(0.01)) - lo) * r);
    } else {
        sp.g1 = readPositionWide(table, 0, (W(sp.bias) + (W(0.01) - lo)) * r);
    }
    sp.slope = (sp.g1 - sp.g0) * W(100);
}

// Positions, reads, the cap, the linear estimate and the residue are summed in
// double (see readPositionWide); the sections after them take the value less
// the rest level (see restLevel). What depends only on the supply factor is
// read once per factor (most stages run at a fixed factor).
template <typename T, int B>
T korcTube35<T, B>::tick(T x0, T s, int c) {
    c &= 1;
    if (!(supplyPoint.valid && korcTubeCommon::sameBits(s, supplyPoint.factor) &&
          korcTubeCommon::sameBits(supplyVoltage, supplyPoint.supply)))
        fillSupplyPoint(s);
    return step(x0, c);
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
    if (Shape::residue == kSums || (Shape::residue == kAsked && !residuePasses(rf, c))) {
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
    const T rc = firstOrderAs<Shape::residue>(rf, rd, c);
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
template <typename Shape, typename Q, typename F>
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
        const T a = biquadAs<Shape::a>(s.a, -x, c);
        const T m = firstOrderAs<Shape::miller>(s.miller, a, c);
        const T e = (limitInput >= m) ? T(0) : m - limitInput;
        const T d = shift;
        // The excess term and the cap, where they change nothing (no excess
        // at a finite ratio of 0 or more: the term is +0; a value within the
        // cap), are left off the bias loop's way by branches the loop almost
        // never takes: the same values.
        // The position: the input's part and the factor's point summed off
        // the loop's way, the shift's part taken last.
        const W at = W(m) * r + supplyPoint.position;
        W v = readShort(table, at - W(d) * r);
        if (__builtin_expect(!(e == T(0) && dividerRatio >= T(0) && dividerRatio <= kHugeRatio), 0))
            v -= W(e) * W(dividerRatio);
        if (__builtin_expect(v > W(cap), 0)) {
            v = W(cap);
            asm("" : "+x"(v));
        }
        // The residue's deviation from its rest as the value times the
        // residue gain less the estimate's and the rest's part, which wait
        // for the shift alone: one product and one difference after the read.
        const W estimate = slope * (W(m) - W(d)) + g0;
        const W iog = W(invOutputGain);
        const T rd = static_cast<T>(nearRest(v * iog - (estimate * iog + residueRest), residueRest));
        const T dv = static_cast<T>(korcTubeCommon::restDeviation(v, restLevel));
        // The cathode and bias tracking sections as one step from the
        // deviation (the cathode section keeps its own output as history).
        const auto ct = korcTubeCommon::cathodeTrackStep(s.cathode, s.track, dv, c);
        shift = shortShift<Shape, false>(s, ct.track, ct.gain, ct.history, dv, rd, static_cast<T>(residueRestOut), c);
        return shortTail<Shape>(s, dv, c);
}

// The piece step's runs at a known shape. A section's flat coefficients
// stay flat over a piece; a section whose input is always a flushed value
// (korFlushState: never -0, never subnormal) and whose history agrees keeps
// agreeing once it passes, which holds for the Miller section (its input is
// the first character section's output) and for the second character
// section ahead of a joined coupling. The first character section takes the
// inverted input, -0 for a silent sample: its known pass ends after one.
template <typename T, int B>
template <typename Shape, typename Q, typename F>
[[gnu::always_inline]] inline int32_t korcTube35<T, B>::shortRun(ShortSections<Q, F>& s, T& shift,
                                                                  T* __restrict v, int32_t i, int32_t n, int c) {
    for (; i < n; ++i) {
        const T x = korcTubeCommon::safeInput(v[i]);
        v[i] = shortStep<Shape>(s, shift, x, c);
        if constexpr (Shape::a == kPasses) {
            if (x == T(0)) return i + 1;
        }
    }
    return n;
}

template <typename T, int B>
template <typename Q, typename F>
[[gnu::always_inline]] inline int korcTube35<T, B>::shortKey(const ShortSections<Q, F>& s, int c) const {
    using korcTubeCommon::passes;
    const int a = flatBiquad(s.a) ? (passes(s.a, c) ? kPasses : kAsked) : kSums;
    const int m = flatFirstOrder(s.miller)
                      ? (korcTubeCommon::sameBits(s.miller.x1[c], s.miller.y1[c]) ? kPasses : kAsked)
                      : kSums;
    const bool tail = couplingRestOut == 0.0 && passes(s.b, c);
    const bool joined = tail && !flatBiquad(s.top);
    const bool tailPasses = tail && passes(s.top, c);
    if (a == kAsked || m == kAsked || flatFirstOrder(s.residue)) return -1;
    return (a == kPasses ? 4 : 0) + (m == kPasses ? 2 : 0) + (joined ? 1 : 0) + (tailPasses ? 8 : 0);
}

template <typename T, int B>
template <typename Q, typename F>
[[gnu::always_inline]] inline int32_t korcTube35<T, B>::shortPiece(ShortSections<Q, F>& s, T& shift, T* v,
                                                                    int32_t i, int32_t n, int c) {
    switch (shortKey(s, c)) {
        case 0: return shortRun<StepShape<kSums, kSums, kSums, false>>(s, shift, v, i, n, c);
        case 1: return shortRun<StepShape<kSums, kSums, kSums, true>>(s, shift, v, i, n, c);
        case 2: return shortRun<StepShape<kSums, kPasses, kSums, false>>(s, shift, v, i, n, c);
        case 3: return shortRun<StepShape<kSums, kPasses, kSums, true>>(s, shift, v, i, n, c);
        case 4: return shortRun<StepShape<kPasses, kSums, kSums, false>>(s, shift, v, i, n, c);
        case 5: return shortRun<StepShape<kPasses, kSums, kSums, true>>(s, shift, v, i, n, c);
        case 6: return shortRun<StepShape<kPasses, kPasses, kSums, false>>(s, shift, v, i, n, c);
        case 7: return shortRun<StepShape<kPasses, kPasses, kSums, true>>(s, shift, v, i, n, c);
        case 8: return shortRun<StepShape<kSums, kSums, kSums, false, true>>(s, shift, v, i, n, c);
        case 10: return shortRun<StepShape<kSums, kPasses, kSums, false, true>>(s, shift, v, i, n, c);
        case 12: return shortRun<StepShape<kPasses, kSums, kSums, false, true>>(s, shift, v, i, n, c);
        case 14: return shortRun<StepShape<kPasses, kPasses, kSums, false, true>>(s, shift, v, i, n, c);
        default: return shortRun<AskedShape>(s, shift, v, i, n, c);
    }
}

template <typename T, int B>
korcTube35<T, B>::Held::Sections::Sections(korcTube35& st, int c)
    : ChannelSections{korcTubeCommon::ChannelBiquad<T>(st.characterFilterA, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.millerFilter, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.dynamicBiasFilter, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.cathodeFilter, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.biasTrackFilter, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.couplingFilter, c),
                      korcTubeCommon::ChannelBiquad<T>(st.characterFilterB, c),
                      korcTubeCommon::ChannelBiquad<T>(st.topFilter, c)} {}

template <typename T, int B>
korcTube35<T, B>::Held::Held(korcTube35& st, int c)
    : stage(st), channel(c & 1), local(st, c & 1), shift(st.biasOffset[c & 1]) {
    if constexpr (std::is_same_v<T, float>) {
        plain = st.dividerRatio >= T(0) && st.dividerRatio <= kHugeRatio && st.trackRestOut == 0.0;
        perVolt = double(st.table.invStep);
        residueGain = double(st.invOutputGain);
        restBound = 0x1p-40 * std::fabs(st.restLevel);
        residueBound = 0x1p-40 * std::fabs(st.residueRest);
        residueRestPart = static_cast<T>(st.residueRestOut);
        const auto& cf = local.cathode;
        const auto& tf = local.track;
        const auto zero = [](T v) { return korcTubeCommon::sameBits(v, T(0)); };
        muted = cf.J == T(0) && cf.K == T(0) && tf.J == T(0) && zero(cf.y1.v) && zero(tf.x1.v) && zero(tf.y1.v);
        step = stepFor();
    }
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
    using W = double;
    using korcTubeCommon::biquadShort;
    using korcTubeCommon::firstOrderShort;
    korcTube35& st = stage;
    auto& s = local;
    const int c = channel;
    const SupplyPoint& sp = st.supplyPoint;
    const W r = perVolt;
    const T a = biquadAs<Shape::a>(s.a, -x, c);
    const T m = firstOrderAs<Shape::miller>(s.miller, a, c);
    const T d = shift;
    const W at = W(m) * r + sp.position;
    W v = readShort(st.table, at - W(d) * r);
    if (__builtin_expect(!(st.limitInput >= m), 0)) v -= W(m - st.limitInput) * W(st.dividerRatio);
    if (__builtin_expect(v > W(sp.cap), 0)) {
        v = W(sp.cap);
        asm("" : "+x"(v));
    }
    const W estimate = sp.slope * (W(m) - W(d)) + sp.g0;
    const W iog = residueGain;
    const W rw = v * iog - (estimate * iog + st.residueRest);
    const T rd = static_cast<T>(std::fabs(rw) <= residueBound ? 0.0 : rw);
    const W dw = v - st.restLevel;
    const T dv = static_cast<T>(std::fabs(dw) <= restBound ? 0.0 : dw);
    T stv, gt, ht;
    if constexpr (Muted) {
        // Both outputs are the flush of a zero (or of a NaN), +0, and so are
        // the cathode section's output and the tracking section's state,
        // which they keep: the cathode section takes its input, the
        // histories are summed as its step sums them.
        auto& cf = s.cathode;
        auto& tf = s.track;
        const T hc = cf.K * cf.x1[c] + cf.p * cf.y1[c];
        ht = tf.J * hc + (tf.K * tf.x1[c] + tf.p * tf.y1[c]);
        gt = tf.J * cf.J;
        stv = T(0);
        cf.x1[c] = dv;
    } else {
        const auto ct = korcTubeCommon::cathodeTrackStep(s.cathode, s.track, dv, c);
        stv = ct.track;
        gt = ct.gain;
        ht = ct.history;
    }
    shift = st.template shortShift<Shape, true>(s, stv, gt, ht, dv, rd, residueRestPart, c);
    return st.template shortTail<Shape>(s, dv, c);
}

// As tick(x, s, c): the factor's reads checked, then the piece step's sample
// at the shape held; a silent sample ends a first character section's known
// pass (see shortRun), and the shape is taken again from the state it left.
template <typename T, int B>
template <typename Shape, int Plain>
T korcTube35<T, B>::Held::tickAs(Held& h, T x0, T s) {
    if constexpr (std::is_same_v<T, float>) {
        korcTube35& st = h.stage;
        if (!(st.supplyPoint.valid && korcTubeCommon::sameBits(s, st.supplyPoint.factor) &&
              korcTubeCommon::sameBits(st.supplyVoltage, st.supplyPoint.supply)))
            st.fillSupplyPoint(s);
        const T x = korcTubeCommon::safeInput(x0);
        T y;
        if constexpr (Plain != 0) {
            y = h.template plainStep<Shape, Plain == 2>(x);
        } else {
            y = st.template shortStep<Shape>(h.local, h.shift, x, h.channel);
        }
        if constexpr (Shape::a == kPasses) {
            if (__builtin_expect(x == T(0), 0)) h.step = h.stepFor();
        }
        return y;
    } else {
        return h.stage.tick(x0, s, h.channel);
    }
}

template <typename T, int B>
typename korcTube35<T, B>::Held::Step korcTube35<T, B>::Held::stepFor() const {
    if constexpr (std::is_same_v<T, float>) {
        const int key = stage.shortKey(local, channel);
#define KOR_HELD_SHAPES(P)                                                                 \
    switch (key) {                                                                         \
        case 0: return &tickAs<StepShape<kSums, kSums, kSums, false>, P>;                  \
        case 1: return &tickAs<StepShape<kSums, kSums, kSums, true>, P>;                   \
        case 2: return &tickAs<StepShape<kSums, kPasses, kSums, false>, P>;                \
        case 3: return &tickAs<StepShape<kSums, kPasses, kSums, true>, P>;                 \
        case 4: return &tickAs<StepShape<kPasses, kSums, kSums, false>, P>;                \
        case 5: return &tickAs<StepShape<kPasses, kSums, kSums, true>, P>;                 \
        case 6: return &tickAs<StepShape<kPasses, kPasses, kSums, false>, P>;              \
        case 7: return &tickAs<StepShape<kPasses, kPasses, kSums, true>, P>;               \
        case 8: return &tickAs<StepShape<kSums, kSums, kSums, false, true>, P>;            \
        case 10: return &tickAs<StepShape<kSums, kPasses, kSums, false, true>, P>;         \
        case 12: return &tickAs<StepShape<kPasses, kSums, kSums, false, true>, P>;         \
        case 14: return &tickAs<StepShape<kPasses, kPasses, kSums, false, true>, P>;       \
        default: return &tickAs<AskedShape, P>;                                            \
    }
        if (plain && muted) {
            KOR_HELD_SHAPES(2)
        } else if (plain) {
            KOR_HELD_SHAPES(1)
        } else {
            KOR_HELD_SHAPES(0)
        }
#undef KOR_HELD_SHAPES
    } else {
        return &tickAs<AskedShape, 0>;
    }
}

template <typename T, int B>
void korcTube35<T, B>::Held::store() {
    if constexpr (std::is_same_v<T, float>) {
        korcTube35& st = stage;
        const int c = channel;
        st.biasOffset[c] = shift;
        local.a.storeTo(st.characterFilterA, c);
        local.miller.storeTo(st.millerFilter, c);
        local.residue.storeTo(st.dynamicBiasFilter, c);
        local.cathode.storeTo(st.cathodeFilter, c);
        local.track.storeTo(st.biasTrackFilter, c);
        local.coupling.storeTo(st.couplingFilter, c);
        local.b.storeTo(st.characterFilterB, c);
        local.top.storeTo(st.topFilter, c);
    }
}

template <typename T, int B>
void korcTube35<T, B>::tickPiece(T* __restrict v, int32_t n, T s, int c) {
    c &= 1;
    if (!(supplyPoint.valid && korcTubeCommon::sameBits(s, supplyPoint.factor) &&
          korcTubeCommon::sameBits(supplyVoltage, supplyPoint.supply)))
        readSupplyPoint(s);
    if constexpr (std::is_same_v<T, float>) {
        // The channel's sections and shift in locals over the piece, written
        // back at its end: the same arithmetic as sample by sample.
        using Q = korcTubeCommon::ChannelBiquad<T>;
        using F = korcTubeCommon::ChannelFirstOrder<T>;
        ShortSections<Q, F> local{Q(characterFilterA, c), F(millerFilter, c),      F(dynamicBiasFilter, c),
                                  F(cathodeFilter, c),    F(biasTrackFilter, c),  F(couplingFilter, c),
                                  Q(characterFilterB, c), Q(topFilter, c)};
        T shift = biasOffset[c];
        for (int32_t i = 0; i < n;) i = shortPiece(local, shift, v, i, n, c);
        biasOffset[c] = shift;
        local.a.storeTo(characterFilterA, c);
        local.miller.storeTo(millerFilter, c);
        local.residue.storeTo(dynamicBiasFilter, c);
        local.cathode.storeTo(cathodeFilter, c);
        local.track.storeTo(biasTrackFilter, c);
        local.coupling.storeTo(couplingFilter, c);
        local.b.storeTo(characterFilterB, c);
        local.top.storeTo(topFilter, c);
    } else {
        for (int32_t i = 0; i < n; ++i) v[i] = step(v[i], c);
    }
}

template <typename T, int B>
inline T korcTube35<T, B>::step(T x0, int c) {
    using W = double;
    const T x = korcTubeCommon::safeInput(x0);
    const T cap = supplyPoint.cap;
    const T bias = supplyPoint.bias;
    const W lo = W(table.lo);
    const W r = W(table.invStep);
    const W g0 = supplyPoint.g0, slope = supplyPoint.slope;
    if constexpr (std::is_same_v<T, float>) {
        ShortSections<Filter&, Filter&> own{characterFilterA, millerFilter,    dynamicBiasFilter, cathodeFilter,
                                            biasTrackFilter,  couplingFilter, characterFilterB,  topFilter};
        return shortStep<AskedShape>(own, biasOffset[c], x, c);
    } else {
        const T a = biquadOrPass(characterFilterA, -x, c);
        const T m = firstOrderOrPass(millerFilter, a, c);
        const T e = (limitInput >= m) ? T(0) : m - limitInput;
        const T d = biasOffset[c];
        const W h = readPositionWide(table, 0, (W(m) + ((W(bias) - lo) - W(d))) * r) - W(e) * W(dividerRatio);
        const W v = (h > W(cap)) ? W(cap) : h;
        const W estimate = slope * (W(m) - W(d)) + g0;
        const W rc = residueShift((v - estimate) * W(invOutputGain), c);
        // The bias and coupling sections take the value less the rest level.
        const T dv = static_cast<T>(korcTubeCommon::restDeviation(v, restLevel));
        const T sl = cathodeFilter.tickFirstOrder(dv, c);
        const T sh = trackedShift(sl, c);
        biasOffset[c] = korcTubeCommon::boundedShift(static_cast<T>(W(sh) - rc));
        const T o1 = coupled(dv, c);
        const T o2 = biquadOrPass(characterFilterB, o1, c);
        return biquadOrPass(topFilter, o2, c);
    }
}

template <typename T, int B>
void korcTube35<T, B>::tickPhaseInverter(T a, T b, T* out1, T* out2, T s, int c) {
    const T y1 = tick(a - b, s, c);
    if (out1) *out1 = y1;
    // A stage that was never coupled has no second half: that output is silent.
    const T y2 = partner ? partner->tick(b - a, s, c) : T(0);
    if (out2) *out2 = y2;
}

template <typename T, int B>
void korcTube35<T, B>::setPartner(korcTube35* other, T frequency) {
    midLowPass.setFrequency(frequency);
    partner = other;
    topFilter.setFlat(false);
    if (other) other->topFilter.setFlat(false);
}

template <typename T, int B>
T korcTube35<T, B>::getOutputScale() {
    return korOutputScaleOf(*this);
}

template <typename T, int B>
T korcTube35<T, B>::transferAt(T x) const {
    return readPosition(table, 0, ((biasTable[99] - table.lo) + x) * table.invStep);
}

template <typename T, int B>
T korcTube35<T, B>::getBiasVoltage() const {
    return korBiasVoltageOf(*this);
}

#define KOR_TUBE35_STEPS(T, B)                                                    \
    template T korcTube35<T, B>::biasForSupply(T) const;                          \
    template void korcTube35<T, B>::readSupplyPoint(T);                           \
    template T korcTube35<T, B>::tick(T, T, int);                                 \
    template void korcTube35<T, B>::tickPiece(T*, int32_t, T, int);               \
    template class korcTube35<T, B>::Held;                                        \
    template void korcTube35<T, B>::tickPhaseInverter(T, T, T*, T*, T, int);      \
    template void korcTube35<T, B>::setPartner(korcTube35<T, B>*, T);             \
    template T korcTube35<T, B>::getOutputScale();                                \
    template T korcTube35<T, B>::transferAt(T) const;                             \
    template T korcTube35<T, B>::getBiasVoltage() const;
KOR_TUBE35_STEPS(double, 1)
KOR_TUBE35_STEPS(double, 0)
KOR_TUBE35_STEPS(float, 0)
#undef KOR_TUBE35_STEPS
