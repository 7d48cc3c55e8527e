#include "standalone/korEditorHolder.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>

wxBEGIN_EVENT_TABLE(wxPanelDiscrete, wxPanel)
    EVT_ERASE_BACKGROUND(wxPanelDiscrete::OnEraseBackground)
    EVT_PAINT(wxPanelDiscrete::OnPaint)
wxEND_EVENT_TABLE()

wxPanelDiscrete::wxPanelDiscrete(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                 long style, const wxString& name)
    : wxPanel(parent, id, pos, size, style, name), iWidth(size.GetWidth()), iHeight(size.GetHeight()) {
    SetMinSize(size);
}

// Only what the editor leaves free shows: the panel clips its children.
void wxPanelDiscrete::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
}

wxPanelDiscrete* korAddEditorHolder(wxFrame* frame, const wxSize& editorSize) {
    frame->SetClientSize(editorSize);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    frame->SetSizer(sizer);
    auto* panel = new wxPanelDiscrete(frame, wxID_ANY, wxPoint(0, 0), editorSize, wxCLIP_CHILDREN | wxBORDER_NONE,
                                      "panel");
    // The panel fills the frame: made larger, it shows the editor centred.
    sizer->Add(panel, 1, wxEXPAND, 0);
    return panel;
}
