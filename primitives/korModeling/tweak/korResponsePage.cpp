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
    bindLive(m_pSlider, &tweakResponseAlinearity, korTweakGuard::Silent, [this] { onBend(); });
    return m_pSlider;
}

wxButton* korResponsePage::addRefreshButton(wxSizer* into) {
    auto* button = new wxButton(this, kRefreshId, wxGetTranslation("Refresh"), wxDefaultPosition, wxDefaultSize, 0,
                                wxDefaultValidator, "button");
    into->Add(button, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { set(m_pModule); }, kRefreshId);
    return button;
}

wxButton* korResponsePage::addDoneButton(wxSizer* into) {
    auto* done = new wxButton(this, wxID_CANCEL, wxGetTranslation("Done"), wxDefaultPosition, wxDefaultSize, 0,
                              wxDefaultValidator, "button");
    done->SetDefault();
    into->Add(done, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    return done;
}

wxChoice* korResponsePage::addToneList(wxSizer* into, int32_t id, const std::vector<ToneChoice>& choices,
                                       int32_t selected, std::function<void(int32_t)> chosen) {
    std::vector<wxString> texts;
    for (const ToneChoice& c : choices) texts.emplace_back(c.text);
    wxChoice* list = addList(into, id, -1, texts);
    for (size_t i = 0; i < choices.size(); ++i)
        if (choices[i].value == selected) {
            list->SetSelection(static_cast<int>(i));
            break;
        }
    Bind(wxEVT_CHOICE, [choices, chosen = std::move(chosen)](wxCommandEvent& e) {
        const int i = e.GetSelection();
        if (i >= 0 && i < static_cast<int>(choices.size())) chosen(choices[static_cast<size_t>(i)].value);
    }, id);
    return list;
}

void korResponsePage::onBend() {
    const float bend = tweakResponseAlinearity;
    m_pGraph->setAlinearityX(0, bend);
    m_pGraph->setAlinearityX(1, bend);
    m_pGraph->redrawMode(2);
}

bool korResponsePage::measure(Ux_miscCoreAccess* module, float yLow, float yHigh, korResponseMeasurement& result) {
    m_pModule = module;
    if (!module) return false;
    m_pGraph->setXUnit("Hz", 0);
    m_pGraph->setYUnit("dB", 0);
    m_pGraph->setYUnit("Phase", 1);
    m_pGraph->setXRange(0, 0.0f, module->getSampleRate() * 0.5f);
    m_pGraph->setYRange(0, yLow, yHigh);
    m_pGraph->setYRange(1, -10.0f, 10.0f);
    m_pGraph->setAlinearityX(0, tweakResponseAlinearity);
    m_pGraph->setAlinearityX(1, tweakResponseAlinearity);
    m_pGraph->setScaleColour(1, wxColour(155, 0, 0));
    m_pSlider->setValue(tweakResponseAlinearity);
    if (korMeasureResponse(module, result) == korMeasureResult::Measured) return true;
    for (int32_t curve : {kCurveMagnitude, kCurvePhase})
        m_pGraph->setCurveFloat(nullptr, 0, 1, curve, *wxBLACK, curve);
    tellUnprepared(module);
    return false;
}

void korResponsePage::tellUnprepared(Ux_miscCoreAccess* module) {
    korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION,
               "%s is not prepared for processing: there is nothing to measure.", module->getName());
}

void korResponsePage::drawCurves(const korResponseMeasurement& result) {
    m_pGraph->setYRange(1, result.lowestPhase - 1.0f, result.highestPhase + 1.0f);
    m_pGraph->setCurveFloat(result.magnitude.data(), korResponseBins, 1, kCurveMagnitude, wxColour(0, 0, 0), 0);
    m_pGraph->setCurveFloat(result.phase.data(), korResponseBins, 1, kCurvePhase, wxColour(170, 50, 50), 1);
    m_pGraph->setScaleColour(1, wxColour(160, 80, 80));
}
