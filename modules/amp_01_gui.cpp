// The face of amp_01: tone, three gains and their three blends, drive and
// output adjust; every knob sends its own parameter alone.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_EQ_BASS", .parameter = 244, .reflect = 2},
    {.id = "IDS_EQ_MID", .parameter = 245, .reflect = 2},
    {.id = "IDS_EQ_TREBLE", .parameter = 246, .reflect = 2},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 2},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 2},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 1},
    {.id = "IDS_GAIN2", .parameter = 107, .reflect = 1},
    {.id = "IDS_GAIN3", .parameter = 108, .reflect = 1},
    {.id = "IDS_BLEND1", .parameter = 122, .reflect = 3},
    {.id = "IDS_BLEND2", .parameter = 123, .reflect = 3},
    {.id = "IDS_BLEND3", .parameter = 124, .reflect = 3},
};

constexpr Face kFace{.module = "amp_01",
                     .panel = "IDS_AMP_01_GUI",
                     .background = "amp_01_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
