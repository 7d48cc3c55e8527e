// Rules of the tool modules' faces that stand apart from any window: the
// level meters' learn and the valve test's tint.
#pragma once
#include <cstdint>
#include <cmath>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"

// The output level a learn sets for a learned input peak in dB: the peak
// brought to 0 dB, held to -32 .. 32. A peak that is no level keeps the
// level the face had: nothing heard yet (the lowest float), not finite, or
// below -192 dB, where only the chain's guard against denormals lives.
inline constexpr float kLearnHeardNothingDb = -192.0f;
inline float korLearnedLevel(float peakDb, float previous) {
    if (!std::isfinite(peakDb) || korIsSilenceDb(peakDb) || peakDb < kLearnHeardNothingDb) return previous;
    const float g = -peakDb;
    return g < -32.0f ? -32.0f : g > 32.0f ? 32.0f : g;
}

// The valve test face's own tint: a hue shift from the face's address
// (0.05 turn at a multiple of 128 down to -0.077 at 127 past one) and a
// brightness from a draw of 0 .. 32767 (1.1 down to 0.902).
struct korValveTint {
    float hue = 0.0f;
    float brightness = 1.0f;
};
inline korValveTint korValveTestTint(uintptr_t address, uint32_t draw) {
    const auto k = static_cast<float>(address % 128u);
    const auto r = static_cast<float>(draw % 100u);
    return {0.05f - 0.001f * k, 1.1f - 0.002f * r};
}
