// The face of ped_qmb04: the two gain stages, level, mix and the feedback
// between the stages.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_PRE_GAIN", .parameter = 234, .reflect = 1},
    {.id = "IDS_POST_GAIN", .parameter = 235, .reflect = 2},
    {.id = "IDS_LEVEL", .parameter = 236, .reflect = 3},
    {.id = "IDS_MIX", .parameter = 241, .reflect = 4},
    {.id = "IDS_FEEDBACK", .parameter = 233, .reflect = 5},
};

constexpr Face kFace{.module = "ped_qmb04", .panel = "IDS_PED_QMB04_GUI", .background = "ped_qmb04_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
