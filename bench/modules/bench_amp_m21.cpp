// amp_m21's cost split: the whole module per processed sample, the
// oversampled core alone (two steps per sample, as the module runs it) and
// the module with its core at the engine rate (factor 1), the 32-bit
// instance at 48 kHz and the 64-bit one at 192 kHz, mono, 64-frame blocks
// of noise at about -12 dBFS (counter "per_sample").
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "bench/korChainEngine.h"
#include "modules/amp/korAmpM21.h"

namespace {

constexpr int32_t kBlock = 64;
enum class Part { Module, Core, ModuleAtFactor1 };

template <typename T, int B>
void cost(benchmark::State& state, float rate, Part part) {
    korChainEngine<T, B> engine;
    engine.setExternalSampleRate(rate);
    if (engine.getInternalSampleRate() != rate)
        engine.setExternalSampleRate(rate * rate / engine.getInternalSampleRate());
    auto held = korCreateRegisteredModule<T>("amp_m21", &engine);
    auto* m = dynamic_cast<amp_m21<T, B>*>(held.get());
    if (!m || m->getSampleRate() != rate) {
        state.SkipWithError("amp_m21 is not built for this rate");
        return;
    }
    m->resetChannelMode();
    m->resetPreset();
    m->prepare();
    if (part == Part::ModuleAtFactor1) m->prepareAt(1);
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-0.25, 0.25);
    std::vector<T> noise(kBlock * 8);
    for (T& v : noise) v = static_cast<T>(u(rng));
    korcChannelBuffers buf;
    buf.grow<T>(kBlock);
    size_t k = 0;
    for (auto _ : state) {
        const T* src = noise.data() + (k++ & 7) * kBlock;
        T* dst = buf.channel<T>(0);
        if (part == Part::Core) {
            for (int32_t i = 0; i < kBlock; ++i) {
                dst[i] = m->step(src[i], 0);
                dst[i] += m->step(src[i], 0);
            }
        } else {
            for (int32_t i = 0; i < kBlock; ++i) dst[i] = src[i];
            m->process(&buf, kBlock, 1);
        }
        benchmark::DoNotOptimize(buf.channel<T>(0)[0]);
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void registerAll() {
    const struct {
        const char* label;
        Part part;
    } parts[] = {{"module", Part::Module}, {"core_2_steps", Part::Core}, {"module_factor_1", Part::ModuleAtFactor1}};
    for (const auto& p : parts) {
        benchmark::RegisterBenchmark((std::string("amp_m21/") + p.label + "/float_48k").c_str(), cost<float, 0>,
                                     48000.0f, p.part);
        benchmark::RegisterBenchmark((std::string("amp_m21/") + p.label + "/double_192k").c_str(), cost<double, 1>,
                                     192000.0f, p.part);
    }
}

}  // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
