/*
 * Sends a decaying tone burst through a module or a given stage and draws input and output over
 * time. The four lists write into one static burst shared by all instances, which set passes to
 * the measurement. The stage is kept in the page, so that a repeated measurement through the
 * one-argument set drives the same target.
 */
#include "primitives/korModeling/tweak/TweakModuleTransient.h"

#include <vector>

#include <wx/sizer.h>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korLog.h"

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleTransient, korResponsePage);

namespace {

using Choice = korResponsePage::ToneChoice;
const std::vector<Choice> kTransients = {{"1 ms", 1},   {"2 ms", 2},   {"5 ms", 5},     {"10 ms", 10},    {"25 ms", 25},
                                         {"50 ms", 50}, {"100 ms", 100}, {"500 ms", 500}, {"1000 ms", 1000}};
// Values are in milliseconds whatever the label's unit, so "5 sec" stands for 5000.
const std::vector<Choice> kAnalyses = {{"10 ms", 10}, {"100 ms", 100}, {"1 sec", 1000}, {"5 sec", 5000}};
constexpr int32_t kListWidth = 128;
constexpr int kCentred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;

}  // namespace

// Created on the first call and kept until the program ends; the callbacks write through this
// reference, so a pick outlasts the page it was made on.
korTraceBurst& TweakModuleTransient::rememberedBurst() {
    static korTraceBurst burst;
    return burst;
}

// "Done" applies nothing, as each pick is stored the moment it is made.
TweakModuleTransient::TweakModuleTransient() : korResponsePage({.doneCode = wxID_CANCEL, .applyOnDone = false}) {}

TweakModuleTransient::TweakModuleTransient(wxWindow* parent, wxWindowID id, const wxString& caption,
                                           const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleTransient() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleTransient::CreateControls() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(row, 0, 0, 0);
    // The labels over their lists; "Done" over "Refresh" at the end.
    auto* grid = new wxFlexGridSizer(2, 5, 0, 0);
    row->Add(grid, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The grid fills row by row with five cells each, so the order of the add calls is the layout:
    // four labels and "Done", then four lists and "Refresh". A control added in between would
    // shift the ones after it.
    for (const char* label : {"Burst frequency", "Peak volume", "Transient length", "Analysis length"})
        addLabel(grid, label, kCentred);
    addDoneButton(grid);
    // The initial selections come from the shared burst, so a new page shows the choices made on
    // the last one.
    korTraceBurst& burst = rememberedBurst();
    m_pFrequency = addToneList(grid, kFrequencyId, traceFrequencies(), static_cast<int32_t>(burst.frequency),
                               [](int32_t v) { rememberedBurst().frequency = static_cast<float>(v); }, kListWidth,
                               kCentred);
    m_pPeak = addToneList(grid, kPeakId, traceLevels(), static_cast<int32_t>(burst.level),
                          [](int32_t v) { rememberedBurst().level = static_cast<float>(v); }, kListWidth, kCentred);
    m_pTransient = addToneList(grid, kTransientId, kTransients, static_cast<int32_t>(burst.transientMs),
                               [](int32_t v) { rememberedBurst().transientMs = static_cast<float>(v); },
                               kListWidth, kCentred);
    m_pAnalysis = addToneList(grid, kAnalysisId, kAnalyses, static_cast<int32_t>(burst.analysisMs),
                              [](int32_t v) { rememberedBurst().analysisMs = static_cast<float>(v); }, kListWidth,
                              kCentred);
    addRefreshButton(grid);
    korGraph* g = addGraph(pageSizer(), wxSize(-1, 400), wxEXPAND);
    g->setAlinearityX(0, -1.0f);
}

// The return value is 0 in both cases, so a caller cannot tell from it whether anything was
// measured. With a null module the kept module and stage stay unchanged.
int32_t TweakModuleTransient::set(Ux_miscCoreAccess* module, korTraceStage stage) {
    if (!module) {
        KOR_LOG(KOR_LOG_ERROR, "Transient analysis without a module: nothing to measure");
        return 0;
    }
    keepModule(module);
    // Stored before measuring, since the one-argument set passes m_stage back in here.
    m_stage = stage;
    korTraceMeasurement result;
    // The measurement is an argument of drawTraces, so it has finished before drawing starts.
    drawTraces(module, korMeasureBurst(module, stage, rememberedBurst(), result), result);
    return 0;
}

namespace {
const korTweakPageRegistrar g_transient(TWEAK_TRANSIENT, [](const korTweakPageRequest& r) {
    if (!r.module) {
        KOR_LOG(KOR_LOG_ERROR, "Transient analysis without a module: no page");
        return;
    }
    // The null stage selects the whole module as the thing measured. The null test above means
    // that no dialog opens without a module.
    korRunTweakPage<TweakModuleTransient>(r, [&](TweakModuleTransient& p) { p.set(r.module, nullptr); });
});
}  // namespace
