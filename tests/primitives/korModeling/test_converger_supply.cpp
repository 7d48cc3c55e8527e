// Per-sample read-outs next to the converger: the supply's stage levels in
// chain order and the split's dry/filtered mix, both precisions.
#include <gtest/gtest.h>

#include <cmath>

#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalSplit.h"

namespace {

template <typename P>
class SupplyStages : public ::testing::Test {};
using Precisions = ::testing::Types<double, float>;
TYPED_TEST_SUITE(SupplyStages, Precisions);

template <typename T>
using Supply = korcPowerSupply<T, sizeof(T) == 8 ? 1 : 0>;

}  // namespace

TYPED_TEST(SupplyStages, StagesFilterTheirPredecessorPerChannel) {
    using T = TypeParam;
    Supply<T> ps;
    korcPowerSupplySettings s;
    korcPowerSupplySettings::setDefaults(0, &s);
    ps.setStruct(T(44100), &s);
    ps.levels[0][0] = T(0.5);
    ps.levels[0][1] = T(1);
    const T x1Before = ps.tapFilters[1].x1[1];
    const T stage1Before = ps.tapFilters[1].x1[0];
    // Stage 0 is the stored level and moves nothing.
    EXPECT_EQ(ps.getTapLevel(0, 0), T(0.5));
    EXPECT_EQ(ps.tapFilters[1].x1[0], stage1Before);
    for (int n = 1; n <= 3; ++n) {
        const T before = ps.levels[n - 1][0];
        const T y = ps.getTapLevel(n, 0);
        EXPECT_EQ(ps.levels[n][0], y);
        EXPECT_EQ(ps.tapFilters[n].x1[0], before);  // raw input kept as previous input
    }
    EXPECT_EQ(ps.tapFilters[1].x1[1], x1Before);  // channel 1 untouched
    // A double result of 1e-308 is flushed; the float instance keeps normals.
    ps.tapFilters[1].J = T(1);
    ps.tapFilters[1].K = ps.tapFilters[1].p = T(0);
    ps.levels[0][0] = static_cast<T>(sizeof(T) == 8 ? 1e-308 : 2e-38);
    const T y = ps.getTapLevel(1, 0);
    if (sizeof(T) == 8) {
        EXPECT_EQ(y, T(0));
    } else {
        EXPECT_EQ(y, static_cast<T>(2e-38));
    }
    EXPECT_EQ(ps.tapFilters[1].x1[0], ps.levels[0][0]);
}

TYPED_TEST(SupplyStages, SplitMixBlendsDryAndFiltered) {
    using T = TypeParam;
    korcSignalSplit<T, sizeof(T) == 8 ? 1 : 0> split;
    split.setupDefault(T(44100), T(0.5), false, 1);
    split.mix = T(1);
    const T before = split.filter.x1[0];
    EXPECT_NEAR(static_cast<double>(split.tickFirstOrderMix(T(0.3), 0)), 0.3, 1e-7);
    EXPECT_NE(split.filter.x1[0], before);  // memories advance all the same
    split.mix = T(0);
    korcSignalSplit<T, sizeof(T) == 8 ? 1 : 0> ref;
    ref.setupDefault(T(44100), T(0.5), false, 1);
    ref.filter.x1[0] = split.filter.x1[0];
    ref.filter.y1[0] = split.filter.y1[0];
    const T filtered = ref.filter.tickFirstOrder(T(-0.2), 0);
    EXPECT_EQ(split.tickFirstOrderMix(T(-0.2), 0), filtered);
}
