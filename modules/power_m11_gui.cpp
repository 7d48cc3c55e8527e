// The face of power_m11: resonance, presence and the output level. Its
// button group stands lower; switching the module on or off shows the
// module again.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Face kFace{.module = "power_m11",
                     .panel = "IDS_POWER_M11_GUI",
                     .background = "power_m11_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kPowerFeedbackRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
