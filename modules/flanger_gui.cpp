// The face of flanger: seven knobs over the two voice pairs and the output.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_DELAY", .parameter = 140},
    {.id = "IDS_FEEDBACK", .parameter = 142},
    {.id = "IDS_SPEED", .parameter = 143},
    {.id = "IDS_DEPTH", .parameter = 144},
    {.id = "IDS_MIX", .parameter = 141},
    {.id = "IDS_MIX2", .parameter = 203},
    {.id = "IDS_OUTPUT", .parameter = 113},
};

constexpr Face kFace{.module = "flanger", .panel = "IDS_FLANGER_GUI", .background = "flanger_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
