// The face of amp_09: a gain per channel, bass, treble and tone cut (the
// module's presence index), the tremolo's speed and depth and the output
// adjust; no middle.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 3},
    {.id = "IDS_TONECUT", .parameter = 247, .reflect = 3},
    {.id = "IDS_TREMOLO_SPEED", .parameter = 167, .reflect = 3},
    {.id = "IDS_TREMOLO_DEPTH", .parameter = 166, .reflect = 3},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 2},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 1},
    {.id = "IDS_GAIN2", .parameter = 107, .reflect = 1},
    {.id = "IDS_GAIN3", .parameter = 108, .reflect = 1},
};

constexpr Face kFace{.module = "amp_09",
                     .panel = "IDS_AMP_09_GUI",
                     .background = "amp_09_background.jpg",
                     .group = {GroupRule::SetY, 0, 55},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
