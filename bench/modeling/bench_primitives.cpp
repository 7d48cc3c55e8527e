// Per-sample cost of the modelling primitives. Each benchmark runs a block of
// stereo samples through one object; the counter "per_sample_channel"
// gives the time per sample and channel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcReverbchannel.h"
#include "primitives/korModeling/korcTransformer.h"

namespace {

// Both the length of each test vector and the per-iteration sample count in setCounters, so a
// timed loop must run exactly this many samples or its figure is off.
constexpr int kBlock = 4096;

// The sum is computed in double and narrowed last, so the float and double instances get the same
// signal to within rounding. Its level stays within 0.5 + 0.1 = 0.6.
template <typename T>
std::vector<T> testSignal() {
    std::vector<T> v(kBlock);
    for (int i = 0; i < kBlock; ++i) v[i] = static_cast<T>(0.5 * std::sin(0.01 * i) + 0.1 * std::sin(0.37 * i));
    return v;
}

// Seconds per sample and channel, printed with an SI prefix ("n" for
// nanoseconds, so "4.2ns" and not "4.2s").
void setCounters(benchmark::State& state, int channels) {
    // kIsRate divides the sample count by the elapsed time and kInvert turns that into time per
    // sample. With two channels an iteration counts 4096 * 2 = 8192 samples, so one of 40.96 us
    // shows as 5 ns. Call this after the timed loop, when the iteration count is final.
    state.counters["per_sample_channel"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock * channels,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename T, int B>
void BM_GenfilterBiquad(benchmark::State& state) {
    // Construction and coefficient setup stay outside the timed loop, so the figure holds the tick
    // calls and the loop around them only.
    korcGenfilter<T, B> f;
    f.setPeaking(T(48000), T(1000), T(6), T(0.7));
    const std::vector<T> in = testSignal<T>();
    std::vector<T> outL(kBlock), outR(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            // Both channels take the same input but alternate sample by sample, as stereo
            // processing would; the second argument selects the channel.
            outL[i] = f.tickBiquad(in[i], 0);
            outR[i] = f.tickBiquad(in[i], 1);
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        // The outputs are never read, so DoNotOptimize lets their pointers escape and
        // ClobberMemory makes the stores count as observed. Without them the compiler could drop
        // the work being measured.
        benchmark::ClobberMemory();
    }
    setCounters(state, 2);
}

template <typename T, int B>
void BM_GenfilterFirstOrder(benchmark::State& state) {
    korcGenfilter<T, B> f;
    f.setLowShelf(T(48000), T(300), T(6), T(0.7));
    const std::vector<T> in = testSignal<T>();
    std::vector<T> outL(kBlock), outR(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            outL[i] = f.tickFirstOrder(in[i], 0);
            outR[i] = f.tickFirstOrder(in[i], 1);
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, 2);
}

// Same peaking filter as the stereo benchmark, with channel 0 alone. As both report time per
// channel, the two figures can be compared directly.
template <typename T, int B>
void BM_GenfilterBiquadMono(benchmark::State& state) {
    korcGenfilter<T, B> f;
    f.setPeaking(T(48000), T(1000), T(6), T(0.7));
    const std::vector<T> in = testSignal<T>();
    std::vector<T> out(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) out[i] = f.tickBiquad(in[i], 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // One tick per sample here, hence 1; passing 2 would halve the reported time.
    setCounters(state, 1);
}

// One reverb channel (six combs and three all-passes) on a mono signal.
template <typename T, int B>
void BM_ReverbChannel(benchmark::State& state) {
    korcReverbchannel<T, B> r;
    r.prepare(T(48000), T(2), T(1));
    const std::vector<T> in = testSignal<T>();
    std::vector<T> out(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) out[i] = r.tick(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, 1);
}

// The transformer model on a stereo signal, driven into the core.
template <typename T, int B>
void BM_Transformer(benchmark::State& state) {
    korcTransformer<T, B> t;
    korcTransformerSettings s;
    // Fills the settings before prepare reads them through the pointer.
    korcTransformerSettings::setDefaults(3, &s);
    t.prepare(T(48000), &s, false, 1.0f);
    std::vector<T> in = testSignal<T>();
    // Raises the peak bound from 0.6 to 0.6 * 50 = 30, which is why this input vector is not
    // const.
    for (T& v : in) v *= T(50);
    std::vector<T> outL(kBlock), outR(kBlock);
    for (auto _ : state) {
        for (int i = 0; i < kBlock; ++i) {
            outL[i] = t.tick(in[i], 0, T(0.9), nullptr);
            outR[i] = t.tick(in[i], 1, T(0.9), nullptr);
        }
        benchmark::DoNotOptimize(outL.data());
        benchmark::DoNotOptimize(outR.data());
        benchmark::ClobberMemory();
    }
    setCounters(state, 2);
}

}  // namespace

BENCHMARK(BM_GenfilterBiquad<double, 1>);
BENCHMARK(BM_GenfilterBiquad<float, 0>);
BENCHMARK(BM_GenfilterBiquadMono<double, 1>);
BENCHMARK(BM_GenfilterBiquadMono<float, 0>);
BENCHMARK(BM_GenfilterFirstOrder<double, 1>);
BENCHMARK(BM_GenfilterFirstOrder<float, 0>);
BENCHMARK(BM_ReverbChannel<double, 1>);
BENCHMARK(BM_ReverbChannel<float, 0>);
BENCHMARK(BM_Transformer<double, 1>);
BENCHMARK(BM_Transformer<float, 0>);
