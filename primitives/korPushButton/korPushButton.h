// korPushButton: the skinned button of the panels, the chain header and the
// dialogs. Two pictures ("pushbutton_on/off_<Type>.png"; with only the off
// file the on picture is built from it), sticky (toggle, the default) or
// momentary, optionally one of a group of sibling buttons with the same
// number of which at most one is on, optionally mirrored into a bound bool,
// with an optional dotted hover outline. A press queues a button-click
// event with the button's id on the parent; handlers read getState() when
// it arrives.
//
// Picture files are decoded once (the shared cache holds them while the
// button uses them) and each compose recolours fresh copies.
#pragma once
#include <cstdint>

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

// The dotted hover outline of buttons and labels: painted over the freshly
// drawn face while the pointer is over the control (a repaint removes it),
// skipped for one paint after the focus went.
class korHoverOutline {
public:
    // Over (0, 0, w, h) when hovering is on, not suppressed for this paint,
    // the control enabled and the pointer inside its picture.
    void paintOutline(korControl* control, wxDC& dc, int32_t w, int32_t h);
    void outlineFocusLost(korControl* control);
    void outlinePointerMoved(korControl* control);

    bool hoveringSquare = false;
    bool suppressSquareOnce = false;
};

class korPushButton : public korControl, public korHoverOutline {
public:
    korPushButton(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    korPushButton();
    ~korPushButton() override;

    void setState(bool newState, bool sendEvent);
    bool getState() const { return state; }
    void setBoundFlag(bool* flag);
    void updateGroup();

    // The on and off pictures made from a lone off picture: both over a soft
    // shadow at (2, 2), the on picture's face one pixel closer to it.
    static void picturesFromOff(const korBitmap& off, korBitmapPtr& onOut, korBitmapPtr& offOut);
    // The file names of the two pictures ("@" as BITMAP_PATH: the
    // installation folder itself).
    wxString pictureFile(bool on) const;

    void OnPaintOverlay(wxDC& dc) override;
    void OnLostFocusControl(wxEvent& event) override;
    void OnLDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    void OnDoubleClickControl(wxMouseEvent& event) override;
    void OnLeaveControl(wxMouseEvent& event) override;
    void applyHSLModifiers() override;
    bool loadBitmaps() override;
    bool releaseBitmaps() override;
    bool OnDoComposeBitmap() override;
    void sendValueEvent() override;

    korBitmapPtr onBitmap;
    korBitmapPtr offBitmap;
    int32_t group = 0;
    bool state = false;
    bool sticky = true;
    bool* boundFlag = nullptr;

protected:
    void pressOn(bool newState);

private:
    void dropSources();

    // Decoded files and the pictures built from them, before colouring.
    korBitmap* m_pSharedOn = nullptr;
    korBitmap* m_pSharedOff = nullptr;
    wxString m_onFile, m_offFile;
    korBitmapPtr m_baseOn, m_baseOff;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korPushButton);
    wxDECLARE_EVENT_TABLE();
};

class korPushButtonXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

protected:
    // The push button's attributes, in their order (the perspective button
    // reads the same).
    void applyButtonAttributes(korPushButton* button);

private:
    wxDECLARE_DYNAMIC_CLASS(korPushButtonXmlHandler);
};
