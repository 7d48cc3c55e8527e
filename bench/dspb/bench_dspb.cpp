// Cost per sample of the oversampler (with an identity owner), the supply and
// the tone stack, in both precisions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "primitives/korModeling/korcOversampler.h"
#include "primitives/korModeling/korcPowerSupply35.h"
#include "primitives/korModeling/korcTonestack.h"

namespace {
// A sine of amplitude 0.5 at 0.01 radians per sample: one period is about 628 samples, so 4096
// samples hold some 6.5 periods.
template <typename T>
std::vector<T> signal(size_t n) {
    std::vector<T> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = T(0.5 * std::sin(0.01 * double(i)));
    return v;
}

template <typename T, int B>
void BM_Oversampler(benchmark::State& state) {
    korcOversampler<T, B> os;
    auto in = signal<T>(4096);
    for (auto _ : state) {
        for (T& x : in) {
            // The identity owner hands each upsampled value straight back. While downsample
            // returns true, the loop pushes the value kept in `upSecond`; `out` is read only once
            // it has returned false.
            T v = os.upsample(x, 0);
            os.pushProcessed(v, 0);
            T out;
            while (os.downsample(&out, 0)) os.pushProcessed(os.upSecond[0], 0);
            // Written back in place, so the next pass takes this pass's output as its input.
            x = out;
        }
        benchmark::DoNotOptimize(in.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

template <typename T, int B>
void BM_Supply(benchmark::State& state) {
    korcPowerSupply35<T, B> ps;
    korcPowerSupply35Settings s;
    korcPowerSupply35Settings::setDefaults(1, &s, 4);
    ps.setStruct(T(48000), &s);
    auto in = signal<T>(4096);
    for (auto _ : state) {
        // `x` is a copy, so every pass sees the same sine; reading the supply level after the pass
        // keeps the ticks from being optimised away.
        for (T x : in) ps.tick(x, 0);
        benchmark::DoNotOptimize(ps.getSupplyLevel());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}

template <typename T, int B>
void BM_Tonestack(benchmark::State& state) {
    korcTonestack<T, B> ts;
    korcTonestackSettings s;
    // The benchmark argument picks the circuit, 13 or 15 as registered below; the three controls
    // stay at 5 for both.
    s.circuitId = static_cast<int32_t>(state.range(0));
    s.bass = s.mid = s.treble = 5;
    ts.setStruct(T(48000), &s);
    auto in = signal<T>(4096);
    for (auto _ : state) {
        for (T& x : in) x = ts.tick(x, 0);
        benchmark::DoNotOptimize(in.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(in.size()));
}
}  // namespace

BENCHMARK(BM_Oversampler<float, 0>);
BENCHMARK(BM_Oversampler<double, 1>);
BENCHMARK(BM_Supply<float, 0>);
BENCHMARK(BM_Supply<double, 1>);
BENCHMARK(BM_Tonestack<float, 0>)->Arg(13)->Arg(15);
BENCHMARK(BM_Tonestack<double, 1>)->Arg(13)->Arg(15);
