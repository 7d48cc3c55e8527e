// The face of amp_m18: two channels on one button (on for the lead channel,
// the module's bool being the clean one). Bright works on the clean channel,
// the second gain (the lead volume) and both boosts on the lead channel;
// the face enables each only there. The buttons tell the host nothing.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr int32_t kClean = 4;

constexpr Row kRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 3},
    {.id = "IDS_FIRST_GAIN", .parameter = 106, .reflect = 3},
    {.id = "IDS_RESONANCE", .parameter = 261, .reflect = 3},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 3},
    {.id = "IDS_REVERB", .parameter = 162, .reflect = 3},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID", .parameter = 245, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 3},
    {.id = "IDS_BRIGHT", .kind = Kind::Button, .parameter = 19, .automate = false, .reflect = 2},
    {.id = "IDS_CHANNEL", .kind = Kind::Button, .parameter = kClean, .automate = false, .reflect = 1,
     .flags = kInverse | kReflectAfter},
    {.id = "IDS_SECOND_GAIN", .parameter = 107, .reflect = 3},
    {.id = "IDS_VOLUME_BOOST", .kind = Kind::Button, .parameter = 20, .automate = false, .reflect = 2},
    {.id = "IDS_GAIN_BOOST", .kind = Kind::Button, .parameter = 21, .automate = false, .reflect = 2},
};

constexpr EnableRule kEnables[] = {
    {.id = "IDS_BRIGHT", .parameter = kClean, .boolean = true},
    {.id = "IDS_SECOND_GAIN", .parameter = kClean, .invert = true, .boolean = true},
    {.id = "IDS_VOLUME_BOOST", .parameter = kClean, .invert = true, .boolean = true},
    {.id = "IDS_GAIN_BOOST", .parameter = kClean, .invert = true, .boolean = true},
};

constexpr Face kFace{.module = "amp_m18",
                     .panel = "IDS_AMP_M18_GUI",
                     .background = "amp_m18_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kEnables};
}  // namespace

KOR_FACE_REGISTER(kFace)
