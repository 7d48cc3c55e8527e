// The face of amp_04: gain, drive, tone and output adjust (no presence), and
// the clean switch, true at its first position; the standard group a little
// lower than the base.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_EQ_BASS", .parameter = 244, .reflect = 1},
    {.id = "IDS_EQ_MID", .parameter = 245, .reflect = 1},
    {.id = "IDS_EQ_TREBLE", .parameter = 246, .reflect = 1},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 0},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 1},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 1},
    {.id = "IDS_CLEANSWITCH", .kind = Kind::KnobSwitch, .parameter = 4, .reflect = 2, .onStep = 0},
};

constexpr Face kFace{.module = "amp_04",
                     .panel = "IDS_AMP_04_GUI",
                     .background = "amp_04_background.jpg",
                     .group = {GroupRule::AddY, 0, 6},
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
