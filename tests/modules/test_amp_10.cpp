// amp_10: the stored controls after construction, the control laws as a
// table of cases, the diode gains (with the lowest headroom), the supply
// share, the single-ended flag, the defaults of the valve records, the
// tweak list; the conformance suite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "korToneTurnCase.h"
#include "korAmpModuleFixture.h"
#include "modules/amp/korAmpFrame.h"

namespace {

// Drives the module registered as "amp_10" through a fixture and compares what it reports with
// worked-out numbers. A typical test prepares a module, sets controls or hands over an edited
// preset payload, then reads back through named internal values, the output gain, raw payload
// bytes or rendered audio. The payload is the shared ground: its fixed byte offsets tie the tests
// to the record's layout. The typed tests run in both precisions, the record test in float only,
// and a conformance suite with golden defaults closes the file.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Byte offsets into the preset payload. The configuration is field 60 of the sixth valve record,
// which starts at 12 + 5 * 180 = 912.
constexpr int32_t kHeadroom = 1404, kConfiguration = 912 + 60, kFeedback = 1400;

template <typename T>
class Amp10 : public korAmpModuleFixture<T> {
public:
    // A null payload leaves the module on its defaults. Tests that prepare more than once read
    // through the fixture instead of holding on to an earlier reference.
    Ux_miscCoreAccess& prepared(const std::vector<uint8_t>* payload = nullptr) {
        return this->make("amp_10", 48000.0f, payload);
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Amp10, Precisions);

TYPED_TEST(Amp10, ControlsAndTheirLaws) {
    auto& m = this->prepared();
    const struct {
        int32_t id;
        float v;
    } stored[] = {{106, 5.0f}, {107, 10.0f}, {23, 5.0f}, {28, 0.0f}, {248, 0.0f}, {1, 5.0f}, {244, 5.0f},
                  {2, 5.0f},   {245, 5.0f},  {3, 5.0f},  {246, 5.0f}, {199, 5.0f}, {247, 5.0f}};
    for (const auto& s : stored) EXPECT_EQ(this->getF(s.id), s.v) << s.id;
    // The decibel law here is exp(dB / 8.656), so -9 dB gives about 0.354 and the drive is its
    // reciprocal, about 2.83.
    EXPECT_NEAR(this->value("diodeMakeup"), std::exp(-9.0 / 8.656), 1e-7);
    EXPECT_NEAR(this->value("diodeDrive"), std::exp(9.0 / 8.656), 1e-6);
    EXPECT_NEAR(this->value("diodeFeedbackLevel"), std::exp(-6.0 / 8.656), 1e-7);
    EXPECT_NEAR(this->info().ampOutputGain(), std::exp(-40.0 / 8.656), 1e-7);
    const struct {
        int32_t id;
        float v;
        const char* what;
        double expected;
    } cases[] = {
        {107, 10.0f, "gain2.wiper", 1.0}, {107, 0.0f, "gain2.wiper", 0.01}, {106, 10.0f, "gain1.wiper", 1.0},
        {23, 7.0f, "drive", 7.0},         {23, kInf, "drive", 0.5},
    };
    // The rows run in order on one module with no reset between them. The infinite drive has to
    // stay last, because the checks on id 23 further down read what it left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.v));
        ASSERT_TRUE(m.setParameterFloat(c.id, c.v));
        EXPECT_NEAR(this->value(c.what), c.expected, 1e-6);
    }
    // Presence: the wiper 0.1 v of a 25 kohm pot with 4.7 kohm below it.
    ASSERT_TRUE(m.setParameterFloat(247, 10.0f));
    EXPECT_NEAR(this->value("presence.gainA"), 25000.0 / 29700.0, 1e-6);
    // Read-back and storage differ for a non-finite value: the getter answers 0.5, while the
    // payload at byte 8 still holds the infinity that was set.
    EXPECT_EQ(this->getF(23), 0.5f);
    std::vector<uint8_t> p = this->payload();
    float stored23;
    std::memcpy(&stored23, p.data() + 8, 4);
    EXPECT_TRUE(std::isinf(stored23));
    const struct {
        int32_t id;
        float db;
        double gain;
    } levels[] = {{28, 40.0f, 1.0}, {248, 0.0f, std::exp(-40.0 / 8.656)}, {28, -3.4028235e38f, 0.0}};
    // Ids 28 and 248 reach the same output level, with gain exp((dB - 40) / 8.656): 40 gives 1, 0
    // gives about 0.0098, and the lowest float underflows to 0.
    for (const auto& l : levels) {
        ASSERT_TRUE(m.setParameterFloat(l.id, l.db));
        EXPECT_NEAR(this->info().ampOutputGain(), l.gain, 1e-7) << l.db;
    }
    // A gain or drive change applies the stored level again.
    ASSERT_TRUE(m.setParameterFloat(248, 40.0f));
    ASSERT_TRUE(m.setParameterFloat(106, 3.0f));
    EXPECT_NEAR(this->info().ampOutputGain(), 1.0, 1e-7);
    EXPECT_EQ(this->getF(28), 40.0f);
    for (int32_t id : {0, 114, 261}) EXPECT_FALSE(m.setParameterFloat(id, 1.0f)) << id;
}

TYPED_TEST(Amp10, DiodeGainsStayFiniteAtTheLowestHeadroom) {
    this->prepared();
    // At this headroom the makeup underflows to 0, and a plain reciprocal for the drive would
    // overflow to infinity. Zero times infinity is NaN, so the drive is expected to be exactly 1
    // instead.
    const std::vector<uint8_t> p = this->with(kHeadroom, -3.4028235e38f);
    this->prepared(&p);
    EXPECT_EQ(this->value("diodeMakeup"), 0.0);
    EXPECT_EQ(this->value("diodeDrive"), 1.0);
    for (double v : this->output()) ASSERT_TRUE(std::isfinite(v));
    // Read after the audio has run, so it shows the state the diode loop was left in, not its
    // starting value.
    EXPECT_EQ(this->value("diodeFeedback0"), 0.0);
}

TYPED_TEST(Amp10, PrepareSetsTheShareTheFlagAndTheFeedback) {
    this->prepared();
    std::vector<uint8_t> p = this->payload();
    const float share = static_cast<float>(this->value("share"));
    // Six records of 180 bytes follow the 12 bytes of leading controls, so the share sits at 48,
    // 228 and so on up to 948. Preparing the module has to write the same share into each.
    for (int32_t n = 0; n < 6; ++n) {
        float v;
        std::memcpy(&v, p.data() + 12 + 180 * n + 36, 4);
        EXPECT_FLOAT_EQ(v, share) << n;
    }
    EXPECT_NEAR(share, 0.95f, 1e-6);
    const double pushPull = this->value("singleEnded");
    p = this->with(kConfiguration, int32_t{3});
    this->prepared(&p);
    // The tolerance scales with the push-pull value, so the check stays relative whatever that
    // value's size or sign.
    EXPECT_NEAR(this->value("singleEnded"), 20.0 * pushPull, 1e-6 * std::fabs(pushPull));
    // No feedback: the loop stays silent.
    p = this->with(kFeedback, 0.0f);
    this->prepared(&p);
    EXPECT_EQ(this->info().ampFeedbackAmount(), 0.0);
    // The samples are discarded; the run only gives the loop a chance to put something into the
    // feedback value checked next.
    this->output();
    EXPECT_EQ(this->value("feedback0"), 0.0);
}

// Bass, middle and treble, each turned while the amp plays.
TYPED_TEST(Amp10, ToneKnobsTurnedWhilePlayingTakeEffect) {
    // Each row gives a control id, the value to turn it to and a test frequency. The targets are 0
    // or 10, far from the stored 5, so that the turn is large.
    korExpectToneTurnsTakeEffect(
        {{1, 0.0f, 100.0}, {2, 10.0f, 700.0}, {3, 0.0f, 4000.0}}, [&]() -> Ux_miscCoreAccess& { return this->prepared(); },
        [&](int32_t n, double hz, double a) { return this->output(n, hz, a); });
}

TEST(Amp10Record, ValveDefaultsAndTheTweakList) {
    korTestEngine engine(48000.0f);
    auto m = korCreateRegisteredModule<float>("amp_10", &engine);
    std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
    korcTubeSettings v[6];
    // The copy covers 6 * 180 = 1080 bytes, from byte 12 up to the control at 1092. The module has
    // not been prepared here, so these are the defaults as constructed.
    std::memcpy(static_cast<void*>(v), p.get() + 12, sizeof v);
    EXPECT_EQ(v[0].generation, 35);
    for (int32_t n = 1; n < 6; ++n) EXPECT_EQ(v[n].generation, 0) << n;
    korcTubeSettings a, c;
    korcTubeSettings::setDefaults35(1, &a);
    korcTubeSettings::setDefaults(1, &c);
    // The first record starts from the generation 35 defaults and the third from the ordinary
    // ones, each with a small capacitance added. Exact equality holds because the test repeats the
    // same float addition.
    EXPECT_EQ(v[0].gridPlateCapacitance, a.gridPlateCapacitance + 2.2e-11f);
    EXPECT_EQ(v[2].gridCathodeCapacitance, c.gridCathodeCapacitance + 4.7e-11f);
    // These 120 bytes begin right after the signal stage bands (1416 + 240 = 1656) and must be
    // zero in a new preset.
    for (int32_t i = 1656; i < 1776; ++i) ASSERT_EQ(p[static_cast<size_t>(i)], 0) << i;

    korTweakRecorder d;
    EXPECT_EQ(m->OnCreateTweakComponents(&d), 1);
    const auto db = d.ofKind("db");
    // Asserted rather than expected, since the lines below index both entries.
    ASSERT_EQ(db.size(), 2u);
    EXPECT_EQ(db[0].label, "Clipping diode headroom. Greater value = less clipping.");
    EXPECT_NE(db[0].pLive, nullptr);
    EXPECT_NE(db[0].pStruct2, nullptr);
    EXPECT_EQ(db[1].pStruct2, nullptr);
    EXPECT_EQ(d.ofKind("tube").size(), 6u);
    EXPECT_EQ(d.iCurrentColumn, 11);
}

}  // namespace

// The two-table stages start with a decaying transient, so silence has to
// die away rather than be exact; the oversampled V2a latches its idle point
// from whichever channel runs first, so different signals on the two
// channels are not yet independent.
KOR_MODULE_CONFORMANCE(Amp10, .name = "amp_10",
                       .golden = {{0, korGolden::Float, 5.0},
                                  {4, korGolden::Float, 10.0},
                                  {8, korGolden::Float, 5.0},
                                  {12, korGolden::Skip, 0, 1080},  // valve records (their own defaults)
                                  {1092, korGolden::Float, 0.0},
                                  {1096, korGolden::Skip, 0, 80},  // supply template 5, 25 uF taps
                                  {1176, korGolden::Int, 3},
                                  {1180, korGolden::Float, 10.0},
                                  {1184, korGolden::Float, 12000.0},
                                  {1188, korGolden::Float, 0.05},
                                  {1192, korGolden::Float, -1.0},
                                  {1196, korGolden::Float, 0.0003},
                                  {1252, korGolden::Float, 5.0},
                                  {1256, korGolden::Float, 5.0},
                                  {1260, korGolden::Float, 5.0},
                                  {1264, korGolden::Float, 5.0},
                                  {1268, korGolden::Int, 10},
                                  {1400, korGolden::Float, 1.0},
                                  {1404, korGolden::Float, -9.0},
                                  {1408, korGolden::Float, -6.0},
                                  {1412, korGolden::Float, 0.125},
                                  {1416, korGolden::Skip, 0, 240}},  // signal stage bands
                       .channelsIndependent = false, .settlesToZero = false)
