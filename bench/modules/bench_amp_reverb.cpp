// The amps with a built-in spring reverb, the reverb on (amount 100, the
// installed impulse): time per processed sample averaged over the run
// ("per_sample") and the slowest 64-frame block seen ("worst_block", the
// block that runs the convolver's transforms), both precisions (float at
// 48 kHz, double at 192 kHz), mono.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/korChainEngine.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

constexpr int32_t kBlock = 64;

// The modules' messages (a reverb file that does not load names itself).
struct MessageSink : Ux_korModuleMessageSink {
    // Each message overwrites the one before, so a skip text can quote the latest only.
    std::string last;
    void postModuleMessage(const std::string& module, const std::string& text) override { last = module + ": " + text; }
};

// Times one module at a given engine rate. Anything that would make the figure meaningless (module
// not built, impulse missing, reverb off) skips the benchmark with a reason before the loop
// starts.
template <typename T, int B>
void reverbOn(benchmark::State& state, std::string name, int32_t id, float amount, float rate) {
    auto engine = std::make_unique<korChainEngine<T, B>>();
    engine->setExternalSampleRate(rate);
    // The engine may run at another rate than the external one, so the external rate is scaled by
    // the ratio seen. If 192000 gave 96000 inside, the second try is 192000 * 192000 / 96000 =
    // 384000.
    if (engine->getInternalSampleRate() != rate)
        engine->setExternalSampleRate(rate * rate / engine->getInternalSampleRate());
    std::unique_ptr<korcModuleCore<T, B>> m = korCreateRegisteredModule<T>(name.c_str(), engine.get());
    if (!m) {
        state.SkipWithError("not built");
        return;
    }
    MessageSink sink;
    // Set before the reset and prepare calls so that their load messages are caught, and cleared
    // right after them because the sink is a local that must not stay registered past this
    // function.
    korSetModuleMessageSink(&sink);
    m->resetChannelMode();
    m->resetPreset();
    m->prepare();
    korSetModuleMessageSink(nullptr);
    m->setParameterFloat(id, amount);
    auto* amp = dynamic_cast<korAmpInfo*>(m.get());
    // Without this check an amp playing dry would still give a plausible, much too low figure.
    if (!amp || amp->ampValue("reverbImpulse") != 1.0 || amp->ampValue("reverbOn") != 1.0) {
        state.SkipWithError(("the reverb impulse is not installed " + sink.last).c_str());
        return;
    }
    // The fixed seed gives each run the same noise, eight blocks of it within +-0.25 (about -12
    // dBFS peak).
    std::mt19937 rng(1);
    std::uniform_real_distribution<double> u(-0.25, 0.25);
    std::vector<T> noise(kBlock * 8);
    for (T& v : noise) v = static_cast<T>(u(rng));
    korcChannelBuffers buf;
    buf.grow<T>(kBlock);
    size_t k = 0;
    double worst = 0.0;
    for (auto _ : state) {
        // The mask cycles through the eight blocks: k = 9 gives block 1, at offset 64. It works
        // because eight is a power of two and must match the factor in the size of noise.
        const T* src = noise.data() + (k++ & 7) * kBlock;
        T* dst = buf.channel<T>(0);
        // The module works in place, so the input is copied in afresh; otherwise each block would
        // process the previous output. The copy falls outside the worst-block clock but inside
        // per_sample.
        for (int32_t i = 0; i < kBlock; ++i) dst[i] = src[i];
        const auto t0 = std::chrono::steady_clock::now();
        m->process(&buf, kBlock, 1);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // This is wall time, so an interruption by other work on the machine can also show up
        // here.
        worst = std::max(worst, s);
        benchmark::DoNotOptimize(buf.channel<T>(0)[0]);
    }
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // A plain counter in seconds, neither averaged nor turned into a rate.
    state.counters["worst_block"] = worst;
}

}  // namespace

int main(int argc, char** argv) {
    korGetInstallDir("Kestrune", "Kestrune");  // the installed impulses
    const struct {
        const char* name;
        int32_t id;
        float amount;
    } amps[] = {{"amp_m13", 162, 100.0f}};
    for (const auto& a : amps) {
        // An amp that is not registered in this build gets no benchmark at all, rather than a
        // failing one.
        if (!korFindModuleRegistration(a.name)) continue;
        const std::string label = std::string(a.name) + "/reverb_on";
        // The name goes in as a std::string because the library keeps the arguments until the
        // benchmarks run, after this loop has ended.
        benchmark::RegisterBenchmark((label + "/float_48k").c_str(), reverbOn<float, 0>, std::string(a.name), a.id,
                                     a.amount, 48000.0f);
        benchmark::RegisterBenchmark((label + "/double_192k").c_str(), reverbOn<double, 1>, std::string(a.name), a.id,
                                     a.amount, 192000.0f);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
