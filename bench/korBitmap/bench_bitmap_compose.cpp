// ns per destination pixel of the bitmap compositors on a knob-sized face
// (96 x 96), the three-layer blend of two film frames and the rotation
// compositor (cap at twice the resolution, overlay and shadow).
#include <benchmark/benchmark.h>

#include <cmath>

#include "primitives/korBitmap/korBitmap.h"

namespace {
// One full-face operation covers 96 * 96 = 9216 destination pixels.
constexpr int32_t kSide = 96;

// Fills all four bytes of a pixel from one generator step, so alpha varies like the colours and no
// compositor meets a uniformly opaque or empty face. The unsigned arithmetic wraps by design. With
// seed 1 the first state is 1015568748, whose low byte 108 goes to p[0].
void paintNoise(korBitmap& b, uint32_t seed) {
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = b.pixelAt(x, y);
            for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(seed >> (8 * i));
        }
}

// Different seeds keep the three bitmaps distinct. `dst` is not repainted between iterations, so
// each operation draws over its own earlier result.
template <typename Op>
void runPerPixel(benchmark::State& state, Op op) {
    korBitmap dst(kSide, kSide), a(kSide, kSide), b(kSide, kSide);
    paintNoise(dst, 1);
    paintNoise(a, 2);
    paintNoise(b, 3);
    for (auto _ : state) {
        op(dst, a, b);
        benchmark::DoNotOptimize(dst.pixelAt(0, 0));
    }
    // kIsRate divides the pixel count by the run's time and kInvert flips that, so the stored
    // value is seconds per pixel; the console shows nanoseconds through the "n" prefix.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(state.iterations()) * kSide * kSide, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_drawRect(benchmark::State& s) {
    runPerPixel(s, [](korBitmap& d, korBitmap& a, korBitmap&) { d.drawRect(&a, 0, 0, kSide, kSide, 0, 0, 0.8f); });
}
void BM_drawBitmapRect(benchmark::State& s) {
    runPerPixel(s, [](korBitmap& d, korBitmap& a, korBitmap&) { d.drawBitmapRect(&a, 0, 0, kSide, kSide, 0, 0, 0.8f); });
}
void BM_drawRectAdditive(benchmark::State& s) {
    runPerPixel(s, [](korBitmap& d, korBitmap& a, korBitmap&) { d.drawRectAdditive(&a, 0, 0, kSide, kSide, 0, 0, 0.8f); });
}
void BM_drawCrossfade(benchmark::State& s) {
    // Unlike the single-source cases, this one reads both `a` and `b` for each pixel.
    runPerPixel(s, [](korBitmap& d, korBitmap& a, korBitmap& b) {
        d.drawCrossfade(&a, &b, 0.3f, 0, 0, kSide, kSide, 0, 0, 0, 0, 0.8f);
    });
}
void BM_drawTintedRect(benchmark::State& s) {
    runPerPixel(s, [](korBitmap& d, korBitmap& a, korBitmap&) {
        d.drawTintedRect(&a, wxColour(200, 30, 30), 0, 0, kSide, kSide, 0, 0, 0.8f);
    });
}
void BM_composeLayers(benchmark::State& s) {
    runPerPixel(s, [](korBitmap& d, korBitmap& a, korBitmap& b) {
        korBitmap::composeLayers(&d, &a, &b, 0, 0, kSide, kSide, 0.4f, 0.9f);
    });
}
// Has its own loop because the cap is 192 x 192 and a third source is needed, which runPerPixel
// does not offer. The counter still divides by the 96 x 96 destination pixels.
void BM_drawRotated(benchmark::State& state) {
    korBitmap dst(kSide, kSide), cap(2 * kSide, 2 * kSide), overlay(kSide, kSide), shadow(kSide, kSide);
    paintNoise(dst, 4);
    paintNoise(cap, 5);
    paintNoise(overlay, 6);
    paintNoise(shadow, 7);
    float angle = 0.0f;
    for (auto _ : state) {
        dst.drawRotated(&cap, &overlay, &shadow, angle, 1.0f);
        // The angle moves on each iteration, so the figure averages over many orientations instead
        // of timing a single one.
        angle += 0.01f;
        benchmark::DoNotOptimize(dst.pixelAt(0, 0));
    }
    state.counters["ns_per_pixel"] = benchmark::Counter(
        double(state.iterations()) * kSide * kSide, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
}  // namespace

BENCHMARK(BM_drawRect);
BENCHMARK(BM_drawBitmapRect);
BENCHMARK(BM_drawRectAdditive);
BENCHMARK(BM_drawCrossfade);
BENCHMARK(BM_drawTintedRect);
BENCHMARK(BM_composeLayers);
BENCHMARK(BM_drawRotated);
