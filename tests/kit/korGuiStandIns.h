// Stand-ins for the editor objects a module meets: a recording detail dialog
// (what OnCreateTweakComponents adds), a recording component page (what an
// OnTweak... operation hands over) and a module panel that counts refreshes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korEditorServices.h"

class korTweakRecorder : public Ux_tweakModuleDialog {
public:
    struct Entry {
        std::string kind;     // "picture", "signalio", "tube", "genfilter", "tonestack", "powersupply",
                              // "powersupply35", "nfb", "db", "float32", "transformer"
        void* pStruct = nullptr;
        void* pStruct2 = nullptr;
        void* pLive = nullptr;
        bool bLiveIsDouble = false;
        std::string label;
        std::string image;    // addPicture's file name
        int32_t column = -1;  // iCurrentColumn at the call
        int32_t option = 0;
        int32_t flag = 0;
        int32_t x = -1;
        int32_t y = -1;
        float rangeA = 0, rangeB = 0, curve = 0;
    };
    std::vector<Entry> entries;

    // Entries of one kind, in call order.
    std::vector<Entry> ofKind(const std::string& kind) const;

    void addPicture(const char* imageFile, const char* label, int32_t x, int32_t y) override;
    void addSignalIO(korcSignalIOSettings* settings, void* liveStage) override;
    void addTube(korcTubeSettings* settings, const char* label, void* liveStage, int32_t unused,
                 int32_t option) override;
    void addGenfilter(korcFilterSettings* settings, korcGenfilter<float, 0>* live, int32_t flag, const char* label,
                      int32_t option) override;
    void addGenfilter(korcFilterSettings* settings, korcGenfilter<double, 1>* live, int32_t flag, const char* label,
                      int32_t option) override;
    void addTonestack(korcTonestackSettings* settings, const char* label, int32_t option, int32_t x,
                      int32_t y) override;
    void addPowerSupply(korcPowerSupplySettings* settings, void* liveSupply) override;
    void addPowerSupply35(korcPowerSupply35Settings* settings, void* liveSupply) override;
    void addNFB(float* coefficient) override;
    void addDb(float* levelDb, float* liveObject, void* second, int32_t flag, const char* label) override;
    void addDb(float* levelDb, double* liveObject, void* second, int32_t flag, const char* label) override;
    void addFloat32(float* value, void* liveObject, const char* label, float rangeA, float rangeB,
                    float curve) override;
    void addTransformer(korcTransformerSettings* settings) override;

private:
    Entry& add(const char* kind, const char* label);
};

class korTweakPageRecorder : public Ux_korTweakPage {
public:
    std::vector<void*> records;  // every setStruct argument, in order
    void setStruct(void* record) override { records.push_back(record); }
};

// A module panel that records what the module asks of it. destroyPanel only
// marks it destroyed (the test owns the object).
class korPanelStandIn : public Ux_korModulePanel {
public:
    int32_t asyncRefreshes = 0;
    int32_t immediateRefreshes = 0;
    int32_t enableUpdates = 0;
    int32_t destroyed = 0;
    int32_t skeletonCategory = -1;

    void reflectPresetOnGUI(bool immediately) override {
        if (immediately)
            ++immediateRefreshes;
        else
            ++asyncRefreshes;
    }
    void doEnableDisableAllControls() override { ++enableUpdates; }
    void destroyPanel() override { ++destroyed; }
    void writeModuleSkeleton(int32_t category) override { skeletonCategory = category; }
    wxWindow* getWindow() override { return nullptr; }
};
