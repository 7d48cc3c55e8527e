// The face of compressor_simple: four knobs and the gain-reduction meter.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_COMPRESSION", .parameter = 110},
    {.id = "IDS_THRESHOLD", .parameter = 111},
    {.id = "IDS_ATTACK_MS", .parameter = 262},
    {.id = "IDS_VOLUME", .parameter = 113},
    // The compressor's gain in dB, negative while it compresses; the
    // silence level (a gain that is not positive) shows 0.
    {.id = "IDS_PROGRESS_COMPRESSION", .kind = Kind::Meter, .parameter = 120, .reflect = kNoReflect,
     .flags = kUnitMeter, .scale = -24.0f},
};

constexpr Face kFace{.module = "compressor_simple",
                     .panel = "IDS_COMPRESSOR_SIMPLE_GUI",
                     .background = "comp_simple_background.jpg",
                     .rows = kRows,
                     .timer = {.periodMs = 100, .firstMs = 50, .failure = TimerLog::Warning}};
}  // namespace

KOR_FACE_REGISTER(kFace)
