// The response pages' measurements without a display: the frequency
// response of modules whose response is known exactly (a probe module
// built on the module base: gains, a one-sample delay, silence, an echo,
// an integrator) and of real catalogue modules (the level tool's gain, the
// equaliser's peaking band against a steady-state sine measurement); the
// engine's skip counter and lock around every run, failed ones included;
// the exported impulse response from capture to the bytes of the WAV file,
// read back by our reader and by sox.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/korCapture.h"
#include "kit/korResponseMeter.h"
#include "kit/korTestFiles.h"
#include "modules/cabinet/korConvolverModule.h"
#include "modules/face/korImpulseList.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/tweak/korResponseMeasure.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/primitives/korAudioPlugin/core/korTestModule.h"

namespace fs = std::filesystem;

namespace {

// A module with a known response: taps (delay, gain) on each channel's
// input, optionally summed up (an integrator), the right channel negated;
// it notes the engine's state while it runs and can fail.
struct Tap {
    int32_t delay;
    float gain;
};
struct ProbeShape {
    std::vector<Tap> taps;
    bool negateRight = false;
    bool integrate = false;
    bool fails = false;
};

class probe_module : public mod_gain<float, 0> {
public:
    probe_module(korTestEngine* e, ProbeShape s) : mod_gain<float, 0>(e), shape(std::move(s)), engine(e) {}
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channelMode) override {
        ++calls;
        framesSeen += frames;
        if (calls == 1) {
            skipWhileRunning = engine->skipCounter();
            lockedWhileRunning = engine->isLockHeld();
        }
        if (shape.fails) throw std::runtime_error("probe failure");
        for (int32_t c = 0; c < (channelMode == 2 ? 2 : 1); ++c) {
            float* p = buffers->channel<float>(c);
            for (int32_t i = 0; i < frames; ++i) {
                history[c][at[c]] = p[i];
                float y = 0.0f;
                for (const Tap& t : shape.taps) y += t.gain * history[c][(at[c] - t.delay + kHistory) % kHistory];
                at[c] = (at[c] + 1) % kHistory;
                if (shape.integrate) y = sum[c] += y;
                p[i] = c == 1 && shape.negateRight ? -y : y;
            }
        }
    }
    ProbeShape shape;
    int32_t calls = 0;
    int64_t framesSeen = 0;
    int32_t skipWhileRunning = -1;
    bool lockedWhileRunning = false;

private:
    static constexpr int32_t kHistory = 64;
    korTestEngine* engine;
    float history[2][kHistory] = {};
    int32_t at[2] = {0, 0};
    float sum[2] = {0, 0};
};

ProbeShape gain(float g) { return {.taps = {{0, g}}}; }

// A module of the catalogue in either precision, at its defaults.
std::unique_ptr<Ux_miscCoreAccess> catalogueModule(const char* name, korTestEngine& engine, bool wide = false) {
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    for (const MODULE_CORE_INFO& slot : catalogue)
        if (slot.name == name) {
            std::unique_ptr<Ux_miscCoreAccess> m;
            if (wide)
                m.reset(slot.createDouble(&engine));
            else
                m.reset(slot.createFloat(&engine));
            m->resetChannelMode();
            m->resetPreset();
            return m;
        }
    return nullptr;
}

// The equaliser with one peaking band: gain dB at 1 kHz, Q 1.
void peakingBand(Ux_miscCoreAccess& eq, float db) {
    ASSERT_TRUE(eq.setParameterFloat(11, 1000.0f));
    ASSERT_TRUE(eq.setParameterFloat(12, db));
    ASSERT_TRUE(eq.setParameterFloat(13, 1.0f));
    ASSERT_TRUE(eq.setParameterInt(14, 1));
    ASSERT_TRUE(eq.setParameterBool(61, true));
}

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

template <typename V>
void put(std::string& s, V v) {
    char b[sizeof v];
    std::memcpy(b, &v, sizeof v);  // the machine is little-endian, as the file
    s.append(b, sizeof v);
}

// The bytes a 32-bit float stereo WAV file of these frames must have,
// written out field by field: "fmt " with its extension size, "fact" with
// the frame count, "data".
std::string expectedWave(const std::vector<float>& interleaved, uint32_t rate) {
    const uint32_t data = static_cast<uint32_t>(interleaved.size() * 4);
    std::string s = "RIFF";
    put<uint32_t>(s, 4 + 8 + 18 + 8 + 4 + 8 + data);
    s += "WAVEfmt ";
    put<uint32_t>(s, 18);
    put<uint16_t>(s, 3);
    put<uint16_t>(s, 2);
    put<uint32_t>(s, rate);
    put<uint32_t>(s, rate * 8);
    put<uint16_t>(s, 8);
    put<uint16_t>(s, 32);
    put<uint16_t>(s, 0);
    s += "fact";
    put<uint32_t>(s, 4);
    put<uint32_t>(s, static_cast<uint32_t>(interleaved.size() / 2));
    s += "data";
    put<uint32_t>(s, data);
    for (float f : interleaved) put<float>(s, f);
    return s;
}

// In the test executable's own data folder.
std::string tempPath(const std::string& name) { return korDataPath("ir_" + name); }

// The build's installation folder (impulses), as the hosts find it.
bool knowInstallFolder() {
    if (korInstallFolder().empty())
        if (const char* folder = std::getenv("KESTRUNE_INSTALL_DIR")) korSetInstallFolder(folder);
    return !korInstallFolder().empty();
}

// What a session plays into a live module: a tone on both channels in the
// engine's blocks, under the engine lock.
void playTone(Ux_miscCoreAccess& m, double seconds, double hz, float amplitude, std::vector<float>* heard = nullptr) {
    const float rate = m.getSampleRate();
    const int32_t n = static_cast<int32_t>(seconds * rate);
    std::vector<float> left(256), right(256);
    for (int32_t at = 0; at < n; at += 256) {
        for (int32_t i = 0; i < 256; ++i)
            left[i] = right[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * (at + i) / rate));
        float* channels[2] = {left.data(), right.data()};
        m.lockEngine();
        m.processFloatBuffers(channels, 256, 2);
        m.unlockEngine();
        if (heard) heard->insert(heard->end(), left.begin(), left.end());
    }
}

// The steady-state gain of a sine through the module as the page hears it
// (both channels driven, their mean), in the page's dB; small enough that
// the module answers linearly.
double sineLevel(Ux_miscCoreAccess& m, double hz, double amplitude) {
    Ux_miscCoreAccess* p = &m;
    const korMonoSystem stereoMean = [p](double* samples, int32_t frames) {
        std::vector<float> left(samples, samples + frames), right(samples, samples + frames);
        float* channels[2] = {left.data(), right.data()};
        p->processFloatBuffers(channels, frames, 2);
        for (int32_t i = 0; i < frames; ++i) samples[i] = 0.5 * (double(left[i]) + double(right[i]));
    };
    korResponseMeter meter(m.getSampleRate(), 1024);
    return meter.tone(stereoMean, hz, amplitude, 0.2, 0.1).gainDb * 8.656 * std::log(10.0) / 20.0;
}

struct Agreement {
    const char* name;
    double tolerance;       // page against sines, dB
    bool lowered;           // the 0.01 impulse drives the module out of its linear range
    double tolerance100 = 0;  // at 100 Hz where it differs
};

// Page and sines at 100 Hz, 1 kHz and 10 kHz (their bins' own frequencies),
// fresh and right after 2 s of a guitar-level tone at 110 Hz.
void expectPageHearsTheSines(Ux_miscCoreAccess& live, Ux_miscCoreAccess& twin, const Agreement& c,
                             double sineAmplitude) {
    korResponseMeasurement fresh, after;
    ASSERT_EQ(korMeasureResponse(&live, fresh), korMeasureResult::Measured);
    EXPECT_EQ(!fresh.linearAtImpulse, c.lowered) << "measured at " << fresh.impulseHeight;
    EXPECT_TRUE(fresh.linearFound);
    if (c.lowered) EXPECT_LT(fresh.impulseHeight, korResponseImpulse);
    else EXPECT_EQ(fresh.impulseHeight, korResponseImpulse);
    playTone(live, 2.0, 110.0, 0.1f);
    ASSERT_EQ(korMeasureResponse(&live, after), korMeasureResult::Measured);
    EXPECT_EQ(after.impulseHeight, fresh.impulseHeight);
    const double rate = live.getSampleRate();
    for (int32_t k : {19, 186, 1858}) {
        const double hz = k * rate / korResponseLength;
        SCOPED_TRACE(testing::Message() << hz << " Hz");
        const double sine = sineLevel(twin, hz, sineAmplitude);
        const double tolerance = k == 19 && c.tolerance100 > 0 ? c.tolerance100 : c.tolerance;
        EXPECT_NEAR(fresh.magnitude[k], sine, tolerance);
        EXPECT_NEAR(after.magnitude[k], sine, tolerance) << "after the tone";
        EXPECT_NEAR(after.magnitude[k], fresh.magnitude[k], 0.01) << "what played before does not enter the reading";
    }
}

}  // namespace

TEST(ResponseMeasure, KnownPathsGiveTheirLevelsAndPhasesAndGiveTheEngineBack) {
    const struct {
        const char* name;
        ProbeShape shape;
        float level;        // every bin (lowest float: silent)
        float lastPhase;    // bin 4095
        float phaseSlope;   // per bin
        float lowestPhase, highestPhase;
    } cases[] = {
        {"pass-through", gain(1.0f), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"inverted", gain(-1.0f), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"gain 10", gain(10.0f), 19.9312f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"gain 2", gain(2.0f), 5.9999f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"one-sample delay", {.taps = {{1, 1.0f}}}, 0.0f, -3.1408f, -2.0f * float(M_PI) / 8192.0f, -3.1408f, 0.0f},
        {"silent", gain(0.0f), -3.4028235e38f, 1.5707963f, 0.0f, 0.0f, 1.5707963f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korTestEngine engine(44100.0f);
        probe_module m(&engine, c.shape);
        m.prepare();
        const int32_t skipBefore = engine.skipCounter();
        korResponseMeasurement r;
        ASSERT_EQ(korMeasureResponse(&m, r), korMeasureResult::Measured);
        EXPECT_EQ(engine.skipCounter(), skipBefore) << "the skip request is withdrawn";
        EXPECT_EQ(m.skipWhileRunning, skipBefore + 1) << "the chain is skipped while the page drives the module";
        EXPECT_TRUE(m.lockedWhileRunning) << "processing runs under the engine lock";
        EXPECT_FALSE(engine.isLockHeld());
        // A module outside the catalogue is driven itself, at the impulse's
        // height: 0.1 s of quiet (5 blocks), eight impulse blocks, a silent
        // block.
        EXPECT_EQ(m.calls, 14);
        EXPECT_EQ(m.framesSeen, 14 * 1024);
        EXPECT_EQ(r.impulseHeight, korResponseImpulse);
        EXPECT_TRUE(r.linearAtImpulse);
        EXPECT_EQ(r.sampleRate, 44100.0f);
        ASSERT_EQ(r.magnitude.size(), 4096u);
        ASSERT_EQ(r.phase.size(), 4096u);
        int32_t wrongLevel = 0, wrongPhase = 0;
        for (int32_t k = 0; k < 4096; ++k) {
            const bool silent = c.level == -3.4028235e38f;
            if (silent ? r.magnitude[k] != c.level : std::fabs(r.magnitude[k] - c.level) > 1e-3f) ++wrongLevel;
            if (c.lastPhase == 0.0f ? std::fabs(r.phase[k]) > 1e-6f
                : silent            ? r.phase[k] != c.lastPhase
                                    : std::fabs(r.phase[k] - c.phaseSlope * float(k)) > 2e-3f)
                ++wrongPhase;
        }
        EXPECT_EQ(wrongLevel, 0) << "bin 100 reads " << r.magnitude[100];
        EXPECT_EQ(wrongPhase, 0) << "bin 100 reads " << r.phase[100];
        if (c.level == 0.0f) EXPECT_LT(std::fabs(r.magnitude[1000]), 1e-5f) << "the window's centre weight only";
        EXPECT_NEAR(r.phase[4095], c.lastPhase, 2e-4f);
        EXPECT_NEAR(r.lowestPhase, c.lowestPhase, 2e-4f);
        EXPECT_NEAR(r.highestPhase, c.highestPhase, 2e-4f);
        EXPECT_NEAR(r.highestMagnitude, std::max(c.level, 0.0f), 1e-3f);
    }
}

TEST(ResponseMeasure, UnpreparedOrFailingModuleIsNotMeasuredAndTheEngineIsGivenBack) {
    {
        korTestEngine engine(44100.0f);
        probe_module m(&engine, gain(1.0f));
        korResponseMeasurement r;
        EXPECT_EQ(korMeasureResponse(&m, r), korMeasureResult::Unprepared);
        korImpulseCapture capture;
        EXPECT_EQ(korCaptureImpulseResponse(&m, capture), korMeasureResult::Unprepared);
        EXPECT_EQ(m.calls, 0) << "an unprepared module is never driven";
        EXPECT_TRUE(r.magnitude.empty());
        EXPECT_EQ(capture.frames, 0);
        EXPECT_EQ(engine.skipCounter(), 0);
        EXPECT_EQ(engine.skipRaises(), engine.skipLowers());
        EXPECT_FALSE(engine.isLockHeld());
        EXPECT_EQ(korMeasureResponse(nullptr, r), korMeasureResult::NoModule);
    }
    {
        korTestEngine engine(44100.0f);
        probe_module m(&engine, {.taps = {{0, 1.0f}}, .fails = true});
        m.prepare();
        korResponseMeasurement r;
        EXPECT_THROW(korMeasureResponse(&m, r), std::runtime_error);
        EXPECT_EQ(engine.skipCounter(), 0) << "given back when processing throws";
        EXPECT_FALSE(engine.isLockHeld());
        korImpulseCapture capture;
        EXPECT_THROW(korCaptureImpulseResponse(&m, capture), std::runtime_error);
        EXPECT_EQ(engine.skipCounter(), 0);
        EXPECT_FALSE(engine.isLockHeld());
    }
}

TEST(ResponseMeasure, RealModulesReadAsASineMeasurementHearsThem) {
    korTestEngine engine(44100.0f);
    // The level tool's adjust reads back as its own figure: the system's
    // decibels are 8.656 x ln, the law the page reads with.
    for (const auto& [adjust, wide] : {std::pair{0.0f, false}, {20.0f, false}, {-12.0f, false}, {20.0f, true}}) {
        SCOPED_TRACE(testing::Message() << adjust << (wide ? " dB, 64-bit module" : " dB"));
        auto levels = catalogueModule("utl_levels", engine, wide);
        ASSERT_NE(levels, nullptr);
        ASSERT_TRUE(levels->setParameterFloat(28, adjust));
        levels->prepare();
        korResponseMeasurement r;
        ASSERT_EQ(korMeasureResponse(levels.get(), r), korMeasureResult::Measured);
        for (int32_t k : {1, 100, 2000, 4095}) EXPECT_NEAR(r.magnitude[k], adjust, 1e-3f) << "bin " << k;
        EXPECT_NEAR(r.phase[2000], 0.0f, 1e-5f);
    }
    // The equaliser's peaking band (+12 dB at 1 kHz) at chosen bins, against
    // the steady-state gain of a sine at the bin's frequency.
    auto eq = catalogueModule("eq8", engine);
    ASSERT_NE(eq, nullptr);
    peakingBand(*eq, 12.0f);
    eq->prepare();
    korResponseMeasurement r;
    ASSERT_EQ(korMeasureResponse(eq.get(), r), korMeasureResult::Measured);
    korResponseMeter meter(44100.0);
    const double pageDbPerDb = 8.656 * std::log(10.0) / 20.0;
    double peak = 0;
    for (int32_t k : {19, 186, 372, 557, 1858}) {
        const double hz = k * 44100.0 / 8192.0;
        const korTone tone = meter.tone(korModuleSystem(*eq), hz);
        SCOPED_TRACE(hz);
        EXPECT_NEAR(r.magnitude[k], tone.gainDb * pageDbPerDb, 0.05);
        peak = std::max(peak, tone.gainDb);
    }
    EXPECT_GT(peak, 11.0) << "the band is really there";
    EXPECT_NEAR(r.highestMagnitude, 12.0 * pageDbPerDb, 0.1);
}

// High-gain modules are measured where they answer linearly; every reading
// is taken from rest, whatever played before. speaker_01's resonance near
// 100 Hz rings longer than the falling half of the page's Hann window of
// 8192 points: there the page reads 0.15 dB below the sine.
TEST(ResponseMeasure, RealModulesReadAsTheirSinesFreshAndAfterATone) {
    const Agreement cases[] = {
        {"pre_m14", 0.5, true},   {"amp_m21", 0.5, true},   {"utl_tonestack", 0.1, false},
        {"speaker_01", 0.1, false, 0.2}, {"power_m11", 0.1, false}, {"amp_01", 0.1, true},
        {"eq8", 0.1, false},
    };
    for (const Agreement& c : cases) {
        SCOPED_TRACE(c.name);
        korTestEngine engine(44100.0f);
        auto live = catalogueModule(c.name, engine), twin = catalogueModule(c.name, engine);
        ASSERT_NE(live, nullptr);
        if (std::string(c.name) == "eq8") {
            peakingBand(*live, 12.0f);
            peakingBand(*twin, 12.0f);
        }
        live->prepare();
        twin->prepare();
        expectPageHearsTheSines(*live, *twin, c, 1e-4);
    }
    // The 64-bit engine runs its modules at four times the rate.
    korTestEngine wide(4 * 44100.0f);
    auto live = catalogueModule("amp_m21", wide, true), twin = catalogueModule("amp_m21", wide, true);
    live->prepare();
    twin->prepare();
    SCOPED_TRACE("amp_m21, 64-bit");
    expectPageHearsTheSines(*live, *twin, {"amp_m21", 0.5, true}, 1e-4);
}

TEST(ResponseMeasure, ConvolverReadsAsItsSinesWithEveryInstalledImpulse) {
    ASSERT_TRUE(knowInstallFolder());
    const std::vector<korImpulseItem> impulses = korListImpulses(korAssetPath("impulses"));
    ASSERT_GE(impulses.size(), 10u);
    for (const korImpulseItem& impulse : impulses) {
        SCOPED_TRACE(impulse.name);
        korTestEngine engine(44100.0f);
        auto live = catalogueModule("convolver", engine), twin = catalogueModule("convolver", engine);
        ASSERT_TRUE(live->setParameterBool(kConvolverIdRelative, true));
        live->setParameterText(kConvolverIdImpulse, impulse.name);
        twin->setParameterBool(kConvolverIdRelative, true);
        twin->setParameterText(kConvolverIdImpulse, impulse.name);
        live->prepare();
        twin->prepare();
        expectPageHearsTheSines(*live, *twin, {"convolver", 0.5, false}, 1e-3);
        korResponseMeasurement after;
        ASSERT_EQ(korMeasureResponse(live.get(), after), korMeasureResult::Measured);
        EXPECT_LE(after.magnitude[0], std::max(after.magnitude[1], after.magnitude[2]))
            << "the 0 Hz bin stands no higher than its neighbours";
        // The impulse is really there: the cabinet cuts 10 kHz well below 1 kHz.
        EXPECT_LT(after.magnitude[1858], after.magnitude[186] - 10.0f);
    }
}

// The reading is taken on a copy: the live module goes on exactly as a twin
// that was never measured.
TEST(ResponseMeasure, TheLiveModuleIsGivenBackAsItWas) {
    ASSERT_TRUE(knowInstallFolder());
    for (const char* name : {"pre_m14", "convolver", "power_m11"}) {
        SCOPED_TRACE(name);
        korTestEngine engine(44100.0f);
        auto live = catalogueModule(name, engine), twin = catalogueModule(name, engine);
        live->prepare();
        twin->prepare();
        playTone(*live, 0.5, 110.0, 0.1f);
        playTone(*twin, 0.5, 110.0, 0.1f);
        korResponseMeasurement r;
        ASSERT_EQ(korMeasureResponse(live.get(), r), korMeasureResult::Measured);
        korImpulseCapture capture;
        ASSERT_EQ(korCaptureImpulseResponse(live.get(), capture), korMeasureResult::Measured);
        std::vector<float> a, b;
        playTone(*live, 0.1, 110.0, 0.1f, &a);
        playTone(*twin, 0.1, 110.0, 0.1f, &b);
        EXPECT_EQ(a, b) << "the tone goes on as it would have";
        EXPECT_EQ(engine.skipCounter(), 0);
    }
}

TEST(ImpulseExport, CaptureIsNormalisedAndTrimmedToWhatReachesTheThreshold) {
    const float t = korImpulseTrimThreshold;
    const struct {
        const char* name;
        ProbeShape shape;
        float rate;
        int32_t frames;
        std::vector<float> head;  // the first frames, interleaved
    } cases[] = {
        {"pass-through", gain(1.0f), 44100.0f, 1, {1.0f, 1.0f}},
        {"gain 0.5", gain(0.5f), 44100.0f, 1, {1.0f, 1.0f}},
        {"gain 2", gain(2.0f), 48000.0f, 1, {1.0f, 1.0f}},
        {"inverted", gain(-1.0f), 44100.0f, 1, {-1.0f, -1.0f}},
        {"silent", gain(0.0f), 44100.0f, 0, {}},
        {"right negated", {.taps = {{0, 1.0f}}, .negateRight = true}, 44100.0f, 0, {}},
        {"delayed echo at the threshold", {.taps = {{3, 1.0f}, {13, t}}}, 44100.0f, 11, {1.0f, 1.0f, 0.0f, 0.0f}},
        {"echo just below it", {.taps = {{0, 1.0f}, {10, std::nextafter(t, 0.0f)}}}, 44100.0f, 1, {1.0f, 1.0f}},
        {"integrator at 44100 Hz", {.taps = {{0, 1.0f}}, .integrate = true}, 44100.0f, 45056 - 100, {1.0f, 1.0f}},
        {"integrator at 96000 Hz", {.taps = {{0, 1.0f}}, .integrate = true}, 96000.0f, 96256 - 100, {1.0f, 1.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        korTestEngine engine(c.rate);
        probe_module m(&engine, c.shape);
        m.prepare();
        korImpulseCapture capture;
        ASSERT_EQ(korCaptureImpulseResponse(&m, capture), korMeasureResult::Measured);
        const int32_t blocks = static_cast<int32_t>(std::ceil(c.rate / 1024.0f));
        EXPECT_EQ(m.calls, 2 * blocks) << "a silent pass and an impulse pass";
        EXPECT_EQ(m.framesSeen, 2 * 1024 * blocks);
        EXPECT_EQ(capture.impulseHeight, 1.0f);
        EXPECT_EQ(m.skipWhileRunning, 1);
        EXPECT_TRUE(m.lockedWhileRunning);
        EXPECT_EQ(engine.skipCounter(), 0);
        EXPECT_FALSE(engine.isLockHeld());
        EXPECT_EQ(capture.channels, 2);
        EXPECT_EQ(capture.sampleRate, static_cast<int32_t>(c.rate));
        EXPECT_EQ(capture.frames, c.frames);
        ASSERT_GE(capture.samples.size(), c.head.size());
        for (size_t i = 0; i < c.head.size(); ++i) EXPECT_EQ(capture.samples[i], c.head[i]) << "value " << i;
        if (c.frames == 11) EXPECT_EQ(capture.samples[20], t) << "the frame exactly at the threshold stays";
    }
}

TEST(ImpulseExport, RealEqualiserCaptureIsItsImpulseResponseScaledToItsPeak) {
    korTestEngine engine(44100.0f);
    auto eq = catalogueModule("eq8", engine);
    ASSERT_NE(eq, nullptr);
    peakingBand(*eq, 12.0f);
    eq->prepare();
    korImpulseCapture capture;
    ASSERT_EQ(korCaptureImpulseResponse(eq.get(), capture), korMeasureResult::Measured);
    // The same module's response to a unit impulse, one channel, as the
    // test kit's meter takes it from a fresh module.
    auto fresh = catalogueModule("eq8", engine);
    peakingBand(*fresh, 12.0f);
    fresh->prepare();
    korResponseMeter meter(44100.0);
    const std::vector<double> ir = meter.impulseResponse(korModuleSystem(*fresh), 4096);
    double peak = 0;
    for (double v : ir) peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 1.0) << "the band adds to the direct sound";
    int32_t last = 0;
    for (int32_t i = 0; i < 4096; ++i)
        if (std::fabs(ir[i]) / peak >= korImpulseTrimThreshold) last = i;
    EXPECT_EQ(capture.frames, last + 1) << "trimmed where the response falls below about -48 dB";
    for (int32_t i = 0; i < std::min(capture.frames, 4096); ++i) {
        EXPECT_NEAR(capture.samples[2 * i], ir[i] / peak, 1e-5) << "frame " << i;
        EXPECT_EQ(capture.samples[2 * i + 1], capture.samples[2 * i]) << "frame " << i;
    }
}

// A high-gain preamp is captured where it answers linearly: the file's
// spectrum has the shape its sines have (10 kHz against 1 kHz); a linear
// module keeps the unit impulse.
TEST(ImpulseExport, CaptureIsTakenWhereTheModuleAnswersLinearly) {
    for (const char* name : {"pre_m14", "eq8"}) {
        SCOPED_TRACE(name);
        korTestEngine engine(44100.0f);
        auto m = catalogueModule(name, engine), twin = catalogueModule(name, engine);
        if (std::string(name) == "eq8") {
            peakingBand(*m, 12.0f);
            peakingBand(*twin, 12.0f);
        }
        m->prepare();
        twin->prepare();
        korImpulseCapture capture;
        ASSERT_EQ(korCaptureImpulseResponse(m.get(), capture), korMeasureResult::Measured);
        if (std::string(name) == "pre_m14")
            EXPECT_LT(capture.impulseHeight, 1.0f);
        else
            EXPECT_EQ(capture.impulseHeight, 1.0f);
        std::vector<double> left(static_cast<size_t>(capture.frames));
        for (int32_t i = 0; i < capture.frames; ++i) left[i] = 0.5 * (capture.samples[2 * i] + capture.samples[2 * i + 1]);
        const double file = korLevelDb(korResponseMeter::fromImpulse(left, 10000.0, 44100.0).gain) -
                            korLevelDb(korResponseMeter::fromImpulse(left, 1000.0, 44100.0).gain);
        const double sines = (sineLevel(*twin, 10000.0, 1e-4) - sineLevel(*twin, 1000.0, 1e-4)) * 20.0 / (8.656 * std::log(10.0));
        EXPECT_NEAR(file, sines, 0.5) << "10 kHz against 1 kHz";
    }
}

TEST(ImpulseExport, FileHoldsTheCaptureByteForByteAndReadsBackElsewhere) {
    korLogCapture log;
    for (const float g : {1.0f, 0.0f}) {
        SCOPED_TRACE(g);
        korTestEngine engine(44100.0f);
        probe_module m(&engine, gain(g));
        m.prepare();
        korImpulseCapture capture;
        ASSERT_EQ(korCaptureImpulseResponse(&m, capture), korMeasureResult::Measured);
        const std::string path = tempPath(g == 0.0f ? "silent.wav" : "pass.wav");
        fs::remove(path);
        ASSERT_EQ(korWriteImpulseResponse(path, capture), korImpulseWrite::Written);
        const std::vector<float> frames = g == 0.0f ? std::vector<float>{} : std::vector<float>{1.0f, 1.0f};
        EXPECT_EQ(bytesOf(path), expectedWave(frames, 44100));

        kormmFileHandling reader(path, KORMM_KIND_RIFF, false);
        ASSERT_TRUE(reader.isOpen());
        EXPECT_EQ(reader.getChannelCount(), 2);
        EXPECT_EQ(reader.getSampleRate(), 44100);
        EXPECT_EQ(reader.getFrameCount(), g == 0.0f ? 0 : 1);

        // sox, an independent reader: its view of the header and the samples
        // as raw 32-bit floats, and not a word of warning while it reads
        // the header and every sample.
        const std::string raw = path + ".raw";
        std::string info;
        for (const char* field : {"-r", "-c", "-b", "-e"})
            info += std::string(info.empty() ? "" : " && ") + "sox --i " + field + " \"" + path + "\"";
        info += " && sox -V2 \"" + path + "\" -n";
        info = "(" + info + ") 2> \"" + raw + ".err\" > \"" + raw + ".txt\"";
        ASSERT_EQ(std::system(info.c_str()), 0) << bytesOf(raw + ".txt") << bytesOf(raw + ".err");
        EXPECT_EQ(bytesOf(raw + ".txt"), "44100\n2\n32\nFloating Point PCM\n");
        EXPECT_EQ(bytesOf(raw + ".err"), "") << "sox reads the file without a warning";
        if (g != 0.0f) {
            const std::string convert = "sox -V1 \"" + path + "\" -t raw -e floating-point -b 32 \"" + raw + "\"";
            ASSERT_EQ(std::system(convert.c_str()), 0);
            std::string samples;
            for (float f : frames) put<float>(samples, f);
            EXPECT_EQ(bytesOf(raw), samples);
        }
        fs::remove(path);
        fs::remove(raw);
        fs::remove(raw + ".txt");
        fs::remove(raw + ".err");
    }
    EXPECT_EQ(log.countText("the data chunk is empty"), 1) << "the silent file says so in its line";
    EXPECT_EQ(log.countText("1 frames, 2 channels at 44100 Hz"), 1);
}

TEST(ImpulseExport, FailedWriteReportsFailureAndLeavesNoFile) {
    korImpulseCapture capture;
    capture.sampleRate = 44100;
    capture.frames = 1000;
    capture.samples.assign(2000, 0.25f);
    // A folder that does not exist: nothing created.
    const std::string nowhere = tempPath("missing_folder/x.wav");
    EXPECT_EQ(korWriteImpulseResponse(nowhere, capture), korImpulseWrite::NotCreated);
    EXPECT_FALSE(fs::exists(nowhere));
    // A full disk in the middle of the samples.
    const std::string path = tempPath("full.wav");
    fs::remove(path);
    const int code = korRunWithFileSizeLimit(
        1000, [&] { return korWriteImpulseResponse(path, capture) == korImpulseWrite::WriteFailed ? 7 : 1; });
    EXPECT_EQ(code, 7) << "reported as failed";
    EXPECT_FALSE(fs::exists(path)) << "no partial file stays";
}
