// The face of amp_m21: three channels (a selector each, channel 1 without a
// gain of its own), two masters, the mid-cut section and three switches. The
// selectors share the channel int: the active one stands at step 1, locked.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_CHANNEL1_SELECT", .kind = Kind::Selector, .parameter = 274, .reflect = 5, .flags = kChannel, .value = 0},
    {.id = "IDS_CHANNEL1_VOLUME", .parameter = 106, .reflect = 1},
    {.id = "IDS_BASS1", .parameter = 244, .reflect = 1},
    {.id = "IDS_MID1", .parameter = 245, .reflect = 1},
    {.id = "IDS_TREBLE1", .parameter = 246, .reflect = 1},
    {.id = "IDS_CHANNEL2_SELECT", .kind = Kind::Selector, .parameter = 274, .reflect = 5, .flags = kChannel, .value = 1},
    {.id = "IDS_CHANNEL2_GAIN", .parameter = 107, .reflect = 2},
    {.id = "IDS_CHANNEL2_VOLUME", .parameter = 272, .reflect = 2},
    {.id = "IDS_BASS2", .parameter = 263, .reflect = 2},
    {.id = "IDS_MID2", .parameter = 264, .reflect = 2},
    {.id = "IDS_TREBLE2", .parameter = 265, .reflect = 2},
    {.id = "IDS_PLUSMINUS", .kind = Kind::KnobSwitch, .parameter = 20, .reflect = 4},
    {.id = "IDS_CHANNEL3_SELECT", .kind = Kind::Selector, .parameter = 274, .reflect = 5, .flags = kChannel, .value = 2},
    {.id = "IDS_CHANNEL3_GAIN", .parameter = 108, .reflect = 3},
    {.id = "IDS_CHANNEL3_VOLUME", .parameter = 273, .reflect = 3},
    {.id = "IDS_BASS3", .parameter = 267, .reflect = 3},
    {.id = "IDS_MID3", .parameter = 268, .reflect = 3},
    {.id = "IDS_TREBLE3", .parameter = 269, .reflect = 3},
    {.id = "IDS_MIDCUT_LEVEL", .parameter = 154, .reflect = 3},
    {.id = "IDS_MIDCUT_INTENSITY", .parameter = 155, .reflect = 3},
    {.id = "IDS_MIDCUT_SELECT", .kind = Kind::KnobSwitch, .parameter = 19, .reflect = 4},
    {.id = "IDS_MASTER1", .parameter = 23, .reflect = 3},
    {.id = "IDS_MASTER2", .parameter = 250, .reflect = 3},
    {.id = "IDS_DEEP", .parameter = 261, .reflect = 3},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 3},
    {.id = "IDS_VOLUME_SELECT", .kind = Kind::KnobSwitch, .parameter = 21, .reflect = 4},
    // Shown again on a program load like every other knob.
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 3},
};

constexpr Face kFace{.module = "amp_m21",
                     .panel = "IDS_AMP_M21_GUI",
                     .background = "amp_m21_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
