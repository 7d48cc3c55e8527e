// The detail ("tweak") dialog of one module: its components as icons on the
// circuit board, a top row of analysis entries, the hovered icon framed with
// its name below it, and a click opening the component's page.
//
// The dialog is a thin window over korTweakComponentMap (the entry points
// the module fills it through, the layout and the hit test) and the page
// registry (korTweakPages.h: the pages plug in there, the dialog names none).
// It stands on the editor's modal-window stack for its life, so the faces
// are disabled and a module that a program load removes meanwhile is kept by
// the editor until it closes (the components point into its records).
//
//   korRunModuleTweak(face, "Module Tweak GUI");   // modal; returns when closed
//
// GUI thread only.
#pragma once
#include <cstdint>
#include <string>

#include <wx/bitmap.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korBitmap/korFontBunch.h"
#include "primitives/korModeling/tweakmap/korTweakComponentMap.h"

class korModulePanel;

class tweakModuleDialog : public wxDialog, public korTweakComponentMap {
public:
    static constexpr int kDialogId = 10010;
    static constexpr int kDoneId = 5101;
    static constexpr int32_t kBoardWidth = 750;
    static constexpr int32_t kBoardHeight = 402;

    // For creation by class name: no window.
    tweakModuleDialog();
    tweakModuleDialog(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                      const wxSize& size, long style);
    ~tweakModuleDialog() override;

    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);
    void CreateControls();

    // The component under a window point, else -1.
    int32_t hitTestWindow(int32_t x, int32_t y) const;
    // The board with every icon drawn in (null before the first paint).
    const korBitmap* canvas() const { return m_pCanvas; }
    // Where the board's top-left corner lies in the window.
    wxPoint boardOrigin() const;
    // The module whose map this is (kept for the dialog's life).
    Ux_miscCoreAccess* module() const { return m_pModule; }

    int32_t iHovered = -1;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent& event) { event.Skip(); }
    void OnMouseMove(wxMouseEvent& event);
    void OnMouseLeave(wxMouseEvent& event);
    void OnLeftClick(wxMouseEvent& event);
    void OnDone(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void endWithDone();
    // Loads the board, places the column icons and draws every icon into it.
    void composeCanvas();

    // First member: its registration goes last, after everything below.
    autoModalWindow m_modal;
    korModulePanel* m_pPanel = nullptr;
    Ux_miscCoreAccess* m_pModule = nullptr;
    korBitmap* m_pCanvas = nullptr;
    wxBitmap m_canvasBitmap;
    korFontBunch m_fonts{wxString()};
    wxSizer* m_pCanvasSizer = nullptr;

    wxDECLARE_DYNAMIC_CLASS(tweakModuleDialog);
    wxDECLARE_EVENT_TABLE();
};

// Opens the detail dialog of the face's module over the face (id 10010, the
// caption given, 400 x 300 before it fits itself) and returns when it closes.
// Does nothing (one log line) without a face that has a module and an editor.
void korRunModuleTweak(Ux_korModulePanel* face, const std::string& caption);
