// The face of ped_od2: gain, the three-band tone stack, mix and level (the
// level is shown before the mix).
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_GAIN", .parameter = 234, .reflect = 1},
    {.id = "IDS_BASS", .parameter = 237, .reflect = 2},
    {.id = "IDS_MID", .parameter = 238, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 239, .reflect = 4},
    {.id = "IDS_MIX", .parameter = 241, .reflect = 6},
    {.id = "IDS_LEVEL", .parameter = 236, .reflect = 5},
};

constexpr Face kFace{.module = "ped_od2", .panel = "IDS_PED_OD2_GUI", .background = "ped_od2_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
