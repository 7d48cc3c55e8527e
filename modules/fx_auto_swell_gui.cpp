// The face of fx_auto_swell: sensitivity, attack, trigger delay (positive
// delays the detector, negative the audio) and the colouring filter's gain.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_SENS", .parameter = 160},
    {.id = "IDS_ATTACK", .parameter = 112},
    {.id = "IDS_DELAY", .parameter = 159},
    {.id = "IDS_MODULATION", .parameter = 161},
};

constexpr Face kFace{.module = "fx_auto_swell", .panel = "IDS_FX_AUTO_SWELL_GUI",
                     .background = "fx_auto_swell_background.jpg", .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
