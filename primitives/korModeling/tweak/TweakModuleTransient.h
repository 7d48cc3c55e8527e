// The transient page: how the whole module, or a private valve stage,
// answers a sudden tone burst. A quarter of the trace of silence, then a
// sine that starts at the peak volume and halves every transient length,
// drawn over time with the burst itself: "Output (Red)" and "Input (Blue)",
// each on its own scale 1.5 times its peak. The trace holds the chosen
// analysis length and the time axis spans it. Four lists choose the burst
// frequency, its peak volume, the transient length and the analysis length;
// the choice is kept for the rest of the program's run (apart from the
// oscilloscope's) and used by the next "Refresh". "Done" (the cancel id),
// Escape and the close box end the page with wxID_CANCEL.
#pragma once
#include "primitives/korModeling/tweak/korResponsePage.h"
#include "primitives/korModeling/tweak/korTraceMeasure.h"

class TweakModuleTransient : public korResponsePage {
public:
    static constexpr int32_t kFrequencyId = 10035, kPeakId = 10036, kTransientId = 10038, kAnalysisId = 10081;
    static constexpr int32_t kCurveOutput = 0, kCurveInput = 1;

    TweakModuleTransient();
    TweakModuleTransient(wxWindow* parent, wxWindowID id, const wxString& caption,
                         const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                         long style = kFixedPageStyle);

    // Stores the module (and the stage, which is driven instead when given:
    // the module then gives only its sample rate) and measures with the
    // remembered burst. Returns 0. A null module logs one line and measures
    // nothing. The one-argument form ("Refresh") measures again what the
    // page was given last, the stage too.
    void set(Ux_miscCoreAccess* module) override { set(module, m_stage); }
    int32_t set(Ux_miscCoreAccess* module, korTraceStage stage);

    // The burst every page of this kind measures with (300 Hz, 0 dB,
    // 100 ms, 1 sec when the program starts).
    static korTraceBurst& rememberedBurst();

    wxChoice* frequencyList() const { return m_pFrequency; }
    wxChoice* peakList() const { return m_pPeak; }
    wxChoice* transientList() const { return m_pTransient; }
    wxChoice* analysisList() const { return m_pAnalysis; }

private:
    void CreateControls() override;

    korTraceStage m_stage;
    wxChoice* m_pFrequency = nullptr;
    wxChoice* m_pPeak = nullptr;
    wxChoice* m_pTransient = nullptr;
    wxChoice* m_pAnalysis = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleTransient);
};
