// amp_01: the defaults and what a prepare writes back into the block, the
// control laws as a table of cases (held design corners with the stored
// value kept, control 106 retuning nothing), the merge measured (all blends
// 0 feed the tone stack exact zeros, the diode path enters at six times its
// weight), the supply recharged before it is drained and kept per channel,
// the diode path's memories flushed after each block, the output alike at
// every block size (the sections' lanes in both forms), the power pair's
// passing sections' histories alike at every block size, damaged payloads
// staying finite, the tweak list's "Character" filter page; the conformance
// suite with the golden default block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/amp/korA01Record.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/korAmpCase.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Filter sections by index, as the amp names them in its read-outs.
constexpr const char* kMidCutGain = "F4.gain";
constexpr const char* kDiodeCorner = "F8.hz";
constexpr const char* kTubeCorner = "F9.hz";

template <typename T>
class Amp01 : public korAmpCase<T> {
protected:
    Amp01() : korAmpCase<T>("amp_01") {}
    korAmpInfo& info() { return korAmpInfoOf(*this->module); }
    double value(const char* name) { return info().ampValue(name); }
    std::vector<uint8_t> payload() { return korPayloadOf(*this->module); }
    float storedFloat(int32_t at) { return korGetLE<float>(payload().data() + at); }
    // One sample at a time through the module (mono); the read-outs `names`
    // after each sample.
    std::vector<std::vector<double>> traced(const std::vector<double>& in, std::vector<const char*> names) {
        std::vector<std::vector<double>> out(names.size());
        korTestBuffers<T> buf(1);
        for (double x : in) {
            buf.at(0, 0) = static_cast<T>(x);
            this->module->process(buf.get(), 1, 1);
            for (size_t n = 0; n < names.size(); ++n) out[n].push_back(value(names[n]));
        }
        return out;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Amp01, Precisions);

// A prepare writes the supply's direct share into the two preamp records
// and the knobs' corners into theirs; a damaged GAIN2 is stored sanitised.
TYPED_TEST(Amp01, PrepareWritesBackIntoTheBlock) {
    this->prepared();
    const std::vector<uint8_t> p = this->payload();
    EXPECT_EQ(korGetLE<float>(p.data() + 396), 4200.0f);
    EXPECT_EQ(korGetLE<float>(p.data() + 432), 2500.0f);
    EXPECT_NEAR(korGetLE<float>(p.data() + 548 + 36), 0.95f, 1e-7);
    EXPECT_NEAR(korGetLE<float>(p.data() + 728 + 36), 0.95f, 1e-7);
    EXPECT_EQ(korGetLE<float>(p.data() + 908 + 36), 0.85f) << "the power stage's record keeps its type's share";
    const struct {
        const char* what;
        double expected;
    } defaults[] = {{"cleanGain", 100.0},   {"diodeGain", 50.0},  {"tubeGain", 1.0},
                    {"driveGain", 71.8424}, {"cleanBlend", 0.09}, {"diodeBlend", 0.09},
                    {"tubeBlend", 0.09},    {kDiodeCorner, 4200}, {kTubeCorner, 2500},
                    {kMidCutGain, -16.0}};
    for (const auto& d : defaults) EXPECT_NEAR(this->value(d.what), d.expected, 1e-4 * std::fabs(d.expected)) << d.what;
    EXPECT_NEAR(this->info().ampOutputGain(), 0.0248013, 1e-7);

    this->reprepareWith(4, kInf);
    EXPECT_EQ(this->storedFloat(4), 0.5f);
    EXPECT_NEAR(this->value("diodeGain"), 5.0, 1e-6);
    EXPECT_EQ(this->storedFloat(396), 6000.0f);
}

// Each knob: the value stored as given, its effect on the live values. The
// design corners and the mid cut's depth take the knob held to 0..10.
TYPED_TEST(Amp01, ControlLaws) {
    const struct {
        int32_t id;
        float value;
        const char* what;  // "" = the output gain
        double expected;
    } cases[] = {
        {248, 32.0f, "", 1.0},                 {28, -32.0f, "", 0.000615},
        {248, kNaN, "", 0.026276},             {248, 0.0f, "", 0.0248013},
        {106, 10.0f, "cleanGain", 100.0},      {106, 0.0f, "cleanGain", 0.0},
        {107, 5.0f, kDiodeCorner, 4200.0},     {107, 0.0f, kDiodeCorner, 6200.0},
        {107, 10.0f, kDiodeCorner, 2200.0},    {107, 10.0f, "diodeGain", 100.0},
        {107, 15.5f, kDiodeCorner, 2200.0},    {107, 100.0f, kDiodeCorner, 2200.0},
        {107, 100.0f, "diodeGain", 1000.0},    {107, -5.0f, kDiodeCorner, 6200.0},
        {107, kInf, kDiodeCorner, 6000.0},     {108, 0.0f, kTubeCorner, 5500.0},
        {108, 0.0f, kMidCutGain, 0.0},         {108, 0.0f, "tubeGain", 0.0},
        {108, 10.0f, kTubeCorner, 2500.0},     {108, 10.0f, kMidCutGain, -10.0},
        {108, 18.33f, kTubeCorner, 2500.0},    {108, 100.0f, kMidCutGain, -10.0},
        {108, 100.0f, "tubeGain", 10.0},       {108, 4.0f, kTubeCorner, 4300.0},
        {23, 0.0f, "driveGain", 40.3236},      {23, 10.0f, "driveGain", 128.0},
        {122, 10.0f, "cleanBlend", 1.0},       {122, kInf, "cleanBlend", 0.0025},
        {123, 5.0f, "diodeBlend", 0.25},       {124, 0.0f, "tubeBlend", 0.0},
        {1, 2.5f, "bass", 2.5},                {244, 7.5f, "bass", 7.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " = " << c.value << ": " << c.what);
        auto& m = this->prepared();
        ASSERT_TRUE(m.setParameterFloat(c.id, c.value));
        const double got = *c.what ? this->value(c.what) : this->info().ampOutputGain();
        EXPECT_NEAR(got, c.expected, 2e-3 * std::fabs(c.expected) + 1e-9);
        float read = 0.0f;
        ASSERT_TRUE(m.getParameterFloat(c.id, &read));
        EXPECT_EQ(read, sanitizeSample(c.value)) << "read back sanitised";
        const int32_t field = c.id == 1 || c.id == 244 ? 212 : c.id == 28 || c.id == 248 ? 12
                              : c.id == 23                ? 16
                              : c.id >= 122               ? 20 + 4 * (c.id - 122)
                                                          : 4 * (c.id - 106);
        const float stored = this->storedFloat(field);
        EXPECT_EQ(std::memcmp(&stored, &c.value, 4), 0) << "stored as given";
    }
    // The corners are stored into their records as designed.
    auto& m = this->prepared();
    m.setParameterFloat(107, 100.0f);
    EXPECT_EQ(this->storedFloat(396), 2200.0f);
    m.setParameterFloat(108, 2.0f);
    EXPECT_EQ(this->storedFloat(432), 4900.0f);
    EXPECT_EQ(this->storedFloat(176 + 4), -16.0f) << "the mid cut's record keeps its depth";
    // Tone ids share their fields; ids the amp does not know are refused.
    m.setParameterFloat(3, 6.5f);
    float treble = 0.0f;
    EXPECT_TRUE(m.getParameterFloat(246, &treble));
    EXPECT_EQ(treble, 6.5f);
    for (int32_t id : {4, 24, 109, 125, 180, 247, 250}) {
        float out = 42.0f;
        EXPECT_FALSE(m.setParameterFloat(id, 1.0f)) << id;
        EXPECT_FALSE(m.getParameterFloat(id, &out)) << id;
        EXPECT_EQ(out, 42.0f) << id;
    }
    // A re-applied knob leaves the output level stored sanitised.
    m.setParameterFloat(248, kNaN);
    m.setParameterFloat(122, 4.0f);
    EXPECT_EQ(this->storedFloat(12), 0.5f);
    // GAIN3 sets the mid cut's depth until the next prepare designs it from
    // its record again.
    m.setParameterFloat(108, 0.0f);
    EXPECT_EQ(this->value(kMidCutGain), 0.0);
    m.unprepare();
    m.prepare();
    EXPECT_NEAR(this->value(kMidCutGain), -16.0, 1e-6);
    EXPECT_NEAR(this->value(kTubeCorner), 5500.0, 1e-3);
}

// The defaults over a used block write the fields they name and keep the
// others (filter slots' tails, the tone stack's component values, the
// reserved tail).
TYPED_TEST(Amp01, DefaultsKeepWhatTheyDoNotName) {
    auto& m = this->prepared();
    std::vector<uint8_t> used = this->payload();
    std::mt19937 rng(5);
    for (uint8_t& b : used) b = static_cast<uint8_t>(rng());
    m.OnSetPreset(used.data(), static_cast<int32_t>(used.size()));
    m.OnSetPreset(nullptr, 0);
    const std::vector<uint8_t> p = this->payload();
    for (int32_t at : {32 + 20, 176 + 35, 212 + 20, 212 + 100, 396 + 24, 484, 1088 + 28, 1168 + 30, 1500, 1551})
        EXPECT_EQ(p[static_cast<size_t>(at)], used[static_cast<size_t>(at)]) << at;
    const struct {
        int32_t at;
        float v;
    } named[] = {{0, 10.0f}, {28, 3.0f}, {32, 1820.0f}, {212, 5.0f}, {224, 0.0f}, {360 + 12, -8.0f}, {1244, 1.0f}};
    for (const auto& n : named) EXPECT_EQ(korGetLE<float>(p.data() + n.at), n.v) << n.at;
    EXPECT_EQ(korGetLE<int32_t>(p.data() + 228), 0) << "circuit id";
}

// Control 106 sets the clean level and retunes nothing: the valve path's
// low pass keeps the corner GAIN3 gave it.
TYPED_TEST(Amp01, CleanGainRetunesNothing) {
    auto& m = this->prepared();
    m.setParameterFloat(108, 3.0f);
    const double corner = this->value(kTubeCorner);
    EXPECT_NEAR(corner, 4600.0, 1e-3);
    std::vector<double> sections;
    for (int k = 0; k < 10; ++k) sections.push_back(this->value(("F" + std::to_string(k) + ".hz").c_str()));
    for (float v : {0.0f, 2.0f, 10.0f}) {
        m.setParameterFloat(106, v);
        for (int k = 0; k < 10; ++k)
            EXPECT_EQ(this->value(("F" + std::to_string(k) + ".hz").c_str()), sections[static_cast<size_t>(k)])
                << "section " << k << " after 106 = " << v;
        EXPECT_EQ(this->storedFloat(432), 4600.0f);
    }
}

// The merge, sample by sample: with every blend at 0 the tone stack gets
// exact zeros; with BLEND2 alone at 10 it gets six times the diode path's
// output (small signals, where the diode is linear).
TYPED_TEST(Amp01, MergeMeasured) {
    std::vector<double> noise(4800);
    std::mt19937 rng(1);
    std::normal_distribution<double> g(0.0, 0.2);
    for (double& x : noise) x = g(rng);
    {
        auto& m = this->prepared();
        for (int32_t id : {122, 123, 124}) m.setParameterFloat(id, 0.0f);
        const auto t = this->traced(noise, {"merge0", "diode0"});
        double peakDiode = 0.0;
        for (size_t i = 0; i < noise.size(); ++i) {
            ASSERT_EQ(t[0][i], 0.0) << i;
            peakDiode = std::max(peakDiode, std::fabs(t[1][i]));
        }
        EXPECT_GT(peakDiode, 1e-3) << "the paths still run";
    }
    {
        auto& m = this->prepared();
        m.setParameterFloat(122, 0.0f);
        m.setParameterFloat(123, 10.0f);
        m.setParameterFloat(124, 0.0f);
        std::vector<double> small(noise);
        for (double& x : small) x *= 1e-3;
        const auto t = this->traced(small, {"merge0", "diode0"});
        double sm = 0.0, sd = 0.0;
        for (size_t i = 0; i < small.size(); ++i) {
            sm += t[0][i] * t[0][i];
            sd += t[1][i] * t[1][i];
        }
        ASSERT_GT(sd, 0.0);
        EXPECT_NEAR(std::sqrt(sm / sd), 6.0, 1e-6);
    }
}

// Each sample recharges the supply and then drains it by the power stage's
// current: the amp's level follows a supply run in that order on the same
// currents, not one run the other way round. Each channel keeps its own.
TYPED_TEST(Amp01, SupplyRechargedBeforeDrained) {
    using T = TypeParam;
    constexpr int Bf = std::is_same_v<T, double> ? 1 : 0;
    auto& m = this->prepared();
    korA01Record r;
    const std::vector<uint8_t> p = this->payload();
    std::memcpy(static_cast<void*>(&r), p.data(), sizeof r);
    korcPowerSupply<T, Bf> inOrder, reversed;
    inOrder.setStruct(T(48000), &r.supply);
    reversed.setStruct(T(48000), &r.supply);
    korTestBuffers<T> buf(1);
    double worst = 0.0, apart = 0.0;
    for (int i = 0; i < 4800; ++i) {
        buf.at(0, 0) = static_cast<T>(0.8 * std::sin(i * 0.0577));
        m.process(buf.get(), 1, 1);
        const T current = static_cast<T>(this->value("power0"));
        inOrder.recharge(0);
        inOrder.drain(current, 0);
        reversed.tick(current, 0);
        worst = std::max(worst, std::fabs(this->value("supply0") - static_cast<double>(inOrder.levels[0][0])));
        apart = std::max(apart, std::fabs(this->value("supply0") - static_cast<double>(reversed.levels[0][0])));
    }
    EXPECT_EQ(worst, 0.0);
    EXPECT_GT(apart, 1e-5) << "the order shows in the level";
    EXPECT_LT(this->value("supply0"), 0.999) << "the draw sags the supply";

    // Stereo: a silent channel 1 keeps the level of a silent mono run.
    auto& s = this->prepared();
    korTestBuffers<T> two(4800);
    two.sine(0, 440.0, 48000.0, 0.8);
    s.process(two.get(), 4800, 2);
    const double silentRight = this->value("supply1");
    const double loudLeft = this->value("supply0");
    auto& q = this->prepared();
    korTestBuffers<T> quiet(4800);
    q.process(quiet.get(), 4800, 2);
    EXPECT_EQ(silentRight, this->value("supply1"));
    EXPECT_LT(loudLeft, this->value("supply0") - 1e-4);
}

// The output does not depend on how the host cuts the signal into blocks:
// a block of one sample steps each section on its own, longer ones step the
// diode and valve paths' input low passes and the diode path's high and low
// pass as lanes (in one vector where the processor allows, else in pairs)
// and, in the single-precision engine, the second stage, the tone stack and
// the power pair in one step on held copies of their channels, with the
// pieces' boundaries falling elsewhere in each. Cases with the
// diode path loud and nearly silent, and each input corner at its end.
TYPED_TEST(Amp01, PlaysAlikeAtEveryBlockSize) {
    struct Case {
        const char* name;
        float gain2, gain3;
        double level;
    };
    const Case cases[] = {{"defaults", 5.0f, 10.0f, 0.3},
                          {"diode path up, valve corner down", 10.0f, 0.0f, 0.5},
                          {"diode path nearly off", 0.01f, 10.0f, 0.05}};
    constexpr int32_t kFrames = 3000;
    auto render = [&](const Case& c, const std::vector<int32_t>& blocks) {
        auto& m = this->prepared();
        EXPECT_TRUE(m.setParameterFloat(107, c.gain2));
        EXPECT_TRUE(m.setParameterFloat(108, c.gain3));
        std::vector<double> x(kFrames);
        for (int32_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / 48000.0;
            x[i] = c.level * (std::sin(2.0 * M_PI * 110.0 * t) + 0.5 * std::sin(2.0 * M_PI * 2350.0 * t));
        }
        return korRunMono<TypeParam>(m, x, blocks);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korExpectAlikeAtEveryBlockSize<TypeParam>([&](const std::vector<int32_t>& b) { return render(c, b); },
                                                  {2, 37, 3, 200, 1, 64, 5}, 1e-3);
    }
}

// The power pair's two input sections and its output section, flat in the
// record, pass their input; a piece that the single-precision engine holds
// in the supply's loop hands back the histories the stage's own step leaves
// them (the last two inputs, as both input and output history), from which
// a section set unflat later sums: the same after blocks of 64 as after
// blocks of one, which the stage steps itself.
TYPED_TEST(Amp01, PowerPairSectionsKeepTheirHistoriesAtEveryBlockSize) {
    using T = TypeParam;
    using Stage = korcTube3<T, std::is_same_v<T, double> ? 1 : 0>;
    auto historiesAfter = [&](int32_t block) {
        auto& m = this->prepared();
        std::vector<double> x(1000);
        for (size_t i = 0; i < x.size(); ++i) x[i] = 0.4 * std::sin(0.031 * static_cast<double>(i));
        korRunMono<T>(m, x, block);
        korTweakRecorder d;
        m.OnCreateTweakComponents(&d);
        const Stage* st = nullptr;
        for (const auto& e : d.ofKind("tube"))
            if (e.label == "Poweramp pentode") st = dynamic_cast<const Stage*>(static_cast<Ux_korcTube*>(e.pLive));
        std::vector<T> h;
        if (st == nullptr) return h;
        for (const auto* f : {&st->characterFilterA, &st->characterFilterA2, &st->characterFilterB})
            for (T v : {f->x1[0], f->x2[0], f->y1[0], f->y2[0]}) h.push_back(v);
        return h;
    };
    const std::vector<T> held = historiesAfter(64), own = historiesAfter(1);
    ASSERT_EQ(own.size(), 12u) << "the power stage on the tweak list";
    ASSERT_EQ(held.size(), 12u);
    for (size_t i = 0; i < own.size(); ++i) {
        EXPECT_NE(own[i], T(0)) << i << ": the section took the drive";
        EXPECT_TRUE(korcTubeCommon::sameBits(held[i], own[i])) << i << ": " << held[i] << " against " << own[i];
    }
}

// After every block (one sample long, too) the diode path's memories hold
// no subnormal value, though a tiny input puts one there.
TYPED_TEST(Amp01, DiodePathFlushedAfterEachBlock) {
    using T = TypeParam;
    constexpr bool isDouble = std::is_same_v<T, double>;
    auto& m = this->prepared();
    m.setParameterFloat(107, isDouble ? 1e-10f : 1e-4f);  // diode path level 1e-9 / 1e-3
    const T tiny = static_cast<T>(isDouble ? 1e-300 : 1e-36);
    for (int32_t frames : {1, 7, 64}) {
        korTestBuffers<T> buf(frames);
        buf.fill(0, tiny);
        m.process(buf.get(), frames, 1);
        EXPECT_EQ(this->value("diodeSubnormals"), 0.0) << frames;
    }
}

// Damaged payloads: GAIN2 and GAIN3 of 100 (their corners held), a huge
// drive; the output stays finite and sounds.
TYPED_TEST(Amp01, DamagedKnobsStayFinite) {
    this->prepared();
    const struct {
        int32_t at;
        float v;
    } damaged[] = {{4, 100.0f}, {8, 100.0f}, {0, 100.0f}, {16, 1e30f}, {24, 100.0f}};
    for (const auto& d : damaged) {
        SCOPED_TRACE(d.at);
        this->prepared();
        this->reprepareWith(d.at, d.v);
        EXPECT_EQ(this->storedFloat(d.at), d.v);
        const std::vector<double> y = this->run(9600, 220.0, 0.5);
        double peak = 0.0;
        for (double v : y) {
            ASSERT_TRUE(std::isfinite(v));
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_GT(peak, 1e-4);
    }
    EXPECT_GE(this->value(kDiodeCorner), 2200.0 - 1e-3);
    EXPECT_GE(this->value(kTubeCorner), 2500.0 - 1e-3);
}

// The "Character" page gets the payload's own filter record, the live
// section and the page flag 1.
TYPED_TEST(Amp01, CharacterFilterPage) {
    auto& m = this->prepared();
    korTweakRecorder d;
    ASSERT_EQ(m.OnCreateTweakComponents(&d), 1);
    const auto pages = d.ofKind("genfilter");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].label, "Character");
    EXPECT_EQ(pages[0].flag, 1);
    EXPECT_NE(pages[0].pLive, nullptr);
    auto* rec = static_cast<korcFilterSettings*>(pages[0].pStruct);
    rec->gain = 3.5f;
    EXPECT_EQ(this->storedFloat(360 + 4), 3.5f);
    EXPECT_EQ(d.ofKind("powersupply").size(), 1u);
    EXPECT_EQ(d.ofKind("nfb").size(), 0u);
}

// The default block, field by field (the valve records are the valve
// types' defaults, with stage 2's clip softness and attenuation set).
std::vector<korGoldenField> golden() {
    using G = korGoldenField;
    std::vector<G> g = {{0, korGolden::Float, 10.0}, {4, korGolden::Float, 5.0},  {8, korGolden::Float, 10.0},
                        {12, korGolden::Float, 0.0}, {16, korGolden::Float, 5.0}, {20, korGolden::Float, 3.0},
                        {24, korGolden::Float, 3.0}, {28, korGolden::Float, 3.0}};
    const struct {
        int32_t at;
        double hz, dB, q, level;
        int32_t kind;
    } filters[] = {{32, 1820, 18, 0.4, -12, 1}, {68, 150, 0, 0.5, 0, 5},  {104, 1800, 0, 0.5, 0, 4},
                   {140, 5500, 0, 0.7, 0, 4},   {176, 450, -16, 10, 0, 1}, {360, 120, 6, 0.3, -8, 2},
                   {396, 1000, 0, 0.5, 0, 4},   {432, 1000, 0, 0.5, 0, 4}};
    for (const auto& f : filters)
        g.insert(g.end(), {{f.at, korGolden::Float, f.hz}, {f.at + 4, korGolden::Float, f.dB},
                           {f.at + 8, korGolden::Float, f.q}, {f.at + 12, korGolden::Float, f.level},
                           {f.at + 16, korGolden::Int, static_cast<double>(f.kind)}});
    g.insert(g.end(), {{212, korGolden::Float, 5.0}, {216, korGolden::Float, 5.0}, {220, korGolden::Float, 5.0},
                       {224, korGolden::Float, 0.0}, {228, korGolden::Int, 0}});
    g.insert(g.end(), {{468, korGolden::Float, 0.1}, {472, korGolden::Float, 2.5}, {476, korGolden::Int, 0},
                       {480, korGolden::Int, 4}});
    g.insert(g.end(), {{548, korGolden::Skip, 0, 264},
                       {728 + 84, korGolden::Float, 1.0},
                       {816, korGolden::Skip, 0, 28},
                       {728 + 116, korGolden::Float, -16.0},
                       {848, korGolden::Skip, 0, 240}});
    g.insert(g.end(), {{1088, korGolden::Int, 4}, {1092, korGolden::Int, 0}, {1096, korGolden::Float, 0.02},
                       {1100, korGolden::Float, 0.0008}, {1104, korGolden::Float, 15.0},
                       {1108, korGolden::Int, 2006}, {1112, korGolden::Float, 0.1}});
    g.insert(g.end(), {{1168, korGolden::Int, 5}, {1172, korGolden::Float, 10.0}, {1176, korGolden::Float, 12000.0},
                       {1180, korGolden::Float, 0.05}, {1184, korGolden::Float, -1.0},
                       {1188, korGolden::Float, 0.0003}});
    g.push_back({1244, korGolden::Float, 1.0});
    const struct {
        double hz, q;
        int32_t kind;
    } bands[] = {{160, 0.5, 2}, {550, 0.4, 1}, {4250, 0.5, 3}, {50, 0.5, 2}, {750, 0.4, 1}, {4250, 0.5, 3}};
    for (int i = 0; i < 6; ++i) {
        const int32_t at = 1248 + 36 * i;
        g.insert(g.end(), {{at, korGolden::Float, bands[i].hz}, {at + 8, korGolden::Float, bands[i].q},
                           {at + 16, korGolden::Int, static_cast<double>(bands[i].kind)}});
    }
    return g;
}

}  // namespace

// The two-table valve stages' tails after a burst do not reach exact zeros
// within the tail time; the stages latch one start level for both channels,
// so a channel's output depends a little on the other channel's first sample.
KOR_MODULE_CONFORMANCE(Amp01, .name = "amp_01", .golden = golden(), .channelsIndependent = false,
                       .settlesToZero = false)
