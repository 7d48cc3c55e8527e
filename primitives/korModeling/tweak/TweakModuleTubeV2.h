// The valve page: one valve stage of a module, its record edited in place.
// Valve type (only valves of the record's kind are offered), character,
// circuit configuration and component values, and the non-physical tweaks;
// the live stage's Miller and cathode-bypass corners as read-outs ("??"
// after an edit that would change them, until "Apply" sets the stage up
// again under the module's skip counter and engine lock). Four analyses run
// on private stages made from the record: the transfer curve, a sine and a
// tone burst through the stage, and a swept frequency response.
//
// Sliders write their fields as they move; the character list is stored
// only by "Apply", "Done", "Transfer..." and "Bode...". The close box
// stores nothing. GUI thread only; the page never owns what it edits.
#pragma once
#include <cstdint>
#include <functional>

#include <wx/button.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

class TweakModuleTubeV2 : public korTweakPage, public Ux_korTubePage {
public:
    // Window ids (some are shared between a slider and another control;
    // only scroll events are bound to slider ids).
    enum : int32_t {
        kTrebleBoostId = 10000, kCouplingId = 10001, kPlateLoadId = 10002, kCharacterId = 10002,
        kVppId = 10003, kClassId = 10004, kSineId = 10004, kCathodeResistorId = 10005, kBiasVoltId = 10005,
        kConfigPfId = 10016, kHeadroomId = 10016, kSingleEndedId = 10011, kCathodeCapCheckId = 10013,
        kCathodeCapId = 10017, kApplyId = 10018, kPushPullId = 10019, kOnlyInternalsId = 10021,
        kBiasAdjustId = 10021, kGridResistorId = 10025, kBiasShiftId = 10026, kTransientId = 10027,
        kInternalsId = 10028, kInternalsDialogId = 10029, kDoneButtonId = 10030, kTransferId = 10031,
        kAttenuationId = 10032, kClipLimitId = 10033, kClipSoftnessId = 10034, kDynamicBiasId = 10035,
        kTypeId = 10008, kBodeId = 10115, kPictureId = 10118, kForceBiasId = 10124, kDisableId = 10125,
        kFeedbackId = 10128,
    };

    TweakModuleTubeV2();
    TweakModuleTubeV2(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                      const wxSize& size = wxSize(400, 300), long style = wxDEFAULT_DIALOG_STYLE);

    // The record alone (no stage: "Apply" has nothing to set up).
    void setStruct(void* record) override { setStruct(static_cast<korcTubeSettings*>(record), nullptr, nullptr, 0, 0); }
    // Stores what the page works on, then fills it. Called once, before the
    // modal show. flags bit 0: the "Plate to Grid feedback" slider stays.
    void setStruct(korcTubeSettings* record, Ux_miscCoreAccess* module, Ux_korcTube* stage, int32_t count,
                   int32_t flags);
    void setTube(korcTubeSettings* record, Ux_miscCoreAccess* module, Ux_korcTube* stage, int32_t count,
                 int32_t flags) override {
        setStruct(record, module, stage, count, flags);
    }

    // Fills every control from the record (the values pass the number check
    // and are clamped into their sliders, which writes them back).
    void refreshControls();
    void updateBypassReadout(bool valid);
    void updateMillerReadout(bool valid);

    // What the buttons do (the handlers call these).
    void applyToStage();
    void showTransfer();
    void showSine();
    void showTransient();
    void showBode();
    void editInternals();

    korcTubeSettings* record() const { return m_pRecord; }
    Ux_korcTube* stage() const { return m_pStage; }
    wxChoice* typeList() const { return m_pType; }
    wxChoice* characterList() const { return m_pCharacter; }
    wxCheckBox* onlyInternals() const { return m_pOnlyInternals; }
    wxCheckBox* cathodeCapCheck() const { return m_pCathodeCapCheck; }
    wxCheckBox* forceBiasCheck() const { return m_pForceBias; }
    wxCheckBox* disableCheck() const { return m_pDisable; }
    wxRadioButton* plateFollower() const { return m_pPlateFollower; }
    wxRadioButton* pushPull() const { return m_pPushPull; }
    wxRadioButton* singleEnded() const { return m_pSingleEnded; }
    wxStaticText* bypassReadout() const { return m_pBypassText; }
    wxStaticText* millerReadout() const { return m_pMillerText; }
    wxStaticBitmap* picture() const { return m_pPicture; }
    const wxString& pictureName() const { return m_pictureName; }
    // The sliders by record field (byte offset in the record); null when the
    // page has none for it (the feedback slider of a page without flag 0).
    korSlider* sliderAt(size_t offset) const;

private:
    void CreateControls() override;
    void storeCharacter();
    // Done's apply step: the character selection into the record.
    void onApply() override { storeCharacter(); }
    void onType(wxCommandEvent& event);
    void onConfiguration(int32_t configuration);
    void onCathodeCap(wxCommandEvent& event);
    void showPicture(int32_t configuration);
    korSlider* bindSlider(korSlider* slider, float& field, std::function<void()> onMove = {});

    korcTubeSettings* m_pRecord = nullptr;
    Ux_korcTube* m_pStage = nullptr;
    int32_t m_iCount = 0;
    Ux_miscCoreAccess* m_pModule = nullptr;
    int32_t m_iFlags = 0;

    wxChoice* m_pType = nullptr;
    wxChoice* m_pCharacter = nullptr;
    wxCheckBox* m_pOnlyInternals = nullptr;
    wxCheckBox* m_pCathodeCapCheck = nullptr;
    wxCheckBox* m_pForceBias = nullptr;
    wxCheckBox* m_pDisable = nullptr;
    wxRadioButton* m_pPlateFollower = nullptr;
    wxRadioButton* m_pPushPull = nullptr;
    wxRadioButton* m_pSingleEnded = nullptr;
    wxStaticText* m_pBypassText = nullptr;
    wxStaticText* m_pMillerText = nullptr;
    wxStaticBitmap* m_pPicture = nullptr;
    wxString m_pictureName;
    wxButton* m_pApply = nullptr;
    korSlider *m_pVpp = nullptr, *m_pPlateLoad = nullptr, *m_pAttenuation = nullptr, *m_pFeedback = nullptr;
    korSlider *m_pRk = nullptr, *m_pCk = nullptr, *m_pRg = nullptr, *m_pCo = nullptr, *m_pClass = nullptr;
    korSlider *m_pBiasVolt = nullptr, *m_pClipLimit = nullptr, *m_pClipSoftness = nullptr;
    korSlider *m_pDynamicBias = nullptr, *m_pBiasShift = nullptr, *m_pTrebleBoost = nullptr;
    korSlider *m_pBiasAdjust = nullptr, *m_pHeadroom = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleTubeV2);
};
