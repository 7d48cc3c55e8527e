// The face of amp_10: two gains, master, presence, tone and output adjust;
// its tone knobs send the plain tone parameters 1 to 3 and its master the
// power amp drive.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_BASS", .parameter = 1, .reflect = 2},
    {.id = "IDS_MID", .parameter = 2, .reflect = 2},
    {.id = "IDS_TREBLE", .parameter = 3, .reflect = 2},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 1},
    {.id = "IDS_GAIN2", .parameter = 107, .reflect = 1},
    {.id = "IDS_PRESENCE", .parameter = 199, .reflect = 2},
    {.id = "IDS_MASTER", .parameter = 23, .reflect = 1},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
};

constexpr Face kFace{.module = "amp_10",
                     .panel = "IDS_AMP_10_GUI",
                     .background = "amp_10_background.jpg",
                     .group = {GroupRule::SetY, 0, 57},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
