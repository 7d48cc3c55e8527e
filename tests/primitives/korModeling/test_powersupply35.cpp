// Supply with per-section consumption: templates, pre-charge, sag figures,
// section-count bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "primitives/korModeling/korcPowerSupply35.h"

namespace {
// Runs a supply model in both precisions, loading it with steady or alternating current and
// reading node levels and section factors. Settings come from a numbered template plus a section
// count, and setStruct turns them into a charged supply at a given rate. Each tick then draws on
// one channel, and the levels carry over to the next tick. The settings tests work without a
// supply, on the template values and the 76-byte stored form.
template <typename T>
class SupplyTyped : public ::testing::Test {};
using Precisions = ::testing::Types<korcPowerSupply35<float, 0>, korcPowerSupply35<double, 1>>;
TYPED_TEST_SUITE(SupplyTyped, Precisions);

korcPowerSupply35Settings templ(int t, int count) {
    korcPowerSupply35Settings s;
    korcPowerSupply35Settings::setDefaults(t, &s, count);
    return s;
}
}  // namespace

TEST(SupplySettings, TemplatesAndStoredLayout) {
    const auto t1 = templ(1, 4);
    EXPECT_EQ(t1.sectionCount, 4);
    EXPECT_FLOAT_EQ(t1.rechargeSpeed[0], 80.0f);
    EXPECT_FLOAT_EQ(t1.coeff[0], 0.95f);
    EXPECT_FLOAT_EQ(t1.coeff[3], 0.25f);
    const auto t4 = templ(4, 4);
    EXPECT_FLOAT_EQ(t4.consumptionSpeed, 0.5f);
    EXPECT_FLOAT_EQ(t4.consumption, 0.125f);
    EXPECT_FLOAT_EQ(t4.rechargeSpeed[5], 0.25f);
    EXPECT_FLOAT_EQ(t4.coeff[3], 0.125f);
    EXPECT_FLOAT_EQ(t4.coeff[2], 0.25f);
    // Template numbers outside the known ones fall back to template 1, byte for byte.
    for (int other : {5, 9, -1}) {
        const auto o = templ(other, 4);
        EXPECT_EQ(0, std::memcmp(&o, &t1, sizeof o)) << other;
    }
    // a stored count outside 1..8 never indexes outside the coefficients
    korcPowerSupply35Settings odd;
    odd.sectionCount = 40;
    // With a count argument of 0, the stored 40 is bounded to 8, so the closing coefficient of
    // 0.25 lands at index 7, the last one.
    korcPowerSupply35Settings::setDefaults(2, &odd, 0);
    EXPECT_FLOAT_EQ(odd.coeff[7], 0.25f);
    EXPECT_EQ(odd.boundedCount(), 8);

    uint8_t bytes[76];
    t4.store(bytes);
    korcPowerSupply35Settings back;
    EXPECT_FALSE(back.load(bytes, 75));
    ASSERT_TRUE(back.load(bytes, 76));
    EXPECT_EQ(0, std::memcmp(&back, &t4, sizeof back));
}

TYPED_TEST(SupplyTyped, PrechargeAndSag) {
    TypeParam ps;
    const auto s = templ(1, 4);
    ps.setStruct(44100, &s);
    EXPECT_EQ(ps.prechargeIterations, 6);
    // Pre-charging fills all eight nodes even though four sections are in use, and the level drops
    // slightly towards the far end.
    EXPECT_GE(ps.sectionLevel(7, 0), 0.99);
    EXPECT_GT(ps.sectionLevel(0, 0), ps.sectionLevel(7, 0));
    EXPECT_EQ(ps.sectionCount, 4);

    // a constant load of 1: the node settles at 1 - 0.1 x consumption
    for (int i = 0; i < 44100 * 20; ++i) ps.tick(1.0, 0);
    // The drop is 0.1 x 0.25 = 0.025. Each section feels it scaled by its coefficient: 1 - 0.025 x
    // 0.95 = 0.97625 for the first and 1 - 0.025 x 0.25 = 0.99375 for the fourth.
    EXPECT_NEAR(ps.getSupplyLevel(), 0.975, 1e-3);
    EXPECT_NEAR(ps.getSectionFactor(0), 1 + (0.975 - 1) * 0.95, 1e-3);
    EXPECT_NEAR(ps.getSectionFactor(3), 1 + (0.975 - 1) * 0.25, 1e-3);
    // the getters report channel 0 only; channel 1 stayed charged
    EXPECT_GT(ps.sectionLevel(0, 1), 0.99);
    // silence lets the supply recover
    for (int i = 0; i < 44100 * 30; ++i) ps.tick(0.0, 0);
    EXPECT_GT(ps.getSupplyLevel(), 0.999);
}

TYPED_TEST(SupplyTyped, IdealSupplyAndCounts) {
    TypeParam ideal;
    const auto s0 = templ(0, 3);
    ideal.setStruct(48000, &s0);
    for (int i = 0; i < 1000; ++i) ideal.tick(i % 2 ? 5.0 : -5.0, 0);
    // Exact equality is meant: template 0 does not sag at all, even under a load of 5, and
    // sections past the count of 3 read 1 as well.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(ideal.getSectionFactor(k), 1.0);

    TypeParam one;
    auto s = templ(1, 1);
    one.setStruct(48000, &s);
    const auto before = one.sectionLevel(1, 0);
    for (int i = 0; i < 2000; ++i) one.tick(1.0, 0);
    // With one section, node 1 is not stepped and keeps its exact level while node 0 sags.
    EXPECT_EQ(one.sectionLevel(1, 0), before);
    EXPECT_LT(one.sectionLevel(0, 0), 0.999);

    // a stored count of 50 runs the eight sections there are
    TypeParam wide;
    s.sectionCount = 50;
    wide.setStruct(48000, &s);
    EXPECT_EQ(wide.sectionCount, 8);
    for (int i = 0; i < 100; ++i) wide.tick(1.0, 1);
    // Counts below the range are raised to 1, so the supply keeps at least one section.
    s.sectionCount = -3;
    wide.setStruct(48000, &s);
    EXPECT_EQ(wide.sectionCount, 1);
}
