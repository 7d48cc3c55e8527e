// The face of power_06: presence (199), the output level and drive.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 2},
    {.id = "IDS_PRESENCE", .parameter = 199, .reflect = 0},
};

constexpr Face kFace{.module = "power_06",
                     .panel = "IDS_POWER_06_GUI",
                     .background = "power_06_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
