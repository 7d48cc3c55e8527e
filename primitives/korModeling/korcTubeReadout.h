// Number check for settings values that the valve read-outs take from a
// stage's record: like sanitizeSample, but every repaired value writes a line
// to the session log. Not for per-sample code.
#pragma once
#include "primitives/korCrackers/korCrackers.h"
#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/sessionlog/korLog.h"

inline float korSanitizeLogged(float value) { return korCheckNumber(value); }

// Output scale a host applies after a valve stage: 1 for a stage that
// normalises its gain, else the stage gain times the output level.
template <typename S>
auto korOutputScaleOf(const S& st) -> decltype(st.outputGain) {
    using T = decltype(st.outputGain);
    if (isTrue(st.settings.normaliseGain)) return T(1);
    return st.outputGain * st.attenuationFactor;
}

// Operating grid bias of a valve stage plus its record's bias adjust.
template <typename S>
auto korBiasVoltageOf(const S& st) -> decltype(st.biasVoltage) {
    using T = decltype(st.biasVoltage);
    return static_cast<T>(korSanitizeLogged(st.settings.biasAdjust)) + st.biasVoltage;
}
