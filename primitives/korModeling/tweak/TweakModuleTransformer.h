// The audio-transformer page: matching, the windings' high and low pass,
// the direct flux share and the core's flux leakage of the output
// transformer's record. Every change lands in the record at once; the
// module's next preparation hands it to the running model. The matching
// slider names the character it gives ("(Matched) 0.50").
#pragma once
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

// The matching coefficient an older record's matching integer stands for
// (the model's matching value stays the same): 0 gives 0.5; a negative
// integer gives no number.
float korTransformerCoefficientOf(int32_t matching);
// The word for a matching coefficient, from "Dropout" to "Transparent".
const char* korTransformerMatchingWord(float coefficient);

class TweakModuleTransformer : public korTweakPage {
public:
    static constexpr int32_t kMatchingId = 10003;
    static constexpr int32_t kPrimaryId = 10001;
    static constexpr int32_t kSecondaryId = 10000;
    static constexpr int32_t kDirectId = 10002;
    static constexpr int32_t kLeakageId = 10004;

    TweakModuleTransformer();
    TweakModuleTransformer(wxWindow* parent, wxWindowID id, const wxString& caption,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                           long style = kPageStyle);
    void setStruct(void* record) override;

private:
    void CreateControls() override;
    void updateMatchingText();

    korSlider* m_pMatching = nullptr;
    korSlider* m_pPrimary = nullptr;
    korSlider* m_pSecondary = nullptr;
    korSlider* m_pDirect = nullptr;
    korSlider* m_pLeakage = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleTransformer);
};
