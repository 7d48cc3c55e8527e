/*
 * Turns a raw parameter block into a running voice; the per-sample work stays in the header.
 * prepare copies the block, sizes the ring from it, then passes the clamped knob values to the
 * inline setters. Those convert with the stored rate and voice index, so both are set first. A
 * length of 0 makes tick return its input.
 */
#include "primitives/korModeling/korcChorus.h"

#include <algorithm>
#include <cmath>
#include <cstring>

template <typename T, int B>
korcChorus<T, B>::korcChorus() {
    std::memset(ownerSettings, 0, sizeof ownerSettings);
}

template <typename T, int B>
bool korcChorus<T, B>::allocate(int32_t samples) {
    if (samples < 4) samples = 4;
    delayBuffer.release();
    length = 0;
    writeIndex = 0;
    // length is still 0 here, so a failed growth leaves tick passing its input.
    if (!delayBuffer.template grow<T>(samples)) return false;
    std::memset(delayBuffer.template data<T>(), 0, sizeof(T) * static_cast<size_t>(samples));
    length = samples;
    return true;
}

namespace {
float blockFloat(const uint8_t* block, int at) {
    float v = 0.0f;
    std::memcpy(&v, block + at, 4);
    return sanitizeSample(v);
}
// NaN fails both comparisons and would come back unchanged.
float held(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
}  // namespace

template <typename T, int B>
void korcChorus<T, B>::prepare(T rateHz, const uint8_t* block, int32_t index) {
    sampleRate = static_cast<float>(rateHz);
    voiceIndex = index;
    spread = 0.0f;
    phase = T(0);
    fading = false;
    hasPending = false;
    unitTable.setShape(T(1), T(1));
    // A null block reuses the settings of the last prepare, or the constructor's zeros.
    if (block) std::memcpy(ownerSettings, block, sizeof ownerSettings);
    const uint8_t* b = ownerSettings;
    // Ring of the maximum delay, truncated, at most two seconds.
    const double n = std::fabs(static_cast<double>(rateHz) * static_cast<double>(blockFloat(b, 16)) * 0.001);
    // 48000 Hz with a 20 ms maximum gives 960 samples; the cap at that rate is 96000.
    const int32_t samples = std::isfinite(n) ? static_cast<int32_t>(std::min(n, 2.0 * static_cast<double>(rateHz))) : 0;
    allocate(samples);
    // allocate rounds up to 4 entries, so a maximum under one sample needs its length cleared
    // here.
    if (samples < 1) length = 0;
    // Applied ranges (a damaged block cannot make the feedback loop unstable).
    setBaseDelayMs(held(blockFloat(b, 12), -2000.0f, 2000.0f));
    setMix(held(blockFloat(b, 24), 0.0f, 100.0f));
    setFeedback(held(blockFloat(b, 8), 0.0f, 10.0f));
    setSpeed(held(blockFloat(b, 0), -1000.0f, 1000.0f));
    setDepth(held(blockFloat(b, 4), 0.0f, 100.0f));
    // Width 10 shifts the phase by 128 of 256 entries, measured from the spread zeroed above.
    if (index != 0) setStereoWidth(held(blockFloat(b, 20), -10.0f, 10.0f));
    setColour(held(blockFloat(b, 28), 0.0f, 10.0f));
    for (int k = 0; k < 3; ++k) {
        korcFilterSettings f;
        std::memcpy(&f.frequency, b + 32 + 36 * k, 4);
        std::memcpy(&f.gain, b + 36 + 36 * k, 4);
        std::memcpy(&f.Q, b + 40 + 36 * k, 4);
        std::memcpy(&f.levelDb, b + 44 + 36 * k, 4);
        std::memcpy(&f.kind, b + 48 + 36 * k, 4);
        filters[k].setSampleRate(rateHz);
        filters[k].setStruct(korHeldFilter(f));
        filters[k].clearState();
    }
    korcTonestackSettings tone;
    std::memcpy(static_cast<void*>(&tone), b + 140, sizeof tone < 148 ? sizeof tone : 148);
    toneStack.setStruct(rateHz, &tone);
}

template class korcChorus<float, 0>;
template class korcChorus<double, 1>;
