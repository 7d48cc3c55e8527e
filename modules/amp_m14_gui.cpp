// The face of amp_m14: three channels (Clean, Crunch, Ultra) chosen by the
// selector knob or the three select buttons, each a bool of the module; the
// clean channel has no second gain, noise gate or fat switch. The fat switch
// is sent only when it changes the module, without automation. The high
// input button writes a bool the module does not keep: a reflect shows it on
// again, as the module reads no other input.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr int32_t kHighInput = 4, kUltra = 180, kCrunch = 181, kClean = 182, kFat = 183;
constexpr int32_t kChannels[] = {kClean, kCrunch, kUltra};  // selector steps 0, 1, 2

constexpr Row kRows[] = {
    // On for the high input: the bool would be the low input.
    {.id = "IDS_HIGH_INPUT", .kind = Kind::Button, .parameter = kHighInput, .reflect = 1,
     .flags = kInverse | kReflectAfter},
    // Off selects Ultra; on leaves Ultra with no channel chosen (which plays
    // as Crunch).
    {.id = "IDS_LEAD_CHANNEL", .kind = Kind::Button, .parameter = kUltra, .reflect = kNoReflect,
     .flags = kInverse | kReflectAfter},
    // Two more channel buttons, as the module numbers its bools: the crunch
    // button selects Clean, the bright button Crunch; the host is not told.
    {.id = "IDS_CRUNCH", .kind = Kind::Button, .parameter = kClean, .automate = false, .reflect = kNoReflect,
     .flags = kReflectAfter},
    {.id = "IDS_BRIGHT", .kind = Kind::Button, .parameter = kCrunch, .automate = false, .reflect = kNoReflect,
     .flags = kReflectAfter},
    {.id = "IDS_FAT_SWITCH", .kind = Kind::KnobSwitch, .parameter = kFat, .automate = false, .reflect = 3,
     .flags = kOnChange | kReflectAfter, .onStep = 0},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 4},
    {.id = "IDS_FIRST_GAIN", .parameter = 106, .reflect = 4},
    {.id = "IDS_SECOND_GAIN", .parameter = 107, .reflect = 4},
    {.id = "IDS_MASTER", .parameter = 23, .reflect = 4},
    {.id = "IDS_NOISE_GATE", .parameter = 205, .reflect = 4},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 4},
    {.id = "IDS_MID", .parameter = 245, .reflect = 4},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 4},
    {.id = "IDS_RESONANCE", .parameter = 261, .reflect = 4},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 4},
    {.id = "IDS_CHANNEL", .kind = Kind::Selector, .reflect = 2, .flags = kReflectAfter, .steps = kChannels},
    {.id = "IDS_LED_RYTHM", .kind = Kind::Lamp},
    {.id = "IDS_LED_LEAD", .kind = Kind::Lamp},
    {.id = "IDC_SELECT_ULTRA", .kind = Kind::Button, .parameter = kUltra, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
    {.id = "IDC_SELECT_CLEAN", .kind = Kind::Button, .parameter = kClean, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
    {.id = "IDC_SELECT_CRUNCH", .kind = Kind::Button, .parameter = kCrunch, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
};

// Off the clean channel only.
constexpr EnableRule kEnables[] = {
    {.id = "IDS_SECOND_GAIN", .parameter = kClean, .invert = true, .boolean = true},
    {.id = "IDS_NOISE_GATE", .parameter = kClean, .invert = true, .boolean = true},
    {.id = "IDS_FAT_SWITCH", .parameter = kClean, .invert = true, .boolean = true},
};

// The module does not answer the input bool: the button shows the high input.
void showHighInput(Context& face) {
    bool low = false;
    if (face.host().getBool(kHighInput, &low)) return;
    if (Control* c = face.control("IDS_HIGH_INPUT")) c->setButtonState(true);
}

constexpr Face kFace{.module = "amp_m14",
                     .panel = "IDS_AMP_M14_GUI",
                     .background = "amp_m14_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kEnables,
                     .onReflect = &showHighInput};
}  // namespace

KOR_FACE_REGISTER(kFace)
