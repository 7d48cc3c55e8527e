// The face of pre_04: gain, bass and treble (no mid), the output level and
// the deep switch, on at its first position. Switching the module on or off
// shows the module again.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_EQ_BASS", .parameter = 244, .reflect = 1},
    {.id = "IDS_EQ_TREBLE", .parameter = 246, .reflect = 1},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
    {.id = "IDS_DEEPSWITCH", .kind = Kind::KnobSwitch, .parameter = 19, .reflect = 3, .onStep = 0},
};
constexpr auto kRows = joinRows(kPreampOutput, kOwn);

constexpr Face kFace{.module = "pre_04",
                     .panel = "IDS_PRE_04_GUI",
                     .background = "pre_04_background.jpg",
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
