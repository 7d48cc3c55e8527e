// The face of fx_tremolo: speed and depth, the rising and falling speeds of
// the digital wave (sent without automation, usable only in the digital
// mode of a running module) and the valve / digital pair of one bool
// (true: valve, sent without automation). Switching the module on shows
// the mode again, so the wave knobs stay off in the valve mode.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_SPEED", .parameter = 167},
    {.id = "IDS_DEPTH", .parameter = 166},
    {.id = "IDS_UP", .parameter = 187, .automate = false},
    {.id = "IDS_DOWN", .parameter = 188, .automate = false},
    {.id = "IDS_TUBE", .kind = Kind::Radio, .parameter = 185, .automate = false, .flags = kReadsBool, .value = 1},
    {.id = "IDS_DIGITAL", .kind = Kind::Radio, .parameter = 185, .automate = false, .flags = kReadsBool, .value = 0},
};
constexpr EnableRule kEnables[] = {
    {.id = "IDS_UP", .parameter = 185, .equals = 0, .boolean = true},
    {.id = "IDS_DOWN", .parameter = 185, .equals = 0, .boolean = true},
};

constexpr Face kFace{.module = "fx_tremolo", .panel = "IDS_FX_TREMOLO_GUI", .background = "fx_tremolo_background.jpg",
                     .reflectOnEnable = true, .rows = kRows, .enables = kEnables};
}  // namespace

KOR_FACE_REGISTER(kFace)
