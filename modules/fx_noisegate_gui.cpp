// The face of fx_noisegate: range, four band thresholds, three band depths,
// the gate frequency, the learn button and one meter per band showing how
// far its gate is closed. A learn is done at once by the module: the next
// tick reads the face again (learned thresholds, range, the button off).
// While the module settles after a new gate frequency every control but
// the frequency knob is greyed out.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_RANGE", .parameter = 45, .reflect = 1},
    // The module reads the learn back as off: a command.
    {.id = "IDS_LEARN", .kind = Kind::Button, .parameter = 48, .automate = false, .reflect = 2,
     .flags = kReflectWhileOn | kMomentary},
    {.id = "IDS_LEVEL1", .kind = Kind::Meter, .parameter = 251, .reflect = kNoReflect, .flags = kInverse},
    {.id = "IDS_LEVEL2", .kind = Kind::Meter, .parameter = 252, .reflect = kNoReflect, .flags = kInverse},
    {.id = "IDS_LEVEL3", .kind = Kind::Meter, .parameter = 253, .reflect = kNoReflect, .flags = kInverse},
    {.id = "IDS_LEVEL4", .kind = Kind::Meter, .parameter = 254, .reflect = kNoReflect, .flags = kInverse},
    {.id = "IDS_THRESHOLD1", .parameter = 168, .reflect = 3},
    {.id = "IDS_THRESHOLD2", .parameter = 169, .reflect = 3},
    {.id = "IDS_THRESHOLD3", .parameter = 170, .reflect = 3},
    {.id = "IDS_THRESHOLD4", .parameter = 171, .reflect = 3},
    {.id = "IDS_DB2", .parameter = 16, .reflect = 5},
    {.id = "IDS_DB3", .parameter = 65, .reflect = 5},
    {.id = "IDS_DB4", .parameter = 78, .reflect = 5},
    // A new frequency plays its band for two seconds: sent without automation.
    {.id = "IDS_FREQ", .parameter = 172, .automate = false, .reflect = 4},
};

// Everything but the frequency knob waits while the module settles (255).
constexpr auto kEnables = [] {
    constexpr const char* ids[] = {"IDS_RANGE",      "IDS_LEARN",      "IDS_LEVEL1",     "IDS_LEVEL2", "IDS_LEVEL3",
                                   "IDS_LEVEL4",     "IDS_THRESHOLD1", "IDS_THRESHOLD2", "IDS_THRESHOLD3",
                                   "IDS_THRESHOLD4", "IDS_DB2",        "IDS_DB3",        "IDS_DB4"};
    std::array<EnableRule, 13> r{};
    for (size_t i = 0; i < r.size(); ++i) r[i] = {.id = ids[i], .parameter = 255, .equals = 0, .boolean = true, .readout = true};
    return r;
}();

constexpr Face kFace{.module = "fx_noisegate",
                     .panel = "IDS_FX_NOISEGATE_GUI",
                     .background = "fx_noisegate_background.jpg",
                     .rows = kRows,
                     .enables = kEnables,
                     .timer = {.periodMs = 100, .enables = true}};
}  // namespace

KOR_FACE_REGISTER(kFace)
