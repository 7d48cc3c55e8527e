// The face of ped_qmb01: gain, the tone stack, level, mix and the two
// voicing knobs (muffler and cool), which are shown before level and mix.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_GAIN", .parameter = 234, .reflect = 1},
    {.id = "IDS_BASS", .parameter = 237, .reflect = 2},
    {.id = "IDS_MID", .parameter = 238, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 239, .reflect = 4},
    {.id = "IDS_LEVEL", .parameter = 236, .reflect = 7},
    {.id = "IDS_MIX", .parameter = 241, .reflect = 8},
    {.id = "IDS_MUFFLER", .parameter = 153, .reflect = 5},
    {.id = "IDS_COOL1", .parameter = 154, .reflect = 6},
};

constexpr Face kFace{.module = "ped_qmb01", .panel = "IDS_PED_QMB01_GUI", .background = "ped_qmb01_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
