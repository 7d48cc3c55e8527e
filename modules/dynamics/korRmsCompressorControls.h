// What the RMS compressor and the valve compressor share: the detector
// settings (attack, release, threshold, ratio) applied to a korCompressorRMS
// from stored values, and the gain-reduction read-out.
#pragma once
#include "modules/dynamics/korDynamicsMath.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korCompressorRMS.h"

inline constexpr int32_t kIdRmsRatio = 110;
inline constexpr int32_t kIdRmsThreshold = 111;
inline constexpr int32_t kIdRmsOutputLevel = 113;
inline constexpr int32_t kIdRmsAttack = 206;
inline constexpr int32_t kIdRmsRelease = 207;
inline constexpr int32_t kIdRmsGainReduction = 120;

template <typename T, int B>
struct korRmsDetectorSettings {
    static void attack(korCompressorRMS<T, B>& c, float stored) {
        c.setAttackMs(static_cast<T>(sanitizeSample(stored)));
    }
    static void release(korCompressorRMS<T, B>& c, float stored) {
        c.setReleaseMs(static_cast<T>(sanitizeSample(stored)));
    }
    static void ratio(korCompressorRMS<T, B>& c, float stored) {
        c.setRatio(static_cast<T>(1.0f / korRmsRatioInUse(stored)));
    }
    static void threshold(korCompressorRMS<T, B>& c, float stored) {
        c.setThresholdDb(static_cast<T>(sanitizeSample(stored)));
    }
    // (R - 1) x the smoothed excess in dB: the reduction the panel's bar shows.
    static float reduction(const korCompressorRMS<T, B>& c) {
        return static_cast<float>((T(1) / c.ratioFactor - T(1)) * c.envelopeDb);
    }
};
