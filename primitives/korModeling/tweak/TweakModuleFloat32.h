// The value page: one plain number a module shows in its detail dialog (a
// frequency, a capacitor, a time coefficient, a blend) on a slider whose
// range and scale the module chooses; a range given high end first runs
// inverted. Like the level page it acts at once: moving the slider writes
// the module's stored value and, where the module gives one, a running
// variable (relaxed atomic stores; the audio thread reads them meanwhile).
#pragma once
#include "primitives/korModeling/tweak/korTweakPage.h"

// Gives a control the range a..b (a > b: inverted, the ends swapped) and
// the log factor, and keeps its value inside the new range.
void korSetValueRange(korControl& control, float a, float b, float logFactor);

// The read-out of a value named `label` (the component's label): in the
// unit the label names in parentheses at its end ("Presence cap (uF)"), in
// Hz for a frequency ("Bass knob frequency"), else as a plain number.
const char* korValueFormatFor(const char* label);

class TweakModuleFloat32 : public korTweakPage {
public:
    static constexpr int32_t kValueId = 10001;

    TweakModuleFloat32();
    TweakModuleFloat32(wxWindow* parent, wxWindowID id, const wxString& caption,
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                       long style = kPageStyle);

    // The value alone, on the layout's range (0.01 to 100, log factor 7).
    void setStruct(void* value) override;
    void setStruct(float* value, float* live, float a, float b, float logFactor);
    // Its read-out in the unit of the value `label` names.
    void showUnitOf(const char* label);
    korSlider* slider() const { return m_pValue; }

private:
    void CreateControls() override;

    korSlider* m_pValue = nullptr;
    float* m_pLive = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleFloat32);
};
