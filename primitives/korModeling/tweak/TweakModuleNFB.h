// The feedback-loop page: the coefficient of a module's negative feedback,
// as a magnitude (0 none, 1 the circuit's own amount, up to 10) and an
// "Inverted" box (a negative coefficient: positive feedback). Every move of
// the slider, every click on the box and "Done" store the signed value; the
// close box stores nothing more. The module reads the coefficient when it
// is next prepared (the detail dialog prepares it again after the page).
#pragma once
#include "primitives/korModeling/tweak/korTweakPage.h"

// The coefficient from the shown magnitude and the box.
inline float korFeedbackCoefficient(float magnitude, bool inverted) { return inverted ? -magnitude : magnitude; }

class TweakModuleNFB : public korTweakPage {
public:
    static constexpr int32_t kCoefficientId = 10001;
    static constexpr int32_t kInvertedId = 10110;

    TweakModuleNFB();
    TweakModuleNFB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxSize(400, 300), long style = kPageStyle);

    void setStruct(void* coefficient) override { setStruct(static_cast<float*>(coefficient), nullptr); }
    void setStruct(float* coefficient, Ux_miscCoreAccess* module);

private:
    void CreateControls() override;
    void onApply() override { storeCoefficient(); }
    void storeCoefficient();

    float* m_pCoefficient = nullptr;
    float m_magnitude = 1.0f;  // what the slider holds
    korSlider* m_pSlider = nullptr;
    wxCheckBox* m_pInverted = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleNFB);
};
