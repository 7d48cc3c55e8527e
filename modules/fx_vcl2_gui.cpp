// The face of fx_vcl2: per channel a threshold and a gain knob, a VU switch
// and a mode switch (both true at position 0) and a needle on a spring.
// Nothing of this face is sent to the host as automation.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_NEEDLE_1", .kind = Kind::Meter, .parameter = 251, .reflect = kNoReflect, .flags = kSpring},
    {.id = "IDS_NEEDLE_2", .kind = Kind::Meter, .parameter = 252, .reflect = kNoReflect, .flags = kSpring},
    {.id = "IDS_THRESHOLD_1", .parameter = 276, .automate = false, .reflect = 1},
    {.id = "IDS_THRESHOLD_2", .parameter = 277, .automate = false, .reflect = 2},
    {.id = "IDS_GAIN_1", .parameter = 278, .automate = false, .reflect = 3},
    {.id = "IDS_GAIN_2", .parameter = 279, .automate = false, .reflect = 4},
    {.id = "IDS_VU_SWITCH_1", .kind = Kind::KnobSwitch, .parameter = 253, .automate = false, .reflect = 5, .onStep = 0},
    {.id = "IDS_VU_SWITCH_2", .kind = Kind::KnobSwitch, .parameter = 254, .automate = false, .reflect = 6, .onStep = 0},
    {.id = "IDS_MODE_1", .kind = Kind::KnobSwitch, .parameter = 255, .automate = false, .reflect = 7, .onStep = 0},
    {.id = "IDS_MODE_2", .kind = Kind::KnobSwitch, .parameter = 256, .automate = false, .reflect = 8, .onStep = 0},
};

constexpr Face kFace{.module = "fx_vcl2",
                     .panel = "IDS_FX_VCL2_GUI",
                     .background = "fx_vcl2_background.jpg",
                     .rows = kRows,
                     .timer = {.periodMs = 100, .failure = TimerLog::Warning}};
}  // namespace

KOR_FACE_REGISTER(kFace)
