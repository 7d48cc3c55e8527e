// The face of amp_08: amp_05's knobs and three switches true at their first
// position, shown on the bare step: the channel (the module keeps bass,
// middle and treble per channel, so the face shows them again after it), and
// deep and bright, each usable on one channel only, as is the middle.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr int32_t kChannel = 4;

constexpr Row kRows[] = {
    {.id = "IDS_EQ_BASS", .parameter = 244, .reflect = 1},
    {.id = "IDS_EQ_MID", .parameter = 245, .reflect = 1},
    {.id = "IDS_EQ_TREBLE", .parameter = 246, .reflect = 1},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 1},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
    {.id = "IDS_CHANNELSWITCH", .kind = Kind::KnobSwitch, .parameter = kChannel, .reflect = 2,
     .flags = kExactStep | kReflectAfter, .onStep = 0},
    {.id = "IDS_DEEPSWITCH", .kind = Kind::KnobSwitch, .parameter = 19, .reflect = 3, .flags = kExactStep, .onStep = 0},
    {.id = "IDS_BRIGHTSWITCH", .kind = Kind::KnobSwitch, .parameter = 20, .reflect = 3, .flags = kExactStep,
     .onStep = 0},
};

// Deep on the channel of bool 4 false; bright and the middle on bool 4 true.
constexpr EnableRule kEnables[] = {
    {.id = "IDS_DEEPSWITCH", .parameter = kChannel, .invert = true, .boolean = true},
    {.id = "IDS_BRIGHTSWITCH", .parameter = kChannel, .boolean = true},
    {.id = "IDS_EQ_MID", .parameter = kChannel, .boolean = true},
};

constexpr Face kFace{.module = "amp_08",
                     .panel = "IDS_AMP_08_GUI",
                     .background = "amp_08_background.jpg",
                     .group = {GroupRule::SetY, 0, 52},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kEnables};
}  // namespace

KOR_FACE_REGISTER(kFace)
