// The face of pre_m11: the m11 family's face (modules/face/korAmpFamilyFaces.h),
// the preamp alone.
#include "modules/face/korAmpFamilyFaces.h"
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Face kFace{.module = "pre_m11",
                     .panel = "IDS_PRE_M11_GUI",
                     .background = "pre_m11_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kM11Rows,
                     .enables = kM11Enables};
}  // namespace

KOR_FACE_REGISTER(kFace)
