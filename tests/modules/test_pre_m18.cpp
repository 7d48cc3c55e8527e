// pre_m18: control laws as tables of cases, the channel's fields, the
// switches acting on their own channel only (by state hashes of the parts
// that run), the stored values at prepare, the reverb by measurement (a
// unit-impulse file gives the delayed send at the amount's wet gain; a
// missing file the dry path and one message), the tweak list; the
// conformance suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "korAmpModuleFixture.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/power/korPowerRecords.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <typename T>
class PreM18 : public korAmpModuleFixture<T> {
public:
    Ux_miscCoreAccess& prepared(float rate = 48000.0f) { return this->make("pre_m18", rate); }
    korM18Record record() { return this->template recordAs<korM18Record>(); }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PreM18, Precisions);

TYPED_TEST(PreM18, ControlLaws) {
    auto& m = this->prepared();
    EXPECT_EQ(this->value("path"), 0.0);
    EXPECT_NEAR(this->outputGain(), 0.5612, 1e-4);
    EXPECT_NEAR(this->value("cleanVolumeGain"), 1.0, 1e-6);
    const struct {
        int32_t id;
        float v;
        bool lead, volumeBoost;
        const char* what;
        double expected, tolerance;
    } cases[] = {
        {106, 0.0f, false, false, "cleanVolumeGain", 0.0225, 1e-6},
        {106, 10.0f, false, false, "cleanVolumeGain", 1.0, 1e-6},
        {106, 0.0f, true, false, "leadGainFactor", 0.09, 1e-6},
        {107, 5.0f, true, false, "leadVolumeFactor", 0.097038, 1e-6},
        {107, 5.0f, true, false, "sourceOhms", 697894.7 + 75000.0, 0.5},
        {107, 5.0f, true, true, "leadVolumeFactor", 0.176691, 1e-6},
        {107, 10.0f, true, false, "leadVolumeFactor", 0.999992, 1e-6},
        {20, 0.0f, true, true, "F21.levelDb", -7.0, 1e-4},   // boost voicing
        {20, 0.0f, true, false, "F21.levelDb", -12.2, 1e-4}, // plain voicing
        {20, 0.0f, true, false, "F20.kind", 2.0, 0.0},       // voicing2 flat
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.v) + " " + c.what);
        ASSERT_TRUE(m.setParameterBool(4, !c.lead));
        ASSERT_TRUE(m.setParameterBool(20, c.volumeBoost));
        if (c.id != 20) {
            ASSERT_TRUE(m.setParameterFloat(c.id, c.v));
        }
        EXPECT_NEAR(this->value(c.what), c.expected, c.tolerance);
    }
    const struct {
        float db;
        double gain;
    } levels[] = {{0.0f, 0.5612}, {5.0f, 1.0}, {-3.4028235e38f, 0.0}};
    for (const auto& l : levels) {
        ASSERT_TRUE(m.setParameterFloat(248, l.db));
        EXPECT_NEAR(this->outputGain(), l.gain, 1e-4) << l.db;
    }
    ASSERT_TRUE(m.setParameterFloat(28, kNaN));
    EXPECT_TRUE(std::isnan(this->record().outputLevelDb));
    EXPECT_EQ(this->getF(28), 0.5f);
    ASSERT_TRUE(m.setParameterFloat(162, 35.0f));
    EXPECT_FLOAT_EQ(this->getF(162), 35.0f);
    EXPECT_FLOAT_EQ(this->record().reverbImpulse.fMix, 3.5f);
    for (int32_t id : {247, 261}) {
        float f = -1.0f;
        EXPECT_FALSE(m.setParameterFloat(id, 1.0f)) << id;
        EXPECT_FALSE(m.getParameterFloat(id, &f)) << id;
        EXPECT_EQ(f, -1.0f);
    }
}

TYPED_TEST(PreM18, TheChannelSwitchMovesTheControlsToItsFields) {
    auto& m = this->prepared();
    const korM18Record before = this->record();
    ASSERT_TRUE(m.setParameterBool(4, false));
    EXPECT_EQ(this->value("path"), 1.0);
    ASSERT_TRUE(m.setParameterFloat(244, 2.0f));
    ASSERT_TRUE(m.setParameterFloat(3, 9.0f));
    ASSERT_TRUE(m.setParameterFloat(106, 8.0f));
    korM18Record r = this->record();
    EXPECT_EQ(r.leadTonestack.bass, 2.0f);
    EXPECT_EQ(r.leadTonestack.treble, 9.0f);
    EXPECT_EQ(r.leadGain, 8.0f);
    EXPECT_EQ(std::memcmp(&r.cleanTonestack, &before.cleanTonestack, sizeof r.cleanTonestack), 0);
    EXPECT_EQ(r.cleanGain, before.cleanGain);
    EXPECT_EQ(this->getF(1), 2.0f);
    EXPECT_EQ(this->getF(106), 8.0f);
    ASSERT_TRUE(m.setParameterBool(4, true));
    EXPECT_EQ(this->getF(1), 6.0f);
    EXPECT_EQ(this->getF(106), 10.0f);
}

// A tone knob redesigns the tone stack of the channel playing by itself;
// the stack is the one the channel's whole set-up gives (the bright
// switch set to what it stands at runs it), in both channels, and the other
// channel's stack stands.
TYPED_TEST(PreM18, AToneKnobGivesTheStackTheWholeSetUpGives) {
    auto& m = this->prepared();
    for (const bool clean : {true, false}) {
        ASSERT_TRUE(m.setParameterBool(4, clean));
        const char* own = clean ? "hash:clean" : "hash:lead";
        const char* other = clean ? "hash:lead" : "hash:clean";
        for (const int32_t id : {1, 2, 3, 245}) {
            SCOPED_TRACE(std::string(own) + " " + std::to_string(id));
            const double before = this->value(own), otherBefore = this->value(other);
            ASSERT_TRUE(m.setParameterFloat(id, 1.5f + 0.5f * static_cast<float>(id % 7)));
            const double knob = this->value(own);
            EXPECT_NE(knob, before);
            EXPECT_EQ(this->value(other), otherBefore);
            bool bright = false;
            ASSERT_TRUE(m.getParameterBool(19, &bright));
            ASSERT_TRUE(m.setParameterBool(19, bright));
            EXPECT_EQ(this->value(own), knob);
        }
    }
}

TYPED_TEST(PreM18, EachPathRunsOnlyItsOwnParts) {
    auto& m = this->prepared();
    // Clean: the lead parts stand still, whatever the lead switches say.
    ASSERT_TRUE(m.setParameterBool(21, true));
    const double lead = this->value("hash:lead");
    this->run(4096);
    EXPECT_EQ(this->value("hash:lead"), lead);
    const double clean = this->value("hash:clean");
    ASSERT_TRUE(m.setParameterBool(4, false));
    this->run(4096);
    EXPECT_NE(this->value("hash:lead"), lead);
    EXPECT_EQ(this->value("hash:clean"), clean);
    // The bright switch acts on the clean channel only: on the lead channel
    // the output is the same with it on or off.
    auto leadOutput = [&](bool bright) {
        this->prepared();
        this->module->setParameterBool(4, false);
        this->module->setParameterBool(19, bright);
        korTestBuffers<TypeParam> buf(4800);
        buf.sine(0, 440.0, 48000.0, 0.3);
        this->module->process(buf.get(), 4800, 1);
        std::vector<double> y;
        for (int32_t i = 0; i < 4800; ++i) y.push_back(static_cast<double>(buf.at(0, i)));
        return y;
    };
    EXPECT_EQ(leadOutput(true), leadOutput(false));
}

// The lead channel's output does not depend on how the host cuts the signal
// into blocks (the pieces' boundaries, where its valves and sections hand
// runs of samples on, fall elsewhere in each), with and without the gain and
// volume boosts.
TYPED_TEST(PreM18, TheLeadChannelPlaysAlikeAtEveryBlockSize) {
    struct Case {
        const char* name;
        bool gainBoost, volumeBoost;
    };
    const Case cases[] = {{"lead", false, false}, {"gain boost", true, false}, {"volume boost", false, true}};
    constexpr int32_t kFrames = 6000;
    std::vector<double> x(kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        const double t = static_cast<double>(i) / 48000.0;
        x[i] = 0.3 * std::sin(2.0 * M_PI * 220.0 * t) + 0.1 * std::sin(2.0 * M_PI * 1330.0 * t);
    }
    auto render = [&](const Case& c, const std::vector<int32_t>& blocks) {
        auto& m = this->prepared();
        EXPECT_TRUE(m.setParameterBool(4, false));
        EXPECT_TRUE(m.setParameterBool(21, c.gainBoost));
        EXPECT_TRUE(m.setParameterBool(20, c.volumeBoost));
        return korRunMono<TypeParam>(m, x, blocks);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> whole = render(c, {64});
        double peak = 0.0;
        for (double v : whole) peak = std::max(peak, std::fabs(v));
        EXPECT_GT(peak, 0.01);
        EXPECT_EQ(render(c, {37, 5, 200, 1, 64, 90}), whole);
    }
}

TYPED_TEST(PreM18, PrepareWritesTheShareAndReplaysTheStoredLevels) {
    auto& m = this->prepared();
    korM18Record r = this->record();
    r.outputLevelDb = 5.0f;
    r.cleanChannel = 0;
    m.OnSetPreset(&r, sizeof r);
    m.unprepare();
    m.prepare();
    EXPECT_NEAR(this->outputGain(), 1.0, 1e-6);
    EXPECT_EQ(this->value("path"), 1.0);
    r = this->record();
    const float share = static_cast<float>(this->value("share"));
    for (const korcTubeSettings* t : {&r.preValves[0], &r.preValves[4], &r.v3a, &r.output})
        EXPECT_FLOAT_EQ(t->secondSupplyFactor, share);
}

// A reverbs folder of the test's own with "Amps/M18.ewav" a unit impulse
// (or no file at all).
class ReverbFolder {
public:
    explicit ReverbFolder(bool withFile) {
        char tmpl[] = "/tmp/kor_pre_m18_XXXXXX";
        if (mkdtemp(tmpl)) dir = std::string(tmpl) + "/";
        korAmpReverbFolderOverride() = dir;
        if (!withFile) return;
        std::vector<float> s(400, 0.0f);
        s[0] = 1.0f;
        std::filesystem::create_directories(dir + "Amps");
        kormmFileHandling f(dir + "Amps/M18.ewav", KORMM_KIND_RIFF, true);
        written = f.writeFloatWave(s.data(), static_cast<int32_t>(s.size()), 1, 48000);
    }
    ~ReverbFolder() {
        korAmpReverbFolderOverride().clear();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
    bool written = false;
};
class MessageSink : public Ux_korModuleMessageSink {
public:
    MessageSink() { korSetModuleMessageSink(this); }
    ~MessageSink() override { korSetModuleMessageSink(nullptr); }
    void postModuleMessage(const std::string& module, const std::string& text) override {
        texts.push_back(module + ": " + text);
    }
    std::vector<std::string> texts;
};

// The output of a module prepared once (half rate off) with the reverb amount given.
// The output of a module prepared once (half rate off) with the reverb amount given.
template <typename T>
std::vector<double> withReverb(PreM18<T>& f, float amount, int32_t frames) {
    korTestEngine defaults(48000.0f);
    auto m = korCreateRegisteredModule<T>("pre_m18", &defaults);
    std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
    korM18Record r;
    std::memcpy(static_cast<void*>(&r), p.get(), sizeof r);
    r.reverbImpulse.iHalfRate = 0;
    const std::vector<uint8_t> payload(reinterpret_cast<const uint8_t*>(&r), reinterpret_cast<const uint8_t*>(&r) + sizeof r);
    f.make("pre_m18", 48000.0f, &payload);
    f.module->setParameterFloat(162, amount);
    return f.output(frames, 330.0, 0.3);
}

TYPED_TEST(PreM18, ReverbIsTheDelayedSendAtTheAmountsWetGain) {
    ReverbFolder folder(true);
    ASSERT_TRUE(folder.written);
    const struct {
        float amount;
        bool on;
        double wet;
    } amounts[] = {{0.2f, false, 0.0}, {0.3f, true, std::pow(0.3, 2.0 * (1.0 - 0.003))}, {50.0f, true, 0.3},
                   {100.0f, true, 1.0}};
    for (const auto& a : amounts) {
        SCOPED_TRACE(a.amount);
        withReverb(*this, a.amount, 1);
        EXPECT_EQ(this->value("reverb.impulse"), 1.0);
        EXPECT_EQ(this->value("reverb.active"), a.on ? 1.0 : 0.0);
        if (a.on) {
            EXPECT_NEAR(this->value("reverb.wet"), a.wet, 1e-6);
        }
    }
    constexpr int32_t kFrames = 12000, kLatency = 768, kFrom = 4000;
    const std::vector<double> dry = withReverb(*this, 0.0f, kFrames);
    const std::vector<double> full = withReverb(*this, 100.0f, kFrames);
    const std::vector<double> half = withReverb(*this, 50.0f, kFrames);
    // The wet part is the dry output 768 samples late, times one factor.
    double num = 0.0, den = 0.0;
    for (int32_t n = kFrom; n < kFrames; ++n) {
        num += (full[n] - dry[n]) * dry[n - kLatency];
        den += dry[n - kLatency] * dry[n - kLatency];
    }
    ASSERT_GT(den, 0.0);
    const double k = num / den;
    double worst = 0.0, wet = 0.0, peak = 0.0;
    for (int32_t n = kFrom; n < kFrames; ++n) {
        wet = std::max(wet, std::fabs(full[n] - dry[n]));
        peak = std::max(peak, std::fabs(dry[n]));
    }
    ASSERT_GT(wet, 1e-6);
    // The rounding of the output itself (float: about 1e-7 of its peak).
    const double tol = 1e-3 * wet + 8.0 * std::numeric_limits<TypeParam>::epsilon() * peak;
    for (int32_t n = kFrom; n < kFrames; ++n) {
        worst = std::max(worst, std::fabs(full[n] - dry[n] - k * dry[n - kLatency]));
        ASSERT_NEAR(half[n] - dry[n], 0.3 * (full[n] - dry[n]), tol) << n;
    }
    EXPECT_LT(worst, tol);
    std::printf("pre_m18: wet part %.3g of the dry output, 768 samples late\n", k);
}

TYPED_TEST(PreM18, AMissingImpulseGivesTheDryPathAndOneMessage) {
    ReverbFolder folder(false);
    MessageSink sink;
    const std::vector<double> on = withReverb(*this, 100.0f, 6000);
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_NE(sink.texts[0].find("Could not load file"), std::string::npos);
    EXPECT_NE(sink.texts[0].find("Amps/M18.ewav"), std::string::npos);
    EXPECT_EQ(this->value("reverb.impulse"), 0.0);
    const std::vector<double> off = withReverb(*this, 0.0f, 6000);
    EXPECT_EQ(on, off);
}

TEST(PreM18Record, DefaultsNameTheImpulseAndTheTwoSecondTriodes) {
    korTestEngine engine(48000.0f);
    auto m = korCreateRegisteredModule<float>("pre_m18", &engine);
    std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
    korM18Record r;
    std::memcpy(static_cast<void*>(&r), p.get(), sizeof r);
    EXPECT_STREQ(r.reverbImpulse.szFileName, "Amps/M18.ewav");
    EXPECT_EQ(r.preValves[1].unbypassedCathode, KOR_TRUE);
    EXPECT_EQ(r.preValves[2].unbypassedCathode, 0);
    EXPECT_EQ(r.preValves[2].cathodeCapacitor, 0.47f);
    korcTubeSettings a = r.preValves[1], b = r.preValves[2];
    a.unbypassedCathode = b.unbypassedCathode = 0;
    a.cathodeCapacitor = b.cathodeCapacitor = 0.0f;
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "the capacitor record is a copy";
    EXPECT_EQ(r.signal.level, 0.02f);

    korTweakRecorder d;
    EXPECT_EQ(m->OnCreateTweakComponents(&d), 1);
    std::vector<std::string> tubes;
    for (const auto& e : d.ofKind("tube")) tubes.push_back(e.label);
    const std::vector<std::string> expected = {"Triode (V1A)", "Triode (V1B No Cap)", "Triode (V1B Cap)",
                                               "Triode (V2A)", "Triode (V2B)", "Triode (V3A)",
                                               "Triode (V3B)", "Output stage"};
    EXPECT_EQ(tubes, expected);
    EXPECT_EQ(d.iCurrentColumn, 12);
    for (const char* k : {"powersupply", "transformer", "nfb", "signalio"}) EXPECT_EQ(d.ofKind(k).size(), 1u) << k;
}

}  // namespace

// The two-table stages start with a decaying transient, so silence has to
// die away rather than be exact. Their start level is the first blend of
// either channel, shared by both: channel 1 alone starts from channel 0's
// first sample, so the channels are not independent.
KOR_MODULE_CONFORMANCE(PreM18, .name = "pre_m18",
                       .golden = {{0, korGolden::Skip, 0, 1440},  // valve records (their own defaults)
                                  {1440, korGolden::Int, 2006},   {1444, korGolden::Float, 6.0},
                                  {1448, korGolden::Float, 4.0},  {1452, korGolden::Float, 10.0},
                                  {1460, korGolden::Int, 18},     {1592, korGolden::Int, 2006},
                                  {1596, korGolden::Float, 10.0}, {1600, korGolden::Float, 6.0},
                                  {1604, korGolden::Float, 4.0},  {1608, korGolden::Float, 7.0},
                                  {1616, korGolden::Int, 19},     {1748, korGolden::Float, 5.0},
                                  {1752, korGolden::Float, 5.0},  {1756, korGolden::Int, 0},
                                  {1760, korGolden::Int, 0},      {1764, korGolden::Float, 5.0},
                                  {1768, korGolden::Float, 5.0},
                                  {1772, korGolden::Skip, 0, 80},  // supply template 4, 5 uF taps
                                  {1852, korGolden::Float, 1.0},  {1856, korGolden::Float, 1.0},
                                  {1860, korGolden::Float, 0.0},  {1864, korGolden::Int, 5},
                                  {1868, korGolden::Float, 10.0}, {1872, korGolden::Float, 10000.0},
                                  {1876, korGolden::Float, 0.05}, {1880, korGolden::Float, 0.31},
                                  {1884, korGolden::Float, 0.0003}, {1940, korGolden::Float, 1680000.0},
                                  {1944, korGolden::Float, 1000000.0}, {1948, korGolden::Float, 5.0},
                                  {1952, korGolden::Float, 1e-9}, {1956, korGolden::Float, 0.0},
                                  {1960, korGolden::Float, 1000.0}, {1964, korGolden::Float, 10.0},
                                  {1968, korGolden::Float, -3.5}, {1988, korGolden::Float, 0.02},
                                  {1992, korGolden::Skip, 0, 240},   // signal stage bands
                                  {2232, korGolden::Skip, 0, 256},   // "Amps/M18.ewav"
                                  {2488, korGolden::Int, 2006},   {2492, korGolden::Int, 2006},
                                  {2496, korGolden::Float, 0.0},  {2508, korGolden::Float, 750.0},
                                  {2516, korGolden::Float, 330.0}, {2524, korGolden::Float, 730.0}},
                       .channelsIndependent = false, .settlesToZero = false)
