// The face of compressor2: five knobs and the compression meter.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

// The meter's scale is positive here, while compressor_simple, whose reading is negative as it
// compresses, uses -24: the sign has to follow the module's reading.
constexpr Row kRows[] = {
    {.id = "IDS_COMPRESSION", .parameter = 110},
    {.id = "IDS_THRESHOLD", .parameter = 111},
    {.id = "IDS_ATTACK", .parameter = 206},
    {.id = "IDS_RELEASE", .parameter = 207},
    {.id = "IDS_VOLUME", .parameter = 113},
    {.id = "IDS_PROGRESS_COMPRESSION", .kind = Kind::Meter, .parameter = 120, .reflect = kNoReflect,
     .flags = kUnitMeter, .scale = 24.0f},
};

// The module string is the same text as kName in compressor2_traits; change both together.
constexpr Face kFace{.module = "compressor2",
                     .panel = "IDS_COMPRESSOR2_GUI",
                     .background = "compressor2_background.jpg",
                     .rows = kRows,
                     .timer = {.periodMs = 100, .firstMs = 50, .failure = TimerLog::Warning}};
}  // namespace

KOR_FACE_REGISTER(kFace)
