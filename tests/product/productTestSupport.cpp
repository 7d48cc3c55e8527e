#include "productTestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

class korStandInPanel : public Ux_korModulePanel {
public:
    explicit korStandInPanel(const char* name) : m_name(name) { ++korProductStats().panelsCreated; }
    void reflectPresetOnGUI(bool) override {}
    void doEnableDisableAllControls() override {}
    // Ends in "delete this", so a panel has to come from new, as in createGUI(), and must not be
    // touched after the call. The log line comes first because m_name is a member.
    void destroyPanel() override {
        ++korProductStats().panelsDestroyed;
        KOR_LOG(KOR_LOG_STATUS, "Stand-in panel gone: %s", m_name);
        delete this;
    }
    void writeModuleSkeleton(int32_t) override { ++korProductStats().skeletons; }
    wxWindow* getWindow() override { return nullptr; }

private:
    const char* m_name;
};

template <typename T, int B>
class korStandInModule : public korcModuleCore<T, B> {
public:
    korStandInModule(Ux_miscNativeAccess* engine, const char* name, int32_t category)
        : korcModuleCore<T, B>(engine), m_name(name), iCategory(category) {}
    ~korStandInModule() override {
        ++korProductStats().modulesDestroyed;
        KOR_LOG(KOR_LOG_STATUS, "Stand-in module gone: %s", m_name);
    }
    const char* getName() override { return m_name; }
    int32_t getCategory() override { return iCategory; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return new korStandInPanel(m_name); }
    // Counts the call, then leaves the audio to the base class.
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) override {
        ++korProductStats().processCalls;
        korcModuleCore<T, B>::process(buffers, frames, channelMode);
    }
    int32_t OnSetPreset(const void*, int32_t) override { return 1; }
    int32_t getPresetSize() override { return 0; }
    // One byte although the preset size is 0, so the caller gets a real buffer and not a null
    // pointer.
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return std::make_unique<uint8_t[]>(1); }

private:
    const char* m_name;
    int32_t iCategory;
};

template <const char* Name, int32_t Category>
struct korStandInType {
    static korcModuleCore<float, 0>* createF(Ux_miscNativeAccess* e) {
        return new korStandInModule<float, 0>(e, Name, Category);
    }
    static korcModuleCore<double, 1>* createD(Ux_miscNativeAccess* e) {
        return new korStandInModule<double, 1>(e, Name, Category);
    }
    static void reg(std::vector<MODULE_CORE_INFO>& catalogue) {
        catalogue.push_back({Name, Category, &createF, &createD, true});
    }
};

// Named arrays, because a string literal cannot be a template argument. They live as long as the
// program, so modules and panels can keep the bare pointer.
constexpr char kAmp01[] = "amp_01";
constexpr char kDelay[] = "delay";

// A variable that was unset is removed again, not set to an empty string, since getenv() tells the
// two apart.
void setEnv(const char* name, const std::string& value, bool had) {
    if (had)
        setenv(name, value.c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

void amp_01_register(std::vector<MODULE_CORE_INFO>& c) { korStandInType<kAmp01, KOR_CATEGORY_AMPS>::reg(c); }
void delay_register(std::vector<MODULE_CORE_INFO>& c) { korStandInType<kDelay, KOR_CATEGORY_STOMPBOXES>::reg(c); }
REGISTER_CORE(amp_01);
REGISTER_CORE(delay);

// Built on the first call, so it is ready whatever the order of static initialisation.
korProductCounters& korProductStats() {
    static korProductCounters c;
    return c;
}

// The engine must still be alive here, so tests delete the editor before destroyEngines().
korTestEditor::~korTestEditor() {
    ++destroyedCount();
    if (m_pEngine) m_pEngine->clearMainGUI();
}

// A running total for the whole process; korTestFolders does not reset it.
int32_t& korTestEditor::destroyedCount() {
    static int32_t n = 0;
    return n;
}

// The previous services are saved before this object is installed. Nested objects have to end in
// reverse order for the right pointer to come back.
korTestEditorServices::korTestEditorServices() : m_pPrevious(korGetEditorServices()) { korSetEditorServices(this); }

korTestEditorServices::~korTestEditorServices() { korSetEditorServices(m_pPrevious); }

korTestFolders::korTestFolders() {
    std::random_device rd;
    m_root = std::filesystem::temp_directory_path() /
             ("kor_product_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    m_data = m_root / "data";
    m_install = m_root / "install";
    std::filesystem::create_directories(m_data);
    std::filesystem::create_directories(m_install);
    // The text is copied at once, because a later setenv() may invalidate the pointer from
    // getenv().
    if (const char* v = std::getenv("KESTRUNE_DATA_DIR")) {
        bHadDataEnv = true;
        m_oldDataEnv = v;
    }
    if (const char* v = std::getenv("KESTRUNE_INSTALL_DIR")) {
        bHadInstallEnv = true;
        m_oldInstallEnv = v;
    }
    m_oldDataFolder = korDataFolder();
    m_oldInstallFolder = korInstallFolder();
    setenv("KESTRUNE_DATA_DIR", m_data.c_str(), 1);
    setenv("KESTRUNE_INSTALL_DIR", m_install.c_str(), 1);
    korSetDataFolder(m_data.string());
    korSetInstallFolder(m_install.string());
    korProductStats().reset();
}

korTestFolders::~korTestFolders() {
    setEnv("KESTRUNE_DATA_DIR", m_oldDataEnv, bHadDataEnv);
    setEnv("KESTRUNE_INSTALL_DIR", m_oldInstallEnv, bHadInstallEnv);
    korSetDataFolder(m_oldDataFolder);
    korSetInstallFolder(m_oldInstallFolder);
    // With an error code, remove_all() reports a failed removal without throwing, which would end
    // the process in a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

void korTestFolders::writeData(const std::string& name, const std::string& text) const {
    std::ofstream f(m_data / name, std::ios::binary);
    f << text;
}

// A missing file reads as an empty string, the same as an empty file.
std::string korTestFolders::readData(const std::string& name) const {
    std::ifstream f(m_data / name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Nothing is saved here, as the constructor already holds the old values. A folder outside m_root
// is not removed at the end.
void korTestFolders::useDataFolder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    setenv("KESTRUNE_DATA_DIR", folder.c_str(), 1);
    korSetDataFolder(folder.string());
}

// An empty mode leaves an existing options file in place, so a caller that wants none has to
// remove it first.
void korWriteQualityMode(const korTestFolders& folders, const std::string& mode) {
    if (mode.empty()) return;
    folders.writeData("options.ini", "[options]\r\nqualitymode = " + mode + "\r\n");
}
