// Wet/dry mix and the three equaliser sections of the convolved signal,
// measured on sines through the whole block path.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "primitives/korConvolver/korcFFTConvolver.h"

namespace {

using Conv = korcFFTConvolver<double, 1, 9, 512>;
// Rate for the sines, the settings and the impulse alike. The fit in amplitude and the level in
// kClick both use it, so they agree only while every load passes this same rate.
constexpr double kRate = 44100.0;

// Amplitude of a sine of frequency f in y[from ..] by least squares.
double amplitude(const std::vector<double>& y, int from, double f) {
    // Fits y = a sin + b cos, so the unknown phase delay through the convolver doesn't matter. The
    // cross sum sc is kept because the window rarely holds whole periods: 14000 samples of 40 Hz
    // are about 12.7 periods.
    double ss = 0, cc = 0, sc = 0, ys = 0, yc = 0;
    for (size_t t = from; t < y.size(); ++t) {
        const double s = std::sin(2 * M_PI * f * t / kRate), c = std::cos(2 * M_PI * f * t / kRate);
        ss += s * s;
        cc += c * c;
        sc += s * c;
        ys += y[t] * s;
        yc += y[t] * c;
    }
    // Solves the two normal equations by Cramer's rule. f must not be 0: every sine would then be
    // zero and so would det.
    const double det = ss * cc - sc * sc;
    const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
    return std::hypot(a, b);
}

// Loads a one-sample impulse at mix 10, so what comes out is the equalised wet signal at a known
// level. The 0.5 has no influence on that level, since loading scales the impulse to a fixed RMS.
void loadClick(Conv& conv, float lowDb, float midDb, float highDb) {
    korcImpulseSettings s;
    s.fMix = 10.0f;
    s.fLowGainDb = lowDb;
    s.fLowFrequency = 200.0f;
    s.fMidGainDb = midDb;
    s.fMidFrequency = 330.0f;
    s.fHighGainDb = highDb;
    s.fHighFrequency = 3000.0f;
    conv.applySettings(static_cast<float>(kRate), &s);
    double click = 0.5;
    int32_t n = 1;
    conv.prepareImpulse(&click, n, 1, static_cast<float>(kRate), static_cast<float>(kRate));
}

// The fit skips the first 6000 outputs: they hold the 512 samples of latency, the tail of an
// earlier measurement on the same convolver, and the settling of the filters.
double measure(Conv& conv, double f) {
    std::vector<double> x(20000);
    for (size_t t = 0; t < x.size(); ++t) x[t] = std::sin(2 * M_PI * f * t / kRate);
    double* ch[1] = {x.data()};
    conv.processBlock(ch, static_cast<int32_t>(x.size()), 1);
    return amplitude(x, 6000, f);
}

// Level of the normalised click, about 0.00174 * 0.5 = 0.00087. The quotient is taken in float and
// only then widened; a double quotient would differ by more than the 1e-15 allowed below.
const double kClick = std::exp(static_cast<double>(-55.0f / 8.656f)) * 22050.0 / kRate;

}  // namespace

TEST(ConvolverMix, WetAndDryGains) {
    struct Case {
        float mix, wet, dry;
    };
    // Wet is mix / 10 and dry is 1 minus that, with no clamping at 20. At mix 10 the dry gain is
    // not quite zero: 1 - 10 * 0.1f, with the product left unrounded, is -2^-26.
    const Case cases[] = {{0, 0, 1}, {5, 0.5f, 0.5f}, {20, 2, -1}, {10, 1, -0x1p-26f}};
    for (const Case& c : cases) {
        Conv conv;
        conv.setMix(c.mix);
        EXPECT_EQ(conv.getWet(), c.wet) << c.mix;
        EXPECT_EQ(conv.getDry(), c.dry) << c.mix;
    }
    // Half and half: the dry input now, the wet click response N later.
    Conv conv;
    loadClick(conv, 0, 0, 0);
    // Has to follow loadClick, whose settings put the mix back to 10.
    conv.setMix(5.0f);
    std::vector<double> x(2000, 0.0);
    x[3] = 1.0;
    double* ch[1] = {x.data()};
    conv.processBlock(ch, 2000, 1);
    for (int t = 0; t < 2000; ++t) {
        const double e = (t == 3 ? 0.5 : 0.0) + (t == 3 + 512 ? 0.5 * kClick : 0.0);
        ASSERT_NEAR(x[t], e, 1e-15) << t;
    }
}

TEST(ConvolverEqualiser, MeasuredResponseFollowsTheSections) {
    struct Case {
        float low, mid, high;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{6, 0, 0}, Case{0, 6, 0}, Case{0, 0, -6}, Case{-4, 3, 5}}) {
        Conv conv;
        loadClick(conv, c.low, c.mid, c.high);
        for (double f : {40.0, 200.0, 330.0, 1000.0, 3000.0, 9000.0}) {
            // The sections act in series, so their magnitudes multiply. The shelves are evaluated
            // in their first-order form, the middle band as a biquad.
            const double expected = kClick * conv.lowAdjust().firstOrderMagnitude(f) *
                                    conv.midAdjust().biquadMagnitude(f) *
                                    conv.highAdjust().firstOrderMagnitude(f);
            EXPECT_NEAR(measure(conv, f) / expected, 1.0, 2e-3) << c.low << " " << c.mid << " " << c.high << " " << f;
        }
    }
    // Landmarks: +6 dB at the peaking band's centre; the low shelf gives its
    // full lift (exp(6 / 8.656), about 2) well below its corner; flat is flat.
    Conv flat;
    loadClick(flat, 0, 0, 0);
    EXPECT_NEAR(measure(flat, 1000.0) / kClick, 1.0, 1e-3);
    Conv mid;
    loadClick(mid, 0, 6, 0);
    EXPECT_NEAR(20 * std::log10(measure(mid, 330.0) / kClick), 6.0, 0.05);
    Conv low;
    loadClick(low, 6, 0, 0);
    EXPECT_NEAR(measure(low, 20.0) / kClick, std::exp(6.0 / 8.656), 0.03);
    EXPECT_NEAR(measure(low, 12000.0) / kClick, 1.0, 0.03);
}

TEST(ConvolverEqualiser, Setters) {
    Conv conv;
    // Before any load the low section's first-order form stays a plain pass.
    conv.setLowAdjust(6.0f);
    EXPECT_EQ(conv.lowAdjust().p, 0.0);
    EXPECT_EQ(conv.lowAdjust().J, 1.0);
    EXPECT_EQ(conv.lowAdjust().K, 0.0);

    loadClick(conv, 0, 0, 0);
    // Taken by value, because the getter returns a reference and a later change would otherwise
    // alter both sides of the comparison.
    const korcImpulseSettings before = conv.getImpulseSettings();
    const auto mid0 = conv.midAdjust();
    const auto high0 = conv.highAdjust();
    conv.setLowAdjust(3.0f);
    const auto low1 = conv.lowAdjust();
    conv.setLowAdjust(3.0f);
    conv.setLowAdjust(std::numeric_limits<float>::quiet_NaN());
    // Neither the repeated 3 dB nor the NaN may disturb the section: its coefficients and its
    // stored gain stay those of the first call.
    EXPECT_EQ(conv.lowAdjust().J, low1.J);
    EXPECT_EQ(conv.lowAdjust().K, low1.K);
    EXPECT_EQ(conv.lowAdjust().p, low1.p);
    EXPECT_EQ(conv.lowAdjust().gain, 3.0);
    EXPECT_EQ(conv.midAdjust().n0, mid0.n0);
    EXPECT_EQ(conv.highAdjust().J, high0.J);
    EXPECT_EQ(std::memcmp(&conv.getImpulseSettings(), &before, sizeof before), 0);

    // 1500 dB is stored but designed as 0 dB.
    conv.setMidAdjust(1500.0f);
    EXPECT_EQ(conv.midAdjust().gain, 1500.0);
    // The low section still stands at 3 dB here, so its magnitude belongs in the expected value.
    EXPECT_NEAR(measure(conv, 330.0) / (kClick * conv.lowAdjust().firstOrderMagnitude(330.0)), 1.0, 2e-3);
    conv.setMidAdjust(6.0f);
    EXPECT_NEAR(conv.midAdjust().biquadMagnitude(330.0), std::pow(10.0, 6.0 / 20.0), 1e-3);
}
