// Shared pieces of the editor tests: an engine of real modules whose editor
// is the product's FennGUI inside a test frame, with knobs for the view
// height and a record of the MIDI-learn and tweak calls; and a skin switch.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "modules/frame/korModuleServices.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "product/gui/FerroGUI.h"

class korEditorTestEngine : public korcGenericNative<float, 0> {
public:
    using Base = korcGenericNative<float, 0>;
    korEditorTestEngine();
    ~korEditorTestEngine() override;

    // The view height in units of 64 pixels.
    int32_t units = 8;
    bool productGUI = true;
    struct MidiMapCall {
        int32_t module;
        int32_t parameter;
    };
    std::vector<MidiMapCall> midiMapCalls;
    int32_t tweakCalls = 0;

    korSize* getGUISize(korSize* size) override;
    int32_t getModuleHeightUnits() override { return units; }
    bool hasProductGUI() override { return productGUI; }
    bool openModuleTweak(Ux_korModulePanel*) override {
        ++tweakCalls;
        return true;
    }
    bool openMidiMap(wxWindow*, int32_t module, int32_t parameter) override {
        midiMapCalls.push_back({module, parameter});
        return true;
    }
    std::string* getLibraryCredits(std::string* out) override { return out; }
    std::string* getCredits(std::string* out) override { return out; }
    std::string* getUserGuideFile(std::string* out) override { return out; }
    void OnOpenAbout(wxWindow*) override {}
    std::string* getProgramFileKind(std::string* out) override { return out; }
    Ux_korEditor* OnCreateGUI(wxWindow* parent) override;
    void OnDestroyGUI() override;
    void OnRefreshGUI() override {}
    const char* getPresetChunkId() override { return "KTST"; }
    bool isKnownPresetChunkId(const char* data) override;
    void LoadModuleCoreCategories() override { this->loadStockModuleCategories(); }
    void LoadModuleCoreList() override { this->loadStockModuleCatalogue(); }

    // A new module of that registry name at the end of the chain (prepared).
    Ux_miscCoreAccess* append(const char* name);
    // The chain without its editor noticing (as a program load does).
    void clearChain() { this->deleteCurrentModules(); }
    FennGUI* editor() { return dynamic_cast<FennGUI*>(this->m_pGUI); }
};

// A test's own factory for one panel class, the registered one put back when
// it goes (the module keeps its face in every other test).
class korPanelOverride {
public:
    korPanelOverride(const char* panelClass, korModulePanelFactory factory)
        : m_class(panelClass), m_saved(korFindModulePanel(panelClass)) {
        korRegisterModulePanel(panelClass, factory);
    }
    ~korPanelOverride() { korRegisterModulePanel(m_class.c_str(), m_saved); }
    korPanelOverride(const korPanelOverride&) = delete;
    korPanelOverride& operator=(const korPanelOverride&) = delete;

private:
    std::string m_class;
    korModulePanelFactory m_saved;
};

// Points the installation folder at a skin for the object's life: "" is
// the generated product skin, else a test skin by name ("perspective",
// "generic").
class korSkinScope {
public:
    explicit korSkinScope(const std::string& testSkin);
    ~korSkinScope();

private:
    std::string m_previous;
};
