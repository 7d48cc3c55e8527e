// Rows that the amp faces share with the preamp faces of their family.
//
// The m11 family (amp_m11, pre_m11): gain and post level per channel, the
// tone stack, four buttons and the two channel lamps. Every button shows the
// face again: the lamps follow the channel, and bright and crunch, switches
// of the rhythm channel, are enabled only on it.
//
// The m13 family (amp_m13, pre_m13): the level, gain, tone and reverb knobs
// are dials of 1 to 12 over parameters of 0 to 10 (the reverb 0 to 100);
// the output adjust is plain. The two buttons do not redraw the face.
//
// The m14 family (amp_m14, pre_m14): three channels (Clean, Crunch, Ultra)
// chosen by the selector knob or the three select buttons, each a bool of
// the module; the clean channel has no second gain, noise gate or fat
// switch. The fat switch is sent only when it changes the module, without
// automation. The high input button writes a bool the module does not keep:
// a reflect shows it on again, as the module reads no other input.
//
// The m18 family (amp_m18, pre_m18): two channels on one button (on for the
// lead channel, the module's bool being the clean one); the module keeps the
// first gain and the tone stack per channel and answers them for the channel
// it has selected, so the button shows the face again and the knobs then
// show the other channel's values. Bright works on the clean channel, the
// second gain (the lead volume) and both boosts on the lead channel; the
// face enables each only there. The buttons tell the host nothing.
#pragma once
#include "modules/face/korFaceEngine.h"
#include "modules/face/korFaceTable.h"

namespace korFace {

inline constexpr Row kM11Rows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 3},
    {.id = "IDS_LEAD_GAIN", .parameter = 106, .reflect = 3},
    {.id = "IDS_LEAD_POST", .parameter = 23, .reflect = 3},
    {.id = "IDS_RYTHM_GAIN", .parameter = 107, .reflect = 3},
    {.id = "IDS_RYTHM_POST", .parameter = 250, .reflect = 3},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID", .parameter = 245, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 3},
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

inline constexpr EnableRule kM11Enables[] = {
    {.id = "IDS_BRIGHT", .parameter = 180, .equals = 1, .boolean = true},
    {.id = "IDS_CRUNCH", .parameter = 180, .equals = 1, .boolean = true},
};

inline constexpr Row kM13Rows[] = {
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


inline constexpr int32_t kM14HighInput = 4, kM14Ultra = 180, kM14Crunch = 181, kM14Clean = 182, kM14Fat = 183;
inline constexpr int32_t kM14Channels[] = {kM14Clean, kM14Crunch, kM14Ultra};  // selector steps 0, 1, 2

inline constexpr Row kM14Rows[] = {
    // On for the high input: the bool would be the low input.
    {.id = "IDS_HIGH_INPUT", .kind = Kind::Button, .parameter = kM14HighInput, .reflect = 1,
     .flags = kInverse | kReflectAfter},
    // Off selects Ultra; on leaves Ultra with no channel chosen (which plays
    // as Crunch).
    {.id = "IDS_LEAD_CHANNEL", .kind = Kind::Button, .parameter = kM14Ultra, .reflect = kNoReflect,
     .flags = kInverse | kReflectAfter},
    // Two more channel buttons, as the module numbers its bools: the crunch
    // button selects Clean, the bright button Crunch; the host is not told.
    {.id = "IDS_CRUNCH", .kind = Kind::Button, .parameter = kM14Clean, .automate = false, .reflect = kNoReflect,
     .flags = kReflectAfter},
    {.id = "IDS_BRIGHT", .kind = Kind::Button, .parameter = kM14Crunch, .automate = false, .reflect = kNoReflect,
     .flags = kReflectAfter},
    {.id = "IDS_FAT_SWITCH", .kind = Kind::KnobSwitch, .parameter = kM14Fat, .automate = false, .reflect = 3,
     .flags = kOnChange | kReflectAfter, .onStep = 0},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 4},
    {.id = "IDS_FIRST_GAIN", .parameter = 106, .reflect = 4},
    {.id = "IDS_SECOND_GAIN", .parameter = 107, .reflect = 4},
    {.id = "IDS_MASTER", .parameter = 23, .reflect = 4},
    {.id = "IDS_NOISE_GATE", .parameter = 205, .reflect = 4},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 4},
    {.id = "IDS_MID", .parameter = 245, .reflect = 4},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 4},
    {.id = "IDS_CHANNEL", .kind = Kind::Selector, .reflect = 2, .flags = kReflectAfter, .steps = kM14Channels},
    {.id = "IDS_LED_RYTHM", .kind = Kind::Lamp},
    {.id = "IDS_LED_LEAD", .kind = Kind::Lamp},
    {.id = "IDC_SELECT_ULTRA", .kind = Kind::Button, .parameter = kM14Ultra, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
    {.id = "IDC_SELECT_CLEAN", .kind = Kind::Button, .parameter = kM14Clean, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
    {.id = "IDC_SELECT_CRUNCH", .kind = Kind::Button, .parameter = kM14Crunch, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
};

// Off the clean channel only.
inline constexpr EnableRule kM14Enables[] = {
    {.id = "IDS_SECOND_GAIN", .parameter = kM14Clean, .invert = true, .boolean = true},
    {.id = "IDS_NOISE_GATE", .parameter = kM14Clean, .invert = true, .boolean = true},
    {.id = "IDS_FAT_SWITCH", .parameter = kM14Clean, .invert = true, .boolean = true},
};

// The module does not answer the input bool: the button shows the high input.
inline void showM14HighInput(Context& face) {
    bool low = false;
    if (face.host().getBool(kM14HighInput, &low)) return;
    if (Control* c = face.control("IDS_HIGH_INPUT")) c->setButtonState(true);
}

inline constexpr int32_t kM18Clean = 4;

inline constexpr Row kM18Rows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 3},
    {.id = "IDS_FIRST_GAIN", .parameter = 106, .reflect = 3},
    {.id = "IDS_REVERB", .parameter = 162, .reflect = 3},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID", .parameter = 245, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 3},
    {.id = "IDS_BRIGHT", .kind = Kind::Button, .parameter = 19, .automate = false, .reflect = 2},
    {.id = "IDS_CHANNEL", .kind = Kind::Button, .parameter = kM18Clean, .automate = false, .reflect = 1,
     .flags = kInverse | kReflectAfter},
    {.id = "IDS_SECOND_GAIN", .parameter = 107, .reflect = 3},
    {.id = "IDS_VOLUME_BOOST", .kind = Kind::Button, .parameter = 20, .automate = false, .reflect = 2},
    {.id = "IDS_GAIN_BOOST", .kind = Kind::Button, .parameter = 21, .automate = false, .reflect = 2},
};

inline constexpr EnableRule kM18Enables[] = {
    {.id = "IDS_BRIGHT", .parameter = kM18Clean, .boolean = true},
    {.id = "IDS_SECOND_GAIN", .parameter = kM18Clean, .invert = true, .boolean = true},
    {.id = "IDS_VOLUME_BOOST", .parameter = kM18Clean, .invert = true, .boolean = true},
    {.id = "IDS_GAIN_BOOST", .parameter = kM18Clean, .invert = true, .boolean = true},
};

}  // namespace korFace
