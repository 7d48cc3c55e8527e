// korStaticText: the skinned label. One line of text drawn at twice the
// control's resolution over the parent's background and reduced for
// anti-aliasing; the font shrinks (up to 8 pixel heights) until the text
// fits. With an additional id a left click queues a button-click event with
// that id on the parent, so a caption can act as the button it labels.
#pragma once
#include <cstdint>

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"
#include "primitives/korPushButton/korPushButton.h"

class korStaticText : public korControl, public korHoverOutline {
public:
    korStaticText(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxDefaultSize, long style = 0,
                  const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    korStaticText();
    ~korStaticText() override;

    void setAdditionalID(const wxString& name);
    void setAdditionalIDInt(int32_t n);
    // A click sends the additional id: any id but -1 (none) and 0.
    bool isClickable() const;

    void OnPaintOverlay(wxDC& dc) override;
    void OnLostFocusControl(wxEvent& event) override;
    void OnLDownControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    void OnLeaveControl(wxMouseEvent& event) override;
    bool OnDoComposeBitmap() override;

    wxString label;
    int32_t additionalID = -1;  // -1: none
    bool shrinkToFit = true;
    int32_t xOffset = 0;
    int32_t yOffset = 0;
    bool leftAligned = false;
    bool engraved = false;       // drawn as the skin engraves its captions (bold, shadowed)
    int32_t textWidth = 0;       // in control pixels, as last composed
    int32_t fontPixelHeight = 0;  // at double resolution, as last composed

private:
    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korStaticText);
    wxDECLARE_EVENT_TABLE();
};

class korStaticTextXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korStaticTextXmlHandler);
};
