#include "korEngineTestSupport.h"

#include "primitives/sessionlog/korPaths.h"

#include <fstream>
#include <random>
#include <sstream>

namespace {

// A stand-in module: processes nothing, counts its life.
template <typename T, int B>
class korFakeModule : public korcModuleCore<T, B> {
public:
    korFakeModule(Ux_miscNativeAccess* engine, const char* name, int32_t category, const char* cabinet)
        : korcModuleCore<T, B>(engine), m_name(name), iCategory(category), m_cabinet(cabinet) {
        ++korFakeStats().constructed;
    }
    ~korFakeModule() override {
        ++korFakeStats().destroyed;
        korFakeStats().destroyOrder.push_back(m_name);
    }
    const char* getName() override { return m_name; }
    int32_t getCategory() override { return iCategory; }
    std::string getDefaultCabinet() override { return m_cabinet; }
    void OnUnprepare() override { ++korFakeStats().unprepares; }
    int32_t getDefaultChannelMode() override { return KOR_CHANNEL_MODE_MONO; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override;
    int32_t OnSetPreset(const void*, int32_t) override { return 1; }
    int32_t getPresetSize() override { return 0; }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return std::make_unique<uint8_t[]>(1); }

private:
    const char* m_name;
    int32_t iCategory;
    const char* m_cabinet;
};

class korFakePanel : public Ux_korModulePanel {
public:
    void reflectPresetOnGUI(bool) override {}
    void doEnableDisableAllControls() override {}
    void destroyPanel() override {
        ++korFakeStats().panelsDestroyed;
        delete this;
    }
    void writeModuleSkeleton(int32_t) override {}
    wxWindow* getWindow() override { return nullptr; }
};

template <typename T, int B>
Ux_korModulePanel* korFakeModule<T, B>::createGUI(wxWindow*, const korPoint&) {
    return new korFakePanel;
}

template <const char* Name, int32_t Category, const char* Cabinet>
struct korFakeType {
    static korcModuleCore<float, 0>* createF(Ux_miscNativeAccess* e) {
        return new korFakeModule<float, 0>(e, Name, Category, Cabinet);
    }
    static korcModuleCore<double, 1>* createD(Ux_miscNativeAccess* e) {
        return new korFakeModule<double, 1>(e, Name, Category, Cabinet);
    }
    static void reg(std::vector<MODULE_CORE_INFO>& catalogue) {
        catalogue.push_back({Name, Category, &createF, &createD, true});
    }
};

constexpr char kNoisegate[] = "noisegate2";
constexpr char kVsthost[] = "vsthost";
constexpr char kAmp01[] = "amp_01";
constexpr char kDelay[] = "delay";
constexpr char kNoCabinet[] = "";

}  // namespace

void noisegate2_register(std::vector<MODULE_CORE_INFO>& c) {
    korFakeType<kNoisegate, KOR_CATEGORY_STOMPBOXES, kNoCabinet>::reg(c);
}
void vsthost_register(std::vector<MODULE_CORE_INFO>& c) {
    korFakeType<kVsthost, KOR_CATEGORY_EFFECTS, kNoCabinet>::reg(c);
}
void amp_01_register(std::vector<MODULE_CORE_INFO>& c) {
    korFakeType<kAmp01, KOR_CATEGORY_AMPS, KOR_FAKE_CABINET>::reg(c);
}
void delay_register(std::vector<MODULE_CORE_INFO>& c) {
    korFakeType<kDelay, KOR_CATEGORY_STOMPBOXES, kNoCabinet>::reg(c);
}
REGISTER_CORE(noisegate2);
REGISTER_CORE(vsthost);
REGISTER_CORE(amp_01);
REGISTER_CORE(delay);

korFakeCounters& korFakeStats() {
    static korFakeCounters c;
    return c;
}

void korFakeCounters::reset() {
    constructed = 0;
    destroyed = 0;
    panelsDestroyed = 0;
    unprepares = 0;
    destroyOrder.clear();
}

korTempDataFolder::korTempDataFolder() {
    std::random_device rd;
    m_path = std::filesystem::temp_directory_path() /
             ("kor_engine_test_" + std::to_string(rd()) + "_" + std::to_string(rd()));
    std::filesystem::create_directories(m_path);
    m_previous = korDataFolder();
    korSetDataFolder(m_path.string());
}

korTempDataFolder::~korTempDataFolder() {
    korSetDataFolder(m_previous);
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

void korTempDataFolder::writeOptions(const std::string& text) const {
    std::ofstream f(options(), std::ios::binary);
    f << text;
}

std::string korTempDataFolder::readOptionsBytes() const {
    std::ifstream f(options(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
