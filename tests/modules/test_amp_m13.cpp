// amp_m13: the control laws as a table of cases, the family's record
// routines (defaults without clearing, read-back) on the amp's record and on
// a bare one, the supply share written by prepare, the feedback amount, the
// plain stages with character presets in both precisions, the spring reverb measured against a unit-impulse file (latency, amounts that
// leave it off, a missing file, names that would leave the folder); the
// conformance suite with the golden default block. (The idle channel, the
// no-feedback cases, the tone controls, the tweak list and the double first
// stage are among the amps' shared cases in test_amps.cpp.)
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "kit/korTube3State.h"
#include "modules/korToneTurnCase.h"
#include "modules/korAmpCase.h"
#include "modules/korAmpReverbCase.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/amp/korM13PlainStages.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr int32_t kMixAt = 1592 + 264;

template <typename T>
std::unique_ptr<Ux_miscCoreAccess> make(Ux_miscNativeAccess* engine) {
    return korMakeSeededAmp<T>("amp_m13", engine);
}
korAmpInfo& info(Ux_miscCoreAccess& m) { return korAmpInfoOf(m); }
std::vector<uint8_t> payload(Ux_miscCoreAccess& m) { return korPayloadOf(m); }

template <typename T>
class AmpM13 : public korAmpCase<T> {
protected:
    AmpM13() : korAmpCase<T>("amp_m13") {}
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM13, Precisions);

TYPED_TEST(AmpM13, ControlLaws) {
    auto& m = this->prepared();
    korAmpInfo& a = info(m);
    // After the default prepare: clean channel, every knob at 5.
    EXPECT_EQ(a.ampValue("clean"), 1.0);
    EXPECT_NEAR(a.ampValue("cleanGain"), 0.3, 1e-6);
    EXPECT_NEAR(a.ampValue("postGain"), 0.3, 1e-6);
    EXPECT_NEAR(a.ampValue("preGain"), 0.048943, 1e-6);
    EXPECT_NEAR(a.ampOutputGain(), 0.099208, 1e-6);
    EXPECT_EQ(a.ampValue("reverbOn"), 0.0);
    const double held = 0.49 * 48000.0;  // the low pass holds its corner below 0.49 fs
    const struct {
        int32_t id;
        float value;
        const char* what;  // "" = the output gain
        double expected;
        double tolerance;
    } cases[] = {
        {106, 0.0f, "cleanGain", 0.09, 1e-6},       {106, 0.0f, "F2.hz", 496.8, 0.05},
        {106, 0.0f, "F2.gain", -32.71, 0.005},      {106, 0.0f, "F2.levelDb", 1.2, 1e-4},
        {106, 5.0f, "cleanGain", 0.3, 1e-6},        {106, 5.0f, "F2.hz", 606.0, 0.05},
        {106, 5.0f, "F2.gain", -23.27, 0.005},      {106, 10.0f, "cleanGain", 1.0, 1e-6},
        {106, 10.0f, "F2.hz", 970.0, 0.05},         {106, 10.0f, "F2.gain", -14.85, 0.005},
        {106, 20.0f, "cleanGain", 1.0, 1e-6},       {106, -3.0f, "cleanGain", 0.09, 1e-6},
        {107, 0.0f, "preGain", 0.0024973, 1.5e-7},    {107, 0.0f, "F6.hz", held, 0.01},
        {107, 5.0f, "preGain", 0.048943, 1e-6},     {107, 5.0f, "F6.hz", 7282.9, 0.05},
        {107, 10.0f, "preGain", 1.0, 1e-6},         {107, 10.0f, "F6.hz", held, 0.01},
        {107, 5.0f, "F5.hz", 190.0, 1e-3},          {107, 5.0f, "F5.levelDb", -7.6, 1e-4},
        {250, 0.0f, "postGain", 0.09, 1e-6},        {250, 5.0f, "postGain", 0.3, 1e-6},
        {250, 10.0f, "postGain", 1.0, 1e-6},        {248, 0.0f, "", 0.099208, 1e-6},
        {248, 20.0f, "", 1.0, 1e-6},                {248, 40.0f, "", 10.0798, 1e-4},
        {248, -3.4028235e38f, "", 0.0, 0.0},        {162, 0.0f, "reverbWet", 0.09, 1e-6},
        {162, 0.0f, "reverbOn", 0.0, 0.0},          {162, 0.2f, "reverbOn", 0.0, 0.0},
        {162, 0.3f, "reverbOn", 1.0, 0.0},          {162, 0.3f, "reverbWet", std::pow(0.3, 2 * 0.997), 1e-5},
        {162, 20.0f, "reverbWet", 0.145678, 1e-6},  {162, 20.0f, "reverbOn", 1.0, 0.0},
        {162, 50.0f, "reverbWet", 0.3, 1e-6},       {162, 100.0f, "reverbWet", 1.0, 1e-6},
        {162, 150.0f, "reverbWet", 1.0, 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " = " + std::to_string(c.value) + " " + c.what);
        ASSERT_TRUE(m.setParameterFloat(c.id, c.value));
        const double v = *c.what ? a.ampValue(c.what) : a.ampOutputGain();
        EXPECT_NEAR(v, c.expected, c.tolerance);
    }
    // The reverb amount is stored as the impulse record's mix.
    ASSERT_TRUE(m.setParameterFloat(162, 35.0f));
    EXPECT_EQ(korGetLE<float>(payload(m).data() + kMixAt), 3.5f);
    float f = 0;
    EXPECT_TRUE(m.getParameterFloat(162, &f));
    EXPECT_EQ(f, 35.0f);
    // The channel switch: false is the boost channel; the send after either.
    for (bool clean : {false, true}) {
        ASSERT_TRUE(m.setParameterBool(4, clean));
        EXPECT_EQ(a.ampValue("clean"), clean ? 1.0 : 0.0);
        EXPECT_NEAR(a.ampValue("reverbSend"), 0.0425, 1e-9);
    }
    ASSERT_TRUE(m.setParameterBool(180, true));
    EXPECT_EQ(a.ampValue("toneSwitch"), 1.0);
    // A stock tone id this amp does not have.
    EXPECT_FALSE(m.setParameterFloat(1, 3.0f));
    f = 123.0f;
    EXPECT_FALSE(m.getParameterFloat(1, &f));
    EXPECT_EQ(f, 123.0f);
}

// The family's record routines: the defaults write what they name and
// nothing else (no clearing), the same bytes on the amp's record and on a
// bare one; the read-back answers the same from either.
TYPED_TEST(AmpM13, FamilyRecordRoutines) {
    korTestEngine engine(48000.0f);
    auto m = make<TypeParam>(&engine);
    korM13Record bare;
    korClearRecord(bare);
    korM13WritePreampDefaults(bare);
    const std::vector<uint8_t> fresh = payload(*m);
    ASSERT_EQ(fresh.size(), sizeof bare);
    EXPECT_EQ(std::memcmp(fresh.data(), &bare, sizeof bare), 0);

    // On a used record the unnamed bytes stay (reserved, unlisted fields).
    std::vector<uint8_t> used = fresh;
    used[2200] = 0x5a;
    used[1592 + 300] = 0x33;
    used[4] = 0x11;
    m->OnSetPreset(used.data(), static_cast<int32_t>(used.size()));
    m->OnSetPreset(nullptr, 0);
    korM13Record dirty;
    std::memcpy(&dirty, used.data(), sizeof dirty);
    korM13WritePreampDefaults(dirty);
    const std::vector<uint8_t> after = payload(*m);
    EXPECT_EQ(std::memcmp(after.data(), &dirty, sizeof dirty), 0);
    EXPECT_EQ(after[2200], 0x5a);
    EXPECT_EQ(after[1592 + 300], 0x33);
    EXPECT_EQ(korGetLE<float>(after.data() + 4), 5.0f);

    // Read-back: flags as == 2006, floats sanitised, 162 as mix x 10.
    std::vector<uint8_t> p = fresh;
    korPutLE<float>(p.data() + 4, std::numeric_limits<float>::quiet_NaN());
    korPutLE<float>(p.data() + 8, std::numeric_limits<float>::denorm_min());
    korPutLE<int32_t>(p.data() + 0, 5);
    korPutLE<float>(p.data() + kMixAt, 4.25f);
    m->OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
    std::memcpy(&bare, p.data(), sizeof bare);
    for (int32_t id = 0; id < 300; ++id) {
        float fm = -1.0f, fb = -1.0f;
        bool bm = true, bb = true;
        const bool hm = m->OnGetParameter(id, &fm, nullptr, &bm);
        const bool hb = korM13GetParameter(bare, id, &fb, &bb);
        EXPECT_EQ(hm, hb) << id;
        EXPECT_EQ(fm, fb) << id;
        EXPECT_EQ(bm, bb) << id;
    }
    float f = 0;
    bool b = true;
    EXPECT_TRUE(korM13GetParameter(bare, 106, &f, nullptr));
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(korM13GetParameter(bare, 107, &f, nullptr));
    EXPECT_EQ(f, 0.0f);
    EXPECT_TRUE(korM13GetParameter(bare, 4, nullptr, &b));
    EXPECT_FALSE(b);
    EXPECT_TRUE(korM13GetParameter(bare, 162, &f, nullptr));
    EXPECT_EQ(f, 42.5f);
    EXPECT_FALSE(korM13GetParameter(bare, 1, &f, &b));
}

// After a default prepare the payload differs from the defaults only in the
// seven valve records' supply share (0.95 of the default supply).
TYPED_TEST(AmpM13, PrepareWritesOnlyTheSupplyShare) {
    auto& m = this->prepared();
    korM13Record expected;
    korClearRecord(expected);
    korM13WritePreampDefaults(expected);
    for (korcTubeSettings* t : {&expected.v1a, &expected.v1b, &expected.v2a, &expected.v2b, &expected.v3a,
                                &expected.v3b, &expected.output})
        t->secondSupplyFactor = 0.95f;
    const std::vector<uint8_t> p = payload(m);
    for (size_t i = 0; i < p.size(); ++i) EXPECT_EQ(p[i], reinterpret_cast<const uint8_t*>(&expected)[i]) << i;
}

// Feedback amount: an infinite coefficient acts as 0.5 (0 and the by-pass
// transformer are among the amps' shared no-feedback cases).
TYPED_TEST(AmpM13, FeedbackAmount) {
    auto& m = this->prepared();
    const double unit = info(m).ampFeedbackAmount();
    EXPECT_GT(unit, 0.0);
    this->reprepareWith(1508, std::numeric_limits<float>::infinity());
    EXPECT_NEAR(info(m).ampFeedbackAmount(), 0.5 * unit, 1e-6 * unit);
}

// Bass, middle and treble, each turned while the amp plays.
TYPED_TEST(AmpM13, ToneKnobsTurnedWhilePlayingTakeEffect) {
    korExpectToneTurnsTakeEffect(
        {{244, 0.0f, 100.0}, {245, 10.0f, 700.0}, {246, 0.0f, 4000.0}}, [&]() -> Ux_miscCoreAccess& { return this->prepared(); },
        [&](int32_t n, double hz, double a) { return this->run(n, hz, a); });
}

// The plain stages on the supply's loop (V1B, V3A, V3B) with a character
// preset whose sections are not flat, one stage at a time: the
// single-precision engine steps them with their sections' shapes decided
// once a piece and plays as the 64-bit engine does, to the rounding of its
// sums (a section taken as passing, or as summing where it passes, leaves a
// far larger difference).
template <typename T>
std::vector<double> playWithCharacter(size_t record, int32_t character) {
    korTestEngine engine(48000.0f);
    auto m = make<T>(&engine);
    m->resetChannelMode();
    m->resetPreset();
    m->prepare();
    std::vector<uint8_t> p = payload(*m);
    std::memcpy(p.data() + record + offsetof(korcTubeSettings, character), &character, 4);
    m->OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
    m->unprepare();
    m->prepare();
    constexpr int32_t kBlock = 64;
    korTestBuffers<T> buf(kBlock);
    std::vector<double> out;
    for (int32_t at = 0; at < 24000; at += kBlock) {
        for (int32_t i = 0; i < kBlock; ++i) {
            const double t = static_cast<double>(at + i) / 48000.0;
            buf.at(0, i) = static_cast<T>(0.25 * (0.6 * std::sin(2 * M_PI * 440.0 * t) + 0.4 * std::sin(2 * M_PI * 1250.0 * t)));
        }
        m->process(buf.get(), kBlock, 1);
        for (int32_t i = 0; i < kBlock; ++i) out.push_back(static_cast<double>(buf.at(0, i)));
    }
    return out;
}

TEST(AmpM13Stages, CharacterSectionsPlayAlikeInBothPrecisions) {
    struct Case {
        const char* stage;
        size_t record;
    };
    const Case cases[] = {{"V1B", offsetof(korM13Record, v1b)},
                          {"V3A", offsetof(korM13Record, v3a)},
                          {"V3B", offsetof(korM13Record, v3b)}};
    for (const Case& c : cases)
        for (int32_t character : {2, 13}) {
            SCOPED_TRACE(std::string(c.stage) + " character " + std::to_string(character));
            const std::vector<double> f = playWithCharacter<float>(c.record, character);
            const std::vector<double> d = playWithCharacter<double>(c.record, character);
            double diff = 0.0, ref = 0.0;
            for (size_t i = 0; i < d.size(); ++i) {
                diff += (f[i] - d[i]) * (f[i] - d[i]);
                ref += d[i] * d[i];
            }
            ASSERT_GT(ref, 0.0);
            EXPECT_LE(10.0 * std::log10(std::max(diff / ref, 1e-300)), -40.0);
        }
}

// ---- the spring reverb ----
template <typename T>
class AmpM13Reverb : public korAmpReverbCase<T> {
protected:
    AmpM13Reverb() : korAmpReverbCase<T>("amp_m13", "Amps/M13 spring.ewav", 1592) {}
};
TYPED_TEST_SUITE(AmpM13Reverb, Precisions);

TYPED_TEST(AmpM13Reverb, UnitImpulseFileAddsTheDelayedSend) { this->checkUnitImpulse(); }
TYPED_TEST(AmpM13Reverb, MissingFilePlaysOnWithOneMessagePerPrepare) { this->checkMissingFile(); }
TYPED_TEST(AmpM13Reverb, ProgramNamesStayInsideTheFolder) { this->checkProgramNames(); }

}  // namespace

// Valve records: the family's defaults (pinned field by field in
// power_m13's golden block, the same writer). The two-table valve stages
// latch one start level for both channels at the first sample, so a
// channel's output depends a little on the other channel's first sample.
KOR_MODULE_CONFORMANCE(AmpM13, .name = "amp_m13",
                       .golden = {{0, korGolden::Int, 2006},
                                  {4, korGolden::Float, 5.0},
                                  {8, korGolden::Float, 5.0},
                                  {12, korGolden::Float, 5.0},
                                  {16, korGolden::Skip, 0, 360},
                                  {376, korGolden::Int, 0},
                                  {380, korGolden::Skip, 0, 900},
                                  {1100 + 36, korGolden::Float, 0.75},
                                  {1280, korGolden::Float, 7.0},
                                  {1284, korGolden::Float, 5.0},
                                  {1288, korGolden::Float, 7.0},
                                  {1296, korGolden::Int, 12},
                                  {1428, korGolden::Int, 4},
                                  {1428 + 4, korGolden::Skip, 0, 76},  // supply template 4
                                  {1444, korGolden::Float, 5.0},
                                  {1508, korGolden::Float, 1.0},
                                  {1512, korGolden::Float, 0.0},
                                  {1516, korGolden::Int, 5},
                                  {1520, korGolden::Float, 10.0},
                                  {1524, korGolden::Float, 12000.0},
                                  {1528, korGolden::Float, 0.05},
                                  {1532, korGolden::Float, -1.0},
                                  {1536, korGolden::Float, 0.0003},
                                  {1592, korGolden::Int, 0x73706d41},  // "Amps/M13 spring.ewav"
                                  {1596, korGolden::Int, 0x33314d2f},
                                  {1600, korGolden::Int, 0x72707320},
                                  {1604, korGolden::Int, 0x2e676e69},
                                  {1608, korGolden::Int, 0x76617765},
                                  {1848, korGolden::Int, 2006},
                                  {1852, korGolden::Int, 2006},
                                  {1856, korGolden::Float, 0.0},
                                  {1868, korGolden::Float, 750.0},
                                  {1876, korGolden::Float, 330.0},
                                  {1884, korGolden::Float, 730.0},
                                  {1928, korGolden::Float, 0.17},
                                  {1932, korGolden::Skip, 0, 240}},  // signal bands, every band off
                       .channelsIndependent = false, .settlesToZero = false)

// ---- the plain stages on the supply's loop (korM13PlainStage) ----
// A plain stage held as amp_m13 (and amp_01's chain) hold it gives what the
// stage's own step gives, bit for bit, outputs and state: over runs of
// changing length with a weight that moves every sample, its inline and
// out-of-line steps taking turns, in the shape it takes (usual or not): on
// stages as set up, driven past their clip threshold with a clip slope above
// 0, at 0 and below 0 (a slope that leaves its step in the general shape),
// with real shelf and Miller sections and with real input and output
// sections, and driven beyond both ends of the tables; and quiet (its bias
// sections taken as +0) where its cathode section passes no level, its
// track section either passing none or resting.
template <bool Usual, bool Quiet>
float tickHeldAs(korM13PlainStage<0>& stage, bool inline_, float x, korM13StageWeight wt) {
    return inline_ ? stage.tick<Usual, true, Quiet>(x, wt) : stage.tick<Usual, false, Quiet>(x, wt);
}
TEST(AmpM13Stages, HeldPlainStagesStepAsTheStageItself) {
    using Stage = korcTube3<float, 0>;
    using Held = korM13PlainStage<0>;
    enum class Shape { AsSetUp, Clipping, RealShelves, RealInputOutput, NoCathodeLevel, NoBiasLevels };
    const struct {
        const char* name;
        int valve;
        Shape shape;
        float divider;
        int channel;
        double amplitude;
        bool usual, quiet;
    } cases[] = {
        {"triode as set up", 1, Shape::AsSetUp, 0.0f, 0, 2.0, true, false},
        {"pentode as set up (quiet), channel 1, driven hard", 15, Shape::AsSetUp, 0.0f, 1, 40.0, true, true},
        {"clipping at a slope of 0.5", 1, Shape::Clipping, 0.5f, 0, 3.0, true, false},
        {"clipping at a slope of +0", 1, Shape::Clipping, 0.0f, 1, 3.0, true, false},
        {"clipping at a slope of -0.25", 15, Shape::Clipping, -0.25f, 0, 3.0, false, true},
        {"real shelf and Miller sections", 1, Shape::RealShelves, 0.0f, 1, 5.0, true, false},
        {"real input and output sections", 15, Shape::RealInputOutput, 0.5f, 0, 5.0, false, true},
        {"triode driven beyond both ends of its tables", 1, Shape::Clipping, 0.5f, 1, 400.0, true, false},
        {"no cathode level, the track resting", 1, Shape::NoCathodeLevel, 0.0f, 0, 3.0, true, true},
        {"no cathode or track level, driven hard", 1, Shape::NoBiasLevels, 0.0f, 1, 40.0, true, true},
        {"no bias levels, real input and output sections", 1, Shape::NoBiasLevels, 0.5f, 0, 5.0, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto make = [&] {
            auto st = std::make_unique<Stage>();
            st->seedRandom(3);
            korcTubeSettings s;
            st->defaultSettings(c.valve, &s);
            st->setup(44100.0f, &s);
            if (c.shape == Shape::Clipping) {
                st->limitInput[0] = 0.5f;
                st->limitInput[1] = 1.5f;
                st->dividerRatio = c.divider;
            } else if (c.shape == Shape::RealShelves) {
                st->cathodeShelfFilter.setLowShelf(44100.0f, 320.0f, -2.0f, 0.5f);
                st->millerFilter.setLowPass(44100.0f, 9000.0f, 0.5f);
            } else if (c.shape == Shape::RealInputOutput) {
                st->characterFilterA.setLowPass(44100.0f, 2500.0f, 0.7f);
                st->characterFilterB.setLowPass(44100.0f, 4000.0f, 0.7f);
                st->limitInput[0] = st->limitInput[1] = 0.5f;
                st->dividerRatio = c.divider;
            }
            if (c.shape == Shape::NoCathodeLevel || c.shape == Shape::NoBiasLevels) st->cathodeFilter.setLevel(0.0f);
            if (c.shape == Shape::NoBiasLevels) {
                st->biasTrackFilter.setLevel(0.0f);
                if (!c.usual) {
                    st->characterFilterA.setLowPass(44100.0f, 2500.0f, 0.7f);
                    st->characterFilterB.setLowPass(44100.0f, 4000.0f, 0.7f);
                    st->limitInput[0] = st->limitInput[1] = 0.5f;
                    st->dividerRatio = c.divider;
                }
            }
            st->prepareSteps();
            // Set-up leaves the start level to the first step.
            st->tick(0.0f, 1.0f, c.channel);
            return st;
        };
        auto held = make();
        auto own = make();
        int n = 0, mismatches = 0;
        for (int run : {1, 5, 64, 13, 200, 64}) {
            ASSERT_TRUE(Held::holds(*held, c.channel));
            Held stage(*held, c.channel);
            EXPECT_EQ(stage.usual(), c.usual);
            EXPECT_EQ(stage.quiet(), c.quiet);
            for (int i = 0; i < run; ++i, ++n) {
                const float x = static_cast<float>(c.amplitude * (std::sin(0.0627 * n) + 0.3 * std::sin(0.311 * n)));
                const float w = static_cast<float>(0.9 + 0.08 * std::sin(0.0043 * n));
                const korM13StageWeight wt(w);
                const bool inline_ = n % 2 != 0;
                const bool u = stage.usual(), q = stage.quiet();
                const float a = u ? (q ? tickHeldAs<true, true>(stage, inline_, x, wt)
                                       : tickHeldAs<true, false>(stage, inline_, x, wt))
                                  : (q ? tickHeldAs<false, true>(stage, inline_, x, wt)
                                       : tickHeldAs<false, false>(stage, inline_, x, wt));
                const float b = own->tick(x, w, c.channel);
                if (!korcTubeCommon::sameBits(a, b) && mismatches++ < 3)
                    ADD_FAILURE() << "sample " << n << ": held " << a << ", the stage's own " << b;
            }
            stage.store();
            EXPECT_TRUE(korSameTube3State(*held, *own, c.channel)) << "after sample " << n;
        }
        EXPECT_EQ(mismatches, 0);
    }
}
