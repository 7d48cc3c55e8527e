// The analysis pages' measurements without a display: modules
// whose distortion is known exactly (a shaper on the module base: identity,
// y = x + 0.1 x^2, a hard clip, silence, a failure), the engine's skip
// counter and lock around every run; real catalogue modules as a player
// hears them: the level tool adds nothing, a driven amp's distortion rises
// with the level it is hit with, and agrees with a steady-state
// measurement of the same module; the oscilloscope's traces of a module and
// of a private valve stage; the transient page's burst, its length and
// decay, through the level tool at the chosen peak and through an amp.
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
#include "primitives/korModeling/tweak/korTraceMeasure.h"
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
        if (c.entries >= 0) {
            EXPECT_EQ(static_cast<int32_t>(r.entries.size()), c.entries);
        }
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
        if (*c.lastText) {
            EXPECT_EQ(r.entries.back().text.rfind(c.lastText, 0), 0u) << r.entries.back().text;
        }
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

TEST(TraceMeasure, TracesHoldTheChosenPeriodsOfTheToneAndItsAnswer) {
    const struct {
        const char* name;
        float rate;
        Shape shape;
        korTraceTone tone;
        int32_t samples;
        float outputPeak;  // 1.5 x its largest sample; -1: as the tone's
    } cases[] = {
        {"first opening", 44100.0f, Shape::Identity, {300, 0, 4}, 588, -1},
        {"48 kHz", 48000.0f, Shape::Identity, {300, 0, 4}, 640, -1},
        {"clipped", 44100.0f, Shape::Clip, {300, 0, 4}, 588, 0.75f},
        {"one period of 5000 Hz at -6 dB", 44100.0f, Shape::Identity, {5000, -6, 1}, 8, -1},
        {"silent", 44100.0f, Shape::Silent, {100, 50, 10}, 4410, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korTestEngine engine(c.rate);
        shaper_module m(&engine, c.shape);
        m.prepare();
        const int32_t raisesBefore = engine.skipRaises();
        korTraceMeasurement r;
        ASSERT_EQ(korMeasureTrace(&m, nullptr, c.tone, r), korMeasureResult::Measured);
        EXPECT_EQ(engine.skipCounter(), 0);
        EXPECT_EQ(engine.skipRaises(), raisesBefore + 1);
        EXPECT_EQ(m.skipWhileRunning, 1);
        EXPECT_TRUE(m.lockedWhileRunning);
        EXPECT_FALSE(engine.isLockHeld());
        ASSERT_EQ(static_cast<int32_t>(r.input.size()), c.samples);
        ASSERT_EQ(r.output.size(), r.input.size());
        EXPECT_NEAR(r.durationMs, 1000.0f * c.samples / c.rate, 1e-3f) << "the time axis spans the traces";
        // The tone at sample i: amplitude x sin of the i-th phase step.
        const double amplitude = std::exp(c.tone.level / 8.656);
        int32_t wrong = 0;
        double peak = 0;
        for (int32_t i = 0; i < c.samples; ++i) {
            const double x = amplitude * std::sin(2 * M_PI * c.tone.frequency * i / c.rate);
            if (std::fabs(r.input[i] - x) > 1e-2 * amplitude) ++wrong;  // a float phase drifts a little
            peak = std::max(peak, std::fabs(x));
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_NEAR(r.inputPeak, 1.5 * peak, 2e-3 * amplitude);
        const double outputPeak = c.outputPeak < 0 ? 1.5 * peak : c.outputPeak;
        EXPECT_NEAR(r.outputPeak, outputPeak, 2e-3 * amplitude);
        if (c.samples == 588) {
            EXPECT_LT(r.inputPeak, 1.5f) << "no sample falls on a crest";
        }
        if (c.shape == Shape::Identity) {
            EXPECT_EQ(r.output, r.input) << "the module passes the tone";
        }
    }
}

TEST(TraceMeasure, StageIsDrivenWithoutTheEngineAndAFailingModuleGivesItBack) {
    // A private valve stage: the module gives its rate only.
    korTestEngine engine(44100.0f);
    shaper_module m(&engine, Shape::Silent);
    m.prepare();
    const int32_t raisesBefore = engine.skipRaises();
    for (const int32_t configuration : {1, 0}) {
        SCOPED_TRACE(configuration);
        korcTube3<float, 0> stage;
        korcTubeSettings s;
        korcTubeSettings::setDefaults(1, &s);
        s.configuration = configuration;
        stage.setup(44100.0f, &s);
        korTraceMeasurement r;
        ASSERT_EQ(korMeasureTrace(&m, &stage, {300, 0, 4}, r), korMeasureResult::Measured);
        EXPECT_EQ(m.calls, 0) << "the module is not driven";
        EXPECT_EQ(engine.skipRaises(), raisesBefore) << "nor the engine touched";
        ASSERT_EQ(r.output.size(), 588u);
        if (configuration == 1)
            EXPECT_EQ(r.output, r.input) << "a stage without a model passes the tone";
        else
            EXPECT_GT(r.outputPeak, 0.01f) << "the plate follower answers";
    }
    // A module that throws: skip and lock are given back; unprepared: not
    // driven. The tone and the burst alike.
    for (const bool burst : {false, true})
        for (const bool prepared : {true, false}) {
            SCOPED_TRACE(testing::Message() << (burst ? "burst " : "tone ") << (prepared ? "failing" : "unprepared"));
            korTestEngine e(44100.0f);
            shaper_module failing(&e, prepared ? Shape::Fails : Shape::Identity);
            korTraceMeasurement r;
            auto measure = [&] {
                return burst ? korMeasureBurst(&failing, nullptr, {}, r) : korMeasureTrace(&failing, nullptr, {}, r);
            };
            if (prepared) {
                failing.prepare();
                EXPECT_THROW(measure(), std::runtime_error);
            } else {
                EXPECT_EQ(measure(), korMeasureResult::Unprepared);
                EXPECT_EQ(failing.calls, 0);
            }
            EXPECT_TRUE(r.output.empty());
            EXPECT_EQ(e.skipCounter(), 0);
            EXPECT_EQ(e.skipRaises(), e.skipLowers());
            EXPECT_FALSE(e.isLockHeld());
        }
    korTraceMeasurement r;
    EXPECT_EQ(korMeasureTrace(nullptr, nullptr, {}, r), korMeasureResult::NoModule);
    EXPECT_EQ(korMeasureBurst(nullptr, nullptr, {}, r), korMeasureResult::NoModule);
}

namespace {

// The burst's envelope: the largest |sample| of each period after `from`,
// as a ratio to the first period's.
std::vector<double> periodPeaks(const std::vector<float>& trace, int32_t from, double samplesPerPeriod) {
    std::vector<double> peaks;
    for (double at = from; at + samplesPerPeriod <= static_cast<double>(trace.size()); at += samplesPerPeriod) {
        double peak = 0;
        for (int32_t i = static_cast<int32_t>(at); i < static_cast<int32_t>(at + samplesPerPeriod); ++i)
            peak = std::max(peak, std::fabs(static_cast<double>(trace[i])));
        peaks.push_back(peak);
    }
    return peaks;
}

}  // namespace

TEST(TraceMeasure, BurstStartsAfterAQuarterOfSilenceAndHalvesEveryTransientLength) {
    const struct {
        const char* name;
        float rate;
        Shape shape;
        korTraceBurst burst;
        int32_t samples, start;
        bool stage = false;  // driven through a pass-through valve stage
    } cases[] = {
        {"first opening", 44100.0f, Shape::Identity, {}, 44100, 11025},
        {"48 kHz", 48000.0f, Shape::Identity, {}, 48000, 12000},
        // A quarter of 441 is 110.25: the burst starts at the next sample.
        {"10 ms at 1000 Hz, 1 ms transient", 44100.0f, Shape::Identity, {1000, 0, 1, 10}, 441, 111},
        {"5 sec at 50 Hz, 1000 ms, 12 dB", 48000.0f, Shape::Identity, {50, 12, 1000, 5000}, 240000, 60000},
        {"clipped", 44100.0f, Shape::Clip, {}, 44100, 11025},
        {"no level", 44100.0f, Shape::Identity, {300, KOR_DB_SILENCE, 100, 1000}, 44100, 11025},
        {"valve stage without a model", 48000.0f, Shape::Silent, {}, 48000, 12000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korTestEngine engine(c.rate);
        shaper_module m(&engine, c.shape);
        m.prepare();
        korcTube3<float, 0> stage;
        korcTubeSettings settings;
        korcTubeSettings::setDefaults(1, &settings);
        settings.configuration = 1;
        stage.setup(c.rate, &settings);
        const int32_t raisesBefore = engine.skipRaises();
        korTraceMeasurement r;
        ASSERT_EQ(korMeasureBurst(&m, c.stage ? &stage : nullptr, c.burst, r), korMeasureResult::Measured);
        EXPECT_EQ(engine.skipCounter(), 0);
        EXPECT_EQ(engine.skipRaises(), raisesBefore + (c.stage ? 0 : 1)) << "the chain is skipped for a module only";
        EXPECT_EQ(m.skipWhileRunning, c.stage ? -1 : 1);
        EXPECT_TRUE(m.lockedWhileRunning);
        EXPECT_FALSE(engine.isLockHeld());
        ASSERT_EQ(static_cast<int32_t>(r.input.size()), c.samples) << "the chosen analysis length";
        ASSERT_EQ(r.output.size(), r.input.size());
        EXPECT_EQ(r.burstStart, c.start);
        EXPECT_NEAR(r.durationMs, c.burst.analysisMs, 0.1f) << "the time axis spans the traces";
        // Silence, then amplitude x 2^(-t / half-life) x sin(2 pi f t) from the start.
        const double amplitude = std::exp(c.burst.level / 8.656);
        const double halfLife = c.rate * c.burst.transientMs / 1000.0;
        int32_t wrong = 0;
        for (int32_t i = 0; i < c.samples; ++i) {
            const double t = i - c.start;
            const double x = i < c.start ? 0.0
                                         : amplitude * std::exp2(-t / halfLife) *
                                               std::sin(2 * M_PI * c.burst.frequency * t / c.rate);
            if (i < c.start ? r.input[i] != 0.0f : std::fabs(r.input[i] - x) > 1e-2 * amplitude) ++wrong;
        }
        EXPECT_EQ(wrong, 0);
        // The burst's first crest is its peak: a quarter period in, at the
        // chosen volume, 0.5 % lower for a 1 ms half-life of 1000 Hz.
        const double crest = amplitude * std::exp2(-c.rate / (4.0 * c.burst.frequency) / halfLife);
        EXPECT_NEAR(r.inputPeak, 1.5 * crest, 2e-3 * std::max(amplitude, 1.0) + 0.015 * crest);
        if (c.shape == Shape::Identity || c.stage) {
            EXPECT_EQ(r.output, r.input) << "the signal passes unchanged";
        }
        if (c.shape == Shape::Clip) {
            EXPECT_NEAR(r.outputPeak, 0.75f, 1e-6f);
        }
    }
}

TEST(TraceMeasure, BurstThroughRealModulesAsAPlayerHearsIt) {
    for (const float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        korTestEngine engine(rate);
        // The level tool passes the burst at the chosen peak.
        auto levels = catalogueModule("utl_levels", engine);
        ASSERT_NE(levels, nullptr);
        for (const float peak : {-12.0f, 0.0f, 12.0f}) {
            SCOPED_TRACE(peak);
            korTraceMeasurement r;
            ASSERT_EQ(korMeasureBurst(levels.get(), nullptr, {300, peak, 100, 1000}, r), korMeasureResult::Measured);
            ASSERT_EQ(static_cast<int32_t>(r.output.size()), static_cast<int32_t>(rate));
            // Its first crest, a quarter period (0.8 ms) into the burst.
            const double gain = std::exp(peak / 8.656) * std::exp2(-0.25 / 300.0 / 0.1);
            EXPECT_NEAR(r.outputPeak / 1.5, gain, 1e-3 * gain) << "the output peaks at the chosen volume";
            float most = 0;
            for (size_t i = 0; i < r.output.size(); ++i) most = std::max(most, std::fabs(r.output[i] - r.input[i]));
            EXPECT_LT(most, 1e-5 * gain) << "and follows the burst";
        }
        // A valve amp hit gently: silent before the burst, then its answer
        // dies away with the burst, halving every 100 ms.
        auto amp = catalogueModule("amp_01", engine);
        ASSERT_NE(amp, nullptr);
        korTraceMeasurement r;
        ASSERT_EQ(korMeasureBurst(amp.get(), nullptr, {300, -24, 100, 1000}, r), korMeasureResult::Measured);
        ASSERT_EQ(static_cast<int32_t>(r.output.size()), static_cast<int32_t>(rate));
        float before = 0;
        for (int32_t i = 0; i < r.burstStart; ++i) before = std::max(before, std::fabs(r.output[i]));
        EXPECT_LT(before, 1e-3f * r.outputPeak) << "nothing before the burst";
        const double period = rate / 300.0;
        const std::vector<double> peaks = periodPeaks(r.output, r.burstStart, period);
        ASSERT_GT(peaks.size(), 200u);
        const size_t perHalfLife = static_cast<size_t>(0.1 * rate / period);  // 30 periods
        for (size_t k = 5; k + perHalfLife < peaks.size() && k < 120; k += 20) {
            SCOPED_TRACE(testing::Message() << "period " << k);
            EXPECT_NEAR(peaks[k + perHalfLife] / peaks[k], 0.5, 0.05) << "halves over one transient length";
        }
        EXPECT_GT(peaks[2], 1e-3) << "the amp answers";
    }
}
