// The cabinet modules per processed sample: the convolver with a 4096-tap
// impulse at 48 kHz, convolving at the full and at half the rate, and
// speaker_01 with its stock model, both precisions, mono, 64-frame blocks
// (counter "per_sample"; "taps" is the impulse length the convolver runs).
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/modules/korModuleBench.h"
#include "modules/cabinet/korConvolverModule.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

using namespace korbench;

constexpr int32_t kTaps = 4096;

// A 4096-frame impulse of even-level noise (nothing falls under the trim
// threshold) at 48 kHz in a folder of the run's own.
const std::string& impulseFile() {
    static const std::string path = [] {
        char tmpl[] = "/tmp/kor_bench_cab_XXXXXX";
        const char* dir = mkdtemp(tmpl);
        if (!dir) return std::string();
        const std::string p = std::string(dir) + "/noise4096.wav";
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> u(0.5f, 1.0f);
        std::vector<float> x(kTaps);
        for (size_t i = 0; i < x.size(); ++i) x[i] = (i & 1 ? -1.0f : 1.0f) * u(rng);
        kormmFileHandling f(p, KORMM_KIND_RIFF, true);
        if (!f.isOpen() || !f.writeFloatWave(x.data(), kTaps, 1, 48000)) return std::string();
        return p;
    }();
    return path;
}

template <typename T, int B>
void convolverCost(benchmark::State& state, bool half) {
    const std::string& file = impulseFile();
    if (file.empty()) {
        state.SkipWithError("cannot write the impulse file");
        return;
    }
    auto engine = engineAt<T, B>(48000.0f);
    auto core = prepared<T, B>(state, "convolver", engine.get(), KOR_CHANNEL_MODE_MONO);
    auto* m = dynamic_cast<convolver<T, B>*>(core.get());
    if (!m) return;
    m->setParameterBool(kConvolverIdRelative, false);
    m->setParameterBool(kConvolverIdHalfRate, half);
    m->setParameterText(kConvolverIdImpulse, file);
    if (!m->impulseConvolver() || m->impulseConvolver()->m_iTapCount <= 0) {
        state.SkipWithError("the impulse did not load");
        return;
    }
    state.counters["taps"] = m->impulseConvolver()->m_iTapCount;
    runBlocks<T, B>(state, *m);
}

template <typename T, int B>
void speakerCost(benchmark::State& state) {
    auto engine = engineAt<T, B>(48000.0f);
    auto m = prepared<T, B>(state, "speaker_01", engine.get(), KOR_CHANNEL_MODE_MONO);
    if (m) runBlocks<T, B>(state, *m);
}

}  // namespace

int main(int argc, char** argv) {
    korGetInstallDir("Kestrune", "Kestrune");
    korJoinInstallPath("");
    benchmark::RegisterBenchmark("convolver/4096_taps/full_rate/float_48k", convolverCost<float, 0>, false);
    benchmark::RegisterBenchmark("convolver/4096_taps/half_rate/float_48k", convolverCost<float, 0>, true);
    benchmark::RegisterBenchmark("convolver/4096_taps/full_rate/double_48k", convolverCost<double, 1>, false);
    benchmark::RegisterBenchmark("convolver/4096_taps/half_rate/double_48k", convolverCost<double, 1>, true);
    benchmark::RegisterBenchmark("speaker_01/float_48k", speakerCost<float, 0>);
    benchmark::RegisterBenchmark("speaker_01/double_48k", speakerCost<double, 1>);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!impulseFile().empty()) {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::path(impulseFile()).parent_path(), ec);
    }
    return 0;
}
