// The face of wah: the sweep's ends, the amount of the selected mode, mix
// and overtones; four mode buttons (sent without automation, each reloading
// the amount the module keeps for that mode) and three filter-type buttons
// (sent with automation).
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr int32_t kAmount = 242;

// The module answers the amount of the mode now selected.
void showModeAmount(Context& face, const Row&) {
    const int32_t i = face.rowIndex("IDS_AMOUNT");
    Control* c = face.control("IDS_AMOUNT");
    float v = 0.0f;
    if (c && face.host().getFloat(kAmount, &v)) c->setValue(valueShown(face.face().rows[static_cast<size_t>(i)], v));
}

constexpr Row kRows[] = {
    {.id = "IDS_MIN_FREQ", .parameter = 11, .reflect = 1},
    {.id = "IDS_MIN_Q", .parameter = 13, .reflect = 2},
    {.id = "IDS_MAX_FREQ", .parameter = 15, .reflect = 3},
    {.id = "IDS_MAX_Q", .parameter = 17, .reflect = 4},
    {.id = "IDS_AMOUNT", .parameter = kAmount, .reflect = 8},
    {.id = "IDS_MIX", .parameter = 243, .reflect = 9},
    {.id = "IDS_OVERTONES", .parameter = 178, .reflect = 5},
    {.id = "IDS_TYPE_BPM", .kind = Kind::Radio, .parameter = 185, .automate = false, .reflect = 6, .value = 0,
     .hook = showModeAmount},
    {.id = "IDS_TYPE_MIDI", .kind = Kind::Radio, .parameter = 185, .automate = false, .reflect = 6, .value = 1,
     .hook = showModeAmount},
    {.id = "IDS_TYPE_SMART", .kind = Kind::Radio, .parameter = 185, .automate = false, .reflect = 6, .value = 2,
     .hook = showModeAmount},
    {.id = "IDS_TYPE_AUTO", .kind = Kind::Radio, .parameter = 185, .automate = false, .reflect = 6, .value = 3,
     .hook = showModeAmount},
    {.id = "IDS_LP", .kind = Kind::Radio, .parameter = 14, .reflect = 7, .value = 0},
    {.id = "IDS_BP", .kind = Kind::Radio, .parameter = 14, .reflect = 7, .value = 1},
    {.id = "IDS_HP", .kind = Kind::Radio, .parameter = 14, .reflect = 7, .value = 2},
};

constexpr Face kFace{.module = "wah", .panel = "IDS_WAH_GUI", .background = "wah_background.jpg", .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
