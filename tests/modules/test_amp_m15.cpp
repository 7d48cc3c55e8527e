// amp_m15 in both precisions: the pot networks at knob 10, 5 and 0 and the
// control laws as tables of cases; the feedback scale; the spring reverb in
// the amp measured (latency of a click file, a missing file, the convolver
// kept across prepares, stereo); the clean channel leaves the lead stages
// alone.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "tests/modules/korModuleMessageRecorder.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kMixAt = 1444 + 264, kNameAt = 1444, kHalfRateAt = 1444 + 260;

using Sink = korModuleMessageRecorder;

template <typename T>
class AmpM15 : public ::testing::Test {
protected:
    void TearDown() override {
        korAmpReverbFolderOverride().clear();
        if (!dir.empty()) std::filesystem::remove_all(dir);
    }
    std::unique_ptr<Ux_miscCoreAccess> make(bool prepare = true) {
        auto m = korCreateRegisteredModule<T>("amp_m15", &engine);
        if (auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get())) frame->frameSetSeed(7);
        m->resetChannelMode();
        m->resetPreset();
        if (prepare) m->prepare();
        return m;
    }
    static korAmpInfo& info(Ux_miscCoreAccess& m) { return *dynamic_cast<korAmpInfo*>(&m); }
    static float getF(Ux_miscCoreAccess& m, int32_t id) {
        float v = -12345.0f;
        m.getParameterFloat(id, &v);
        return v;
    }
    template <typename V>
    static void poke(Ux_miscCoreAccess& m, int32_t at, V v) {
        std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
        std::memcpy(p.get() + at, &v, sizeof v);
        m.OnSetPreset(p.get(), m.getPresetSize());
    }
    static void reprepare(Ux_miscCoreAccess& m) {
        m.unprepare();
        m.prepare();
    }
    // A reverbs folder of the test's own with a click file under the amp's name.
    void clickFolder() {
        char tmpl[] = "/tmp/kor_m15_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::create_directories(dir + "/Amps");
        std::vector<float> s(300, 0.0f);
        s[0] = 1.0f;
        kormmFileHandling f(dir + "/Amps/M15 spring.ewav", KORMM_KIND_RIFF, true);
        ASSERT_TRUE(f.writeFloatWave(s.data(), 300, 1, 48000));
        korAmpReverbFolderOverride() = dir + "/";
    }
    // The amp's output for a noise signal (channels alike when stereo).
    static std::vector<double> play(Ux_miscCoreAccess& m, int32_t frames, int32_t channels = 1) {
        korTestBuffers<T> buf(frames);
        uint32_t seed = 12345;
        for (int32_t i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double v = 0.2 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0);
            buf.at(0, i) = static_cast<T>(v);
            buf.at(1, i) = static_cast<T>(v);
        }
        m.process(buf.get(), frames, channels);
        std::vector<double> y;
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < frames; ++i) y.push_back(static_cast<double>(buf.at(c, i)));
        return y;
    }
    static int32_t firstDifference(const std::vector<double>& a, const std::vector<double>& b) {
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (a[i] != b[i]) return static_cast<int32_t>(i);
        return -1;
    }
    korTestEngine engine{48000.0f};
    std::string dir;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM15, Precisions);

// The pot networks at knob 10, 5 and 0 (frequency Hz, gain and level dB).
TYPED_TEST(AmpM15, PotNetworksAtTenFiveAndZero) {
    auto m = this->make();
    korAmpInfo& a = this->info(*m);
    const struct {
        int32_t id;
        const char* what;
        double at10, at5, at0;
    } rows[] = {
        {0, "VF0.hz", 1379.922, 1379.922, 1126.357},   {0, "VF0.gain", 0, 10.213, 9.915},
        {0, "VF0.levelDb", 0, -20.136, -51.195},       {0, "VF1.hz", 10707.214, 10707.214, 10707.214},
        {0, "VF1.gain", 0, 9.312, 17.086},             {106, "F5.gain", -1.002, -1.35, -1.449},
        {106, "F5.levelDb", -14.203, -29.562, -36.174}, {106, "F6.hz", 45.618, 37.234, 34.616},
        {106, "F6.gain", 5.348, 6.301, 6.548},         {106, "F7.hz", 11.735, 10.093, 9.325},
        {107, "F8.levelDb", -11.344, -26.826, -33.464}, {107, "F9.hz", 34.838, 31.772, 30.896},
        {107, "F9.gain", 4.595, 6.45, 6.98},           {107, "F10.hz", 636.86, 523.118, 478.455},
        {107, "F10.gain", -0.591, -1.113, -1.287},     {266, "F14.hz", 547.922, 1912.862, 10277.414},
        {266, "F14.gain", -1.262, -6.852, -24.075},    {266, "F14.levelDb", -9.459, -9.459, -9.658},
    };
    for (const auto& r : rows) {
        const double expected[3] = {r.at10, r.at5, r.at0};
        const float knobs[3] = {10.0f, 5.0f, 0.0f};
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(std::string(r.what) + " at " + std::to_string(knobs[k]));
            ASSERT_TRUE(m->setParameterFloat(r.id, knobs[k]));
            EXPECT_NEAR(a.ampValue(r.what), expected[k], 1e-3);
        }
    }
    // Bright off: the volume network keeps the attenuation alone.
    ASSERT_TRUE(m->setParameterBool(20, false));
    for (const auto& [knob, level] : {std::pair{10.0f, 0.0}, std::pair{5.0f, -20.116}, std::pair{0.0f, -50.929}}) {
        m->setParameterFloat(0, knob);
        EXPECT_NEAR(a.ampValue("VF0.levelDb"), level, 1e-3) << knob;
        EXPECT_EQ(a.ampValue("VF0.gain"), 0.0) << knob;
    }
    // A knob beyond the ends acts as the end; NaN as 0.5.
    m->setParameterFloat(266, 20.0f);
    EXPECT_NEAR(a.ampValue("F14.hz"), 547.922, 1e-3);
    m->setParameterFloat(266, std::nanf(""));
    const double atNan = a.ampValue("F14.hz");
    m->setParameterFloat(266, 0.5f);
    EXPECT_EQ(a.ampValue("F14.hz"), atNan);
}

TYPED_TEST(AmpM15, ControlLaws) {
    auto m = this->make();
    korAmpInfo& a = this->info(*m);
    const struct {
        int32_t id;
        float value;
        const char* what;
        double expected;
        double tolerance;
    } cases[] = {
        {162, 0.2f, "reverbActive", 0.0, 0.0},    {162, 0.3f, "reverbActive", 1.0, 0.0},
        {162, 0.3f, "reverbWet", 0.010139, 1e-6}, {162, 100.0f, "reverbWet", 1.0, 1e-6},
        {162, 150.0f, "reverbWet", 1.0, 1e-6},    {162, 0.0f, "reverbActive", 0.0, 0.0},
        {108, 5.0f, "gainLevelFactor", 0.1, 1e-7}, {108, 12.0f, "gainLevelFactor", 1.0, 1e-7},
        {108, -3.0f, "gainLevelFactor", 0.01, 1e-9}, {23, 10.0f, "masterFactor", 0.7937, 1e-6},
        {23, 5.0f, "masterFactor", 0.07937, 1e-7}, {23, 0.0f, "masterFactor", 0.007937, 1e-8},
        {247, 10.0f, "presenceOff", 0.0, 0.0},   {247, 0.01f, "presenceOff", 1.0, 0.0},
        {244, kInf, "tonestackBass", 0.5, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value) + " " + c.what);
        ASSERT_TRUE(m->setParameterFloat(c.id, c.value));
        EXPECT_NEAR(a.ampValue(c.what), c.expected, c.tolerance);
    }
    // 150 is stored as 15 and reads 150; 37 reads 37; an infinite bass reads 0.5.
    m->setParameterFloat(162, 150.0f);
    EXPECT_EQ(korGetLE<float>(m->OnGetPreset().get() + kMixAt), 15.0f);
    EXPECT_EQ(this->getF(*m, 162), 150.0f);
    m->setParameterFloat(162, 37.0f);
    EXPECT_NEAR(this->getF(*m, 162), 37.0f, 1e-5);
    m->setParameterFloat(244, kInf);
    EXPECT_EQ(this->getF(*m, 244), 0.5f);
    // Switches take the bool only: a float set of 19 switches boost off.
    ASSERT_TRUE(m->setParameterFloat(19, 1.0f));
    EXPECT_EQ(a.ampValue("tonestackSwitch"), 0.0);
    EXPECT_NEAR(a.ampValue("F1.levelDb"), 0.0, 1e-9);
    EXPECT_NEAR(a.ampValue("F0.hz"), 51.5, 1e-3);
    m->setParameterBool(19, true);
    EXPECT_NEAR(a.ampValue("F1.levelDb"), -0.708, 1e-4);
    // Lead channel voicing and back.
    m->setParameterBool(4, false);
    EXPECT_NEAR(a.ampValue("F3.hz"), 33.8, 1e-3);
    EXPECT_NEAR(a.ampValue("F4.hz"), 6.9, 1e-4);
    m->setParameterBool(4, true);
    EXPECT_NEAR(a.ampValue("F3.hz"), 403.3, 1e-3);
    // Ids other amps use for their tone controls are not this amp's.
    for (int32_t id : {1, 2, 3, 28}) {
        float f = -1.0f;
        EXPECT_FALSE(m->setParameterFloat(id, 3.0f)) << id;
        EXPECT_FALSE(m->getParameterFloat(id, &f)) << id;
        EXPECT_EQ(f, -1.0f) << id;
    }
}

TYPED_TEST(AmpM15, ReverbAmountBeforeTheFirstPrepareAppliesAtPrepare) {
    auto m = this->make(false);
    ASSERT_TRUE(m->setParameterFloat(162, 50.0f));
    korAmpInfo& a = this->info(*m);
    EXPECT_EQ(a.ampValue("reverbActive"), 0.0);
    EXPECT_EQ(korGetLE<float>(m->OnGetPreset().get() + kMixAt), 5.0f);
    m->prepare();
    EXPECT_EQ(a.ampValue("reverbActive"), 1.0);
    EXPECT_NEAR(a.ampValue("reverbWet"), 0.1, 1e-7);
}

// With every output scale marked (stage gain normalised), the loop gain is
// 0.9 / 2 x feedback.
TYPED_TEST(AmpM15, FeedbackScaleWithMarkedOutputScales) {
    auto m = this->make();
    for (int32_t record : {4, 5, 6}) this->poke(*m, record * 180 + 144, int32_t{KOR_TRUE});
    this->poke(*m, 2208, 2.0f);
    this->reprepare(*m);
    EXPECT_NEAR(this->info(*m).ampFeedbackAmount(), 0.45 * 2.0, 1e-6);
    this->poke(*m, 2208, kInf);
    this->reprepare(*m);
    EXPECT_NEAR(this->info(*m).ampFeedbackAmount(), 0.45 * 0.5, 1e-6);
}

// A click file through the amp: the output is unchanged until the reverb's
// latency, then the send comes back added.
TYPED_TEST(AmpM15, ClickFileAddsTheDelayedSend) {
    this->clickFolder();
    for (const bool halfRate : {false, true}) {
        SCOPED_TRACE(halfRate ? "half rate" : "full rate");
        auto dry = this->make();
        auto wet = this->make();
        for (auto* m : {dry.get(), wet.get()}) {
            this->poke(*m, kHalfRateAt, int32_t{halfRate ? KOR_TRUE : 0});
            this->reprepare(*m);
        }
        ASSERT_EQ(this->info(*wet).ampValue("reverbLoaded"), 1.0);
        ASSERT_TRUE(wet->setParameterFloat(162, 100.0f));
        const std::vector<double> a = this->play(*dry, 4096), b = this->play(*wet, 4096);
        const int32_t at = this->firstDifference(a, b);
        std::printf("amp_m15 spring reverb (%s): the send returns after %d samples\n",
                    halfRate ? "half rate" : "full rate", at);
        // The click comes back 3N/2 after the send (float: its first, faded
        // samples may be lost in the output's rounding).
        const int32_t latency = halfRate ? 1280 : 768;
        if (std::is_same_v<TypeParam, double>) EXPECT_EQ(at, latency);
        else EXPECT_TRUE(at >= latency && at < latency + 32) << at;
        double diff = 0.0;
        for (size_t i = 0; i < a.size(); ++i) diff = std::max(diff, std::fabs(a[i] - b[i]));
        EXPECT_GT(diff, 1e-4);
    }
}

// The default record reads the installed spring impulse.
TYPED_TEST(AmpM15, DefaultRecordLoadsTheInstalledSpring) {
    korGetInstallDir("Kestrune", "Kestrune");
    if (korJoinInstallPath("").empty()) GTEST_SKIP() << "no installation folder is known";
    korModuleMessageRecorder sink;
    auto m = this->make();
    EXPECT_TRUE(sink.texts.empty()) << sink.texts[0];
    EXPECT_EQ(this->info(*m).ampValue("reverbLoaded"), 1.0);
}

TYPED_TEST(AmpM15, ConvolverKeptAcrossPreparesAndTheFileReadEachTime) {
    this->clickFolder();
    auto m = this->make();
    korAmpInfo& a = this->info(*m);
    const double object = a.ampValue("reverbObject");
    ASSERT_NE(object, 0.0);
    EXPECT_EQ(a.ampValue("reverbReads"), 1.0);
    this->reprepare(*m);
    EXPECT_EQ(a.ampValue("reverbObject"), object);
    EXPECT_EQ(a.ampValue("reverbReads"), 2.0);
    EXPECT_EQ(a.ampValue("reverbLoaded"), 1.0);
}

// A missing impulse: one message naming the path, the reverb silent (the
// output equals the reverb switched off).
TYPED_TEST(AmpM15, MissingImpulseIsOneMessageAndASilentReverb) {
    this->clickFolder();
    Sink sink;
    auto off = this->make(false);
    auto on = this->make(false);
    for (auto* m : {off.get(), on.get()}) {
        std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
        std::memset(p.get() + kNameAt, 0, 256);
        std::strcpy(reinterpret_cast<char*>(p.get() + kNameAt), "Amps/absent.ewav");
        m->OnSetPreset(p.get(), m->getPresetSize());
        m->prepare();
    }
    ASSERT_EQ(sink.texts.size(), 2u);  // one per module
    EXPECT_EQ(sink.texts[0], "amp_m15: Could not load file " + this->dir + "/Amps/absent.ewav");
    ASSERT_TRUE(on->setParameterFloat(162, 100.0f));
    EXPECT_EQ(this->info(*on).ampValue("reverbActive"), 1.0);
    const std::vector<double> a = this->play(*on, 4096), b = this->play(*off, 4096);
    EXPECT_EQ(this->firstDifference(a, b), -1);
    EXPECT_EQ(sink.texts.size(), 2u);  // processing posts nothing
}

// Identical stereo input gives identical channels with the reverb on.
TYPED_TEST(AmpM15, StereoWithTheReverbOn) {
    this->clickFolder();
    auto m = this->make();
    ASSERT_TRUE(m->setParameterFloat(162, 100.0f));
    const std::vector<double> y = this->play(*m, 4096, 2);
    const std::vector<double> left(y.begin(), y.begin() + 4096), right(y.begin() + 4096, y.end());
    EXPECT_EQ(this->firstDifference(left, right), -1);
    double peak = 0.0;
    for (double v : left) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01);
}

TYPED_TEST(AmpM15, CleanChannelLeavesTheLeadStagesAlone) {
    auto m = this->make();
    korAmpInfo& a = this->info(*m);
    for (bool clean : {true, false, true}) {
        m->setParameterBool(4, clean);
        const double before = a.ampValue("hash:lead");
        this->play(*m, 2048);
        if (clean) EXPECT_EQ(a.ampValue("hash:lead"), before);
        else EXPECT_NE(a.ampValue("hash:lead"), before);
    }
}

// Each channel plays the same noise alike however it is cut into blocks
// (pieces of the amp's path end inside and between them): the stages the
// channel runs carry their state from one piece to the next.
TYPED_TEST(AmpM15, EachChannelPlaysAlikeInBlocksOfAnySize) {
    constexpr int32_t kFrames = 3000;
    std::vector<TypeParam> in(kFrames);
    uint32_t seed = 99;
    for (TypeParam& v : in) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<TypeParam>(0.3 * (static_cast<double>(seed >> 8) / 8388608.0 - 1.0));
    }
    for (bool clean : {true, false}) {
        std::vector<double> first;
        for (int32_t block : {64, 37, 100, 1}) {
            auto m = this->make();
            m->setParameterBool(4, clean);
            korTestBuffers<TypeParam> buf(block);
            std::vector<double> out;
            for (int32_t at = 0; at < kFrames; at += block) {
                const int32_t n = std::min(block, kFrames - at);
                for (int32_t i = 0; i < n; ++i) buf.at(0, i) = in[static_cast<size_t>(at + i)];
                m->process(buf.get(), n, 1);
                for (int32_t i = 0; i < n; ++i) out.push_back(static_cast<double>(buf.at(0, i)));
            }
            if (first.empty()) first = out;
            EXPECT_EQ(this->firstDifference(first, out), -1) << (clean ? "clean" : "lead") << ", blocks of " << block;
        }
    }
}

// The signal stage's bands on the amp's input and output, each a band of
// 0 dB at a level of +6 dB: on the input it plays as the input level 6 dB
// up (the amp compresses it to a fraction of a dB), on the output it lifts
// the output by 6 dB.
TYPED_TEST(AmpM15, SignalBandsShapeTheInputAndTheOutput) {
    constexpr int32_t kSignal = 1780, kBands = kSignal + 4, kEnabled = kSignal + 220;
    const auto levelDb = [&](const std::vector<float>& levels, const std::vector<int>& bands) {
        auto m = this->make(false);
        std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
        for (size_t i = 0; i < levels.size(); ++i) std::memcpy(p.get() + kSignal, &levels[i], 4);
        for (int b : bands) {
            korcFilterSettings f;
            f.frequency = 1000.0f;
            f.Q = 0.7f;
            f.levelDb = 6.0f;
            f.kind = 1;
            f.store(p.get() + kBands + 36 * b);
            const int32_t on = KOR_TRUE;
            std::memcpy(p.get() + kEnabled + 4 * b, &on, 4);
        }
        m->OnSetPreset(p.get(), m->getPresetSize());
        m->prepare();
        double sum = 0;
        const std::vector<double> y = this->play(*m, 8192);
        for (size_t i = 2048; i < y.size(); ++i) sum += y[i] * y[i];
        return 10.0 * std::log10(sum / static_cast<double>(y.size() - 2048));
    };
    const double plain = levelDb({}, {});
    const double up = levelDb({std::pow(10.0f, 6.0f / 20.0f)}, {});
    EXPECT_GT(up - plain, 0.2);
    EXPECT_NEAR(levelDb({}, {0}), up, 0.01);
    EXPECT_NEAR(levelDb({}, {3}), plain + 6.0, 0.05);
}

// The presence knob takes the band above the feedback loop's low pass out
// of the loop as it rises: at 10 only the lows are fed back, so the treble
// above 2 kHz stands about 2 dB higher against the mids than at 0, in both
// channels.
TYPED_TEST(AmpM15, PresenceMovesTheTrebleInBothChannels) {
    korResponseMeter meter(48000.0);
    for (bool clean : {true, false}) {
        double tilt[2];
        for (int i = 0; i < 2; ++i) {
            auto m = this->make();
            m->setParameterBool(4, clean);
            ASSERT_TRUE(m->setParameterFloat(247, i == 0 ? 0.0f : 10.0f));
            auto sys = korModuleSystem(*m);
            const double amplitude = clean ? 0.002 : 0.0002;
            const double mid = meter.tone(sys, 500.0, amplitude, 0.2).gainDb;
            const double treble = (meter.tone(sys, 3000.0, amplitude).gainDb + meter.tone(sys, 6000.0, amplitude).gainDb) / 2;
            tilt[i] = treble - mid;
        }
        SCOPED_TRACE(clean ? "clean" : "lead");
        EXPECT_GT(tilt[1] - tilt[0], 1.5) << "treble against mids at presence 0: " << tilt[0]
                                                     << " dB, at 10: " << tilt[1] << " dB";
    }
}

}  // namespace
