// The face of utl_tuner: a needle dial and a strobe band drawn from the
// module's readings ten times a second (once a second while the module
// rests), the reference pitch of A in whole hertz, the mute and the noise
// request. The drawing is korTunerTick (modules/tools/korTunerDisplay.h).
#include <memory>
#include <string>

#include <wx/dc.h>
#include <wx/xrc/xmlres.h>

#include "modules/face/korFacePanel.h"
#include "modules/tools/korTunerDisplay.h"
#include "modules/tools/korTunerModule.h"
#include "primitives/korBitmap/korFontBunch.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"

namespace {
using namespace korFace;

constexpr int32_t kStandardSet = KOR_STD_ENABLE | KOR_STD_LOAD | KOR_STD_SAVE | KOR_STD_RESERVED;  // 43

// A picture control the face draws into, and its clean copy.
struct Drawn {
    korStaticBitmap* control = nullptr;
    std::unique_ptr<korBitmap> clean;
};

// The picture control of that id; its clean copy when it shows a picture.
Drawn findDrawn(korFacePanel& panel, const char* id) {
    Drawn d;
    d.control = dynamic_cast<korStaticBitmap*>(panel.FindWindow(wxXmlResource::GetXRCID(id)));
    if (!d.control) return d;
    d.control->loadBitmaps();
    const korBitmapPtr& p = d.control->picture;
    if (p && p->isUsable() && (p->width > 1 || p->height > 1)) d.clean = std::make_unique<korBitmap>(*p);
    return d;
}

// Redraws a picture control at once from its composed bitmap as drawn.
void repaint(korStaticBitmap* c) {
    c->Refresh(false);
    c->Update();
}

struct TunerFace {
    korTunerDisplayState display;
    Drawn dial, strobe;
    korFontBunch fonts{wxString()};
};

void create(Context& face) {
    korFacePanel* panel = face.panel();
    if (!panel) return;
    TunerFace& t = face.state<TunerFace>();
    t.dial = findDrawn(*panel, "IDS_GRAPH_BITMAP");
    if (t.dial.clean) korDrawTunerScale(*t.dial.clean);
    t.strobe = findDrawn(*panel, "IDS_STROBE_BITMAP");
}

// The reference is read back unanswered by the module: shown as read.
void reflect(Context& face) {
    float a = 0.0f;
    face.host().getFloat(tuner::kIdReference, &a);
    if (Control* c = face.control("IDS_A")) c->setValue(a);
    if (Control* n = face.control("IDS_NOISE")) n->setButtonState(false);
}

void noise(Context& face, const Row&) { face.host().setBool(tuner::kIdNoise, true, false); }

void tick(Context& face) {
    Host& host = face.host();
    if (!host.moduleActive()) {
        face.setNextTick(1000);
        return;
    }
    if (!face.panel()) return;
    TunerFace& t = face.state<TunerFace>();
    korTunerReading r;
    host.getInt(tuner::kIdNote, &r.note);
    host.getFloat(tuner::kIdCents, &r.cents);
    host.getFloat(tuner::kIdConfidence, &r.clarity);
    korBitmap* dial = t.dial.control ? t.dial.control->composedBitmap.get() : nullptr;
    korBitmap* strobe = t.strobe.control ? t.strobe.control->composedBitmap.get() : nullptr;
    // The note's name, asked for within the module's table.
    auto name = [&](korBitmap& b, bool big) {
        host.setInt(tuner::kIdTextNote, korTunerNameIndex(r.note), false);
        std::string text;
        host.getText(tuner::kIdNoteName, &text);
        wxFont* font = t.fonts.getFont(big ? 30 : 14, big);
        b.drawOnDC([&](wxDC& dc) {
            if (font) dc.SetFont(*font);
            if (big) {
                dc.SetTextForeground(wxColour(255, 66, 66));
                dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
                dc.DrawText(wxString::FromUTF8(text), 10, 10);
            } else {
                dc.DrawText(wxString::FromUTF8(text), b.width / 2 - 7, b.height - 16);
            }
        });
    };
    korTunerTick(t.display, r, dial, t.dial.clean.get(), strobe, t.strobe.clean.get(), name);
    if (dial) repaint(t.dial.control);
    if (strobe) repaint(t.strobe.control);
}

constexpr Row kRows[] = {
    {.id = "IDS_A", .parameter = tuner::kIdReference, .automate = false, .reflect = kNoReflect, .flags = kWhole},
    {.id = "IDS_SILENCE", .kind = Kind::Button, .parameter = tuner::kIdSilence, .automate = false},
    {.id = "IDS_NOISE", .kind = Kind::Action, .reflect = kNoReflect, .hook = noise},
};

constexpr Face kFace{.module = "utl_tuner",
                     .panel = "IDS_UTL_TUNER_GUI",
                     .background = "utl_tuner_background.jpg",
                     .standardButtons = kStandardSet,
                     .rows = kRows,
                     .timer = {.periodMs = 100, .failure = TimerLog::Nothing},
                     .onCreate = create,
                     .onReflect = reflect,
                     .onTick = tick};
}  // namespace

KOR_FACE_REGISTER(kFace)
