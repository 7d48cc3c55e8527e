// The face of power_m18: the same controls as power_m11's, for its own
// power section.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Face kFace{.module = "power_m18",
                     .panel = "IDS_POWER_M18_GUI",
                     .background = "power_m18_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kPowerFeedbackRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
