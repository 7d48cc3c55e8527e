// The face of chorus: seven knobs over the two voices.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

// Describes the chorus panel as constant data, one row per knob tying a label id to a parameter
// number, and registers it.
constexpr Row kRows[] = {
    {.id = "IDS_DELAY", .parameter = 140},
    {.id = "IDS_MIX", .parameter = 141},
    {.id = "IDS_FEEDBACK", .parameter = 142},
    {.id = "IDS_SPEED", .parameter = 143},
    {.id = "IDS_DEPTH", .parameter = 144},
    {.id = "IDS_WIDTH", .parameter = 145},
    {.id = "IDS_COLORING", .parameter = 146},
};

// The module string equals kName in chorus_traits; change both together.
constexpr Face kFace{.module = "chorus", .panel = "IDS_CHORUS_GUI", .background = "chorus_background.jpg", .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
