// The transfer-curve dialog: a small modal window holding one graph that its
// creator fills (the valve page's transfer curve), and showCurves, which
// builds one on the stack over up to two curves (left and right scale over
// one x axis, each y range padded by a tenth of its span), shows it modally
// and destroys it. Its Close button, Escape and the close box end it. A curve without any span (constant, or no points) gets a
// fixed span of 1 on either side of its value, so its scale stays finite.
//
// GUI thread only.
#pragma once
#include <cstdint>

#include <wx/dialog.h>

#include "primitives/korGraph/korGraph.h"

class korAutoGraph : public wxDialog {
public:
    static constexpr int32_t kGraphId = 10001;
    static constexpr long kStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;

    korAutoGraph() = default;
    korAutoGraph(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxSize(400, 300), long style = kStyle);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxSize(400, 300), long style = kStyle);

    korGraph* graph() const { return m_pGraph; }
    void addLegendEntry(float x, float y, const wxString& text, bool redraw, int32_t scale) {
        m_pGraph->addLegendEntry(x, y, text, redraw, scale);
    }

    // The y range of a curve: its lowest and highest value padded by a
    // tenth of the span; a curve without span (or without values) is given
    // 1 on either side.
    static void paddedRange(const float* values, uint32_t count, float& low, float& high);

    // Shows the curves when keyCode is 13 (Enter), or when the key of that
    // code and Ctrl are both held; else returns at once. A null parent is
    // the active window. Curve 1 (black) on the left scale in yUnit1, curve 2
    // (red, null: none) on the right scale in yUnit2, both from xMin to xMax
    // in xUnit with the given bend. Returns when the dialog is closed.
    static void showCurves(wxWindow* parent, const float* curve1, uint32_t count, float xMin, float xMax,
                           int32_t keyCode, const float* curve2, float xBend, const wxString& yUnit1,
                           const wxString& yUnit2, const wxString& xUnit, const wxString& title);
    // The same over double curves, copied to floats first.
    static void showCurves(wxWindow* parent, const double* curve1, uint32_t count, float xMin, float xMax,
                           int32_t keyCode, const double* curve2, float xBend, const wxString& yUnit1,
                           const wxString& yUnit2, const wxString& xUnit, const wxString& title);

private:
    void CreateControls();

    korGraph* m_pGraph = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korAutoGraph);
};
