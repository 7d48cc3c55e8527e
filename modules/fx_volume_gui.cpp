// The face of fx_volume: nine knobs over the two colouring stages, the
// enhancer, the mix and the reverb.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_DEPTH1", .parameter = 144},
    {.id = "IDS_COLORING_AMOUNT1", .parameter = 163},
    {.id = "IDS_DEPTH2", .parameter = 165},
    {.id = "IDS_COLORING_AMOUNT2", .parameter = 164},
    {.id = "IDS_ENHANCER_FREQ", .parameter = 127},
    {.id = "IDS_ENHANCER_DELAY", .parameter = 128},
    {.id = "IDS_MIX", .parameter = 141},
    {.id = "IDS_REVERB_LENGTH", .parameter = 24},
    {.id = "IDS_REVERB_AMOUNT", .parameter = 162},
};

constexpr Face kFace{.module = "fx_volume",
                     .panel = "IDS_FX_VOLUME_GUI",
                     .background = "fx_volume_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
