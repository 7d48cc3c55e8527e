// The face of pre_02: the valve and diode gains, the tone stack and the
// volume, which is the preamp's output level (249).
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
    {.id = "IDS_GAIN2", .parameter = 107, .reflect = 0},
    {.id = "IDS_VOLUME", .parameter = 249, .reflect = 2},
};
constexpr auto kRows = joinRows(kPreampTone, kOwn);

constexpr Face kFace{.module = "pre_02",
                     .panel = "IDS_PRE_02_GUI",
                     .background = "pre_02_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
