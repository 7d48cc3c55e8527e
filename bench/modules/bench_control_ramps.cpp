// What a moving control costs: every Float control of every built module
// that has a range in the descriptor table, the module run as the chain
// runner runs it (processBlock, mono 64-frame blocks of noise; 32-bit at
// 48 kHz, 64-bit at 192 kHz), while the control is dragged (a new target
// every block, between 30 % and 70 % of its range, so that it never comes to
// rest). Counters: "per_sample" the moving cost (seconds, with an SI prefix),
// "x_rest" its multiple of the same module at rest, timed in turns with it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/modules/korModuleBench.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

using namespace korbench;

// What a moving control may cost: 3 times its module at rest plus 100 ns per sample.
constexpr double kBoundTimes = 3.0, kBoundPlusSeconds = 100e-9;
double boundOf(double rest) { return kBoundTimes * rest + kBoundPlusSeconds; }

// Each row's last figures (seconds per sample), for the summary.
struct RowFigures {
    double moving = 0.0, rest = 0.0;
};
std::map<std::string, RowFigures>& rowFigures() {
    static std::map<std::string, RowFigures> rows;
    return rows;
}

// The summary: every row over the bound, then how many of how many rows.
void printBoundSummary() {
    int32_t over = 0;
    std::printf("\nMoving cost against the bound (moving <= %.0f x rest + %.0f ns per sample):\n", kBoundTimes,
                kBoundPlusSeconds * 1e9);
    for (const auto& [name, f] : rowFigures()) {
        const double bound = boundOf(f.rest);
        if (f.moving <= bound) continue;
        ++over;
        std::printf("  OVER %-40s moving %9.1f ns  rest %8.1f ns  bound %8.1f ns  (%.2f x bound)\n", name.c_str(),
                    f.moving * 1e9, f.rest * 1e9, bound * 1e9, f.moving / bound);
    }
    std::printf("%d of %zu rows over the bound\n", over, rowFigures().size());
}

template <typename T, int B>
void rampCost(benchmark::State& state, std::string row, std::string name, int32_t id, float lo, float hi,
              float rate, double seconds) {
    using Clock = std::chrono::steady_clock;
    auto engine = engineAt<T, B>(rate);
    auto m = prepared<T, B>(state, name, engine.get(), KOR_CHANNEL_MODE_MONO);
    if (!m) return;
    const float a = lo + 0.3f * (hi - lo), b = lo + 0.7f * (hi - lo);
    m->setParameterFloat(id, a);
    NoiseBlocks<T> blocks;
    // The first block through the chain's entry makes changes move.
    m->processBlock(blocks.next(), kBlock, 1);
    // Blocks a move takes to land (the frame's time or the control's own),
    // and two more.
    const int32_t landing = static_cast<int32_t>(static_cast<double>(rate) * seconds / kBlock) + 3;
    bool flip = false;
    double moving = 0.0, rest = 0.0;
    int64_t movingBlocks = 0, restBlocks = 0;
    for (auto _ : state) {
        // Eight moving blocks, then (untimed by the framework) eight at rest
        // once the last move has landed (a stateful module at rest is timed
        // as it stands after the moves).
        const Clock::time_point t0 = Clock::now();
        for (int k = 0; k < 8; ++k) {
            m->setParameterFloat(id, flip ? a : b);
            flip = !flip;
            m->processBlock(blocks.next(), kBlock, 1);
        }
        moving += std::chrono::duration<double>(Clock::now() - t0).count();
        movingBlocks += 8;
        benchmark::DoNotOptimize(blocks.buf.template channel<T>(0)[0]);
        state.PauseTiming();
        for (int32_t k = 0; k < landing; ++k) m->processBlock(blocks.next(), kBlock, 1);
        const Clock::time_point r0 = Clock::now();
        for (int k = 0; k < 8; ++k) m->processBlock(blocks.next(), kBlock, 1);
        rest += std::chrono::duration<double>(Clock::now() - r0).count();
        restBlocks += 8;
        state.ResumeTiming();
    }
    if (movingBlocks == 0 || restBlocks == 0) return;
    const double perMoving = moving / static_cast<double>(movingBlocks * kBlock);
    const double perRest = rest / static_cast<double>(restBlocks * kBlock);
    state.counters["per_sample"] = perMoving;
    state.counters["x_rest"] = perRest > 0.0 ? perMoving / perRest : 0.0;
    state.counters["rest"] = perRest;
    state.counters["over"] = perMoving > boundOf(perRest) ? 1.0 : 0.0;
    rowFigures()[row] = {perMoving, perRest};
}

}  // namespace

int main(int argc, char** argv) {
    korGetInstallDir("Kestrune", "Kestrune");
    korJoinInstallPath("");
    for (const korModuleCatalogueSlot& slot : korModuleCatalogueLayout()) {
        if (!korFindModuleRegistration(slot.name)) continue;
        const std::string name = slot.name;
        korChainEngine<float, 0> engine;
        auto m = korCreateRegisteredModule<float>(slot.name, &engine);
        auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get());
        if (!frame) continue;
        for (int32_t k = 0; k < frame->frameControlCount(); ++k) {
            const korModuleFrameInfo::Control c = frame->frameControl(k);
            float lo = 0, hi = 0;
            if (c.kind != korControlKind::Float ||
                !(korStockFloatRange(c.id, &lo, &hi) || (c.alias >= 0 && korStockFloatRange(c.alias, &lo, &hi))))
                continue;
            const std::string label = name + "/" + std::to_string(c.id);
            const std::string single = label + "/float_48k", wide = label + "/double_192k";
            const double seconds = c.seconds > 0.0f ? static_cast<double>(c.seconds) : korParamRampSeconds;
            benchmark::RegisterBenchmark(single.c_str(), rampCost<float, 0>, single, name, c.id, lo, hi, 48000.0f,
                                         seconds);
            benchmark::RegisterBenchmark(wide.c_str(), rampCost<double, 1>, wide, name, c.id, lo, hi, 192000.0f,
                                         seconds);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printBoundSummary();
    benchmark::Shutdown();
    return 0;
}
