// What the module benchmarks share: an engine at a chosen rate, a module by
// name with its defaults prepared, and the timed loop over 64-frame blocks
// of noise (counter "per_sample").
#pragma once
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/korChainEngine.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/korcGenfilter.h"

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

// 8 blocks of noise at about -12 dBFS, cycled through one block buffer; with
// two channels the second takes noise of its own (a stereo signal whose
// channels differ).
template <typename T>
struct NoiseBlocks {
    explicit NoiseBlocks(int32_t channelCount = 1) : channels(channelCount), noise(kBlock * 8 * channelCount) {
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> u(-0.25, 0.25);
        for (T& v : noise) v = static_cast<T>(u(rng));
        buf.grow<T>(kBlock);
    }
    // The next block, copied into the buffer.
    korcChannelBuffers* next() {
        const size_t at = k++ & 7;
        for (int32_t c = 0; c < channels; ++c) {
            const T* src = noise.data() + (at + 8 * static_cast<size_t>(c)) * kBlock;
            T* dst = buf.channel<T>(c);
            for (int32_t i = 0; i < kBlock; ++i) dst[i] = src[i];
        }
        return &buf;
    }
    int32_t channels;
    std::vector<T> noise;
    korcChannelBuffers buf;
    size_t k = 0;  // blocks handed out
};

// The reference module costs are read against: one 32-bit filter section
// (a 1 kHz low pass, the biquad step) over noise blocks.
struct ReferenceSection {
    ReferenceSection() { section.setLowPass(48000.0f, 1000.0f, 0.7f); }
    void run(korcChannelBuffers* buf) {
        float* x = buf->channel<float>(0);
        for (int32_t i = 0; i < kBlock; ++i) x[i] = section.tickBiquad(x[i], 0);
        benchmark::DoNotOptimize(x[0]);
    }
    korcGenfilter<float, 0> section{1, 48000.0f};
    NoiseBlocks<float> blocks;
};

// Processes mono 64-frame blocks of noise through a prepared module for
// the benchmark's iterations. After about every 40 us of the module's work
// four blocks of the reference section run, timed apart and left out of the
// benchmark's own time, so the module's multiple of the reference (counter
// "x_reference") is read from the same stretch of time: a machine that
// speeds up or slows down during the run moves both alike.
// A stereo instance (channelMode KOR_CHANNEL_MODE_STEREO) takes two channels
// of noise; its "per_sample" and "x_reference" are then per frame of both.
template <typename T, int B>
void runBlocks(benchmark::State& state, korcModuleCore<T, B>& m, int32_t channelMode = KOR_CHANNEL_MODE_MONO) {
    constexpr int32_t kReferenceBlocks = 4;
    constexpr double kSegmentSeconds = 40e-6;
    using Clock = std::chrono::steady_clock;
    using Seconds = std::chrono::duration<double>;
    NoiseBlocks<T> blocks(channelMode == KOR_CHANNEL_MODE_STEREO ? 2 : 1);
    ReferenceSection reference;
    double moduleSeconds = 0.0, referenceSeconds = 0.0;
    int64_t moduleBlocks = 0, referenceBlocks = 0;
    int64_t segment = 1, left = 1;
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        m.process(blocks.next(), kBlock, channelMode);
        benchmark::DoNotOptimize(blocks.buf.template channel<T>(0)[0]);
        if (--left > 0) continue;
        const double d = Seconds(Clock::now() - start).count();
        moduleSeconds += d;
        moduleBlocks += segment;
        state.PauseTiming();
        const Clock::time_point r0 = Clock::now();
        for (int32_t k = 0; k < kReferenceBlocks; ++k) reference.run(reference.blocks.next());
        referenceSeconds += Seconds(Clock::now() - r0).count();
        referenceBlocks += kReferenceBlocks;
        state.ResumeTiming();
        const double perBlock = d / static_cast<double>(segment);
        segment = perBlock > 0.0 ? static_cast<int64_t>(kSegmentSeconds / perBlock) : 1;
        segment = segment < 1 ? 1 : (segment > (int64_t(1) << 20) ? (int64_t(1) << 20) : segment);
        left = segment;
        start = Clock::now();
    }
    // Seconds per processed sample, shown with an SI prefix ("n": ns).
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (moduleBlocks > 0 && referenceSeconds > 0.0)
        state.counters["x_reference"] = (moduleSeconds / static_cast<double>(moduleBlocks)) /
                                        (referenceSeconds / static_cast<double>(referenceBlocks));
}

}  // namespace korbench
