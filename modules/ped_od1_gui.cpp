// The face of ped_od1: drive, tone, volume, the germanium diode switch,
// bass, mid and the dry/wet mix.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_DRIVE", .parameter = 234, .reflect = 1},
    {.id = "IDS_TONE", .parameter = 240, .reflect = 2},
    {.id = "IDS_VOLUME", .parameter = 236, .reflect = 3},
    // The diode choice is not sent to the host.
    {.id = "IDS_GERMANIUM", .kind = Kind::Button, .parameter = 60, .automate = false, .reflect = 4},
    {.id = "IDS_BASS", .parameter = 237, .reflect = 5},
    {.id = "IDS_MID", .parameter = 238, .reflect = 6},
    {.id = "IDS_MIX", .parameter = 241, .reflect = 7},
};

constexpr Face kFace{.module = "ped_od1", .panel = "IDS_PED_OD1_GUI", .background = "ped_od1_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
