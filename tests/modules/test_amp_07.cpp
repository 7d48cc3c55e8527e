// amp_07 in both precisions: the mode ids (true selects, false changes
// nothing) and the knobs kept once for modes 0..2 and once for 3..4, as a
// table; the output and feedback laws; measured: modes 2 and 3 leave no
// feedback, the clean mode runs its own stages while the others keep their
// state, the fade-in per channel, a non-finite input sample entering as
// silence, the output level as a factor; the tweak list; the conformance
// suite with the golden default block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kit/korGuiStandIns.h"
#include "kit/korModuleConformance.h"
#include "modules/amp/korAmp07Record.h"
#include "modules/korAmpModuleFixture.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

template <typename T>
class Amp07 : public korAmpModuleFixture<T> {
protected:
    Ux_miscCoreAccess& make(const std::vector<uint8_t>* payload = nullptr) {
        return korAmpModuleFixture<T>::make("amp_07", 48000.0f, payload);
    }
    // The mode the five mode ids report (-1: none or several).
    int reportedMode() {
        int found = -1, count = 0;
        const int32_t ids[] = {180, 181, 182, 183, 198};
        for (int m = 0; m < 5; ++m)
            if (this->getB(ids[m])) found = m, ++count;
        return count == 1 ? found : -1;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Amp07, Precisions);

TYPED_TEST(Amp07, ModesAndChannelKnobs) {
    auto& m = this->make();
    EXPECT_EQ(this->reportedMode(), 2);
    const struct {
        int32_t id;
        bool b;
        int mode;
    } steps[] = {{180, true, 0}, {181, false, 0}, {198, true, 4}, {182, false, 4},
                 {181, true, 1}, {183, true, 3},  {182, true, 2}};
    for (const auto& s : steps) {
        m.setParameterBool(s.id, s.b);
        EXPECT_EQ(this->reportedMode(), s.mode) << s.id << " " << s.b;
        EXPECT_EQ(this->value("mode"), s.mode);
        EXPECT_EQ(korGetLE<int32_t>(this->payload().data() + 1580), s.mode);
    }
    // Knobs: one set for OR (mode 2 now), one for RED.
    const struct {
        int32_t id, orField, redField;
        const char* orValue;
        const char* redValue;
    } knobs[] = {{106, 4, 0, "gainOrMix", "gainRedMix"},
                 {23, 1572, 1576, "driveOr", "driveRed"},
                 {244, 1268, 1416, "orBass", "redBass"},
                 {1, 1268, 1416, "orBass", "redBass"},
                 {199, 1564, 1568, nullptr, nullptr},
                 {247, 1564, 1568, nullptr, nullptr}};
    for (const auto& k : knobs) {
        SCOPED_TRACE(k.id);
        m.setParameterBool(182, true);
        m.setParameterFloat(k.id, 3.0f);
        m.setParameterBool(183, true);
        m.setParameterFloat(k.id, 8.0f);
        EXPECT_EQ(this->getF(k.id), 8.0f);
        EXPECT_EQ(korGetLE<float>(this->payload().data() + k.orField), 3.0f);
        EXPECT_EQ(korGetLE<float>(this->payload().data() + k.redField), 8.0f);
        if (k.orValue) {
            const double red = this->value(k.redValue);
            m.setParameterBool(180, true);
            EXPECT_EQ(this->getF(k.id), 3.0f);
            EXPECT_EQ(this->value(k.redValue), red);  // the other set stays
        }
    }
    // The drive of modes 0..2 serves the clean network too; 0..10 is held.
    m.setParameterBool(181, true);
    m.setParameterFloat(23, 10.0f);
    EXPECT_NEAR(this->value("driveOr"), 1.0, 1e-6);
    m.setParameterFloat(23, 1e30f);
    EXPECT_NEAR(this->value("driveOr"), 1.0, 1e-6);
    EXPECT_TRUE(std::isfinite(this->value("driveClean")));
}

TYPED_TEST(Amp07, OutputAndFeedbackLaws) {
    auto& m = this->make();
    EXPECT_NEAR(this->outputGain() * 4.0, 0.0069593, 1e-7);
    m.setParameterFloat(28, 55.0f);
    EXPECT_NEAR(this->outputGain(), 1.0, 1e-6);
    EXPECT_EQ(this->getF(248), 55.0f);
    m.setParameterFloat(248, -3.4028235e38f);
    EXPECT_EQ(this->outputGain(), 0.0);
    const double one = this->info().ampFeedbackAmount();
    EXPECT_GT(one, 0.0);
    const std::vector<uint8_t> two = this->template with<float>(2284, 2.0f);
    this->make(&two);
    EXPECT_DOUBLE_EQ(this->info().ampFeedbackAmount(), 2.0 * one);
}

// Modes 2 and 3 carry no feedback: the value handed on is exactly 0 after
// every sample; the others feed back.
TYPED_TEST(Amp07, FeedbackPerModeMeasured) {
    auto& m = this->make();
    const int32_t ids[] = {180, 181, 182, 183, 198};
    for (int mode : {0, 2, 1, 3, 4, 2}) {
        SCOPED_TRACE(mode);
        m.setParameterBool(ids[mode], true);
        for (int block = 0; block < 8; ++block) {
            this->output(600, 220.0, 0.5);
            if (mode == 2 || mode == 3) {
                ASSERT_EQ(this->value("feedback0"), 0.0) << block;
            }
        }
        if (mode != 2 && mode != 3) {
            EXPECT_NE(this->value("feedback0"), 0.0);
        }
    }
}

// The clean mode runs its own first, second and fourth stages; the normal
// ones keep their state meanwhile, and the other way round.
TYPED_TEST(Amp07, CleanStagesRouted) {
    auto& m = this->make();
    for (bool clean : {true, false, true}) {
        m.setParameterBool(clean ? 181 : 180, true);
        const char* idle = clean ? "hash:normal" : "hash:clean";
        const char* busy = clean ? "hash:clean" : "hash:normal";
        const double idleBefore = this->value(idle), busyBefore = this->value(busy);
        this->run(1024);
        EXPECT_EQ(this->value(idle), idleBefore) << clean;
        EXPECT_NE(this->value(busy), busyBefore) << clean;
    }
    // RED modes use the RED gain network and tone stack only.
    m.setParameterBool(183, true);
    const double orBefore = this->value("hash:or");
    this->run(1024);
    EXPECT_EQ(this->value("hash:or"), orBefore);
}

// The fade-in: each channel rises by 0.001 per sample from prepare, so a
// stereo block gives both channels the same ramp (and identical signals the
// same output); it holds once at 1.
TYPED_TEST(Amp07, FadeInPerChannel) {
    using T = TypeParam;
    auto& m = this->make();
    korTestBuffers<T> buf(512);
    buf.sine(0, 220.0, 48000.0, 0.3);
    buf.sine(1, 220.0, 48000.0, 0.3);
    m.process(buf.get(), 512, 2);
    EXPECT_NEAR(this->value("ramp0"), 0.512, 1e-4);
    EXPECT_EQ(this->value("ramp1"), this->value("ramp0"));
    for (int32_t i = 0; i < 512; ++i) ASSERT_EQ(buf.at(0, i), buf.at(1, i)) << i;
    m.process(buf.get(), 512, 2);
    m.process(buf.get(), 512, 2);
    EXPECT_GE(this->value("ramp0"), 1.0);
    EXPECT_LT(this->value("ramp0"), 1.0011);
    const double held = this->value("ramp0");
    m.process(buf.get(), 512, 2);
    EXPECT_EQ(this->value("ramp0"), held);
    // A fresh prepare starts the ramp again.
    m.unprepare();
    m.prepare();
    EXPECT_EQ(this->value("ramp0"), 0.0);
}

// One non-finite input sample enters as silence: the output equals that of
// the same signal with a 0 in its place, and stays finite.
TYPED_TEST(Amp07, NonFiniteInputEntersAsSilence) {
    using T = TypeParam;
    for (T bad : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                  -std::numeric_limits<T>::infinity()}) {
        std::vector<std::vector<T>> outs;
        for (int pass = 0; pass < 2; ++pass) {
            auto& m = this->make();
            m.setParameterBool(198, true);  // with feedback
            korTestBuffers<T> buf(4096);
            buf.sine(0, 220.0, 48000.0, 0.4);
            buf.at(0, 1500) = pass ? bad : T(0);
            m.process(buf.get(), 4096, 1);
            outs.push_back(buf.copy(0));
        }
        for (size_t i = 0; i < outs[0].size(); ++i) {
            ASSERT_TRUE(std::isfinite(outs[1][i])) << i;
            ASSERT_EQ(outs[0][i], outs[1][i]) << i;
        }
        EXPECT_TRUE(std::isfinite(this->value("feedback0")));
    }
}

// +8.656 dB of output level is a factor of about e on every sample.
TYPED_TEST(Amp07, OutputLevelMeasured) {
    this->make();
    const std::vector<double> base = this->output(3000, 220.0, 0.3);
    const std::vector<uint8_t> up = this->template with<float>(2204, 8.656f);
    this->make(&up);
    const std::vector<double> louder = this->output(3000, 220.0, 0.3);
    const double e = std::exp(static_cast<double>(8.656f) / KOR_DB_DIVISOR);
    double peak = 0.0;
    for (size_t i = 0; i < base.size(); ++i) {
        ASSERT_NEAR(louder[i], base[i] * e, 1e-6 * std::fabs(base[i]) + 1e-12) << i;
        peak = std::max(peak, std::fabs(base[i]));
    }
    EXPECT_GT(peak, 1e-4);
}

TYPED_TEST(Amp07, TweakList) {
    this->make();
    const std::vector<std::string> expected = {
        "tube:First stage@0", "tube:First stage (clean)@0", "tube:Second stage@1", "tube:Second stage (clean)@1",
        "tube:Third stage@2", "tube:Fourth stage@3", "tube:Fourth stage (clean)@3", "tonestack:Tonestack (OR)@4",
        "tonestack:Tonestack (RED)@4", "tube:LTP (Positive input)@5", "tube:LTP (Negative input)@5",
        "tube:Output stage@6", "powersupply:Power supply@-1", "transformer:Output transformer@-1",
        "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@7"};
    EXPECT_EQ(this->tweakRows({8, 188, 368, 548, 728, 908, 1088, 1584, 1764, 1944}), expected);
}

}  // namespace

// The valve stages start with a decaying transient after set-up and latch
// their idle point from the first channel that runs, as in the other amps
// with two-table stages.
KOR_MODULE_CONFORMANCE(Amp07, .name = "amp_07",
                       .golden = {{0, korGolden::Float, 5.0},
                                  {4, korGolden::Float, 5.0},
                                  {8, korGolden::Skip, 0, 1260},  // seven valve records, type defaults
                                  {1268, korGolden::Float, 5.0},
                                  {1272, korGolden::Float, 5.0},
                                  {1276, korGolden::Float, 5.0},
                                  {1284, korGolden::Int, 5},
                                  {1416, korGolden::Float, 5.0},
                                  {1420, korGolden::Float, 5.0},
                                  {1424, korGolden::Float, 5.0},
                                  {1432, korGolden::Int, 6},
                                  {1564, korGolden::Float, 5.0},
                                  {1568, korGolden::Float, 5.0},
                                  {1572, korGolden::Float, 5.0},
                                  {1576, korGolden::Float, 5.0},
                                  {1580, korGolden::Int, 2},
                                  {1584, korGolden::Skip, 0, 540},  // phase inverter and output valves
                                  {2124, korGolden::Skip, 0, 80},   // supply template 4
                                  {2204, korGolden::Float, 0.0},
                                  {2208, korGolden::Skip, 0, 76},  // transformer, matching 5
                                  {2284, korGolden::Float, 1.0},
                                  {2288, korGolden::Skip, 0, 244}},  // signal stage defaults
                       .channelsIndependent = false, .settlesToZero = false)
