// Chorus voice: fixed delays, feedback into the ring, depth 0, wrap at the
// ring's start, pass-through when unprepared, and a delay the ring can't hold.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "primitives/korModeling/korcChorus.h"

namespace {
template <typename T>
class ChorusTyped : public ::testing::Test {};
using Precisions = ::testing::Types<korcChorus<float, 0>, korcChorus<double, 1>>;
TYPED_TEST_SUITE(ChorusTyped, Precisions);

// Index of the first non-zero output after a unit impulse.
template <typename V>
int impulseDelay(V& v, int n) {
    for (int i = 0; i < n; ++i) {
        const double y = v.tick(i == 0 ? 1.0 : 0.0);
        if (std::fabs(y) > 1e-9) return i;
    }
    return -1;
}
}  // namespace

TYPED_TEST(ChorusTyped, FixedDelaysAndDepthZero) {
    {  // unprepared: the input passes
        TypeParam v;
        EXPECT_EQ(v.tick(0.25), 0.25);
    }
    {  // depth 0, rate 0: a delay of baseDelay + 1 samples
        TypeParam v;
        ASSERT_TRUE(v.allocate(64));
        v.lfoTable.setShape(0, 0);
        v.baseDelay = 9;
        EXPECT_EQ(impulseDelay(v, 64), 10);
    }
    {  // fractional base delay: the impulse splits over two samples
        TypeParam v;
        ASSERT_TRUE(v.allocate(64));
        v.lfoTable.setShape(0, 0);
        v.baseDelay = 4.25f;
        std::vector<double> y;
        for (int i = 0; i < 12; ++i) y.push_back(v.tick(i == 0 ? 1.0 : 0.0));
        EXPECT_NEAR(y[5], 0.75, 1e-6);
        EXPECT_NEAR(y[6], 0.25, 1e-6);
    }
    {  // rate 0 with a table offset: 1 + m + baseDelay samples
        TypeParam v;
        ASSERT_TRUE(v.allocate(64));
        v.lfoTable.setShape(0, 3);  // m = 3 everywhere
        v.baseDelay = 2;
        EXPECT_EQ(impulseDelay(v, 64), 6);
    }
}

TYPED_TEST(ChorusTyped, FeedbackAndModulation) {
    TypeParam v;
    ASSERT_TRUE(v.allocate(32));
    v.lfoTable.setShape(0, 0);
    v.baseDelay = 3;
    v.feedback = 0.5f;
    std::vector<double> y;
    for (int i = 0; i < 20; ++i) y.push_back(v.tick(i == 0 ? 1.0 : 0.0));
    // the ring holds x - 0.5 y: echoes every 4 samples, each -0.5 times the last
    EXPECT_NEAR(y[4], 1.0, 1e-6);
    EXPECT_NEAR(y[8], -0.5, 1e-6);
    EXPECT_NEAR(y[12], 0.25, 1e-6);

    // a moving table: the delay sweeps between baseDelay + 1 and baseDelay + 1 + 2A
    TypeParam m;
    ASSERT_TRUE(m.allocate(256));
    m.lfoTable.setShape(10, 10);
    m.baseDelay = 5;
    m.rate = 256.0 / 1000.0;
    double lo = 1e9, hi = -1e9;
    for (int i = 0; i < 4000; ++i) {
        const double x = std::sin(0.001 * i);
        const double out = m.tick(x);
        if (i > 300) {
            lo = std::min(lo, out - x);
            hi = std::max(hi, out - x);
        }
    }
    EXPECT_LT(hi - lo, 0.1);  // a slow sine stays close to itself at small delays
    EXPECT_GE(m.phase, 0.0);
    EXPECT_LT(m.phase, 256.0);
}

TYPED_TEST(ChorusTyped, DelaysTheRingCannotHoldStayInside) {
    TypeParam v;
    ASSERT_TRUE(v.allocate(8));
    v.lfoTable.setShape(50, 50);
    v.baseDelay = 1000;
    v.rate = 3.7;
    for (int i = 0; i < 2000; ++i) {
        const double y = v.tick(std::sin(0.1 * i));
        ASSERT_TRUE(std::isfinite(y));
    }
    v.baseDelay = NAN;
    EXPECT_TRUE(std::isfinite(double(v.tick(0.5))));
}
