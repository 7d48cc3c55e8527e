// The supply's two halves of a sample, drain and recharge: worked numbers
// for each, their holds (0..1, NaN), a tiny current as none, channels kept
// apart, tick as drain then recharge bit for bit, and the two orders apart;
// a channel held in a Piece steps as the supply's own steps do.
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

// A channel held in a Piece over pieces of samples (taps 1..3, recharge,
// drain) leaves the supply as its own steps on that channel leave it, bit for
// bit: the levels of every node and the state of every filter, the other
// channel untouched; the taps it hands out are the supply's.
TYPED_TEST(PowerSupplySteps, PieceStepsAsTheSupply) {
    using T = TypeParam;
    using Supply = typename TestFixture::Supply;
    Supply own, held;
    for (auto* p : {&own, &held}) {
        TestFixture::make(*p, 3, T(0.9));
        p->drainFactor = T(0.01);  // a draw that shows within a few hundred samples
    }
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-3.0, 3.0);
    auto bits = [](const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
    auto sameFilter = [&](const korcGenfilter<T, TestFixture::Bf>& a, const korcGenfilter<T, TestFixture::Bf>& b) {
        bool same = true;
        for (int c = 0; c < 2; ++c)
            same = same && bits(a.x1[c], b.x1[c]) && bits(a.x2[c], b.x2[c]) && bits(a.y1[c], b.y1[c]) &&
                   bits(a.y2[c], b.y2[c]);
        return same;
    };
    for (int32_t n : {1, 7, 64, 301}) {
        const int k = n % 2;
        typename Supply::Piece piece(held, k);
        for (int32_t i = 0; i < n; ++i) {
            const T x = static_cast<T>(u(rng));
            for (int tap = 0; tap < 4; ++tap) {
                const T a = own.stageOutput(tap, k), b = piece.stageOutput(tap);
                ASSERT_TRUE(bits(a, b)) << n << " " << i << " tap " << tap;
            }
            own.recharge(k);
            own.drain(x, k);
            piece.recharge();
            piece.drain(x);
            ASSERT_TRUE(bits(own.levels[0][k], piece.reservoir())) << n << " " << i;
        }
        piece.storeTo(held, k);
        for (int tap = 0; tap < 4; ++tap)
            for (int c = 0; c < 2; ++c) EXPECT_TRUE(bits(own.levels[tap][c], held.levels[tap][c])) << n;
        EXPECT_TRUE(sameFilter(own.drawFilter, held.drawFilter)) << n;
        EXPECT_TRUE(sameFilter(own.drawSmoother, held.drawSmoother)) << n;
        for (int tap = 1; tap < 4; ++tap) EXPECT_TRUE(sameFilter(own.tapFilters[tap], held.tapFilters[tap])) << n;
    }
    EXPECT_LT(own.levels[0][1], T(0.9)) << "the draw sags the supply";
}

}  // namespace
