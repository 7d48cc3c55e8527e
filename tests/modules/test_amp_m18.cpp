// amp_m18: the control laws as a table of cases (pot tapers, the loaded
// volume pot, texture, output level, reverb amount), knobs that follow the
// selected channel, the defaults (record 2 a copy of record 1, bytes the
// defaults do not name kept), the feedback amount, the gain boost heard in
// the lead channel only, and the spring reverb measured against a unit
// impulse file (its send, a missing file, a program name that would leave
// the folder); the conformance suite with the golden default block. (The
// idle channel, the no-feedback cases, the tweak list and the double first
// stage are among the amps' shared cases in test_amps.cpp.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/korAmpCase.h"
#include "modules/korAmpReverbCase.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr int32_t kImpulseAt = 2232;
constexpr int32_t kMixAt = kImpulseAt + 264;

template <typename T>
class AmpM18 : public korAmpCase<T> {
protected:
    AmpM18() : korAmpCase<T>("amp_m18") {}
    korAmpInfo& info() { return korAmpInfoOf(*this->module); }
    std::vector<uint8_t> payload() { return korPayloadOf(*this->module); }
    float stored(int32_t offset) { return korGetLE<float>(payload().data() + offset); }
    float get(int32_t id) {
        float f = -1.0f;
        EXPECT_TRUE(this->module->getParameterFloat(id, &f)) << id;
        return f;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM18, Precisions);

TYPED_TEST(AmpM18, ControlLaws) {
    this->prepared();
    EXPECT_EQ(this->info().ampValue("clean"), 1.0);
    EXPECT_NEAR(this->info().ampOutputGain(), 0.0496034, 1e-7);
    EXPECT_NEAR(this->info().ampValue("phaseBalance"), 1.0, 1e-6);
    EXPECT_EQ(this->get(162), 50.0f);  // a new module's reverb amount
    struct Set {
        int32_t id;
        float value;
        bool isSwitch = false;
    };
    const double volume10 = 1000000.0 * 150000.0 / 1150000.0;  // lower leg with the 150 kOhm load
    const double volume10Boost = 1000000.0 * 1e8 / (1000000.0 + 1e8);
    const struct {
        std::vector<Set> sets;  // on a freshly prepared module, in order
        const char* what;       // "" = the output gain
        double expected, tolerance;
    } cases[] = {
        {{{106, 0.0f}}, "cleanLevel", 0.0225, 1e-7},
        {{{106, 5.0f}}, "cleanLevel", 0.15, 1e-7},
        {{{106, 10.0f}}, "cleanLevel", 1.0, 1e-7},
        {{{106, 5.0f}}, "bright.mix", 0.15, 1e-7},
        {{{106, 25.0f}}, "cleanLevel", 1.0, 1e-7},
        {{{4, 0, true}, {106, 0.0f}}, "leadGainLevel", 0.09, 1e-7},
        {{{4, 0, true}, {106, 5.0f}}, "leadGainLevel", 0.3, 1e-7},
        {{{4, 0, true}, {106, 10.0f}}, "leadGainLevel", 1.0, 1e-7},
        {{{4, 0, true}, {107, 10.0f}}, "leadVolumeLevel", volume10 / (volume10 + 1.0), 1e-7},
        {{{4, 0, true}, {107, 10.0f}}, "leadLoad", volume10 + 1.0, 1e-2},
        {{{4, 0, true}, {20, 1, true}, {107, 10.0f}}, "leadLoad", volume10Boost + 1.0, 1.0},
        {{{248, 0.0f}}, "", 0.0496034, 1e-7},
        {{{248, 26.0f}}, "", 1.0, 1e-6},
        {{{28, 26.0f}}, "", 1.0, 1e-6},
        {{{248, -3.4028235e38f}}, "", 0.0, 0.0},
        {{{162, 50.0f}}, "reverbWet", 0.3, 1e-6},
        {{{162, 100.0f}}, "reverbWet", 1.0, 1e-6},
        {{{162, 0.0f}}, "reverbWet", 0.09, 1e-6},
        {{{162, 0.2f}}, "reverbOn", 0.0, 0.0},
        {{{162, 50.0f}}, "reverbOn", 1.0, 0.0},
        {{{247, 3.0f}}, "presence", 3.0, 0.0},
        {{{261, std::numeric_limits<float>::infinity()}}, "resonance", 0.5, 0.0},
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const Set& s : c.sets) trace += std::to_string(s.id) + "=" + std::to_string(s.value) + " ";
        SCOPED_TRACE(trace + c.what);
        this->prepared();
        for (const Set& s : c.sets)
            ASSERT_TRUE(s.isSwitch ? this->module->setParameterBool(s.id, s.value != 0.0f)
                                   : this->module->setParameterFloat(s.id, s.value));
        const double v = *c.what ? this->info().ampValue(c.what) : this->info().ampOutputGain();
        EXPECT_NEAR(v, c.expected, c.tolerance);
    }
    // The amount is stored as the impulse record's mix.
    this->prepared();
    this->module->setParameterFloat(162, 50.0f);
    EXPECT_EQ(this->stored(kMixAt), 5.0f);
    this->module->setParameterFloat(162, 0.2f);
    EXPECT_EQ(this->stored(kMixAt), 0.02f);
    // Ids the module does not have (the panel's debug toggle among them).
    float f = 123.0f;
    for (int32_t id : {0, 23, 260, 250}) {
        EXPECT_FALSE(this->module->setParameterFloat(id, 1.0f)) << id;
        EXPECT_FALSE(this->module->getParameterFloat(id, &f)) << id;
    }
    EXPECT_EQ(f, 123.0f);
}

// Tone and gain knobs store into the selected channel's fields only.
TYPED_TEST(AmpM18, KnobsFollowTheSelectedChannel) {
    auto& m = this->prepared();
    const std::vector<uint8_t> before = this->payload();
    ASSERT_TRUE(m.setParameterFloat(1, 3.0f));
    std::vector<uint8_t> after = this->payload();
    for (size_t i = 0; i < after.size(); ++i)
        if (i < 1444 || i >= 1448) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(this->stored(1444), 3.0f);
    ASSERT_TRUE(m.setParameterBool(4, false));
    EXPECT_EQ(this->get(1), 6.0f);  // the lead bass
    EXPECT_EQ(this->get(244), 6.0f);
    ASSERT_TRUE(m.setParameterFloat(106, 8.0f));
    ASSERT_TRUE(m.setParameterFloat(246, 1.5f));
    EXPECT_EQ(this->stored(1748), 8.0f);
    EXPECT_EQ(this->stored(1596), 2.0f);  // the clean gain waits for its channel
    EXPECT_EQ(this->stored(1608), 1.5f);
    EXPECT_EQ(this->stored(1452), 6.0f);
    ASSERT_TRUE(m.setParameterBool(4, true));
    EXPECT_EQ(this->get(106), 2.0f);
    EXPECT_EQ(this->get(1), 3.0f);
    EXPECT_NEAR(this->info().ampValue("cleanLevel"), std::pow(0.15, 2.0 * 0.8), 1e-6);
}

// Record 2 is record 1 with its cathode capacitor; bytes the defaults do not
// name keep what a payload put there; texture and the feedback amount.
TYPED_TEST(AmpM18, DefaultsAndFeedbackAmount) {
    this->prepared();
    korTestEngine engine(48000.0f);
    auto fresh = korMakeSeededAmp<TypeParam>("amp_m18", &engine);
    std::vector<uint8_t> p = korPayloadOf(*fresh);
    for (int32_t i = 0; i < 180; ++i) {
        if (i >= 92 && i < 96) continue;
        if (i >= 124 && i < 128) continue;
        EXPECT_EQ(p[static_cast<size_t>(360 + i)], p[static_cast<size_t>(180 + i)]) << i;
    }
    EXPECT_EQ(korGetLE<float>(p.data() + 452), 0.47f);
    EXPECT_EQ(korGetLE<float>(p.data() + 272), 1.0f);
    EXPECT_EQ(korGetLE<int32_t>(p.data() + 484), 0);
    EXPECT_EQ(korGetLE<int32_t>(p.data() + 304), 2006);

    std::vector<uint8_t> used = p;
    used[2600] = 0x5a;                     // reserved tail
    korPutLE<float>(used.data() + 1456, 7.0f);  // a tone-stack component field
    korPutLE<float>(used.data() + 1444, 1.0f);  // the clean bass
    fresh->OnSetPreset(used.data(), static_cast<int32_t>(used.size()));
    fresh->OnSetPreset(nullptr, 0);
    const std::vector<uint8_t> again = korPayloadOf(*fresh);
    EXPECT_EQ(again[2600], 0x5a);
    EXPECT_EQ(korGetLE<float>(again.data() + 1456), 7.0f);
    EXPECT_EQ(korGetLE<float>(again.data() + 1444), 8.0f);

    // 8 / (scales x exp(6.5 / 8.656) x (1 + texture)) x 0.36 x coefficient.
    korAmpInfo& a = this->info();
    EXPECT_EQ(a.ampValue("scale:V3B"), 1.0);
    const double scales = a.ampValue("scale:V3A") * a.ampValue("scale:V3B") * a.ampValue("scale:Output");
    const double unit = 8.0 / (scales * 2.1189575 * 2.0) * 0.36;
    EXPECT_NEAR(a.ampFeedbackAmount(), unit, 1e-6 * unit);
    this->reprepareWith(1856, 0.0f);  // texture 0: half the divisor
    EXPECT_NEAR(a.ampFeedbackAmount(), 2.0 * unit, 2e-6 * unit);
    EXPECT_NEAR(a.ampValue("phaseBalance"), 0.082, 1e-7);
    this->reprepareWith(1852, 0.5f);
    EXPECT_NEAR(a.ampFeedbackAmount(), unit, 1e-6 * unit);
}

// The gain boost swaps the second triode and adds its shelf in the lead
// channel; the clean channel plays the same with it on or off.
TYPED_TEST(AmpM18, GainBoostHeardInTheLeadChannelOnly) {
    for (bool clean : {true, false}) {
        std::vector<double> out[2];
        for (int boost = 0; boost < 2; ++boost) {
            auto& m = this->prepared();
            m.setParameterBool(4, clean);
            m.setParameterBool(21, boost == 1);
            EXPECT_EQ(this->info().ampValue("gainBoost"), boost);
            out[boost] = this->run(4800, 220.0, 0.2);
        }
        ASSERT_GT(korRms(out[0]), 1e-5);
        if (clean) EXPECT_EQ(out[0], out[1]);
        else EXPECT_GT(std::fabs(korRmsDb(out[1]) - korRmsDb(out[0])), 0.1);
    }
}

// ---- the spring reverb ----
template <typename T>
class AmpM18Reverb : public korAmpReverbCase<T> {
protected:
    AmpM18Reverb() : korAmpReverbCase<T>("amp_m18", "Amps/M18.ewav", kImpulseAt) {}
};
TYPED_TEST_SUITE(AmpM18Reverb, Precisions);

// A unit impulse: the click's send returns one convolver block (256
// samples) late at the earliest; before that the reverb (on by default) only
// returns the amp's own faint idle transient. 0.2 or less leaves it off.
TYPED_TEST(AmpM18Reverb, SendComesBackAfterTheLatency) {
    this->writeUnit(this->dir + "Amps/M18.ewav");
    korMessageCapture boxes;
    const std::vector<double> dry = this->play(0.0f, 4096);
    EXPECT_EQ(this->value("reverbImpulse"), 1.0);
    const std::vector<double> wet = this->play(100.0f, 4096);
    EXPECT_NEAR(this->value("reverbConvolverWet"), 1.0, 1e-6);
    double early = 0.0, late = 0.0;
    for (size_t i = 0; i < dry.size(); ++i) {
        const double d = std::fabs(wet[i] - dry[i]);
        if (i < 256) early = std::fmax(early, d);
        else late = std::fmax(late, d);
    }
    std::printf("amp_m18 spring reverb: difference before the latency %.3g, after %.3g\n", early, late);
    EXPECT_GT(late, 1e-4);
    EXPECT_LT(early, 1e-3 * late);
    EXPECT_EQ(boxes.count(), 0);
    EXPECT_EQ(this->play(0.2f, 4096), dry);
}
// With the reverb playing (a unit impulse, amount 100) the amp's output is
// the same bit for bit at every host block size, in both channels: the
// reverb's returns and sends are taken in runs that end where the
// convolver's blocks end, and the amp's pieces end elsewhere.
TYPED_TEST(AmpM18Reverb, EveryBlockSizePlaysTheReverbAlike) {
    this->writeUnit(this->dir + "Amps/M18.ewav");
    std::vector<double> in = korMakeSine(4800, 220.0, 48000.0, 0.1);
    for (size_t i = 0; i < in.size(); i += 700) in[i] += 0.3;
    for (const bool clean : {true, false}) {
        std::vector<double> whole;
        for (const int32_t block : {4800, 1, 37, 64, 300}) {
            auto& m = this->prepared();
            ASSERT_TRUE(m.setParameterBool(4, clean));
            m.setParameterFloat(162, 100.0f);
            const std::vector<double> out = korRunMono<TypeParam>(m, in, block);
            if (whole.empty()) {
                whole = out;
                double late = 0.0;
                for (size_t i = 1000; i < out.size(); ++i) late = std::fmax(late, std::fabs(out[i]));
                EXPECT_GT(late, 1e-3) << "silent";
                continue;
            }
            EXPECT_EQ(this->firstDifference(whole, out), -1) << (clean ? "clean" : "lead") << ", blocks of " << block;
        }
    }
}
TYPED_TEST(AmpM18Reverb, MissingFilePlaysOnWithOneMessagePerPrepare) { this->checkMissingFile(); }
TYPED_TEST(AmpM18Reverb, ProgramNamesStayInsideTheFolder) { this->checkProgramNames(); }

}  // namespace

// Valve records: their own defaults, except the output stage's supply
// (pinned). The two-table valve stages latch one start level for both
// channels at the first sample, so a channel's output depends a little on
// the other channel's first sample.
KOR_MODULE_CONFORMANCE(AmpM18, .name = "amp_m18",
                       .golden = {{0, korGolden::Skip, 0, 1300},
                                  {1300, korGolden::Float, 480.0},
                                  {1304, korGolden::Skip, 0, 136},
                                  {1440, korGolden::Int, 2006},
                                  {1444, korGolden::Float, 8.0},
                                  {1448, korGolden::Float, 4.0},
                                  {1452, korGolden::Float, 6.0},
                                  {1460, korGolden::Int, 18},
                                  {1592, korGolden::Int, 2006},
                                  {1596, korGolden::Float, 2.0},
                                  {1600, korGolden::Float, 6.0},
                                  {1604, korGolden::Float, 4.0},
                                  {1608, korGolden::Float, 7.0},
                                  {1616, korGolden::Int, 19},
                                  {1748, korGolden::Float, 5.0},
                                  {1752, korGolden::Float, 5.0},
                                  {1756, korGolden::Int, 0},
                                  {1760, korGolden::Int, 0},
                                  {1764, korGolden::Float, 10.0},
                                  {1768, korGolden::Float, 10.0},
                                  {1772, korGolden::Int, 4},
                                  {1776, korGolden::Skip, 0, 4},
                                  {1780, korGolden::Float, 0.005},
                                  {1784, korGolden::Float, 0.0008},
                                  {1788, korGolden::Float, 15.0},
                                  {1792, korGolden::Skip, 0, 4},
                                  {1796, korGolden::Float, 0.0},
                                  {1800, korGolden::Skip, 0, 52},  // supply template 4
                                  {1852, korGolden::Float, 1.0},
                                  {1856, korGolden::Float, 1.0},
                                  {1860, korGolden::Float, 0.0},
                                  {1864, korGolden::Int, 5},
                                  {1868, korGolden::Float, 10.0},
                                  {1872, korGolden::Float, 10000.0},
                                  {1876, korGolden::Float, 0.05},
                                  {1880, korGolden::Float, 0.31},
                                  {1884, korGolden::Float, 0.0003},
                                  {1940, korGolden::Skip, 0, 8},  // diode gate defaults
                                  {1948, korGolden::Float, 5.0},
                                  {1952, korGolden::Skip, 0, 4},
                                  {1956, korGolden::Float, 0.0},
                                  {1960, korGolden::Skip, 0, 8},
                                  {1968, korGolden::Float, -3.5},
                                  {1988, korGolden::Float, 0.08},
                                  {1992, korGolden::Skip, 0, 240},  // signal bands, every band off
                                  {2232, korGolden::Int, 0x73706d41},  // "Amps/M18.ewav"
                                  {2236, korGolden::Int, 0x38314d2f},
                                  {2240, korGolden::Int, 0x6177652e},
                                  {2244, korGolden::Int, 0x76},
                                  {2488, korGolden::Int, 2006},
                                  {2492, korGolden::Int, 2006},
                                  {2496, korGolden::Float, 5.0},
                                  {2500, korGolden::Int, 0},
                                  {2508, korGolden::Float, 750.0},
                                  {2516, korGolden::Float, 330.0},
                                  {2524, korGolden::Float, 730.0}},
                       .channelsIndependent = false, .settlesToZero = false)
