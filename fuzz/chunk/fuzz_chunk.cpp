// Fuzzes the program chunk reader. Each input is applied either as it is or
// laid over one of the valid seed chunks (so that the damage lands inside
// module records); whatever was read must then write a chunk that reads
// back to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

template <typename T, int B>
class FuzzModule : public korcModuleCore<T, B> {
public:
    FuzzModule(Ux_miscNativeAccess* e, const char* name, int32_t size)
        : korcModuleCore<T, B>(e), m_name(name), m_payload(static_cast<size_t>(size), 0) {}
    const char* getName() override { return m_name; }
    int32_t getCategory() override { return KOR_CATEGORY_EFFECTS; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t OnSetPreset(const void* payload, int32_t size) override {
        std::fill(m_payload.begin(), m_payload.end(), 0);
        if (payload && size > 0) std::memcpy(m_payload.data(), payload, std::min(m_payload.size(), size_t(size)));
        return 1;
    }
    int32_t getPresetSize() override { return static_cast<int32_t>(m_payload.size()); }
    std::unique_ptr<uint8_t[]> OnGetPreset() override {
        std::unique_ptr<uint8_t[]> out(new uint8_t[m_payload.size()]);
        std::memcpy(out.get(), m_payload.data(), m_payload.size());
        return out;
    }
    bool OnSetParameter(int32_t id, float f, int32_t, bool) override {
        if (id != 0) return false;
        korPutLE<float>(m_payload.data(), f);
        return true;
    }
    bool OnGetParameter(int32_t id, float* f, int32_t*, bool*) override {
        if (id != 0) return false;
        *f = korGetLE<float>(m_payload.data());
        return true;
    }

private:
    const char* m_name;
    std::vector<uint8_t> m_payload;
};

constexpr char kSmall[] = "fz_small";
constexpr char kLarge[] = "fz_large";

template <typename T, int B, const char* Name, int32_t Size>
korcModuleCore<T, B>* make(Ux_miscNativeAccess* e) {
    return new FuzzModule<T, B>(e, Name, Size);
}

template <typename T, int B>
class FuzzEngine : public korcGenericNative<T, B> {
public:
    explicit FuzzEngine(const korRsaKeyTable& keys) : korcGenericNative<T, B>(nullptr) {
        this->loadStockParameterTable();
        this->m_moduleCores.push_back(
            {kSmall, KOR_CATEGORY_EFFECTS, &make<float, 0, kSmall, 12>, &make<double, 1, kSmall, 12>, true});
        this->m_moduleCores.push_back(
            {kLarge, KOR_CATEGORY_EFFECTS, &make<float, 0, kLarge, 300>, &make<double, 1, kLarge, 300>, true});
        std::vector<korEnginePublicKey> pub;
        std::vector<korEnginePrivateKey> priv;
        pub.push_back({1, keys.publicKeys.front().second});
        priv.push_back({1, keys.privateKeys.front().second});
        this->setProgramKeys(pub, priv);
    }
    ~FuzzEngine() override { this->deleteCurrentModules(); }
    korSize* getGUISize(korSize* s) override { return s; }
    std::string* getLibraryCredits(std::string* o) override { return o; }
    std::string* getCredits(std::string* o) override { return o; }
    std::string* getUserGuideFile(std::string* o) override { return o; }
    void OnOpenAbout(wxWindow*) override {}
    std::string* getProgramFileKind(std::string* o) override { return o; }
    Ux_korEditor* OnCreateGUI(wxWindow*) override { return nullptr; }
    void OnDestroyGUI() override {}
    void OnRefreshGUI() override {}
    const char* getPresetChunkId() override { return "KS2a"; }
    bool isKnownPresetChunkId(const char* d) override {
        return std::memcmp(d, "KS2a", 4) == 0 || std::memcmp(d, "KS3a", 4) == 0;
    }
    void LoadModuleCoreCategories() override {}
    void LoadModuleCoreList() override {}
    void add(const char* name) {
        if (auto* m = this->createNewModule(name)) this->m_Modules.push_back(m);
    }
};

korRsaKeyTable g_keys;
FuzzEngine<float, 0>* g_float = nullptr;
FuzzEngine<double, 1>* g_double = nullptr;
std::vector<std::vector<uint8_t>> g_seeds;

std::vector<uint8_t> chunkOf(Ux_miscNativeAccess& e) {
    void* data = nullptr;
    int32_t size = 0;
    if (!e.getPreset(&data, &size)) std::abort();
    std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    delete[] static_cast<uint8_t*>(data);
    return out;
}

template <typename E>
void check(E& e, const std::vector<uint8_t>& input) {
    e.setPreset(input.data(), static_cast<int32_t>(input.size()), false);
    const std::vector<uint8_t> first = chunkOf(e);
    if (!e.setPreset(first.data(), static_cast<int32_t>(first.size()), false)) std::abort();
    if (chunkOf(e) != first) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::string folder = (std::filesystem::temp_directory_path() / "kor_fuzz_chunk").string();
    std::filesystem::create_directories(folder);
    korSetDataFolder(folder);
    if (!korLoadRsaKeyFile(KOR_FUZZ_TEST_KEY, g_keys) || g_keys.privateKeys.empty() || g_keys.publicKeys.empty()) {
        std::fprintf(stderr, "test key %s missing\n", KOR_FUZZ_TEST_KEY);
        std::abort();
    }
    g_float = new FuzzEngine<float, 0>(g_keys);
    g_double = new FuzzEngine<double, 1>(g_keys);

    // Seeds: an empty program, one of each module, a longer chain with a map.
    g_seeds.push_back(chunkOf(*g_float));
    g_float->add(kSmall);
    g_seeds.push_back(chunkOf(*g_float));
    g_float->add(kLarge);
    g_float->add(kSmall);
    g_float->makeParameterMappable(0, 0, 0xB0, 7);
    g_float->makeParameterMappable(-1, 28, 0xB3, -1);
    g_seeds.push_back(chunkOf(*g_float));
    g_float->deleteCurrentModules();

    // The seeds go into the first corpus folder named on the command line
    // (the one the run writes to; later ones, the checked-in seeds among
    // them, are only read); a file named there (a crash being replayed) is
    // left alone.
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        std::error_code ec;
        if (std::filesystem::exists(arg, ec) && !std::filesystem::is_directory(arg, ec)) continue;
        if (!std::filesystem::create_directories(arg, ec) && !std::filesystem::is_directory(arg, ec)) continue;
        for (size_t s = 0; s < g_seeds.size(); ++s) {
            std::ofstream f(std::filesystem::path(arg) / ("seed_" + std::to_string(s)), std::ios::binary);
            f.write(reinterpret_cast<const char*>(g_seeds[s].data()), static_cast<std::streamsize>(g_seeds[s].size()));
        }
        break;
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> input(data, data + size);
    // A real chunk (it starts with a known identifier, and so with an odd
    // byte) is read as it is; other inputs with an odd first byte are laid
    // over a seed.
    const bool realChunk = size >= 4 && (std::memcmp(data, "KS2a", 4) == 0 || std::memcmp(data, "KS3a", 4) == 0);
    if (!realChunk && size >= 4 && (data[0] & 1)) {
        // Lay the rest of the input over a seed at an offset the input picks.
        std::vector<uint8_t> seed = g_seeds[data[1] % g_seeds.size()];
        const size_t offset = korGetLE<uint16_t>(data + 2) % seed.size();
        for (size_t i = 4; i < size; ++i) seed[(offset + i - 4) % seed.size()] = data[i];
        if (data[0] & 2) seed.resize(std::min(seed.size(), offset + (size - 4)));
        input = std::move(seed);
    }
    korPresetChunkHeader header;
    korReadPresetChunkHeader(input.data(), input.size(), header);
    // The precision from the last byte, which a real chunk leaves free too.
    if (size > 0 && (data[size - 1] & 1))
        check(*g_double, input);
    else
        check(*g_float, input);
    return 0;
}
