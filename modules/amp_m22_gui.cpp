// The face of amp_m22: two sets of gain, tone and master, and the channel
// switch that picks the set (the face shows the module again after it).
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_BASS1", .parameter = 244, .reflect = 3},
    {.id = "IDS_MID1", .parameter = 245, .reflect = 5},
    {.id = "IDS_TREBLE1", .parameter = 246, .reflect = 4},
    {.id = "IDS_GAIN1", .parameter = 106, .reflect = 1},
    {.id = "IDS_MASTER1", .parameter = 23, .reflect = 2},
    {.id = "IDS_BASS2", .parameter = 263, .reflect = 8},
    {.id = "IDS_MID2", .parameter = 264, .reflect = 10},
    {.id = "IDS_TREBLE2", .parameter = 265, .reflect = 9},
    {.id = "IDS_GAIN2", .parameter = 107, .reflect = 6},
    {.id = "IDS_MASTER2", .parameter = 250, .reflect = 7},
    // Clean (bool 4) exactly at step 1; other steps send nothing.
    {.id = "IDS_CHANNEL", .kind = Kind::KnobSwitch, .parameter = 4, .reflect = 0,
     .flags = kBinaryOnly | kReflectAfter},
};

constexpr Face kFace{.module = "amp_m22",
                     .panel = "IDS_AMP_M22_GUI",
                     .background = "amp_m22_background.jpg",
                     .group = {GroupRule::SetY, 0, 57},
                     .reflectOnEnable = true,
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
