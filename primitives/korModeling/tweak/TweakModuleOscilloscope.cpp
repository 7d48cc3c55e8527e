/*
 * Measures how a module answers a sine and hands the result to the graph. The three list callbacks
 * write to one tone shared by the whole program and start no measurement; set reads that tone when
 * it measures, so a new choice shows with the next set call. The controls must exist before set
 * runs, because the traces go to the graph CreateControls adds.
 */
#include "primitives/korModeling/tweak/TweakModuleOscilloscope.h"

#include <vector>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleOscilloscope, korResponsePage);

namespace {

using Choice = korResponsePage::ToneChoice;
// The number is the value the list's callback stores in the tone; the text is only what the user
// reads.
const std::vector<Choice> kPeriods = {{"1 period", 1},  {"2 periods", 2}, {"3 periods", 3}, {"4 periods", 4},
                                      {"5 periods", 5}, {"6 periods", 6}, {"7 periods", 7}, {"8 periods", 8},
                                      {"9 periods", 9}, {"10 periods", 10}};

}  // namespace

// A function-local static, built on the first call and returned by reference, so what one page
// writes is what the next page opens with.
korTraceTone& TweakModuleOscilloscope::rememberedTone() {
    static korTraceTone tone;
    return tone;
}

TweakModuleOscilloscope::TweakModuleOscilloscope()
    : korResponsePage({.doneCode = wxID_CANCEL, .applyOnDone = false}) {}

TweakModuleOscilloscope::TweakModuleOscilloscope(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                 const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleOscilloscope() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleOscilloscope::CreateControls() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(row, 0, 0, 0);
    korTraceTone& tone = rememberedTone();
    m_pFrequency = addToneList(row, kFrequencyId, traceFrequencies(), static_cast<int32_t>(tone.frequency),
                               [](int32_t v) { rememberedTone().frequency = static_cast<float>(v); });
    m_pLevel = addToneList(row, kLevelId, traceLevels(), static_cast<int32_t>(tone.level),
                           [](int32_t v) { rememberedTone().level = static_cast<float>(v); });
    m_pPeriods = addToneList(row, kPeriodsId, kPeriods, static_cast<int32_t>(tone.periods),
                             [](int32_t v) { rememberedTone().periods = static_cast<float>(v); });
    row->Add(20, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    addRefreshButton(row);
    addDoneButton(row);
    korGraph* g = addGraph(pageSizer(), wxSize(-1, 400), wxEXPAND);
    g->setAlinearityX(0, -1.0f);
}

// On a null module the page keeps the module and stage it already had, so an earlier target is
// still there for "Refresh".
void TweakModuleOscilloscope::set(Ux_miscCoreAccess* module, korTraceStage stage) {
    if (!module) {
        KOR_LOG(KOR_LOG_ERROR, "Oscilloscope without a module: nothing to measure");
        return;
    }
    keepModule(module);
    // The one-argument overload passes this back in; if it were not stored, a refresh would fall
    // back from the stage to the whole module.
    m_stage = stage;
    korTraceMeasurement result;
    // The measurement is itself an argument, so it has finished before drawTraces starts.
    drawTraces(module, korMeasureTrace(module, stage, rememberedTone(), result), result);
}

namespace {
// The check stands before korRunTweakPage so that no empty page opens. The null stage makes the
// measurement go through the module itself.
const korTweakPageRegistrar g_oscilloscope(TWEAK_OSCILLOSCOPE, [](const korTweakPageRequest& r) {
    if (!r.module) {
        KOR_LOG(KOR_LOG_ERROR, "Oscilloscope without a module: no page");
        return;
    }
    korRunTweakPage<TweakModuleOscilloscope>(r, [&](TweakModuleOscilloscope& p) { p.set(r.module, nullptr); });
});
}  // namespace
