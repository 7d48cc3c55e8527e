// The face of amp_m15: three gains, volume and master, the tone stack with
// two presences, the reverb (a tenth of its parameter on the knob) and three
// switches; clean and boost are on at their first position, bright at its
// second. Moving a switch does not redraw the face.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr uint16_t kSwitch = kKnobRuleStep | kExactStep;

constexpr Row kRows[] = {
    {.id = "IDS_MASTERVOLUME", .parameter = 23, .reflect = 6},
    {.id = "IDS_VOLUME", .parameter = 0, .reflect = 1},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 1},
    {.id = "IDS_LEADPRESENCE", .parameter = 266, .reflect = 1},
    {.id = "IDS_GAINTRIM", .parameter = 106, .reflect = 6},
    {.id = "IDS_GAIN", .parameter = 107, .reflect = 1},
    {.id = "IDS_REVERB", .parameter = 162, .reflect = 7, .scale = 10.0f},
    {.id = "IDS_GAINLEVEL", .parameter = 108, .reflect = 1},
    {.id = "IDS_CLEANCHANNEL", .kind = Kind::KnobSwitch, .parameter = 4, .reflect = 4, .flags = kSwitch, .onStep = 0},
    {.id = "IDS_BRIGHT", .kind = Kind::KnobSwitch, .parameter = 20, .reflect = 3, .flags = kSwitch, .onStep = 1},
    {.id = "IDS_BOOST", .kind = Kind::KnobSwitch, .parameter = 19, .reflect = 2, .flags = kSwitch, .onStep = 0},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 5},
    {.id = "IDS_MID", .parameter = 245, .reflect = 5},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 5},
};

constexpr Face kFace{.module = "amp_m15",
                     .panel = "IDS_AMP_M15_GUI",
                     .background = "amp_m15_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
