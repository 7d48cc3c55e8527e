// The face of amp_m11: gain and post level per channel, the shared tone
// stack, four buttons and the two channel lamps. Every button shows the face
// again: the lamps follow the channel, and bright and crunch, switches of
// the rhythm channel, are enabled only on it.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 3},
    {.id = "IDS_LEAD_GAIN", .parameter = 106, .reflect = 3},
    {.id = "IDS_LEAD_POST", .parameter = 23, .reflect = 3},
    {.id = "IDS_RYTHM_GAIN", .parameter = 107, .reflect = 3},
    {.id = "IDS_RYTHM_POST", .parameter = 250, .reflect = 3},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID", .parameter = 245, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 3},
    {.id = "IDS_RESONANCE", .parameter = 261, .reflect = 3},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 3},
    // On for the high input: the module's bool is the low input.
    {.id = "IDS_HIGH_INPUT", .kind = Kind::Button, .parameter = 4, .reflect = 1, .flags = kInverse | kReflectAfter},
    // On for the lead channel: the module's bool is the rhythm channel.
    {.id = "IDS_LEAD_CHANNEL", .kind = Kind::Button, .parameter = 180, .reflect = 1,
     .flags = kInverse | kReflectAfter},
    {.id = "IDS_BRIGHT", .kind = Kind::Button, .parameter = 181, .automate = false, .reflect = 1,
     .flags = kReflectAfter},
    {.id = "IDS_CRUNCH", .kind = Kind::Button, .parameter = 182, .automate = false, .reflect = 1,
     .flags = kReflectAfter},
    {.id = "IDS_LED_RYTHM", .kind = Kind::Lamp, .parameter = 180, .reflect = 2, .onPicture = "M11_green_on.png",
     .offPicture = "M11_green_off.png"},
    {.id = "IDS_LED_LEAD", .kind = Kind::Lamp, .parameter = 180, .reflect = 2, .flags = kInverse,
     .onPicture = "M11_red_on.png", .offPicture = "M11_red_off.png"},
};

constexpr EnableRule kEnables[] = {
    {.id = "IDS_BRIGHT", .parameter = 180, .equals = 1, .boolean = true},
    {.id = "IDS_CRUNCH", .parameter = 180, .equals = 1, .boolean = true},
};

constexpr Face kFace{.module = "amp_m11",
                     .panel = "IDS_AMP_M11_GUI",
                     .background = "amp_m11_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kEnables};
}  // namespace

KOR_FACE_REGISTER(kFace)
