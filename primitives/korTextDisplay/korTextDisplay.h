// korTextDisplay: a small read-only display of up to eight lines of text
// written over "textdisplay_background_<TYPE>.png", with
// "textdisplay_highlight_<TYPE>.png" laid over the text. A plain wxControl:
// no value, no mouse behaviour, no colouring.
#pragma once
#include <array>
#include <cstdint>

#include <wx/control.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korBitmap/korFontBunch.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

class korTextDisplay : public wxControl {
public:
    static constexpr int32_t kMaxRows = 8;

    korTextDisplay();
    ~korTextDisplay() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "control");

    void setType(int32_t t);
    // Rows drawn; a count outside 0..8 from a skin is held to that range
    // with a log line.
    void setRowCount(long rows);

    // Builds the composed picture (the first paint does when there is none).
    void compose();

    korFontBunch* fontBunch = nullptr;
    korBitmapPtr composedBitmap;
    korBitmapPtr backgroundBitmap;
    korBitmapPtr highlightBitmap;
    std::array<wxString, kMaxRows> rows;
    korControlCallback* listener = nullptr;
    wxString bitmapPath;
    int32_t type = 0;
    int32_t rowCount = 1;

protected:
    wxSize DoGetBestSize() const override;

private:
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnSize(wxSizeEvent& event);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korTextDisplay);
    wxDECLARE_EVENT_TABLE();
};

class korTextDisplayXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korTextDisplayXmlHandler);
};
