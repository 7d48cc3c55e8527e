// The supply's two halves of a sample, drain and recharge: worked numbers
// for each, their holds (0..1, NaN), a tiny current as none, channels kept
// apart, tick as drain then recharge bit for bit, and the two orders apart.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>

#include "primitives/korModeling/korcPowerSupply.h"

namespace {

template <typename T>
class PowerSupplySteps : public ::testing::Test {
protected:
    static constexpr int Bf = std::is_same_v<T, double> ? 1 : 0;
    using Supply = korcPowerSupply<T, Bf>;
    // A supply of template `t` at 48 kHz, its reservoirs at `level`.
    static void make(Supply& p, int32_t t, T level) {
        korcPowerSupplySettings s;
        korcPowerSupplySettings::setDefaults(t, &s);
        p.setStruct(T(48000), &s);
        p.levels[0][0] = p.levels[0][1] = level;
    }
};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(PowerSupplySteps, Types);

TYPED_TEST(PowerSupplySteps, RechargeWorkedNumbersAndHolds) {
    using T = TypeParam;
    typename TestFixture::Supply p;
    TestFixture::make(p, 4, T(0.5));
    const T r = p.rechargeFactor;
    EXPECT_NEAR(static_cast<double>(r), 0.0008 * 44100.0 / 48000.0, 1e-9);
    p.recharge(0);
    EXPECT_EQ(p.levels[0][0], T(0.5) + (T(1) - T(0.5)) * r);
    EXPECT_EQ(p.levels[0][1], T(0.5)) << "channel 1 untouched";
    const struct {
        T from, to;
    } holds[] = {{T(1), T(1)}, {T(0), r}, {std::numeric_limits<T>::quiet_NaN(), T(1)}, {T(-3), T(0)}, {T(40), T(1)}};
    for (const auto& h : holds) {
        p.levels[0][1] = h.from;
        p.recharge(1);
        EXPECT_EQ(p.levels[0][1], h.to) << h.from;
    }
    // The ideal supply is full after one recharge.
    typename TestFixture::Supply ideal;
    TestFixture::make(ideal, 0, T(0));
    ideal.recharge(0);
    EXPECT_EQ(ideal.levels[0][0], T(1));
}

// A steady current through the draw filters drains the reservoir by
// drain factor x level x current per sample; nothing drains without one,
// and a subnormal current counts as none.
TYPED_TEST(PowerSupplySteps, DrainWorkedNumbersAndHolds) {
    using T = TypeParam;
    typename TestFixture::Supply p;
    TestFixture::make(p, 4, T(1));
    for (int i = 0; i < 48000; ++i) {  // one second: the 15 and 50 Hz low passes settle
        p.drain(T(i % 2 ? 0.5 : -0.5), 0);
        p.levels[0][0] = T(1);
    }
    p.drain(T(0.5), 0);
    const double tolerance = std::is_same_v<T, float> ? 1.2e-7 : 1e-12;
    EXPECT_NEAR(static_cast<double>(p.levels[0][0]), 1.0 - static_cast<double>(p.drainFactor) * 0.5, tolerance);
    EXPECT_NEAR(static_cast<double>(p.drainFactor), 0.02 * 0.0008 * 44100.0 / 48000.0, 1e-10);
    EXPECT_EQ(p.levels[0][1], T(1)) << "channel 1 untouched";

    typename TestFixture::Supply q;
    TestFixture::make(q, 4, T(0.7));
    for (T current : {T(0), std::numeric_limits<T>::denorm_min(), -std::numeric_limits<T>::denorm_min()}) {
        q.drain(current, 1);
        EXPECT_EQ(q.levels[0][1], T(0.7)) << current;
        EXPECT_EQ(q.drawFilter.x1[1], T(0));
    }
    // Held to 0..1: a current without bound empties it, a NaN level reads 0.
    typename TestFixture::Supply h;
    TestFixture::make(h, 4, T(1));
    h.drainFactor = T(1);
    for (int i = 0; i < 4800; ++i) h.drain(T(1e6), 0);
    EXPECT_EQ(h.levels[0][0], T(0));
    h.levels[0][1] = std::numeric_limits<T>::quiet_NaN();
    h.drain(T(0.1), 1);
    EXPECT_EQ(h.levels[0][1], T(0));
}

// tick is drain then recharge, bit for bit; recharging first is another
// supply, whose level stands apart under a draw.
TYPED_TEST(PowerSupplySteps, TickIsDrainThenRecharge) {
    using T = TypeParam;
    typename TestFixture::Supply a, b, c;
    for (auto* p : {&a, &b, &c}) TestFixture::make(*p, 4, T(0));
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    double apart = 0.0;
    for (int i = 0; i < 20000; ++i) {
        const T x = static_cast<T>(u(rng));
        for (int k = 0; k < 2; ++k) {
            a.tick(x, k);
            b.drain(x, k);
            b.recharge(k);
            c.recharge(k);
            c.drain(x, k);
            ASSERT_EQ(std::memcmp(&a.levels[0][k], &b.levels[0][k], sizeof(T)), 0) << i;
        }
        apart = std::max(apart, std::fabs(static_cast<double>(a.levels[0][0] - c.levels[0][0])));
    }
    EXPECT_GT(apart, 1e-6);
    EXPECT_LT(apart, 1e-2);
}

}  // namespace
