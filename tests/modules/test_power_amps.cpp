// The power amps on the power-amp frame: power_m11, power_m18, power_m13.
// Their control laws and stored knobs, the supply share written into every
// valve record at prepare, the feedback amount, the supply's charge, the
// tweak lists, what a payload keeps across a prepare, and by measurement the
// distortion against level and the two channels; the power section's
// feedback amount and channel bound on their own; the conformance suite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/power/korPairPowerAmp.h"
#include "modules/power/korPowerAmpFrame.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A module of the precision T by its registry name, its valve stages seeded
// alike, so that two modules of a test sound the same.
template <typename T>
std::unique_ptr<Ux_miscCoreAccess> make(const char* name, Ux_miscNativeAccess* engine) {
    std::unique_ptr<Ux_miscCoreAccess> m = korCreateRegisteredModule<T>(name, engine);
    if (auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get())) frame->frameSetSeed(3);
    return m;
}

korPowerAmpInfo& info(Ux_miscCoreAccess& m) { return *dynamic_cast<korPowerAmpInfo*>(&m); }

std::vector<uint8_t> payloadOf(Ux_miscCoreAccess& m) {
    std::unique_ptr<uint8_t[]> p = m.OnGetPreset();
    return std::vector<uint8_t>(p.get(), p.get() + m.getPresetSize());
}
void setPayload(Ux_miscCoreAccess& m, const std::vector<uint8_t>& p) {
    m.OnSetPreset(p.data(), static_cast<int32_t>(p.size()));
}

struct Amp {
    const char* name;
    int32_t size;
    std::vector<int32_t> valves;  // offsets of every valve record
    int32_t feedback;             // offset of the feedback coefficient
    int32_t outputLevel;
    double offsetDb;
};
const Amp kM11{"power_m11", 2704, {1452, 1632, 1812}, 2236, 2240, 30.0};
const Amp kM18{"power_m18", 2696, {900, 1080, 1260}, 1852, 1860, 16.0};
const Amp kM13{"power_m13", 2300, {16, 196, 380, 560, 740, 920, 1100}, 1508, 1512, 20.0};
const Amp* const kAmps[] = {&kM11, &kM18, &kM13};
const Amp kP01{"power_01", 992, {88, 268, 448}, -1, 4, 32.0};
const Amp kP02{"power_02", 988, {8, 188, 368}, -1, 4, 34.0};
const Amp kP03{"power_03", 776, {4, 184, 364}, 708, 628, 40.0};
const Amp kP04{"power_04", 836, {4, 184, 364}, 704, 544, 36.0};
const Amp kP05{"power_05", 980, {4, 184, 364}, 852, 544, 39.0};
const Amp kP06{"power_06", 840, {8, 188, 368}, 708, 628, 30.0};
const Amp* const kSix[] = {&kP01, &kP02, &kP03, &kP04, &kP05, &kP06};
// The long-tailed-pair amps and the offset of their transformer's record.
struct PairAmp {
    const Amp* amp;
    int32_t transformer;
};
const PairAmp kPairs[] = {{&kP03, 632}, {&kP04, 548}, {&kP05, 628}, {&kP06, 632}};

template <typename T>
class PowerAmps : public ::testing::Test {
protected:
    std::unique_ptr<Ux_miscCoreAccess> prepared(const Amp& a, float rate = 48000.0f) {
        engine = std::make_unique<korTestEngine>(rate);
        auto m = make<T>(a.name, engine.get());
        m->resetChannelMode();
        m->resetPreset();
        m->prepare();
        return m;
    }
    // Output of a sine of `level` (linear peak) at hz, after `settle` samples.
    std::vector<double> sine(Ux_miscCoreAccess& m, double level, int32_t frames, int32_t channels = 1) {
        korTestBuffers<T> buf(frames);
        for (int32_t c = 0; c < channels; ++c) buf.sine(c, 1000.0, 48000.0, level);
        m.process(buf.get(), frames, channels);
        std::vector<double> out(static_cast<size_t>(frames));
        for (int32_t i = 0; i < frames; ++i) out[static_cast<size_t>(i)] = static_cast<double>(buf.at(0, i));
        return out;
    }
    std::unique_ptr<korTestEngine> engine;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PowerAmps, Precisions);

}  // namespace

TYPED_TEST(PowerAmps, OutputLevelLawsAndStoredKnobs) {
    // Exact laws are held to the precision; the rounded figures to their digits.
    const double exact = std::is_same_v<TypeParam, float> ? 2e-6 : 1e-9;
    const double figure = 1e-4;
    struct Case {
        const Amp* amp;
        int32_t id;
        float db;
        double gain;
        double rel;
    };
    const Case cases[] = {
        {&kM11, 248, 0.0f, std::exp(-30.0 / 8.656), exact},  // 0.03125
        {&kM11, 248, 0.0f, 0.03125, 2e-3},
        {&kM11, 248, 30.0f, 1.0, exact},
        {&kM11, 28, 0.0f, std::exp(-30.0 / 8.656), exact},
        {&kM11, 248, -32.0f, std::exp(-62.0 / 8.656), exact},
        {&kM18, 248, 0.0f, 0.15748, figure},
        {&kM18, 28, 16.0f, 1.0, exact},
        {&kM18, 248, -32.0f, 0.0039058, figure},
        {&kM18, 248, 32.0f, 6.3498, figure},
        {&kM13, 248, 20.0f, 1.0, exact},
        {&kM13, 248, 0.0f, 0.0992, 1e-3},
        {&kM13, 248, 32.0f, 4.0, 3e-3},
        {&kM13, 28, 0.0f, std::exp(-20.0 / 8.656), exact},
        {&kM11, 248, KOR_DB_SILENCE, 0.0, 0.0},
        // stored as set, used as 0.5
        {&kM13, 248, kInf, std::exp(-19.5 / 8.656), exact},
        {&kM13, 248, kNaN, std::exp(-19.5 / 8.656), exact},
        {&kM11, 248, -kInf, std::exp(-29.5 / 8.656), exact},
    };
    for (const Case& c : cases) {
        auto m = this->prepared(*c.amp);
        ASSERT_TRUE(m->setParameterFloat(c.id, c.db));
        EXPECT_NEAR(info(*m).powerOutputGain(), c.gain, c.gain * c.rel) << c.amp->name << " " << c.id << " = " << c.db;
        const std::vector<uint8_t> p = payloadOf(*m);
        const float stored = korGetLE<float>(p.data() + c.amp->outputLevel);
        if (std::isnan(c.db))
            EXPECT_TRUE(std::isnan(stored));
        else
            EXPECT_EQ(stored, c.db) << "stored as set";
        float f = 0;
        EXPECT_TRUE(m->getParameterFloat(248, &f));
        EXPECT_TRUE(m->getParameterFloat(28, &f));
        EXPECT_EQ(f, std::isfinite(c.db) ? c.db : 0.5f) << "read sanitised";
    }

    // Presence and resonance: stored raw, read sanitised; a new module reports
    // its defaults; power_m13 has neither.
    struct Knobs {
        const Amp* amp;
        float presence, resonance;
        int32_t at;
    };
    for (const Knobs& k : {Knobs{&kM11, 5.0f, 10.0f, 2148}, Knobs{&kM18, 5.0f, 5.0f, 1764}}) {
        auto m = this->prepared(*k.amp);
        float f = 0;
        EXPECT_TRUE(m->getParameterFloat(247, &f));
        EXPECT_EQ(f, k.presence);
        EXPECT_TRUE(m->getParameterFloat(261, &f));
        EXPECT_EQ(f, k.resonance);
        EXPECT_TRUE(m->setParameterFloat(247, kInf));
        EXPECT_EQ(korGetLE<float>(payloadOf(*m).data() + k.at), kInf);
        EXPECT_TRUE(m->getParameterFloat(247, &f));
        EXPECT_EQ(f, 0.5f);
        // The next prepare re-applies the sanitised value and stores it.
        m->unprepare();
        m->prepare();
        EXPECT_EQ(korGetLE<float>(payloadOf(*m).data() + k.at), 0.5f);
    }
    for (const Amp* a : kAmps) {
        auto m = this->prepared(*a);
        const std::vector<uint8_t> before = payloadOf(*m);
        const bool knobs = a != &kM13;
        for (int32_t id : {106, 162, 247, 261, 23}) {
            if (knobs && (id == 247 || id == 261)) continue;
            EXPECT_FALSE(m->setParameterFloat(id, 3.0f)) << a->name << " " << id;
            float f = 42.0f;
            EXPECT_FALSE(m->getParameterFloat(id, &f)) << a->name << " " << id;
            EXPECT_EQ(f, 42.0f);
        }
        EXPECT_EQ(payloadOf(*m), before) << a->name << ": refused ids change nothing";
    }
}

TYPED_TEST(PowerAmps, PrepareWritesTheSupplyShareAndKeepsEveryOtherByte) {
    std::mt19937 rng(5);
    for (const Amp* a : kAmps) {
        korTestEngine engine(48000.0f);
        auto m = make<TypeParam>(a->name, &engine);
        std::vector<uint8_t> p = payloadOf(*m);
        // Garbage in the share field of every valve record, and in every byte
        // the power section does not read.
        for (int32_t v : a->valves) korPutLE<float>(p.data() + v + 36, 0.123f);
        std::vector<std::pair<int32_t, int32_t>> unread;
        if (a == &kM11) unread = {{4, 540}, {552, 900}, {1992, 156}, {2320, 12}, {2576, 128}};
        if (a == &kM18) unread = {{0, 900}, {1440, 324}, {1940, 48}, {2232, 464}};
        if (a == &kM13) unread = {{0, 16}, {376, 4}, {1280, 148}, {1592, 336}, {2172, 128}};
        for (auto [from, n] : unread)
            for (int32_t i = 0; i < n; ++i) p[static_cast<size_t>(from + i)] = static_cast<uint8_t>(rng());
        for (int32_t v : a->valves) korPutLE<float>(p.data() + v + 36, 0.123f);
        setPayload(*m, p);
        m->prepare();
        std::vector<uint8_t> after = payloadOf(*m);
        for (int32_t v : a->valves) {
            EXPECT_FLOAT_EQ(korGetLE<float>(after.data() + v + 36), 0.95f) << a->name << " record at " << v;
            std::memcpy(after.data() + v + 36, p.data() + v + 36, 4);
        }
        EXPECT_EQ(after, p) << a->name << ": only the share fields change";
        // Preparing again writes the same bytes.
        m->unprepare();
        m->prepare();
        EXPECT_EQ(korGetLE<float>(payloadOf(*m).data() + a->valves.back() + 36), 0.95f);
    }
}

TYPED_TEST(PowerAmps, FeedbackAmount) {
    // power_m11: 0.9 x 4.02 / ((sA + sB) sOut) x n; power_m18: 8 n / P with
    // P = (d + 1) exp(6.5/8.656) sOut sA sB, d = -1 making P count as 1;
    // power_m13: 0.675 n / (2 s s s); power_03..06 likewise from their pair
    // and output stage. A coefficient of 0 gives 0 everywhere.
    for (const Amp* a : {&kM11, &kM18, &kM13, &kP03, &kP04, &kP05, &kP06}) {
        auto m = this->prepared(*a);
        const double base = info(*m).powerFeedbackAmount();
        EXPECT_TRUE(std::isfinite(base) && base > 0.0) << a->name << " " << base;
        std::vector<uint8_t> p = payloadOf(*m);
        korPutLE<float>(p.data() + a->feedback, 0.0f);
        setPayload(*m, p);
        m->unprepare();
        m->prepare();
        EXPECT_EQ(info(*m).powerFeedbackAmount(), 0.0) << a->name;
        korPutLE<float>(p.data() + a->feedback, 2.0f);
        setPayload(*m, p);
        m->unprepare();
        m->prepare();
        EXPECT_NEAR(info(*m).powerFeedbackAmount(), 2.0 * base, 1e-6 * base) << a->name << ": linear in n";
        korPutLE<float>(p.data() + a->feedback, kNaN);
        setPayload(*m, p);
        m->unprepare();
        m->prepare();
        EXPECT_NEAR(info(*m).powerFeedbackAmount(), 0.5 * base, 1e-6 * base) << a->name << ": n sanitised";
    }
    auto m = this->prepared(kM18);
    std::vector<uint8_t> p = payloadOf(*m);
    korPutLE<float>(p.data() + 1856, -1.0f);
    korPutLE<float>(p.data() + 1852, 0.75f);
    setPayload(*m, p);
    m->unprepare();
    m->prepare();
    EXPECT_NEAR(info(*m).powerFeedbackAmount(), 8.0 * 0.75, 1e-6) << "P = 0 counts as 1";
    // With the defaults (d = 1) the divisor is 2 exp(6.5/8.656) sA sB sOut.
    korPutLE<float>(p.data() + 1856, 1.0f);
    korPutLE<float>(p.data() + 1852, 1.0f);
    setPayload(*m, p);
    m->unprepare();
    m->prepare();
    const double withD1 = info(*m).powerFeedbackAmount();
    korPutLE<float>(p.data() + 1856, 3.0f);
    setPayload(*m, p);
    m->unprepare();
    m->prepare();
    EXPECT_NEAR(info(*m).powerFeedbackAmount(), withD1 * 2.0 / 4.0, 1e-6 * withD1);
}

TYPED_TEST(PowerAmps, SupplyStartsChargedAfterPrepareAndStaysChargedInSilence) {
    for (float rate : {44100.0f, 48000.0f}) {
        for (const Amp* a : kAmps) {
            // A supply that started empty would charge up audibly after
            // every preparation; it starts full and silence keeps it there.
            auto m = this->prepared(*a, rate);
            EXPECT_EQ(info(*m).powerSupplyLevel(0), 1.0) << a->name;
            EXPECT_EQ(info(*m).powerSupplyLevel(1), 1.0) << a->name;
            korTestBuffers<TypeParam> buf(1000);
            for (int32_t block : {1, 9, 90, 1000}) {
                buf.fill(0, TypeParam(0));
                m->process(buf.get(), block, 1);
                EXPECT_NEAR(info(*m).powerSupplyLevel(0), 1.0, 1e-6) << a->name << " block " << block;
            }
            EXPECT_EQ(info(*m).powerSupplyLevel(1), 1.0) << "a mono run leaves channel 1 alone";
            // A loud note draws it down; it recharges towards full.
            buf.sine(0, 110.0, rate, 0.9);
            for (int i = 0; i < 20; ++i) m->process(buf.get(), 1000, 1);
            const double drawn = info(*m).powerSupplyLevel(0);
            EXPECT_LT(drawn, 1.0) << a->name;
            for (int i = 0; i < 200; ++i) {
                buf.fill(0, TypeParam(0));
                m->process(buf.get(), 1000, 1);
            }
            EXPECT_GT(info(*m).powerSupplyLevel(0), drawn) << a->name;
        }
    }
}

TYPED_TEST(PowerAmps, DistortionRisesWithLevelAndChannelsAgree) {
    korResponseMeter meter(48000.0);
    for (const Amp* a : kAmps) {
        double last = -1.0;
        for (double dbfs : {-40.0, -30.0, -20.0, -10.0}) {
            auto m = this->prepared(*a);
            // Let the supply charge first.
            std::vector<double> quiet(48000, 0.0);
            meter.run(korModuleSystem(*m), quiet);
            const double level = std::pow(10.0, dbfs / 20.0);
            const double thd = meter.thd(korModuleSystem(*m), 1000.0, level);
            EXPECT_TRUE(std::isfinite(thd)) << a->name;
            EXPECT_GT(thd, last) << a->name << " at " << dbfs << " dBFS";
            last = thd;
            if (dbfs == -20.0) {
                const std::vector<double> out = meter.run(korModuleSystem(*m), std::vector<double>(4800, 0.0));
                for (double v : out) ASSERT_TRUE(std::isfinite(v));
            }
        }
    }
    // Equal input on both channels: bit-identical channels.
    for (const Amp* a : kAmps) {
        auto m = this->prepared(*a);
        m->setChannelMode(KOR_CHANNEL_MODE_STEREO);
        korTestBuffers<TypeParam> buf(4800);
        buf.sine(0, 1000.0, 48000.0, 0.1);
        buf.sine(1, 1000.0, 48000.0, 0.1);
        m->process(buf.get(), 4800, 2);
        for (int32_t i = 0; i < 4800; ++i) ASSERT_EQ(buf.at(0, i), buf.at(1, i)) << a->name << " sample " << i;
        EXPECT_GT(korPeak(std::vector<double>(buf.get()->buffers[0].template data<TypeParam>(),
                                              buf.get()->buffers[0].template data<TypeParam>() + 4800)),
                  0.0);
        // A count above two runs the two channels the state holds, no more.
        korTestBuffers<TypeParam> three(256);
        three.sine(0, 440.0, 48000.0, 0.2);
        three.sine(1, 440.0, 48000.0, 0.2);
        m->process(three.get(), 256, 3);
        for (int32_t i = 0; i < 256; ++i) ASSERT_EQ(three.at(0, i), three.at(1, i));
    }
}

TYPED_TEST(PowerAmps, Power13FeedbackSettingHasNoEffectAndM18LoadsNoImpulse) {
    korMessageCapture messages;
    auto run = [&](const Amp& a, float coefficient) {
        korTestEngine engine(48000.0f);
        auto m = make<TypeParam>(a.name, &engine);
        m->resetChannelMode();
        m->resetPreset();
        std::vector<uint8_t> p = payloadOf(*m);
        korPutLE<float>(p.data() + a.feedback, coefficient);
        setPayload(*m, p);
        m->prepare();
        korTestBuffers<TypeParam> buf(9600);
        buf.sine(0, 1000.0, 48000.0, 0.3);
        m->process(buf.get(), 9600, 1);
        std::vector<double> out(9600);
        for (int32_t i = 0; i < 9600; ++i) out[static_cast<size_t>(i)] = static_cast<double>(buf.at(0, i));
        return out;
    };
    EXPECT_EQ(run(kM13, 0.0f), run(kM13, 1.0f)) << "power_m13: nothing of the feedback is heard";
    EXPECT_NE(run(kM11, 0.0f), run(kM11, 1.0f)) << "power_m11 closes its loop";
    EXPECT_NE(run(kM18, 0.0f), run(kM18, 1.0f)) << "power_m18 closes its loop";
    for (const PairAmp& p : kPairs)
        EXPECT_NE(run(*p.amp, 0.0f), run(*p.amp, 1.0f)) << p.amp->name << " closes its loop";
    // power_m18 keeps its impulse record but loads nothing: no message on
    // any prepare, however the name reads.
    korTestEngine engine(48000.0f);
    auto m = make<TypeParam>("power_m18", &engine);
    std::vector<uint8_t> p = payloadOf(*m);
    EXPECT_STREQ(reinterpret_cast<const char*>(p.data() + 2232), "Amps/M18.ewav");
    std::memcpy(p.data() + 2232, "../missing.ewav", 16);
    setPayload(*m, p);
    for (int i = 0; i < 3; ++i) {
        m->unprepare();
        m->prepare();
    }
    EXPECT_TRUE(messages.boxes().empty());
    const std::vector<uint8_t> kept = payloadOf(*m);
    EXPECT_EQ(std::memcmp(kept.data() + 2232, p.data() + 2232, 336), 0) << "the impulse record is kept as stored";
    auto m13 = make<TypeParam>("power_m13", &engine);
    EXPECT_STREQ(reinterpret_cast<const char*>(payloadOf(*m13).data() + 1592), "Amps/M13 spring.ewav");
}

TYPED_TEST(PowerAmps, TweakLists) {
    struct Row {
        std::string kind, label;
        int32_t column;
        int32_t offset;  // record offset of the edited record, -1 none
        std::string image = "tweak_gain.png";
    };
    const Row pictureArrow{"picture", "", 0, -1, "tweak_arrow_right.png"};
    auto arrowAt = [&](int32_t column) {
        Row r = pictureArrow;
        r.column = column;
        return r;
    };
    auto ltpRows = [](int32_t a, int32_t b, int32_t out, int32_t outColumn, int32_t supply, int32_t transformer,
                      int32_t feedback) {
        return std::vector<Row>{{"tube", "LTP (Positive input)", 0, a}, {"tube", "LTP (Negative input)", 0, b},
                                {"tube", "Output stage", outColumn, out}, {"powersupply", "", -1, supply},
                                {"transformer", "", -1, transformer}, {"nfb", "", -1, feedback}};
    };
    std::vector<Row> p05 = ltpRows(4, 184, 364, 2, 548, 628, 852);
    p05.insert(p05.begin() + 2, arrowAt(1));
    const struct {
        const Amp* amp;
        std::vector<Row> rows;
    } lists[] = {
        {&kM11,
         {{"tube", "LTP (Positive input)", 0, 1452}, {"tube", "LTP (Negative input)", 0, 1632},
          {"tube", "Output stage", 1, 1812}, {"powersupply", "", -1, 2156}, {"transformer", "", -1, 2244},
          {"nfb", "", -1, 2236}, {"signalio", "", 2, 2332}}},
        {&kM18,
         {{"tube", "Triode (V3A)", 0, 900}, {"tube", "Triode (V3B)", 1, 1080}, {"picture", "Master Volume", 2, -1},
          {"tube", "Output stage", 3, 1260}, {"powersupply", "", -1, 1772}, {"transformer", "", -1, 1864},
          {"nfb", "", -1, 1852}, {"signalio", "", 4, 1988}}},
        {&kM13,
         {{"tube", "Driver stage V3B", 0, 920}, {"tube", "Output stage", 2, 1100}, {"powersupply", "", -1, 1428},
          {"transformer", "", -1, 1516}, {"nfb", "", -1, 1508}, {"signalio", "", 3, 1928}}},
        {&kP01,
         {{"tube", "Input stage", 0, 88}, {"picture", "", 1, -1}, {"tube", "Triode", 2, 268},
          {"tube", "Output stage", 3, 448}, {"genfilter", "Character", 4, 864}, {"genfilter", "Character", 5, 828},
          {"powersupply", "", -1, 672}, {"transformer", "", -1, 752}}},
        {&kP02,
         {{"genfilter", "\"Clean\" filter", 0, 628}, {"genfilter", "\"Normal\" filter", 0, 664},
          {"tube", "Input Triode", 1, 8}, arrowAt(2), {"picture", "", 3, -1}, arrowAt(4), {"tube", "Triode", 5, 188},
          {"tube", "Push-Pull Pentodes", 6, 368}, {"genfilter", "Shape", 7, 592}, {"powersupply", "", -1, 780},
          {"transformer", "", -1, 704}}},
        {&kP03, ltpRows(4, 184, 364, 1, 544, 632, 708)},
        {&kP04, ltpRows(4, 184, 364, 1, 624, 548, 704)},
        {&kP05, p05},
        {&kP06, ltpRows(8, 188, 368, 1, 548, 632, 708)},
    };
    for (const auto& l : lists) {
        auto m = this->prepared(*l.amp);
        korTweakRecorder d;
        EXPECT_EQ(m->OnCreateTweakComponents(&d), 1);
        ASSERT_EQ(d.entries.size(), l.rows.size()) << l.amp->name;
        const uint8_t* origin = static_cast<const uint8_t*>(d.entries[0].pStruct) - l.rows[0].offset;
        for (size_t i = 0; i < l.rows.size(); ++i) {
            const auto& e = d.entries[i];
            const Row& r = l.rows[i];
            EXPECT_EQ(e.kind, r.kind) << l.amp->name << " row " << i;
            if (!r.label.empty()) {
                EXPECT_EQ(e.label, r.label);
            }
            EXPECT_EQ(e.column, r.column) << l.amp->name << " row " << i;
            if (r.offset >= 0) {
                EXPECT_EQ(static_cast<const uint8_t*>(e.pStruct) - origin, r.offset) << l.amp->name;
            }
            if (r.kind == "tube" || r.kind == "powersupply" || r.kind == "signalio") {
                EXPECT_NE(e.pLive, nullptr);
            }
            if (r.kind == "picture") {
                EXPECT_EQ(e.image, r.image) << l.amp->name << " row " << i;
            }
            if (r.kind == "genfilter") {
                EXPECT_NE(e.pLive, nullptr);
            }
        }
        EXPECT_EQ(m->OnCreateTweakComponents(nullptr), 0);
    }
}

// power_01..06: drive, presence and output-level laws, by reading the
// factors the module computes after each setting.
TYPED_TEST(PowerAmps, DrivePresenceAndLevelLawsOfTheSix) {
    const double exact = std::is_same_v<TypeParam, float> ? 2e-6 : 1e-9;
    const double figure = 1e-3;  // the rounded figures of the laws
    enum What { Gain, Drive, Front, WeightA, WeightB, Corner };
    struct Case {
        const Amp* amp;
        std::vector<std::pair<int32_t, float>> set;
        What what;
        double expected;
        double tolerance;  // relative; 0: absolute 1e-12
    };
    const Case cases[] = {
        {&kP01, {}, Gain, std::exp(-35.0 / 8.656), exact},
        {&kP01, {{23, 0.0f}}, Drive, 0.0, 0.0},
        {&kP01, {{23, 3.0f}}, Drive, 0.1606, figure},
        {&kP01, {{23, 5.0f}}, Drive, 0.3008, figure},
        {&kP01, {{23, 10.0f}}, Drive, 1.0, exact},
        {&kP01, {{23, 10.0f}}, Gain, std::exp(-42.0 / 8.656), exact},
        {&kP01, {{23, 0.0f}, {248, 32.0f}}, Gain, 1.0, exact},
        {&kP01, {{23, kInf}}, Drive, 0.02375, figure},
        {&kP01, {{23, 1e30f}}, Drive, 1.0, exact},  // held to the knob's range
        {&kP02, {}, Gain, std::exp(-35.0 / 8.656), exact},
        {&kP02, {{23, 10.0f}}, Gain, std::exp(-39.0 / 8.656), exact},
        {&kP02, {{23, 2.0f}}, Drive, 0.102, 5e-3},  // "about 0.102"
        {&kP02, {{23, 0.0f}}, Drive, 0.0, 0.0},
        {&kP03, {{199, 0.0f}}, WeightA, 0.005, figure},
        {&kP03, {{199, 0.0f}}, WeightB, 0.4975, figure},
        // 34034 Hz held to 0.49 x 48 kHz.
        {&kP03, {{199, 0.0f}}, Corner, 23520.0, figure},
        {&kP03, {{199, 5.0f}}, WeightA, 0.05, figure},
        {&kP03, {{199, 5.0f}}, WeightB, 0.4737, figure},
        {&kP03, {{199, 5.0f}}, Corner, 3565.0, figure},
        {&kP03, {{247, 10.0f}}, WeightA, 0.5, figure},
        {&kP03, {{247, 10.0f}}, WeightB, 0.0, 0.0},
        {&kP03, {{247, 10.0f}}, Corner, 677.0, figure},
        {&kP03, {}, Gain, 0.009842, figure},
        {&kP03, {{248, 32.0f}}, Gain, 0.3968, figure},
        {&kP03, {{23, 10.0f}}, Front, 100.0, exact},
        {&kP03, {{23, kInf}}, Front, 0.5 * static_cast<double>(0.1f) * 100.0, exact},
        {&kP04, {}, Gain, 0.01562, figure},
        {&kP04, {{28, 32.0f}}, Gain, 0.630, figure},
        {&kP04, {{248, -3.4028235e38f}}, Gain, 0.0, 0.0},
        {&kP04, {{23, 5.0f}}, Front, 100.0, exact},
        {&kP05, {{199, 0.0f}}, WeightA, 0.0, 0.0},
        {&kP05, {{199, 0.0f}}, WeightB, 25000.0 / 29700.0, exact},
        {&kP05, {{199, 10.0f}}, WeightA, 25000.0 / 29700.0, exact},
        {&kP05, {{199, 10.0f}}, WeightB, 0.0, 0.0},
        {&kP05, {{199, 10.0f}}, Corner, 402.0, figure},
        {&kP05, {{199, 12.0f}}, WeightB, 0.0, 0.0},  // held to the pot's end
        {&kP05, {{247, 12.0f}}, Corner, 402.0, figure},
        {&kP05, {{23, 10.0f}}, Front, 40.0, exact},
        {&kP05, {{23, 0.0f}}, Front, 0.0, 0.0},
        {&kP05, {}, Gain, 0.01105, figure},
        {&kP05, {{248, 32.0f}}, Gain, 0.445, figure},
        {&kP06, {{23, 0.0f}}, Front, 1.0, figure},
        {&kP06, {{23, 5.0f}}, Front, 10.0, figure},
        {&kP06, {{23, 7.0f}}, Front, 25.12, figure},
        {&kP06, {{23, 10.0f}}, Front, 100.0, exact},
        {&kP06, {{199, 5.0f}}, WeightA, 0.4209, figure},
        {&kP06, {{199, 5.0f}}, WeightB, 0.7267, figure},
        {&kP06, {{199, 5.0f}}, Corner, 220.0, 3e-3},
        {&kP06, {{247, 12.0f}}, WeightB, 0.0, 0.0},
        {&kP06, {}, Gain, 0.03125, figure},
        {&kP06, {{248, 30.0f}}, Gain, 1.0, exact},
        {&kP06, {{248, -32.0f}}, Gain, 0.000775, figure},
    };
    for (const Case& c : cases) {
        auto m = this->prepared(*c.amp);
        for (auto [id, v] : c.set) ASSERT_TRUE(m->setParameterFloat(id, v)) << c.amp->name << " " << id;
        double a = 0, b = 0, hz = 0;
        info(*m).powerSplitNetwork(&a, &b, &hz);
        const double got = c.what == Gain     ? info(*m).powerOutputGain()
                           : c.what == Drive  ? info(*m).powerDriveFactor()
                           : c.what == Front  ? info(*m).powerFrontGain()
                           : c.what == WeightA ? a
                           : c.what == WeightB ? b
                                               : hz;
        const double tol = c.tolerance > 0.0 ? c.tolerance * std::fabs(c.expected) : 1e-12;
        std::string what = c.amp->name;
        for (auto [id, v] : c.set) what += " " + std::to_string(id) + "=" + std::to_string(v);
        EXPECT_NEAR(got, c.expected, tol) << what << " (case kind " << c.what << ")";
    }
}

TYPED_TEST(PowerAmps, KnobsOfTheSixStoredRawReadSanitised) {
    struct Knob {
        const Amp* amp;
        int32_t id, alias;
        int32_t at;
    };
    const Knob knobs[] = {
        {&kP01, 23, -1, 0},    {&kP01, 248, 28, 4},   {&kP02, 23, -1, 0},    {&kP02, 248, 28, 4},
        {&kP03, 23, -1, 0},    {&kP03, 199, 247, 624}, {&kP03, 248, 28, 628}, {&kP04, 23, -1, 0},
        {&kP04, 248, 28, 544}, {&kP05, 23, -1, 0},    {&kP05, 199, 247, 716}, {&kP05, 248, 28, 544},
        {&kP06, 199, 247, 0},  {&kP06, 23, -1, 4},    {&kP06, 248, 28, 628},
    };
    for (const Knob& k : knobs) {
        auto m = this->prepared(*k.amp);
        for (int32_t id : {k.id, k.alias}) {
            if (id < 0) continue;
            EXPECT_TRUE(m->setParameterFloat(id, kInf));
            EXPECT_EQ(korGetLE<float>(payloadOf(*m).data() + k.at), kInf) << k.amp->name << " " << id;
            float f = 0;
            EXPECT_TRUE(m->getParameterFloat(k.id, &f));
            EXPECT_EQ(f, 0.5f) << k.amp->name << " " << id;
            EXPECT_TRUE(m->setParameterFloat(id, 3.0f));
            for (int32_t read : {k.id, k.alias}) {
                if (read < 0) continue;
                EXPECT_TRUE(m->getParameterFloat(read, &f));
                EXPECT_EQ(f, 3.0f) << k.amp->name << " set " << id << " read " << read;
            }
        }
    }
    // Ids a module does not have: refused, nothing changes.
    for (const Amp* a : kSix) {
        auto m = this->prepared(*a);
        const std::vector<uint8_t> before = payloadOf(*m);
        const bool split = a == &kP03 || a == &kP05 || a == &kP06;
        for (int32_t id : {106, 261, 121, 199, 247, 162}) {
            if ((split && (id == 199 || id == 247)) || (a == &kP02 && id == 121)) continue;
            EXPECT_FALSE(m->setParameterFloat(id, 3.0f)) << a->name << " " << id;
            EXPECT_FALSE(m->setParameterBool(id, true)) << a->name << " " << id;
        }
        EXPECT_EQ(payloadOf(*m), before) << a->name;
    }
    // power_05: its presence record is not the defaults', so a reset keeps it.
    {
        auto m = this->prepared(kP05);
        std::vector<uint8_t> p = payloadOf(*m);
        for (int32_t i = 704; i < 852; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
        korPutLE<float>(p.data() + 716, 7.0f);
        setPayload(*m, p);
        m->resetPreset();
        const std::vector<uint8_t> after = payloadOf(*m);
        EXPECT_TRUE(std::equal(after.begin() + 704, after.begin() + 852, p.begin() + 704));
        float f = 0;
        EXPECT_TRUE(m->getParameterFloat(199, &f));
        EXPECT_EQ(f, 7.0f);
        m->unprepare();
        m->prepare();
        double a = 0, b = 0;
        info(*m).powerSplitNetwork(&a, &b, nullptr);
        EXPECT_NEAR(a, 0.7 * 25000.0 / 29700.0, 1e-6) << "the stored presence is used at prepare";
    }
    // power_02's clean switch: 2006 or 0, read as a bool; it changes the path.
    {
        auto run = [&](bool clean) {
            auto m = this->prepared(kP02);
            EXPECT_TRUE(m->setParameterBool(121, clean));
            EXPECT_EQ(korGetLE<int32_t>(payloadOf(*m).data() + 700), clean ? 2006 : 0);
            bool b = !clean;
            EXPECT_TRUE(m->getParameterBool(121, &b));
            EXPECT_EQ(b, clean);
            return this->sine(*m, 0.3, 4800);
        };
        EXPECT_NE(run(true), run(false));
    }
}

TYPED_TEST(PowerAmps, TheSixAtTheirEdges) {
    // Drive 0: nothing of the input reaches the front (power_06's log pot
    // leaves 1 %, so it is not among them).
    for (const Amp* a : {&kP01, &kP02, &kP03, &kP04, &kP05}) {
        auto out = [&](double level) {
            auto m = this->prepared(*a);
            EXPECT_TRUE(m->setParameterFloat(23, 0.0f));
            return this->sine(*m, level, 2400);
        };
        EXPECT_EQ(out(0.5), out(0.0)) << a->name;
    }
    for (const PairAmp& p : kPairs) {
        auto m = this->prepared(*p.amp, 44100.0f);
        // A loud note draws the supply down.
        korTestBuffers<TypeParam> buf(1000);
        buf.sine(0, 110.0, 44100.0, 0.9);
        for (int i = 0; i < 10; ++i) m->process(buf.get(), 1000, 1);
        EXPECT_LT(info(*m).powerSupplyLevel(0), 1.0) << p.amp->name;
        // No frames or no channels: nothing changes.
        const double level = info(*m).powerSupplyLevel(0);
        buf.sine(0, 1000.0, 44100.0, 0.5);
        const TypeParam first = buf.at(0, 0);
        m->process(buf.get(), 0, 1);
        m->process(buf.get(), 64, 0);
        m->process(buf.get(), 64, -3);
        EXPECT_EQ(info(*m).powerSupplyLevel(0), level);
        EXPECT_EQ(buf.at(0, 0), first);
        // A count above two runs the two channels the state holds.
        auto stereo = [&](int32_t count) {
            auto s = this->prepared(*p.amp);
            s->setChannelMode(KOR_CHANNEL_MODE_STEREO);
            korTestBuffers<TypeParam> two(512);
            two.sine(0, 440.0, 48000.0, 0.2);
            two.sine(1, 660.0, 48000.0, 0.2);
            s->process(two.get(), 512, count);
            return std::vector<TypeParam>(two.ch(1), two.ch(1) + 512);
        };
        EXPECT_EQ(stereo(3), stereo(2)) << p.amp->name;
    }
    for (const PairAmp& p : kPairs) {
        // Matching 0: the transformer's high pass alone, the loop open.
        auto open = this->prepared(*p.amp);
        std::vector<uint8_t> pay = payloadOf(*open);
        korPutLE<int32_t>(pay.data() + p.transformer, 0);
        setPayload(*open, pay);
        open->unprepare();
        open->prepare();
        const std::vector<double> o = this->sine(*open, 0.3, 4800);
        EXPECT_EQ(info(*open).powerFeedbackState(0), 0.0) << p.amp->name;
        EXPECT_GT(korPeak(o), 0.0) << p.amp->name;
        auto closed = this->prepared(*p.amp);
        this->sine(*closed, 0.3, 4800);
        EXPECT_NE(info(*closed).powerFeedbackState(0), 0.0) << p.amp->name;
    }
    // Configuration 3 of the output stage: single ended, the transformer's
    // core scale 20 times the matching value; the output changes.
    for (const Amp* a : kSix) {
        auto pushPull = this->prepared(*a);
        const double scale = info(*pushPull).powerTransformerScale();
        const std::vector<double> pp = this->sine(*pushPull, 0.3, 4800);
        auto single = this->prepared(*a);
        std::vector<uint8_t> pay = payloadOf(*single);
        EXPECT_EQ(korGetLE<int32_t>(pay.data() + a->valves[2] + 60), 2) << a->name;
        korPutLE<int32_t>(pay.data() + a->valves[2] + 60, 3);
        setPayload(*single, pay);
        single->unprepare();
        single->prepare();
        EXPECT_EQ(info(*single).powerTransformerScale(), 20.0 * scale) << a->name;
        const std::vector<double> se = this->sine(*single, 0.3, 4800);
        for (double v : se) ASSERT_TRUE(std::isfinite(v)) << a->name;
        EXPECT_NE(se, pp) << a->name;
    }
    // Presence 12 on the linear pots: finite, and the same as presence 10.
    for (const Amp* a : {&kP05, &kP06}) {
        auto at = [&](float presence) {
            auto m = this->prepared(*a);
            EXPECT_TRUE(m->setParameterFloat(199, presence));
            return this->sine(*m, 0.3, 4800);
        };
        const std::vector<double> twelve = at(12.0f);
        for (double v : twelve) ASSERT_TRUE(std::isfinite(v)) << a->name;
        EXPECT_EQ(twelve, at(10.0f)) << a->name;
        EXPECT_NE(at(9.0f), at(10.0f)) << a->name;
    }
    // Only power_01 writes the supply's direct share into its valve records.
    for (const Amp* a : kSix) {
        auto m = this->prepared(*a);
        korTestEngine engine(48000.0f);
        auto fresh = make<TypeParam>(a->name, &engine);
        const std::vector<uint8_t> before = payloadOf(*fresh);
        const std::vector<uint8_t> after = payloadOf(*m);
        for (int32_t v : a->valves) {
            const float share = korGetLE<float>(after.data() + v + 36);
            if (a == &kP01)
                EXPECT_FLOAT_EQ(share, 0.95f);
            else
                EXPECT_EQ(share, korGetLE<float>(before.data() + v + 36)) << a->name;
        }
    }
}

// The section on its own: a product of NaN stage scales gives a safe amount.
TEST(PowerSection, FeedbackAmountFromBrokenScalesIsSafe) {
    korPowerSectionConfig cfg;
    cfg.feedbackNumerator = 3.618;
    korPowerSection<float, 0> s(cfg);
    s.stageA.outputGain = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(s.computeFeedbackAmount(1.0f, 1.0), 0.5f);
    s.stageA.outputGain = 0.0f;
    s.stageB.outputGain = 0.0f;
    EXPECT_NEAR(s.computeFeedbackAmount(1.0f, 1.0), 3.618f, 1e-6) << "a zero product counts as 1";
    EXPECT_EQ(s.computeFeedbackAmount(0.0f, 1.0), 0.0f);
}

namespace {

// Golden rows of a valve record: the whole record exempt from the zero check
// (its type defaults), the fields the module's defaults name pinned.
void valve(std::vector<korGoldenField>& g, int32_t at, int32_t type, std::vector<std::pair<int32_t, double>> floats,
           std::vector<std::pair<int32_t, int32_t>> ints = {}) {
    g.push_back({at, korGolden::Skip, 0.0, 180});
    g.push_back({at, korGolden::Int, static_cast<double>(type)});
    for (auto [o, v] : floats) g.push_back({at + o, korGolden::Float, v});
    for (auto [o, v] : ints) g.push_back({at + o, korGolden::Int, static_cast<double>(v)});
}
void signalBands(std::vector<korGoldenField>& g, int32_t at, double level, bool m11Band) {
    g.push_back({at, korGolden::Float, level});
    const double rows[6][3] = {{160, 0.5, 2}, {550, 0.4, 1}, {4250, 0.5, 3}, {50, 0.5, 2}, {750, 0.4, 1}, {4250, 0.5, 3}};
    for (int i = 0; i < 6; ++i) {
        const int32_t b = at + 4 + 36 * i;
        const bool shaped = m11Band && i == 3;
        g.push_back({b, korGolden::Float, shaped ? 200.0 : rows[i][0]});
        g.push_back({b + 4, korGolden::Float, shaped ? 4.0 : 0.0});
        g.push_back({b + 8, korGolden::Float, rows[i][1]});
        g.push_back({b + 16, korGolden::Int, rows[i][2]});
    }
}
void supply(std::vector<korGoldenField>& g, int32_t at, int32_t type = 4, double drain = 0.02, double charge = 0.0008,
            double microfarads = 5.0) {
    g.insert(g.end(), {{at, korGolden::Int, static_cast<double>(type)},
                       {at + 8, korGolden::Float, drain},
                       {at + 12, korGolden::Float, charge},
                       {at + 16, korGolden::Float, microfarads},
                       {at + 20, korGolden::Int, 2006},
                       {at + 24, korGolden::Float, 0.1}});
}
void transformer(std::vector<korGoldenField>& g, int32_t at, double lowPass, double coefficient, int32_t matching = 5) {
    g.insert(g.end(), {{at, korGolden::Int, static_cast<double>(matching)},
                       {at + 4, korGolden::Float, 10.0},
                       {at + 8, korGolden::Float, lowPass},
                       {at + 12, korGolden::Float, 0.05},
                       {at + 16, korGolden::Float, coefficient},
                       {at + 20, korGolden::Float, 0.0003}});
}
void tonestack(std::vector<korGoldenField>& g, int32_t at, double bass, double mid, double treble, int32_t circuit) {
    g.insert(g.end(), {{at, korGolden::Float, bass},
                       {at + 4, korGolden::Float, mid},
                       {at + 8, korGolden::Float, treble},
                       {at + 16, korGolden::Int, static_cast<double>(circuit)}});
}
void impulse(std::vector<korGoldenField>& g, int32_t at, int32_t nameLength) {
    g.insert(g.end(), {{at, korGolden::Skip, 0.0, nameLength},
                       {at + 256, korGolden::Int, 2006},
                       {at + 260, korGolden::Int, 2006},
                       {at + 276, korGolden::Float, 750.0},
                       {at + 284, korGolden::Float, 330.0},
                       {at + 292, korGolden::Float, 730.0}});
}

void filter(std::vector<korGoldenField>& g, int32_t at, double hz, double db, double q, double levelDb, int32_t kind) {
    g.insert(g.end(), {{at, korGolden::Float, hz},
                       {at + 4, korGolden::Float, db},
                       {at + 8, korGolden::Float, q},
                       {at + 12, korGolden::Float, levelDb},
                       {at + 16, korGolden::Int, static_cast<double>(kind)}});
}

std::vector<korGoldenField> p01Golden() {
    std::vector<korGoldenField> g = {{0, korGolden::Float, 3.0},    {4, korGolden::Float, 0.0},
                                     {12, korGolden::Float, 10.0},  {628, korGolden::Float, -48.0},
                                     {632, korGolden::Float, 15.0}, {636, korGolden::Float, 250.0}};
    valve(g, 88, 1, {{116, -15.0}, {112, 220.0}, {72, 3.0}}, {{28, 5}});
    valve(g, 268, 1, {{116, -5.0}, {84, 1.0}, {80, 3.5}, {72, 3.0}}, {{28, 4}});
    valve(g, 448, 8, {}, {{60, 2}});
    supply(g, 672, 1, 0.025, 0.0002, 15.0);
    transformer(g, 752, 12000.0, -1.0);
    filter(g, 828, 330.0, 3.0, 0.5, 0.0, 2);
    filter(g, 864, 180.0, 3.0, 0.5, 0.0, 2);
    return g;
}

std::vector<korGoldenField> p02Golden() {
    std::vector<korGoldenField> g = {{0, korGolden::Float, 2.0},    {4, korGolden::Float, 0.0},
                                     {548, korGolden::Float, 15.0}, {552, korGolden::Float, 20.0},
                                     {556, korGolden::Float, 250.0}, {700, korGolden::Int, 2006}};
    valve(g, 8, 1, {{72, 3.0}, {80, 5.0}, {116, -6.0}});
    valve(g, 188, 2, {{72, 3.0}, {80, 4.5}, {116, -3.0}});
    valve(g, 368, 15, {{92, 0.01}}, {{60, 2}, {124, 2006}});
    filter(g, 592, 80.0, 5.0, 0.5, 0.0, 2);
    filter(g, 628, 2350.0, 0.0, 0.4, 0.0, 1);
    filter(g, 664, 375.0, -6.0, 0.7, 16.0, 2);
    transformer(g, 704, 12000.0, -1.0, 3);
    supply(g, 780, 4, 0.02, 0.0008, 15.0);
    return g;
}

// The long-tailed-pair amps: drive or presence knobs, the pair, the output
// stage, supply, transformer, feedback coefficient.
std::vector<korGoldenField> p03Golden() {
    std::vector<korGoldenField> g = {{0, korGolden::Float, 10.0}, {624, korGolden::Float, 5.0},
                                     {628, korGolden::Float, 0.0}, {708, korGolden::Float, 1.0}};
    const std::vector<std::pair<int32_t, double>> ltp = {{36, 0.75}, {40, 380.0}, {84, 1.0}, {88, 1.0},
                                                         {92, 0.0},  {96, 82.0},  {112, 27.0}, {116, 0.0}};
    valve(g, 4, 1, ltp, {{124, 2006}});
    std::vector<std::pair<int32_t, double>> ltp2 = ltp;
    ltp2[5].second = 100.0;
    valve(g, 184, 1, ltp2, {{124, 2006}});
    valve(g, 364, 13, {{36, 0.75}, {40, 440.0}}, {{28, 5}, {60, 2}});
    supply(g, 544, 2, 0.01, 0.0002, 15.0);
    transformer(g, 632, 12000.0, -1.0);
    return g;
}

std::vector<korGoldenField> p04Golden() {
    std::vector<korGoldenField> g = {{0, korGolden::Float, 5.0}, {544, korGolden::Float, 0.0},
                                     {704, korGolden::Float, 1.0}};
    const std::vector<std::pair<int32_t, double>> ltp = {{36, 0.75}, {40, 430.0}, {84, 1.0}, {88, 0.9},
                                                         {96, 47.0}, {112, 1.0},  {116, 0.0}};
    valve(g, 4, 5, ltp, {{124, 2006}});
    valve(g, 184, 5, ltp, {{124, 2006}});
    valve(g, 364, 10, {{36, 0.75}, {40, 470.0}, {56, 0.67}}, {{28, 5}, {60, 2}});
    transformer(g, 548, 12000.0, -1.0);
    supply(g, 624, 2, 0.01, 0.0002, 15.0);
    return g;
}

std::vector<korGoldenField> p05Golden() {
    std::vector<korGoldenField> g = {{0, korGolden::Float, 5.0}, {544, korGolden::Float, 0.0},
                                     {852, korGolden::Float, 1.0}};
    const std::vector<std::pair<int32_t, double>> ltp = {{36, 0.25}, {40, 340.0}, {84, 1.0}, {88, 2.0},
                                                         {96, 100.0}, {112, 2.0}, {116, -3.0}};
    valve(g, 4, 1, ltp, {{124, 2006}});
    valve(g, 184, 1, ltp, {{124, 2006}});
    valve(g, 364, 15, {{40, 350.0}, {88, 0.0}, {112, 2.0}}, {{28, 5}, {60, 2}, {124, 2006}});
    supply(g, 548, 5, 0.001, 0.0008, 25.0);
    transformer(g, 628, 12000.0, -1.0, 3);
    return g;
}

std::vector<korGoldenField> p06Golden() {
    std::vector<korGoldenField> g = {{0, korGolden::Float, 0.0}, {4, korGolden::Float, 7.0},
                                     {628, korGolden::Float, 0.0}, {708, korGolden::Float, 1.0}};
    const std::vector<std::pair<int32_t, double>> ltp = {{36, 0.75}, {40, 422.0}, {88, 2.5},
                                                         {96, 82.0}, {112, 2.0},  {116, -6.0}};
    valve(g, 8, 1, ltp, {{124, 2006}});
    std::vector<std::pair<int32_t, double>> ltp2 = ltp;
    ltp2[3].second = 90.0;
    valve(g, 188, 1, ltp2, {{124, 2006}});
    valve(g, 368, 15, {{36, 0.75}, {40, 454.0}, {88, 0.0}, {116, -8.0}, {128, 8.0}},
          {{28, 4}, {60, 2}, {124, 2006}});
    supply(g, 548, 3, 0.04, 0.0008, 5.0);
    transformer(g, 632, 12000.0, -1.0);
    return g;
}

std::vector<korGoldenField> m11Golden() {
    std::vector<korGoldenField> g = {{0, korGolden::Int, 2006}, {544, korGolden::Float, 5.0}, {548, korGolden::Float, 5.0}};
    const std::vector<std::pair<int32_t, double>> ltp = {{24, 19.5}, {40, 480.0}, {72, 2.0}, {84, 1.0},
                                                         {88, 1.0},  {96, 82.0},  {112, 27.0}, {116, -12.0}};
    valve(g, 1452, 1, ltp, {{124, 2006}});
    std::vector<std::pair<int32_t, double>> ltp2 = ltp;
    ltp2[0].second = 10.5;
    ltp2[5].second = 100.0;
    valve(g, 1632, 1, ltp2, {{124, 2006}});
    valve(g, 1812, 10, {{40, 480.0}, {56, 0.99}, {88, 0.0}, {92, 0.01}, {96, 4.0}}, {{60, 2}});
    tonestack(g, 1992, 5.0, 5.0, 5.0, 11);
    g.insert(g.end(), {{2012, korGolden::Int, 2006},
                       {2016, korGolden::Float, 5.0},
                       {2140, korGolden::Float, 7.0},
                       {2144, korGolden::Float, 10.0},
                       {2148, korGolden::Float, 5.0},
                       {2152, korGolden::Float, 10.0},
                       {2236, korGolden::Float, 1.0},
                       {2240, korGolden::Float, 0.0}});
    supply(g, 2156);
    transformer(g, 2244, 14000.0, 0.5);
    signalBands(g, 2332, 10.0, true);
    return g;
}

std::vector<korGoldenField> m18Golden() {
    std::vector<korGoldenField> g;
    valve(g, 900, 1, {{24, 2.0}, {40, 380.0}, {88, 1.5}, {92, 22.0}, {96, 400.0}, {112, 1.0}});
    valve(g, 1080, 1, {{24, 2.0}, {40, 380.0}, {88, 1.5}, {96, 100.0}, {112, 1.0}}, {{124, 2006}, {144, 2006}});
    valve(g, 1260, 10, {{40, 480.0}, {56, 0.25}, {88, 0.0}, {92, 0.01}, {96, 4.0}}, {{60, 2}});
    g.push_back({1440, korGolden::Int, 2006});
    tonestack(g, 1444, 6.0, 4.0, 10.0, 18);
    g.insert(g.end(), {{1592, korGolden::Int, 2006}, {1596, korGolden::Float, 10.0}});
    tonestack(g, 1600, 6.0, 4.0, 7.0, 19);
    g.insert(g.end(), {{1748, korGolden::Float, 5.0},
                       {1752, korGolden::Float, 5.0},
                       {1764, korGolden::Float, 5.0},
                       {1768, korGolden::Float, 5.0},
                       {1852, korGolden::Float, 1.0},
                       {1856, korGolden::Float, 1.0},
                       {1860, korGolden::Float, 0.0}});
    supply(g, 1772);
    transformer(g, 1864, 10000.0, 0.31);
    const double gate[8] = {1680000.0, 1000000.0, 5.0, 1e-9, 0.0, 1000.0, 10.0, -3.5};
    for (int i = 0; i < 8; ++i) g.push_back({1940 + 4 * i, korGolden::Float, gate[i]});
    signalBands(g, 1988, 10.0, false);
    impulse(g, 2232, 13);
    return g;
}

std::vector<korGoldenField> m13Golden() {
    std::vector<korGoldenField> g = {{0, korGolden::Int, 2006},
                                     {4, korGolden::Float, 5.0},
                                     {8, korGolden::Float, 5.0},
                                     {12, korGolden::Float, 5.0}};
    valve(g, 16, 16, {{24, 4.0}, {40, 260.0}, {88, 1.5}, {92, 22.0}, {96, 150.0}, {112, 68.0}});
    valve(g, 196, 16, {{40, 275.0}, {88, 1.5}, {92, 22.0}, {96, 150.0}, {112, 190.0}});
    valve(g, 380, 16, {{24, 150.0}, {40, 260.0}, {88, 1.5}, {92, 0.47}, {96, 150.0}, {112, 0.0}});
    valve(g, 560, 16, {{40, 275.0}, {88, 1.0}, {92, 22.0}, {96, 100.0}, {112, 0.0}});
    valve(g, 740, 16, {{40, 275.0}, {88, 1.5}, {92, 22.0}, {96, 100.0}, {112, 0.0}}, {{124, 2006}});
    valve(g, 920, 16, {{24, 30.0}, {40, 275.0}, {88, 1.5}, {96, 68.0}, {112, 0.0}}, {{124, 2006}, {144, 2006}});
    valve(g, 1100, 8, {{36, 0.75}, {40, 332.0}, {56, 0.99}, {88, 0.0}, {92, 0.01}, {96, 1.0}}, {{60, 2}});
    g.push_back({376, korGolden::Int, 0});
    tonestack(g, 1280, 7.0, 5.0, 7.0, 12);
    supply(g, 1428);
    g.insert(g.end(), {{1508, korGolden::Float, 1.0}, {1512, korGolden::Float, 0.0}});
    transformer(g, 1516, 12000.0, -1.0);
    impulse(g, 1592, 20);
    signalBands(g, 1928, 10.0, false);
    return g;
}

}  // namespace

// The valve stages start away from their idle point after every prepare
// (and the supply charges from empty): a start-up transient that dies away
// but does not reach exact zeros within the tail time.
KOR_MODULE_CONFORMANCE(PowerM11, .name = "power_m11", .golden = m11Golden(), .settlesToZero = false)
// The valve stages latch one start level for both channels, so a channel's
// output depends a little on the other channel's first sample.
KOR_MODULE_CONFORMANCE(PowerM18, .name = "power_m18", .golden = m18Golden(), .channelsIndependent = false,
                       .settlesToZero = false)
KOR_MODULE_CONFORMANCE(PowerM13, .name = "power_m13", .golden = m13Golden(), .settlesToZero = false)

// The six power amps below share the two-table valve stage's start-up
// transient (its set-up priming is mended with the valve stage itself):
// silence dies away but does not reach exact zeros yet. Like power_m18's,
// all but power_03's valve stages latch one start level for both channels at
// the first sample, so a channel's output depends a little on the other
// channel's first sample.
KOR_MODULE_CONFORMANCE(Power01, .name = "power_01", .golden = p01Golden(), .channelsIndependent = false,
                       .settlesToZero = false)
KOR_MODULE_CONFORMANCE(Power02, .name = "power_02", .golden = p02Golden(), .channelsIndependent = false,
                       .settlesToZero = false)
KOR_MODULE_CONFORMANCE(Power03, .name = "power_03", .golden = p03Golden(), .settlesToZero = false)
KOR_MODULE_CONFORMANCE(Power04, .name = "power_04", .golden = p04Golden(), .channelsIndependent = false,
                       .settlesToZero = false)
KOR_MODULE_CONFORMANCE(Power05, .name = "power_05", .golden = p05Golden(), .channelsIndependent = false,
                       .settlesToZero = false)
KOR_MODULE_CONFORMANCE(Power06, .name = "power_06", .golden = p06Golden(), .channelsIndependent = false,
                       .settlesToZero = false)

namespace {

// A long-tailed-pair section of the single precision on the pair amps'
// records (power_03's valves), its stages seeded alike.
struct PairSection {
    explicit PairSection(korPowerFeedback feedback)
        : section(korPairAmpSection(100.0, feedback, static_cast<double>(0.9f) * 2.0,
                                    korPowerScaleProduct::PairSumTimesOutput)) {
        korWritePairTriode(ltpPositive, {.type = 1, .share = 0.75f, .vpp = 380.0f, .softness = 1.0f, .rk = 1.0f,
                                         .ck = 0.0f, .rp = 82.0f, .rg = 27.0f, .attenuation = 0.0f});
        ltpNegative = ltpPositive;
        ltpNegative.plateLoad = 100.0f;
        korcTubeSettings::setDefaults(13, &output);
        output.configuration = 2;
        korcPowerSupplySettings::setDefaults(2, &supply);
        korcTransformerSettings::setDefaults(5, &transformer);
        korPowerSectionRecords r;
        r.supply = &supply;
        r.transformer = &transformer;
        r.stageA = &ltpPositive;
        r.stageB = &ltpNegative;
        r.output = &output;
        section.stageA.seedRandom(7);
        section.stageB.seedRandom(8);
        section.output.seedRandom(9);
        section.prepare(48000.0f, r);
        section.outputGain = 1.0f;
    }
    korcTubeSettings ltpPositive, ltpNegative, output;
    korcPowerSupplySettings supply;
    korcTransformerSettings transformer;
    korPowerSection<float, 0> section;
};

// Every section state and bias shift of both pair stages, both channels.
std::vector<double> pairState(korPowerSection<float, 0>& s) {
    std::vector<double> v;
    for (korcTube3<float, 0>* q : {&s.stageA, &s.stageB}) {
        for (const auto* f : {&q->characterFilterA, &q->cathodeShelfFilter, &q->millerFilter, &q->cathodeFilter,
                              &q->biasTrackFilter, &q->dynamicBiasFilter, &q->couplingFilter, &q->characterFilterB,
                              &q->topFilter})
            for (int k : {0, 1}) v.insert(v.end(), {f->x1[k], f->x2[k], f->y1[k], f->y2[k]});
        v.insert(v.end(), {q->biasOffset[0], q->biasOffset[1]});
    }
    return v;
}

}  // namespace

// The phase inverter's two halves side by side give the stages' own steps to
// the bit: the lanes' step against the pair's own step on a twin section
// over quiet to clipping drives and feedback, supply weights from sag to
// held (NaN, beyond 1e3), on both channels, with the stages' flat sections
// passing as designed, with one made a real section, with a flat section's
// history made to disagree (it sums until it agrees), and with a cathode
// section of no input weight still holding a value or a bias tracking
// section summing beside a silent cathode section, and with a tracking rest
// part that is not a number (the bias shift then held at its lower bound),
// and with dividers that are infinite, negative or -0;
// a run of the common shape steps as known (tick<true>) and gives the same,
// in either narrowing of the pairs (tick<Known, true> in stretches);
// every state is handed back as the stages' own steps leave it. Over whole
// blocks the
// section's process (which runs the lanes) gives what its per-sample step
// gives. A stage without a partner or not yet latched keeps the pair one by
// one.
TEST(PowerSection, PhaseInverterHalvesSideBySideAreTheStagesOwnSteps) {
    PairSection a(korPowerFeedback::Direct), b(korPowerFeedback::Direct);
    for (PairSection* p : {&a, &b}) {
        // The first step latches the start level (the lanes need it latched).
        float u, v;
        for (int c : {0, 1}) p->section.stageA.tickPhaseInverter(0.0f, 0.0f, &u, &v, 1.0f, c);
    }
    const float weights[] = {1.0f, 0.93f, 0.5f, 1.2f, std::numeric_limits<float>::quiet_NaN(), 5e3f};
    korPhaseInverterLanes lanes;
    using Stage = korcTube3<float, 0>;
    // What each round changes in both twins before it runs (channel c).
    const std::function<void(korPowerSection<float, 0>&, int)> rounds[] = {
        [](auto&, int) {},
        // A flat first-order shelf (its zero on its pole) passes.
        [](auto& s, int c) {
            auto& f = s.stageB.cathodeShelfFilter;
            f.J = 1.0f;
            f.p = 0.6f;
            f.K = -0.6f;
            f.x1[c] = f.y1[c] = 0.0f;
        },
        [](auto& s, int) { s.stageB.characterFilterB.n0 = 0.9f; },
        [](auto& s, int c) { s.stageA.cathodeShelfFilter.y1[c] += 0.25f; },
        // A flat first character section whose history disagrees.
        [](auto& s, int c) { s.stageA.characterFilterA.y1[c] += 0.25f; },
        // A cathode section without input weights that still holds a value.
        [](auto& s, int c) { s.stageB.cathodeFilter.y1[c] = 0.5f; },
        // A bias tracking section that sums while the cathode's is silent.
        [](auto& s, int c) {
            Stage& q = s.stageA;
            q.biasTrackFilter.J = 0.016f;
            q.biasTrackFilter.K = -0.016f;
            q.biasTrackFilter.y1[c] = 0.1f;
        },
        // Back to a silent tracking section, with a rest part that is not a
        // number: the shift's clamp takes a NaN.
        [](auto& s, int c) {
            Stage& q = s.stageA;
            q.biasTrackFilter.J = q.biasTrackFilter.K = 0.0f;
            q.biasTrackFilter.y1[c] = q.biasTrackFilter.x1[c] = 0.0f;
            q.trackRestOut = std::numeric_limits<double>::quiet_NaN();
        },
        // Dividers the lanes cannot leave out where no lane is above its
        // limits: one of no finite size (its term is then not a number
        // even for an excess of 0) and a negative one, then -0.
        [](auto& s, int) {
            s.stageB.dividerRatio = std::numeric_limits<float>::infinity();
            s.stageB.prepareSteps();
        },
        [](auto& s, int) {
            s.stageB.dividerRatio = -0.4f;
            s.stageB.prepareSteps();
        },
        [](auto& s, int) {
            s.stageA.dividerRatio = -0.0f;
            s.stageA.prepareSteps();
        },
    };
    int knownRounds = 0;
    for (int round = 0; round < static_cast<int>(std::size(rounds)); ++round) {
        const int c = round & 1;
        for (PairSection* p : {&a, &b}) rounds[round](p->section, c);
        ASSERT_TRUE(lanes.take(a.section.stageA, c));
        const bool known = lanes.known();
        knownRounds += known ? 1 : 0;
        int32_t differ = 0;
        for (int32_t i = 0; i < 6000; ++i) {
            const double env = i < 2000 ? 1e-4 : (i < 4000 ? 0.3 : 40.0);
            const float drive = static_cast<float>(env * std::sin(i * 0.0131 + c));
            const float feedback = static_cast<float>(0.2 * env * std::sin(i * 0.0077));
            const float w = weights[(i / 700) % std::size(weights)];
            float y[2], z[2];
            // Stretches in either narrowing of the pairs (Pairwise).
            const bool pairwise = ((i / 50) & 1) != 0;
            if (known && pairwise)
                lanes.tick<true, true>(drive, feedback, w, &y[0], &y[1]);
            else if (known)
                lanes.tick<true>(drive, feedback, w, &y[0], &y[1]);
            else if (pairwise)
                lanes.tick<false, true>(drive, feedback, w, &y[0], &y[1]);
            else
                lanes.tick(drive, feedback, w, &y[0], &y[1]);
            b.section.stageA.tickPhaseInverter(drive, feedback, &z[0], &z[1], w, c);
            if (std::memcmp(y, z, sizeof y) != 0) ++differ;
        }
        lanes.give(a.section.stageA);
        EXPECT_EQ(differ, 0) << "round " << round;
        EXPECT_EQ(pairState(a.section), pairState(b.section)) << "round " << round;
    }
    EXPECT_GT(knownRounds, 0);

    // Whole blocks: process against the per-sample step.
    korcChannelBuffers buf;
    ASSERT_TRUE(buf.grow<float>(256));
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    int32_t differ = 0;
    for (int block = 0; block < 40; ++block) {
        for (int c : {0, 1})
            for (int32_t i = 0; i < 256; ++i) buf.channel<float>(c)[i] = noise(rng) * (block < 20 ? 1.0f : 30.0f);
        std::vector<float> want[2];
        for (int c : {0, 1}) {
            for (int32_t i = 0; i < 256; ++i)
                want[c].push_back(korFlush(b.section.tick(buf.channel<float>(c)[i], c) * b.section.outputGain));
        }
        a.section.process(&buf, 256, 2);
        for (int c : {0, 1}) differ += std::memcmp(buf.channel<float>(c), want[c].data(), 256 * sizeof(float)) != 0;
    }
    EXPECT_EQ(differ, 0);
    EXPECT_EQ(pairState(a.section), pairState(b.section));

    PairSection fresh(korPowerFeedback::None);
    EXPECT_FALSE(lanes.take(fresh.section.stageA, 0)) << "the start level is not latched yet";
    fresh.section.stageA.partner = nullptr;
    float u, v;
    fresh.section.stageA.tickPhaseInverter(0.0f, 0.0f, &u, &v, 1.0f, 0);
    EXPECT_FALSE(lanes.take(fresh.section.stageA, 0)) << "no second half";
}
