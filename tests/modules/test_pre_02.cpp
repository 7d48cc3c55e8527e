// pre_02: the branch-gain and output laws as tables of cases, the diode
// tables built at prepare, stored values made safe at prepare, the spare
// records unheard, the rate, the tweak list; the conformance suite.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "korAmpModuleFixture.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/korAmpCase.h"
#include "primitives/korModeling/korcDiode.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

double branch(double v) { return 1.0 - std::log(5.0 * (1.0 - v / 10.0) + 1.0) / std::log(6.0); }

template <typename T>
class Pre02 : public korAmpModuleFixture<T> {
public:
    Ux_miscCoreAccess& prepared(float rate = 48000.0f, const std::vector<uint8_t>* payload = nullptr) {
        return this->make("pre_02", rate, payload);
    }
    float floatAt(int32_t offset) {
        const std::vector<uint8_t> p = this->payload();
        float v;
        std::memcpy(&v, p.data() + offset, 4);
        return v;
    }
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Pre02, Precisions);

TYPED_TEST(Pre02, BranchGainsAndTheOutputLevel) {
    auto& m = this->prepared();
    const double tol = std::is_same_v<TypeParam, float> ? 1e-6 : 1e-12;
    EXPECT_NEAR(this->value("valveBranchGain"), branch(6.0), tol);
    EXPECT_NEAR(this->value("diodeBranchGain"), branch(0.5), tol);
    EXPECT_NEAR(this->outputGain(), std::exp((0.0 - 16.0 - 6.5 / 6.0) / 8.656), 1e-6);
    const struct {
        int32_t id;
        float v;
        const char* gain;
        double expected;
    } cases[] = {
        {106, 0.0f, "valveBranchGain", 0.0},      {106, 10.0f, "valveBranchGain", 1.0},
        {106, 5.0f, "valveBranchGain", branch(5.0)}, {107, 2.5f, "diodeBranchGain", branch(2.5)},
        {107, kInf, "diodeBranchGain", branch(0.5)},
        {106, 20.0f, "valveBranchGain", 1.0},     // beyond 12 the law has no value: held to 10
        {107, -30.0f, "diodeBranchGain", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + std::to_string(c.v));
        ASSERT_TRUE(m.setParameterFloat(c.id, c.v));
        EXPECT_NEAR(this->value(c.gain), c.expected, tol);
    }
    // The output follows either drive and its own level: o = p2 - 16 - (p0 + p1) / 6.
    m.setParameterFloat(106, 9.0f);
    m.setParameterFloat(107, 3.0f);
    const struct {
        float level;
        double gain;
    } levels[] = {{0.0f, std::exp(-18.0 / 8.656)}, {12.0f, std::exp(-6.0 / 8.656)}, {-3.4028235e38f, 0.0}};
    for (const auto& l : levels) {
        ASSERT_TRUE(m.setParameterFloat(28, l.level));
        EXPECT_NEAR(this->outputGain(), l.gain, 1e-6) << l.level;
    }
    m.setParameterFloat(249, 0.0f);
    const std::vector<double> y = this->output();
    for (double v : y) ASSERT_TRUE(std::isfinite(v));
    float f = -1.0f;
    EXPECT_TRUE(m.getParameterFloat(244, &f));
    EXPECT_EQ(f, 5.0f);
    EXPECT_FALSE(m.setParameterFloat(23, 1.0f));
}

TYPED_TEST(Pre02, PrepareMakesTheStoredLevelsSafeAndBuildsTheDiodes) {
    this->prepared();
    std::vector<uint8_t> p = this->payload();
    const struct {
        float stored, safe;
    } cases[] = {{kInf, 0.5f}, {kNaN, 0.5f}, {1e-40f, 0.0f}};
    for (const auto& c : cases) {
        std::memcpy(p.data(), &c.stored, 4);
        this->prepared(48000.0f, &p);
        EXPECT_EQ(this->floatAt(0), c.safe) << c.stored;
        EXPECT_NEAR(this->value("valveBranchGain"), branch(c.safe), 1e-6);
    }
    EXPECT_EQ(this->value("diodeA.first"), 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(this->value("diodeA.threshold")), 0.8f);
    EXPECT_FLOAT_EQ(static_cast<float>(this->value("diodeB.threshold")), 0.4f);
    // The spare valve and filter records are never heard.
    this->prepared();
    const std::vector<double> clean = this->output();
    p = this->payload();
    for (int32_t i = 700; i < 1060; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    for (int32_t i = 1132; i < 1168; ++i) p[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 13);
    this->prepared(48000.0f, &p);
    EXPECT_EQ(this->output(), clean);
    // At 96 kHz every part is designed for 96 kHz.
    this->prepared(96000.0f);
    EXPECT_EQ(this->value("tone.rate"), 96000.0);
    EXPECT_NEAR(this->value("F0.hz"), 145.0, 1e-3);
}

// The output does not depend on how the host cuts the signal into blocks:
// blocks of one sample step each valve on its own, longer ones step the
// input valve and the two gain valves side by side with the pieces'
// boundaries falling elsewhere in each. Cases at both drives' ends and with
// a spike beyond the valves' safe input range.
TYPED_TEST(Pre02, PlaysAlikeAtEveryBlockSize) {
    struct Case {
        const char* name;
        float valveDrive, diodeDrive;
        double level, spike;
    };
    const Case cases[] = {{"defaults", 6.0f, 0.5f, 0.3, 0.0},
                          {"valve drive up", 10.0f, 0.0f, 0.5, 0.0},
                          {"quiet, low drive", 0.0f, 10.0f, 0.002, 0.0},
                          {"a spike", 8.0f, 2.0f, 0.2, 5e5}};
    constexpr int32_t kFrames = 4000;
    auto render = [&](const Case& c, const std::vector<int32_t>& blocks) {
        auto& m = this->prepared();
        EXPECT_TRUE(m.setParameterFloat(106, c.valveDrive));
        EXPECT_TRUE(m.setParameterFloat(107, c.diodeDrive));
        std::vector<double> x(kFrames);
        for (int32_t i = 0; i < kFrames; ++i) {
            const double t = static_cast<double>(i) / 48000.0;
            x[i] = c.level * (std::sin(2.0 * M_PI * 196.0 * t) + 0.4 * std::sin(2.0 * M_PI * 1510.0 * t));
            if (i % 1000 == 700) x[i] += c.spike;
        }
        return korRunMono<TypeParam>(m, x, blocks);
    };
    // In the single-precision engine the valves and the sections after them
    // run in lanes, in two forms; each plays as the single samples do.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korExpectAlikeAtEveryBlockSize<TypeParam>([&](const std::vector<int32_t>& b) { return render(c, b); },
                                                  {37, 5, 200, 1, 4, 64, 90, 3}, 1e-4);
    }
}

// The clipper the module builds: below its threshold the unsmoothed table
// is the identity, above it the curve bends over.
TEST(Pre02Diode, KindSevenIsTheIdentityBelowItsThreshold) {
    korcDiodeSettings d;
    korcDiodeSettings::setDefaults(7, &d);
    korcDiode<double, 1> plain;
    plain.setStruct(48000.0, d, false);
    const double* t = plain.transferTable.table[0];
    ASSERT_NE(t, nullptr);
    for (int32_t i = 0; i <= 218; ++i) ASSERT_NEAR(t[i], i * 30.0 / 8192.0, 1e-12) << i;
    EXPECT_LT(t[400], 400 * 30.0 / 8192.0);
    EXPECT_LT(t[401] - t[400], t[221] - t[220]);
}

TEST(Pre02Tweaks, PagesInTheirColumns) {
    korTestEngine engine(48000.0f);
    auto m = korCreateRegisteredModule<double>("pre_02", &engine);
    korTweakRecorder d;
    EXPECT_EQ(m->OnCreateTweakComponents(&d), 1);
    std::vector<std::string> labels;
    for (const auto& e : d.entries)
        if (e.kind != "picture") labels.push_back(e.label);
    const std::vector<std::string> expected = {"Input stage", "Pre shape filter", "Pre shape filter", "Gain stage",
                                               "Gain stage", "Post shape filter", "Post shape filter",
                                               "Post shape filter", "Tonestack"};
    EXPECT_EQ(labels, expected);
    EXPECT_EQ(d.iCurrentColumn, 9);
    for (const auto& e : d.ofKind("genfilter")) EXPECT_TRUE(e.pLive && e.bLiveIsDouble);
}

}  // namespace

KOR_MODULE_CONFORMANCE(Pre02, .name = "pre_02",
                       .golden = {{0, korGolden::Float, 6.0}, {4, korGolden::Float, 0.5},
                                  {8, korGolden::Float, 0.0}, {12, korGolden::Float, 5.0},
                                  {16, korGolden::Float, 5.0}, {20, korGolden::Float, 5.0},
                                  {28, korGolden::Int, 1},
                                  {160, korGolden::Skip, 0, 540},  // three valve records (their own defaults)
                                  {1060, korGolden::Float, 145.0}, {1068, korGolden::Float, 0.7},
                                  {1076, korGolden::Int, 5},      {1096, korGolden::Float, 445.0},
                                  {1104, korGolden::Float, 0.5},  {1112, korGolden::Int, 5},
                                  {1132, korGolden::Float, 245.0}, {1140, korGolden::Float, 0.7},
                                  {1148, korGolden::Int, 5},      {1168, korGolden::Float, 5645.0},
                                  {1176, korGolden::Float, 0.7},  {1184, korGolden::Int, 4},
                                  {1204, korGolden::Float, 5745.0}, {1212, korGolden::Float, 0.7},
                                  {1220, korGolden::Int, 4},      {1240, korGolden::Float, 245.0},
                                  {1244, korGolden::Float, 8.0},  {1248, korGolden::Float, 0.5},
                                  {1256, korGolden::Int, 2}},
                       .settlesToZero = false)
