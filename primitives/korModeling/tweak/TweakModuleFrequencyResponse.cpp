/*
 * Measures a module's response and draws it on a graph whose level axis is fitted to the result.
 * CreateControls builds the button row, graph and alinearity slider; set then measures, scales and
 * draws, in that order. Measuring and drawing themselves come from the base page.
 */
#include "primitives/korModeling/tweak/TweakModuleFrequencyResponse.h"

#include "primitives/korModeling/tweakmap/korTweakPages.h"

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleFrequencyResponse, korResponsePage);

TweakModuleFrequencyResponse::TweakModuleFrequencyResponse()
    : korResponsePage({.doneCode = wxID_CANCEL, .applyOnDone = false}) {}

TweakModuleFrequencyResponse::TweakModuleFrequencyResponse(wxWindow* parent, wxWindowID id, const wxString& caption,
                                                           const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleFrequencyResponse() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleFrequencyResponse::CreateControls() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    pageSizer()->Add(row, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    addRefreshButton(row);
    addDoneButton(row);
    addHeightText(row);
    addGraph(pageSizer(), wxSize(500, 400), wxEXPAND);
    addAlinearitySlider(pageSizer(), wxALIGN_CENTER_HORIZONTAL);
}

void TweakModuleFrequencyResponse::set(Ux_miscCoreAccess* module) {
    korResponseMeasurement result;
    // A failed measurement leaves before the axis or the curves are touched.
    if (!measure(module, -32.0f, 32.0f, result)) return;
    // With a highest level of 6 dB the axis runs from -58 to 7 dB, which leaves 1 dB free above
    // the peak.
    graph()->setYRange(0, result.highestMagnitude - 64.0f, result.highestMagnitude + 1.0f);
    drawCurves(result);
}

namespace {
const korTweakPageRegistrar g_frequencyResponse(TWEAK_FREQUENCY_RESPONSE, [](const korTweakPageRequest& r) {
    korRunTweakPage<TweakModuleFrequencyResponse>(r, [&](TweakModuleFrequencyResponse& p) { p.set(r.module); });
});
}  // namespace
