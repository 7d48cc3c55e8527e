// The module table: nanoseconds per processed sample of every module built
// into the catalogue, the 32-bit instance at 48 kHz and the 64-bit one at
// 192 kHz, mono, in blocks of 64 frames of noise (counter "per_sample", in
// seconds with an SI prefix), the valve modules' 32-bit instances also in
// stereo ("float_48k_stereo", per frame of both channels), after the
// reference they are read against (one 32-bit filter section). Then the
// knob setters that rebuild tables while the engine lock is held (counter
// "per_call"): each must stay well under 1 ms.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/modules/korModuleBench.h"
#include "bench/korChainEngine.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

using namespace korbench;

template <typename T, int B>
void processCost(benchmark::State& state, std::string name, float rate, std::vector<int32_t> switchesOn,
                 int32_t channelMode) {
    auto engine = engineAt<T, B>(rate);
    auto m = prepared<T, B>(state, name, engine.get(), channelMode);
    if (!m) return;
    for (int32_t id : switchesOn) m->setParameterBool(id, true);
    if (m->getSampleRate() != rate) {
        state.SkipWithError("the module does not run at the rate asked for");
        return;
    }
    runBlocks<T, B>(state, *m, channelMode);
}

// The valve modules (power amps, preamps, amps) also as stereo instances,
// two channels of noise (per frame of both), beside their mono rows.
bool runsStereoToo(const std::string& name) {
    return name.rfind("amp_", 0) == 0 || name.rfind("pre_", 0) == 0 || name.rfind("power_", 0) == 0;
}

// The reference the module costs are read against, on its own: per
// sample. Each module's row also carries its multiple of the same section
// timed beside it (counter "x_reference", see runBlocks).
void filterSectionCost(benchmark::State& state) {
    ReferenceSection reference;
    for (auto _ : state) reference.run(reference.blocks.next());
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// CPU time of this thread (a block's own cost, not the time others ran).
double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// A module with one knob set (a built-in reverb switched on): the mean cost
// per sample as processCost, and the worst block position (counter
// "worst_block_per_sample": of the 4 positions of a block of 64 within the
// convolver's 256, the one with the highest mean CPU time, per sample),
// where the convolver's block transform falls.
template <typename T, int B>
void knobCost(benchmark::State& state, std::string name, float rate, int32_t id, float value) {
    auto engine = engineAt<T, B>(rate);
    auto m = prepared<T, B>(state, name, engine.get(), KOR_CHANNEL_MODE_MONO);
    if (!m) return;
    m->setParameterFloat(id, value);
    NoiseBlocks<T> blocks;
    double sum[4] = {0, 0, 0, 0};
    int64_t count[4] = {0, 0, 0, 0};
    for (auto _ : state) {
        korcChannelBuffers* buf = blocks.next();
        const double t0 = threadSeconds();
        m->process(buf, kBlock, 1);
        const size_t at = blocks.k & 3;
        sum[at] += threadSeconds() - t0;
        ++count[at];
        benchmark::DoNotOptimize(blocks.buf.template channel<T>(0)[0]);
    }
    double worst = 0.0;
    for (int i = 0; i < 4; ++i)
        if (count[i] > 0) worst = std::max(worst, sum[i] / static_cast<double>(count[i]));
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["worst_block_per_sample"] = worst / kBlock;
}

// A module that measures only while it has a panel (the tuners), with a
// stand-in panel: the mean cost per sample, and the CPU time of the worst
// block (counter "worst_block", seconds), where its transform falls, after
// the first transforms (timed apart).
struct BenchPanel : Ux_korModulePanel {
    void reflectPresetOnGUI(bool) override {}
    void doEnableDisableAllControls() override {}
    void destroyPanel() override {}
    void writeModuleSkeleton(int32_t) override {}
    wxWindow* getWindow() override { return nullptr; }
};
Ux_korModulePanel* benchPanel(wxWindow*, Ux_miscCoreAccess*, Ux_miscNativeAccess*, const korPoint&) {
    static BenchPanel panel;
    return &panel;
}
template <typename T, int B>
void panelCost(benchmark::State& state, std::string name, std::string panelClass, float rate) {
    auto engine = engineAt<T, B>(rate);
    auto m = prepared<T, B>(state, name, engine.get(), KOR_CHANNEL_MODE_MONO);
    if (!m) return;
    korRegisterModulePanel(panelClass.c_str(), &benchPanel);
    const bool open = m->getGUI(nullptr) != nullptr;
    korRegisterModulePanel(panelClass.c_str(), nullptr);
    if (!open) {
        state.SkipWithError("no panel");
        return;
    }
    NoiseBlocks<T> blocks;
    // Up to the first transform, timed apart (counter "first_worst_block").
    double first = 0.0;
    for (int32_t i = 0; i < 65536 / kBlock; ++i) {
        korcChannelBuffers* buf = blocks.next();
        const double t0 = threadSeconds();
        m->process(buf, kBlock, 1);
        first = std::max(first, threadSeconds() - t0);
    }
    double worst = 0.0;
    for (auto _ : state) {
        korcChannelBuffers* buf = blocks.next();
        const double t0 = threadSeconds();
        m->process(buf, kBlock, 1);
        worst = std::max(worst, threadSeconds() - t0);
        benchmark::DoNotOptimize(blocks.buf.template channel<T>(0)[0]);
    }
    m->forgetGUI();
    state.counters["first_worst_block"] = first;
    state.counters["per_sample"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBlock,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["worst_block"] = worst;
}

// One knob setter that rebuilds tables, alternating two values.
template <typename T, int B>
void setterCost(benchmark::State& state, std::string name, int32_t id, float a, float b) {
    auto engine = engineAt<T, B>(48000.0f);
    auto m = prepared<T, B>(state, name, engine.get(), KOR_CHANNEL_MODE_MONO);
    if (!m) return;
    bool flip = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m->setParameterFloat(id, flip ? a : b));
        flip = !flip;
    }
    // Seconds per call ("u": microseconds).
    state.counters["per_call"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    korGetInstallDir("Kestrune", "Kestrune");  // the assets (built-in reverbs) beside the program
    korJoinInstallPath("");
    benchmark::RegisterBenchmark("filter_section/float_48k", filterSectionCost);
    for (const korModuleCatalogueSlot& slot : korModuleCatalogueLayout()) {
        if (!korFindModuleRegistration(slot.name)) continue;
        const std::string name = slot.name;
        benchmark::RegisterBenchmark((name + "/float_48k").c_str(), processCost<float, 0>, name, 48000.0f,
                                     std::vector<int32_t>{}, KOR_CHANNEL_MODE_MONO);
        benchmark::RegisterBenchmark((name + "/double_192k").c_str(), processCost<double, 1>, name, 192000.0f,
                                     std::vector<int32_t>{}, KOR_CHANNEL_MODE_MONO);
        if (runsStereoToo(name))
            benchmark::RegisterBenchmark((name + "/float_48k_stereo").c_str(), processCost<float, 0>, name, 48000.0f,
                                         std::vector<int32_t>{}, KOR_CHANNEL_MODE_STEREO);
    }
    // Modules whose default passes the signal, with their stages switched on
    // (the equalisers with every band active).
    const struct {
        const char* name;
        const char* label;
        std::vector<int32_t> on;
    } active[] = {{"fx_01", "fx_01/3_bands", {61, 62, 63}},
                  {"eq8", "eq8/8_bands", {61, 62, 63, 76, 82, 88, 94, 100}}};
    for (const auto& a : active) {
        if (!korFindModuleRegistration(a.name)) continue;
        const std::string label = a.label;
        benchmark::RegisterBenchmark((label + "/float_48k").c_str(), processCost<float, 0>, std::string(a.name),
                                     48000.0f, a.on, KOR_CHANNEL_MODE_MONO);
        benchmark::RegisterBenchmark((label + "/double_192k").c_str(), processCost<double, 1>, std::string(a.name),
                                     192000.0f, a.on, KOR_CHANNEL_MODE_MONO);
    }
    const struct {
        const char* name;
        const char* label;
        int32_t id;
        float value;
    } knobbed[] = {{"amp_m15", "amp_m15/reverb_100", 162, 100.0f},
                   {"reverb_3", "reverb_3/mix_100", 162, 100.0f},
                   {"fx_octapus", "fx_octapus/octave_0dB", 38, 0.0f},
                   {"amp_m13", "amp_m13/reverb_100", 162, 100.0f},
                   {"amp_m16", "amp_m16/reverb_100", 162, 100.0f},
                   {"amp_m18", "amp_m18/reverb_100", 162, 100.0f}};
    for (const auto& a : knobbed) {
        if (!korFindModuleRegistration(a.name)) continue;
        const std::string label = a.label;
        benchmark::RegisterBenchmark((label + "/float_48k").c_str(), knobCost<float, 0>, std::string(a.name),
                                     48000.0f, a.id, a.value);
        benchmark::RegisterBenchmark((label + "/double_192k").c_str(), knobCost<double, 1>, std::string(a.name),
                                     192000.0f, a.id, a.value);
    }
    const struct {
        const char* name;
        const char* panel;
    } measuring[] = {{"utl_tuner", "utl_tuner_gui"}, {"utl_multi_tuner", "utl_multi_tuner_gui"}};
    for (const auto& a : measuring) {
        if (!korFindModuleRegistration(a.name)) continue;
        const std::string label = std::string(a.name) + "/panel_open";
        benchmark::RegisterBenchmark((label + "/float_48k").c_str(), panelCost<float, 0>, std::string(a.name),
                                     std::string(a.panel), 48000.0f);
        benchmark::RegisterBenchmark((label + "/double_192k").c_str(), panelCost<double, 1>, std::string(a.name),
                                     std::string(a.panel), 192000.0f);
    }
    const struct {
        const char* name;
        int32_t id;
        float a, b;
    } setters[] = {
        {"compressor_simple", 111, -30.0f, -20.0f}, {"compressor_simple", 110, 3.0f, 5.0f},
        {"limiter", 111, -20.0f, -10.0f},           {"fx_noisegate", 16, -10.0f, -16.0f},
        {"fx_noisegate", 45, 5.0f, 10.0f},          {"fx_noisegate", 172, 2000.0f, 3500.0f}, {"fx_auto_swell", 159, -7.0f, -20.0f},
        {"ped_od1", 60, 0.0f, 1.0f},                {"wah", 11, 200.0f, 300.0f},             {"ped_wah2", 242, 2.0f, 8.0f},
        {"amp_m19", 106, 3.0f, 7.0f},               {"amp_m12", 106, 3.0f, 7.0f},
        {"pre_m14", 205, 3.0f, 7.0f},
        {"amp_m14", 205, 3.0f, 7.0f},
        {"amp_m20", 106, 3.0f, 7.0f},               {"amp_m13", 107, 3.0f, 7.0f},
        {"fx_01", 11, 800.0f, 1200.0f},             {"eq8", 101, 800.0f, 1200.0f}, {"fx_gr8", 84, 6.0f, -6.0f},
        {"amp_m15", 0, 3.0f, 7.0f},                 {"amp_m17", 106, 3.0f, 7.0f},
        {"fx_02", 140, 25.0f, 50.0f},               {"fx_02", 24, 600.0f, 1200.0f},
        {"reverb_2", 24, 600.0f, 1200.0f},          {"fx_volume", 24, 600.0f, 1200.0f},
        {"fx_03", 29, 150.0f, 300.0f},
        {"amp_m21", 247, 3.0f, 7.0f},
        {"amp_01", 107, 3.0f, 7.0f},
        {"amp_m22", 106, 3.0f, 7.0f},               {"amp_m16", 0, 3.0f, 7.0f},
        {"amp_m11", 106, 3.0f, 7.0f},
        {"amp_07", 199, 3.0f, 7.0f},
        {"amp_m18", 106, 3.0f, 7.0f},
        {"amp_05", 23, 3.0f, 7.0f},
    };
    for (const auto& s : setters) {
        if (!korFindModuleRegistration(s.name)) continue;
        const std::string label = std::string(s.name) + "/set_" + std::to_string(s.id);
        benchmark::RegisterBenchmark((label + "/float").c_str(), setterCost<float, 0>, std::string(s.name), s.id, s.a,
                                     s.b)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((label + "/double").c_str(), setterCost<double, 1>, std::string(s.name), s.id,
                                     s.a, s.b)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
