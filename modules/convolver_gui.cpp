// The face of the cabinet convolver: the impulse list of the installed
// "impulses" folder with its Load button, the half-rate and long-tail
// switches (position 1 is on; the host is not told), the tone knobs and the
// two stress knobs, whose change rebuilds the speaker's stress table while
// the output fades in again.
#include <cmath>

#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Row kRows[] = {
    {.id = "IDS_FORCE_DOWNSAMPLING", .kind = Kind::KnobSwitch, .parameter = 117, .automate = false, .reflect = 2},
    {.id = "IDS_HIRES", .kind = Kind::KnobSwitch, .parameter = 119, .automate = false, .reflect = 1},
    // The module keeps these two but does not answer their reads (it writes
    // the value all the same): the face shows them itself.
    {.id = "IDS_BRILLIANCE", .parameter = 154, .reflect = kNoReflect},
    {.id = "IDS_BOTTOM", .parameter = 155, .reflect = kNoReflect},
    {.id = "IDS_BASS", .parameter = 150, .reflect = 5},
    {.id = "IDS_TREBLE", .parameter = 152, .reflect = 6},
    {.id = "IDS_TYPE_A", .parameter = 173, .reflect = 7, .hook = korFaceFadeIn},
    {.id = "IDS_TYPE_B", .parameter = 174, .reflect = 8, .hook = korFaceFadeIn},
};

void showBands(Context& face) {
    for (const char* id : {"IDS_BRILLIANCE", "IDS_BOTTOM"}) {
        const int32_t i = face.rowIndex(id);
        Control* c = face.control(id);
        if (i < 0 || !c) continue;
        const Row& row = face.face().rows[static_cast<size_t>(i)];
        float v = c->state().value;
        face.host().getFloat(row.parameter, &v);
        if (std::isfinite(v)) c->setValue(valueShown(row, v));
    }
}

constexpr ImpulsePicker kPicker{
    .list = "IDS_DROPDOWN_FILES",
    .load = "IDS_LOAD",
    .folder = "impulses",
    .loadFolder = "impulses",
    .name = 116,
    .relative = 118,
    .loadTip = "Load external *.wav IR file. (Only the file name will be stored in preset.)\n"
               "Please consider copying the file(s) or directory directly into\n\n%s\n\n"
               "instead of using \"Load\".",
};

constexpr Face kFace{.module = "convolver",
                     .panel = "IDS_CONVOLVER_GUI",
                     .background = "convolver_background.jpg",
                     .rows = kRows,
                     .picker = &kPicker,
                     .onReflect = showBands};
}  // namespace

KOR_FACE_REGISTER(kFace)
