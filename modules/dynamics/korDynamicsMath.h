// Small formulas of the dynamics modules that their tests name directly.
#pragma once
#include <cmath>
#include <cstdint>

#include "modules/frame/korModuleMath.h"

// The stomp-box compressor's id 110 stores 100 x the knob, at least 1; reads
// answer factor / 100.
inline float korCompressionStore(float knob) {
    const float k = 100.0f * knob;
    return k > 1.0f ? k : 1.0f;
}
inline float korCompressionRead(float factor) { return factor / 100.0f; }

// The ratio R of R:1 in use by the RMS detectors: the stored value sanitised
// and held to at least 1. Below 1 the curve would expand the level above the
// threshold (up to 99 dB per dB) and drive the output towards infinity.
inline float korRmsRatioInUse(float stored) {
    const float r = sanitizeSample(stored);
    return r > 1.0f ? r : 1.0f;
}

// The attenuation the valve compressor sets its stages up with:
// 8.656 ln(2 / mu), so that a stage's output factor is 2 / mu. A mu of 0 or
// less (only a damaged or edited record holds one) would make it infinite:
// the stage is silent then.
inline float korValveStageAttenuationDb(float storedMu) {
    const float m = sanitizeSample(storedMu);
    if (!(m > 0.0f)) return KOR_DB_SILENCE;
    const float q = 2.0f / m;
    if (!(q > 0.0f) || !std::isfinite(q)) return KOR_DB_SILENCE;
    return std::log(q) * 4.328f * 2.0f;
}

// The noise gate's coefficient row for a gate opening g (1 open, 0 closed):
// trunc(999 g), held to 0..999.
inline constexpr int32_t korNoiseGateRows = 1000;
template <typename T>
inline int32_t korNoiseGateRow(T g) {
    return korClampIndex(static_cast<float>(T(999) * g), korNoiseGateRows);
}
