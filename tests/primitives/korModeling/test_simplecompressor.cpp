// Simple compressor: static curve through the gain table, silence, hard
// limit, a damaged record's curve, time constant of the smoother, the gain's
// two forms of the table read.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "primitives/korModeling/korcSimpleCompressor.h"

namespace {
template <typename T>
class CompressorTyped : public ::testing::Test {};
using Precisions = ::testing::Types<korcSimpleCompressor<float, 0>, korcSimpleCompressor<double, 1>>;
TYPED_TEST_SUITE(CompressorTyped, Precisions);

template <typename C>
double settle(C& c, double level, int samples) {
    double g = 0;
    for (int i = 0; i < samples; ++i) g = c.gain(level);
    return g;
}
}  // namespace

TYPED_TEST(CompressorTyped, StaticCurveThroughTheTable) {
    TypeParam c;
    c.prepare(44100, {-48.0f, 500.0f, 100.0f}, true);
    ASSERT_TRUE(c.ready);
    const double t = std::exp(-48.0 / 8.656f);
    EXPECT_NEAR(c.threshold, t, 1e-9);
    EXPECT_EQ(c.gain(0.0), 1.0) << "silence reads a gain of exactly 1";
    struct Case {
        double level;
    } cases[] = {{0.5}, {1.0}, {3.0}, {10.0}};
    for (const auto& k : cases) {
        TypeParam probe;
        probe.prepare(44100, {-48.0f, 500.0f, 5.0f}, true);
        const double g = settle(probe, k.level, 44100);
        const double want = (t + std::log(1 + 500 * (k.level - t)) / 500) / k.level;
        EXPECT_NEAR(g, want, want * 2e-3) << k.level;
    }
    // below the threshold the gain is 1 up to the table's interpolation
    TypeParam quiet;
    quiet.prepare(44100, {-6.0f, 10.0f, 5.0f}, true);
    EXPECT_NEAR(settle(quiet, 0.2, 44100), 1.0, 1e-3);
    // 20 and above read one step past the table's end
    TypeParam loud;
    loud.prepare(44100, {-48.0f, 500.0f, 5.0f}, true);
    const double at20 = settle(loud, 50.0, 44100);
    const auto* e = loud.gainTable.entries(0);
    EXPECT_NEAR(at20, e[2047] + (e[2047] - e[2046]), 1e-6);
}

TYPED_TEST(CompressorTyped, HardLimitAndZeroThreshold) {
    TypeParam hard;
    hard.prepare(44100, {-12.0f, 0.0f, 5.0f}, true);
    const double t = std::exp(-12.0 / 8.656f);
    EXPECT_NEAR(settle(hard, 2.0, 44100), t / 2.0, 1e-3);
    TypeParam zero;
    zero.prepare(44100, {-3.4028235e38f, 2.0f, 5.0f}, true);
    EXPECT_EQ(zero.threshold, 0.0);
    EXPECT_LT(settle(zero, 0.5, 44100), 1.0);
    // A damaged record's negative amount takes the curve's logarithm below 0
    // past the threshold: there the level passes unchanged, never NaN.
    TypeParam broken;
    broken.prepare(44100, {-20.0f, -50.0f, 5.0f}, true);
    for (double level : {0.01, 1.0, 19.0}) {
        const double g = settle(broken, level, 4410);
        EXPECT_TRUE(std::isfinite(g)) << level;
    }
    EXPECT_EQ(settle(broken, 19.0, 44100), 1.0);
}

TYPED_TEST(CompressorTyped, SmootherTimeConstant) {
    TypeParam c;
    c.prepare(48000, {-48.0f, 500.0f, 0.0f}, true);
    EXPECT_NEAR(c.smoother.frequency, 100.0, 1e-4) << "0 ms means 10 ms";
    c.setTimeMs(20);
    EXPECT_NEAR(c.smoother.frequency, 50.0, 1e-4);
    // a step of level 1: the envelope reaches 1 - 1/e after about one time constant
    TypeParam s;
    s.prepare(48000, {-48.0f, 500.0f, 10.0f}, true);
    int n = 0;
    while (s.envelope < 1 - std::exp(-1.0) && n < 48000) {
        s.gain(1.0);
        ++n;
    }
    const double ms = 1000.0 * n / 48000;
    EXPECT_NEAR(ms, 1000.0 / (6.283 * (1000.0 / 10.0)), 0.05) << "first-order corner at 1000 / ms Hz";
    // decays back to silence, with exact zeros at the end
    for (int i = 0; i < 48000 * 5; ++i) s.gain(0.0);
    EXPECT_EQ(s.envelope, 0.0);
}

// gain's read, in both its forms (the fraction through trunc or through an
// integer), is gainTable.lookup at the envelope it leaves, bit for bit:
// envelopes rising and falling inside the table and past its end, on
// logarithmic curves and a hard limit.
TYPED_TEST(CompressorTyped, GainReadsTheTableAtTheEnvelopeInBothForms) {
    using T = decltype(TypeParam{}.envelope);
    struct Case {
        korcSimpleCompressorSettings settings;
        double offset, amplitude;
    } cases[] = {
        {{-48.0f, 500.0f, 5.0f}, 0.0, 0.3},   {{-48.0f, 500.0f, 0.5f}, 0.0, 4.0},
        {{-12.0f, 0.0f, 1.0f}, 0.0, 12.0},    {{-20.0f, 20.0f, 250.0f}, 1.0, 12.0},
        {{-6.0f, 10.0f, 0.05f}, -30.0, 6.0},  {{-48.0f, 500.0f, 2.0f}, 30.0, 5.0},
        {{-48.0f, 500.0f, 2.0f}, 18.0, 3.0},
    };
    const auto same = [](T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
    for (const auto& k : cases) {
        TypeParam plain, truncated;
        plain.prepare(48000, k.settings, true);
        truncated.prepare(48000, k.settings, true);
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(k.offset - k.amplitude, k.offset + k.amplitude);
        int inside = 0, beyond = 0;
        for (int i = 0; i < 20000; ++i) {
            // bursts and silences, so that the envelope rises and falls
            const T x = static_cast<T>((i / 1000) % 3 == 2 ? 0.0 : u(rng));
            const T g = plain.template gain<false>(x);
            const T h = truncated.template gain<true>(x);
            const T want = plain.gainTable.lookup(plain.envelope, 0);
            ASSERT_TRUE(same(g, want)) << k.amplitude << " at " << i;
            ASSERT_TRUE(same(h, want)) << k.amplitude << " at " << i;
            const T p = plain.envelope * plain.gainTable.invStep;
            inside += p >= T(0) && p < T(2047);
            beyond += p >= T(2047);
        }
        EXPECT_GT(inside, 1000) << k.amplitude;
        if (std::fabs(k.offset) - k.amplitude > 20) {
            EXPECT_GT(beyond, 100) << k.offset;
        }
    }
}
