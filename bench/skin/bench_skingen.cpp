// Time to draw the skin: the whole skin folder (every picture, layout and
// ini file) and the control pictures alone (knob layers, film strips,
// buttons, meters), written into a temporary folder. Every build runs the
// generator, so this is build time.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "tools/skingen/korSkinGen.h"

namespace {

std::string scratch() {
    const std::filesystem::path d = std::filesystem::temp_directory_path() / ("kor_bench_skin_" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    return d.string();
}

void BM_WholeSkin(benchmark::State& state) {
    const std::string dir = scratch();
    for (auto _ : state) {
        skin::Output out(dir);
        skin::writeSkin(out);
        benchmark::DoNotOptimize(out.failures());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WholeSkin)->Unit(benchmark::kMillisecond);

void BM_ControlPictures(benchmark::State& state) {
    const std::string dir = scratch();
    for (auto _ : state) {
        skin::Output out(dir);
        skin::writeControls(out);
        benchmark::DoNotOptimize(out.failures());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ControlPictures)->Unit(benchmark::kMillisecond);

}  // namespace
