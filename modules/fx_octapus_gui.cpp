// The face of fx_octapus: the octave and dry levels in dB and the filter
// that shapes the octave. The dry level is shown first.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_DB1", .parameter = 38, .reflect = 2},
    {.id = "IDS_DB_ORIGINAL", .parameter = 40, .reflect = 1},
    {.id = "IDS_FREQ", .parameter = 11, .reflect = 3},
    {.id = "IDS_Q", .parameter = 13, .reflect = 4},
};

constexpr Face kFace{.module = "fx_octapus", .panel = "IDS_FX_OCTAPUS_GUI", .background = "fx_octapus_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
