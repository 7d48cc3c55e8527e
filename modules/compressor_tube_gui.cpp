// The face of compressor_tube: five knobs of the compressor, the valve
// saturation, the bass-cut switch and the compression meter.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

// Parameters 19 and 208 are the ids compressor_tube gives its bass cut and saturation, so they
// must change together. The reflect numbers run from 1 to 7 in row order, and the meter takes no
// part in them.
constexpr Row kRows[] = {
    {.id = "IDS_COMPRESSION", .parameter = 110, .reflect = 1},
    {.id = "IDS_THRESHOLD", .parameter = 111, .reflect = 2},
    {.id = "IDS_ATTACK", .parameter = 206, .reflect = 3},
    {.id = "IDS_RELEASE", .parameter = 207, .reflect = 4},
    {.id = "IDS_VOLUME", .parameter = 113, .reflect = 5},
    {.id = "IDS_SATURATION", .parameter = 208, .reflect = 6},
    {.id = "IDS_BASSCUT", .kind = Kind::Button, .parameter = 19, .reflect = 7},
    {.id = "IDS_PROGRESS_COMPRESSION", .kind = Kind::Meter, .parameter = 120, .reflect = kNoReflect,
     .flags = kUnitMeter, .scale = 48.0f},
};

// The rows are referred to by name, so kRows has to be defined first. Designated initializers must
// keep the order of the members' declaration.
constexpr Face kFace{.module = "compressor_tube",
                     .panel = "IDS_COMPRESSOR_TUBE_GUI",
                     .background = "compressor_tube_background.jpg",
                     .rows = kRows,
                     .timer = {.periodMs = 100, .firstMs = 50, .failure = TimerLog::Warning}};
}  // namespace

KOR_FACE_REGISTER(kFace)
