// Phaser stage: sweep curve, delay pair, settings and tables.
#include "primitives/korModeling/korcPhaser.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "primitives/sessionlog/korBytes.h"

namespace {
constexpr double kTwoPi = 6.283185f;  // the single-precision constant, widened
}

korcPhaserSettings korcPhaserSettings::defaults() {
    korcPhaserSettings s;
    s.sweepMinimumHz = 100.0f;
    s.sweepMaximumHz = 1000.0f;
    s.oscillatorRateHz = 1.0f;
    s.feedback = 1.0f;
    s.mix = 1.0f;
    s.stereoPhase = 0.5f;
    s.linearSweep = KOR_TRUE;
    s.sweepShape = 0;
    s.delayMs = 0.0f;
    s.filter = korcFilterSettings{500.0f, 0.0f, 0.35f, 0.0f, 3};
    return s;
}

void korcPhaserSettings::store(void* out) const {
    uint8_t* b = static_cast<uint8_t*>(out);
    korPutLE<float>(b + 0, sweepMinimumHz);
    korPutLE<float>(b + 4, sweepMaximumHz);
    korPutLE<float>(b + 8, oscillatorRateHz);
    korPutLE<float>(b + 12, feedback);
    korPutLE<float>(b + 16, mix);
    korPutLE<float>(b + 20, stereoPhase);
    korPutLE<int32_t>(b + 24, linearSweep);
    korPutLE<int32_t>(b + 28, sweepShape);
    korPutLE<float>(b + 32, delayMs);
    filter.store(b + 36);
    for (int i = 0; i < 12; ++i) korPutLE<int32_t>(b + 56 + 4 * i, reserved[i]);
}

bool korcPhaserSettings::load(const void* in, size_t size) {
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    sweepMinimumHz = korGetLE<float>(b + 0);
    sweepMaximumHz = korGetLE<float>(b + 4);
    oscillatorRateHz = korGetLE<float>(b + 8);
    feedback = korGetLE<float>(b + 12);
    mix = korGetLE<float>(b + 16);
    stereoPhase = korGetLE<float>(b + 20);
    linearSweep = korGetLE<int32_t>(b + 24);
    sweepShape = korGetLE<int32_t>(b + 28);
    delayMs = korGetLE<float>(b + 32);
    filter.load(b + 36, 20);
    for (int i = 0; i < 12; ++i) reserved[i] = korGetLE<int32_t>(b + 56 + 4 * i);
    return true;
}

template <typename T, int B>
korcPhaser<T, B>::~korcPhaser() {
    delete delayA;
    delete delayB;
    delayA = delayB = nullptr;
}

template <typename T, int B>
T korcPhaser<T, B>::transfer(T x) {
    const double xd = static_cast<double>(x);
    if (!sweepCurve) return static_cast<T>(std::sin(xd / 2.0));
    double shape = (sweepShape == 0) ? (std::sin(xd) + 1.0) / 2.0 : 0.0;
    if (sweepShape == 1) shape = xd / kTwoPi;
    if (!linearSweep) shape = shape * shape;
    const double e = static_cast<double>(sweepMinimum) +
                     shape * (static_cast<double>(sweepMaximum) - static_cast<double>(sweepMinimum));
    return static_cast<T>((1.0 - e) / (1.0 + e));
}

template <typename T, int B>
int32_t korcPhaser<T, B>::setDelayMs(T ms) {
    if (!(ms > T(0))) {
        delete delayA;
        delete delayB;
        delayA = delayB = nullptr;
        return 0;
    }
    // One second at the rate in use; lines sized for another rate are rebuilt.
    const double rate = std::fabs(static_cast<double>(sampleRate));
    const int32_t oneSecond = static_cast<int32_t>(std::min(std::isfinite(rate) ? rate : 0.0, 1e7));
    for (korcDelayline<T, B>** line : {&delayA, &delayB}) {
        if (*line && (*line)->length != oneSecond) {
            delete *line;
            *line = nullptr;
        }
        if (!*line) *line = new (std::nothrow) korcDelayline<T, B>(oneSecond);
    }
    double n = std::trunc(std::min(static_cast<double>(ms), 1000.0) * rate / 1000.0);
    if (!(n > 0.0)) n = 0.0;
    int32_t m = 0;
    for (korcDelayline<T, B>* line : {delayA, delayB}) {
        if (!line || line->length < 1) continue;
        m = static_cast<int32_t>(std::min(static_cast<double>(line->length), n));
        if (m < 1) m = 1;
        line->setDelay(m);
    }
    return m;
}

template <typename T, int B>
void korcPhaser<T, B>::setMinFrequency(T hz, bool rebuild) {
    sweepMinimum = hz / (sampleRate * T(0.5));
    if (rebuild) rebuildTables();
}

template <typename T, int B>
void korcPhaser<T, B>::setMaxFrequency(T hz, bool rebuild) {
    sweepMaximum = hz / (sampleRate * T(0.5));
    if (rebuild) rebuildTables();
}

template <typename T, int B>
void korcPhaser<T, B>::setLinear(bool linear, bool rebuild) {
    linearSweep = linear;
    if (rebuild) rebuildTables();
}

template <typename T, int B>
void korcPhaser<T, B>::rebuildTables() {
    sweepCurve = true;
    sweepTable.build(T(0), static_cast<T>(kTwoPi), *this, false, 0);
    sweepCurve = false;
    windowTable.build(T(0), static_cast<T>(kTwoPi), *this, false, 0);
}

template <typename T, int B>
void korcPhaser<T, B>::setStruct(T rate, const korcPhaserSettings* record) {
    if (!record) return;
    sampleRate = rate;
    phase[0] = phase[1] = T(0);
    feedbackMemory[0] = feedbackMemory[1] = T(0);
    settings = *record;
    const auto s = [](float v) { return static_cast<T>(sanitizeSample(v)); };
    setDelayMs(s(settings.delayMs));
    setMinFrequency(s(settings.sweepMinimumHz), false);
    setMaxFrequency(s(settings.sweepMaximumHz), false);
    settings.stereoPhase = sanitizeSample(settings.stereoPhase);
    T second = phase[0] - static_cast<T>(settings.stereoPhase) * static_cast<T>(0.1f) * T(0.5) *
                              static_cast<T>(kTwoPi) * T(0.5);
    // Into 0..2 pi with one floor; a phase that is not a number starts at 0.
    double w = static_cast<double>(second);
    w = std::isfinite(w) ? w - kTwoPi * std::floor(w / kTwoPi) : 0.0;
    if (!(w >= 0.0 && w < kTwoPi)) w = 0.0;
    phase[1] = static_cast<T>(w);
    setLinear(settings.linearSweep == KOR_TRUE, false);
    sweepShape = settings.sweepShape;
    phaseIncrement = s(settings.oscillatorRateHz) / rate * static_cast<T>(kTwoPi);
    filter.sampleRate = rate;
    filter.setStruct(settings.filter);
    feedbackGain = std::min(s(settings.feedback), static_cast<T>(9.5)) * static_cast<T>(0.1f);
    wet = s(settings.mix) * static_cast<T>(0.1f);
    dry = T(1) - s(settings.mix) * static_cast<T>(0.1f);
    rebuildTables();
}

template class korcPhaser<double, 1>;
template class korcPhaser<float, 0>;
