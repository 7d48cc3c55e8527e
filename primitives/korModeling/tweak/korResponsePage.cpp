/*
 * Builds the shared controls of the measuring pages and turns measurement results into curves on
 * one graph. A page first creates its controls with the add methods, each of which puts its
 * control into the sizer it is given. The response pages then call measure, which prepares the
 * axes and fills a result, and pass that result to drawCurves if it returned true. The trace pages
 * hand a finished measurement to drawTraces instead. The graph and the slider must exist before
 * measure runs, while the height text is optional. The module kept by the last measure or
 * keepModule call is the one Refresh measures again.
 */
#include "primitives/korModeling/tweak/korResponsePage.h"

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korMessage/korMessage.h"

wxIMPLEMENT_ABSTRACT_CLASS(korResponsePage, korTweakPage);

korGraph* korResponsePage::addGraph(wxSizer* into, const wxSize& size, int flags) {
    m_pGraph = new korGraph(this, kGraphId, wxDefaultPosition, size, wxNO_BORDER);
    m_pGraph->setAlinearityX(0, 5.0f);
    m_pGraph->setAlinearityY(0, -1.0f);
    m_pGraph->setType(0);
    m_pGraph->setBitmapPath("skins");
    m_pGraph->loadSkin();
    into->Add(m_pGraph, 0, flags | wxALL, 5);
    return m_pGraph;
}

korSlider* korResponsePage::addAlinearitySlider(wxSizer* into, int flags) {
    m_pSlider = addSlider(into, {.id = kSliderId, .size = {500, 16}, .logFactor = -1.0f, .initial = 1.0f,
                                 .label = "", .maximum = 12.0f, .minimum = 1.0f, .format = "%.02f"},
                          flags);
    // onBend takes no value from the slider: it reads tweakResponseAlinearity, the variable bound
    // here. It also uses the graph, so addGraph has to have run before the slider can move.
    bindLive(m_pSlider, &tweakResponseAlinearity, korTweakGuard::Silent, [this] { onBend(); });
    return m_pSlider;
}

wxButton* korResponsePage::addRefreshButton(wxSizer* into) {
    auto* button = new wxButton(this, kRefreshId, wxGetTranslation("Refresh"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    into->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // The module is read at the click, not when the button is made, so Refresh follows later
    // changes of m_pModule. Before any module is kept, set receives null.
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { set(m_pModule); }, kRefreshId);
    return button;
}

wxStaticText* korResponsePage::addHeightText(wxSizer* into) {
    m_pHeight = new wxStaticText(this, wxID_STATIC, wxString(), wxDefaultPosition, wxDefaultSize, 0, "staticText");
    into->Add(m_pHeight, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return m_pHeight;
}

wxButton* korResponsePage::addDoneButton(wxSizer* into) {
    auto* done = new wxButton(this, wxID_CANCEL, wxGetTranslation("Done"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    done->SetDefault();
    into->Add(done, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return done;
}

wxChoice* korResponsePage::addToneList(wxSizer* into, int32_t id, const std::vector<ToneChoice>& choices,
                                       int32_t selected, std::function<void(int32_t)> chosen, int32_t width,
                                       int flags) {
    std::vector<wxString> texts;
    for (const ToneChoice& c : choices) texts.emplace_back(c.text);
    wxChoice* list = addList(into, id, width, texts, false, flags);
    // The first entry with the wanted value wins if a value occurs twice.
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == selected) {
            list->SetSelection(static_cast<int>(i));
            break;
        }
    // The handler keeps its own copy of the choices, because it outlives this call and the
    // caller's vector may not. List positions equal vector positions, which is how the selected
    // index leads back to a value; the check drops the -1 of an empty selection.
    Bind(wxEVT_CHOICE, [choices, chosen = std::move(chosen)](wxCommandEvent& e) {
        const int i = e.GetSelection();
        if (i >= 0 && i < static_cast<int>(choices.size())) chosen(choices[static_cast<size_t>(i)].value);
    }, id);
    return list;
}

const std::vector<korResponsePage::ToneChoice>& korResponsePage::traceFrequencies() {
    static const std::vector<ToneChoice> list = {{"50 Hz", 50},     {"100 Hz", 100},   {"150 Hz", 150},
                                                 {"300 Hz", 300},   {"600 Hz", 600},   {"1000 Hz", 1000},
                                                 {"1500 Hz", 1500}, {"2000 Hz", 2000}, {"5000 Hz", 5000}};
    return list;
}

// The steps are uneven, and a starting level has to match an entry exactly: 12 is found, while 30
// has no entry and leaves nothing selected.
const std::vector<korResponsePage::ToneChoice>& korResponsePage::traceLevels() {
    static const std::vector<ToneChoice> list = {
        {"-24 dB", -24}, {"-12 dB", -12}, {"-9 dB", -9}, {"-6 dB", -6}, {"-3 dB", -3}, {"0 dB", 0},   {"3 dB", 3},
        {"6 dB", 6},     {"9 dB", 9},     {"12 dB", 12}, {"15 dB", 15}, {"18 dB", 18}, {"21 dB", 21}, {"24 dB", 24},
        {"32 dB", 32},   {"35 dB", 35},   {"38 dB", 38}, {"44 dB", 44}, {"50 dB", 50}};
    return list;
}

void korResponsePage::drawTraces(Ux_miscCoreAccess* module, korMeasureResult measured,
                                 const korTraceMeasurement& result) {
    korGraph* g = m_pGraph;
    g->columnSpans = true;
    g->setXUnit("ms", 0);
    g->setYUnit("V", 0);
    g->setYUnit("V", 1);
    g->clearCaption();
    if (measured != korMeasureResult::Measured) {
        for (int32_t curve : {kCurveMagnitude, kCurvePhase}) g->setCurveFloat(nullptr, 0, 1, curve, *wxBLACK, curve);
        tellUnprepared(module);
        return;
    }
    // Both scales over the same time, so each legend line starts at its
    // own trace's crest.
    g->setXRange(0, 0.0f, result.durationMs);
    g->setXRange(1, 0.0f, result.durationMs);
    g->setYRange(0, -result.outputPeak, result.outputPeak);
    g->setYRange(1, -result.inputPeak, result.inputPeak);
    // Finds the highest sample and anchors the legend line there. Because of >=, the last of
    // several equal crests is taken. Sample 2400 at 48000 Hz gives x = 2400 x 1000 / 48000 = 50
    // ms. An empty trace puts its legend at 0, 0.
    auto crest = [&](const std::vector<float>& trace, const char* text, int32_t scale) {
        size_t at = 0;
        for (size_t i = 0; i < trace.size(); ++i)
            if (trace[i] >= trace[at]) at = i;
        const float x = trace.empty() ? 0.0f : static_cast<float>(at) * 1000.0f / result.sampleRate;
        g->addLegendEntry(x, trace.empty() ? 0.0f : trace[at], text, false, scale);
    };
    crest(result.output, "Output (Red)", 0);
    crest(result.input, "Input (Blue)", 1);
    g->setScaleColour(0, wxColour(128, 66, 66));
    g->setScaleColour(1, wxColour(92, 92, 192));
    // One count serves both curves, as driveTrace fills output and input with the same number of
    // samples.
    const int32_t n = static_cast<int32_t>(result.output.size());
    g->setCurveFloat(result.output.data(), n, 0, 0, wxColour(128, 33, 33), 0);
    g->setCurveFloat(result.input.data(), n, 1, 1, wxColour(66, 66, 192), 1);
}

// Changes only how the existing curves are displayed; nothing is measured again. Both scales take
// the same bend so that magnitude and phase stay aligned in frequency.
void korResponsePage::onBend() {
    const float bend = tweakResponseAlinearity;
    m_pGraph->setAlinearityX(0, bend);
    m_pGraph->setAlinearityX(1, bend);
    m_pGraph->redrawMode(2);
}

bool korResponsePage::measure(Ux_miscCoreAccess* module, float yLow, float yHigh, korResponseMeasurement& result) {
    m_pModule = module;
    // Null ends here without a message, since the code below reads the module's rate and
    // tellUnprepared its name.
    if (!module) return false;
    m_pGraph->setXUnit("Hz", 0);
    m_pGraph->setYUnit("dB", 0);
    m_pGraph->setYUnit("Phase", 1);
    m_pGraph->setXRange(0, 0.0f, module->getSampleRate() * 0.5f);
    m_pGraph->setYRange(0, yLow, yHigh);
    // A provisional phase range, replaced by drawCurves once the real one is known.
    m_pGraph->setYRange(1, -10.0f, 10.0f);
    m_pGraph->setAlinearityX(0, tweakResponseAlinearity);
    m_pGraph->setAlinearityX(1, tweakResponseAlinearity);
    m_pGraph->setScaleColour(1, wxColour(155, 0, 0));
    // The other page may have changed the shared bend since this slider was last set.
    m_pSlider->setValue(tweakResponseAlinearity);
    if (korMeasureResponse(module, result) == korMeasureResult::Measured) {
        if (m_pHeight) {
            std::string text = "Impulse " + korImpulseHeightText(result.impulseHeight);
            // An impulse answered linearly at 0.01 leaves the text at its bare height; otherwise
            // the ending tells whether two lower heights agreed.
            if (!result.linearAtImpulse)
                text += result.linearFound ? ", where the module answers linearly"
                                           : ": the module answers no height linearly";
            m_pHeight->SetLabel(wxString::FromUTF8(text));
            Layout();
        }
        return true;
    }
    // Removes the curves of an earlier measurement, which would otherwise pass for this module's.
    // The curve number doubles as the scale number: magnitude is 0 on both counts, phase 1.
    for (int32_t curve : {kCurveMagnitude, kCurvePhase})
        m_pGraph->setCurveFloat(nullptr, 0, 1, curve, *wxBLACK, curve);
    tellUnprepared(module);
    return false;
}

void korResponsePage::tellUnprepared(Ux_miscCoreAccess* module) {
    korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION,
               "%s is not prepared for processing: there is nothing to measure.", module->getName());
}

// Call only after measure returned true: korResponseBins values are read from each vector,
// whatever its size.
void korResponsePage::drawCurves(const korResponseMeasurement& result) {
    // The phase limits always include 0, so even a flat phase gets a range of -1 to 1; limits of
    // -3 and 0 give -4 to 1.
    m_pGraph->setYRange(1, result.lowestPhase - 1.0f, result.highestPhase + 1.0f);
    m_pGraph->setCurveFloat(result.magnitude.data(), korResponseBins, 1, kCurveMagnitude, wxColour(0, 0, 0), 0);
    m_pGraph->setCurveFloat(result.phase.data(), korResponseBins, 1, kCurvePhase, wxColour(170, 50, 50), 1);
    m_pGraph->setScaleColour(1, wxColour(160, 80, 80));
}
