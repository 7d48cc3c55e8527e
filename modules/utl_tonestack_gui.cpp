// The face of utl_tonestack: bass, middle and treble of one passive tone
// stack, and the key that opens the tone-stack page on the module's record;
// the module takes up the chosen circuit when the page closes.
#include <wx/defs.h>

#include "modules/face/korFacePanel.h"

namespace {
using namespace korFace;

constexpr Page kCircuit{.kind = PageKind::Tonestack, .caption = "Tonestack", .width = 400, .height = 300,
                        .style = wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER, .after = AfterPage::ReprepareAndReflect};

constexpr Row kRows[] = {
    {.id = "IDS_BASS", .parameter = 1, .reflect = 1},
    {.id = "IDS_MID", .parameter = 2, .reflect = 2},
    {.id = "IDS_TREBLE", .parameter = 3, .reflect = 3},
    {.id = "IDS_TONESTACK", .kind = Kind::Action, .reflect = kNoReflect, .page = &kCircuit},
};

constexpr Face kFace{.module = "utl_tonestack",
                     .panel = "IDS_UTL_TONESTACK_GUI",
                     .background = "utl_tonestack_background.jpg",
                     .rows = kRows};
}  // namespace

KOR_FACE_REGISTER(kFace)
