// Shared pieces of the engine tests: a concrete engine over the framework
// engine, stand-in modules registered under a few real registry names, a
// recording editor and a temporary data folder.
#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

// Counters shared by all stand-in modules and panels.
struct korFakeCounters {
    std::atomic<int32_t> constructed{0};
    std::atomic<int32_t> destroyed{0};
    std::atomic<int32_t> panelsDestroyed{0};
    std::atomic<int32_t> unprepares{0};
    std::vector<std::string> destroyOrder;
    void reset();
};
korFakeCounters& korFakeStats();

// The default cabinet the stand-in "amp_01" asks for.
inline constexpr char KOR_FAKE_CABINET[] = "Test Collection/4x12/front.ewav";

class korFakeEditor : public Ux_korEditor, public Ux_korCabinetRequestSink {
public:
    struct Request {
        std::string path;
        uint32_t serial;
    };
    std::vector<Request> requests;
    int32_t refreshes = 0;

    void OnRefreshGUI() override { ++refreshes; }
    void refreshModuleConfiguration(bool) override {}
    void freezeOnce() override {}
    void OnCpuLoad(float) override {}
    void createPanelWithDropTarget() override {}
    Ux_korChainHeaderPanel* getChainHeaderPanel() override { return nullptr; }
    void postLoadDefaultCabinet(const std::string& path, Ux_miscCoreAccess*) override {
        requests.push_back({path, KOR_NO_MODULE_SERIAL});
    }
    void postLoadDefaultCabinet(const std::string& path, uint32_t serial) override {
        requests.push_back({path, serial});
    }
    wxWindow* getWindow() override { return nullptr; }
};

template <typename T, int B>
class korTestNative : public korcGenericNative<T, B> {
public:
    using Base = korcGenericNative<T, B>;
    korTestNative() : Base(nullptr) { this->loadStockParameterTable(); }
    ~korTestNative() override { this->deleteCurrentModules(); delete this->m_pGUI; }

    korSize* getGUISize(korSize* size) override { return size; }
    std::string* getLibraryCredits(std::string* out) override { return out; }
    std::string* getCredits(std::string* out) override { return out; }
    std::string* getUserGuideFile(std::string* out) override { return out; }
    void OnOpenAbout(wxWindow*) override {}
    std::string* getProgramFileKind(std::string* out) override { return out; }
    Ux_korEditor* OnCreateGUI(wxWindow*) override {
        if (!this->m_pGUI) this->m_pGUI = new korFakeEditor;
        return this->m_pGUI;
    }
    void OnDestroyGUI() override {
        delete this->m_pGUI;
        this->m_pGUI = nullptr;
    }
    void OnRefreshGUI() override {}
    const char* getPresetChunkId() override { return "TEST"; }
    bool isKnownPresetChunkId(const char*) override { return false; }
    void LoadModuleCoreCategories() override { this->loadStockModuleCategories(); }
    void LoadModuleCoreList() override { this->loadStockModuleCatalogue(); }

    korFakeEditor* editor() { return static_cast<korFakeEditor*>(this->m_pGUI); }
    // Creates by name and puts the module at the end of the chain.
    Ux_miscCoreAccess* append(const char* name) {
        auto* m = this->createNewModule(name);
        if (m) this->m_Modules.push_back(m);
        return m;
    }
    void appendModule(Ux_miscCoreAccess* m) { this->m_Modules.push_back(m); }
};

// A fresh, empty data folder for one test; the engine's data folder points at
// it while the object lives.
class korTempDataFolder {
public:
    korTempDataFolder();
    ~korTempDataFolder();
    const std::filesystem::path& path() const { return m_path; }
    std::string options() const { return (m_path / "options.ini").string(); }
    void writeOptions(const std::string& text) const;
    std::string readOptionsBytes() const;

private:
    std::filesystem::path m_path;
    std::string m_previous;
};
