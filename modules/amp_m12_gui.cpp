// The face of amp_m12: one set of knobs for both channels (the module
// answers them for the channel it has selected), the channel button with
// its lamp and name, and bright and crunch with their captions, enabled only
// on the rhythm channel. Every button shows the face again.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr const char* kChannelNames[] = {"LEAD", "RHYTHM"};  // by the rhythm bool

constexpr Row kRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 3},
    {.id = "IDS_PRE", .parameter = 106, .reflect = 3},
    {.id = "IDS_POST", .parameter = 23, .reflect = 3},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID", .parameter = 245, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 3},
    {.id = "IDS_RESONANCE", .parameter = 261, .reflect = 3},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 3},
    // On for the lead channel: the module's bool is the rhythm channel.
    {.id = "IDS_LEAD_CHANNEL", .kind = Kind::Button, .parameter = 180, .reflect = 1,
     .flags = kInverse | kReflectAfter},
    {.id = "IDS_BRIGHT", .kind = Kind::Button, .parameter = 181, .automate = false, .reflect = 1,
     .flags = kReflectAfter},
    {.id = "IDS_CRUNCH", .kind = Kind::Button, .parameter = 182, .automate = false, .reflect = 1,
     .flags = kReflectAfter},
    {.id = "IDS_LED_CHANNEL", .kind = Kind::Lamp, .parameter = 180, .reflect = 2, .onPicture = "M11_green_on.png",
     .offPicture = "M11_red_on.png"},
    {.id = "IDS_SAY_CHANNEL", .kind = Kind::Label, .parameter = 180, .reflect = 2, .flags = kReadsBool,
     .texts = kChannelNames},
    {.id = "IDS_LABEL_CRUNCH", .kind = Kind::Label},
    {.id = "IDS_LABEL_BRIGHT", .kind = Kind::Label},
};

constexpr EnableRule kEnables[] = {
    {.id = "IDS_BRIGHT", .parameter = 180, .equals = 1, .boolean = true},
    {.id = "IDS_CRUNCH", .parameter = 180, .equals = 1, .boolean = true},
    {.id = "IDS_LABEL_CRUNCH", .parameter = 180, .equals = 1, .boolean = true},
    {.id = "IDS_LABEL_BRIGHT", .parameter = 180, .equals = 1, .boolean = true},
};

constexpr Face kFace{.module = "amp_m12",
                     .panel = "IDS_AMP_M12_GUI",
                     .background = "amp_m12_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kEnables};
}  // namespace

KOR_FACE_REGISTER(kFace)
