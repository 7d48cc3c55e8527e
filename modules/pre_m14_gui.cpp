// The face of pre_m14: the m14 family's face (modules/face/korAmpFamilyFaces.h),
// the preamp alone.
#include "modules/face/korAmpFamilyFaces.h"
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Face kFace{.module = "pre_m14",
                     .panel = "IDS_PRE_M14_GUI",
                     .background = "pre_m14_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kM14Rows,
                     .enables = kM14Enables,
                     .onReflect = &showM14HighInput};
}  // namespace

KOR_FACE_REGISTER(kFace)
