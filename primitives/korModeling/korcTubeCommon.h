// Set-up pieces that the one-table and the two-table valve stage share. Each
// works on a stage's public members by their common names; the stages call
// them from their set-ups and read-outs, never from a per-sample step.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "primitives/korModeling/korcTubeDetail.h"
#include "primitives/korModeling/korcTubeSettings.h"

namespace korcTubeCommon {

template <typename S>
using SampleOf = decltype(S::sampleRate);

// Table k of a stage's look-up table read at position p (entries, not volts),
// straight lines beyond both ends. The per-sample steps read their tables
// through this.
template <typename Lut, typename T>
inline T readPosition(const Lut& lut, int k, T p) {
    return lut.readAt(lut.table[k], p);
}

// The same read with the position and the sum in double: a position that
// adds a small signal to a large operating point keeps the signal's low bits
// (in single precision the sum alone would round them away). Reads a
// double-precision table exactly as readPosition does.
template <typename Lut>
[[gnu::always_inline]] inline double readPositionWide(const Lut& lut, int k, double p) {
    constexpr int n = Lut::kEntries;
    const auto* t = lut.readTable(k);
    if (p < 0.0) return double(t[0]) + p * double(lut.slopeLow);
    if (p < double(n - 1)) {
        // 1 - f taken as (i + 1) - p: the same value (both differences are
        // exact here), without waiting for f.
        const int i = static_cast<int>(p);
        const double f = p - static_cast<double>(i);
        const double g = static_cast<double>(i + 1) - p;
        return g * double(t[i]) + f * double(t[i + 1]);
    }
    return double(t[n - 1]) + (p - double(n - 1)) * double(lut.slopeHigh);
}

// Whether two values have the same bits (so -0 and +0 differ): the test a
// step uses to reuse what it read for the same value before.
template <typename T>
inline bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// One channel of a filter section held in locals over a piece of samples:
// its coefficients and that channel's state, read from the section when made
// and written back by storeTo. It steps as the section's own steps do (the
// same arithmetic, korSectionStep) and answers the members the steps below
// read, the channel index being the one it was made for; nothing it does in
// between touches the section, so a stage's piece loop keeps its sections'
// state in registers. ChannelFirstOrder runs the first-order step;
// ChannelBiquad the second-order one, with its coefficients and history
// widened to double once (the values the double sums take, exactly).
template <typename S>
struct ChannelValue {
    S v;
    S& operator[](int) { return v; }
    const S& operator[](int) const { return v; }
};
template <typename T>
struct ChannelFirstOrder {
    template <typename F>
    ChannelFirstOrder(const F& f, int c) : J(f.J), K(f.K), p(f.p), x1{f.x1[c]}, y1{f.y1[c]} {}
    template <typename F>
    void storeTo(F& f, int c) const {
        f.x1[c] = x1.v;
        f.y1[c] = y1.v;
    }
    T tickFirstOrder(T x, int) { return korSectionStep::firstOrder(J, K, p, x1.v, y1.v, x); }

    const T J, K, p;
    ChannelValue<T> x1, y1;
};
template <typename T>
struct ChannelBiquad {
    template <typename F>
    ChannelBiquad(const F& f, int c)
        : n0(f.n0), n1(f.n1), n2(f.n2), d1(f.d1), d2(f.d2), x1{f.x1[c]}, x2{f.x2[c]}, y1{f.y1[c]}, y2{f.y2[c]} {}
    template <typename F>
    void storeTo(F& f, int c) const {
        f.x1[c] = static_cast<T>(x1.v);
        f.x2[c] = static_cast<T>(x2.v);
        f.y1[c] = static_cast<T>(y1.v);
        f.y2[c] = static_cast<T>(y2.v);
    }
    T tickBiquadInputLast(T x, int) {
        return korSectionStep::biquadInputLast(n0, n1, n2, d1, d2, x1.v, x2.v, y1.v, y2.v, x);
    }
    T tickBiquad(T x, int) { return korSectionStep::biquad(n0, n1, n2, d1, d2, x1.v, x2.v, y1.v, y2.v, x); }
    T storeBiquad(T x, T y, int) { return korSectionStep::store(x1.v, x2.v, y1.v, y2.v, x, y); }

    const double n0, n1, n2, d1, d2;
    ChannelValue<double> x1, x2, y1, y2;
};

// Runs run(held) on channel c of section f held in locals (Held:
// ChannelFirstOrder or ChannelBiquad) and writes the channel back: a section
// that an owner steps over a piece of samples, with the same values.
template <template <typename> class Held, typename F, typename Run>
inline void onChannel(F& f, int c, Run&& run) {
    Held<std::remove_cv_t<decltype(f.p)>> held(f, c);
    run(held);
    held.storeTo(f, c);
}

// korcGenfilter::tickBiquad on channel c of a section whose input weight n0
// is exactly 1 (a peaking section at 0 dB and level 1, say), for an owner
// that has asked so: 1 x is x, so the sum starts from the input itself, one
// product less before the sums that wait for the input. The same sums in
// the same order, so the same values bit for bit.
template <typename F, typename T>
inline T biquadUnitInput(F& f, T x, int c) {
    using A = double;
    const A feedForward = A(x) + A(f.n1) * A(f.x1[c]) + A(f.n2) * A(f.x2[c]) - A(f.d2) * A(f.y2[c]);
    return korSectionStep::store(f.x1[c], f.x2[c], f.y1[c], f.y2[c], x,
                                 static_cast<T>(feedForward - A(f.d1) * A(f.y1[c])));
}

// Sections of the signal path that a stage's record leaves flat: a second-
// order section whose numerator is its denominator (a peaking or shelving
// section at 0 dB and level 1), a first-order shelf whose zero sits on its
// pole. Such a section gives its input back, to the rounding of its sums,
// once its history agrees with it (which set-up's cleared state does); the
// float steps then pass the input without summing and keep the history as
// the sums would leave it. Any other section, and every section in the
// 64-bit engine, steps as it always has.
template <typename F, typename T>
inline T biquadOrPass(F& f, T x, int c) {
    if constexpr (std::is_same_v<T, float>) {
        if (f.n0 == T(1) && f.n1 == f.d1 && f.n2 == f.d2 && sameBits(f.x1[c], f.y1[c]) &&
            sameBits(f.x2[c], f.y2[c]))
            return f.storeBiquad(x, x, c);
    }
    return f.tickBiquadInputLast(x, c);
}
template <typename F, typename T>
inline T firstOrderOrPass(F& f, T x, int c) {
    if constexpr (std::is_same_v<T, float>) {
        if (f.J == T(1) && f.K == -f.p && sameBits(f.x1[c], f.y1[c])) {
            const T y = korFlushState(x);
            f.x1[c] = f.y1[c] = y;
            return y;
        }
    }
    return f.tickFirstOrder(x, c);
}

// The same sections in the single-precision steps' short form, where the
// new input waits for the fewest operations (a valve stage's input and bias
// loop run through them sample by sample): a first-order section sums its
// history first and adds the input's term last (the sections of the steps
// run on small signals or on deviations from a rest level, so nothing large
// cancels there); a second-order section sums its history in double as
// before, rounds it once, and adds the input's term in single precision. The
// results differ from the plain steps' by rounding only; a flat section
// passes as above.
template <typename F, typename T>
inline T firstOrderShort(F& f, T x, int c) {
    if (f.J == T(1) && f.K == -f.p && sameBits(f.x1[c], f.y1[c])) {
        const T y = korFlushState(x);
        f.x1[c] = f.y1[c] = y;
        return y;
    }
    const T y = korFlushState(f.J * x + (f.K * f.x1[c] + f.p * f.y1[c]));
    f.y1[c] = y;
    f.x1[c] = x;
    return y;
}
// Whether second-order section f passes its input on channel c (flat, its
// history agreeing), and its history's part of the next output, in double.
template <typename F>
inline bool passes(const F& f, int c) {
    using T = std::remove_cv_t<decltype(f.n0)>;
    return f.n0 == T(1) && f.n1 == f.d1 && f.n2 == f.d2 && sameBits(f.x1[c], f.y1[c]) && sameBits(f.x2[c], f.y2[c]);
}
template <typename F>
inline double biquadHistory(const F& f, int c) {
    using A = double;
    return A(f.n1) * A(f.x1[c]) + A(f.n2) * A(f.x2[c]) - A(f.d2) * A(f.y2[c]) - A(f.d1) * A(f.y1[c]);
}
template <typename F, typename T>
inline T biquadShort(F& f, T x, int c) {
    if (passes(f, c)) return f.storeBiquad(x, x, c);
    return f.storeBiquad(x, static_cast<T>(biquadHistory(f, c)) + static_cast<T>(f.n0) * x, c);
}

// An input sample as the per-sample steps take it: tiny values flushed
// (korFlushTiny), NaN as silence and anything beyond +-1e6 (no signal gets
// there) held there, so that one bad sample can never leave a non-finite
// value in a section or bias state.
template <typename T>
inline T safeInput(T x) {
    x = korFlushTiny(x);
    if (__builtin_expect(!(std::fabs(x) <= T(1e6)), 0)) x = std::isnan(x) ? T(0) : std::copysign(T(1e6), x);
    return x;
}

// A blend weight or supply factor as the steps take it: NaN counts as 1,
// anything beyond +-1e3 is held there.
template <typename T>
inline T safeWeight(T w) {
    if (__builtin_expect(!(std::fabs(w) <= T(1e3)), 0)) w = std::isnan(w) ? T(1) : std::copysign(T(1e3), w);
    return w;
}

// Whether a clip term's divider is finite and +0 or more: its term is then
// +0 wherever the input lies at or below the table's threshold, so the plain
// steps take the term above the threshold alone.
inline bool plainDivider(double d) { return !std::signbit(d) && d <= 0x1.fffffffffffffp+1023; }

// A bias shift as the steps keep it: held to +-1 kV of grid voltage, NaN
// as the lower bound. No circuit shifts its bias that far; a bias loop that
// a damaged record makes unstable saturates there instead of running off to
// infinity, and a NaN cannot stay in the loop.
// Tested with a branch that is almost never taken, so the bias loop that
// runs through it does not wait for the clamp.
template <typename T>
inline T boundedShift(T b) {
    if (__builtin_expect(b > T(-1000) && b < T(1000), 1)) return b;
    return b >= T(1000) ? T(1000) : T(-1000);
}

// Repairs the caller's bias shift corner and classifies the stage from its
// copied record. Returns the usable sample rate the stage now runs at.
template <typename S>
float classify(S& st, korcTubeSettings* s, float sampleRateIn) {
    if (!(sanitizeSample(s->biasTimeConstant) > 0.02f)) s->biasTimeConstant = 25.0f;
    const float fs = korcTubeDetail::usableRate(sampleRateIn);
    st.triodeStage = st.isTriode();
    st.pentodeStage = !st.triodeStage;
    st.configuration = st.settings.configuration;
    st.singleEnded = st.configuration == 3;
    st.pushPull = st.configuration == 2;
    st.sampleRate = static_cast<SampleOf<S>>(fs);
    st.disabled = isTrue(st.settings.disabled);
    return fs;
}

// Lower table bound: one volt below the first grid voltage (0 V downwards)
// at which the curve gives no current, -201 V when none does; the upper bound
// is kept above it.
template <typename S>
void findTableBounds(S& st) {
    using T = SampleOf<S>;
    st.tableLow = T(-201);
    for (int n = 0; n >= -199; --n) {
        if (st.transfer(static_cast<T>(n)) <= T(0)) {
            st.tableLow = static_cast<T>(n - 1);
            break;
        }
    }
    if (!(st.tableHigh > st.tableLow) || !std::isfinite(st.tableHigh)) st.tableHigh = st.tableLow + T(1);
}

// Largest step between neighbouring entries of table k, per volt; 0 for a
// table without storage.
template <typename Lut>
auto steepestSlope(const Lut& lut, int k) -> std::remove_cv_t<std::remove_pointer_t<decltype(lut.entries(k))>> {
    using T = std::remove_cv_t<std::remove_pointer_t<decltype(lut.entries(k))>>;
    const T* t = lut.entries(k);
    if (!t) return T(0);
    T best = T(-1);
    for (int i = 0; i < 4095; ++i) {
        const T d = t[i + 1] - t[i];
        if (d > best) best = d;
    }
    return best * lut.invStep;
}

// Tangent at the steepest step of a 4096-entry table, in entries.
template <typename T>
void steepestTangent(const T* t, T* slope, T* intercept) {
    T best;
    const int j = korcTubeDetail::steepestStep(t, 4096, &best);
    *intercept = t[j] - best * static_cast<T>(j);
    *slope = best;
}

// Table k becomes the straight line output = input over [low, high); when
// the table or those bounds left no usable input axis, the line spans +-201 V.
template <typename Lut, typename T>
void fillStraightLine(Lut& lut, int k, T* t, T& low, T& high) {
    if (!korcTubeDetail::soundAxis(lut) || !std::isfinite(static_cast<double>(low)) ||
        !std::isfinite(static_cast<double>(high)) || !(high > low)) {
        low = lut.lo = T(-201);
        high = lut.hi = T(201);
        lut.step = (lut.hi - lut.lo) / T(4096);
        lut.invStep = T(1) / lut.step;
    }
    const T span = (high - low) / T(4096);
    for (int i = 0; i < 4096; ++i) t[i] = low + static_cast<T>(i) * span;
    lut.scale(k, T(1));
}

// Pre (A) and post (B) character sections: cleared and at the stage rate;
// flat passes both, else a row (when given) sets them. The second copies
// follow the first.
template <typename S, typename Row>
void setupCharacterSections(S& st, double rate, const Row* row, bool flat) {
    using T = SampleOf<S>;
    st.characterFilterA.clearState();
    st.characterFilterB.clearState();
    st.characterFilterA.setSampleRate(static_cast<T>(rate));
    st.characterFilterB.setSampleRate(static_cast<T>(rate));
    if (flat) {
        st.characterFilterA.setFlat(false);
        st.characterFilterB.setFlat(false);
    } else if (row) {
        st.characterFilterA.setType(row->kindA);
        st.characterFilterA.setFrequency(static_cast<T>(row->hzA));
        st.characterFilterA.setGain(static_cast<T>(row->dbA));
        st.characterFilterA.setQ(static_cast<T>(row->qA));
        st.characterFilterA.setLevelDb(T(0));
        st.characterFilterB.setType(row->kindB);
        st.characterFilterB.setFrequency(static_cast<T>(row->hzB));
        st.characterFilterB.setGain(static_cast<T>(row->dbB));
        st.characterFilterB.setQ(static_cast<T>(row->qB));
        st.characterFilterB.setLevelDb(T(0));
    }
    st.characterFilterA2 = st.characterFilterA;
    st.characterFilterB2 = st.characterFilterB;
}

// Extra headroom: the input sections lose it, a triode's output sections
// give it back; a pentode has no cathode sections.
template <typename S>
void applyHeadroom(S& st) {
    using T = SampleOf<S>;
    if (st.pentodeStage) {
        st.cathodeFilter2x.setFlat(true);
        st.cathodeFilter.setFlat(true);
    }
    const T headroom = static_cast<T>(korcTubeDetail::field(st.settings.extraHeadroom));
    st.characterFilterA.setLevelDb(-headroom);
    st.characterFilterA2.setLevelDb(-headroom);
    if (st.triodeStage) {
        st.characterFilterB.setLevelDb(headroom);
        st.characterFilterB2.setLevelDb(headroom);
    }
}

// Output coupling section at the stage rate with the stage's output level,
// and the partner low pass.
template <typename S>
void setupCoupling(S& st) {
    using T = SampleOf<S>;
    st.couplingFilter.setSampleRate(st.sampleRate);
    st.couplingFilter.setLevel(isTrue(st.settings.normaliseGain) ? st.invOutputGain
                                                                 : st.attenuationFactor * st.outputScale);
    if (st.singleEnded) {
        st.couplingFilter.setFrequency(T(15000));
        st.couplingFilter.setType(4);
    } else {
        st.couplingFilter.setFrequency(static_cast<T>(korcTubeDetail::field(st.settings.couplingFrequency)));
        st.couplingFilter.setType(5);
    }
    st.midLowPass.setLowPass(st.sampleRate, T(1000), T(0.5));
}

// Dynamic bias: residue low passes (plain and 2x) at the caller's corner,
// the auxiliary high pass, and the bias shift pair (low pass at shiftCorner,
// high pass at corner).
template <typename S>
void setupDynamicBias(S& st, SampleOf<S> corner, SampleOf<S> shiftCorner) {
    using T = SampleOf<S>;
    st.biasShiftAmount = static_cast<T>(korcTubeDetail::field(st.settings.dynamicBiasAmount));
    const double amount = static_cast<double>(st.biasShiftAmount);
    const T residueLevel = static_cast<T>(amount * 0.75 * static_cast<double>(0.3f));
    st.dynamicBiasFilter.setLowPass(st.sampleRate, corner, T(0.5));
    st.dynamicBiasFilter2x.setLowPass(T(2) * st.sampleRate, corner, T(0.5));
    st.dynamicBiasFilter.setLevel(residueLevel);
    st.dynamicBiasFilter2x.setLevel(residueLevel);
    const double hp = korcTubeDetail::field(st.settings.highPassFrequency);
    st.auxHighPass.setHighPass(st.sampleRate, static_cast<T>(hp > 0.0 ? hp : 125.0), T(0.5));
    st.biasShiftLowPass.setLowPass(st.sampleRate, shiftCorner, T(0.5));
    st.biasShiftLowPass.setLevel(static_cast<T>(amount * 0.75));
    st.biasShiftHighPass.setHighPass(st.sampleRate, corner, T(0.5));
}

// Last set-up sections: a disabled stage passes its signal path and mutes its
// bias chain (and reports no operating point); the shelves and the slow low
// pass are set for every stage.
template <typename S>
void finishSections(S& st) {
    using T = SampleOf<S>;
    if (st.disabled) {
        st.couplingFilter.setFlat(false);
        st.characterFilterA.setFlat(false);
        st.characterFilterA2.setFlat(false);
        st.characterFilterB.setFlat(false);
        st.characterFilterB2.setFlat(false);
        st.topFilter.setFlat(false);
        st.millerFilter.setFlat(false);
        st.millerFilter2x.setFlat(false);
        st.dynamicBiasFilter.setFlat(true);
        st.dynamicBiasFilter2x.setFlat(true);
        st.biasTrackFilter.setFlat(true);
        st.biasTrackFilter2x.setFlat(true);
        st.cathodeFilter.setFlat(true);
        st.cathodeFilter2x.setFlat(true);
        st.idleCurrent = st.biasVoltage = T(0);
    }
    st.shelfFilterA.setHighShelfCentred(st.sampleRate, T(500), T(0), T(0.5));
    st.shelfFilterB.setHighShelfCentred(st.sampleRate, T(500), T(0), T(0.5));
    st.slowLowPass.setLowPass(st.sampleRate, T(10), T(0.5));
}

// Gain of a section's first-order form for a constant input; 0 when the
// pole sits at 1 or the gain is not finite.
template <typename F>
auto firstOrderDcGain(const F& f) -> std::remove_cv_t<decltype(f.p)> {
    using V = std::remove_cv_t<decltype(f.p)>;
    if (f.p == V(1)) return V(0);
    const V g = (f.J + f.K) / (V(1) - f.p);
    return std::isfinite(static_cast<double>(g)) ? g : V(0);
}

// A section run on a value's deviation from a rest level instead of on the
// value itself. The bias and coupling sections of the steps take the plate
// value less the level it rests at: that level is hundreds of volts, a quiet
// signal's swing a fraction of a millivolt, and a single-precision section fed
// the whole value (its previous input and output as well) rounds the swing
// away. restGain is the section's gain at 0 Hz in double, exactly 0 for a high
// pass (its two input weights cancel); withRest gives the output the section
// would give for the whole value, the deviation's output plus that gain times
// the rest level at the section's input (asked only when the gain is not 0).
// restDeviation is the deviation of a value summed as `wide` from its rest
// level as the sections take it: what the double sums leave of the rest
// level's own rounding (2^-40 of it, far below any signal) counts as rest, so
// a stage in silence stays exactly at rest; nearRest applies the same rule
// to a deviation d already taken.
inline double nearRest(double d, double rest) { return std::fabs(d) <= 0x1p-40 * std::fabs(rest) ? 0.0 : d; }
inline double restDeviation(double wide, double rest) { return nearRest(wide - rest, rest); }

// The cathode and bias tracking first-order sections of channel k as one step
// from u, the cathode section's input (it keeps its own output as history
// and is the tracking section's input): the tracking output is the joined
// gain times u plus the joined history, one product and one sum after u.
// Both sections' states are kept as their own steps keep them.
template <typename T>
struct CathodeTrack {
    T cathode, track;  // the two sections' outputs
    T gain, history;   // track's J times cathode's J; what waits for no u
};
template <typename T, typename S>
inline CathodeTrack<T> cathodeTrackStep(S& cf, S& tf, T u, int k) {
    const T hc = cf.K * cf.x1[k] + cf.p * cf.y1[k];
    const T ht = tf.K * tf.x1[k] + tf.p * tf.y1[k];
    const T sc = korFlushState(cf.J * u + hc);
    cf.x1[k] = u;
    cf.y1[k] = sc;
    const T gain = tf.J * cf.J;
    const T history = tf.J * hc + ht;
    const T st = korFlushState(gain * u + history);
    tf.x1[k] = sc;
    tf.y1[k] = st;
    return {sc, st, gain, history};
}
template <typename F>
inline double restGain(const F& f) {
    const double jk = double(f.J) + double(f.K);
    if (jk == 0.0 || !(double(f.p) != 1.0)) return 0.0;
    const double g = jk / (1.0 - double(f.p));
    return std::isfinite(g) ? g : 0.0;
}
template <typename T, typename F, typename Rest>
inline T withRest(T y, const F& f, Rest restAtInput) {
    const double g = restGain(f);
    return __builtin_expect(g == 0.0, 1) ? y : static_cast<T>(double(y) + g * restAtInput());
}

// The rest's parts of a stage's bias sections, as the set-up leaves them (the
// stage holds restLevel and residueRest, the levels it rests at, and gets
// residueRestOut and trackRestOut): the residue section's gain at 0 Hz times
// the residue at rest, and the bias tracking section's times the cathode
// section's times the rest level.
template <typename S>
void takeBiasRestParts(S& st) {
    st.residueRestOut = restGain(st.dynamicBiasFilter) * st.residueRest;
    st.trackRestOut = restGain(st.biasTrackFilter) * (restGain(st.cathodeFilter) * st.restLevel);
}
// The bias tracking section's output for the cathode section's output v
// (both on the deviation from the rest level), as it gives it for the whole
// value.
template <typename S, typename T>
inline T trackedShift(S& st, T v, int k) {
    const T y = st.biasTrackFilter.tickFirstOrder(v, k);
    return st.trackRestOut == 0.0 ? y : static_cast<T>(double(y) + st.trackRestOut);
}
// The same, not rounded to the stage's precision (for a stage that keeps its
// bias shift in double), by the stage's section or by the one given.
template <typename S, typename F, typename T>
inline double trackedShiftWide(S& st, F& track, T v, int k) {
    return double(track.tickFirstOrder(v, k)) + st.trackRestOut;
}
template <typename S, typename T>
inline double trackedShiftWide(S& st, T v, int k) {
    return trackedShiftWide(st, st.biasTrackFilter, v, k);
}
// The output of residue section f for a residue summed as `wide`, as it gives
// it for the whole residue (a stage's residue sections share one gain at 0 Hz
// and so the rest's part).
template <typename S, typename F>
inline double residueShift(S& st, F& f, double wide, int k) {
    using T = std::remove_cv_t<decltype(f.p)>;
    const T d = f.tickFirstOrder(static_cast<T>(restDeviation(wide, st.residueRest)), k);
    return double(d) + st.residueRestOut;
}
// Sets a stage's cathode, bias tracking and residue sections to run on the
// deviations from its rest levels, settled on a deviation of 0, with rest
// levels that are those of the bias shift as the step keeps it: starting from
// shift d with the blend and residue the idle step sums there (wide,
// wideResidue), the levels are taken at the shift they give until they give
// it back, so the first silent sample finds the stage exactly where it was
// left. idle(d) sums them again for shift d (false when they are not finite).
// The shift type is the stage's (double: the tracked part is not rounded to
// T, as trackedShiftWide), the sections' outputs in T. False when the idle
// step gave no finite blend.
template <typename T, typename S, typename Shift, typename Idle>
bool settleOnRest(S& st, Shift& d, const double& wide, const double& wideResidue, Idle idle) {
    st.cathodeFilter.clearState();
    st.biasTrackFilter.clearState();
    st.dynamicBiasFilter.clearState();
    for (int i = 0; i < 16; ++i) {
        st.restLevel = wide;
        st.residueRest = wideResidue;
        takeBiasRestParts(st);
        const double sh = std::is_same_v<Shift, double> ? 0.0 + st.trackRestOut
                          : st.trackRestOut == 0.0     ? 0.0
                                                       : double(static_cast<T>(0.0 + st.trackRestOut));
        const Shift next = boundedShift(static_cast<Shift>(sh - st.residueRestOut));
        if (next == d || !std::isfinite(static_cast<double>(next))) break;
        d = next;
        if (!idle(d)) return false;
    }
    st.restLevel = wide;
    st.residueRest = wideResidue;
    takeBiasRestParts(st);
    return true;
}

// The bias shift a stage rests at in silence: the shift b at which the bias
// loop gives b back, b = gq x v(b) - gu x r(b), with v the value that feeds the
// cathode low pass and the bias tracking section (their constant-input gains
// multiplied: gq), r the residue that feeds the residue low pass (gain gu) and
// idle(b, &r) returning v. Secant steps from b = 0; 0 when the loop finds no
// rest, or none within a kilovolt.
template <typename T, typename F, typename Idle>
T restingShift(const F& cathode, const F& track, const F& residueLowPass, Idle idle) {
    const double gq = static_cast<double>(firstOrderDcGain(track)) * static_cast<double>(firstOrderDcGain(cathode));
    const double gu = static_cast<double>(firstOrderDcGain(residueLowPass));
    auto excess = [&](double b) {
        T residue;
        const T v = idle(static_cast<T>(b), &residue);
        return gq * static_cast<double>(v) - gu * static_cast<double>(residue) - b;
    };
    double b0 = 0.0, f0 = excess(b0);
    double b1 = b0 + f0, f1 = excess(b1);
    for (int i = 0; i < 60 && std::isfinite(f1) && std::fabs(f1) > 1e-13 * (1.0 + std::fabs(b1)); ++i) {
        const double df = f1 - f0;
        const double next = (df != 0.0 && std::isfinite(df)) ? b1 - f1 * (b1 - b0) / df : b1 + f1;
        b0 = b1;
        f0 = f1;
        b1 = next;
        f1 = excess(b1);
    }
    if (!std::isfinite(f1) || !std::isfinite(b1) || std::fabs(f1) > 1e-6 * (1.0 + std::fabs(b1)) ||
        std::fabs(b1) > 1000.0)
        return T(0);
    return static_cast<T>(b1);
}

// A section's previous inputs set to x and its previous outputs cleared,
// both channels: a high pass settled on the constant input x.
template <typename F>
void primeInputs(F& f, double x) {
    using V = std::remove_cv_t<decltype(f.p)>;
    for (int c = 0; c < 2; ++c) {
        f.x1[c] = f.x2[c] = static_cast<V>(x);
        f.y1[c] = f.y2[c] = V(0);
    }
}

// A section's first-order form settled on the constant input x, both
// channels; returns the settled output.
template <typename F, typename V>
V settleFirstOrder(F& f, V x) {
    V y = firstOrderDcGain(f) * x;
    if (!std::isfinite(static_cast<double>(y))) y = V(0);
    for (int c = 0; c < 2; ++c) {
        f.x1[c] = x;
        f.y1[c] = y;
    }
    return y;
}

// Settles a first-order section on a constant input and presets the
// following section's input history with the settled output.
template <typename F, typename V>
void primeBiasTracking(F& cathode, F& track, V in) {
    const V settled = settleFirstOrder(cathode, in);
    primeInputs(track, static_cast<double>(settled));
}

// Read-outs: the cathode bypass corner (-1 for an unbypassed cathode) and
// the bypass gain in dB (0 for an unbypassed cathode).
template <typename S>
double bypassFrequencyOf(const S& st) {
    return isTrue(st.settings.unbypassedCathode) ? -1.0 : static_cast<double>(st.bypassFrequency);
}
template <typename S>
double bypassGainOf(const S& st) {
    return isTrue(st.settings.unbypassedCathode) ? 0.0 : static_cast<double>(st.bypassGainDb);
}

}  // namespace korcTubeCommon
