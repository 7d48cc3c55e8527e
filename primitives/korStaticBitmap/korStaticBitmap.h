// korStaticBitmap: one skin picture named by its path under the
// installation folder, composed over the parent's background and coloured
// by the control's HSL modifiers. A missing file shows a 1 x 1 stand-in.
#pragma once

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

class korStaticBitmap : public korControl {
public:
    korStaticBitmap(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = 0,
                    const wxValidator& validator = wxDefaultValidator, const wxString& name = "control");
    korStaticBitmap();
    ~korStaticBitmap() override;

    // Shows the file (relative to the installation folder); true when this
    // call loaded it, false for a missing file (the stand-in is shown) or
    // while an earlier picture is held (it stays until releaseBitmaps).
    bool setBitmapFile(const wxString& path);

    bool loadBitmaps() override;
    void applyHSLModifiers() override;
    bool releaseBitmaps() override;
    bool OnDoComposeBitmap() override;

    korBitmapPtr picture;
    // Whether the picture shown is the file's (not the stand-in of a missing one).
    bool fileLoaded() const { return bFileLoaded; }

private:
    bool bFileLoaded = false;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korStaticBitmap);
};

class korStaticBitmapXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korStaticBitmapXmlHandler);
};
