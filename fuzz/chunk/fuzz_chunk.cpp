// Fuzzes program chunks from outside in the product's engines of both
// precisions, with the whole module catalogue and the installation's keys,
// impulses and speaker models. An input is a chunk as a host stores it, or
// the plain form of one (tools/fuzzseeds/korPlainChunk.h), whose module
// blocks are enciphered here first so that its damage lands in the modules'
// settings. Both engines load the chunk and play a few short blocks of a
// plucked guitar: every module's output must be finite, checked before the
// engine's output guard could hide it. One of them (the input's last byte
// picks it) then stores a chunk that must read back to the same bytes.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/engine/korHeadlessHost.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/CreateDestroy.h"
#include "tools/bankgen/korPluckedStrings.h"
#include "tools/fuzzseeds/korPlainChunk.h"

namespace {

namespace fs = std::filesystem;

constexpr float kRate = 44100.0f;
constexpr int32_t kMaxBlock = 64;
// The blocks played after each load: whole blocks and odd ones.
constexpr int32_t kBlocks[] = {64, 64, 17, 1, 64, 46};

// One engine of the product as a host holds it, prepared to play.
struct Player {
    korHeadlessHost host{"Fuzz Host"};
    Ux_miscNativeAccess* engine = nullptr;
    const char* precision = "";
};

Player g_players[2];
korRSA g_rsa;
std::map<std::vector<uint8_t>, std::vector<uint8_t>> g_enciphered;
std::vector<float> g_guitar;
fs::path g_folder;

// The first non-finite sample a module hands on ends the run.
template <typename T>
void checkModuleOutput(void* context, Ux_miscCoreAccess* module, const T* const* channels, int32_t count,
                       int32_t frames) {
    for (int32_t c = 0; c < count; ++c) {
        if (!channels[c]) continue;
        for (int32_t i = 0; i < frames; ++i) {
            if (std::isfinite(channels[c][i])) continue;
            std::fprintf(stderr, "module %s of the %s engine: sample %d of channel %d is %g\n",
                         module && module->getName() ? module->getName() : "?", static_cast<const char*>(context), i, c,
                         static_cast<double>(channels[c][i]));
            std::abort();
        }
    }
}

void writeOptions(const char* qualityMode) {
    std::ofstream(g_folder / "options.ini", std::ios::binary | std::ios::trunc)
        << "[options]\r\nqualitymode = " << qualityMode << "\r\n";
}

template <typename T, int B>
void makePlayer(Player& p, const char* qualityMode, const char* precision) {
    writeOptions(qualityMode);
    createOurNativePlug(p.host);
    korcGenericNative<T, B>* typed = nullptr;
    if constexpr (B == 0)
        typed = p.host.getFloatEngine(0);
    else
        typed = p.host.getDoubleEngine(0);
    if (!typed) {
        std::fprintf(stderr, "no %s engine\n", precision);
        std::abort();
    }
    p.engine = typed;
    p.precision = precision;
    typed->setExternalSampleRate(kRate);
    typed->setMaxBlockSize(kMaxBlock);
    if (!typed->prepareProcessing()) {
        std::fprintf(stderr, "the %s engine does not prepare\n", precision);
        std::abort();
    }
    typed->setModuleOutputProbe(&checkModuleOutput<T>, const_cast<char*>(precision));
}

// A plain block enciphered as the engine would store it. Most inputs change
// one block of a program: the others come from here.
bool encipher(const uint8_t* block, int32_t size, std::vector<uint8_t>& stored) {
    std::vector<uint8_t> key(block, block + size);
    if (auto it = g_enciphered.find(key); it != g_enciphered.end()) {
        stored = it->second;
        return true;
    }
    int32_t storedSize = 0;
    std::unique_ptr<uint8_t[]> out(g_rsa.privateEncryptBlocks(block, size, &storedSize));
    if (!out) return false;
    stored.assign(out.get(), out.get() + storedSize);
    if (g_enciphered.size() >= 4096) g_enciphered.clear();
    g_enciphered.emplace(std::move(key), stored);
    return true;
}

std::vector<uint8_t> chunkOf(Ux_miscNativeAccess& e) {
    void* data = nullptr;
    int32_t size = 0;
    if (!e.getPreset(&data, &size) || !data) std::abort();
    std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
    delete[] static_cast<uint8_t*>(data);
    return out;
}

void play(const Player& p) {
    float left[kMaxBlock], right[kMaxBlock];
    size_t at = 0;
    for (int32_t n : kBlocks) {
        std::copy_n(g_guitar.data() + at, n, left);
        std::copy_n(g_guitar.data() + at, n, right);
        at += static_cast<size_t>(n);
        float* io[2] = {left, right};
        p.engine->processNonInterleaved(io, io, n);
        for (int32_t i = 0; i < n; ++i) {
            if (std::isfinite(left[i]) && std::isfinite(right[i])) continue;
            std::fprintf(stderr, "the %s engine's output is not finite\n", p.precision);
            std::abort();
        }
    }
}

// Loads and plays the chunk; with storeBack, what the engine then stores
// must load and store again as the same bytes.
void check(const Player& p, const std::vector<uint8_t>& input, bool storeBack) {
    p.engine->setPreset(input.data(), static_cast<int32_t>(input.size()), false);
    play(p);
    if (!storeBack) return;
    const std::vector<uint8_t> first = chunkOf(*p.engine);
    if (!p.engine->setPreset(first.data(), static_cast<int32_t>(first.size()), false)) {
        std::fprintf(stderr, "the %s engine refuses the chunk it wrote\n", p.precision);
        std::abort();
    }
    if (chunkOf(*p.engine) != first) {
        std::fprintf(stderr, "the %s engine's chunk does not store back byte for byte\n", p.precision);
        std::abort();
    }
}

void removeFolder() {
    std::error_code ec;
    fs::remove_all(g_folder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A data folder of this process's own (parallel jobs each have one), the
    // installation folder of the build.
    g_folder = fs::temp_directory_path() / ("kor_fuzz_chunk_" + std::to_string(getpid()));
    removeFolder();
    fs::create_directories(g_folder);
    std::atexit(removeFolder);
    setenv("KESTRUNE_INSTALL_DIR", KOR_FUZZ_INSTALL_DIR, 1);
    setenv("KESTRUNE_DATA_DIR", g_folder.c_str(), 1);
    korSetDataFolder(g_folder.string());

    korRsaKeyTable keys;
    korLoadRsaKeyFolder(korDefaultKeyFolder(KOR_FUZZ_INSTALL_DIR), keys);
    const R_RSA_PRIVATE_KEY* key = keys.findPrivate(KOR_CHUNK_WRITE_KEY);
    if (!key) {
        std::fprintf(stderr, "no private key %d in %s\n", KOR_CHUNK_WRITE_KEY, KOR_FUZZ_INSTALL_DIR);
        std::abort();
    }
    g_rsa.setPrivateKey(key);

    size_t frames = 0;
    for (int32_t n : kBlocks) frames += static_cast<size_t>(n);
    g_guitar = korPluckedStrings(kRate, 0.25);
    if (g_guitar.size() < frames) std::abort();
    makePlayer<float, 0>(g_players[0], "no", "32-bit");
    makePlayer<double, 1>(g_players[1], "yes", "64-bit");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> chunk = korChunkFromPlain(data, size, encipher);
    // Both engines play every input; storing (enciphering every block) is
    // slow, so the last byte picks the engine that stores back.
    const int32_t storing = size > 0 ? data[size - 1] & 1 : 0;
    for (int32_t i = 0; i < 2; ++i) check(g_players[i], chunk, i == storing);
    // The modules go (an input leaves nothing behind, so that the fuzzer
    // runs it once), and so does what the engines handed to the GUI thread
    // (there is none here).
    for (const Player& p : g_players) p.engine->resetPreset();
    korGuiRunPosted();
    return 0;
}
