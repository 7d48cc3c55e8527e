// The faces of delay and delay2: one table. The delay time's value tip
// reads the time and its tempo; the tap button sends one tap per click
// (two taps under a second apart set the time, and the module asks the
// face to read itself again, posted to the GUI thread whichever thread
// tapped). delay2 shows the same panel over its own background without the
// knobs and captions of taps 2 and 3; its face still reads their levels.
#include <cstdio>

#include "modules/face/korFacePanel.h"
#include "primitives/korPushButton/korPushButton.h"

namespace {
using namespace korFace;

// "Delay: 500 ms (120 BPM)" and the precision hint; no tempo for no time.
void showDelay(Context& face, bool now) {
    Control* c = face.control("IDS_DELAY");
    if (!c) return;
    const ControlState s = c->state();
    const double ms = controlValue(s, face.integerMode(s));
    char text[128];
    if (ms > 0.0)
        std::snprintf(text, sizeof text, "Delay: %.0f ms (%.0f BPM)\n(Press and hold SHIFT for greater precision.)", ms,
                      60000.0 / ms);
    else
        std::snprintf(text, sizeof text, "Delay: %.0f ms (- BPM)\n(Press and hold SHIFT for greater precision.)", ms);
    c->setTipText(text, now);
}

void onDelay(Context& face, const Row&) { showDelay(face, true); }

// The tap button stays down until the pointer lets it go.
void onCreate(Context& face) {
    if (face.panel())
        if (auto* tap = dynamic_cast<korPushButton*>(face.panel()->window("IDS_TAP"))) tap->clickTimerPeriod = -1;
}

void onReflect(Context& face) {
    if (Control* tap = face.control("IDS_TAP")) tap->setButtonState(false);
    showDelay(face, false);
}

constexpr Row kRows[] = {
    {.id = "IDS_DELAY", .parameter = 190, .hook = &onDelay},
    {.id = "IDS_TAP_DIRECT", .parameter = 191},
    {.id = "IDS_TAP1", .parameter = 192},
    {.id = "IDS_TAP2", .parameter = 193},
    {.id = "IDS_TAP3", .parameter = 194},
    {.id = "IDS_FEEDBACK", .parameter = 142, .reflect = 1},
    {.id = "IDS_DEPTH", .parameter = 144, .reflect = 3},
    {.id = "IDS_MIX", .parameter = 141, .reflect = 2},
    // Every click is one tap; the module reads it back as true.
    {.id = "IDS_TAP", .kind = Kind::Button, .parameter = 197, .automate = false, .reflect = kNoReflect,
     .flags = kConstantTrue | kMomentary},
};

constexpr Face kDelay{.module = "delay",
                      .panel = "IDS_DELAY_GUI",
                      .background = "delay_background.jpg",
                      .rows = kRows,
                      .onCreate = &onCreate,
                      .onReflect = &onReflect};

constexpr const char* kTwoTapsLack[] = {"IDS_TAP3", "ID_KORSTATICTEXT4", "IDS_TAP2", "ID_KORSTATICTEXT3"};
constexpr Face kDelay2{.module = "delay2",
                       .panel = "IDS_DELAY_GUI",
                       .background = "delay2_background.jpg",
                       .rows = kRows,
                       .removes = kTwoTapsLack,
                       .onCreate = &onCreate,
                       .onReflect = &onReflect};
}  // namespace

KOR_FACE_REGISTER(kDelay)
KOR_FACE_REGISTER(kDelay2)
