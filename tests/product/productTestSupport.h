// Shared pieces of the product tests: stand-in modules registered under a
// few real registry names, a host wrapper, editor services with a recording
// editor, and a process environment of temporary folders.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"
#include "product/FerroNative_Vesk.h"

// Counters of the stand-in modules and panels.
struct korProductCounters {
    int32_t modulesDestroyed = 0;
    int32_t panelsCreated = 0;
    int32_t panelsDestroyed = 0;
    int32_t skeletons = 0;
    int32_t processCalls = 0;
    void reset() { *this = korProductCounters{}; }
};
korProductCounters& korProductStats();

// A host wrapper that records the callbacks.
class korTestHost : public korFormatWrapper {
public:
    std::vector<std::string> calls;
    void automateBool(int32_t i, bool) override { calls.push_back("bool " + std::to_string(i)); }
    void automateInt(int32_t i, int32_t, int32_t, int32_t) override { calls.push_back("int " + std::to_string(i)); }
    void automateFloat(int32_t i, float, float, float) override { calls.push_back("float " + std::to_string(i)); }
    std::string* getHostName(std::string* out) override {
        if (out) *out = "Test Host";
        return out;
    }
    void beginEdit(int32_t i) override { calls.push_back("begin " + std::to_string(i)); }
    void endEdit(int32_t i) override { calls.push_back("end " + std::to_string(i)); }
};

class korTestChainHeader : public Ux_korChainHeaderPanel {
public:
    int32_t refreshes = 0;
    void refreshProgramList() override { ++refreshes; }
};

// The editor: its destructor tells the engine, as the real one does when its
// window goes.
class korTestEditor : public Ux_korEditor {
public:
    explicit korTestEditor(Ux_miscNativeAccess* engine) : m_pEngine(engine) {}
    ~korTestEditor() override;
    static int32_t& destroyedCount();

    int32_t repaints = 0;
    int32_t panelsCreated = 0;
    int32_t rebuilds = 0;
    korTestChainHeader header;

    void OnRefreshGUI() override { ++repaints; }
    // As the real editor: a rebuild asks the engine for every module's panel.
    void refreshModuleConfiguration(bool now) override {
        ++rebuilds;
        if (!now || !m_pEngine) return;
        for (int32_t i = 0; i < m_pEngine->getModuleCount(); ++i) m_pEngine->getModuleGUI(i, nullptr);
    }
    void freezeOnce() override {}
    void OnCpuLoad(float) override {}
    void createPanelWithDropTarget() override { ++panelsCreated; }
    Ux_korChainHeaderPanel* getChainHeaderPanel() override { return &header; }
    void postLoadDefaultCabinet(const std::string&, Ux_miscCoreAccess*) override {}
    wxWindow* getWindow() override { return nullptr; }

private:
    Ux_miscNativeAccess* m_pEngine;
};

// Editor services installed for the object's life.
class korTestEditorServices : public korEditorServices {
public:
    korTestEditorServices();
    ~korTestEditorServices() override;

    int32_t editorsCreated = 0;
    std::vector<std::string> tweakTitles;
    // Called from inside the modal detail dialog.
    std::function<void()> onTweak;

    Ux_korEditor* createEditor(Ux_miscNativeAccess* engine, wxWindow*) override {
        ++editorsCreated;
        return new korTestEditor(engine);
    }
    Ux_korMidiMapDialog* createMidiMapDialog(wxWindow*) override { return nullptr; }
    void runModuleTweak(Ux_korModulePanel*, const std::string& title) override {
        tweakTitles.push_back(title);
        if (onTweak) onTweak();
    }
    std::string selectFile(wxWindow*, bool, const std::string&, const std::string&, const std::string&,
                           const std::string&) override {
        return {};
    }
    std::string getHomeDir() override { return {}; }
    std::string translate(const char* text) override { return text; }
    int32_t getScrollbarWidth() override { return 17; }

private:
    korEditorServices* m_pPrevious;
};

// Temporary data and installation folders, named to the factory through the
// environment; everything is restored and removed afterwards.
class korTestFolders {
public:
    korTestFolders();
    ~korTestFolders();
    const std::filesystem::path& data() const { return m_data; }
    const std::filesystem::path& install() const { return m_install; }
    void writeData(const std::string& name, const std::string& text) const;
    std::string readData(const std::string& name) const;
    // Points the factory at another data folder.
    void useDataFolder(const std::filesystem::path& folder);

private:
    std::filesystem::path m_root, m_data, m_install;
    std::string m_oldDataEnv, m_oldInstallEnv, m_oldDataFolder, m_oldInstallFolder;
    bool bHadDataEnv = false, bHadInstallEnv = false;
};

// An engine of the product with direct access to its chain, for tests that
// need modules in it.
template <typename T, int B>
class korTestVesk : public FerroNative_Vesk<T, B> {
public:
    explicit korTestVesk(korFormatWrapper* host) : FerroNative_Vesk<T, B>(host) {}
    Ux_miscCoreAccess* append(const char* name) {
        auto* m = this->createNewModule(name);
        if (m) this->m_Modules.push_back(m);
        return m;
    }
};

// Creates through the factory with "qualitymode" = mode written first ("" for
// no options file).
void korWriteQualityMode(const korTestFolders& folders, const std::string& mode);
