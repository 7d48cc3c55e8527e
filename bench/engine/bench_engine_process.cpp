// Engine cost per host sample: processNonInterleaved on stereo blocks of 256
// host frames, for an empty chain and for a chain of 20 trivial modules (a
// gain of 1), in the 32-bit and the 64-bit engine. Counter "per_sample" is
// the time per host frame (both channels; the copy of the input included).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/korChainEngine.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

template <typename T, int B>
class korBenchModule : public korcModuleCore<T, B> {
public:
    using korcModuleCore<T, B>::korcModuleCore;
    const char* getName() override { return "fx_volume"; }
    int32_t getCategory() override { return KOR_CATEGORY_EFFECTS; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t OnSetPreset(const void*, int32_t) override { return 1; }
    int32_t getPresetSize() override { return 0; }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return std::make_unique<uint8_t[]>(1); }
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t mode) override {
        for (int32_t c = 0; c < (mode >= 2 ? 2 : 1); ++c) {
            T* x = buffers->buffers[c].template data<T>();
            for (int32_t i = 0; i < frames; ++i) x[i] *= m_gain;
        }
    }

private:
    T m_gain = T(1);
};

template <typename T, int B>
class korBenchEngine : public korChainEngine<T, B> {
public:
    void LoadModuleCoreCategories() override {}
    void LoadModuleCoreList() override {}
    void addTrivialModules(int32_t count) {
        for (int32_t i = 0; i < count; ++i) {
            auto* m = new korBenchModule<T, B>(this);
            m->resetChannelMode();
            this->m_Modules.push_back(m);
        }
    }
};

void korBenchDataFolder() {
    static const bool once = [] {
        const auto dir = std::filesystem::temp_directory_path() / "kor_bench_engine";
        std::filesystem::create_directories(dir);
        korSetDataFolder(dir.string());
        return true;
    }();
    (void)once;
}

template <typename T, int B>
void BM_EngineProcess(benchmark::State& state) {
    korBenchDataFolder();
    constexpr int32_t kFrames = 256;
    korBenchEngine<T, B> engine;
    engine.addTrivialModules(static_cast<int32_t>(state.range(0)));
    engine.setMaxBlockSize(kFrames);
    engine.prepareProcessing();
    std::vector<float> source(kFrames), l(kFrames), r(kFrames);
    float* buffers[2] = {l.data(), r.data()};
    for (int32_t i = 0; i < kFrames; ++i) source[static_cast<size_t>(i)] = 0.25f * static_cast<float>(std::sin(0.05 * i));
    l = source;
    r = source;
    // Past the engine fades, so that the steady state is measured.
    for (int i = 0; i < 200; ++i) engine.processNonInterleaved(buffers, buffers, kFrames);
    for (auto _ : state) {
        std::memcpy(l.data(), source.data(), sizeof(float) * kFrames);
        std::memcpy(r.data(), source.data(), sizeof(float) * kFrames);
        engine.processNonInterleaved(buffers, buffers, kFrames);
        benchmark::DoNotOptimize(l.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    // Seconds per host frame (shown with an SI prefix, "n" for nanoseconds).
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations() * kFrames),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK_TEMPLATE(BM_EngineProcess, float, 0)->Arg(0)->Arg(20)->ArgName("modules");
BENCHMARK_TEMPLATE(BM_EngineProcess, double, 1)->Arg(0)->Arg(20)->ArgName("modules");
