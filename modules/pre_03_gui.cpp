// The face of pre_03: two gains, the tone stack, the output level and the
// tremolo's depth and speed. Its button group stands 40 pixels to the left;
// switching the module on or off shows the module again.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
    {.id = "IDS_GAIN2", .parameter = 107, .reflect = 0},
    {.id = "IDS_TREMOLO_DEPTH", .parameter = 166, .reflect = 3},
    {.id = "IDS_TREMOLO_SPEED", .parameter = 167, .reflect = 3},
};
constexpr auto kRows = joinRows(kPreampTone, kPreampOutput, kOwn);

constexpr Face kFace{.module = "pre_03",
                     .panel = "IDS_PRE_03_GUI",
                     .background = "pre_03_background.jpg",
                     .group = {GroupRule::Fixed, 634, 5},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
