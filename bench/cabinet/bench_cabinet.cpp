// Cost per sample of the speaker chain (equaliser, distortion at twice the
// rate, cabinet, microphone), of the distortion alone and of the cabinet
// impulse convolution step, in both precisions. Items are samples.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "primitives/korConvolver/korcConvolver.h"
#include "primitives/korModeling/korcSpeakerModel.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"

namespace {

// Number of input samples handled per benchmark iteration; the same block is fed again each time,
// so filter and convolver state carries over from one pass to the next.
constexpr int kBlock = 256;

// The fixed seed makes every call draw the same sequence, scaled by `level`, so runs compare like
// with like.
std::vector<float> noise(size_t n, float level) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-level, level);
    std::vector<float> x(n);
    for (float& v : x) v = u(rng);
    return x;
}

// A prepared chain without a model file: the eight bands are designed here.
template <typename T, int B>
void prepareChain(speaker_model<T, B>& m, float rate, int32_t speakers, int32_t micModel) {
    for (int i = 0; i < 8; ++i) {
        // Centres double from 100 to 12800 (i = 7), which stays below half of the 44100 rate used
        // here; odd bands get 3, even ones -3.
        m.eqBands[i].setPeaking(T(rate), T(100.0 * std::pow(2.0, i)), T(i % 2 ? 3 : -3), T(1));
        m.bBandOn[i] = true;
        m.bBandSecondOrder[i] = true;
    }
    m.lowShelf.setLowShelf(T(rate), T(230), T(4), T(0.5));
    m.outputLowPass.setLowPass(T(rate), T(10000), T(1));
    korcCabinetSettings cab;
    cab.speakerCount = speakers;
    korcMikingSettings mic;
    mic.microphoneModel = micModel;
    // `cab` goes to both the cabinet and the microphone, so the speaker count has to be in it
    // before either setup call.
    m.cabinet.setup(rate, cab);
    m.mic.setup(rate, mic, cab);
    korcSpeakerDistSettings s;
    s.logDrive = 1.2f;
    s.atanDrive = 2.4f;
    m.distortion.setupLogStage(T(rate), s);
    m.distortion.setupAtanStage(T(rate), s);
}

template <typename T, int B>
void BM_SpeakerChain(benchmark::State& state) {
    auto* m = new speaker_model<T, B>();
    prepareChain(*m, 44100.0f, static_cast<int32_t>(state.range(0)), 3);
    const std::vector<float> x = noise(kBlock, 0.1f);
    for (auto _ : state) {
        // Without DoNotOptimize the compiler could drop a tick whose result nobody reads.
        for (int n = 0; n < kBlock; ++n) benchmark::DoNotOptimize(m->tick(x[n], 0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    delete m;
}

template <typename T, int B>
void BM_SpeakerDistortion(benchmark::State& state) {
    auto* d = new speaker_dist<T, B>();
    korcSpeakerDistSettings s;
    // Same drives as in prepareChain, so this figure can be set against the distortion's share of
    // the whole chain.
    s.logDrive = 1.2f;
    s.atanDrive = 2.4f;
    d->setupLogStage(T(44100), s);
    d->setupAtanStage(T(44100), s);
    const std::vector<float> x = noise(kBlock, 0.5f);
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) benchmark::DoNotOptimize(d->tick(static_cast<T>(x[n]), 0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    delete d;
}

// A decaying-noise cabinet impulse of range(0) frames, written to a
// temporary file and loaded as the convolver module does.
template <typename T, int B>
void BM_CabinetConvolution(benchmark::State& state) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    char tmpl[] = "/tmp/kor_bench_cab_XXXXXX";
    // mkdtemp overwrites the X's in place, so `tmpl` must be a writable array; afterwards it holds
    // the real folder name.
    if (!mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(tmpl) + "/cab.wav";
    std::vector<float> h = noise(static_cast<size_t>(frames), 1.0f);
    // The noise decays around a constant 0.5: samples span 0 to 1 at the start and about 0.475 to
    // 0.525 at the end (exp(-3) is about 0.05), so the tail never comes near zero.
    for (int32_t i = 0; i < frames; ++i) h[i] = 0.5f + 0.5f * h[i] * std::exp(-3.0f * i / frames);
    {
        // The inner scope destroys the writer before the convolver is given the path.
        kormmFileHandling f(path, KORMM_KIND_RIFF, true);
        f.writeFloatWave(h.data(), frames, 1, 44100);
    }
    // The file goes right after construction, so it must have been read by then; it goes before
    // its folder because rmdir only removes an empty one.
    auto* conv = new korcConvolver<T, B>(path, 44100.0f, -32.0f);
    ::unlink(path.c_str());
    ::rmdir(tmpl);
    // A shortened impulse would give too low a cost for the length named in the run, so the run is
    // reported as an error instead.
    if (conv->m_iTapCount != frames) {
        state.SkipWithError("impulse did not load whole");
        delete conv;
        return;
    }
    const std::vector<float> x = noise(kBlock, 0.5f);
    for (auto _ : state) {
        for (int n = 0; n < kBlock; ++n) benchmark::DoNotOptimize(conv->convolveSample(static_cast<T>(x[n]), 0));
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    delete conv;
}

}  // namespace

BENCHMARK_TEMPLATE(BM_SpeakerChain, float, 0)->Arg(1)->Arg(4);
BENCHMARK_TEMPLATE(BM_SpeakerChain, double, 1)->Arg(1)->Arg(4);
BENCHMARK_TEMPLATE(BM_SpeakerDistortion, float, 0);
BENCHMARK_TEMPLATE(BM_SpeakerDistortion, double, 1);
BENCHMARK_TEMPLATE(BM_CabinetConvolution, float, 0)->Arg(512)->Arg(2048);
BENCHMARK_TEMPLATE(BM_CabinetConvolution, double, 1)->Arg(512)->Arg(2048);
