// amp_m11 in both precisions: the default valve records field by field; the
// control laws as a table of cases (pots, lead gain section, output level,
// channel gain and voicing levels); the channel switch's copy of the post
// knob and the bright switch that waits for the rhythm channel; measured: the
// input pad as exactly half the input, the output level as an exact factor,
// the idle channel's state kept, the feedback coefficient's scale; the tweak
// list; the conformance suite with the golden default block. As in the other
// amps with two-table valve stages, the stages start with a decaying
// transient after set-up and latch their idle point from the first channel
// that runs, so silence has to die away and the channels are not
// independent of each other for different signals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "kit/korGuiStandIns.h"
#include "kit/korModuleConformance.h"
#include "modules/amp/korM11Amp.h"
#include "modules/korM11Golden.h"
#include "modules/korAmpModuleFixture.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLowest = -3.4028235e38f;

template <typename T>
class AmpM11 : public korAmpModuleFixture<T> {
protected:
    Ux_miscCoreAccess& make(const std::vector<uint8_t>* payload = nullptr) {
        return korAmpModuleFixture<T>::make("amp_m11", 48000.0f, payload);
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(AmpM11, Precisions);

// The eleven valve records of a new module against the circuit table.
TYPED_TEST(AmpM11, DefaultValveRecords) {
    this->make();
    const korM11Record r = this->template recordAs<korM11Record>();
    struct Row {
        const korcTubeSettings* t;
        int32_t type;
        float vpp, rp, rk, ck, rg, co;
        int32_t noCk;
    };
    const Row rows[] = {
        {&r.preValves[0], 1, 340, 220, 1.82f, 1.0f, 68, 13, 0},
        {&r.preValves[1], 1, 340, 100, 1.82f, 1.5f, 470, 7, 0},
        {&r.preValves[2], 1, 340, 100, 1.82f, 23.0f, 470, 7, 0},
        {&r.valves[0], 1, 340, 100, 39, r.valves[0].cathodeCapacitor, 3, 10, KOR_TRUE},
        {&r.valves[1], 1, 380, 220, 1.82f, 1.0f, 220, 6, 0},
        {&r.valves[2], 1, 380, 220, 2.2f, r.valves[2].cathodeCapacitor, 80, 3, KOR_TRUE},
        {&r.valves[3], 1, 380, 100, 2.2f, r.valves[3].cathodeCapacitor, 300, 20, KOR_TRUE},
        {&r.valves[4], 1, 380, 68, 3.3f, 0.0047f, 80, 4, 0},
        {&r.valves[5], 1, 480, 82, 1.0f, r.valves[5].cathodeCapacitor, 27, 19.5f, KOR_TRUE},
        {&r.valves[6], 1, 480, 100, 1.0f, r.valves[6].cathodeCapacitor, 27, 10.5f, KOR_TRUE},
        {&r.valves[7], 10, 480, 4.0f, 0.0f, 0.01f, r.valves[7].gridResistor, r.valves[7].couplingFrequency, 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const Row& w = rows[i];
        EXPECT_EQ(w.t->valveType, w.type);
        EXPECT_EQ(w.t->vpp, w.vpp);
        EXPECT_EQ(w.t->plateLoad, w.rp);
        EXPECT_EQ(w.t->cathodeResistor, w.rk);
        EXPECT_EQ(w.t->cathodeCapacitor, w.ck);
        EXPECT_EQ(w.t->gridResistor, w.rg);
        EXPECT_EQ(w.t->couplingFrequency, w.co);
        EXPECT_EQ(w.t->unbypassedCathode, w.noCk);
    }
    const float att[] = {-21, -6, 0, -4.7f, -12, -12};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.valves[i + 1].attenuation, att[i]) << i;
    const float bias[] = {3, 0, 2, 3, 2, 2};
    for (int i : {0, 1, 2, 3, 5, 6}) EXPECT_EQ(r.valves[i].dynamicBiasAmount, bias[i < 5 ? i : i - 1]) << i;
    EXPECT_EQ(r.preValves[1].dynamicBiasAmount, 0.0f);
    EXPECT_EQ(r.valves[0].extraHeadroom, 0.0f);
    EXPECT_EQ(r.valves[5].clipSoftness, 1.0f);
    EXPECT_EQ(r.valves[7].configuration, 2);
    EXPECT_EQ(r.valves[7].classAB, 0.99f);
    // Record 2 is record 1 but for Ck (byte 456).
    const std::vector<uint8_t> p = this->payload();
    int differ = 0;
    for (int32_t b = 0; b < 180; ++b) differ += p[184 + b] != p[364 + b] ? 1 : 0;
    EXPECT_GE(differ, 1);
    for (int32_t b = 0; b < 180; ++b)
        if (b < 92 || b >= 96) {
            EXPECT_EQ(p[184 + b], p[364 + b]) << b;
        }
    EXPECT_EQ(korGetLE<float>(p.data() + 456), 23.0f);
    // The signal stage: nominal level 1, the first output band designed but off.
    EXPECT_EQ(r.signal.level, 1.0f);
    EXPECT_EQ(korGetLE<float>(p.data() + 2332 + 112), 200.0f);
    EXPECT_EQ(korGetLE<float>(p.data() + 2332 + 116), 4.0f);
    EXPECT_EQ(korGetLE<int32_t>(p.data() + 2332 + 128), 2);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.signal.enabled[i], 0) << i;
    EXPECT_EQ(r.supply.tapCapacitance, 5.0f);
    EXPECT_EQ(r.transformer.secondaryLowPass, 14000.0f);
    EXPECT_EQ(r.transformer.matchingCoefficient, 0.5f);
}

// A reset rewrites only the named fields: reserved bytes and tone-stack
// component bytes edited on a page stay.
TYPED_TEST(AmpM11, ResetKeepsUnnamedBytes) {
    auto& m = this->make();
    std::vector<uint8_t> p = this->payload();
    p[2600] = 0x5a;
    korPutLE<float>(p.data() + 1992 + 40, 3.25f);  // tone-stack component bytes
    korPutLE<float>(p.data() + 1992, 9.0f);         // bass, named by the defaults
    m.OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
    m.OnSetPreset(nullptr, 0);
    const std::vector<uint8_t> q = this->payload();
    EXPECT_EQ(q[2600], 0x5a);
    EXPECT_EQ(korGetLE<float>(q.data() + 1992 + 40), 3.25f);
    EXPECT_EQ(korGetLE<float>(q.data() + 1992), 5.0f);
}

// Control laws: a value set, the internal value it gives.
TYPED_TEST(AmpM11, ControlLaws) {
    const struct {
        int32_t id;
        float value;
        const char* what;  // "" = the output gain
        double expected;
        double tolerance;
    } cases[] = {
        {23, 0.0f, "leadPost", 0.0222773, 1e-7},
        {23, 5.0f, "leadPost", 0.141783, 1e-6},
        {23, 7.0f, "leadPost", 0.291520, 1e-6},
        {23, 10.0f, "leadPost", 1.0, 1e-7},
        {23, 25.0f, "leadPost", 1.0, 1e-7},  // the pot holds its knob
        {250, 0.0f, "rhythmPost", 0.0222773, 1e-7},
        {250, 5.0f, "rhythmPost", 0.141783, 1e-6},
        {106, 0.0f, "F18.level", 0.025, 1e-6},
        {106, 0.0f, "F18.gain", -24.0 + 0.025 * 2.0, 1e-4},  // -23.95 dB
        {106, 10.0f, "F18.level", 1.0, 1e-7},
        {106, 10.0f, "F18.gain", -6.0, 1e-6},
        {106, 10.0f, "F18.hz", 200.0, 1e-4},
        {107, 10.0f, "rhythmMix", 1.0, 1e-6},
        {107, 5.0f, "rhythmMix", 0.05, 1e-6},
        {107, 0.0f, "rhythmMix", 0.0025, 1e-7},
        {248, 0.0f, "", 0.0124005, 1e-7},
        {28, 0.0f, "", 0.0124005, 1e-7},
        {248, kLowest, "", 0.0, 0.0},
        {248, 38.0f, "", 1.0, 1e-6},
        {244, kInf, "bass", 0.5, 0.0},
        {246, 7.5f, "treble", 7.5, 0.0},
        {247, 3.0f, "presenceKnob", 3.0, 0.0},
        {261, 2.0f, "resonanceKnob", 2.0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.value) + " " + c.what);
        auto& m = this->make();
        m.setParameterFloat(c.id, c.value);
        const double got = *c.what ? this->value(c.what) : this->outputGain();
        EXPECT_NEAR(got, c.expected, c.tolerance);
        float back = 0.0f;
        EXPECT_TRUE(m.getParameterFloat(c.id, &back));
        EXPECT_EQ(back, sanitizeSample(c.value));
    }
}

// The lead gain level reaches 1 at R = 1 (knob 6.157); between the table's
// points gain and level are straight lines over R.
TYPED_TEST(AmpM11, LeadGainSectionBetweenPoints) {
    auto& m = this->make();
    const double knob1 = 10.0 * (1.0 - std::log(0.1) / (2.0 * std::log(static_cast<double>(0.05f))));
    m.setParameterFloat(106, static_cast<float>(knob1));
    EXPECT_NEAR(this->value("F18.level"), 1.0, 1e-5);
    EXPECT_NEAR(this->value("F18.gain"), -22.0, 1e-4);
    // R = 5 at knob 10 (1 - ln 2 / (2 ln 20)) lies on the -11 dB point.
    const double knob5 = 10.0 * (1.0 - std::log(2.0) / (2.0 * std::log(20.0)));
    m.setParameterFloat(106, static_cast<float>(knob5));
    EXPECT_NEAR(this->value("F18.gain"), -11.0, 1e-3);
    EXPECT_EQ(this->value("F18.kind"), 2.0);
}

// The channel switch: gain, post-knob copy, voicing levels; bright waits for
// the rhythm channel.
TYPED_TEST(AmpM11, ChannelAndVoicing) {
    auto& m = this->make();
    EXPECT_FALSE(this->getB(180));
    EXPECT_NEAR(this->value("channelGain"), 0.707102, 1e-6);
    EXPECT_EQ(this->value("leadSelected"), 1.0);
    EXPECT_EQ(korGetLE<float>(this->payload().data() + 2016), 7.0f);  // the lead post, copied at prepare

    m.setParameterBool(181, true);  // bright in the lead channel: stored, sections untouched
    EXPECT_TRUE(this->getB(181));
    EXPECT_EQ(korGetLE<int32_t>(this->payload().data() + 2324), KOR_TRUE);
    EXPECT_EQ(this->value("F14.kind"), 1.0);  // never designed yet

    m.setParameterBool(180, true);
    EXPECT_TRUE(this->getB(180));
    EXPECT_EQ(this->value("rhythmSelected"), 1.0);
    EXPECT_EQ(this->value("leadSelected"), 0.0);
    EXPECT_NEAR(this->value("channelGain"), 0.274199, 1e-6);
    EXPECT_EQ(korGetLE<float>(this->payload().data() + 2016), 10.0f);
    EXPECT_NEAR(this->value("F14.hz"), 750.0, 1e-3);  // bright on now designed
    EXPECT_NEAR(this->value("F14.levelDb"), -1.0, 1e-4);
    // Crunch off, then on.
    EXPECT_NEAR(this->value("F17.levelDb"), -22.7, 1e-4);
    EXPECT_NEAR(this->value("F7.levelDb"), 8.0, 1e-4);
    m.setParameterBool(182, true);
    EXPECT_NEAR(this->value("F17.levelDb"), -7.15, 1e-4);
    EXPECT_NEAR(this->value("F7.levelDb"), 0.0, 1e-5);
    EXPECT_NEAR(this->value("F7.hz"), 280.0, 1e-3);
    m.setParameterBool(181, false);
    EXPECT_EQ(this->value("F14.kind"), 2.0);  // flat
    EXPECT_NEAR(this->value("F14.level"), 1.0, 0.0);
    // Back to lead: the lead sections and gain return.
    m.setParameterBool(180, false);
    EXPECT_NEAR(this->value("channelGain"), 0.707102, 1e-6);
    EXPECT_NEAR(this->value("F11.levelDb"), -0.45, 1e-4);
    EXPECT_NEAR(this->value("F8.levelDb"), 0.2, 1e-4);
    EXPECT_EQ(korGetLE<float>(this->payload().data() + 2016), 7.0f);
    // The stored switches come back at prepare.
    const std::vector<uint8_t> p = this->template with<int32_t>(2320, KOR_TRUE);
    this->make(&p);
    EXPECT_NEAR(this->value("channelGain"), 0.274199, 1e-6);
    EXPECT_NEAR(this->value("F17.levelDb"), -7.15, 1e-4);  // crunch was stored on
}

// Measured: the pad is exactly half the input (the same chain on x/2), the
// output level a factor on every sample, the idle channel's state untouched.
TYPED_TEST(AmpM11, PadLevelAndIdleChannelMeasured) {
    using T = TypeParam;
    this->make();  // pad on by default
    const std::vector<double> padded = this->output(4800, 220.0, 0.4);
    const std::vector<uint8_t> off = this->template with<int32_t>(0, 0);
    this->make(&off);
    EXPECT_EQ(this->value("inputGain"), 1.0);
    const std::vector<double> half = this->output(4800, 220.0, 0.2);
    double peak = 0.0;
    for (size_t i = 0; i < padded.size(); ++i) {
        ASSERT_EQ(static_cast<T>(padded[i]), static_cast<T>(half[i])) << i;
        peak = std::max(peak, std::fabs(padded[i]));
    }
    EXPECT_GT(peak, 1e-3);

    // +8.656 dB of output level is a factor of about e on every sample.
    const std::vector<uint8_t> up = this->template with<float>(2240, 8.656f);
    this->make(&up);
    const std::vector<double> louder = this->output(4800, 220.0, 0.2);
    const double e = std::exp(static_cast<double>(8.656f) / KOR_DB_DIVISOR);
    for (size_t i = 0; i < louder.size(); ++i)
        ASSERT_NEAR(louder[i], half[i] * e, 1e-6 * std::fabs(half[i]) + 1e-12) << i;

    // While one channel plays, the other's stages and sections keep their state.
    auto& m = this->make();
    for (bool rhythm : {true, false, true}) {
        m.setParameterBool(180, rhythm);
        const char* idle = rhythm ? "hash:lead" : "hash:rhythm";
        const char* busy = rhythm ? "hash:rhythm" : "hash:lead";
        const double idleBefore = this->value(idle), busyBefore = this->value(busy);
        this->run(2048);
        EXPECT_EQ(this->value(idle), idleBefore) << rhythm;
        EXPECT_NE(this->value(busy), busyBefore) << rhythm;
    }
}

// The feedback coefficient scales the loop: 0 leaves no feedback after any
// sample, 2 doubles the gain; a transformer with matching 0 writes none.
TYPED_TEST(AmpM11, FeedbackCoefficient) {
    this->make();
    const double one = this->info().ampFeedbackAmount();
    EXPECT_GT(one, 0.0);
    const std::vector<uint8_t> two = this->template with<float>(2236, 2.0f);
    this->make(&two);
    EXPECT_DOUBLE_EQ(this->info().ampFeedbackAmount(), 2.0 * one);
    const std::vector<uint8_t> zero = this->template with<float>(2236, 0.0f);
    this->make(&zero);
    EXPECT_EQ(this->info().ampFeedbackAmount(), 0.0);
    this->run(4800, 0.5);
    EXPECT_EQ(this->value("feedback0"), 0.0);
    // With the loop on, the feedback value moves.
    this->make();
    this->run(4800, 0.5);
    EXPECT_NE(this->value("feedback0"), 0.0);
}

// Ids outside the table answer false and leave the out values alone.
TYPED_TEST(AmpM11, RefusedIds) {
    auto& m = this->make();
    for (int32_t id : {0, 5, 19, 107 + 1, 199, 249, 260, 262}) {
        float f = -7.0f;
        int32_t i = -7;
        bool b = true;
        EXPECT_FALSE(m.OnGetParameter(id, &f, &i, &b)) << id;
        EXPECT_FALSE(m.OnSetParameter(id, 1.0f, 1, true)) << id;
        EXPECT_EQ(f, -7.0f);
        EXPECT_EQ(i, -7);
        EXPECT_TRUE(b);
    }
    // Switches write only the bool.
    float f = -7.0f;
    bool b = true;
    EXPECT_TRUE(m.OnGetParameter(4, &f, nullptr, &b));
    EXPECT_TRUE(b);
    EXPECT_EQ(f, -7.0f);
}

// The tweak list in signal order, each record the payload's own.
TYPED_TEST(AmpM11, TweakList) {
    this->make();
    const std::vector<std::string> expected = {
        "tube:Input stage (V1A)@0", "tube:Triode (V1B, small cap)@1", "tube:Triode (V1B, large cap)@1",
        "tube:Triode (V2A)@2", "tube:Triode (V2B)@3", "tube:Triode (V5B)@4", "tube:Triode (V5A)@5", "picture:@6",
        "tonestack:Tonestack@7", "picture:@8", "tube:Triode (V3A)@9", "tube:LTP (Positive input)@10",
        "tube:LTP (Negative input)@10", "tube:Output stage@11", "powersupply:Power supply@-1",
        "transformer:Output transformer@-1", "nfb:Feedback loop (NFB)@-1", "signalio:Signal input / output@12"};
    EXPECT_EQ(this->tweakRows({4, 184, 364, 552, 732, 912, 1092, 1272, 1452, 1632, 1812}), expected);
}

}  // namespace

KOR_MODULE_CONFORMANCE(AmpM11, .name = "amp_m11", .golden = korM11Golden, .channelsIndependent = false,
                       .settlesToZero = false)
