// Number check for settings values that the valve read-outs take from a
// stage's record: like sanitizeSample, but every repaired value writes a line
// to the session log. Not for per-sample code.
#pragma once
#include <cmath>

#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/sessionlog/korLog.h"

inline float korSanitizeLogged(float value) {
    if (value == 0.0f) return value;
    if (std::isnan(value)) {
        korLogPrintf("primitives/korCrackers", 476, KOR_LOG_BUG, "Number was NAN");
        return 0.5f;
    }
    if (std::isinf(value)) {
        korLogPrintf("primitives/korCrackers", 467, KOR_LOG_BUG, "Number was not finite");
        return 0.5f;
    }
    if (std::fpclassify(value) == FP_SUBNORMAL) {
        korLogPrintf("primitives/korCrackers", 458, KOR_LOG_BUG, "Number was denormal");
        return 0.0f;
    }
    return value;
}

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
