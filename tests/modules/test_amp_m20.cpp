// amp_m20: the control laws as a table of cases, the stored defaults read
// back, the stored output level playing from the first block after prepare
// (measured), the switches acting on what they name only, exact zeros from
// silence, teardown of prepared and unprepared modules; the conformance
// suite with the golden default block; the tone controls measured. (The idle
// path, the feedback cases, the tweak list and the double first stage are
// among the amps' shared cases in test_amps.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/korAmpCase.h"
#include "modules/amp/korAmpFrame.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

template <typename T>
std::unique_ptr<Ux_miscCoreAccess> make(Ux_miscNativeAccess* engine) {
    return korMakeSeededAmp<T>("amp_m20", engine);
}
korAmpInfo& info(Ux_miscCoreAccess& m) { return korAmpInfoOf(m); }

template <typename T>
class AmpM20 : public korAmpCase<T> {
protected:
    AmpM20() : korAmpCase<T>("amp_m20") {}
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM20, Precisions);

float getF(Ux_miscCoreAccess& m, int32_t id) {
    float v = -12345.0f;
    EXPECT_TRUE(m.getParameterFloat(id, &v)) << id;
    return v;
}
bool getB(Ux_miscCoreAccess& m, int32_t id) {
    bool b = false;
    float f = -12345.0f;
    EXPECT_TRUE(m.OnGetParameter(id, &f, nullptr, &b)) << id;
    EXPECT_EQ(f, -12345.0f) << id << ": a switch writes only the bool";
    return b;
}

TYPED_TEST(AmpM20, ControlLaws) {
    auto& m = this->prepared();
    korAmpInfo& a = info(m);
    // x = 0.15^2 at master 0, between the 0.01 and 0.05 points of the curve.
    const double s0 = 18.0 + (0.0225 - 0.01) / 0.04 * (31.3 - 18.0);
    const struct {
        int32_t id;
        float value;
        const char* what;  // "" = the output gain
        double expected;
        double tolerance;
    } cases[] = {
        {23, 10.0f, "master", 0.471, 5e-4},
        {23, 10.0f, "master", std::exp(-6.51 / 8.656), 1e-6},
        {23, 0.0f, "master", 0.0154, 1e-4},
        {23, 0.0f, "master", std::exp((s0 - 58.27) / 8.656), 1e-6},
        {23, 5.0f, "master", std::exp((36.0 + (0.15 - 0.1) / 0.15 * 5.5 - 58.27) / 8.656), 1e-6},
        {106, 0.0f, "F3.hz", 13300.9, 0.01},
        {106, 0.0f, "F3.gain", -9.68, 1e-4},
        {106, 0.0f, "F3.levelDb", -25.178, 1e-3},
        {106, 0.0f, "F5.levelDb", -48.55, 1e-3},
        {106, 10.0f, "F3.hz", 9917.7, 0.01},
        {106, 10.0f, "F3.levelDb", -12.407, 1e-3},
        {106, 10.0f, "F4.hz", 134.7, 1e-3},
        {106, 10.0f, "F5.levelDb", -8.32, 1e-3},
        {106, 10.0f, "F6.hz", 2447.64, 0.01},
        {106, 10.0f, "F7.hz", 45.62, 1e-3},
        {106, 10.0f, "F7.gain", -4.34, 1e-4},
        {106, 20.0f, "F3.hz", 9917.7, 0.01},
        {106, 5.0f, "F6.hz", 2971.21, 0.01},
        {106, 6.25f, "F6.hz", (2971.21 + 3169.12) / 2, 0.02},
        {107, 0.0f, "F8.levelDb", -98.54, 1e-3},  // rhythm voicing clear (the default)
        {107, 0.0f, "F8.hz", 130.21, 1e-3},
        {107, 10.0f, "F8.levelDb", -0.75, 1e-3},
        {107, 10.0f, "F9.gain", -0.26, 1e-4},
        {107, 10.0f, "F10.kind", 2.0, 0.0},  // flat while the switch is clear
        {28, 0.0f, "", 0.00984, 1e-5},
        {28, 0.0f, "", std::exp(-40.0 / 8.656), 1e-7},
        {248, 32.0f, "", std::exp(-8.0 / 8.656), 1e-7},
        {248, -3.4028235e38f, "", 0.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.value) + " " + c.what);
        ASSERT_TRUE(m.setParameterFloat(c.id, c.value));
        const double v = *c.what ? a.ampValue(c.what) : a.ampOutputGain();
        EXPECT_NEAR(v, c.expected, c.tolerance);
    }
    // The overall output factor at 0 dB: gain x 5.65.
    m.setParameterFloat(248, 0.0f);
    EXPECT_NEAR(a.ampOutputGain() * 5.65, 0.0556, 1e-4);

    // Rhythm voicing set: F8 at 208.17 Hz, its level from the other curve.
    ASSERT_TRUE(m.setParameterBool(20, true));
    ASSERT_TRUE(m.setParameterFloat(107, 0.0f));
    EXPECT_NEAR(a.ampValue("F8.levelDb"), -58.8, 1e-3);
    EXPECT_NEAR(a.ampValue("F8.hz"), 208.17, 1e-3);
    EXPECT_NEAR(a.ampValue("F10.hz"), 5436.68, 0.01);  // below the first point: its value
    EXPECT_NEAR(a.ampValue("F10.gain"), 15.6, 1e-4);
    EXPECT_EQ(a.ampValue("F10.kind"), 9.0);
}

// F13 .. F15 by the two switches; 19 changes the tone stack but not the
// path, 21 the path but not the tone stack.
TYPED_TEST(AmpM20, VoicingSwitches) {
    auto& m = this->prepared();
    korAmpInfo& a = info(m);
    const struct {
        bool voicing, path;
        double f13Hz, f13LevelDb, f14Hz, f14LevelDb, f15Hz, f15Kind;
    } rows[] = {
        {true, true, 5099.1, 0.651, 235.2, 0.0, 20.2, 8},
        {false, true, 3995.4, -4.367, 132.4, 0.0, 20.2, 8},
        {false, false, 103.6, -10.385, 46.8, -0.745, 769.6, 9},
        {true, false, 103.6, -10.385, 4152.5, 0.0, 17.8, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.voicing) + "/" + std::to_string(r.path));
        const double tone = a.ampValue("hash:tonestack");
        const double path = a.ampValue("rhythmPath");
        const bool voicingChanges = (a.ampValue("toneSwitch") != 0.0) != r.voicing;
        m.setParameterBool(19, r.voicing);
        EXPECT_EQ(a.ampValue("rhythmPath"), path);  // 19 leaves the path
        EXPECT_EQ(a.ampValue("toneSwitch"), r.voicing ? 1.0 : 0.0);
        if (voicingChanges) {
            EXPECT_NE(a.ampValue("hash:tonestack"), tone);
        }
        const double toneAfter19 = a.ampValue("hash:tonestack");
        m.setParameterBool(21, r.path);
        EXPECT_EQ(a.ampValue("rhythmPath"), r.path ? 1.0 : 0.0);
        EXPECT_EQ(a.ampValue("hash:tonestack"), toneAfter19);  // 21 leaves the tone stack
        EXPECT_NEAR(a.ampValue("F13.hz"), r.f13Hz, 0.01);
        EXPECT_NEAR(a.ampValue("F13.levelDb"), r.f13LevelDb, 1e-3);
        EXPECT_NEAR(a.ampValue("F14.hz"), r.f14Hz, 0.01);
        EXPECT_NEAR(a.ampValue("F14.levelDb"), r.f14LevelDb, 1e-3);  // a design replaces the old level
        EXPECT_NEAR(a.ampValue("F15.hz"), r.f15Hz, 0.01);
        EXPECT_EQ(a.ampValue("F15.kind"), r.f15Kind);
    }
}

TYPED_TEST(AmpM20, StoredDefaultsAndReadBack) {
    auto& m = this->prepared();
    const int32_t floats[] = {106, 107, 23, 28, 1, 2, 3, 244, 245, 246, 248};
    const float values[] = {6.0f, 2.0f, 7.0f, 0.0f, 5.0f, 4.0f, 6.0f, 5.0f, 4.0f, 6.0f, 0.0f};
    for (size_t i = 0; i < std::size(floats); ++i) EXPECT_EQ(getF(m, floats[i]), values[i]) << floats[i];
    EXPECT_TRUE(getB(m, 19));
    EXPECT_FALSE(getB(m, 20));
    EXPECT_TRUE(getB(m, 21));
    // A flag other than 2006 reads false; NaN and infinity read 0.5, a
    // denormal 0; unknown ids answer false.
    this->reprepareWith(16, int32_t{5}, false);
    EXPECT_FALSE(getB(m, 19));
    this->reprepareWith(12, std::numeric_limits<float>::infinity(), false);
    EXPECT_EQ(getF(m, 23), 0.5f);
    this->reprepareWith(8, std::numeric_limits<float>::denorm_min(), false);
    EXPECT_EQ(getF(m, 107), 0.0f);
    this->reprepareWith(4, std::numeric_limits<float>::quiet_NaN(), false);
    EXPECT_EQ(getF(m, 106), 0.5f);
    m.unprepare();
    m.prepare();  // NaN drive plays as 0.5: p = 0.05
    EXPECT_NEAR(info(m).ampValue("F3.hz"), 13300.9 + (0.05 - 0.01) / 0.24 * (13644.5 - 13300.9), 0.01);
    float f = 1.0f;
    EXPECT_FALSE(m.getParameterFloat(4, &f));
    EXPECT_EQ(f, 1.0f);
    EXPECT_FALSE(m.setParameterFloat(999, 1.0f));

    // Defaults without data on a used module leave the unnamed bytes.
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    p[1700] = 0x5a;                 // reserved
    p[1292 + 40] = 0x33;            // an unlisted tone-stack byte
    p[4] = 0x11;                    // a listed field
    m.OnSetPreset(p.get(), 1808);
    m.OnSetPreset(nullptr, 0);
    std::unique_ptr<uint8_t[]> q = m.OnGetPreset();
    EXPECT_EQ(q[1700], 0x5a);
    EXPECT_EQ(q[1292 + 40], 0x33);
    EXPECT_EQ(korGetLE<float>(q.get() + 4), 6.0f);
}

// The stored output level plays from the first block after prepare: +12 dB
// stored is 12 dB (in the system's 8.656 law) louder than 0 dB stored.
TYPED_TEST(AmpM20, StoredOutputLevelPlaysAfterPrepare) {
    this->prepared();
    this->reprepareWith(1104, 0.0f);
    EXPECT_NEAR(info(*this->module).ampOutputGain(), std::exp(-40.0 / 8.656), 1e-7);
    const std::vector<double> at0 = this->run(9600);
    this->prepared();
    this->reprepareWith(1104, 12.0f);
    EXPECT_NEAR(info(*this->module).ampOutputGain(), std::exp((12.0 - 40.0) / 8.656), 1e-7);
    const std::vector<double> at12 = this->run(9600);
    EXPECT_NEAR(korRms(at12) / korRms(at0), std::exp(12.0 / 8.656), 1e-3);
}

// At -60 dBFS the bass knob raises the 100 Hz band and the treble knob the
// 3 kHz band from 0 to 5 to 10 (the treble's 3 kHz peak lies near 7.5: its
// last step is measured from 0 and 5 only).
TYPED_TEST(AmpM20, ToneControlsMeasured) {
    for (const auto& knob : {std::pair<int32_t, double>{1, 100.0}, std::pair<int32_t, double>{3, 3000.0}}) {
        double last = -1e9;
        for (float v : {0.0f, 5.0f, 10.0f}) {
            auto& m = this->prepared();
            m.setParameterFloat(knob.first, v);
            korResponseMeter meter(48000.0);
            const double db = meter.tone(korModuleSystem(m), knob.second, 0.001, 0.3, 0.2).gainDb;
            EXPECT_GT(db, last + 0.1) << knob.first << " at " << v;
            last = db;
        }
    }
}

// Silence into a freshly prepared module gives exact zeros.
TYPED_TEST(AmpM20, SilenceFromPrepareIsExactZeros) {
    auto& m = this->prepared();
    for (int32_t channels : {1, 2}) {
        korTestBuffers<TypeParam> buf(24000);
        m.process(buf.get(), 24000, channels);
        double peak = 0;
        for (int32_t c = 0; c < channels; ++c)
            for (int32_t i = 0; i < 24000; ++i) peak = std::max(peak, std::fabs(static_cast<double>(buf.at(c, i))));
        EXPECT_EQ(peak, 0.0) << channels;
    }
}

// Modules deleted unprepared, prepared and unprepared again leave nothing
// behind (the sanitizer build's leak check runs over this process).
TYPED_TEST(AmpM20, TeardownInEveryState) {
    korTestEngine engine(48000.0f);
    for (int state = 0; state < 3; ++state) {
        auto m = make<TypeParam>(&engine);
        ASSERT_NE(m, nullptr);
        if (state >= 1) {
            m->resetChannelMode();
            m->prepare();
            korTestBuffers<TypeParam> buf(512);
            buf.sine(0, 220.0, 48000.0, 0.3);
            m->process(buf.get(), 512, 1);
        }
        if (state == 2) m->unprepare();
    }
}

}  // namespace

// The factory defaults, valve overrides included (the rest of each valve
// record is its builder's).
KOR_MODULE_CONFORMANCE(AmpM20, .name = "amp_m20",
                       .golden = {{0, korGolden::Int, 2006},
                                  {4, korGolden::Float, 6.0},
                                  {8, korGolden::Float, 2.0},
                                  {12, korGolden::Float, 7.0},
                                  {16, korGolden::Int, 2006},
                                  {20, korGolden::Int, 0},
                                  {24, korGolden::Skip, 0, 1080},
                                  // V1a
                                  {24, korGolden::Int, 1}, {24 + 24, korGolden::Float, 1.0},
                                  {24 + 40, korGolden::Float, 390.0}, {24 + 88, korGolden::Float, 2.7},
                                  {24 + 96, korGolden::Float, 220.0}, {24 + 112, korGolden::Float, 10.0},
                                  {24 + 124, korGolden::Int, 2006},
                                  // V1b
                                  {204, korGolden::Int, 1}, {204 + 24, korGolden::Float, 11.0},
                                  {204 + 40, korGolden::Float, 390.0}, {204 + 88, korGolden::Float, 4.7},
                                  {204 + 92, korGolden::Float, 0.68}, {204 + 96, korGolden::Float, 220.0},
                                  {204 + 112, korGolden::Float, 10.0}, {204 + 124, korGolden::Int, 0},
                                  // V2a
                                  {384, korGolden::Int, 1}, {384 + 40, korGolden::Float, 420.0},
                                  {384 + 88, korGolden::Float, 0.82}, {384 + 92, korGolden::Float, 0.68},
                                  {384 + 96, korGolden::Float, 100.0}, {384 + 112, korGolden::Float, 333.0},
                                  // phase inverter, positive and negative input
                                  {564, korGolden::Int, 1}, {564 + 24, korGolden::Float, 31.0},
                                  {564 + 40, korGolden::Float, 450.0}, {564 + 88, korGolden::Float, 0.94},
                                  {564 + 96, korGolden::Float, 100.0}, {564 + 112, korGolden::Float, 115.0},
                                  {564 + 124, korGolden::Int, 2006},
                                  {744, korGolden::Int, 1}, {744 + 24, korGolden::Float, 27.0},
                                  {744 + 40, korGolden::Float, 450.0}, {744 + 88, korGolden::Float, 0.94},
                                  {744 + 96, korGolden::Float, 27.0}, {744 + 112, korGolden::Float, 10.0},
                                  {744 + 124, korGolden::Int, 2006},
                                  // output stage: 6V6GT pentode, push-pull
                                  {924, korGolden::Int, 14}, {924 + 28, korGolden::Int, 5},
                                  {924 + 40, korGolden::Float, 490.0}, {924 + 60, korGolden::Int, 2},
                                  {924 + 88, korGolden::Float, 0.5}, {924 + 92, korGolden::Float, 100.0},
                                  {924 + 112, korGolden::Float, 1.5},
                                  {1104, korGolden::Float, 0.0},
                                  {1108, korGolden::Skip, 0, 76},  // supply template 1, four sections
                                  {1216, korGolden::Int, 3},
                                  {1220, korGolden::Float, 10.0},
                                  {1224, korGolden::Float, 12000.0},
                                  {1228, korGolden::Float, 0.05},
                                  {1232, korGolden::Float, -1.0},
                                  {1236, korGolden::Float, 0.0003},
                                  {1292, korGolden::Float, 5.0},
                                  {1296, korGolden::Float, 4.0},
                                  {1300, korGolden::Float, 6.0},
                                  {1304, korGolden::Float, 10.0},
                                  {1308, korGolden::Int, 27},
                                  {1324, korGolden::Int, 0},
                                  {1440, korGolden::Float, 1.0},
                                  {1444, korGolden::Skip, 0, 244},  // signal stage defaults
                                  {1444 + 0, korGolden::Float, 0.125}},
                       .settlesToZero = false)
