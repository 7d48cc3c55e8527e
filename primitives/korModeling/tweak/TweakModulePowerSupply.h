// The power-supply pages: the sag model's record (templates and four
// sliders) and the later model's record with its per-section coefficients
// and speeds (templates and ten sliders). Every change lands in the record
// at once; the module's next preparation (the detail dialog prepares it
// again after the page) hands the record to the running model.
#pragma once
#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcPowerSupply35.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

// A filter-tap capacitor the model cannot use (zero, below 1 uF, denormal,
// infinite or not a number; the last three logged) becomes 15 uF.
float korRepairTapCapacitor(float microfarad);
// A template of the later model over the record's own section count; a
// count outside 1..8 names no section, so no section gets the last-section
// coefficient.
void korApplySupply35Template(int32_t index, korcPowerSupply35Settings* record);

class TweakModulePowerSupply : public korTweakPage {
public:
    static constexpr int32_t kTemplateId = 10119;
    static constexpr int32_t kDrainId = 10000;
    static constexpr int32_t kChargeId = 10001;
    static constexpr int32_t kTapId = 10002;
    static constexpr int32_t kInfluenceId = 10003;

    TweakModulePowerSupply();
    TweakModulePowerSupply(wxWindow* parent, wxWindowID id, const wxString& caption,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                           long style = kPageStyle);
    void setStruct(void* record) override;

private:
    void CreateControls() override;
    void onTemplate(wxCommandEvent& event);

    korcPowerSupplySettings* m_pRecord = nullptr;
    wxChoice* m_pTemplate = nullptr;
    korSlider* m_pDrain = nullptr;
    korSlider* m_pCharge = nullptr;
    korSlider* m_pTap = nullptr;
    korSlider* m_pInfluence = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModulePowerSupply);
};

class TweakModulePowerSupply35 : public korTweakPage {
public:
    static constexpr int32_t kTemplateId = 10119;
    // The sliders in binding order: consumption amount and speed, the
    // coefficients of sections 0 to 3, the recharge speed, the speeds of
    // sections 1 to 3.
    static constexpr int32_t kSliderIds[10] = {10042, 10004, 10005, 10000, 10002, 10007, 10006, 10001, 10003, 10008};

    TweakModulePowerSupply35();
    TweakModulePowerSupply35(wxWindow* parent, wxWindowID id, const wxString& caption,
                             const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                             long style = kPageStyle);
    void setStruct(void* record) override;

private:
    void CreateControls() override;
    void onTemplate(wxCommandEvent& event);

    korcPowerSupply35Settings* m_pRecord = nullptr;
    wxChoice* m_pTemplate = nullptr;
    korSlider* m_pSlider[10] = {};

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModulePowerSupply35);
};
