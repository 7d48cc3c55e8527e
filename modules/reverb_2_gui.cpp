// The face of reverb_2: reverb length, wet level, predelay, modulation and
// damping, and three buttons that open the filter page on the module's
// character filters.
#include "modules/face/korFacePanel.h"
#include "modules/reverb/korCharacterPages.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_LENGTH", .parameter = 24},
    {.id = "IDS_WET", .parameter = 162},
    {.id = "IDS_PREDELAY", .parameter = 140},
    {.id = "IDS_MODULATION", .parameter = 144},
    {.id = "IDS_DAMPING", .parameter = 168},
    korCharacterRow(0),
    korCharacterRow(1),
    korCharacterRow(2),
};

constexpr Face kFace{.module = "reverb_2", .panel = "IDS_REVERB_2_GUI", .background = "reverb_2_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
