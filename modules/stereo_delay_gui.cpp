// The face of stereo_delay: time and level of each side and the ambiance
// button.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_DELAY_LEFT", .parameter = 140, .reflect = 1},
    {.id = "IDS_DELAY_RIGHT", .parameter = 232, .reflect = 2},
    {.id = "IDS_LEVEL_LEFT", .parameter = 129, .reflect = 3},
    {.id = "IDS_LEVEL_RIGHT", .parameter = 130, .reflect = 4},
    {.id = "IDS_AMBIANCE", .kind = Kind::Button, .parameter = 19, .reflect = 5},
};

constexpr Face kFace{.module = "stereo_delay",
                     .panel = "IDS_STEREO_DELAY_GUI",
                     .background = "stereo_delay_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
