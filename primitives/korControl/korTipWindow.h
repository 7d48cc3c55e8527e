// The value tip: a borderless popup that shows a picture the control
// rendered, next to the pointer. It never captures the mouse or grabs the
// keyboard and never closes itself; the control that owns it replaces its
// picture and destroys it.
#pragma once
#include <wx/popupwin.h>

#include "primitives/korBitmap/korBitmap.h"

class korControl;

class korTipWindow : public wxPopupWindow {
public:
    // Takes ownership of bitmap; position in screen coordinates.
    korTipWindow(wxWindow* parent, korBitmap* bitmap, const wxPoint& position, korControl* control);
    ~korTipWindow() override;

    // Replaces the picture (the old one is deleted) and moves the window.
    void setContent(korBitmap* bitmap, const wxPoint& position, bool refresh, korControl* control);

    korBitmap* bitmap() const { return m_pBitmap; }
    korControl* control() const { return m_pControl; }
    wxPoint position() const { return m_position; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}

    korBitmap* m_pBitmap = nullptr;
    korControl* m_pControl = nullptr;
    wxPoint m_position;

    wxDECLARE_EVENT_TABLE();
};
