// One knob face composed (back plate, cap turned from twice the size with
// its shadow and overlay, handle blend) at 48 x 48, the skin's largest
// knob: the work of one 10 ms motion tick. No display: the knob is made
// without a window and the key state is a stand-in.
#include <benchmark/benchmark.h>

#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korKnob/korKnob.h"

namespace {
constexpr int32_t kSide = 48;

class NoKeys : public Ux_korInputState {
public:
    bool isKeyDown(int) override { return false; }
    wxPoint mousePosition() override { return wxPoint(0, 0); }
};

korBitmapPtr noise(int32_t w, int32_t h, uint32_t seed) {
    auto b = std::make_shared<korBitmap>(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            seed = seed * 1664525u + 1013904223u;
            uint8_t* p = b->pixelAt(x, y);
            for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(seed >> (8 * i));
        }
    return b;
}

void BM_knobCompose(benchmark::State& state) {
    NoKeys keys;
    Ux_korInputState* previous = korSetInputState(&keys);
    {
        korKnob knob;
        knob.setMin(0.0f);
        knob.setMax(10.0f);
        knob.knobBack = noise(kSide, kSide, 1);
        knob.knobRotate = noise(2 * kSide, 2 * kSide, 2);
        knob.knobOverlay = noise(kSide, kSide, 3);
        knob.knobRotateShadow = noise(kSide, kSide, 4);
        knob.handleMin = noise(8, 8, 5);
        knob.handleMax = noise(8, 8, 6);
        knob.pictureWidth = knob.pictureHeight = kSide;
        knob.composedBitmap = noise(kSide, kSide, 7);
        float v = 0.0f;
        for (auto _ : state) {
            knob.value = v;
            v = v > 10.0f ? 0.0f : v + 0.37f;
            knob.OnDoComposeBitmap();
            benchmark::DoNotOptimize(knob.composedBitmap->pixelAt(0, 0));
        }
    }
    korSetInputState(previous);
}
BENCHMARK(BM_knobCompose)->Unit(benchmark::kMicrosecond);

// One film-strip face at the skin's largest strip (36 px, 65 frames, a
// backdrop), the label kept from the first compose.
void BM_filmStripCompose(benchmark::State& state) {
    constexpr int32_t kStrip = 36, kFrames = 65;
    NoKeys keys;
    Ux_korInputState* previous = korSetInputState(&keys);
    {
        korBitmapPtr frames = noise(kStrip, kStrip * kFrames, 8);
        korFilmStripControl strip;
        strip.setMin(0.0f);
        strip.setMax(1.0f);
        strip.strip = frames.get();  // not from the cache: handed back below
        strip.frameCount = kFrames;
        strip.backdrop = noise(kStrip, kStrip, 9);
        strip.pictureWidth = strip.pictureHeight = kStrip;
        strip.composedBitmap = noise(kStrip, kStrip, 10);
        strip.geometryChanged = false;
        strip.labelStale = false;
        float v = 0.0f;
        for (auto _ : state) {
            strip.value = v;
            v = v > 1.0f ? 0.0f : v + 0.037f;
            strip.OnDoComposeBitmap();
            benchmark::DoNotOptimize(strip.composedBitmap->pixelAt(0, 0));
        }
        strip.strip = nullptr;
    }
    korSetInputState(previous);
}
BENCHMARK(BM_filmStripCompose)->Unit(benchmark::kMicrosecond);
}  // namespace
