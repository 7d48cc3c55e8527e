// pre_m18: control laws as tables of cases, the channel's fields, the
// switches acting on their own channel only (by state hashes of the parts
// that run), the stored values at prepare, the tweak list; the conformance
// suite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/power/korPowerRecords.h"

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <typename T>
class PreM18 : public ::testing::Test {
protected:
    Ux_miscCoreAccess& prepared(float rate = 48000.0f) {
        engine = std::make_unique<korTestEngine>(rate);
        module = korCreateRegisteredModule<T>("pre_m18", engine.get());
        dynamic_cast<korModuleFrameInfo*>(module.get())->frameSetSeed(7);
        module->resetChannelMode();
        module->resetPreset();
        module->prepare();
        return *module;
    }
    double value(const char* name) { return dynamic_cast<korAmpInfo*>(module.get())->ampValue(name); }
    double outputGain() { return dynamic_cast<korAmpInfo*>(module.get())->ampOutputGain(); }
    korM18Record record() {
        std::unique_ptr<uint8_t[]> p = module->OnGetPreset();
        korM18Record r;
        std::memcpy(static_cast<void*>(&r), p.get(), sizeof r);
        return r;
    }
    void run(int32_t frames, double level = 0.3) {
        korTestBuffers<T> buf(frames);
        buf.sine(0, 440.0, 48000.0, level);
        module->process(buf.get(), frames, 1);
    }
    float getF(int32_t id) {
        float v = -12345.0f;
        module->getParameterFloat(id, &v);
        return v;
    }
    std::unique_ptr<korTestEngine> engine;
    std::unique_ptr<Ux_miscCoreAccess> module;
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
        if (c.id != 20) ASSERT_TRUE(m.setParameterFloat(c.id, c.v));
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
// die away rather than be exact.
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
                       .settlesToZero = false)
