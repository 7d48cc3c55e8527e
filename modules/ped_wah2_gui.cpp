// The face of ped_wah2: the rocker as a knob, its taper and the saturation.
// The rocker is shown first, then the taper it goes through, then the drive.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_POT_POSITION", .parameter = 242, .reflect = 1},
    {.id = "IDS_SATURATION", .parameter = 208, .reflect = 3},
    {.id = "IDS_CURVE", .parameter = 179, .reflect = 2},
};

constexpr Face kFace{.module = "ped_wah2", .panel = "IDS_PED_WAH2_GUI", .background = "ped_wah2_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
