// The face of noisegate2: threshold, speed, attenuation, brilliance and
// denoise knobs and the two learn buttons. A learn starts with the
// threshold at 5; the poll timer reads the face again while a learn button
// is on, so the button falls back when the module has finished learning.
#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

// A learn switched on puts the threshold at 5 and sends it as a move would.
void onLearn(Context& face, const Row& row) {
    Control* button = face.control(row.id);
    const int32_t threshold = face.rowIndex("IDS_THRESHOLD");
    Control* knob = face.control("IDS_THRESHOLD");
    if (!button || !button->buttonState() || !knob) return;
    knob->setValue(5.0f);
    face.fire(static_cast<size_t>(threshold));
}

constexpr Row kRows[] = {
    {.id = "IDS_LEARN", .kind = Kind::Button, .parameter = 48, .automate = false, .flags = kReflectWhileOn,
     .hook = &onLearn},
    {.id = "IDS_LEARN2", .kind = Kind::Button, .parameter = 132, .automate = false, .flags = kReflectWhileOn,
     .hook = &onLearn},
    {.id = "IDS_THRESHOLD", .parameter = 168, .reflect = 1},
    {.id = "IDS_SPEED", .parameter = 143, .reflect = 1},
    {.id = "IDS_ATTENUATION", .parameter = 186, .reflect = 1},
    {.id = "IDS_BRILLIANCE", .parameter = 58, .reflect = 1},
    // The module takes no denoise: the knob only sends (a reflect leaves it).
    {.id = "IDS_DENOISE", .parameter = 205, .reflect = 1},
};

constexpr Face kFace{.module = "noisegate2",
                     .panel = "IDS_NOISEGATE2_GUI",
                     .background = "noisegate2_background.jpg",
                     .rows = kRows,
                     .timer = {.periodMs = 100}};
}  // namespace

KOR_FACE_REGISTER(kFace)
