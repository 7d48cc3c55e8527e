// Cost per sample of the partitioned FFT convolver for every FFT length, on
// impulses of 1k, 8k and 64k frames and host blocks of 64 and 256 samples;
// with zita-convolver on the same cases when it is available. After the runs
// a table gives, per case, our cheapest FFT length and our cost over theirs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "primitives/korConvolver/korcFFTConvolver.h"

#if KOR_BENCH_ZITA
#include <sched.h>
#include <zita-convolver.h>
#endif

namespace {

constexpr float kRate = 48000.0f;

std::vector<float> makeImpulse(int length) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> h(length);
    for (int i = 0; i < length; ++i) h[i] = u(rng) * std::exp(-4.0f * i / length);
    h[0] = 0.9f;
    h[length - 1] = 0.01f;
    return h;
}

std::vector<float> makeInput(int length) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-0.5f, 0.5f);
    std::vector<float> x(length);
    for (auto& v : x) v = u(rng);
    return x;
}

template <typename T, int B, int L2, int N>
void BM_Ours(benchmark::State& state) {
    const int impulse = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    auto conv = std::make_unique<korcFFTConvolver<T, B, L2, N>>();
    const auto hf = makeImpulse(impulse);
    std::vector<T> h(hf.begin(), hf.end());
    int32_t frames = impulse;
    conv->prepareImpulse(h.data(), frames, 1, kRate, kRate);
    conv->setMix(5.0f);
    const auto xf = makeInput(1 << 16);
    std::vector<T> x(xf.begin(), xf.end());
    std::vector<T> buf(block);
    size_t pos = 0;
    for (auto _ : state) {
        for (int i = 0; i < block; ++i) buf[i] = x[(pos + i) & 0xFFFF];
        pos += block;
        T* ch[1] = {buf.data()};
        conv->processBlock(ch, block, 1);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["latency"] = N;
}

#if KOR_BENCH_ZITA
void BM_Zita(benchmark::State& state) {
    const int impulse = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    // Partitions from the block size up to the library's largest (its own
    // threads run the larger ones), or all of the block size (one level,
    // run in the calling thread).
    const bool uniform = state.range(2) != 0;
    Convproc conv;
    if (conv.configure(1, 1, impulse, block, block, uniform ? block : Convproc::MAXPART, 0.0f)) {
        state.SkipWithError("configure failed");
        return;
    }
    auto h = makeImpulse(impulse);
    conv.impdata_create(0, 0, 1, h.data(), 0, impulse);
    if (conv.start_process(0, SCHED_OTHER)) {
        state.SkipWithError("start_process failed");
        return;
    }
    const auto x = makeInput(1 << 16);
    size_t pos = 0;
    for (auto _ : state) {
        float* in = conv.inpdata(0);
        for (int i = 0; i < block; ++i) in[i] = x[(pos + i) & 0xFFFF];
        pos += block;
        conv.process(true);
        benchmark::DoNotOptimize(conv.outdata(0)[0]);
    }
    conv.stop_process();
    while (!conv.check_stop()) sched_yield();
    conv.cleanup();
    state.SetItemsProcessed(state.iterations() * block);
    state.counters["latency"] = block;
}
#endif

void cases(benchmark::internal::Benchmark* b) {
    for (int impulse : {1024, 8192, 65536})
        for (int block : {64, 256}) b->Args({impulse, block});
    b->MeasureProcessCPUTime();
}

#define OURS(T, B, L2, N) BENCHMARK_TEMPLATE(BM_Ours, T, B, L2, N)->Apply(cases)
OURS(float, 0, 7, 128);
OURS(float, 0, 8, 256);
OURS(float, 0, 9, 512);
OURS(float, 0, 10, 1024);
OURS(float, 0, 11, 2048);
OURS(float, 0, 12, 4096);
OURS(float, 0, 13, 8192);
OURS(float, 0, 14, 16384);
OURS(double, 1, 9, 512);
OURS(double, 1, 12, 4096);
#if KOR_BENCH_ZITA
BENCHMARK(BM_Zita)->Apply([](benchmark::internal::Benchmark* b) {
    for (int impulse : {1024, 8192, 65536})
        for (int block : {64, 256})
            for (int uniform : {0, 1}) b->Args({impulse, block, uniform});
    b->MeasureProcessCPUTime();
});
#endif

// Collects CPU time per sample of each run for the summary table.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    struct Best {
        double ns = 1e300;
        std::string name;
    };
    std::map<std::pair<int, int>, Best> ours;
    std::map<std::pair<int, int>, double> zita;

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.benchmark_name();
            int impulse = 0, block = 0;
            const auto slash = name.find('/');
            if (slash == std::string::npos || std::sscanf(name.c_str() + slash + 1, "%d/%d", &impulse, &block) != 2)
                continue;
            const double perSample = r.GetAdjustedCPUTime() / block;  // in the run's time unit (ns)
            if (name.rfind("BM_Zita", 0) == 0) {
                // Their cheaper configuration of the two.
                auto it = zita.find({impulse, block});
                if (it == zita.end() || perSample < it->second) zita[{impulse, block}] = perSample;
            } else if (name.find("<float") != std::string::npos) {
                Best& b = ours[{impulse, block}];
                if (perSample < b.ns) b = {perSample, name.substr(0, slash)};
            }
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-8s %-6s %-40s %12s %12s %8s\n", "impulse", "block", "our cheapest", "ours ns/smp", "zita ns/smp",
                "ratio");
    for (const auto& [key, ns] : reporter.zita)
        if (!reporter.ours.count(key))
            std::printf("%-8d %-6d %-40s %12s %12.2f %8s\n", key.first, key.second, "-", "-", ns, "-");
    for (const auto& [key, best] : reporter.ours) {
        const auto z = reporter.zita.find(key);
        if (z == reporter.zita.end()) {
            std::printf("%-8d %-6d %-40s %12.2f %12s %8s\n", key.first, key.second, best.name.c_str(), best.ns, "-", "-");
        } else {
            std::printf("%-8d %-6d %-40s %12.2f %12.2f %8.2f\n", key.first, key.second, best.name.c_str(), best.ns,
                        z->second, best.ns / z->second);
        }
    }
    benchmark::Shutdown();
    return 0;
}
