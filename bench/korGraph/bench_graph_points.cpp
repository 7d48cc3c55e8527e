// The points of one curve rebuilt (what a new curve, a zoom or a resize
// costs at the next paint) on a 600-pixel plot with a warped frequency
// axis: spectra of 1k to 64k samples per column, with peak mode (a legend
// entry) and without, and short curves sample by sample. No display: the
// graph's model needs no window. Reports the points made per build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "primitives/korGraph/korGraph.h"

namespace {

void run(benchmark::State& state, bool peak) {
    korGraphModel m;
    m.width = 690;
    m.height = 390;
    m.setXRange(0, 0.0f, 24000.0f);
    m.setAlinearityX(0, 5.0f);
    m.setYRange(0, -96.0f, 6.0f);
    if (peak) m.storeLegendEntry(1000.0f, 0.0f, "peak", 0);
    const int32_t n = static_cast<int32_t>(state.range(0));
    std::vector<float> samples(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) samples[i] = -40.0f + 30.0f * std::sin(float(i) * 0.01f);
    m.storeCurve(samples.data(), nullptr, n, 0, wxColour(0, 0, 0), 0);
    for (auto _ : state) {
        m.curves[0].dropPoints();
        m.buildPoints(0);
        benchmark::DoNotOptimize(m.curves[0].points.data());
    }
    state.counters["points"] = double(m.curves[0].points.size());
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_curvePoints(benchmark::State& state) { run(state, false); }
void BM_curvePointsPeak(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_curvePoints)->Arg(256)->Arg(1024)->Arg(8192)->Arg(65536);
BENCHMARK(BM_curvePointsPeak)->Arg(1024)->Arg(8192)->Arg(65536);

}  // namespace
