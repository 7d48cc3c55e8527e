// The face of amp_m16: six knobs, the standard group lower on the face.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_GAIN", .parameter = 0, .reflect = 1},       // preamp gain
    {.id = "IDS_VOLUME", .parameter = 23, .reflect = 2},    // power amp drive
    {.id = "IDS_REVERB", .parameter = 162, .reflect = 6},   // reverb amount, as the knob gives it
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID", .parameter = 245, .reflect = 4},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 5},
};

constexpr Face kFace{.module = "amp_m16",
                     .panel = "IDS_AMP_M16_GUI",
                     .background = "amp_m16_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
