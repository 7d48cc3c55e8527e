#include "primitives/korModeling/tweak/TweakModuleFloat32.h"

void korSetValueRange(korControl& c, float a, float b, float logFactor) {
    c.logFactor = logFactor;
    c.minSet = c.maxSet = true;
    c.inverted = a > b;
    c.rangeMin = c.inverted ? b : a;
    c.rangeMax = c.inverted ? a : b;
    c.setValue(c.value);
}

wxIMPLEMENT_DYNAMIC_CLASS(TweakModuleFloat32, wxDialog);

TweakModuleFloat32::TweakModuleFloat32() : korTweakPage({.doneCode = 1, .applyOnDone = false, .centre = false}) {}

TweakModuleFloat32::TweakModuleFloat32(wxWindow* parent, wxWindowID id, const wxString& caption,
                                       const wxPoint& pos, const wxSize& size, long style)
    : TweakModuleFloat32() {
    Create(parent, id, caption, pos, size, style);
}

void TweakModuleFloat32::CreateControls() {
    m_pValue = addSlider(pageSizer(), {.id = kValueId, .size = {175, 16}, .logFactor = 7, .initial = 1,
                                       .label = "Coefficient", .maximum = 100, .minimum = 0.01f, .format = "%.4f",
                                       .stretch = true});
    addClosingButton(pageSizer(), "Done");
}

void TweakModuleFloat32::setStruct(void* value) {
    setStruct(static_cast<float*>(value), nullptr, m_pValue->rangeMin, m_pValue->rangeMax, m_pValue->logFactor);
}

void TweakModuleFloat32::setStruct(float* value, float* live, float a, float b, float logFactor) {
    m_pLive = live;
    korSetValueRange(*m_pValue, a, b, logFactor);
    m_pValue->setLabel("Value");
    bindLive(m_pValue, value, korTweakGuard::Logged, [this] { korTweakStore(m_pLive, sliderValue(m_pValue)); });
}
