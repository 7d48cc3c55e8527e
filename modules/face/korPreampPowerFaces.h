// Rows that the plain preamp faces and the power amp faces share.
#pragma once
#include "modules/face/korFaceTable.h"

namespace korFace {

// The plain preamps' tone stack, and their own output level (249, not the
// standard group's output adjust).
inline constexpr Row kPreampTone[] = {
    {.id = "IDS_EQ_BASS", .parameter = 244, .reflect = 1},
    {.id = "IDS_EQ_MID", .parameter = 245, .reflect = 1},
    {.id = "IDS_EQ_TREBLE", .parameter = 246, .reflect = 1},
};
inline constexpr Row kPreampOutput[] = {{.id = "IDS_OUTPUT_ADJUST", .parameter = 249, .reflect = 2}};

// The power sections of the two-channel amps: resonance and presence in
// the feedback loop, and the output level.
inline constexpr Row kPowerFeedbackRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 2},
    {.id = "IDS_RESONANCE", .parameter = 261, .reflect = 0},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 1},
};

}  // namespace korFace
