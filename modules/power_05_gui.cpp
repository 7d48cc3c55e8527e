// The face of power_05: presence (199), the master (the drive, 23) and the
// output level; switching the module on or off shows the module again.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_PRESENCE", .parameter = 199, .reflect = 2},
    {.id = "IDS_MASTER", .parameter = 23, .reflect = 0},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
};

constexpr Face kFace{.module = "power_05",
                     .panel = "IDS_POWER_05_GUI",
                     .background = "power_05_background.jpg",
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
