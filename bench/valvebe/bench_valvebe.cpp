// ns per sample (items per second = samples) of the valve stage steps that the
// output sections run, driven by a guitar-level sine on both channels.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PushPull.h"
#include "primitives/korModeling/korcTube35.h"

namespace {

template <typename T>
std::vector<T> sine(double amplitude) {
    std::vector<T> in(4096);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<T>(amplitude * std::sin(0.0627 * static_cast<double>(i)));
    }
    return in;
}

template <typename Stage>
void setUp(Stage& st, int32_t valveType, int32_t configuration) {
    st.seedRandom(1);
    korcTubeSettings s;
    st.defaultSettings(valveType, &s);
    s.configuration = configuration;
    st.setup(44100.0f, &s);
}

// Push-pull output pair (pentode, configuration 2) driven in antiphase,
// stepped by the stage itself or (Held) held over each block, one holder per
// channel (as a supply loop steps it).
template <typename T, int B, bool Held>
void pushPull(benchmark::State& state) {
    korcTube3<T, B> st;
    setUp(st, 7, 2);
    const std::vector<T> in = sine<T>(20.0);
    auto run = [&](auto& first, auto& second) {
        for (size_t i = 0; i < in.size(); i += 2) {
            T a = first.tickPushPull(in[i], -in[i], T(0.95), 0);
            T b = second.tickPushPull(in[i + 1], -in[i + 1], T(0.95), 1);
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
        }
    };
    for (auto _ : state) {
        if constexpr (Held) {
            typename korcTube3<T, B>::PushPullHeld first(st, 0), second(st, 1);
            run(first, second);
        } else {
            run(st, st);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// Oversampled plate-follower triode, and the plain step beside it.
template <typename T, int B, bool Oversampled>
void triodeStep(benchmark::State& state) {
    korcTube3<T, B> st;
    setUp(st, 1, 0);
    const std::vector<T> in = sine<T>(0.8);
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); i += 2) {
            T a = Oversampled ? st.tickOversampled(in[i], T(1), 0) : st.tick(in[i], T(1), 0);
            T b = Oversampled ? st.tickOversampled(in[i + 1], T(1), 1) : st.tick(in[i + 1], T(1), 1);
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

// Phase inverter of a coupled one-table pair with a sagging supply.
template <typename T, int B>
void phaseInverter35(benchmark::State& state) {
    korcTube35<T, B> p, n;
    setUp(p, 1, 0);
    setUp(n, 1, 0);
    p.setPartner(&n, T(18000));
    const std::vector<T> in = sine<T>(0.8);
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            T o1, o2;
            p.tickPhaseInverter(in[i], T(0), &o1, &o2, T(0.97), static_cast<int>(i & 1));
            benchmark::DoNotOptimize(o1);
            benchmark::DoNotOptimize(o2);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
}

}  // namespace

BENCHMARK(pushPull<double, 1, false>)->Name("PushPull/double");
BENCHMARK(pushPull<float, 0, false>)->Name("PushPull/float");
BENCHMARK(pushPull<double, 1, true>)->Name("PushPullHeld/double");
BENCHMARK(pushPull<float, 0, true>)->Name("PushPullHeld/float");
BENCHMARK(triodeStep<double, 1, true>)->Name("Oversampled/double");
BENCHMARK(triodeStep<float, 0, true>)->Name("Oversampled/float");
BENCHMARK(triodeStep<double, 1, false>)->Name("PlainStep/double");
BENCHMARK(triodeStep<float, 0, false>)->Name("PlainStep/float");
BENCHMARK(phaseInverter35<double, 1>)->Name("PhaseInverter35/double");
BENCHMARK(phaseInverter35<float, 0>)->Name("PhaseInverter35/float");
