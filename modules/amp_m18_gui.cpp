// The face of amp_m18: the m18 family's face (modules/face/korAmpFamilyFaces.h)
// with the power section's resonance and presence.
#include "modules/face/korAmpFamilyFaces.h"
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_RESONANCE", .parameter = 261, .reflect = 3},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 3},
};
constexpr auto kRows = joinRows(kM18Rows, kOwn);

constexpr Face kFace{.module = "amp_m18",
                     .panel = "IDS_AMP_M18_GUI",
                     .background = "amp_m18_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kM18Enables};
}  // namespace

KOR_FACE_REGISTER(kFace)
