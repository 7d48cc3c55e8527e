/*
 * Measures the harmonics a module adds to a test tone and draws the spectrum with a legend entry
 * for each listed component. The three lists write straight into one static tone shared by all
 * instances, and set reads it when it measures, so a new choice shows only after the next
 * measurement. The controls, graph included, must exist before set runs.
 */
#include "primitives/korModeling/tweak/TweakModuleThdAnalysis.h"

#include <vector>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleThdAnalysis, korResponsePage);

namespace {

using Choice = korResponsePage::ToneChoice;
// Each pair holds a label and the whole number handed to the list's callback, which converts it to
// float where the tone needs one.
const std::vector<Choice> kFrequencies = {{"50 Hz", 50},     {"100 Hz", 100},   {"150 Hz", 150},
                                          {"300 Hz", 300},   {"600 Hz", 600},   {"1000 Hz", 1000},
                                          {"1500 Hz", 1500}, {"2000 Hz", 2000}, {"5000 Hz", 5000}};
const std::vector<Choice> kLevels = {{"-64 dB", -64}, {"-48 dB", -48}, {"-16 dB", -16}, {"-8 dB", -8},
                                     {"-3 dB", -3},   {"0 dB", 0},     {"3 dB", 3},     {"8 dB", 8},
                                     {"16 dB", 16},   {"48 dB", 48},   {"64 dB", 64}};
const std::vector<Choice> kHarmonics = {{"1 harmonic", 1},    {"2 harmonics", 2},   {"3 harmonics", 3},
                                        {"4 harmonics", 4},   {"5 harmonics", 5},   {"6 harmonics", 6},
                                        {"7 harmonics", 7},   {"8 harmonics", 8},   {"9 harmonics", 9},
                                        {"10 harmonics", 10}, {"11 harmonics", 11}, {"12 harmonics", 12}};

}  // namespace

// The tone is created on the first call and lives until the program ends. Callers get a reference,
// so whatever they write is what the next page opens with.
korHarmonicTone& TweakModuleThdAnalysis::rememberedTone() {
    static korHarmonicTone tone;
    return tone;
}

// "Done" has nothing to apply, since the lists have already stored their choices in the remembered
// tone.
TweakModuleThdAnalysis::TweakModuleThdAnalysis() : korResponsePage({.doneCode = wxID_CANCEL, .applyOnDone = false}) {}

TweakModuleThdAnalysis::TweakModuleThdAnalysis(wxWindow* parent, wxWindowID id, const wxString& caption,
                                               const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleThdAnalysis() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleThdAnalysis::CreateControls() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(row, 0, 0, 0);
    korHarmonicTone& tone = rememberedTone();
    // The remembered float is passed as a whole number, 150 for 150.0, to be comparable with the
    // choices. The callback fetches the tone again and so needs no capture of the local reference.
    m_pFrequency = addToneList(row, kFrequencyId, kFrequencies, static_cast<int32_t>(tone.frequency),
                               [](int32_t v) { rememberedTone().frequency = static_cast<float>(v); });
    m_pLevel = addToneList(row, kLevelId, kLevels, static_cast<int32_t>(tone.level),
                           [](int32_t v) { rememberedTone().level = static_cast<float>(v); });
    m_pHarmonics = addToneList(row, kHarmonicsId, kHarmonics, tone.harmonics,
                               [](int32_t v) { rememberedTone().harmonics = v; });
    row->Add(20, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    addRefreshButton(row);
    addDoneButton(row);
    addGraph(pageSizer(), wxSize(-1, 400), wxEXPAND);
}

void TweakModuleThdAnalysis::set(Ux_miscCoreAccess* module) {
    // Returning before keepModule leaves a module kept earlier in place.
    if (!module) {
        KOR_LOG(KOR_LOG_ERROR, "Harmonic distortion analysis without a module: nothing to measure");
        return;
    }
    keepModule(module);
    korGraph* g = graph();
    const korHarmonicTone tone = rememberedTone();
    korHarmonicMeasurement result;
    const korMeasureResult measured = korMeasureHarmonics(module, tone, result);
    g->setXUnit("Hz", 0);
    g->setYUnit("dB", 0);
    // The axis ends at half the sample rate, the highest frequency a sampled signal can represent:
    // 22050 Hz at a rate of 44100 Hz.
    g->setXRange(0, 0.0f, 0.5f * module->getSampleRate());
    g->setYRange(0, -124.0f, 0.0f);
    g->clearCaption();
    // Without a completed measurement the curve is given no data and zero points, and the early
    // return keeps the contents of result from being drawn.
    if (measured != korMeasureResult::Measured) {
        g->setCurveFloat(nullptr, 0, 1, kCurveMagnitude, *wxBLACK, 0);
        tellUnprepared(module);
        return;
    }
    g->setAlinearityX(0, result.alinearityX);
    for (const korHarmonicEntry& e : result.entries)
        g->addLegendEntry(e.frequency, e.level, wxString::FromUTF8(e.text.c_str()), false, 0);
    // The curve takes korResponseBins points, so the spectrum must hold at least that many.
    g->setCurveFloat(result.spectrum.data(), korResponseBins, 1, kCurveMagnitude, wxColour(0, 0, 0), 0);
}

namespace {
// The module is tested here as well as in set, so that a request without one opens no empty
// dialog.
const korTweakPageRegistrar g_thdAnalysis(TWEAK_THD_ANALYSIS, [](const korTweakPageRequest& r) {
    if (!r.module) {
        KOR_LOG(KOR_LOG_ERROR, "Harmonic distortion analysis without a module: no page");
        return;
    }
    korRunTweakPage<TweakModuleThdAnalysis>(r, [&](TweakModuleThdAnalysis& p) { p.set(r.module); });
});
}  // namespace
