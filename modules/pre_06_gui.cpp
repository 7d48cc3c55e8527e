// The face of pre_06: two gains, the output level and the tone stack, whose
// knobs have ids of their own (IDS_BASS ...) for the same parameters.
// Switching the module on or off shows the module again.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID", .parameter = 245, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 3},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
    {.id = "IDS_GAIN2", .parameter = 107, .reflect = 0},
};
constexpr auto kRows = joinRows(kPreampOutput, kOwn);

constexpr Face kFace{.module = "pre_06",
                     .panel = "IDS_PRE_06_GUI",
                     .background = "pre_06_background.jpg",
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
