// The face of power_03: drive, presence (247) and the output level. Its
// button group stands 60 pixels to the left; switching the module on or
// off shows the module again.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 0},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 1},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 2},
};

constexpr Face kFace{.module = "power_03",
                     .panel = "IDS_POWER_03_GUI",
                     .background = "power_03_background.jpg",
                     .group = {GroupRule::Fixed, 614, 5},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
