// The face of pre_01: gain (0, where the others' first gain is 106), the
// tone stack and the output level.
#include "modules/face/korFacePanel.h"
#include "modules/face/korPreampPowerFaces.h"

namespace {
using namespace korFace;

constexpr Row kOwn[] = {
    {.id = "IDS_GAIN", .parameter = 0, .reflect = 0},
};
constexpr auto kRows = joinRows(kPreampTone, kPreampOutput, kOwn);

constexpr Face kFace{.module = "pre_01",
                     .panel = "IDS_PRE_01_GUI",
                     .background = "pre_01_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
