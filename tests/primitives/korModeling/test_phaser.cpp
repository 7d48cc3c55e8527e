// Phaser stage: sweep curve, delay pair, tables and the measured stage.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>

#include "primitives/korModeling/korcPhaser.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

// Checks a phaser stage in double and single precision by preparing it from settings and reading
// its tables, coefficients and output. Control runs the same way in each typed test: start from
// the defaults, change a few fields, call prepare with a sample rate, then inspect members or feed
// tick. The settings on their own are checked through their 104-byte stored form. Tests that
// change settings on a prepared stage call prepare again, since that is where tables, gains and
// phases are derived. The setters for delay, filter gain and stereo phase are called directly on a
// prepared stage.
template <typename T>
class PhaserStage : public ::testing::Test {};
using Types = ::testing::Types<double, float>;
TYPED_TEST_SUITE(PhaserStage, Types);

// Gives the stage's second template argument, which has to go with the sample type: 1 for double,
// 0 for float.
template <typename T>
constexpr int flagOf() {
    return std::is_same_v<T, double> ? 1 : 0;
}

TEST(PhaserSettings, DefaultsAndLayout) {
    // A plain settings object stores as zeros, while a new stage already holds the defaults; its
    // rate of -1 marks that prepare has not run.
    korcPhaserSettings zero;
    uint8_t z[104];
    zero.store(z);
    for (uint8_t v : z) EXPECT_EQ(v, 0);
    korcPhaser<float, 0> stage;
    EXPECT_EQ(stage.settings.maxFrequency, 1000.0f);
    EXPECT_EQ(stage.sampleRate, -1.0f);
    korcPhaserSettings s = korcPhaserSettings::defaults();
    uint8_t b[104];
    s.store(b);
    // The fields are read back at fixed byte offsets, so reordering or resizing one breaks
    // settings that are already stored. Bytes 56 to 103 stay zero under the defaults.
    EXPECT_EQ(korGetLE<float>(b + 0), 100.0f);
    EXPECT_EQ(korGetLE<float>(b + 4), 1000.0f);
    EXPECT_EQ(korGetLE<float>(b + 20), 0.5f);
    EXPECT_EQ(korGetLE<int32_t>(b + 24), KOR_TRUE);
    EXPECT_EQ(korGetLE<float>(b + 36), 500.0f);
    EXPECT_EQ(korGetLE<float>(b + 44), 0.35f);
    EXPECT_EQ(korGetLE<int32_t>(b + 52), 3);
    for (int i = 56; i < 104; ++i) EXPECT_EQ(b[i], 0);
    korcPhaserSettings back;
    // The odd depth of 7 shows that a successful load overwrites the field; a buffer one byte
    // short is refused.
    back.depth = 7;
    EXPECT_FALSE(back.load(b, 103));
    ASSERT_TRUE(back.load(b, 104));
    EXPECT_EQ(back.depth, 1.0f);
}

TYPED_TEST(PhaserStage, SweepCurveAndTables) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    {
        korcPhaser<T, Bf> p;
        korcPhaserSettings s = korcPhaserSettings::defaults();
        p.prepare(T(44100), s);
        EXPECT_NEAR(double(p.minNorm), 100.0 / 22050, 1e-9);
        // The flag switches what transfer returns. While set, it gives the all-pass coefficient (1
        // - e) / (1 + e), with e the frequency over half the rate: the sine's low point at 3 pi /
        // 2 gives 100 Hz and 0.99097, its peak at pi / 2 gives 1000 Hz and 0.91323. While clear,
        // it gives the sine of half the argument, which is what auxTable holds.
        p.sweepBuilding = true;
        EXPECT_NEAR(double(p.transfer(T(3 * M_PI / 2))), (1 - 100.0 / 22050) / (1 + 100.0 / 22050), 1e-6);
        EXPECT_NEAR(double(p.transfer(T(M_PI / 2))), (1 - 1000.0 / 22050) / (1 + 1000.0 / 22050), 1e-6);
        p.sweepBuilding = false;
        EXPECT_NEAR(double(p.transfer(T(1.0))), std::sin(0.5), 1e-6);
        EXPECT_NEAR(double(p.auxTable.lookup(T(2.0), 0)), std::sin(1.0), 1e-3);
    }
    struct Case {
        float minHz, maxHz;
        double at235, at395;
    };
    // Traced for 125 to 1550 Hz at 2.35 rad: the sine is 0.71147, so the sweep stands at (1 +
    // 0.71147) / 2 = 0.85574 of the range, or 1344.4 Hz. Over 22050 that is 0.060972, and (1 - e)
    // / (1 + e) gives 0.885065. The defaults therefore sweep linearly in frequency.
    for (const Case& c : {Case{125, 1550, 0.885065, 0.971194}, Case{525, 2550, 0.814227, 0.929533}}) {
        korcPhaser<T, Bf> p;
        korcPhaserSettings s = korcPhaserSettings::defaults();
        s.minFrequency = c.minHz;
        s.maxFrequency = c.maxHz;
        p.prepare(T(44100), s);
        EXPECT_NEAR(double(p.sweepTable.lookup(T(2.35f), 0)), c.at235, 2e-6);
        EXPECT_NEAR(double(p.sweepTable.lookup(T(3.95f), 0)), c.at395, 2e-6);
    }
    {
        korcPhaser<T, Bf> p;  // flat shape: every entry at the minimum's coefficient
        korcPhaserSettings s = korcPhaserSettings::defaults();
        s.sweepShape = 2;
        s.linearSweep = 1;  // not KOR_TRUE: the squared law
        p.prepare(T(48000), s);
        EXPECT_FALSE(p.linear);
        const double e = 100.0 / 24000;
        for (int i = 0; i < 1024; i += 111) EXPECT_NEAR(double(p.sweepTable.table[0][i]), (1 - e) / (1 + e), 1e-6);
        s.sweepShape = 1;  // ramp: from the minimum at 0 toward the maximum
        s.linearSweep = KOR_TRUE;
        p.prepare(T(48000), s);
        EXPECT_NEAR(double(p.sweepTable.table[0][0]), (1 - e) / (1 + e), 1e-6);
        // A higher frequency means a smaller coefficient, so a rising ramp shows as falling table
        // entries.
        EXPECT_LT(p.sweepTable.table[0][1023], p.sweepTable.table[0][512]);
    }
    {
        korcPhaser<T, Bf> p;
        korcPhaserSettings s = korcPhaserSettings::defaults();
        s.feedback = 2;
        s.stereoPhase = 10;
        p.prepare(T(44100), s);
        // The setting counts in tenths: 2 gives 0.2, while 20 would give 2.0 and is held at 0.95,
        // keeping the loop gain below 1.
        EXPECT_NEAR(double(p.feedbackGain), 0.2, 1e-6);
        // Width 10 puts channel 1 a quarter turn behind; from phase 0 that wraps to 2 pi - pi / 2
        // = 4.712389.
        EXPECT_NEAR(double(p.lfoPhase[1]), 4.712389, 1e-5);
        s.feedback = 20;
        p.prepare(T(44100), s);
        EXPECT_NEAR(double(p.feedbackGain), 0.95, 1e-6);
    }
}

TYPED_TEST(PhaserStage, DelayPair) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcPhaser<T, Bf> p;
    korcPhaserSettings s = korcPhaserSettings::defaults();
    p.prepare(T(44100), s);
    // No lines exist while the delay is 0. Setting one creates them, and the return value is the
    // delay in samples: 250 ms at 44100 is 11025.
    EXPECT_EQ(p.delayA, nullptr);
    EXPECT_EQ(p.setDelayMs(T(250)), 11025);
    ASSERT_NE(p.delayA, nullptr);
    EXPECT_EQ(p.delayA->length, 44100);
    // Delays are held between one sample and the full line: 2000 ms stops at 44100, and 0.01 ms,
    // or 0.441 of a sample, becomes 1. NaN counts as no delay and leaves the pointers null.
    EXPECT_EQ(p.setDelayMs(T(2000)), 44100);
    EXPECT_EQ(p.setDelayMs(T(0.01)), 1);
    EXPECT_EQ(p.setDelayMs(T(NAN)), 0);
    EXPECT_EQ(p.delayA, nullptr);
    // A new rate gives lines of one second at that rate.
    s.delayMs = 1000;
    p.prepare(T(96000), s);
    ASSERT_NE(p.delayB, nullptr);
    EXPECT_EQ(p.delayB->length, 96000);
    EXPECT_EQ(p.setDelayMs(T(1000)), 96000);
    EXPECT_EQ(p.setDelayMs(T(0)), 0);
    EXPECT_EQ(p.delayB, nullptr);
}

// The wet filter's gain: set, unchanged, and outside -1000..1000 (or not a
// number) as 0 dB; channel 1's phase behind channel 0's by the width.
TYPED_TEST(PhaserStage, FilterGainAndStereoPhase) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcPhaser<T, Bf> p;
    korcPhaserSettings s = korcPhaserSettings::defaults();
    s.filter = korcFilterSettings{1000.0f, 0.0f, 0.7f, 0.0f, 1};
    p.prepare(T(48000), s);
    // The last case follows two refused values and a NaN, so it also shows that the filter takes a
    // valid gain again afterwards.
    const struct {
        double dB, heard;
    } cases[] = {{6, 6}, {-12, -12}, {40, 40}, {1001, 0}, {-5000, 0}, {double(NAN), 0}, {12, 12}};
    for (const auto& c : cases) {
        p.setFilterGain(T(c.dB));
        EXPECT_NEAR(20 * std::log10(p.filter.biquadMagnitude(1000.0)), c.heard, 1e-3) << c.dB;
    }
    for (auto [width, behind] : {std::pair{10.0, M_PI / 2}, std::pair{5.0, M_PI / 4}, std::pair{0.0, 0.0}}) {
        p.lfoPhase[0] = T(1.0);
        p.setStereoPhase(T(width));
        // Undoes the wrap before comparing: with width 10, 1.0 - pi / 2 is negative and is stored
        // as 5.7124, so d starts at -4.7124 and comes back to 1.5708.
        double d = 1.0 - double(p.lfoPhase[1]);
        if (d < 0) d += 2 * M_PI;
        EXPECT_NEAR(d, behind, 1e-5) << width;
        EXPECT_GE(double(p.lfoPhase[1]), 0.0);
    }
}

// The stage, measured: depth 0 is the dry signal, the wet path notches where
// the six all-passes turn by 3 pi, silence gives exact zeros.
TYPED_TEST(PhaserStage, StageResponse) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcPhaser<T, Bf> p;
    korcPhaserSettings s = korcPhaserSettings::defaults();
    s.depth = 0;
    p.prepare(T(48000), s);
    for (int n = 0; n < 500; ++n) {
        const T x = T(std::sin(0.07 * n));
        ASSERT_EQ(p.tick(x, 0), x);
    }
    s.depth = 5;
    // Feedback has to be 0 here, because the closed form below describes six all-passes in a row
    // without a loop.
    s.feedback = 0;
    s.filter.kind = 0;  // flat wet path
    p.prepare(T(48000), s);
    for (int n = 0; n < 20000; ++n) ASSERT_EQ(p.tick(T(0), 1), T(0));
    // The closed form uses one fixed coefficient, so the comparison holds because the stage stays
    // at this table entry throughout the measurement.
    const double a = double(p.sweepTable.lookup(T(2.35f), 0));
    // Each stage is (-a + z^-1) / (1 - a z^-1); half wet, half dry: the
    // response is 0.5 (1 + H^6), zero where H^6 = -1.
    auto expected = [&](double w) {
        const std::complex<double> z1 = std::polar(1.0, -w);
        const std::complex<double> h = (-a + z1) / (1.0 - a * z1);
        return std::abs(0.5 * (1.0 + std::pow(h, 6)));
    };
    // With a near 0.930 the expected gains are about 0.04, 0.49 and 0.90, so the first tone sits
    // close to a notch.
    for (double w : {0.02, 0.2, 0.9}) {
        double inE = 0, outE = 0;
        for (int n = 0; n < 40000; ++n) {
            const double x = std::sin(w * n);
            const double y = double(p.tick(T(x), 0));
            // The first half is left out so that the filters settle before the energies are
            // summed.
            if (n >= 20000) {
                inE += x * x;
                outE += y * y;
            }
        }
        EXPECT_NEAR(std::sqrt(outE / inE), expected(w), 2e-3) << "w " << w;
    }
}

}  // namespace
