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
// written out field by field.
std::string expectedWave(const std::vector<float>& interleaved, uint32_t rate) {
    const uint32_t data = static_cast<uint32_t>(interleaved.size() * 4);
    std::string s = "RIFF";
    put<uint32_t>(s, 4 + 8 + 16 + 8 + data);
    s += "WAVEfmt ";
    put<uint32_t>(s, 16);
    put<uint16_t>(s, 3);
    put<uint16_t>(s, 2);
    put<uint32_t>(s, rate);
    put<uint32_t>(s, rate * 8);
    put<uint16_t>(s, 8);
    put<uint16_t>(s, 32);
    s += "data";
    put<uint32_t>(s, data);
    for (float f : interleaved) put<float>(s, f);
    return s;
}

// In the test executable's own data folder.
std::string tempPath(const std::string& name) { return korDataPath("ir_" + name); }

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
        EXPECT_EQ(m.calls, 10) << "a silent block, eight impulse blocks, a silent block";
        EXPECT_EQ(m.framesSeen, 10 * 1024);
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
        // as raw 32-bit floats.
        const std::string raw = path + ".raw";
        std::string info;
        for (const char* field : {"-r", "-c", "-b", "-e"})
            info += std::string(info.empty() ? "" : " && ") + "sox --i " + field + " \"" + path + "\"";
        info = "(" + info + ") 2>/dev/null > \"" + raw + ".txt\"";
        ASSERT_EQ(std::system(info.c_str()), 0) << bytesOf(raw + ".txt");
        EXPECT_EQ(bytesOf(raw + ".txt"), "44100\n2\n32\nFloating Point PCM\n");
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
