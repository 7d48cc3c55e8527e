// The face of amp_05: tone, gain, drive and output adjust.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_EQ_BASS", .parameter = 244, .reflect = 1},
    {.id = "IDS_EQ_MID", .parameter = 245, .reflect = 1},
    {.id = "IDS_EQ_TREBLE", .parameter = 246, .reflect = 1},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 1},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
};

constexpr Face kFace{.module = "amp_05",
                     .panel = "IDS_AMP_05_GUI",
                     .background = "amp_05_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
