// Per-sample steps of the two-table valve stage and the coupling of two
// stages into a long-tailed pair. Members are named as in korcTube3.h.
#include <cmath>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PlainStep.h"
#include "primitives/korModeling/korcTube3PushPull.h"

#include "primitives/korModeling/korcTubeCommon.h"
#include "primitives/korModeling/korcTubeReadout.h"

using korcTubeCommon::boundedShift;
using korcTubeCommon::readPosition;
using korcTubeCommon::readPositionWide;
using korcTubeCommon::safeInput;
using korcTubeCommon::safeWeight;

// The first blend after set-up becomes the start level of both channels. The
// plate follower's set-up primes the coupling section's previous inputs with
// the idle plate value, which suits a step that feeds it the blend itself; the
// plain and oversampled steps feed it the blend minus the start level, so the
// priming moves by the start level too (otherwise the first sample after every
// set-up would start the coupling high pass with a step of the whole idle
// plate value: a thump).
template <typename T, int B>
void korcTube3<T, B>::latchStart(T m, double wide) {
    idleOutputValid = true;
    idleOutput = m;
    idleOutputWide = wide;
    if (configuration == 0) {
        couplingFilter.x1[0] -= m;
        couplingFilter.x1[1] -= m;
    }
}

// The table positions, reads, blend, straight line and residue are summed in
// double (see readPositionWide): the operating point is tens of volts and
// hundreds of entries, a quiet signal a millivolt, and a sum in single
// precision rounds the millivolt away. The coupling section takes the blend
// minus the start level as summed, the cathode, bias tracking and residue
// sections the blend and residue less the levels the stage rests at (see
// restLevel), so the signal reaches them whole.
template <typename T, int B>
bool korcTube3<T, B>::secondTableDrops(int k) const {
    auto held = [](auto v) { return std::fabs(static_cast<double>(v)) <= 0x1p64; };
    return held(transferTables.lo) && held(transferTables.invStep) && held(transferTables.slopeLow) &&
           held(transferTables.slopeHigh) && held(gridOffset[1][k & 1]) && held(limitInput[1]) &&
           held(dividerRatio) && held(tangentSlope[1]) && held(tangentIntercept[1]) && held(biasOffset[k & 1]);
}

template <typename T, int B>
void korcTube3<T, B>::prepareSteps() {
    using W = double;
    const W lo = W(transferTables.lo);
    for (int t = 0; t < 2; ++t) {
        for (int k = 0; k < 2; ++k) {
            wide.offset[t][k] = W(gridOffset[t][k]);
            wide.offsetFromLow[t][k] = W(gridOffset[t][k]) - lo;
        }
        wide.tangentSlope[t] = W(tangentSlope[t]);
        wide.tangentIntercept[t] = W(tangentIntercept[t]);
    }
    wide.low = lo;
    wide.invStep = W(transferTables.invStep);
    wide.divider = W(dividerRatio);
    wide.invOutputGain = W(invOutputGain);
}

using namespace korcTube3Sums;

template <typename T, int B>
T korcTube3<T, B>::tick(T x, T w, int k) {
    k &= 1;
    PlainSections<Filter&, Filter&> s{characterFilterA, cathodeShelfFilter, millerFilter,
                                      cathodeFilter,    biasTrackFilter,    dynamicBiasFilter,
                                      couplingFilter,   characterFilterB,   topFilter};
    return plainStep(s, wide, biasOffset[k], x, safeWeight(w), k);
}

template <typename T, int B>
T korcTube3<T, B>::tickOversampled(T x, T w, int k) {
    k &= 1;
    OversampledSections<Filter&, Filter&> s{characterFilterA, cathodeShelfFilter,  millerFilter,
                                            oversampleFilterA, cathodeFilter2x,    biasTrackFilter2x,
                                            dynamicBiasFilter2x, oversampleFilterB, couplingFilter,
                                            characterFilterB, topFilter};
    return oversampledStep(s, wide, biasOffset[k], k == 0 ? stateA : stateB, x, safeWeight(w), k);
}
template <typename T, int B>
T korcTube3<T, B>::tickOversampledAvx2(T x, T w, int k) {
    return tickOversampled(x, w, k);
}

namespace {
// The first sample of a piece through the stage's own step when the stage has
// not latched its start level yet; the samples so taken (0 or 1).
template <typename T, typename Step>
inline int32_t latchOnFirst(bool latched, T* v, int32_t n, Step step) {
    if (n < 1 || latched) return 0;
    v[0] = step(v[0]);
    return 1;
}
}  // namespace

// The plain and oversampled steps over a piece of channel k in place, at one
// weight: the step sample after sample on copies of the channel's sections
// held in locals (their coefficients converted once, their state in
// registers), written back at the end. The first sample after set-up latches
// the start level on the stage's own sections first.
template <typename T, int B>
void korcTube3<T, B>::tickPiece(T* __restrict v, int32_t n, T w, int k) {
    k &= 1;
    const int32_t first = latchOnFirst(idleOutputValid, v, n, [&](T x) { return tick(x, w, k); });
    v += first;
    n -= first;
    if (n <= 0) return;
    w = safeWeight(w);
    using C = PieceFirstOrder<T>;
    using Q = PieceBiquad<T>;
    PlainSections<C, Q> s = PlainSections<C, Q>::held(*this, k);
    const PieceTerms ws(wide, k);
    double shift = biasOffset[k];
    if (w == T(1) && secondTableDrops(k)) {
        for (int32_t i = 0; i < n; ++i) v[i] = plainStep<C, Q, true>(s, ws, shift, v[i], w, k);
    } else {
        for (int32_t i = 0; i < n; ++i) v[i] = plainStep(s, ws, shift, v[i], w, k);
    }
    biasOffset[k] = shift;
    s.storeTo(*this, k);
}
template <typename T, int B>
void korcTube3<T, B>::tickPieceAvx2(T* __restrict v, int32_t n, T w, int k) {
    tickPiece(v, n, w, k);
}
template <typename T, int B>
void korcTube3<T, B>::tickOversampledPiece(T* __restrict v, int32_t n, T w, int k) {
    k &= 1;
    const int32_t first = latchOnFirst(idleOutputValid, v, n, [&](T x) { return tickOversampled(x, w, k); });
    v += first;
    n -= first;
    if (n <= 0) return;
    w = safeWeight(w);
    using C = PieceFirstOrder<T>;
    using Q = PieceBiquad<T>;
    OversampledSections<C, Q> s = OversampledSections<C, Q>::held(*this, k);
    double shift = biasOffset[k];
    T previous = k == 0 ? stateA : stateB;
    const PieceTerms ws(wide, k);
    if (w == T(1) && secondTableDrops(k)) {
        for (int32_t i = 0; i < n; ++i) v[i] = oversampledStep<C, Q, true>(s, ws, shift, previous, v[i], w, k);
    } else {
        for (int32_t i = 0; i < n; ++i) v[i] = oversampledStep(s, ws, shift, previous, v[i], w, k);
    }
    biasOffset[k] = shift;
    (k == 0 ? stateA : stateB) = previous;
    s.storeTo(*this, k);
}

template <typename T, int B>
T korcTube3<T, B>::tickOversampledFlushed(T x, T w, int k) {
    return tickOversampled(korFlushTiny(x), w, k);
}

template <typename T, int B>
T korcTube3<T, B>::tickPushPull(T a, T b, T w, int k) {
    k &= 1;
    a = safeInput(a);
    b = safeInput(b);
    w = safeWeight(w);
    const T w1 = T(1) - w;
    // Positions, reads and blends in double, as in the plain step.
    using W = double;
    const W lo = wide.low, inv = wide.invStep;
    auto read = [&](int t, W x, W offset) { return readPositionWide(transferTables, t, (x + (offset - lo)) * inv); };
    if (configuration == 2) {
        korcPushPull::AntiphaseSections<Filter&, Filter&, Filter&> s{characterFilterA, characterFilterA2, topFilter,
                                                                     couplingFilter, characterFilterB};
        return korcPushPull::antiphaseStep(s, transferTables, wide.offsetFromLow[0][k], wide.offsetFromLow[1][k],
                                           wide.invStep, a, b, w, w1, k);
    }
    const T h = passOrSum2(characterFilterA, a, k);
    const T h2 = passOrSum1(cathodeShelfFilter, h, k);
    const T h3 = passOrSum1(millerFilter, h2, k);
    const W p0 = read(0, W(h3), wide.offset[0][k] - biasOffset[k]);
    const W p1 = read(1, W(h3), wide.offset[1][k] - biasOffset[k]);
    const W sum = W(w) * p0 + W(w1) * p1;
    const T m = static_cast<T>(sum);
    const T p = sum1(cathodeFilter, static_cast<T>(korcTubeCommon::restDeviation(sum, restLevel)), k);
    biasOffset[k] = boundedShift(trackedShiftSum(*this, biasTrackFilter, p, k));
    const T y1 = sum1(couplingFilter, m, k);
    const T y2 = passOrSum2(characterFilterB, y1, k);
    return -sum2(topFilter, y2, k);
}

template <typename T, int B>
void korcTube3<T, B>::tickPhaseInverter(T drive, T feedback, T* firstOut, T* secondOut, T w, int k) {
    // Single-precision constants in both instances.
    const T driveScale = static_cast<T>(0.157f);
    const T outScale = static_cast<T>(6.35f);
    const T y1 = tick((drive - feedback - feedback) * driveScale, w, k);
    if (firstOut) *firstOut = y1 * outScale;
    // A stage that was never coupled has no second half: that output is silent.
    const T y2 = partner ? partner->tick(feedback - drive, w, k) : T(0);
    if (secondOut) *secondOut = y2;
}

template <typename T, int B>
T korcTube3<T, B>::tickBiasShift(T x, T w, int k) {
    k &= 1;
    const T y0 = korcTubeCommon::biquadOrPass(characterFilterA, x, k);
    const T y1 = korcTubeCommon::firstOrderOrPass(cathodeShelfFilter, y0, k);
    const T y2 = korcTubeCommon::firstOrderOrPass(millerFilter, y1, k);
    T& z = k == 0 ? offsetStateA : offsetStateB;
    const double b = biasOffset[k];
    // The grid drive holds the table-0 offset and the tracked bias once; the
    // table reads add each table's offset and take the bias off again.
    // Summed in double as in the plain step.
    using W = double;
    const W lo = W(transferTables.lo), inv = W(transferTables.invStep);
    const W g = (W(gridOffset[0][k]) - W(b)) + W(y2);
    const W u = g + W(z);
    const W v0 = readPositionWide(transferTables, 0, (W(gridOffset[0][k]) + u - W(b) - lo) * inv);
    const W v1 = readPositionWide(transferTables, 1, (W(gridOffset[1][k]) + u - W(b) - lo) * inv);
    const W m = W(w) * v0 + W(T(1) - w) * v1;
    const W d = -(g * W(stageMu)) - m;
    z = korFlushTiny(decayCoefficient * (z + (d > W(0) ? static_cast<T>(d) : T(0)) * offsetPerMu));
    const T p = cathodeFilter.tickFirstOrder(static_cast<T>(korcTubeCommon::restDeviation(m, restLevel)), k);
    biasOffset[k] = korcTubeCommon::trackedShiftWide(*this, p, k);
    const T c = couplingFilter.tickFirstOrder(static_cast<T>(m), k);
    const T o1 = korcTubeCommon::biquadOrPass(characterFilterB, c, k);
    return -topFilter.tickBiquadInputLast(o1, k);
}

template <typename T, int B>
typename korcTube3<T, B>::Filter& korcTube3<T, B>::sharedHighPass() {
    static Filter shared{1, T(44100)};
    return shared;
}

template <typename T, int B>
T korcTube3<T, B>::processSample(T x) {
    switch (configuration) {
        case 0: return tick(x, T(1), 0);
        case 2: return tickPushPull(x, -x, T(1), 0);
        case 3: return korFlushTiny(sharedHighPass().tickBiquad(tickPushPull(x, x, T(1), 0), 0));
        default: return x;
    }
}

template <typename T, int B>
void korcTube3<T, B>::processBuffer(T* buffer, int32_t count) {
    if (!buffer) {
        sharedHighPass().setHighPass(sampleRate, T(30), T(0.5));
        for (int32_t i = 0; i < count; ++i) processSample(T(0));
        return;
    }
    for (int32_t i = 0; i < count; ++i) buffer[i] = processSample(buffer[i]);
}

template <typename T, int B>
void korcTube3<T, B>::settleBiasShift(T w) {
    // The loop has no closed-form rest (the offset only charges while the
    // drive is positive), so it is run: cheap next to building the tables.
    const int32_t most = static_cast<int32_t>(sampleRate) * 4;
    const double tiny = 1e-12;
    int32_t still = 0;
    T last = T(0);
    for (int32_t i = 0; i < most && still < 256; ++i) {
        const double b = biasOffset[0];
        const T z = offsetStateA;
        const T y = tickBiasShift(T(0), w, 0);
        tickBiasShift(T(0), w, 1);
        const bool moving = std::fabs(double(biasOffset[0] - b)) > tiny * (1.0 + std::fabs(double(b))) ||
                            std::fabs(double(offsetStateA - z)) > tiny * (1.0 + std::fabs(double(z))) ||
                            std::fabs(double(y - last)) > tiny;
        still = moving ? 0 : still + 1;
        last = y;
    }
}

template <typename T, int B>
int korcTube3<T, B>::setPartner(korcTube3* other, T frequency) {
    midLowPass.setFrequency(frequency);
    partner = other;
    if (other) other->cathodeShelfFilter.setLowShelf(sampleRate, T(320), T(-2), T(0.5));
    cathodeShelfFilter.setLowShelf(sampleRate, T(320), T(-2), T(0.5));
    topFilter.setFlat(false);
    if (other) other->topFilter.setFlat(false);
    return 1;
}

template <typename T, int B>
T korcTube3<T, B>::getOutputScale() {
    return korOutputScaleOf(*this);
}

template <typename T, int B>
T korcTube3<T, B>::transferRaw(T x) const {
    return readTable(0, x);
}

template <typename T, int B>
T korcTube3<T, B>::getBiasVoltage() const {
    return korBiasVoltageOf(*this);
}

template <typename T, int B>
[[gnu::noinline]] T korcTube3<T, B>::PlainHeld::tick(T x, T w, int) {
    if (__builtin_expect(!held, 0)) return stage.tick(x, w, k);
    return heldStep(x, w);
}
template <typename T, int B>
T korcTube3<T, B>::PlainHeld::tickAvx2(T x, T w, int c) {
    if (__builtin_expect(!held, 0)) return tick(x, w, c);
    return heldStep(x, w);
}

template class korcTube3<double, 1>::PlainHeld;
template class korcTube3<float, 0>::PlainHeld;

template <typename T, int B>
[[gnu::noinline]] T korcTube3<T, B>::OversampledHeld::tickOversampled(T x, T w, int) {
    if (__builtin_expect(!held, 0)) return stage.tickOversampled(x, w, k);
    return heldStep(x, w);
}
template <typename T, int B>
T korcTube3<T, B>::OversampledHeld::tickOversampledAvx2(T x, T w, int c) {
    if (__builtin_expect(!held, 0)) return tickOversampled(x, w, c);
    return heldStep(x, w);
}

template class korcTube3<double, 1>::OversampledHeld;
template class korcTube3<float, 0>::OversampledHeld;

#define KOR_TUBE3_STEPS(T, B)                                                            \
    template void korcTube3<T, B>::latchStart(T, double);                                        \
    template T korcTube3<T, B>::tick(T, T, int);                                         \
    template T korcTube3<T, B>::tickOversampled(T, T, int);                              \
    template T korcTube3<T, B>::tickOversampledAvx2(T, T, int);                          \
    template void korcTube3<T, B>::tickPiece(T*, int32_t, T, int);                      \
    template void korcTube3<T, B>::tickPieceAvx2(T*, int32_t, T, int);                  \
    template void korcTube3<T, B>::tickOversampledPiece(T*, int32_t, T, int);           \
    template T korcTube3<T, B>::tickOversampledFlushed(T, T, int);                       \
    template T korcTube3<T, B>::tickPushPull(T, T, T, int);                              \
    template void korcTube3<T, B>::tickPhaseInverter(T, T, T*, T*, T, int);              \
    template T korcTube3<T, B>::tickBiasShift(T, T, int);                                \
    template bool korcTube3<T, B>::secondTableDrops(int) const;                          \
    template void korcTube3<T, B>::prepareSteps();                                      \
    template typename korcTube3<T, B>::Filter& korcTube3<T, B>::sharedHighPass();        \
    template T korcTube3<T, B>::processSample(T);                                        \
    template void korcTube3<T, B>::processBuffer(T*, int32_t);                           \
    template void korcTube3<T, B>::settleBiasShift(T);                                   \
    template int korcTube3<T, B>::setPartner(korcTube3<T, B>*, T);                       \
    template T korcTube3<T, B>::getOutputScale();                                        \
    template T korcTube3<T, B>::transferRaw(T) const;                                    \
    template T korcTube3<T, B>::getBiasVoltage() const;
KOR_TUBE3_STEPS(double, 1)
KOR_TUBE3_STEPS(float, 0)
#undef KOR_TUBE3_STEPS
