// The faces of amp_m19 and amp_m20: one control set twice (seven knobs and
// three switches that show the whole face again after they move), each with
// its own panel and background.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_BASS", .parameter = 1, .reflect = 5},
    {.id = "IDS_MID", .parameter = 2, .reflect = 7},
    {.id = "IDS_TREBLE", .parameter = 3, .reflect = 6},
    {.id = "IDS_DRIVE", .parameter = 106, .reflect = 1},
    {.id = "IDS_RYTHM", .parameter = 107, .reflect = 2},
    {.id = "IDS_MASTER", .parameter = 23, .reflect = 3},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 248, .reflect = 4},
    {.id = "IDS_MIDPULLTHICK", .kind = Kind::KnobSwitch, .parameter = 19, .reflect = 8, .flags = kReflectAfter},
    {.id = "IDS_CHANNEL", .kind = Kind::KnobSwitch, .parameter = 21, .reflect = 9, .flags = kReflectAfter},
    {.id = "IDS_BRITE", .kind = Kind::KnobSwitch, .parameter = 20, .reflect = 10, .flags = kReflectAfter},
};

constexpr Face kFaceM19{.module = "amp_m19",
                        .panel = "IDS_AMP_M19_GUI",
                        .background = "amp_m19_background.jpg",
                        .group = {GroupRule::SetY, 0, 57},
                        .reflectOnEnable = true,
                        .rows = kRows};
constexpr Face kFaceM20{.module = "amp_m20",
                        .panel = "IDS_AMP_M20_GUI",
                        .background = "amp_m20_background.jpg",
                        .group = {GroupRule::SetY, 0, 57},
                        .reflectOnEnable = true,
                        .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFaceM19)
KOR_FACE_REGISTER(kFaceM20)
