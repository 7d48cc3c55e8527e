// The face of vibrato: speed, depth, the fade-in delay after each attack and
// the valve / digital pair of one bool (true: valve). The mode goes to the
// module without automation; switching the module on shows it again.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_SPEED", .parameter = 143},
    {.id = "IDS_DEPTH", .parameter = 144},
    {.id = "IDS_DELAY", .parameter = 189},
    {.id = "IDS_TUBE", .kind = Kind::Radio, .parameter = 185, .automate = false, .flags = kReadsBool, .value = 1},
    {.id = "IDS_DIGITAL", .kind = Kind::Radio, .parameter = 185, .automate = false, .flags = kReadsBool, .value = 0},
};

constexpr Face kFace{.module = "vibrato", .panel = "IDS_VIBRATO_GUI", .background = "vibrato_background.jpg",
                     .reflectOnEnable = true, .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
