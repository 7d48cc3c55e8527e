// The face of pre_08: gain, the tone stack, presence and the output level.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 3},
};
constexpr auto kRows = joinRows(kPreampTone, kPreampOutput, kOwn);

constexpr Face kFace{.module = "pre_08",
                     .panel = "IDS_PRE_08_GUI",
                     .background = "pre_08_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
