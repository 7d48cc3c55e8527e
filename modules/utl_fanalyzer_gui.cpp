// The face of utl_fanalyzer: the spectrum of the module's newest 4096
// samples of the first channel, analysed here on a 50 ms timer (the first
// time after 1.5 s, then every tick, or every tenth while SLOW is on) and
// shown on the graph live, as a running mean and in three holds. The
// analysis is korSpectrumView (modules/tools/korSpectrumView.h).
#include <memory>

#include <wx/xrc/xmlres.h>

#include "modules/face/korFacePanel.h"
#include "modules/tools/korSpectrumView.h"
#include "primitives/korGraph/korGraph.h"
#include "primitives/sessionlog/korLog.h"

namespace {
using namespace korFace;

// These have to equal the ids in the fanalyzer namespace of utl_fanalyzer.cpp, where 135 selects
// channel 0.
constexpr int32_t kIdAlinearity = 41, kIdBuildMean = 49, kIdDbOffset = 50, kIdSlow = 137, kIdSamples = 135;
// Indexed by curve number: 0 is the live curve, 1 to 3 are the holds.
const wxColour kHoldColours[4] = {wxColour(0, 0, 0), wxColour(22, 22, 122), wxColour(122, 22, 22),
                                  wxColour(22, 122, 22)};

// State shared by the callbacks below. The graph belongs to the panel and stays null until create
// finds it; the view is owned here.
struct AnalyserFace {
    korGraph* graph = nullptr;
    std::unique_ptr<korSpectrumView> view = std::make_unique<korSpectrumView>();
    korSpectrumClock clock;
};

// Null without a panel, or when create found no graph; the callers then leave the display alone.
korGraph* graphOf(Context& face) { return face.panel() ? face.state<AnalyserFace>().graph : nullptr; }
// A control that the panel lacks reads as not pressed.
bool buttonOn(Context& face, const char* id) {
    Control* c = face.control(id);
    return c && c->buttonState();
}
float sampleRate(Context& face) {
    Ux_miscCoreAccess* m = face.panel() ? face.panel()->getModule() : nullptr;
    const float r = m ? m->getSampleRate() : 0.0f;
    // The rate must exceed 2 Hz so that half of it, the right end of the x axis, lies above the
    // left end at 1 Hz. Anything else, or no module, counts as 44100.
    return r > 2.0f && std::isfinite(r) ? r : 44100.0f;
}
// Shifts the 96 dB window against the offset, so a positive offset raises the curves: v = 12 shows
// -108 to -12 dB.
void showOffset(korGraph* g, float v) {
    g->setYRange(0, -96.0f - v, -v);
    g->dirty = true;
}

void create(Context& face) {
    korFacePanel* panel = face.panel();
    if (!panel) return;
    AnalyserFace& a = face.state<AnalyserFace>();
    // The cast gives null when the window is missing or is not a korGraph.
    a.graph = dynamic_cast<korGraph*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_GRAPH")));
    if (a.graph) {
        a.graph->setXUnit("Hz", 0);
        a.graph->setYUnit("dB", 0);
        a.graph->setXRange(0, 1.0f, sampleRate(face) * 0.5f);
        a.graph->setYRange(0, -96.0f, 0.0f);
        a.graph->dirty = true;
    }
    if (wxWindow* w = panel->FindWindow(wxXmlResource::GetXRCID("IDS_STEREODIFF"))) w->Destroy();
}

void reflect(Context& face) {
    // The live button has no stored parameter, so each reflect presses it, even after the user has
    // released it.
    if (Control* live = face.control("IDS_REALTIME")) live->setButtonState(true);
    korGraph* g = graphOf(face);
    if (!g) return;
    float v = 0.0f;
    face.host().getFloat(kIdAlinearity, &v);
    g->setAlinearityX(0, v);
    g->dirty = true;
    // Cleared again so that a read which writes nothing gives offset 0 and not the alinearity
    // value.
    v = 0.0f;
    face.host().getFloat(kIdDbOffset, &v);
    showOffset(g, v);
}

// What the knob sends, read again from it.
float sentValue(Context& face, const Row& row) {
    Control* c = face.control(row.id);
    if (!c) return 0.0f;
    const ControlState s = c->state();
    return controlValue(s, face.integerMode(s));
}
void alinearity(Context& face, const Row& row) {
    if (korGraph* g = graphOf(face)) {
        g->setAlinearityX(0, sentValue(face, row));
        g->dirty = true;
    }
}
void offset(Context& face, const Row& row) {
    if (korGraph* g = graphOf(face)) showOffset(g, sentValue(face, row));
}
// Runs when the mean button is used, so an average does not carry on from spectra gathered before.
void restartMean(Context& face, const Row&) { face.state<AnalyserFace>().view->resetMean(); }

// A hold keeps the spectrum shown now (the mean while averaging) in its colour.
void hold(Context& face, const Row& row) {
    korGraph* g = graphOf(face);
    if (!g) return;
    // The row's value is both the curve number and the colour index, so it has to stay within 1 to
    // 3; 0 would replace the live curve.
    const int32_t n = row.value;
    if (buttonOn(face, row.id))
        g->setCurveFloat(face.state<AnalyserFace>().view->display(), korSpectrumView::kBins, 1, n, kHoldColours[n], 0);
    else
        g->setCurve(nullptr, nullptr, 0, 1, n, kHoldColours[0], 0);
}

void tick(Context& face) {
    korGraph* g = graphOf(face);
    if (!g) return;
    AnalyserFace& a = face.state<AnalyserFace>();
    // The timer calls more often than an analysis is due; the clock decides from the module's and
    // the graph's state whether this tick does the work.
    if (!a.clock.tick(face.host().moduleActive(), g->IsEnabled())) return;
    korSpectrumView& view = *a.view;
    float* x = view.samples();
    // The samples go straight into the view's own buffer, which analyse then works on. If the
    // fetch fails the buffer is zeroed, so silence is analysed and not leftover data.
    if (!face.host().getData(kIdSamples, x, korSpectrumView::kLength))
        std::fill(x, x + korSpectrumView::kLength, 0.0f);
    const korSpectrumView::Replaced bad = view.analyse(buttonOn(face, "IDS_BUILD_MEAN"));
    // One line an analysis, however many samples were replaced.
    if (bad.notFinite > 0 || bad.denormal > 0)
        KOR_LOG(KOR_LOG_WARNING, "Spectrum analysis: %d samples were not finite (taken as 0.5), %d denormal (taken as 0)",
                bad.notFinite, bad.denormal);
    // Set at each analysis so that the axis follows a changed sample rate.
    g->setXRange(0, 1.0f, sampleRate(face) * 0.5f);
    g->dirty = true;
    // Releasing the button removes only curve 0. The analysis and the mean go on, so a hold can
    // still take the current spectrum.
    if (buttonOn(face, "IDS_REALTIME"))
        g->setCurveFloat(view.display(), korSpectrumView::kBins, 0, 0, kHoldColours[0], 0);
    else
        g->setCurve(nullptr, nullptr, 0, 0, 0, kHoldColours[0], 0);
    g->redrawMode(2);
    // Tells the clock that an analysis was done and how long to wait for the next: with SLOW on,
    // ten ticks of 50 ms, or half a second. Ticks that return early never get here.
    a.clock.analysed(buttonOn(face, "IDS_SLOW"));
}

// The holds and the live button name no parameter, so their state lives only in the panel. SLOW
// needs no hook because tick reads its button after each analysis.
constexpr Row kRows[] = {
    {.id = "IDS_ALINEARITY", .parameter = kIdAlinearity, .automate = false, .hook = alinearity},
    {.id = "IDS_DB_OFFSET", .parameter = kIdDbOffset, .automate = false, .hook = offset},
    {.id = "IDS_HOLD1", .kind = Kind::Action, .reflect = kNoReflect, .value = 1, .hook = hold},
    {.id = "IDS_HOLD2", .kind = Kind::Action, .reflect = kNoReflect, .value = 2, .hook = hold},
    {.id = "IDS_HOLD3", .kind = Kind::Action, .reflect = kNoReflect, .value = 3, .hook = hold},
    {.id = "IDS_BUILD_MEAN", .kind = Kind::Button, .parameter = kIdBuildMean, .automate = false, .hook = restartMean},
    {.id = "IDS_REALTIME", .kind = Kind::Action, .reflect = kNoReflect},  // read at each analysis
    {.id = "IDS_SLOW", .kind = Kind::Button, .parameter = kIdSlow, .automate = false},
};

// onCreate has to run before onReflect and onTick can reach the graph, since it alone stores the
// pointer.
constexpr Face kFace{.module = "utl_fanalyzer",
                     .panel = "IDS_UTL_FANALYZER_GUI",
                     .background = "utl_fanalyzer_background.jpg",
                     .rows = kRows,
                     .timer = {.periodMs = 50, .repeating = true, .failure = TimerLog::Error},
                     .onCreate = create,
                     .onReflect = reflect,
                     .onTick = tick};
}  // namespace

KOR_FACE_REGISTER(kFace)
