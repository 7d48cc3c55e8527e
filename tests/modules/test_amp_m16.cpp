// amp_m16: the pot tables and the control laws as tables of cases; the
// defaults (record 3 a copy of record 2 but its plate load, the impulse
// record, tone stack, transformer, supply); payloads never copied past the
// record; the supply section the supply does not run holding level 1; the
// spring reverb measured against a unit-impulse file (amount 0 bit-identical
// to the dry chain, the send back no earlier than one convolver block, the
// convolver kept across prepares, a missing file, names that would leave the
// folder); the tweak list; silence from a fresh prepare; the conformance
// suite with the golden default block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/amp/korM16Record.h"
#include "modules/korAmpCase.h"
#include "modules/korAmpReverbCase.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kMixAt = 1484 + 264;

template <typename T>
class AmpM16 : public korAmpCase<T> {
protected:
    AmpM16() : korAmpCase<T>("amp_m16") {}
    korAmpInfo& info() { return korAmpInfoOf(*this->module); }
    double value(const char* name) { return info().ampValue(name); }
    float getF(int32_t id) {
        float v = -12345.0f;
        this->module->getParameterFloat(id, &v);
        return v;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM16, Precisions);

// F0/F1 the gain pot's sections, F2/F3 the volume pot's.
TYPED_TEST(AmpM16, PotTables) {
    auto& m = this->prepared();
    // The stored 7.0: position 0.01^0.3, between the points 0.5 and 0.25.
    const double p7 = std::pow(0.01, 0.3);
    EXPECT_NEAR(this->value("gainPosition"), p7, 1e-9);
    const double t7 = (p7 - 0.25) / 0.25;
    EXPECT_NEAR(this->value("F0.levelDb"), t7 * -13.56 + (1 - t7) * -19.066, 1e-3);
    const double pInf = std::pow(0.01, 0.95);  // an infinite knob counts as 0.5
    const double tInf = (pInf - 0.01) / 0.01;
    const struct {
        int32_t id;
        float knob;
        const char* what;
        double expected;
        double tolerance;
    } cases[] = {
        {0, 10.0f, "F0.levelDb", -5.709, 1e-3},   {0, 10.0f, "F0.hz", 257.428, 1e-3},
        {0, 10.0f, "F0.gain", -0.927, 1e-5},       {0, 10.0f, "F1.hz", 30.896, 1e-3},
        {0, 10.0f, "F1.gain", 1.043, 1e-5},        {0, 5.0f, "F0.levelDb", -26.219, 1e-3},
        {0, 5.0f, "gainPosition", 0.1, 1e-9},      {0, 5.0f, "F1.gain", 6.591, 1e-5},
        {0, 0.0f, "F0.levelDb", -45.466, 1e-3},    {0, 0.0f, "F1.hz", 21.033, 1e-3},
        {0, 0.0f, "F1.gain", 6.89, 1e-5},          {0, 0.0f, "F0.gain", -0.592, 1e-5},
        {0, 15.0f, "F0.levelDb", -5.709, 1e-3},    {0, -3.0f, "F0.levelDb", -45.466, 1e-3},
        {0, kInf, "F0.levelDb", tInf * -39.535 + (1 - tInf) * -45.466, 1e-3},
        {23, 10.0f, "F2.levelDb", 0.146, 1e-3},    {23, 10.0f, "F2.hz", 277.254, 1e-3},
        {23, 10.0f, "F2.gain", -1.043, 1e-5},      {23, 10.0f, "F3.hz", 14.678, 1e-3},
        {23, 10.0f, "F3.gain", 4.847, 1e-5},       {23, 5.0f, "F2.levelDb", -19.838, 1e-3},
        {23, 0.0f, "F2.levelDb", -39.822, 1e-3},   {23, 0.0f, "volumePosition", 0.01, 1e-9},
        // the volume knob redesigns both pots, the gain pot from its stored knob
        {23, 0.0f, "F0.levelDb", tInf * -39.535 + (1 - tInf) * -45.466, 1e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.knob) + " " + c.what);
        ASSERT_TRUE(m.setParameterFloat(c.id, c.knob));
        EXPECT_NEAR(this->value(c.what), c.expected, c.tolerance);
    }
    // The gain knob is stored as given and read back sanitised.
    EXPECT_EQ(korGetLE<float>(korPayloadOf(m).data() + 1476), kInf);
    EXPECT_EQ(this->getF(0), 0.5f);
    ASSERT_TRUE(m.setParameterFloat(23, 7.5f));
    EXPECT_EQ(this->getF(23), 7.5f);
}

TYPED_TEST(AmpM16, ToneAndReverbControls) {
    auto& m = this->prepared();
    ASSERT_TRUE(m.setParameterFloat(244, kInf));
    EXPECT_EQ(korGetLE<float>(korPayloadOf(m).data() + 900), kInf);
    EXPECT_EQ(this->value("bass"), 0.5);
    EXPECT_EQ(this->getF(244), 0.5f);
    // Reverb amount 0..100, stored / 10, wet 0.09^(1 - amount / 100), on above
    // a stored 0.02.
    const struct {
        float amount;
        float stored;
        double wet;
        bool on;
        float reads;
    } cases[] = {
        {100.0f, 10.0f, 1.0, true, 100.0f},   {0.0f, 0.0f, 0.09, false, 0.0f},
        {1.0f, 0.1f, std::pow(0.09, 0.99), true, 1.0f}, {50.0f, 5.0f, 0.3, true, 50.0f},
        {0.2f, 0.02f, std::pow(0.09, 0.998), false, 0.2f}, {150.0f, 15.0f, 1.0, true, 150.0f},
        {-10.0f, -1.0f, 0.09, false, -10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        ASSERT_TRUE(m.setParameterFloat(162, c.amount));
        EXPECT_EQ(korGetLE<float>(korPayloadOf(m).data() + kMixAt), c.stored);
        EXPECT_NEAR(this->value("reverbWet"), c.wet, 1e-6);
        EXPECT_EQ(this->value("reverbOn"), c.on ? 1.0 : 0.0);
        if (c.on) {
            EXPECT_NEAR(this->value("reverbConvolverWet"), c.wet, 1e-6);
        }
        EXPECT_NEAR(this->getF(162), c.reads, 1e-5);
    }
    this->expectUnknownIds({1, 4, 28, 106, 247});
}

// Every id the panel sends is set and read back as sent.
TYPED_TEST(AmpM16, PanelIdsAnswered) {
    this->prepared();
    this->expectPanelFloats({0, 23, 162, 244, 245, 246});
}

// Before the first prepare the amount is stored and touches no convolver.
TYPED_TEST(AmpM16, ReverbAmountBeforeThePrepare) {
    korTestEngine engine(48000.0f);
    auto m = korMakeSeededAmp<TypeParam>("amp_m16", &engine);
    ASSERT_TRUE(m->setParameterFloat(162, 100.0f));
    EXPECT_EQ(korGetLE<float>(korPayloadOf(*m).data() + kMixAt), 10.0f);
    EXPECT_EQ(korAmpInfoOf(*m).ampValue("reverbObject"), 0.0);
    EXPECT_EQ(korAmpInfoOf(*m).ampValue("reverbOn"), 0.0);
}

TYPED_TEST(AmpM16, Defaults) {
    korTestEngine engine(48000.0f);
    auto m = korMakeSeededAmp<TypeParam>("amp_m16", &engine);
    const std::vector<uint8_t> p = korPayloadOf(*m);
    ASSERT_EQ(p.size(), 1948u);
    // Record 3 is record 2 with the plate load 82 instead of 100.
    korcTubeSettings r2, r3;
    std::memcpy(&r2, p.data() + 360, 180);
    std::memcpy(&r3, p.data() + 540, 180);
    EXPECT_EQ(r2.plateLoad, 100.0f);
    EXPECT_EQ(r3.plateLoad, 82.0f);
    r3.plateLoad = 100.0f;
    EXPECT_EQ(std::memcmp(&r2, &r3, 180), 0);
    struct Field {
        int32_t at;
        double value;
        bool isInt;
    };
    const Field fields[] = {
        // V1, V2 (one-table 12AX7)
        {0, 1, true}, {24, 33, false}, {40, 160, false}, {88, 1.5, false}, {92, 1.0, false}, {96, 100, false},
        {112, 68, false}, {152, 35, true},
        {180 + 24, 1, false}, {180 + 40, 160, false}, {180 + 88, 0.82, false}, {180 + 112, 200, false},
        // phase inverter (two-table 12AX7)
        {360, 1, true}, {360 + 24, 15, false}, {360 + 40, 223, false}, {360 + 88, 0.82, false},
        {360 + 112, 1, false}, {360 + 124, 2006, true}, {540 + 124, 2006, true},
        // power pair
        {720, 8, true}, {720 + 40, 305, false}, {720 + 56, 1.0, false}, {720 + 60, 2, true}, {720 + 88, 0.1, false},
        {720 + 92, 50, false}, {720 + 96, 4.0, false}, {720 + 112, 8.2, false},
        // tone stack, supply (template 1, three sections), transformer, signal stage, knobs
        {900, 7, false}, {904, 7, false}, {908, 7, false}, {916, 29, true}, {1048 + 72, 3, true},
        {1156, 5, true}, {1160, 10, false}, {1164, 14000, false}, {1168, 0.05, false}, {1172, 0.5, false},
        {1176, 0.0003, false}, {1232, 1.0, false}, {1476, 7, false}, {1480, 7, false},
        // impulse record: flags, dry, flat equaliser at its frequencies
        {1740, 2006, true}, {1744, 2006, true}, {1748, 0, false}, {1752, 0, true}, {1760, 750, false},
        {1768, 330, false}, {1776, 730, false},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.at);
        if (f.isInt)
            EXPECT_EQ(korGetLE<int32_t>(p.data() + f.at), static_cast<int32_t>(f.value));
        else
            EXPECT_EQ(korGetLE<float>(p.data() + f.at), static_cast<float>(f.value));
    }
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 1484), "Amps/M16 spring.ewav");
    for (size_t i = 912; i < 1048; ++i) {
        if (i < 916 || i >= 920) {
            EXPECT_EQ(p[i], 0) << i;  // the rest of the tone record
        }
    }
    EXPECT_EQ(m->getDefaultCabinet(), "Dunmor Collection/M16 1x12 combo/Mic B 2ft/Cone (b).ewav");
}

// A payload is copied up to the record's end and no further; a shorter one
// replaces its own length only.
TYPED_TEST(AmpM16, PayloadsStayInsideTheRecord) {
    korTestEngine engine(48000.0f);
    auto m = korMakeSeededAmp<TypeParam>("amp_m16", &engine);
    const std::vector<uint8_t> fresh = korPayloadOf(*m);
    std::vector<uint8_t> big(4000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + 3);
    EXPECT_EQ(m->OnSetPreset(big.data(), 1000), 1);
    std::vector<uint8_t> p = korPayloadOf(*m);
    EXPECT_TRUE(std::equal(p.begin(), p.begin() + 1000, big.begin()));
    EXPECT_TRUE(std::equal(p.begin() + 1000, p.end(), fresh.begin() + 1000));
    EXPECT_EQ(m->OnSetPreset(big.data(), static_cast<int32_t>(big.size())), 1);
    p = korPayloadOf(*m);
    ASSERT_EQ(p.size(), 1948u);
    EXPECT_TRUE(std::equal(p.begin(), p.end(), big.begin()));
    // A random record still prepares and plays finite samples.
    m->resetChannelMode();
    m->prepare();
    korTestBuffers<TypeParam> buf(4800);
    buf.sine(0, 220.0, 48000.0, 0.5);
    m->process(buf.get(), 4800, 1);
    for (int32_t i = 0; i < 4800; ++i) ASSERT_TRUE(std::isfinite(static_cast<double>(buf.at(0, i)))) << i;
}

// The gain triode reads supply section 3. With the default three sections
// it never runs: its factor is exactly 1 while the sections that run sag;
// a record with four sections lets it sag too.
TYPED_TEST(AmpM16, SectionTheSupplyDoesNotRunHoldsLevelOne) {
    for (int32_t count : {3, 4}) {
        SCOPED_TRACE(count);
        auto& m = this->prepared();
        m.setParameterFloat(0, 10.0f);
        m.setParameterFloat(23, 10.0f);
        if (count != 3) this->reprepareWith(1048 + 72, count);
        this->run(24000, 220.0, 0.8);
        EXPECT_LT(this->value("supplyFactor1"), 0.999);
        EXPECT_LT(this->value("supplyFactor2"), 0.999);
        if (count == 3)
            EXPECT_EQ(this->value("supplyFactor3"), 1.0);
        else
            EXPECT_LT(this->value("supplyFactor3"), 0.999);
    }
}

// Eleven entries; the two phase-inverter halves share a
// column, every other entry before the supply ends its own.
TYPED_TEST(AmpM16, TweakList) {
    auto& m = this->prepared();
    korTweakRecorder d;
    EXPECT_EQ(m.OnCreateTweakComponents(&d), 1);
    std::vector<std::string> rows;
    for (const auto& e : d.entries) rows.push_back(e.kind + ":" + e.label + "@" + std::to_string(e.column));
    const std::vector<std::string> expected = {
        "tube:Input stage (V1)@0", "tube:Gain stage (V2)@1", "picture:@2", "tonestack:Tonestack@3", "picture:@4",
        "tube:Phase inverter (P)@5", "tube:Phase inverter (N)@5", "tube:Power tubes@6",
        "powersupply35:Power supply@-1", "transformer:Output transformer@-1", "signalio:Signal input / output@7"};
    EXPECT_EQ(rows, expected);
    const auto tubes = d.ofKind("tube");
    ASSERT_EQ(tubes.size(), 5u);
    for (size_t i = 0; i < tubes.size(); ++i) {
        EXPECT_NE(tubes[i].pLive, nullptr) << i;
        static_cast<korcTubeSettings*>(tubes[i].pStruct)->vpp = 123.0f;
        EXPECT_EQ(korGetLE<float>(korPayloadOf(m).data() + 180 * i + 40), 123.0f) << i;
    }
    for (const auto& e : d.ofKind("picture")) EXPECT_EQ(e.image, "tweak_arrow_right.png");
}

// Silence into a freshly prepared amp: the sectioned supply finishes the
// last per cent of its pre-charge within the first half second, then the
// start dies away.
TYPED_TEST(AmpM16, SilenceFromPrepareDiesAway) {
    this->prepared();
    this->expectStartDiesAway();
}

// ---- the spring reverb ----
template <typename T>
class AmpM16Reverb : public korAmpReverbCase<T> {
protected:
    AmpM16Reverb() : korAmpReverbCase<T>("amp_m16", "Amps/M16 spring.ewav", 1484) {}
};
TYPED_TEST_SUITE(AmpM16Reverb, Precisions);

// Amount 0 (the default) is the dry chain bit for bit; the send comes back
// no earlier than one convolver block, and it is heard, far above a rounding
// difference of the dry peak (0.7); the dry path answers at once.
TYPED_TEST(AmpM16Reverb, UnitImpulseFileAddsTheDelayedSend) {
    const auto [dry, wet] = this->checkUnitImpulse();
    EXPECT_GT(korPeak(dry, 0, 64), 1e-4);
    double most = 0;
    for (size_t i = 0; i < wet.size(); ++i) most = std::max(most, std::fabs(wet[i] - dry[i]));
    EXPECT_GT(most, 2e-5);
}

// Later prepares keep the convolver and read the impulse again.
TYPED_TEST(AmpM16Reverb, ConvolverKeptAcrossPrepares) {
    this->writeUnit(this->dir + "Amps/M16 spring.ewav");
    auto& m = this->prepared();
    const double object = this->value("reverbObject");
    EXPECT_NE(object, 0.0);
    m.unprepare();
    m.prepare();
    EXPECT_EQ(this->value("reverbObject"), object);
    EXPECT_EQ(this->value("reverbReads"), 2.0);
    EXPECT_EQ(this->value("reverbImpulse"), 1.0);
}

TYPED_TEST(AmpM16Reverb, MissingFilePlaysOnWithOneMessagePerPrepare) { this->checkMissingFile(); }
TYPED_TEST(AmpM16Reverb, ProgramNamesStayInsideTheFolder) { this->checkProgramNames(); }

}  // namespace

KOR_MODULE_CONFORMANCE(AmpM16, .name = "amp_m16",
                       .golden = {{0, korGolden::Skip, 0, 636},  // records 0..2, record 3 up to its plate load
                                  {636, korGolden::Float, 82.0},
                                  {640, korGolden::Skip, 0, 260},  // record 3's rest, record 4
                                  {900, korGolden::Float, 7.0},
                                  {904, korGolden::Float, 7.0},
                                  {908, korGolden::Float, 7.0},
                                  {916, korGolden::Int, 29},
                                  {1048, korGolden::Skip, 0, 72},  // supply template 1
                                  {1120, korGolden::Int, 3},
                                  {1156, korGolden::Int, 5},
                                  {1160, korGolden::Float, 10.0},
                                  {1164, korGolden::Float, 14000.0},
                                  {1168, korGolden::Float, 0.05},
                                  {1172, korGolden::Float, 0.5},
                                  {1176, korGolden::Float, 0.0003},
                                  {1232, korGolden::Float, 1.0},
                                  {1236, korGolden::Skip, 0, 240},  // signal stage defaults, every band off
                                  {1476, korGolden::Float, 7.0},
                                  {1480, korGolden::Float, 7.0},
                                  {1484, korGolden::Int, 0x73706d41},  // "Amps/M16 spring.ewav"
                                  {1488, korGolden::Int, 0x36314d2f},
                                  {1492, korGolden::Int, 0x72707320},
                                  {1496, korGolden::Int, 0x2e676e69},
                                  {1500, korGolden::Int, 0x76617765},
                                  {1740, korGolden::Int, 2006},
                                  {1744, korGolden::Int, 2006},
                                  {1748, korGolden::Float, 0.0},
                                  {1760, korGolden::Float, 750.0},
                                  {1768, korGolden::Float, 330.0},
                                  {1776, korGolden::Float, 730.0}},
                       .settlesToZero = false)
