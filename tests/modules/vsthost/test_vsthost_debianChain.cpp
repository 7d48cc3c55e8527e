// Debian's VST 2.4 plug-ins (installed by scripts/install-deps.sh) in the
// hosting module, in a real chain of both engines. Locally a machine without
// them skips; CI never does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "bench/korChainEngine.h"
#include "modules/vsthost/korHostedPluginAccess.h"
#include "primitives/korVSThost/korVSThost.h"
#include "primitives/korVSThost/korVSTPluginList.h"
#include "primitives/sessionlog/korBytes.h"
#include "tests/kit/korCapture.h"
#include "vsthostTestUtil.h"

namespace {

constexpr float kRate = 48000.0f;
constexpr int32_t kBlock = 256;

std::string pluginPath(const std::string& file) {
    for (const char* folder : {"/usr/lib/vst/", "/usr/lib/vst/lsp-plugins/", "/usr/lib/lxvst/"}) {
        const std::string p = std::string(folder) + file;
        if (std::filesystem::exists(p)) return p;
    }
    return {};
}

// One engine with one vsthost module that runs the plug-in at path.
template <typename T, int B>
class Chain {
public:
    explicit Chain(const std::string& path, const std::vector<uint8_t>* stored = nullptr) {
        engine.LoadModuleCoreCategories();
        engine.LoadModuleCoreList();
        engine.setExternalSampleRate(kRate);
        engine.setMaxBlockSize(kBlock);
        engine.setOutputLimiter(false);
        engine.setNormalizeInput(false);
        engine.setNormalizeOutput(false);
        engine.prepareProcessing();
        const int32_t index = engine.findModuleCore("vsthost");
        if (index < 0 || !engine.insertModuleLast(index)) return;
        module = engine.getModules().back();
        // A stored block naming the plug-in (or the one given), as a program
        // load brings it.
        std::vector<uint8_t> b(10452, 0);
        if (stored) {
            b = *stored;
        } else {
            int32_t id = 0;
            std::string name;
            if (!korVSThost::queryFile(path, id, name)) return;
            korVSTPluginList list;
            list.readPluginList(false);
            list.entries().push_back({name, path, id, true});
            list.writePluginList();
            korPutLE<int32_t>(b.data(), id);
            std::memcpy(b.data() + 4, name.data(), std::min<size_t>(name.size(), 63));
        }
        module->unprepare();
        module->OnSetPreset(b.data(), static_cast<int32_t>(b.size()));
        module->prepare();
        if (auto* access = dynamic_cast<Ux_korHostedPluginAccess*>(module)) host = &access->hostedPlugin();
        // The library stays known to the loader for the rest of the run, so
        // that leak reports name the plug-in that leaves memory behind.
        dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    }
    bool ok() const { return host && host->isLoaded(); }
    // Runs a mono signal (both channels alike) through; the left output.
    std::vector<float> run(const std::vector<float>& in) {
        std::vector<float> out(in.size());
        std::vector<float> l(kBlock), r(kBlock);
        for (size_t at = 0; at < in.size(); at += kBlock) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlock, in.size() - at));
            std::copy(in.begin() + static_cast<ptrdiff_t>(at), in.begin() + static_cast<ptrdiff_t>(at) + n, l.begin());
            std::copy(l.begin(), l.begin() + n, r.begin());
            float* io[2] = {l.data(), r.data()};
            engine.processNonInterleaved(io, io, n);
            std::copy(l.begin(), l.begin() + n, out.begin() + static_cast<ptrdiff_t>(at));
        }
        return out;
    }
    std::vector<uint8_t> saved() {
        const int32_t size = module->getPresetSize();
        std::unique_ptr<uint8_t[]> b = module->OnGetPreset();
        return std::vector<uint8_t>(b.get(), b.get() + size);
    }
    // The plug-in parameter whose name starts with `name`; -1 when none.
    int32_t parameter(const std::string& name) {
        AEffect* e = host->getEffect();
        for (int32_t i = 0; i < e->numParams; ++i) {
            char text[256];
            host->dispatchText(effGetParamName, i, text, sizeof text);
            if (std::string(text).rfind(name, 0) == 0) return i;
        }
        return -1;
    }

    korChainEngine<T, B> engine;
    Ux_miscCoreAccess* module = nullptr;
    korVSThost* host = nullptr;
};

template <typename P>
class DebianChain : public ::testing::Test {
protected:
    korOwnDataFolder folder;
    korMessageCapture boxes;
    void SetUp() override {
        if (pluginPath("DragonflyRoomReverb-vst.so").empty() || pluginPath("compressor-stereo.so").empty()) {
            if (std::getenv("KESTRUNE_CI")) FAIL() << "the Debian plug-ins are not installed (scripts/install-deps.sh)";
            GTEST_SKIP() << "the Debian plug-ins are not installed";
        }
    }
};
struct Float {
    using T = float;
    static constexpr int B = 0;
};
struct Double {
    using T = double;
    static constexpr int B = 1;
};
using Engines = ::testing::Types<Float, Double>;
TYPED_TEST_SUITE(DebianChain, Engines);

double peakDb(const std::vector<float>& x, size_t from, size_t to) {
    float p = 0.0f;
    for (size_t i = from; i < to && i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
    return 20.0 * std::log10(std::max(p, 1e-30f));
}

bool allFinite(const std::vector<float>& x) {
    for (float v : x)
        if (!std::isfinite(v)) return false;
    return true;
}

TYPED_TEST(DebianChain, ARoomReverbTurnsAnImpulseIntoALongTail) {
    Chain<typename TypeParam::T, TypeParam::B> chain(pluginPath("DragonflyRoomReverb-vst.so"));
    ASSERT_TRUE(chain.ok());
    // The longest decay the room offers.
    const int32_t decay = chain.parameter("Decay");
    ASSERT_GE(decay, 0);
    chain.host->getEffect()->setParameter(chain.host->getEffect(), decay, 1.0f);
    // The impulse comes after the start fades, over a faint hiss (-74 dB)
    // that keeps the engine from skipping the silent chain before it.
    const size_t at = static_cast<size_t>(kRate * 0.5f);
    std::vector<float> in(at + static_cast<size_t>(kRate * 1.5f), 0.0f);
    for (size_t i = 0; i < at; ++i) in[i] = 2e-4f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * i / kRate));
    in[at] = 1.0f;
    const std::vector<float> out = chain.run(in);
    ASSERT_TRUE(allFinite(out));
    // Every 50 ms window up to 0.5 s after the impulse holds sound above -60 dB.
    const size_t window = static_cast<size_t>(kRate * 0.05f);
    for (size_t w = 1; w < 10; ++w)
        EXPECT_GT(peakDb(out, at + w * window, at + (w + 1) * window), -60.0) << "window " << w;
}

TYPED_TEST(DebianChain, AThreeBandEqualiserMovesItsLowBandByItsGain) {
    Chain<typename TypeParam::T, TypeParam::B> chain(pluginPath("3BandEQ-vst.so"));
    ASSERT_TRUE(chain.ok());
    const int32_t low = chain.parameter("Low");
    ASSERT_GE(low, 0);
    AEffect* e = chain.host->getEffect();
    e->setParameter(e, low, 0.75f);
    char display[256];
    chain.host->dispatchText(effGetParamDisplay, low, display, sizeof display);
    const double setDb = std::atof(display);
    ASSERT_GT(setDb, 3.0) << display;
    std::vector<float> in(static_cast<size_t>(kRate));
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.1f * std::sin(2.0 * M_PI * 60.0 * i / kRate);
    const std::vector<float> out = chain.run(in);
    double a = 0.0, b = 0.0;
    for (size_t i = in.size() / 2; i < in.size(); ++i) {
        a += in[i] * in[i];
        b += out[i] * out[i];
    }
    EXPECT_NEAR(10.0 * std::log10(b / a), setDb, 1.0) << display;
}

// Plug-ins with more channels than the chain (2 in and 6 out; side-chain
// inputs) run long and clean.
TYPED_TEST(DebianChain, PluginsWithMoreChannelsRunCleanly) {
    for (const char* file : {"3BandSplitter-vst.so", "ZamCompX2-vst.so", "AmplitudeImposer-vst.so"}) {
        SCOPED_TRACE(file);
        Chain<typename TypeParam::T, TypeParam::B> chain(pluginPath(file));
        ASSERT_TRUE(chain.ok());
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
        std::vector<float> in(static_cast<size_t>(kBlock) * 1000);
        for (float& v : in) v = noise(rng);
        const std::vector<float> out = chain.run(in);
        EXPECT_TRUE(allFinite(out));
        EXPECT_EQ(chain.host->getSamplePosition(), static_cast<double>(in.size()));
    }
}

TYPED_TEST(DebianChain, ASynthSoundsForANoteOnThroughTheEngine) {
    Chain<typename TypeParam::T, TypeParam::B> chain(pluginPath("Kars-vst.so"));
    ASSERT_TRUE(chain.ok());
    const std::vector<float> silence(static_cast<size_t>(kBlock) * 20, 0.0f);
    EXPECT_LT(peakDb(chain.run(silence), 0, silence.size()), -100.0);
    chain.engine.OnMidiIn(0x90, 60, 110);
    const std::vector<float> out = chain.run(silence);
    EXPECT_TRUE(allFinite(out));
    EXPECT_GT(peakDb(out, 0, out.size()), -60.0);
}

// A compressor's state travels in the stored block: a second engine loaded
// from it sounds like the first.
TYPED_TEST(DebianChain, ACompressorsStoredStateSoundsTheSameInASecondEngine) {
    using T = typename TypeParam::T;
    const std::string path = pluginPath("compressor-stereo.so");
    // LSP's plug-ins load a shared core library of their own and close it
    // at effClose, leaving the memory its globals hold unreachable (a leak
    // report at exit); held open here, that memory stays reachable.
    for (const auto& f : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        if (f.path().filename().string().rfind("lsp-plugins-vst2-", 0) == 0) dlopen(f.path().c_str(), RTLD_NOW | RTLD_LOCAL);
    Chain<T, TypeParam::B> first(path);
    ASSERT_TRUE(first.ok());
    AEffect* e = first.host->getEffect();
    // The compressor's attack threshold ("al") and ratio ("cr").
    const int32_t threshold = first.parameter("al");
    const int32_t ratio = first.parameter("cr");
    ASSERT_GE(threshold, 0);
    ASSERT_GE(ratio, 0);
    e->setParameter(e, threshold, 0.2f);
    e->setParameter(e, ratio, 0.8f);
    const std::vector<uint8_t> block = first.saved();
    EXPECT_GT(korGetLE<int32_t>(&block[68]), 0) << "the state is stored";

    Chain<T, TypeParam::B> second(path, &block);
    ASSERT_TRUE(second.ok());
    Chain<T, TypeParam::B> plain(path);
    ASSERT_TRUE(plain.ok());
    std::vector<float> in(static_cast<size_t>(kRate / 2));
    for (size_t i = 0; i < in.size(); ++i) in[i] = 0.8f * std::sin(2.0 * M_PI * 440.0 * i / kRate);
    const std::vector<float> a = first.run(in), b = second.run(in), c = plain.run(in);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c) << "the stored settings matter";
}

}  // namespace
