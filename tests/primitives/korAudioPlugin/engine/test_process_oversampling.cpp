// The 64-bit engine's four-times oversampling, measured: the low-pass
// section's DC gain, pass band and stop band, the interpolation, and the
// whole round trip through the engine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kit/korResponseMeter.h"
#include "korProcessTestModules.h"
#include "primitives/korAudioPlugin/engine/korOversample4.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Steady-state gain of the two-section cascade at a fraction of its rate.
double cascadeGain(double fraction) {
    korcLowpass8History h[2] = {};
    const int32_t n = 20000;
    std::vector<double> x(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) x[static_cast<size_t>(i)] = std::sin(2.0 * kPi * fraction * i);
    korOversample4::cascade(h, x.data(), n);
    return korMeasureComponent(x, fraction, 1.0, 10000, 10000).gain;
}

}  // namespace

TEST(Oversampling, CascadeHasUnitDcGainFlatPassBandAndDeepStopBand) {
    korcLowpass8History h[2] = {};
    std::vector<double> dc(8000, 1.0);
    korOversample4::cascade(h, dc.data(), 8000);
    EXPECT_NEAR(dc.back(), 1.0, 2e-9);

    // Pass band: up to a tenth of the four-times rate (0.4 of the host
    // rate) the cascade stays within 0.2 dB; ripple-free (monotonic) below.
    double previous = 1.0, lowest = 1.0;
    for (double f = 0.005; f <= 0.1; f += 0.005) {
        const double g = cascadeGain(f);
        EXPECT_LE(g, previous + 1e-6) << f;
        previous = g;
        lowest = std::min(lowest, g);
    }
    EXPECT_GT(20.0 * std::log10(lowest), -0.2);
    // Corner at an eighth of the rate: -6 dB for the two sections.
    EXPECT_NEAR(20.0 * std::log10(cascadeGain(0.125)), -6.02, 0.05);
    // Stop band: about -78 dB at a fifth, below -110 dB from a quarter on.
    EXPECT_LT(20.0 * std::log10(cascadeGain(0.2)), -76.0);
    EXPECT_LT(20.0 * std::log10(cascadeGain(0.25)), -110.0);
    EXPECT_LT(20.0 * std::log10(cascadeGain(0.375)), -110.0);
}

TEST(Oversampling, BlockRunsComputeTheSameValuesAsSingleSteps) {
    korcLowpass8History fast[2] = {}, slow[2] = {};
    uint32_t seed = 1;
    for (int32_t n : {1, 7, 63, 64, 65, 200, 1024, 0, 3}) {
        std::vector<double> x(static_cast<size_t>(n)), y;
        for (double& v : x) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
        }
        y = x;
        korOversample4::cascade(fast, x.data(), n);
        for (double& v : y) v = korOversample4::step(slow[1], korOversample4::step(slow[0], v));
        for (int32_t i = 0; i < n; ++i) ASSERT_EQ(x[static_cast<size_t>(i)], y[static_cast<size_t>(i)]) << n << " " << i;
        for (int s = 0; s < 2; ++s)
            for (int i = 0; i < 9; ++i) {
                ASSERT_EQ(fast[s].x[i], slow[s].x[i]);
                ASSERT_EQ(fast[s].y[i], slow[s].y[i]);
            }
        // Two channels side by side: each as on its own.
        korcLowpass8History pairA[2] = {slow[0], slow[1]}, pairB[2] = {};
        std::vector<double> a = y, b(y.rbegin(), y.rend()), a1 = a, b1 = b;
        korcLowpass8History soloA[2] = {slow[0], slow[1]}, soloB[2] = {};
        korcLowpass8History* h[2] = {pairA, pairB};
        double* io[2] = {a.data(), b.data()};
        korOversample4::cascadeChannels<2>(h, io, n);
        korOversample4::cascade(soloA, a1.data(), n);
        korOversample4::cascade(soloB, b1.data(), n);
        ASSERT_EQ(a, a1);
        ASSERT_EQ(b, b1);
    }
}

TEST(Oversampling, InterpolationAndZeroBlocks) {
    korcLowpass8History h[2] = {};
    double last = 0.0;
    // Unfiltered spread of a first sample of 1.0: its impulse response start
    // carries 0.25 / G through the first section.
    std::vector<double> x(8, 0.0);
    x[0] = 1.0;
    korOversample4::upsample(x.data(), 1, last, h);
    EXPECT_EQ(last, 1.0);
    EXPECT_NEAR(h[0].x[5], 0.25 / korOversample4::kInputScale, 1e-18);
    EXPECT_NEAR(h[0].x[6], 0.50 / korOversample4::kInputScale, 1e-18);
    EXPECT_NEAR(h[0].x[7], 0.75 / korOversample4::kInputScale, 1e-18);
    EXPECT_NEAR(h[0].x[8], 1.00 / korOversample4::kInputScale, 1e-18);

    // Zeros in, zero state: exact zeros out; a block of 0 frames changes nothing.
    korcLowpass8History z[2] = {};
    double zl = 0.0;
    std::vector<double> zeros(64, 0.0);
    korOversample4::upsample(zeros.data(), 16, zl, z);
    korOversample4::downsample(zeros.data(), 16, z);
    for (double v : zeros) EXPECT_EQ(v, 0.0);
    korOversample4::upsample(x.data(), 0, last, h);
    EXPECT_EQ(last, 1.0);

    // A NaN does not stay in the histories.
    std::vector<double> bad(64, 0.5);
    bad[3] = std::nan("");
    korOversample4::cascade(h, bad.data(), 64);
    std::vector<double> good(4000, 0.5);
    korOversample4::cascade(h, good.data(), 4000);
    EXPECT_NEAR(good.back(), 0.5, 1e-9);
}

TEST(Oversampling, RoundTripThroughTheEngine) {
    korTempDataFolder folder;
    korProcessEngine<double, 1> e;
    ASSERT_TRUE(e.prepareProcessing());
    EXPECT_EQ(e.getInternalSampleRate(), 176400.0f);
    // A steady 1.0 comes back as exactly 1.0 in float.
    korHostSignal one(8192);
    std::fill(one.left.begin(), one.left.end(), 1.0f);
    std::fill(one.right.begin(), one.right.end(), 1.0f);
    korHostSignal out = korRunBlocks(e, one, 256);
    EXPECT_EQ(out.left.back(), 1.0f);
    EXPECT_EQ(out.right.back(), 1.0f);
    EXPECT_EQ(e.getChunkSize(), 1024);

    // Round-trip gain at host frequencies: interpolation and averaging
    // droop at the top, flat at the bottom.
    for (const auto& [hz, lowDb, highDb] : {std::tuple{100.0, -0.01, 0.01}, std::tuple{1000.0, -0.05, 0.01},
                                              std::tuple{5000.0, -1.0, 0.0}, std::tuple{15000.0, -8.0, -1.0}}) {
        korHostSignal tone(12000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone.left[i] = tone.right[i] = static_cast<float>(0.5 * std::sin(2.0 * kPi * hz * i / 44100.0));
        const korHostSignal r = korRunBlocks(e, tone, 512);
        std::vector<double> y(r.left.begin(), r.left.end());
        const double db = korMeasureComponent(y, hz, 44100.0, 4000, 8000, 0.5).gainDb;
        EXPECT_GT(db, lowDb) << hz;
        EXPECT_LT(db, highDb) << hz;
    }
}
