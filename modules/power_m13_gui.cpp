// The face of power_m13: its output level alone; the button group stands
// lower.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248},
};

constexpr Face kFace{.module = "power_m13",
                     .panel = "IDS_POWER_M13_GUI",
                     .background = "power_m13_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
