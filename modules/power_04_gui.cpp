// The face of power_04: drive and the output level; switching the module
// on or off shows the module again.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 0},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 1},
};

constexpr Face kFace{.module = "power_04",
                     .panel = "IDS_POWER_04_GUI",
                     .background = "power_04_background.jpg",
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
