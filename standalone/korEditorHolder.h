// The panel of the main window that holds the engine's editor at its fixed
// size. The panel fills the window: made larger, the window shows the
// editor centred on the rack's dark surround, which the panel paints itself
// (the editor's own area is never erased under it).
#pragma once
#include <cstdint>

#include <wx/frame.h>
#include <wx/panel.h>

class wxPanelDiscrete : public wxPanel {
public:
    wxPanelDiscrete(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                    const wxString& name);
    ~wxPanelDiscrete() override = default;

protected:
    wxSize DoGetBestSize() const override { return wxSize(iWidth, iHeight); }

private:
    void OnEraseBackground(wxEraseEvent&) {}
    void OnPaint(wxPaintEvent& event);
    int32_t iWidth;
    int32_t iHeight;
    wxDECLARE_EVENT_TABLE();
};

// The main window's content: its client area set to the editor's size and a
// vertical sizer holding the holder panel, which it returns (the engine's
// editor is then made inside it).
wxPanelDiscrete* korAddEditorHolder(wxFrame* frame, const wxSize& editorSize);
