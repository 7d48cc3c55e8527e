// What the module benchmarks share: an engine at a chosen rate, a module by
// name with its defaults prepared, and the timed loop over 64-frame blocks
// of noise (counter "per_sample").
#pragma once
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/korChainEngine.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"

namespace korbench {

constexpr int32_t kBlock = 64;

// An engine whose modules see `rate` as their sample rate.
template <typename T, int B>
std::unique_ptr<korChainEngine<T, B>> engineAt(float rate) {
    auto e = std::make_unique<korChainEngine<T, B>>();
    e->setExternalSampleRate(rate);
    if (e->getInternalSampleRate() != rate) e->setExternalSampleRate(rate * rate / e->getInternalSampleRate());
    return e;
}

// A new module at the engine's rate with its defaults, prepared; null (and
// the benchmark skipped) when the name is not built.
template <typename T, int B>
std::unique_ptr<korcModuleCore<T, B>> prepared(benchmark::State& state, const std::string& name,
                                               Ux_miscNativeAccess* engine, int32_t mode) {
    std::unique_ptr<korcModuleCore<T, B>> m = korCreateRegisteredModule<T>(name.c_str(), engine);
    if (!m) {
        state.SkipWithError("not built");
        return nullptr;
    }
    m->resetChannelMode();
    m->resetPreset();
    m->setChannelMode(mode);
    m->prepare();
    return m;
}

// 8 blocks of noise at about -12 dBFS, cycled through one block buffer.
template <typename T>
struct NoiseBlocks {
    NoiseBlocks() : noise(kBlock * 8) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(-0.25, 0.25);
        for (T& v : noise) v = static_cast<T>(u(rng));
        buf.grow<T>(kBlock);
    }
    // The next block, copied into the buffer.
    korcChannelBuffers* next() {
        const T* src = noise.data() + (k++ & 7) * kBlock;
        T* dst = buf.channel<T>(0);
        for (int32_t i = 0; i < kBlock; ++i) dst[i] = src[i];
        return &buf;
    }
    std::vector<T> noise;
    korcChannelBuffers buf;
    size_t k = 0;  // blocks handed out
};

// Processes mono 64-frame blocks of noise through a prepared module for
// the benchmark's iterations.
template <typename T, int B>
void runBlocks(benchmark::State& state, korcModuleCore<T, B>& m) {
    NoiseBlocks<T> blocks;
    for (auto _ : state) {
        m.process(blocks.next(), kBlock, 1);
        benchmark::DoNotOptimize(blocks.buf.template channel<T>(0)[0]);
    }
    // Seconds per processed sample, shown with an SI prefix ("n": ns).
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace korbench
