// The face of power_02: drive, the output level and the clean switch, a
// button that sends its state to the host as well and shows the module's.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 0},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
    {.id = "IDS_CLEAN", .kind = Kind::Button, .parameter = 121, .reflect = 2},
};

constexpr Face kFace{.module = "power_02",
                     .panel = "IDS_POWER_02_GUI",
                     .background = "power_02_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
