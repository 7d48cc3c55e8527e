// The impulse-response page: the module's measured response drawn with its
// peak at 0 dB (a response that stays below 0 dB at its true level), the
// rate and format of what "Save!" writes, and the export itself: the
// module's stereo response to a unit impulse, normalised and trimmed, as a
// 32-bit float WAV file named in the file selector. A successful save ends
// the page with 1; the close box ends it with wxID_CANCEL.
#pragma once
#include <string>

#include <wx/stattext.h>

#include "primitives/korModeling/tweak/korResponsePage.h"

class TweakModuleIR : public korResponsePage {
public:
    static constexpr int32_t kSaveId = 10004;

    TweakModuleIR();
    TweakModuleIR(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(400, 300), long style = kFixedPageStyle);

    void set(Ux_miscCoreAccess* module) override;

    // "Save!": asks for the name, captures and writes; messages on failure.
    void OnSaveClick(wxCommandEvent& event);
    // The export after the selector: the path given the extension "wav",
    // the capture written; true when the file was written (the page ends).
    bool saveTo(const std::string& chosenPath);

    wxStaticText* propertiesText() const { return m_pProperties; }

private:
    void CreateControls() override;

    wxStaticText* m_pProperties = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleIR);
};
