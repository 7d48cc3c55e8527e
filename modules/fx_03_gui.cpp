// The face of fx_03: seven knobs over the sweep, the loop and the colour
// filter, and the two sweep-shape buttons of one bool (true: sine).
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_FROM_FREQ", .parameter = 29},
    {.id = "IDS_TO_FREQ", .parameter = 30},
    {.id = "IDS_RATE", .parameter = 31},
    {.id = "IDS_FEEDBACK", .parameter = 142},
    {.id = "IDS_DEPTH", .parameter = 144},
    {.id = "IDS_COLORING_AMOUNT", .parameter = 163},
    {.id = "IDS_STEREO", .parameter = 145},
    {.id = "IDS_SINE", .kind = Kind::Radio, .parameter = 185, .flags = kReadsBool, .value = 1},
    {.id = "IDS_RAMP", .kind = Kind::Radio, .parameter = 185, .flags = kReadsBool, .value = 0},
};

constexpr Face kFace{.module = "fx_03", .panel = "IDS_FX_03_GUI", .background = "fx_03_background.jpg", .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
