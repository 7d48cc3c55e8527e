// The harmonic-distortion page: which harmonics the whole module adds to a
// pure tone. The spectrum of its answer is drawn relative to its strongest
// component and the fundamental and each harmonic are listed in the graph's
// legend with frequency and level. Three lists choose the tone frequency,
// its level and how many harmonics to list; the choice is kept for the rest
// of the program's run (every page of this kind starts from it) and used by
// the next "Refresh". "Done" (the cancel id), Escape and the close box end
// the page with wxID_CANCEL.
#pragma once
#include "primitives/korModeling/tweak/korHarmonicMeasure.h"
#include "primitives/korModeling/tweak/korResponsePage.h"

class TweakModuleThdAnalysis : public korResponsePage {
public:
    static constexpr int32_t kFrequencyId = 10035, kLevelId = 10036, kHarmonicsId = 10038;

    TweakModuleThdAnalysis();
    TweakModuleThdAnalysis(wxWindow* parent, wxWindowID id, const wxString& caption,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                           long style = kFixedPageStyle);

    // Stores the module and measures it with the remembered tone. A null
    // module logs one line and measures nothing.
    void set(Ux_miscCoreAccess* module) override;

    // The tone every page of this kind measures with (150 Hz, 0 dB, 6
    // harmonics when the program starts).
    static korHarmonicTone& rememberedTone();

    wxChoice* frequencyList() const { return m_pFrequency; }
    wxChoice* levelList() const { return m_pLevel; }
    wxChoice* harmonicsList() const { return m_pHarmonics; }

private:
    void CreateControls() override;

    wxChoice* m_pFrequency = nullptr;
    wxChoice* m_pLevel = nullptr;
    wxChoice* m_pHarmonics = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleThdAnalysis);
};
