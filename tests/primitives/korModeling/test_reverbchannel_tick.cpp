// One whole sample of a reverb channel (input low pass, voice block, six
// combs, three all-passes) by measurement in both precisions: where and how
// loud the first echo of an impulse comes out, with and without the voice's
// sweep, that only the first six combs and the first three all-passes are
// in the path, that the channel runs its voice with the voice's channel-0
// state whatever channel it is asked for, and that silence stays exact
// zeros.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "primitives/korModeling/korcReverbchannel.h"

namespace {

template <typename T>
class ReverbChannelTick : public ::testing::Test {};
using Types = ::testing::Types<float, double>;
TYPED_TEST_SUITE(ReverbChannelTick, Types);

template <typename T>
constexpr int kFlag = std::is_same_v<T, double> ? 1 : 0;

constexpr double kRate = 44100.0;

// The reverb's voice record: rate, depth, no slowness, character clear.
template <typename T>
void setUp(korcReverbchannel<T, kFlag<T>>& r, float depth, T amount = T(2)) {
    r.prepare(T(kRate), amount, T(0));
    const float rec[8] = {0.5f, depth, 0.0f, 0.0f, 0, 0, 0, 0};
    r.voice.setup(T(kRate), rec);
}

// Index and value of the first non-zero output of an impulse.
template <typename T>
std::pair<int32_t, T> firstEcho(korcReverbchannel<T, kFlag<T>>& r, int channel, int32_t n = 8000) {
    for (int32_t i = 0; i < n; ++i) {
        const T y = r.tick(channel, i == 0 ? T(1) : T(0));
        if (y != T(0)) return {i, y};
    }
    return {-1, T(0)};
}

// Without sweep the voice only filters: the first echo lies at the
// shortest comb's delay and is the voice's first output sample times -g
// for each of the three all-passes. Combs 7 and 8 and the fourth all-pass
// are made the shortest taps of all: were they in the path, the echo would
// come earlier or with a fourth factor.
TYPED_TEST(ReverbChannelTick, FirstEchoWithoutSweep) {
    using T = TypeParam;
    korcReverbchannel<T, kFlag<T>> r;
    setUp(r, 0.0f);
    r.combTap[6]->setDelay(40);
    r.combTap[7]->setDelay(50);
    r.allpassTap[3]->setDelay(3);
    r.allpassTap[3]->gain = T(0.9);
    r.allpassTap[3]->gainSquared = T(0.81);
    // The voice's first output for the impulse after the input low pass.
    korcVoice<T, kFlag<T>> v;
    const float rec[8] = {0.5f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0};
    v.setup(T(kRate), rec);
    korcGenfilter<T, kFlag<T>> lowPass;
    lowPass.setLowPass(T(kRate), T(15000), static_cast<T>(0.7f));
    const T e0 = v.tick(korFlushTiny(lowPass.tickBiquad(T(1), 0)), 0);
    ASSERT_NE(e0, T(0));

    int32_t shortest = r.combDelay(0);
    for (int i = 1; i < 6; ++i) shortest = std::min(shortest, r.combDelay(i));
    const auto [at, y] = firstEcho(r, 0);
    EXPECT_EQ(at, shortest);
    const T g = r.allpassTap[0]->gain;
    EXPECT_EQ(r.allpassTap[1]->gain, g);
    EXPECT_NEAR(static_cast<double>(y), static_cast<double>(-g * g * g * e0), 1e-6 * std::fabs(static_cast<double>(e0)));
}

// The sweep delays the voice by L (v + 1) 0.45 x depth: at the LFO's start
// (v about 0) the first echo comes that much later, and a deeper sweep
// delays it more.
TYPED_TEST(ReverbChannelTick, SweepDelaysTheEcho) {
    using T = TypeParam;
    int32_t previous = -1;
    for (float depth : {0.0f, 4.0f, 10.0f}) {
        korcReverbchannel<T, kFlag<T>> r;
        setUp(r, depth);
        // The impulse is read when the delay has grown to the samples
        // passed since, with the LFO moved on by then.
        const double base = 1102.0 * 0.45 * static_cast<double>(r.voice.effectiveDepth);
        const double step = 2.0 * 3.14159265358979 * static_cast<double>(r.voice.lfoIncrement) / 256.0;
        double d = base;
        for (int k = 0; k < 8; ++k) d = base * (1.0 + std::sin(step * (d + 1.0)));
        const auto [at, y] = firstEcho(r, 0);
        EXPECT_NEAR(at, r.combDelay(0) + d, 2.0) << depth;
        EXPECT_GT(at, previous) << depth;
        previous = at;
    }
}

// Whatever channel index is passed, the channel runs the voice's channel-0
// state: the outputs are the same bit for bit, and channel 1's state stays
// untouched.
TYPED_TEST(ReverbChannelTick, RunsTheVoicesChannelZeroState) {
    using T = TypeParam;
    korcReverbchannel<T, kFlag<T>> a, b;
    setUp(a, 6.0f);
    setUp(b, 6.0f);
    for (int32_t i = 0; i < 20000; ++i) {
        const T x = static_cast<T>(0.3 * std::sin(0.013 * i) * (i < 5000 ? 1.0 : 0.0));
        ASSERT_EQ(a.tick(0, x), b.tick(1, x)) << i;
    }
    EXPECT_EQ(b.voice.writeIndex[1], 0);
    EXPECT_EQ(b.voice.phase[1], T(0));
    EXPECT_NE(b.voice.writeIndex[0], 0);
}

// Silence in gives exact zeros, and a tail ends in exact zeros (no
// denormals on the way).
TYPED_TEST(ReverbChannelTick, SilenceStaysExactZeros) {
    using T = TypeParam;
    korcReverbchannel<T, kFlag<T>> r;
    setUp(r, 5.0f, T(1));
    for (int32_t i = 0; i < 5000; ++i) ASSERT_EQ(r.tick(0, T(0)), T(0));
    r.tick(0, T(1));
    T y = T(1);
    int32_t n = 0;
    for (; n < 3000000; ++n) {
        y = r.tick(0, T(0));
        ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL) << n;
        if (y == T(0) && n > 100000) break;
    }
    EXPECT_EQ(y, T(0));
}

}  // namespace
