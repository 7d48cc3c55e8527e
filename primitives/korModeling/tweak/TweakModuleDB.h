// The level page: one level in dB that a module shows in its detail dialog.
// It acts at once: while the slider moves, the module's stored level and its
// running gain (and, where the module asks for it, the inverse gain) change,
// so the change is heard as it is made. "Done" and the close box end it
// alike; there is nothing to apply or undo. The module's running values are
// written with relaxed atomic stores: the audio thread reads them meanwhile.
#pragma once
#include "primitives/korModeling/tweak/korTweakPage.h"

// Where the level's linear gain goes: `count` consecutive variables of one
// precision (the other precision's pointers null), the inverse optional.
struct korLevelTargets {
    float* gain = nullptr;
    float* inverse = nullptr;
    double* gainD = nullptr;
    double* inverseD = nullptr;
    int32_t count = 0;
};
// Writes exp(dB / 8.656) and its inverse into the targets.
void korWriteLevelGains(float levelDb, const korLevelTargets& targets);

class TweakModuleDB : public korTweakPage {
public:
    static constexpr int32_t kLevelId = 10001;

    TweakModuleDB();
    TweakModuleDB(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(400, 300), long style = kPageStyle);

    // The level alone (no running gain).
    void setStruct(void* levelDb) override;
    void setStruct(float* levelDb, float* gain, float* inverse, int32_t count);
    void setStruct(float* levelDb, double* gain, double* inverse, int32_t count);

private:
    void CreateControls() override;
    void bindLevel(float* levelDb);

    korSlider* m_pLevel = nullptr;
    korLevelTargets m_targets;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(TweakModuleDB);
};
