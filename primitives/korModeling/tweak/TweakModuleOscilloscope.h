// The oscilloscope page: a few periods of a sine through the whole module,
// or through a private valve stage, drawn over time with the tone itself:
// "Output (Red)" and "Input (Blue)", each on its own scale 1.5 times its
// peak. The time axis spans the traces. Three lists choose the tone
// frequency, its level and the number of periods; the choice is kept for
// the rest of the program's run and used by the next "Refresh". "Done" (the
// cancel id), Escape and the close box end the page with wxID_CANCEL.
#pragma once
#include "primitives/korModeling/tweak/korResponsePage.h"
#include "primitives/korModeling/tweak/korTraceMeasure.h"

class TweakModuleOscilloscope : public korResponsePage {
public:
    static constexpr int32_t kFrequencyId = 10035, kLevelId = 10036, kPeriodsId = 10038;
    static constexpr int32_t kCurveOutput = 0, kCurveInput = 1;

    TweakModuleOscilloscope();
    TweakModuleOscilloscope(wxWindow* parent, wxWindowID id, const wxString& caption,
                            const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                            long style = kFixedPageStyle);

    // Stores the module (and the stage, which is driven instead when given)
    // and measures with the remembered tone. A null module logs one line and
    // measures nothing. The one-argument form ("Refresh") measures again what
    // the page was given last: the stage too, when it has one.
    void set(Ux_miscCoreAccess* module) override { set(module, m_stage); }
    void set(Ux_miscCoreAccess* module, korTraceStage stage);

    // The tone every page of this kind measures with (300 Hz, 0 dB, 4
    // periods when the program starts).
    static korTraceTone& rememberedTone();

    wxChoice* frequencyList() const { return m_pFrequency; }
    wxChoice* levelList() const { return m_pLevel; }
    wxChoice* periodsList() const { return m_pPeriods; }

private:
    void CreateControls() override;

    korTraceStage m_stage;
    wxChoice* m_pFrequency = nullptr;
    wxChoice* m_pLevel = nullptr;
    wxChoice* m_pPeriods = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleOscilloscope);
};
