// The face of amp_m14: the m14 family's face (modules/face/korAmpFamilyFaces.h)
// with the power section's resonance and presence.
#include "modules/face/korAmpFamilyFaces.h"
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_RESONANCE", .parameter = 261, .reflect = 4},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 4},
};
constexpr auto kRows = joinRows(kM14Rows, kOwn);

constexpr Face kFace{.module = "amp_m14",
                     .panel = "IDS_AMP_M14_GUI",
                     .background = "amp_m14_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kM14Enables,
                     .onReflect = &showM14HighInput};
}  // namespace

KOR_FACE_REGISTER(kFace)
