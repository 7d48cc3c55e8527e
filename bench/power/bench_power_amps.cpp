// ns per processed sample of each power amp (items per second = samples), in
// both precisions, mono, default settings, a -20 dBFS 1 kHz sine in blocks of
// 256 samples through the module's process, denormals flushed as on the
// audio thread.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "kit/korTestEngine.h"
#include "kit/korTestBuffers.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"

namespace {

template <typename T>
void processAmp(benchmark::State& state, const char* name) {
    std::vector<MODULE_CORE_INFO> c;
    if (korModuleRegisterFn fn = korFindModuleRegistration(name)) fn(c);
    if (c.size() != 1) {
        state.SkipWithError("module not registered");
        return;
    }
    korTestEngine engine(48000.0f);
    std::unique_ptr<Ux_miscCoreAccess> m(std::is_same_v<T, float>
                                             ? static_cast<Ux_miscCoreAccess*>(c[0].createFloat(&engine))
                                             : static_cast<Ux_miscCoreAccess*>(c[0].createDouble(&engine)));
    m->resetChannelMode();
    m->resetPreset();
    m->prepare();
    constexpr int32_t kBlock = 256;
    korTestBuffers<T> buf(kBlock);
    std::vector<T> sine(kBlock * 48);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = static_cast<T>(0.1 * std::sin(2.0 * 3.141592653589793 * 1000.0 * static_cast<double>(i) / 48000.0));
    size_t pos = 0;
    // As on the audio thread: denormals flushed to zero (FTZ and DAZ).
    const unsigned int csr = _mm_getcsr();
    _mm_setcsr(csr | 0x8040u);
    for (auto _ : state) {
        for (int32_t i = 0; i < kBlock; ++i) buf.at(0, i) = sine[pos + static_cast<size_t>(i)];
        pos = (pos + kBlock) % sine.size();
        m->process(buf.get(), kBlock, 1);
        benchmark::DoNotOptimize(buf.at(0, kBlock - 1));
    }
    _mm_setcsr(csr);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBlock);
}

}  // namespace

void processFloat(benchmark::State& state, const char* name) { processAmp<float>(state, name); }
void processDouble(benchmark::State& state, const char* name) { processAmp<double>(state, name); }

BENCHMARK_CAPTURE(processFloat, power_m11, "power_m11");
BENCHMARK_CAPTURE(processDouble, power_m11, "power_m11");
BENCHMARK_CAPTURE(processFloat, power_m18, "power_m18");
BENCHMARK_CAPTURE(processDouble, power_m18, "power_m18");
BENCHMARK_CAPTURE(processFloat, power_m13, "power_m13");
BENCHMARK_CAPTURE(processDouble, power_m13, "power_m13");

BENCHMARK_MAIN();
