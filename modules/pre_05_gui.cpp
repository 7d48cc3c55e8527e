// The face of pre_05: gain, the tone stack, the output level and the bright
// switch, on at its first position. Switching the module on or off shows
// the module again.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
    {.id = "IDS_BRIGHTSWITCH", .kind = Kind::KnobSwitch, .parameter = 20, .reflect = 3, .onStep = 0},
};
constexpr auto kRows = joinRows(kPreampTone, kPreampOutput, kOwn);

constexpr Face kFace{.module = "pre_05",
                     .panel = "IDS_PRE_05_GUI",
                     .background = "pre_05_background.jpg",
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
