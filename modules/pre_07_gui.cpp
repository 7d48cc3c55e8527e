// The face of pre_07: gain, the tone stack and the output level.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
};
constexpr auto kRows = joinRows(kPreampTone, kPreampOutput, kOwn);

constexpr Face kFace{.module = "pre_07",
                     .panel = "IDS_PRE_07_GUI",
                     .background = "pre_07_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
