// The face of power_01: drive and the output level.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 0},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
};

constexpr Face kFace{.module = "power_01",
                     .panel = "IDS_POWER_01_GUI",
                     .background = "power_01_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
