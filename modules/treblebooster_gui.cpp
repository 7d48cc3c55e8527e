// The face of treblebooster: boost, cool and noise control.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_GAIN", .parameter = 149, .reflect = 1},
    {.id = "IDS_COOL1", .parameter = 154, .reflect = 2},
    {.id = "IDS_NOISE_CONTROL", .parameter = 205, .reflect = 3},
};

constexpr Face kFace{.module = "treblebooster", .panel = "IDS_TREBLEBOOSTER_GUI",
                     .background = "treblebooster_background.jpg", .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
