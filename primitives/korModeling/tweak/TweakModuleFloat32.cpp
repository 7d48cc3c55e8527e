/*
 * Edits one float through a single slider and, where a second pointer is given, a running copy of
 * it. The constructor creates the dialog, CreateControls adds the slider, and setStruct then gives
 * it a range and binds it to the caller's variables, so the slider must exist before any binding.
 * Two free functions do the work that needs no page: one sets a control's range, the other picks a
 * printf format from a label. A registrar at the end connects the page to the detail dialog.
 */
#include "primitives/korModeling/tweak/TweakModuleFloat32.h"

#include <cctype>
#include <cstring>
#include <string>

#include "primitives/korModeling/tweakmap/korTweakPages.h"

// The bounds are stored in ascending order and the direction separately: a = 100, b = 1 gives
// rangeMin 1, rangeMax 100 and inverted true.
void korSetValueRange(korControl& c, float a, float b, float logFactor) {
    c.logFactor = logFactor;
    c.minSet = c.maxSet = true;
    c.inverted = a > b;
    c.rangeMin = c.inverted ? b : a;
    c.rangeMax = c.inverted ? a : b;
    // Set again last, because the value has to meet the new bounds rather than the old ones.
    c.setValue(c.value);
}

// Returns a string literal, so the caller never frees it. A null label counts as empty and gets
// the plain "%.4f".
const char* korValueFormatFor(const char* label) {
    const std::string text = label ? label : "";
    static const struct {
        const char* unit;
        const char* format;
    } units[] = {{"(uF)", "%.3f uF"}, {"(nF)", "%.1f nF"}, {"(pF)", "%.0f pF"}, {"(Hz)", "%.1f Hz"},
                 {"(kHz)", "%.2f kHz"}, {"(ms)", "%.1f ms"}, {"(s)", "%.2f s"}, {"(dB)", "%.2f dB"},
                 {"(V)", "%.2f V"}, {"(kOhm)", "%.1f kOhm"}, {"(Ohm)", "%.0f Ohm"}, {"(%)", "%.1f %%"}};
    // Only the end of the label is compared, and case matters. The opening parenthesis is part of
    // the unit, so "(kHz)" is not taken for "(Hz)".
    for (const auto& u : units) {
        const size_t n = std::strlen(u.unit);
        if (text.size() >= n && text.compare(text.size() - n, n, u.unit) == 0) return u.format;
    }
    // Reached only without a known unit at the end, so "Frequency (kHz)" has already returned the
    // kHz format. Lowering the case lets "Frequency" and "frequency" both match.
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("frequency") != std::string::npos) return "%.1f Hz";
    return "%.4f";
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
    // The slider's own range and curve are read below, so without a slider there is nothing to
    // pass on.
    if (!m_pValue) return;
    setStruct(static_cast<float*>(value), nullptr, m_pValue->rangeMin, m_pValue->rangeMax, m_pValue->logFactor);
}

void TweakModuleFloat32::setStruct(float* value, float* live, float a, float b, float logFactor) {
    if (!m_pValue) return;  // not created
    // Kept in a member because the callback bound below reads m_pLive each time it runs. The range
    // is set before the binding so that the value meets the right bounds.
    m_pLive = live;
    korSetValueRange(*m_pValue, a, b, logFactor);
    m_pValue->setLabel("Value");
    bindLive(m_pValue, value, korTweakGuard::Logged, [this] { korTweakStore(m_pLive, sliderValue(m_pValue)); });
}

void TweakModuleFloat32::showUnitOf(const char* label) {
    if (!m_pValue) return;
    m_pValue->setValuePrintf(wxString::FromUTF8(korValueFormatFor(label)));
    m_pValue->redraw(true);
}

// The detail dialog opens the page for a value: the component's value, its
// live variable (or null) and its two range ends and curve; the read-out in
// the unit its label names.
namespace {
// The registrar is a namespace-scope object, so the page is registered during static
// initialisation without an explicit call.
const korTweakPageRegistrar g_valuePage(TWEAK_FLOAT32, [](const korTweakPageRequest& r) {
    const tweakComponent& c = *r.component;
    korRunTweakPage<TweakModuleFloat32>(r, [&](TweakModuleFloat32& page) {
        page.setStruct(static_cast<float*>(c.pStruct), static_cast<float*>(c.pLive), c.fRangeA, c.fRangeB, c.fCurve);
        page.showUnitOf(c.pLabel);
    });
});
}  // namespace
