// The frequency-response page: the whole module's magnitude and phase over
// frequency, measured on the live module. The level scale follows the
// highest level (from 64 dB below it to 1 dB above); the curves are drawn
// at their true level. "Refresh" measures again, "Done" (the cancel id),
// Escape and the close box end the page with wxID_CANCEL.
#pragma once
#include "primitives/korModeling/tweak/korResponsePage.h"

class TweakModuleFrequencyResponse : public korResponsePage {
public:
    TweakModuleFrequencyResponse();
    TweakModuleFrequencyResponse(wxWindow* parent, wxWindowID id, const wxString& caption,
                                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                                 long style = kFixedPageStyle);

    void set(Ux_miscCoreAccess* module) override;

private:
    void CreateControls() override;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleFrequencyResponse);
};
