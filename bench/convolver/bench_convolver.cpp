// Cost per sample of the partitioned FFT convolver for every FFT length, on
// impulses of 1k, 8k, 64k and 96k frames and host blocks of 64 and 256
// samples; beside it zita-convolver and FFTW when they are installed (for
// this benchmark only). After the runs two tables set ours against zita for
// partitions of 64 and 256 samples:
//   - equal partition size: ours with partitions of P samples (FFT length
//     2P) against zita's uniform set-up with partitions of P;
//   - equal latency: the same run of ours (2P samples behind its input)
//     against zita's cheaper set-up (uniform or not) that runs 2P behind;
//     beside it ours with every impulse in partitions of P only (no longer
//     partitions for the long ones), as it was before they came.
// Every latency printed is measured with a unit impulse. A third table sets
// our real FFT (a forward and an inverse transform) against FFTW's float
// transform for lengths 128 to 16384.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "primitives/korConvolver/FFTReal.h"
#include "primitives/korConvolver/korcFFTConvolver.h"

#if KOR_BENCH_ZITA
#include <dirent.h>
#include <sched.h>
#include <zita-convolver.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#endif
#if KOR_BENCH_FFTW
#include <fftw3.h>
#endif

namespace {

constexpr float kRate = 48000.0f;
const int kImpulses[] = {1024, 8192, 65536, 96000};
const int kPartitions[] = {64, 256};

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

// Index of the first output sample that answers a unit impulse at input 0,
// fed in blocks through `run` (which processes one block in place).
template <typename T, typename Run>
int measureLatency(int block, Run run) {
    std::vector<T> buf(static_cast<size_t>(block));
    for (int start = 0; start < (1 << 16); start += block) {
        for (int i = 0; i < block; ++i) buf[i] = (start + i == 0) ? T(1) : T(0);
        run(buf.data());
        for (int i = 0; i < block; ++i)
            if (std::fabs(static_cast<double>(buf[i])) > 1e-6) return start + i;
    }
    return -1;
}

template <typename T, int B, int L2, int N>
void runOurs(benchmark::State& state, bool longPartitions) {
    const int impulse = static_cast<int>(state.range(0));
    const int block = static_cast<int>(state.range(1));
    auto conv = std::make_unique<korcFFTConvolver<T, B, L2, N>>();
    const auto hf = makeImpulse(impulse);
    std::vector<T> h(hf.begin(), hf.end());
    int32_t frames = impulse;
    korConvolverLongPartitions(longPartitions);
    conv->prepareImpulse(h.data(), frames, 1, kRate, kRate);
    korConvolverLongPartitions(true);
    conv->setMix(10.0f);  // wet only, so that the latency probe sees the convolution
    const int latency = measureLatency<T>(block, [&](T* b) {
        T* ch[1] = {b};
        conv->processBlock(ch, block, 1);
    });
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
    state.counters["latency"] = latency;
}

template <typename T, int B, int L2, int N>
void BM_Ours(benchmark::State& state) {
    runOurs<T, B, L2, N>(state, true);
}

// Every impulse in partitions of N/2 only.
template <typename T, int B, int L2, int N>
void BM_OursShort(benchmark::State& state) {
    runOurs<T, B, L2, N>(state, false);
}

#if KOR_BENCH_ZITA
// The threads of this process.
std::set<int> threadIds() {
    std::set<int> ids;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ids.insert(std::atoi(e->d_name));
        closedir(d);
    }
    return ids;
}

// The scheduler state letter of one thread ('R' runnable, 'S' sleeping);
// 0 once it is gone.
char threadState(int tid) {
    std::FILE* f = std::fopen(("/proc/self/task/" + std::to_string(tid) + "/stat").c_str(), "r");
    if (!f) return 0;
    char line[512] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    const char* close = std::strrchr(line, ')');
    return n > 0 && close && close[1] == ' ' ? close[2] : 0;
}

// zita's documented life cycle: configure, impulse data, start_process,
// process per quantum, then stop_process, wait for check_stop() and
// cleanup(). Its worker threads (the partitions above the quantum) run as
// SCHED_OTHER at priority 0 (the library clamps its relative priorities to
// the policy's range; a real-time policy needs privileges and a failed
// thread start leaves process() waiting for ever). A worker marks itself
// running only once it is first scheduled, and until then its level is
// processed in the caller; a stop request that comes earlier misses it, so
// check_stop() says stopped while the thread is still to start, and cleanup
// frees what it then uses (the hang and the crash in its worker thread). So
// the harness waits until every new worker sleeps on its trigger before the
// first cycle, and runs every level before the timing starts, whatever the
// iteration count the timing asks for.
class ZitaRun {
public:
    ZitaRun(int impulse, int quantum, bool uniform) : quantum_(quantum) {
        if (conv_.configure(1, 1, impulse, quantum, quantum, uniform ? quantum : Convproc::MAXPART, 0.0f)) return;
        auto h = makeImpulse(impulse);
        conv_.impdata_create(0, 0, 1, h.data(), 0, impulse);
        const std::set<int> before = threadIds();
        if (conv_.start_process(0, SCHED_OTHER)) return;
        started_ = true;
        for (int waited = 0; waited < 2000; ++waited) {
            bool asleep = true;
            for (int tid : threadIds())
                if (!before.count(tid) && threadState(tid) != 'S') asleep = false;
            if (asleep) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const int warm = 4 * Convproc::MAXPART / quantum + 4;
        for (int i = 0; i < warm; ++i) cycle(nullptr);
    }
    ~ZitaRun() {
        if (!started_) return;
        conv_.stop_process();
        while (!conv_.check_stop()) sched_yield();
        conv_.cleanup();
    }
    bool ok() const { return started_; }
    // One quantum in place (zeros when `io` is null).
    void cycle(float* io) {
        float* in = conv_.inpdata(0);
        for (int i = 0; i < quantum_; ++i) in[i] = io ? io[i] : 0.0f;
        conv_.process(true);
        if (io) {
            const float* out = conv_.outdata(0);
            for (int i = 0; i < quantum_; ++i) io[i] = out[i];
        }
    }
    float* input() { return conv_.inpdata(0); }
    void process() { conv_.process(true); }
    const float* output() { return conv_.outdata(0); }

private:
    Convproc conv_;
    int quantum_;
    bool started_ = false;
};

void BM_Zita(benchmark::State& state) {
    const int impulse = static_cast<int>(state.range(0));
    const int quantum = static_cast<int>(state.range(1));
    const bool uniform = state.range(2) != 0;
    int latency = -1;
    {
        ZitaRun probe(impulse, quantum, uniform);
        if (!probe.ok()) {
            state.SkipWithError("zita could not be configured or started");
            return;
        }
        latency = measureLatency<float>(quantum, [&](float* b) { probe.cycle(b); });
    }
    ZitaRun conv(impulse, quantum, uniform);
    const auto x = makeInput(1 << 16);
    size_t pos = 0;
    for (auto _ : state) {
        float* in = conv.input();
        for (int i = 0; i < quantum; ++i) in[i] = x[(pos + i) & 0xFFFF];
        pos += quantum;
        conv.process();
        benchmark::DoNotOptimize(conv.output()[0]);
    }
    state.SetItemsProcessed(state.iterations() * quantum);
    state.counters["latency"] = latency;
}
#endif

// One forward and one inverse transform of our real FFT.
template <typename T>
void BM_OurFFT(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    FFTReal<T> fft(n);
    const auto xf = makeInput(n);
    std::vector<T> x(xf.begin(), xf.end()), spectrum(n), back(n);
    for (auto _ : state) {
        fft.forwardTransform(spectrum.data(), x.data());
        fft.inverseTransform(back.data(), spectrum.data());
        benchmark::DoNotOptimize(back.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

#if KOR_BENCH_FFTW
// The same pair with FFTW's single-precision real transforms (measured plans).
void BM_FFTW(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    float* x = fftwf_alloc_real(n);
    float* back = fftwf_alloc_real(n);
    fftwf_complex* spectrum = fftwf_alloc_complex(n / 2 + 1);
    fftwf_plan forward = fftwf_plan_dft_r2c_1d(n, x, spectrum, FFTW_MEASURE);
    fftwf_plan inverse = fftwf_plan_dft_c2r_1d(n, spectrum, back, FFTW_MEASURE);
    const auto xf = makeInput(n);
    for (int i = 0; i < n; ++i) x[i] = xf[i];
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(inverse);
        benchmark::DoNotOptimize(back[0]);
    }
    state.SetItemsProcessed(state.iterations() * n);
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(inverse);
    fftwf_free(x);
    fftwf_free(back);
    fftwf_free(spectrum);
}
#endif

void cases(benchmark::internal::Benchmark* b) {
    for (int impulse : kImpulses)
        for (int block : kPartitions) b->Args({impulse, block});
    b->MeasureProcessCPUTime();
}

void fftLengths(benchmark::internal::Benchmark* b) {
    for (int n = 128; n <= 16384; n *= 2) b->Arg(n);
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
OURS(double, 1, 7, 128);
OURS(double, 1, 9, 512);
OURS(double, 1, 12, 4096);
BENCHMARK_TEMPLATE(BM_OursShort, float, 0, 7, 128)->Apply(cases);
BENCHMARK_TEMPLATE(BM_OursShort, float, 0, 9, 512)->Apply(cases);
#if KOR_BENCH_ZITA
BENCHMARK(BM_Zita)->Apply([](benchmark::internal::Benchmark* b) {
    for (int impulse : kImpulses)
        for (int p : kPartitions)
            for (int quantum : {p, 2 * p})
                for (int uniform : {0, 1}) b->Args({impulse, quantum, uniform});
    b->MeasureProcessCPUTime();
});
#endif
BENCHMARK_TEMPLATE(BM_OurFFT, float)->Apply(fftLengths);
#if KOR_BENCH_FFTW
BENCHMARK(BM_FFTW)->Apply(fftLengths);
#endif

// Collects CPU time per sample and measured latency of each run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    struct Cost {
        double ns = -1;
        int latency = -1;
    };
    // ours: (FFT length, impulse, host block); zita: (impulse, quantum, uniform)
    std::map<std::tuple<int, int, int>, Cost> ours, oursShort, zita;
    std::map<int, double> ourFFT, fftw;  // ns per forward + inverse pair

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const std::string name = r.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            int a = 0, b = 0, c = 0;
            const int got = std::sscanf(name.c_str() + slash + 1, "%d/%d/%d", &a, &b, &c);
            const auto lat = r.counters.find("latency");
            const int latency = lat == r.counters.end() ? -1 : static_cast<int>(lat->second.value);
            const double t = r.GetAdjustedCPUTime();  // ns
            if (name.rfind("BM_Zita", 0) == 0 && got == 3) {
                zita[{a, b, c}] = {t / b, latency};
            } else if ((name.rfind("BM_Ours<float", 0) == 0 || name.rfind("BM_OursShort<float", 0) == 0) &&
                       got >= 2) {
                int n = 0;
                std::sscanf(name.c_str() + name.find_last_of(',', slash) + 1, "%d", &n);
                (name.rfind("BM_OursShort", 0) == 0 ? oursShort : ours)[{n, a, b}] = {t / b, latency};
            } else if (name.rfind("BM_OurFFT", 0) == 0 && got >= 1) {
                ourFFT[a] = t;
            } else if (name.rfind("BM_FFTW", 0) == 0 && got >= 1) {
                fftw[a] = t;
            }
        }
    }
};

void printRatio(double ours, double theirs) {
    if (ours > 0 && theirs > 0)
        std::printf(" %7.2fx", ours / theirs);
    else
        std::printf(" %8s", "-");
}

void summary(const SummaryReporter& r) {
    auto find = [](const auto& m, const auto& key) {
        const auto it = m.find(key);
        return it == m.end() ? SummaryReporter::Cost{} : it->second;
    };
    std::printf("\nFloat, ns per sample; lat: measured delay of the output in samples, with each run fed\n"
                "blocks of its own partition (ours) or quantum (zita). zita answers within the quantum it\n"
                "is given; fed by a host in smaller blocks it runs up to one quantum behind, so the\n"
                "equal-latency column gives zita a quantum of 2P, our delay (its cheaper set-up of the two).\n");
    std::printf("%-7s %-5s | %-22s | %-24s %8s | %-24s %8s | %-22s %8s\n", "taps", "part", "ours (FFT 2P)",
                "zita uniform, part P", "ratio", "zita, quantum 2P", "ratio", "ours, partitions P only", "ratio");
    for (int impulse : kImpulses)
        for (int p : kPartitions) {
            const auto o = find(r.ours, std::make_tuple(2 * p, impulse, p));
            const auto zu = find(r.zita, std::make_tuple(impulse, p, 1));
            // zita at our latency: quantum 2P, the cheaper of its two set-ups.
            auto zl = find(r.zita, std::make_tuple(impulse, 2 * p, 1));
            const auto zn = find(r.zita, std::make_tuple(impulse, 2 * p, 0));
            if (zn.ns > 0 && (zl.ns < 0 || zn.ns < zl.ns)) zl = zn;
            std::printf("%-7d %-5d | %10.2f (lat %6d) | %10.2f (lat %6d)   ", impulse, p, o.ns, o.latency, zu.ns,
                        zu.latency);
            printRatio(o.ns, zu.ns);
            std::printf(" | %10.2f (lat %6d)   ", zl.ns, zl.latency);
            printRatio(o.ns, zl.ns);
            const auto os = find(r.oursShort, std::make_tuple(2 * p, impulse, p));
            std::printf(" | %10.2f (lat %6d) ", os.ns, os.latency);
            printRatio(os.ns, zl.ns);
            std::printf("\n");
        }
    std::printf("\nReal FFT, ns per forward + inverse transform pair.\n");
    std::printf("%-7s %12s %12s %8s\n", "length", "ours", "FFTW", "ratio");
    for (const auto& [n, t] : r.ourFFT) {
        const auto it = r.fftw.find(n);
        if (it == r.fftw.end())
            std::printf("%-7d %12.1f %12s", n, t, "-");
        else
            std::printf("%-7d %12.1f %12.1f", n, t, it->second);
        printRatio(t, it == r.fftw.end() ? -1 : it->second);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    summary(reporter);
    benchmark::Shutdown();
    return 0;
}
