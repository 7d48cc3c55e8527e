// The harmonic-distortion page's measurement without a display: modules
// whose distortion is known exactly (a shaper on the module base: identity,
// y = x + 0.1 x^2, a hard clip, silence, a failure), the engine's skip
// counter and lock around every run; real catalogue modules as a player
// hears them: the level tool adds nothing, a driven amp's distortion rises
// with the level it is hit with, and agrees with a steady-state
// measurement of the same module.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/korResponseMeter.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/tweak/korHarmonicMeasure.h"
#include "tests/primitives/korAudioPlugin/core/korTestModule.h"

namespace {

enum class Shape { Identity, Square10, Clip, Silent, Fails };

// y = f(x) on both channels, sample by sample; notes the engine's state.
class shaper_module : public mod_gain<float, 0> {
public:
    shaper_module(korTestEngine* e, Shape s) : mod_gain<float, 0>(e), shape(s), engine(e) {}
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) override {
        ++calls;
        if (calls == 1) skipWhileRunning = engine->skipCounter();
        lockedWhileRunning = lockedWhileRunning && engine->isLockHeld();
        if (shape == Shape::Fails) throw std::runtime_error("shaper failure");
        for (int32_t c = 0; c < (channelMode == 2 ? 2 : 1); ++c) {
            float* p = buffers->channel<float>(c);
            for (int32_t i = 0; i < frames; ++i) {
                const float x = p[i];
                switch (shape) {
                    case Shape::Square10: p[i] = x + 0.1f * x * x; break;
                    case Shape::Clip: p[i] = std::clamp(x, -0.5f, 0.5f); break;
                    case Shape::Silent: p[i] = 0.0f; break;
                    default: break;
                }
            }
        }
    }
    Shape shape;
    int32_t calls = 0;
    int32_t skipWhileRunning = -1;
    bool lockedWhileRunning = true;

private:
    korTestEngine* engine;
};

// A module of the catalogue, at its defaults, prepared.
std::unique_ptr<Ux_miscCoreAccess> catalogueModule(const char* name, korTestEngine& engine) {
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    for (const MODULE_CORE_INFO& slot : catalogue)
        if (slot.name == name) {
            std::unique_ptr<Ux_miscCoreAccess> m(slot.createFloat(&engine));
            m->resetChannelMode();
            m->resetPreset();
            m->prepare();
            return m;
        }
    return nullptr;
}

// The level of harmonic h of the shaped unit sine against its fundamental,
// in the page's dB, from the Fourier series of one period.
float seriesLevel(Shape shape, int32_t h) {
    const int32_t n = 1 << 16;
    double fundamental = 0, harmonic = 0, harmonicCos = 0;
    for (int32_t k = 0; k < n; ++k) {
        const double t = 2.0 * M_PI * k / n;
        const double x = std::sin(t);
        const double y = shape == Shape::Square10 ? x + 0.1 * x * x : shape == Shape::Clip ? std::clamp(x, -0.5, 0.5) : x;
        fundamental += y * std::sin(t);
        harmonic += y * std::sin(h * t);
        harmonicCos += y * std::cos(h * t);
    }
    return static_cast<float>(8.656 * std::log(std::hypot(harmonic, harmonicCos) / std::fabs(fundamental)));
}

// The page's levels are 8.656 x ln of the amplitude ratio.
double ratioOf(float pageDb) { return std::exp(pageDb / 8.656); }

// Harmonics 2 .. listed over the fundamental, as a ratio.
double distortion(const korHarmonicMeasurement& r) {
    double fundamental = 0, sum = 0;
    for (const korHarmonicEntry& e : r.entries)
        if (e.harmonic == 1)
            fundamental = ratioOf(e.level);
        else
            sum += ratioOf(e.level) * ratioOf(e.level);
    return fundamental > 0 ? std::sqrt(sum) / fundamental : -1.0;
}

const korHarmonicEntry* entryOf(const korHarmonicMeasurement& r, int32_t h) {
    for (const korHarmonicEntry& e : r.entries)
        if (e.harmonic == h) return &e;
    return nullptr;
}

}  // namespace

TEST(HarmonicMeasure, KnownShapersListTheirHarmonicsAndGiveTheEngineBack) {
    const struct {
        const char* name;
        Shape shape;
        korHarmonicTone tone;
        int32_t entries;              // how many are listed (-1: not checked)
        std::vector<int32_t> strong;  // the harmonics listed above -100 dB, in order (empty: not checked)
        int32_t checked;              // a harmonic whose level and text are checked (0: none)
        const char* text;             // the start of its legend line
        const char* lastText = "";    // the start of the last legend line
    } cases[] = {
        {"identity", Shape::Identity, {1000, 0, 6}, 6, {1}, 1, "Fundamental (1000 Hz) 0.0 dB"},
        // 0.1 x^2 of a unit sine: 0.05 at twice its frequency, -25.9 dB.
        {"0.1 x^2", Shape::Square10, {150, 0, 6}, 6, {1, 2}, 2, "2nd, even, (300 Hz) -2"},
        {"clip at 5000 Hz, 12 harmonics", Shape::Clip, {5000, 0, 12}, 4, {}, 1, "Fundamental (5000 Hz) 0.0 dB", "4th, even, (20000 Hz) "},
        {"clip lists odd harmonics", Shape::Clip, {1000, 0, 5}, 5, {1, 3, 5}, 3, "3rd, odd,  (3000 Hz) -", "5th, odd, (5000 Hz) -"},
        {"1 harmonic", Shape::Clip, {150, 0, 1}, 1, {1}, 1, "Fundamental (150 Hz) 0.0 dB"},
        {"silent", Shape::Silent, {150, 0, 6}, 0, {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korTestEngine engine(44100.0f);
        shaper_module m(&engine, c.shape);
        m.prepare();
        const int32_t raisesBefore = engine.skipRaises();
        korHarmonicMeasurement r;
        ASSERT_EQ(korMeasureHarmonics(&m, c.tone, r), korMeasureResult::Measured);
        EXPECT_EQ(engine.skipCounter(), 0) << "the skip request is withdrawn";
        EXPECT_EQ(engine.skipRaises(), raisesBefore + 1);
        EXPECT_EQ(m.skipWhileRunning, 1) << "the chain is skipped while the page drives the module";
        EXPECT_TRUE(m.lockedWhileRunning) << "processing runs under the engine lock";
        EXPECT_FALSE(engine.isLockHeld());
        EXPECT_EQ(m.calls, 10) << "a silent block, eight tone blocks, a silent block";
        ASSERT_EQ(r.spectrum.size(), 4096u);
        if (c.entries >= 0) EXPECT_EQ(static_cast<int32_t>(r.entries.size()), c.entries);
        if (!c.strong.empty()) {
            std::vector<int32_t> strong;
            for (const korHarmonicEntry& e : r.entries)
                if (e.level > -100.0f) strong.push_back(e.harmonic);
            EXPECT_EQ(strong, c.strong);
        }
        if (!r.entries.empty()) {
            EXPECT_EQ(r.entries.front().harmonic, 1);
            EXPECT_NEAR(r.entries.front().level, 0.0f, 0.05f) << "the fundamental is the strongest";
            EXPECT_EQ(*std::max_element(r.spectrum.begin(), r.spectrum.end()), 0.0f) << "drawn relative to the peak";
        }
        if (c.checked) {
            const korHarmonicEntry* e = entryOf(r, c.checked);
            ASSERT_NE(e, nullptr);
            EXPECT_NEAR(e->level, seriesLevel(c.shape, c.checked), 0.5f) << "its level in the shaped tone";
            EXPECT_EQ(e->frequency, c.tone.frequency * static_cast<float>(c.checked));
            EXPECT_EQ(e->text.rfind(c.text, 0), 0u) << e->text;
        }
        if (*c.lastText) EXPECT_EQ(r.entries.back().text.rfind(c.lastText, 0), 0u) << r.entries.back().text;
    }
}

TEST(HarmonicMeasure, BandAndAxisFollowTheTone) {
    korTestEngine engine(44100.0f);
    shaper_module m(&engine, Shape::Clip);
    m.prepare();
    korHarmonicMeasurement r;
    ASSERT_EQ(korMeasureHarmonics(&m, {150, 0, 6}, r), korMeasureResult::Measured);
    EXPECT_NEAR(r.binsPerHarmonic, 27.864f, 1e-3f);
    EXPECT_NEAR(r.alinearityX, 4.990f, 1e-3f);
    // Bins 14 .. 181 keep their level, the rest is 400 dB lower.
    EXPECT_LT(r.spectrum[13], -300.0f);
    EXPECT_GT(r.spectrum[14], -200.0f);
    EXPECT_GT(r.spectrum[181], -200.0f);
    EXPECT_LT(r.spectrum[182], -300.0f);
    ASSERT_EQ(korMeasureHarmonics(&m, {5000, 0, 12}, r), korMeasureResult::Measured);
    EXPECT_EQ(r.alinearityX, 2.0f) << "never flatter than 2";
    // The level list's steps: 0 dB is a unit sine, -16 dB 8.656 x ln below.
    korTestEngine plainEngine(44100.0f);
    shaper_module identity(&plainEngine, Shape::Identity);
    identity.prepare();
    korHarmonicMeasurement loud, quiet;
    ASSERT_EQ(korMeasureHarmonics(&identity, {1000, 0, 3}, loud), korMeasureResult::Measured);
    ASSERT_EQ(korMeasureHarmonics(&identity, {1000, -16, 3}, quiet), korMeasureResult::Measured);
    EXPECT_NEAR(loud.entries.front().level, 0.0f, 1e-3f) << "each measurement is relative to its own peak";
    EXPECT_NEAR(quiet.entries.front().level, 0.0f, 1e-3f);
}

TEST(HarmonicMeasure, UnpreparedOrFailingModuleIsNotMeasuredAndTheEngineIsGivenBack) {
    korHarmonicMeasurement r;
    EXPECT_EQ(korMeasureHarmonics(nullptr, {}, r), korMeasureResult::NoModule);
    for (const bool prepared : {false, true}) {
        SCOPED_TRACE(prepared ? "failing" : "unprepared");
        korTestEngine engine(44100.0f);
        shaper_module m(&engine, prepared ? Shape::Fails : Shape::Identity);
        if (prepared) {
            m.prepare();
            EXPECT_THROW(korMeasureHarmonics(&m, {}, r), std::runtime_error);
        } else {
            EXPECT_EQ(korMeasureHarmonics(&m, {}, r), korMeasureResult::Unprepared);
            EXPECT_EQ(m.calls, 0) << "an unprepared module is never driven";
        }
        EXPECT_TRUE(r.entries.empty());
        EXPECT_EQ(engine.skipCounter(), 0);
        EXPECT_EQ(engine.skipRaises(), engine.skipLowers());
        EXPECT_FALSE(engine.isLockHeld());
    }
}

TEST(HarmonicMeasure, RealModulesDistortAsAPlayerHearsThem) {
    korTestEngine engine(44100.0f);
    // The level tool at its defaults passes the tone: no distortion to speak of.
    auto levels = catalogueModule("utl_levels", engine);
    ASSERT_NE(levels, nullptr);
    korHarmonicMeasurement r;
    ASSERT_EQ(korMeasureHarmonics(levels.get(), {1000, 0, 6}, r), korMeasureResult::Measured);
    ASSERT_FALSE(r.entries.empty());
    EXPECT_NEAR(r.entries.front().level, 0.0f, 1e-3f);
    EXPECT_LT(distortion(r), 1e-4) << "below 0.01 %";

    // A valve amp at its defaults, hit harder and harder.
    auto amp = catalogueModule("amp_01", engine);
    ASSERT_NE(amp, nullptr);
    korResponseMeter meter(44100.0);
    double previous = -1;
    for (const float level : {-48.0f, -16.0f, 0.0f, 16.0f}) {
        SCOPED_TRACE(testing::Message() << level << " dB");
        ASSERT_EQ(korMeasureHarmonics(amp.get(), {300, level, 6}, r), korMeasureResult::Measured);
        const double page = distortion(r);
        auto reference = catalogueModule("amp_01", engine);
        const double steady = meter.thd(korModuleSystem(*reference), 300.0, std::exp(level / 8.656), 6);
        EXPECT_GT(page, previous) << "more level, more distortion";
        EXPECT_NEAR(page / steady, 1.0, 0.2) << "the page hears what a steady-state measurement hears";
        previous = page;
    }
}
