// The frame of the two response pages (frequency response, impulse response
// with its export): a graph of the module's measured magnitude (scale 0, dB)
// and unwrapped phase (scale 1), a slider that bends the frequency axis
// (shared by both pages through tweakResponseAlinearity) and "Refresh",
// which measures again. The measurement itself is korMeasureResponse; a
// module that is not prepared gives one message per attempt and no curves.
//
// GUI thread only; the page keeps the module it was given, not owning it.
#pragma once
#include <functional>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "primitives/korGraph/korGraph.h"
#include "primitives/korModeling/tweak/korResponseMeasure.h"
#include "primitives/korModeling/tweak/korTraceMeasure.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

class korResponsePage : public korTweakPage {
public:
    static constexpr int32_t kSliderId = 10000;
    static constexpr int32_t kRefreshId = 10001;
    static constexpr int32_t kGraphId = 10032;
    static constexpr int32_t kCurveMagnitude = 0, kCurvePhase = 1;

    // An entry of a tone list (addToneList): its text and its value.
    struct ToneChoice {
        const char* text;
        int32_t value;
    };

    // Stores the module and measures it.
    virtual void set(Ux_miscCoreAccess* module) = 0;

    Ux_miscCoreAccess* module() const { return m_pModule; }
    korGraph* graph() const { return m_pGraph; }
    korSlider* slider() const { return m_pSlider; }
    // The height of the impulse the curves were measured at, and why.
    wxStaticText* heightText() const { return m_pHeight; }

protected:
    using korTweakPage::korTweakPage;

    // The graph (x alinearity 5 and linear y on scale 0, skin set 0) and
    // the alinearity slider (1 to 12, bound to tweakResponseAlinearity).
    korGraph* addGraph(wxSizer* into, const wxSize& size, int flags);
    korSlider* addAlinearitySlider(wxSizer* into, int flags);
    wxButton* addRefreshButton(wxSizer* into);
    // The text that tells the impulse's height ("Impulse 0.01 (-40 dBFS)",
    // or the lower height a module not linear at 0.01 was measured at).
    wxStaticText* addHeightText(wxSizer* into);
    // "Done" with the cancel id (it ends the modal loop by itself and takes
    // Escape), the default button.
    wxButton* addDoneButton(wxSizer* into);
    // One of the analysis pages' tone lists: literal entry texts, each with
    // its value; the entry of `selected` is selected (none when no entry has
    // it). Choosing an entry hands its value to `chosen` and measures nothing.
    wxChoice* addToneList(wxSizer* into, int32_t id, const std::vector<ToneChoice>& choices, int32_t selected,
                          std::function<void(int32_t)> chosen, int32_t width = -1,
                          int flags = wxALIGN_CENTER_VERTICAL);
    // The trace pages' frequency list (50 Hz to 5000 Hz) and level list
    // (-24 dB to 50 dB).
    static const std::vector<ToneChoice>& traceFrequencies();
    static const std::vector<ToneChoice>& traceLevels();
    // The trace pages' graph: the module's answer "Output (Red)" on scale 0
    // and the signal "Input (Blue)" on scale 1, each on a scale of 1.5 times
    // its peak, over a time axis in ms that spans the traces; each legend
    // line points at its trace's last crest. Not measured: no traces, and
    // the message for a module that is not prepared.
    void drawTraces(Ux_miscCoreAccess* module, korMeasureResult measured, const korTraceMeasurement& result);

    // Stores the module, sets units, ranges, bends and colours (scale 0's
    // y range from yLow to yHigh until the curves come), puts the shared
    // bend on the slider and measures. False, after the message, when the
    // module could not be measured (the curves are then cleared).
    bool measure(Ux_miscCoreAccess* module, float yLow, float yHigh, korResponseMeasurement& result);
    // The two curves (magnitude black on scale 0, phase red on scale 1)
    // and the phase scale around the phase range.
    void drawCurves(const korResponseMeasurement& result);
    // Keeps the module that "Refresh" measures (measure does it itself).
    void keepModule(Ux_miscCoreAccess* module) { m_pModule = module; }
    // The message for a module that is not prepared.
    static void tellUnprepared(Ux_miscCoreAccess* module);

private:
    void onBend();

    Ux_miscCoreAccess* m_pModule = nullptr;
    korGraph* m_pGraph = nullptr;
    korSlider* m_pSlider = nullptr;
    wxStaticText* m_pHeight = nullptr;

    wxDECLARE_ABSTRACT_CLASS(korResponsePage);
};
