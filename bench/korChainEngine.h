// The engine the benchmarks run modules in: the framework engine with the
// stock catalogue, no editor and no files of its own.
#pragma once
#include <string>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

template <typename T, int B>
class korChainEngine : public korcGenericNative<T, B> {
public:
    korChainEngine() : korcGenericNative<T, B>(nullptr) { this->loadStockParameterTable(); }
    // Modules are deleted here, while this class's overrides are still in force; in the base
    // destructor virtual calls would no longer reach them.
    ~korChainEngine() override { this->deleteCurrentModules(); }
    // This getter and the text getters below hand back the caller's object untouched, so it keeps
    // whatever it held before.
    korSize* getGUISize(korSize* size) override { return size; }
    std::string* getLibraryCredits(std::string* out) override { return out; }
    std::string* getCredits(std::string* out) override { return out; }
    std::string* getUserGuideFile(std::string* out) override { return out; }
    void OnOpenAbout(wxWindow*) override {}
    std::string* getProgramFileKind(std::string* out) override { return out; }
    Ux_korEditor* OnCreateGUI(wxWindow*) override { return nullptr; }
    void OnDestroyGUI() override {}
    void OnRefreshGUI() override {}
    const char* getPresetChunkId() override { return "BNCH"; }
    // The argument is never read, so any id is accepted, not just "BNCH".
    bool isKnownPresetChunkId(const char*) override { return true; }
    void LoadModuleCoreCategories() override { this->loadStockModuleCategories(); }
    void LoadModuleCoreList() override { this->loadStockModuleCatalogue(); }
    // Lets a benchmark empty the chain and go on using the same engine.
    void clearChain() { this->deleteCurrentModules(); }
};
