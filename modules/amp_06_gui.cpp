// The face of amp_06: ten knobs (two gains, drive, tone, presence, the
// tremolo's depth and speed, output adjust); its standard group stands at a
// place of its own.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_EQ_BASS", .parameter = 244, .reflect = 2},
    {.id = "IDS_EQ_MID", .parameter = 245, .reflect = 2},
    {.id = "IDS_EQ_TREBLE", .parameter = 246, .reflect = 2},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 2},
    {.id = "IDS_DRIVE", .parameter = 23, .reflect = 2},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 1},
    {.id = "IDS_GAIN2", .parameter = 107, .reflect = 1},
    {.id = "IDS_TREMOLO_DEPTH", .parameter = 166, .reflect = 2},
    {.id = "IDS_TREMOLO_SPEED", .parameter = 167, .reflect = 2},
    {.id = "IDS_PRESENCE", .parameter = 247, .reflect = 2},
};

constexpr Face kFace{.module = "amp_06",
                     .panel = "IDS_AMP_06_GUI",
                     .background = "amp_06_background.jpg",
                     .group = {GroupRule::Fixed, 650, 60},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
