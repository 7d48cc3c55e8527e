// The face of pre_m13: the m13 family's dials of 1 to 12
// (modules/face/korAmpFamilyFaces.h), the preamp alone. Switching the
// module on or off only enables or disables the controls.
#include "modules/face/korAmpFamilyFaces.h"
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Face kFace{.module = "pre_m13",
                     .panel = "IDS_PRE_M13_GUI",
                     .background = "pre_m13_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .rows = kM13Rows};
}  // namespace

KOR_FACE_REGISTER(kFace)
