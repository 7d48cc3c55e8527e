// amp_m21's cost split: the whole module per processed sample, the
// oversampled core alone (two steps per sample, as the module runs it) and
// the module with its core at the engine rate (factor 1), the 32-bit
// instance at 48 kHz and the 64-bit one at 192 kHz, mono, 64-frame blocks
// of noise at about -12 dBFS (counter "per_sample").
#include <benchmark/benchmark.h>

#include <string>

#include "bench/modules/korModuleBench.h"
#include "modules/amp/korAmpM21.h"

namespace {

enum class Part { Module, Core, ModuleAtFactor1 };

template <typename T, int B>
void cost(benchmark::State& state, float rate, Part part) {
    auto engine = korbench::engineAt<T, B>(rate);
    auto held = korCreateRegisteredModule<T>("amp_m21", engine.get());
    auto* m = dynamic_cast<amp_m21<T, B>*>(held.get());
    if (!m || m->getSampleRate() != rate) {
        state.SkipWithError("amp_m21 is not built for this rate");
        return;
    }
    m->resetChannelMode();
    m->resetPreset();
    m->prepare();
    if (part == Part::ModuleAtFactor1) m->prepareAt(1);
    if (part != Part::Core) {
        korbench::runBlocks<T, B>(state, *m);
        return;
    }
    korbench::NoiseBlocks<T> blocks;
    for (auto _ : state) {
        T* x = blocks.next()->template channel<T>(0);
        for (int32_t i = 0; i < korbench::kBlock; ++i) x[i] = m->step(x[i], 0) + m->step(x[i], 0);
        benchmark::DoNotOptimize(x[0]);
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * korbench::kBlock,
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
