// The face of amp_m17: three channels (Clean, Crunch, Ultra) chosen by the
// selector knob or the three select buttons, each a bool of the module. On
// the clean channel the first gain is the channel's volume and the second
// gain has no use: the film-strip knobs carry their names and the second is
// disabled there.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr int32_t kUltra = 180, kCrunch = 181, kClean = 182;
constexpr int32_t kChannels[] = {kClean, kCrunch, kUltra};  // selector steps 0, 1, 2
constexpr const char* kFirstNames[] = {"GAIN", "VOLUME"};    // by the clean bool
constexpr const char* kSecondNames[] = {"VOLUME", ""};

constexpr Row kRows[] = {
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 3},
    {.id = "IDS_FIRST_GAIN", .parameter = 106, .reflect = 3},
    {.id = "IDS_FIRST_GAIN", .kind = Kind::Label, .parameter = kClean, .reflect = 4, .flags = kReadsBool,
     .texts = kFirstNames},
    {.id = "IDS_SECOND_GAIN", .parameter = 107, .reflect = 3},
    {.id = "IDS_SECOND_GAIN", .kind = Kind::Label, .parameter = kClean, .reflect = 4, .flags = kReadsBool,
     .texts = kSecondNames},
    {.id = "IDS_MASTER", .parameter = 23, .reflect = 3},
    {.id = "IDS_BASS", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID", .parameter = 245, .reflect = 3},
    {.id = "IDS_TREBLE", .parameter = 246, .reflect = 3},
    {.id = "IDS_CHANNEL", .kind = Kind::Selector, .reflect = 2, .flags = kReflectAfter, .steps = kChannels},
    {.id = "IDC_SELECT_ULTRA", .kind = Kind::Button, .parameter = kUltra, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
    {.id = "IDC_SELECT_CLEAN", .kind = Kind::Button, .parameter = kClean, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
    {.id = "IDC_SELECT_CRUNCH", .kind = Kind::Button, .parameter = kCrunch, .reflect = kNoReflect,
     .flags = kConstantTrue | kReflectAfter},
};

constexpr EnableRule kEnables[] = {
    {.id = "IDS_SECOND_GAIN", .parameter = kClean, .invert = true, .boolean = true},
};

constexpr Face kFace{.module = "amp_m17",
                     .panel = "IDS_AMP_M17_GUI",
                     .background = "amp_m17_background.jpg",
                     .group = {GroupRule::SetY, 0, 58},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kEnables};
}  // namespace

KOR_FACE_REGISTER(kFace)
