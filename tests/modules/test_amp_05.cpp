// amp_05: the control laws as a table of cases (GAIN1 lowering the output
// level, DRIVE setting the phase-inverter level and the shelf, sanitised
// values stored raw), what prepare writes back (sanitised knobs, the supply
// share left as stored), the output level measured on the output, DRIVE 0
// leaving the phase inverter without input, the single-ended transformer,
// the bias-shifting triodes in the chain; the conformance suite with the
// golden default block. (Identity, the tweak list and the double first stage
// are among the amps' shared cases in test_amps.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/korAmpCase.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

template <typename T>
class Amp05 : public korAmpCase<T> {
protected:
    Amp05() : korAmpCase<T>("amp_05") {}
    korAmpInfo& info() { return korAmpInfoOf(*this->module); }
    float stored(int32_t offset) { return korGetLE<float>(korPayloadOf(*this->module).data() + offset); }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Amp05, Precisions);

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLowest = -3.4028235e38f;

TYPED_TEST(Amp05, ControlLaws) {
    this->prepared();
    korAmpInfo& a = this->info();
    // After the default prepare: the pot at share 0.1, DRIVE 4.
    EXPECT_NEAR(a.ampValue("pot.mix"), 0.1, 1e-6);
    EXPECT_NEAR(a.ampValue("driveGain"), 0.4, 1e-6);
    EXPECT_NEAR(a.ampValue("driveShelf.gain"), 10.0, 1e-6);
    EXPECT_NEAR(a.ampValue("driveShelf.hz"), 230.0, 1e-4);
    EXPECT_NEAR(a.ampOutputGain(), 0.0117045, 1e-7);

    struct Set {
        int32_t id;
        float value;
    };
    const struct {
        std::vector<Set> sets;  // on a freshly prepared module, in order
        const char* what;       // "" = the output gain
        double expected, tolerance;
    } cases[] = {
        {{{248, 0.0f}}, "", 0.0117045, 1e-7},
        {{{248, 0.0f}, {106, 10.0f}}, "", 0.0087684, 1e-7},
        {{{106, 10.0f}}, "pot.mix", 1.0, 1e-6},
        {{{106, 0.0f}}, "pot.mix", 0.01, 1e-6},
        {{{106, 0.0f}, {248, 32.0f}}, "", 0.62995, 1e-5},
        {{{106, 10.0f}, {248, -32.0f}}, "", 0.00021747, 1e-8},
        {{{248, 8.656f}}, "", 0.0117045 * std::exp(1.0), 1e-6},
        {{{248, kLowest}}, "", 0.0, 0.0},
        {{{248, std::nanf("")}}, "", std::exp((0.5 - 38.5) / 8.656), 1e-7},
        {{{23, 0.0f}}, "driveGain", 0.0, 0.0},
        {{{23, 0.0f}}, "driveShelf.gain", 12.0, 1e-6},
        {{{23, 10.0f}}, "driveGain", 1.0, 1e-6},
        {{{23, 10.0f}}, "driveShelf.gain", 7.0, 1e-6},
        {{{23, kInf}}, "driveGain", 0.05, 1e-7},
        {{{23, kInf}}, "driveShelf.gain", 11.75, 1e-6},
        {{{23, 10.0f}}, "", 0.0117045, 1e-7},  // DRIVE re-applies the output level, GAIN1 unchanged
    };
    for (const auto& c : cases) {
        std::string trace;
        for (const Set& s : c.sets) trace += std::to_string(s.id) + "=" + std::to_string(s.value) + " ";
        SCOPED_TRACE(trace + c.what);
        this->prepared();
        for (const Set& s : c.sets) ASSERT_TRUE(this->module->setParameterFloat(s.id, s.value));
        korAmpInfo& b = this->info();
        const double v = *c.what ? b.ampValue(c.what) : b.ampOutputGain();
        EXPECT_NEAR(v, c.expected, c.tolerance);
    }

    // Raw values are stored, answers are sanitised; 1 and 244 are one knob.
    this->prepared();
    ASSERT_TRUE(this->module->setParameterFloat(23, kInf));
    EXPECT_EQ(this->stored(724), kInf);
    float f = 0.0f;
    EXPECT_TRUE(this->module->getParameterFloat(23, &f));
    EXPECT_EQ(f, 0.5f);
    for (int32_t id : {1, 244}) {
        this->prepared();
        ASSERT_TRUE(this->module->setParameterFloat(id, 7.5f));
        EXPECT_EQ(this->stored(728), 7.5f) << id;
        EXPECT_TRUE(this->module->getParameterFloat(1, &f));
        EXPECT_EQ(f, 7.5f);
        EXPECT_TRUE(this->module->getParameterFloat(244, &f));
        EXPECT_EQ(f, 7.5f);
    }
    for (int32_t id : {2, 245}) {
        this->prepared();
        ASSERT_TRUE(this->module->setParameterFloat(id, 2.5f));
        EXPECT_EQ(this->stored(732), 2.5f) << id;
    }
    f = 123.0f;
    EXPECT_FALSE(this->module->getParameterFloat(107, &f));
    EXPECT_EQ(f, 123.0f);
    EXPECT_FALSE(this->module->setParameterFloat(107, 1.0f));
}

// Prepare stores the knobs it re-applies sanitised and leaves every valve
// record's supply share at the 0.75 the defaults wrote.
TYPED_TEST(Amp05, PrepareWritesBackSanitisedKnobsOnly) {
    this->prepared();
    const std::vector<uint8_t> fresh = korPayloadOf(*this->module);
    for (int32_t at : {4, 184, 364, 544, 876, 1056, 1236}) EXPECT_EQ(korGetLE<float>(fresh.data() + at + 36), 0.75f) << at;
    this->reprepareWith(0, kInf);
    this->reprepareWith(724, std::numeric_limits<float>::denorm_min());
    const std::vector<uint8_t> after = korPayloadOf(*this->module);
    EXPECT_EQ(korGetLE<float>(after.data() + 0), 0.5f);
    EXPECT_EQ(korGetLE<float>(after.data() + 724), 0.0f);
    EXPECT_NEAR(this->info().ampValue("pot.mix"), std::pow(0.1, 2.0 * (1.0 - 0.05)), 1e-6);
    EXPECT_EQ(this->info().ampValue("driveGain"), 0.0);
    // Everything else is as the defaults wrote it.
    for (size_t i = 0; i < fresh.size(); ++i) {
        if ((i >= 0 && i < 4) || (i >= 724 && i < 728)) continue;
        EXPECT_EQ(after[i], fresh[i]) << i;
    }
}

// Measured: raising the output level by 8.656 dB multiplies the output by e;
// GAIN1 10 against 5 lowers the final gain by 2.5 dB while the pot opens.
TYPED_TEST(Amp05, OutputLevelOnTheOutput) {
    this->prepared();
    const std::vector<double> base = this->run(4800, 220.0, 0.2);
    this->prepared();
    this->module->setParameterFloat(248, 8.656f);
    const std::vector<double> up = this->run(4800, 220.0, 0.2);
    const double rb = korRms(base), ru = korRms(up);
    ASSERT_GT(rb, 1e-6);
    EXPECT_NEAR(ru / rb, std::exp(1.0), 1e-4);
    for (size_t i = 0; i < base.size(); i += 97) EXPECT_NEAR(up[i], base[i] * std::exp(1.0), 1e-4 * rb + 1e-9) << i;
}

// DRIVE 0: the phase inverter gets exactly 0 for every sample, so the output
// is what the power stage, shelf and transformer make of silence, whatever
// the input (bit-identical to silence in). The feedback value stays 0.
TYPED_TEST(Amp05, DriveZeroLeavesThePhaseInverterWithoutInput) {
    for (double level : {0.0, 0.5}) {
        this->prepared();
        this->module->setParameterFloat(23, 0.0f);
        korTestBuffers<TypeParam> buf(4800);
        buf.sine(0, 330.0, 48000.0, level);
        this->module->process(buf.get(), 4800, 1);
        EXPECT_EQ(this->info().ampValue("piInput"), 0.0);
        EXPECT_EQ(this->info().ampValue("feedback0"), 0.0);
        static std::vector<double> silent;
        std::vector<double> out;
        for (int32_t i = 0; i < 4800; ++i) out.push_back(static_cast<double>(buf.at(0, i)));
        if (level == 0.0) silent = out;
        else EXPECT_EQ(out, silent);
    }
    // With DRIVE the same signal is heard.
    this->prepared();
    EXPECT_GT(korRms(this->run(4800, 330.0, 0.5)), 1e-4);
    EXPECT_NE(this->info().ampValue("piInput"), 0.0);
}

// The bias-shifting triodes start at rest, take up a shift under a hard
// drive (gain and drive up), which decays in silence; the transformer is
// single-ended exactly for configuration 3.
TYPED_TEST(Amp05, BiasShiftAndSingleEndedTransformer) {
    this->prepared();
    EXPECT_EQ(this->info().ampValue("shift2") + this->info().ampValue("shift3"), 0.0);
    for (int32_t id : {106, 23}) ASSERT_TRUE(this->module->setParameterFloat(id, 10.0f));
    this->run(9600, 110.0, 1.0);
    const double shift = this->info().ampValue("shift2") + this->info().ampValue("shift3");
    EXPECT_GT(shift, 0.0);
    this->run(48000, 110.0, 0.0);
    EXPECT_LT(this->info().ampValue("shift2") + this->info().ampValue("shift3"), 0.01 * shift);

    this->prepared();
    const double pushPull = this->info().ampValue("transformer.scale");
    for (int32_t configuration : {0, 2, 3}) {
        this->reprepareWith(1236 + 60, configuration);
        EXPECT_NEAR(this->info().ampValue("transformer.scale"), configuration == 3 ? 20.0 * pushPull : pushPull,
                    1e-6 * pushPull)
            << configuration;
    }
}

// Two channels are independent: a signal on channel 0 and silence on
// channel 1 leave channel 1's supply where silence leaves it.
TYPED_TEST(Amp05, StereoChannelsKeepTheirOwnSupply) {
    double quiet = 0.0;
    for (double level : {0.0, 0.9}) {
        this->prepared();
        korTestBuffers<TypeParam> buf(4800);
        buf.sine(0, 110.0, 48000.0, level);
        this->module->process(buf.get(), 4800, 2);
        if (level == 0.0) {
            quiet = this->info().ampValue("supply1");
            EXPECT_EQ(this->info().ampValue("supply0"), quiet);
        } else {
            EXPECT_EQ(this->info().ampValue("supply1"), quiet);
            EXPECT_LT(this->info().ampValue("supply0"), quiet);
        }
    }
}

}  // namespace

// The first triode and the long-tailed pair (the plain two-table step) latch
// one start level for both channels at the first sample, so a channel's
// output depends a little on the other channel's first sample; silence dies
// away (the bias-shift triodes have no start level to take off).
KOR_MODULE_CONFORMANCE(Amp05, .name = "amp_05",
                       .golden = {{0, korGolden::Float, 5.0},
                                  {4, korGolden::Skip, 0, 40},  // "Input stage" (one-table defaults)
                                  {44, korGolden::Float, 310.0},
                                  {48, korGolden::Skip, 0, 136},
                                  {184, korGolden::Skip, 0, 540},  // the three triodes
                                  {724, korGolden::Float, 4.0},
                                  {728, korGolden::Float, 5.0},
                                  {732, korGolden::Float, 5.0},
                                  {736, korGolden::Float, 5.0},
                                  {740, korGolden::Float, 0.0},
                                  {744, korGolden::Int, 1},
                                  {876, korGolden::Skip, 0, 360},  // the long-tailed pair
                                  {1236, korGolden::Int, 8},
                                  {1240, korGolden::Skip, 0, 56},
                                  {1296, korGolden::Int, 2},
                                  {1300, korGolden::Skip, 0, 116},
                                  {1416, korGolden::Int, 2},
                                  {1420, korGolden::Skip, 0, 76},  // supply template 2
                                  {1496, korGolden::Int, 5},
                                  {1500, korGolden::Float, 10.0},
                                  {1504, korGolden::Float, 12000.0},
                                  {1508, korGolden::Float, 0.05},
                                  {1512, korGolden::Float, -1.0},
                                  {1516, korGolden::Float, 0.0003},
                                  {1572, korGolden::Float, 0.0},
                                  {1576, korGolden::Float, 1.0},
                                  {1580, korGolden::Skip, 0, 240}},  // signal bands, every band off
                       .channelsIndependent = false, .settlesToZero = false)
