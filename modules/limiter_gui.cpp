// The face of limiter: threshold, attack, its output level (under 229, not
// the compressors' 113) and the gain-reduction meter.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_THRESHOLD", .parameter = 111, .reflect = 1},
    {.id = "IDS_ATTACK_MS", .parameter = 262, .reflect = 2},
    {.id = "IDS_VOLUME", .parameter = 229, .reflect = 3},
    // The limiter's gain in dB, negative while it limits; silence shows 0.
    {.id = "IDS_PROGRESS_COMPRESSION", .kind = Kind::Meter, .parameter = 120, .reflect = kNoReflect,
     .flags = kUnitMeter, .scale = -24.0f},
};

constexpr Face kFace{.module = "limiter",
                     .panel = "IDS_LIMITER_GUI",
                     .background = "limiter_background.jpg",
                     .rows = kRows,
                     .timer = {.periodMs = 100, .firstMs = 50, .failure = TimerLog::Warning}};
}  // namespace

KOR_FACE_REGISTER(kFace)
