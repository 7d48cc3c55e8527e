// The face of ped_qmb03: gain, turbo, tone, level, sag and mix (sag is
// shown right after turbo).
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_GAIN", .parameter = 234, .reflect = 1},
    {.id = "IDS_TURBO", .parameter = 235, .reflect = 2},
    {.id = "IDS_TONE", .parameter = 240, .reflect = 4},
    {.id = "IDS_LEVEL", .parameter = 236, .reflect = 5},
    {.id = "IDS_SAG", .parameter = 154, .reflect = 3},
    {.id = "IDS_MIX", .parameter = 241, .reflect = 6},
};

constexpr Face kFace{.module = "ped_qmb03", .panel = "IDS_PED_QMB03_GUI", .background = "ped_qmb03_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
