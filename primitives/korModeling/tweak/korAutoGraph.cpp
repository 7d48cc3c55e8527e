/*
 * Builds a modal dialog around one graph and fills it with up to two curves. The full constructor
 * goes through Create, which makes the window before its controls, so graph() is null until Create
 * has run. The float showCurves checks the key, builds the dialog on the stack, gives each curve
 * its own y scale and blocks until the dialog closes. The double version converts its data and
 * hands over to the float one.
 */
#include "primitives/korModeling/tweak/korAutoGraph.h"

#include <algorithm>
#include <vector>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/window.h>

#include "primitives/korControl/korControl.h"
#include "primitives/korGuiBridgeWx/korDialogKeys.h"

wxIMPLEMENT_DYNAMIC_CLASS(korAutoGraph, wxDialog);

korAutoGraph::korAutoGraph(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style) {
    Create(parent, id, caption, pos, size, style);
}

bool korAutoGraph::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                          const wxSize& size, long style) {
    // Keeps command events of the controls from climbing past the dialog into its parent.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    m_pGraph = nullptr;
    wxDialog::Create(parent, id, caption, pos, size, style, "dialog");
    CreateControls();
    // Fits the dialog to the sizer that CreateControls set and makes that its smallest size, so
    // the size passed in gives way. Centring comes after, since the size has changed.
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void korAutoGraph::CreateControls() {
    auto* sizer = new wxFlexGridSizer(2, 1, 0, 0);
    SetSizer(sizer);
    // The dialog owns the graph as a child window and deletes it, so the pointer must not outlive
    // the dialog.
    m_pGraph = new korGraph(this, kGraphId, wxDefaultPosition, wxSize(512, 400), wxNO_BORDER);
    m_pGraph->setAlinearityX(0, -1.0f);
    m_pGraph->setAlinearityY(0, -1.0f);
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->loadSkin();
    sizer->Add(m_pGraph, 0, wxEXPAND | wxALL, 5);
    // Closed by its own button as by the close box and Escape.
    sizer->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALIGN_RIGHT | wxALL, 5);
    korCloseOnEscape(this);
}

void korAutoGraph::paddedRange(const float* values, uint32_t count, float& low, float& high) {
    float lo = 0.0f, hi = 0.0f;
    if (values && count > 0) {
        const auto [a, b] = std::minmax_element(values, values + count);
        lo = *a;
        hi = *b;
    }
    const float span = hi - lo;
    // Values from -2 to 8 span 10 and give -3 to 9; a constant 5 gives 4 to 6; no values give -1
    // to 1.
    if (span > 0.0f) {
        low = lo - 0.1f * span;
        high = hi + 0.1f * span;
    } else {
        low = lo - 1.0f;
        high = hi + 1.0f;
    }
}

void korAutoGraph::showCurves(wxWindow* parent, const float* curve1, uint32_t count, float xMin, float xMax,
                              int32_t keyCode, const float* curve2, float xBend, const wxString& yUnit1,
                              const wxString& yUnit2, const wxString& xUnit, const wxString& title) {
    if (!parent) parent = wxGetActiveWindow();
    if (keyCode != 13 && !(korInputState().isKeyDown(keyCode) && korInputState().isKeyDown(WXK_CONTROL))) return;
    korAutoGraph dialog(parent, wxID_ANY, title, wxDefaultPosition, wxSize(400, 300), kStyle);
    korGraph* g = dialog.graph();
    const int32_t n = static_cast<int32_t>(std::min<uint32_t>(count, 0x7fffffff));
    const float* curves[2] = {curve1, curve2};
    const wxString* units[2] = {&yUnit1, &yUnit2};
    for (int32_t s = 0; s < 2; ++s) {
        // The index s is both curve and scale number, so curve 2 keeps the right scale even when
        // curve 1 is null.
        if (!curves[s]) continue;
        float low = 0.0f, high = 0.0f;
        paddedRange(curves[s], count, low, high);
        g->setXUnit(xUnit, s);
        g->setYUnit(*units[s], s);
        g->setXRange(s, xMin, xMax);
        g->setYRange(s, low, high);
        g->setXNonLinearity(s, xBend);
        g->setCurveFloat(curves[s], n, 0, s, s == 0 ? wxColour(0, 0, 0) : wxColour(170, 50, 50), s);
        if (s == 1) g->setAxisColour(1, wxColour(160, 80, 80));
    }
    dialog.ShowModal();
}

void korAutoGraph::showCurves(wxWindow* parent, const double* curve1, uint32_t count, float xMin, float xMax,
                              int32_t keyCode, const double* curve2, float xBend, const wxString& yUnit1,
                              const wxString& yUnit2, const wxString& xUnit, const wxString& title) {
    // With a count above 0, a null curve1 becomes that many zeros and is drawn as a flat line,
    // while a null curve2 stays null and is skipped.
    std::vector<float> first(count, 0.0f), second;
    if (curve1) std::copy(curve1, curve1 + count, first.begin());
    if (curve2) {
        second.resize(count);
        std::copy(curve2, curve2 + count, second.begin());
    }
    // Both vectors outlive the dialog, because this call returns only after it has closed.
    showCurves(parent, first.data(), count, xMin, xMax, keyCode, curve2 ? second.data() : nullptr, xBend, yUnit1,
               yUnit2, xUnit, title);
}
