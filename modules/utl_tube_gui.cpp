// The face of utl_tube: input and output level of one valve stage, and the
// key that opens the valve page on the module's stage; the module rebuilds
// its processing when the page closes. Each face tints its own background
// a little, so two valve tests in one chain tell apart.
#include <cstdint>
#include <random>

#include <wx/defs.h>

#include "modules/face/korFacePanel.h"
#include "modules/tools/korToolFaces.h"
#include "primitives/korBitmap/korBitmap.h"

namespace {
using namespace korFace;

constexpr Page kValve{.kind = PageKind::Tube, .caption = "Tube", .width = 400, .height = 300,
                      .style = wxDEFAULT_DIALOG_STYLE, .after = AfterPage::ReprepareAndReflect};

// The draws of the tint: one generator of the faces' own, seeded once.
uint32_t nextDraw() {
    static std::minstd_rand generator(20261227u);
    return static_cast<uint32_t>(generator() % 32768u);
}

void tint(Context& face) {
    korFacePanel* panel = face.panel();
    if (!panel || !panel->getBackground()) return;
    const korValveTint t = korValveTestTint(reinterpret_cast<uintptr_t>(panel), nextDraw());
    panel->getBackground()->shiftHSL(t.hue, 0.0f, 0.0f, t.brightness);
}

constexpr Row kRows[] = {
    {.id = "IDS_INPUT_ADJUST", .parameter = 202, .reflect = 2},
    {.id = "IDS_OUTPUT_ADJUST", .parameter = 28, .reflect = 1},  // shown first
    {.id = "IDS_TUBE", .kind = Kind::Action, .reflect = kNoReflect, .page = &kValve},
};

constexpr Face kFace{.module = "utl_tube",
                     .panel = "IDS_UTL_TUBE_GUI",
                     .background = "utl_tube_background.jpg",
                     .rows = kRows,
                     .onCreate = tint};
}  // namespace

KOR_FACE_REGISTER(kFace)
