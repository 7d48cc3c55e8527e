// The face of fx_02: reverb length, wet level and predelay, the echo's time,
// feedback and level, and three buttons that open the filter page on the
// module's character filters.
#include "modules/face/korFacePanel.h"
#include "modules/reverb/korCharacterPages.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_LENGTH", .parameter = 24},
    {.id = "IDS_WET", .parameter = 162},
    {.id = "IDS_PREDELAY", .parameter = 140},
    {.id = "IDS_ECHO_MS", .parameter = 70},
    {.id = "IDS_ECHO_FEEDBACK", .parameter = 142},
    {.id = "IDS_ECHO_AMOUNT", .parameter = 72},
    korCharacterRow(0),
    korCharacterRow(1),
    korCharacterRow(2),
};

constexpr Face kFace{.module = "fx_02", .panel = "IDS_FX_02_GUI", .background = "fx_02_background.jpg", .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
