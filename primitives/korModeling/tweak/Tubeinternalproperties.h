// The valve internal-properties dialog: the valve-equation constants (mu,
// ex, kg1, kp, kvb) and the grid-plate capacitance of one valve settings
// record, on six skinned sliders, with a short information text and "Done".
//
// The dialog edits the record in place: every drag step of a slider is
// written at once (the capacitance shown in picofarads, stored in farads
// through the float 1e-12 both ways); there is no cancel and no undo, and
// the dialog never sets a valve stage up itself. Binding the record already
// brings the five constants into their sliders' ranges; the capacitance is
// only shown until its slider is moved. "Done" and the close box both end
// the modal loop with 0.
//
// The valve page's "Edit internals..." uses it like this:
//
//   Tubeinternalproperties dialog(page, Tubeinternalproperties::kDialogId,
//                                 wxGetTranslation("Tube internal properties"));
//   dialog.setStruct(&m_settings);   // the page's own record
//   dialog.ShowModal();              // 0
//
// or in one call: Tubeinternalproperties::editRecord(page, &m_settings).
//
// Before setStruct there is no record: the sliders stand at 1 and their
// moves are ignored. GUI thread only; the record must outlive the dialog.
#pragma once
#include <cstdint>

#include <wx/intl.h>

#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

class Tubeinternalproperties : public korTweakPage {
public:
    static constexpr int32_t kDialogId = 10029;
    static constexpr int32_t kMuId = 10000;
    static constexpr int32_t kKg1Id = 10001;
    static constexpr int32_t kExId = 10002;
    static constexpr int32_t kKpId = 10003;
    static constexpr int32_t kKvbId = 10004;
    static constexpr int32_t kCapacitanceId = 10005;
    static constexpr int32_t kDoneButtonId = 10030;
    // Picofarads of the capacitance slider, as a float both ways.
    static constexpr float kPicofarad = 1e-12f;

    Tubeinternalproperties();
    Tubeinternalproperties(wxWindow* parent, wxWindowID id = kDialogId,
                           const wxString& caption = wxGetTranslation("Tube internal properties"),
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                           long style = kPageStyle);

    // Binds the record (not owned) and shows its values; null binds nothing.
    void setStruct(korcTubeSettings* settings);
    void setStruct(void* record) override { setStruct(static_cast<korcTubeSettings*>(record)); }
    korcTubeSettings* record() const { return m_pTubeSettings; }

    // Constructs the dialog over `parent` with its id, translated caption and
    // size, binds the record, runs it modally and returns the modal code.
    static int editRecord(wxWindow* parent, korcTubeSettings* settings);

    korSlider* m_pSliderMU = nullptr;
    korSlider* m_pSliderEX = nullptr;
    korSlider* m_pSliderKG1 = nullptr;
    korSlider* m_pSliderKP = nullptr;
    korSlider* m_pSliderKVB = nullptr;
    korSlider* m_pSliderCgp = nullptr;

private:
    void CreateControls() override;
    void OnCapacitanceScroll(wxScrollEvent& event);
    void OnCloseWindow(wxCloseEvent& event);

    korcTubeSettings* m_pTubeSettings = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(Tubeinternalproperties);
    wxDECLARE_EVENT_TABLE();
};
