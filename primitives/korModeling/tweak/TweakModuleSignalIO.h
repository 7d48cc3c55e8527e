// The signal input and output page: a module's nominal input level and the
// three shaping bands on its way in and the three on its way out, edited in
// place in the module's signal record. Every change is heard at once: the
// live stage applies the whole record after each move, click and pick.
// "Done" and the close box only close the page; nothing is undone.
//
// The stage redesigns its six sections while the audio thread may be
// running them, so each apply is made under the module's engine lock (the
// module is handed over with setModule before the record); the lock is held
// for the redesign only, so the skip counter is not raised.
#pragma once
#include <cstdint>

#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/tweak/korTweakPage.h"

class Ux_miscCoreAccess;
class korStaticBitmap;

// What a band's controls allow: its list and sliders follow its switch; its
// gain only for the kinds that have one (peaking, both shelves and the two
// kinds past the list).
struct korSignalIOBandControls {
    bool controls = false;
    bool gain = false;
};
inline bool korSignalIOKindHasGain(int32_t kind) {
    return kind == 1 || kind == 2 || kind == 3 || kind == 8 || kind == 9;
}
inline korSignalIOBandControls korSignalIOBandControlsOf(int32_t enabledFlag, int32_t kind) {
    const bool on = enabledFlag == KOR_TRUE;
    return {on, on && korSignalIOKindHasGain(kind)};
}

// Applies the record to the live stage under the module's engine lock
// (plainly without a module: a stage no engine runs).
void korSignalIOApply(Ux_korcSignalIO* stage, const korcSignalIOSettings* record, Ux_miscCoreAccess* module);

class TweakModuleSignalIO : public korTweakPage {
public:
    static constexpr int32_t kBands = 6;  // input 1..3, output 1..3
    static constexpr int32_t kLevelId = 10002;
    static constexpr int32_t kInputPictureId = 10037;
    static constexpr int32_t kOutputPictureId = 10013;
    static constexpr int32_t kArrowId = 5105;
    // Per band: switch, type list, gain, frequency, Q.
    struct BandIds {
        int32_t enable, type, gain, frequency, q;
    };
    static constexpr BandIds kBandIds[kBands] = {
        {10034, 10025, 10000, 10128, 10001}, {10003, 10004, 10006, 10005, 10007}, {10008, 10009, 10011, 10010, 10012},
        {10016, 10017, 10019, 10018, 10020}, {10021, 10022, 10024, 10023, 10026}, {10028, 10029, 10031, 10030, 10032},
    };

    TweakModuleSignalIO();
    TweakModuleSignalIO(wxWindow* parent, wxWindowID id, const wxString& caption,
                        const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxSize(400, 300),
                        long style = kPageStyle);

    // The module whose engine runs the stage (null: none).
    void setModule(Ux_miscCoreAccess* module) { m_pModule = module; }

    void setStruct(void* record) override { setStruct(static_cast<korcSignalIOSettings*>(record), nullptr); }
    // Loads the record into the controls (every value checked and held to
    // its slider's range, written back) and applies it to the stage.
    void setStruct(korcSignalIOSettings* record, Ux_korcSignalIO* stage);

private:
    struct Band {
        wxCheckBox* enable = nullptr;
        wxChoice* type = nullptr;
        korSlider* gain = nullptr;
        korSlider* frequency = nullptr;
        korSlider* q = nullptr;
    };
    void CreateControls() override;
    void addBand(wxSizer* into, int32_t band);
    void showEnabling();
    void applyStage() { korSignalIOApply(m_pStage, m_pRecord, m_pModule); }
    void onEnableClick(wxCommandEvent& event);
    void onTypeSelected(wxCommandEvent& event);

    korcSignalIOSettings* m_pRecord = nullptr;
    Ux_korcSignalIO* m_pStage = nullptr;
    Ux_miscCoreAccess* m_pModule = nullptr;
    korSlider* m_pLevel = nullptr;
    Band m_band[kBands];

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleSignalIO);
};
