// The face of pre_m18: the m18 family's face (modules/face/korAmpFamilyFaces.h),
// the preamp alone. Its channel button shows the face again, never writing
// one channel's knobs into the other's: a reflect sends nothing.
#include "modules/face/korAmpFamilyFaces.h"
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Face kFace{.module = "pre_m18",
                     .panel = "IDS_PRE_M18_GUI",
                     .background = "pre_m18_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kM18Rows,
                     .enables = kM18Enables};
}  // namespace

KOR_FACE_REGISTER(kFace)
