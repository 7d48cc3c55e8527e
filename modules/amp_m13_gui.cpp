// The face of amp_m13: its level, gain, tone and reverb knobs are dials of
// 1 to 12 over parameters of 0 to 10 (the reverb 0 to 100); the output
// adjust is plain. The two buttons do not redraw the face, and switching
// the module on or off only enables or disables the controls.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_NORMAL", .parameter = 106, .reflect = 2, .law = Law::Dial12},
    // On for the gain channel: the module's bool is the clean channel.
    {.id = "IDS_GAIN_CHANNEL", .kind = Kind::Button, .parameter = 4, .reflect = 1, .flags = kInverse},
    {.id = "IDS_BOOST", .kind = Kind::Button, .parameter = 180, .reflect = 0},
    {.id = "IDS_PRE", .parameter = 107, .reflect = 2, .law = Law::Dial12},
    {.id = "IDS_POST", .parameter = 250, .reflect = 2, .law = Law::Dial12},
    {.id = "IDS_REVERB", .parameter = 162, .reflect = 2, .scale = 10.0f, .law = Law::Dial12},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 2, .law = Law::Dial12},
    {.id = "IDS_MID", .parameter = 245, .reflect = 2, .law = Law::Dial12},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 2, .law = Law::Dial12},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 3},
};

constexpr Face kFace{.module = "amp_m13",
                     .panel = "IDS_AMP_M13_GUI",
                     .background = "amp_m13_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
