// ns per sample of one valve stage step (items per second = samples; the
// ns_per_step counter gives the time of one step), in both precisions, driven by a guitar-level sine; and the cost of one set-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"

namespace {

// Steps a stage set up with the defaults of the valve type in state.range(0)
// over a guitar-level sine, both channels in turn (or, mono, channel 0 only:
// each sample then waits for what the last one left, so that times the
// step's serial chain, as a mono module runs it); step(stage, x, channel).
// A stage set up at 44.1 kHz with the defaults of the valve type in
// state.range(0), and 4096 samples of the guitar-level sine.
template <typename Stage>
std::vector<decltype(Stage::sampleRate)> setUpForSteps(benchmark::State& state, Stage& st) {
    using T = decltype(Stage::sampleRate);
    st.seedRandom(1);
    korcTubeSettings s;
    st.defaultSettings(static_cast<int32_t>(state.range(0)), &s);
    st.setup(44100.0f, &s);
    std::vector<T> in(4096);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<T>(0.8 * std::sin(0.0627 * static_cast<double>(i)));
    return in;
}

template <typename Stage, typename Step>
void stepStage(benchmark::State& state, Step step, bool mono = false) {
    using T = decltype(Stage::sampleRate);
    Stage st;
    const std::vector<T> in = setUpForSteps(state, st);
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); i += 2) {
            T a = step(st, in[i], 0);
            T b = step(st, in[i + 1], mono ? 0 : 1);
            benchmark::DoNotOptimize(a);
            benchmark::DoNotOptimize(b);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
    state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 4096.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The one-table stage's plain step.
template <typename Stage>
void stepOneStage(benchmark::State& state) {
    stepStage<Stage>(state, [](Stage& st, auto x, int ch) { return st.tick(x, ch); });
}

// The one-table stage's step with supply factor 1 on one channel, sample by
// sample and over pieces of 64 (as the amps run their preamp stages).
template <typename Stage>
void stepOneStageSupplyMono(benchmark::State& state) {
    using T = decltype(Stage::sampleRate);
    stepStage<Stage>(state, [](Stage& st, T x, int ch) { return st.tick(x, T(1), ch); }, true);
}
template <typename Stage>
void stepOneStagePieces(benchmark::State& state) {
    using T = decltype(Stage::sampleRate);
    Stage st;
    st.seedRandom(1);
    korcTubeSettings s;
    st.defaultSettings(static_cast<int32_t>(state.range(0)), &s);
    st.setup(44100.0f, &s);
    std::vector<T> in(4096), v(64);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<T>(0.8 * std::sin(0.0627 * static_cast<double>(i)));
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); i += v.size()) {
            std::copy(in.begin() + static_cast<std::ptrdiff_t>(i), in.begin() + static_cast<std::ptrdiff_t>(i + v.size()),
                      v.begin());
            st.tickPiece(v.data(), static_cast<int32_t>(v.size()), T(1), 0);
            benchmark::DoNotOptimize(v.data());
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
    state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 4096.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Four one-table stages in series with a supply factor, one channel, each
// sample's input taking a little of the last stage's previous output: a
// loop through the stages, as an amp's supply or feedback loop runs them,
// so this times the step's way from input to output (ns_per_step is per
// sample through all four).
template <typename Stage>
void stepOneStageChain(benchmark::State& state) {
    using T = decltype(Stage::sampleRate);
    Stage st[4];
    korcTubeSettings s;
    for (Stage& one : st) {
        one.seedRandom(1);
        one.defaultSettings(static_cast<int32_t>(state.range(0)), &s);
        one.setup(44100.0f, &s);
    }
    std::vector<T> in(4096);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<T>(0.1 * std::sin(0.0627 * static_cast<double>(i)));
    T back = 0;
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); ++i) {
            T y = in[i] + T(1e-4) * back;
            for (Stage& one : st) y = T(0.02) * one.tick(y, T(1), 0);
            back = y;
        }
        benchmark::DoNotOptimize(back);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(in.size()));
    state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 4096.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The two-table stage's plain step with weight 1, as most modules run it.
template <typename Stage>
void stepTwoTableStage(benchmark::State& state) {
    using T = decltype(Stage::sampleRate);
    stepStage<Stage>(state, [](Stage& st, T x, int ch) { return st.tick(x, T(1), ch); });
}

// The two-table stage's plain and oversampled steps on one channel.
template <typename Stage>
void stepTwoTableMono(benchmark::State& state) {
    using T = decltype(Stage::sampleRate);
    stepStage<Stage>(state, [](Stage& st, T x, int ch) { return st.tick(x, T(1), ch); }, true);
}
template <typename Stage>
void stepTwoTableOversampledMono(benchmark::State& state) {
    using T = decltype(Stage::sampleRate);
    stepStage<Stage>(state, [](Stage& st, T x, int ch) { return st.tickOversampled(x, T(1), ch); }, true);
}

// The same two steps over pieces of 64 samples of one channel in place, as
// the modules that run a stage over a piece call them.
template <typename Stage, typename Piece>
void piecesOfStage(benchmark::State& state, Piece piece) {
    using T = decltype(Stage::sampleRate);
    Stage st;
    const std::vector<T> in = setUpForSteps(state, st);
    std::vector<T> v(64);
    for (auto _ : state) {
        for (size_t i = 0; i < in.size(); i += v.size()) {
            std::copy(in.begin() + static_cast<std::ptrdiff_t>(i), in.begin() + static_cast<std::ptrdiff_t>(i + v.size()),
                      v.begin());
            piece(st, v.data(), static_cast<int32_t>(v.size()));
            benchmark::DoNotOptimize(v[0]);
        }
    }
    state.counters["ns_per_step"] = benchmark::Counter(static_cast<double>(state.iterations()) * 4096.0,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
template <typename Stage>
void stepTwoTablePiece(benchmark::State& state) {
    using T = decltype(Stage::sampleRate);
    piecesOfStage<Stage>(state, [](Stage& st, T* v, int32_t n) { st.tickPiece(v, n, T(1), 0); });
}
template <typename Stage>
void stepTwoTableOversampledPiece(benchmark::State& state) {
    using T = decltype(Stage::sampleRate);
    piecesOfStage<Stage>(state, [](Stage& st, T* v, int32_t n) { st.tickOversampledPiece(v, n, T(1), 0); });
}

template <typename Stage>
void setUpStage(benchmark::State& state) {
    Stage st;
    korcTubeSettings s;
    st.defaultSettings(1, &s);
    for (auto _ : state) {
        st.setup(44100.0f, &s);
        benchmark::ClobberMemory();
    }
}

void lookupTable(benchmark::State& state) {
    korcTube35<float, 0> st;
    korcTubeSettings s;
    st.defaultSettings(1, &s);
    st.setup(44100.0f, &s);
    float x = -3.0f;
    for (auto _ : state) {
        x += 0.001f;
        if (x > 3.0f) x = -3.0f;
        benchmark::DoNotOptimize(st.table.lookup(x, 0));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

}  // namespace

// Argument: valve type (1 a triode, 15 a pentode).
BENCHMARK_TEMPLATE(stepOneStage, korcTube35<double, 1>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(stepOneStage, korcTube35<double, 0>)->Arg(1);
BENCHMARK_TEMPLATE(stepOneStage, korcTube35<float, 0>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(stepOneStageSupplyMono, korcTube35<double, 1>)->Arg(1);
BENCHMARK_TEMPLATE(stepOneStageSupplyMono, korcTube35<float, 0>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(stepOneStagePieces, korcTube35<float, 0>)->Arg(1);
BENCHMARK_TEMPLATE(stepOneStageChain, korcTube35<double, 1>)->Arg(1);
BENCHMARK_TEMPLATE(stepOneStageChain, korcTube35<float, 0>)->Arg(1);
BENCHMARK_TEMPLATE(stepTwoTableStage, korcTube3<double, 1>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(stepTwoTableStage, korcTube3<float, 0>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(stepTwoTableMono, korcTube3<double, 1>)->Arg(1);
BENCHMARK_TEMPLATE(stepTwoTableMono, korcTube3<float, 0>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(stepTwoTableOversampledMono, korcTube3<double, 1>)->Arg(1);
BENCHMARK_TEMPLATE(stepTwoTableOversampledMono, korcTube3<float, 0>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(stepTwoTablePiece, korcTube3<double, 1>)->Arg(1);
BENCHMARK_TEMPLATE(stepTwoTablePiece, korcTube3<float, 0>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(stepTwoTableOversampledPiece, korcTube3<double, 1>)->Arg(1);
BENCHMARK_TEMPLATE(stepTwoTableOversampledPiece, korcTube3<float, 0>)->Arg(1)->Arg(15);
BENCHMARK_TEMPLATE(setUpStage, korcTube35<double, 1>);
BENCHMARK_TEMPLATE(setUpStage, korcTube3<double, 1>);
BENCHMARK_TEMPLATE(setUpStage, korcTube3<float, 0>);
BENCHMARK(lookupTable);
