// The face of amp_07: seven knobs and the five voicing buttons. The module
// keeps one mode (three of its OR channel, two of its RED channel) and
// answers each button's bool: a press sends the button's state and the face
// shows all five again, so they act as one set; the knobs then show the
// channel of the mode. Presence is disabled in the modern OR mode.
#include "modules/face/korFacePanel.h"
#include "primitives/sessionlog/korLog.h"

namespace {
using namespace korFace;

constexpr int32_t kModern = 182;

constexpr Row kRows[] = {
    {.id = "IDS_EQ_BASS", .parameter = 244, .reflect = 1},
    {.id = "IDS_EQ_MID", .parameter = 245, .reflect = 1},
    {.id = "IDS_EQ_TREBLE", .parameter = 246, .reflect = 1},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 1},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 1},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 1},
    {.id = "IDS_OR_NORM", .kind = Kind::Button, .parameter = 180, .reflect = 2, .flags = kReflectAfter},
    {.id = "IDS_OR_CLN", .kind = Kind::Button, .parameter = 181, .reflect = 2, .flags = kReflectAfter},
    {.id = "IDS_OR_MOD", .kind = Kind::Button, .parameter = kModern, .reflect = 2, .flags = kReflectAfter},
    {.id = "IDS_RED_NORM", .kind = Kind::Button, .parameter = 183, .reflect = 2, .flags = kReflectAfter},
    {.id = "IDS_RED_VINT", .kind = Kind::Button, .parameter = 198, .reflect = 2, .flags = kReflectAfter},
};

constexpr EnableRule kEnables[] = {
    {.id = "IDS_PRESENCE", .parameter = kModern, .invert = true, .boolean = true},
};

void logModern(Context& face) {
    bool modern = true;
    face.host().getBool(kModern, &modern);
    KOR_LOG(KOR_LOG_VERBOSE, "Is Modern: %s", modern ? "Yes" : "No");
}

constexpr Face kFace{.module = "amp_07",
                     .panel = "IDS_AMP_07_GUI",
                     .background = "amp_07_background.jpg",
                     .group = {GroupRule::SetY, 0, 63},
                     .reflectOnEnable = true,
                     .rows = kRows,
                     .enables = kEnables,
                     .onReflect = &logModern};
}  // namespace

KOR_FACE_REGISTER(kFace)
