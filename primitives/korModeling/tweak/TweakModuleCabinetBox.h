// The cabinet size page: width, height and depth of the modelled speaker
// cabinet on three sliders in inches, while the record holds metres. The
// record is written only by "Done"; the close box discards the edits. The
// speaker face opens it ("Cabinet dimensions") and prepares the module again
// afterwards, so that the cabinet model picks up the new size.
#pragma once
#include "primitives/korModeling/korcSpeakerModel.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

class TweakModuleCabinetBox : public korTweakPage {
public:
    static constexpr int32_t kWidthId = 10000;
    static constexpr int32_t kHeightId = 10001;
    static constexpr int32_t kDepthId = 10002;

    TweakModuleCabinetBox();
    TweakModuleCabinetBox(wxWindow* parent, wxWindowID id, const wxString& caption,
                          const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                          long style = kPageStyle);

    // The record is a korcCabinetSettings; its speaker count is not touched.
    void setStruct(void* record) override;

    // Runs the page modally over a cabinet record; returns the modal code.
    static int run(wxWindow* parent, wxWindowID id, const wxString& caption, korcCabinetSettings* record);

private:
    void CreateControls() override;
    void onApply() override;

    korcCabinetSettings* m_pRecord = nullptr;
    korSlider* m_pWidth = nullptr;
    korSlider* m_pHeight = nullptr;
    korSlider* m_pDepth = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleCabinetBox);
};
