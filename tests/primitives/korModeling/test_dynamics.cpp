// RMS compressor and diode gate, by measurement in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "primitives/korModeling/korCompressorRMS.h"
#include "primitives/korModeling/korcDiodeGate.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

// Each typed test runs once with double and once with float. The fixture is empty and each test
// builds its own processors, so no state passes from one test to the next.
template <typename T>
class Dynamics : public ::testing::Test {};
using Types = ::testing::Types<double, float>;
TYPED_TEST_SUITE(Dynamics, Types);

// The second template argument has to match the sample type: 1 goes with double, 0 with float.
template <typename T>
constexpr int flagOf() {
    return std::is_same_v<T, double> ? 1 : 0;
}

TYPED_TEST(Dynamics, CompressorTimeConstants) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korCompressorRMS<T, Bf> c;
    // The coefficient is exp(-1 / (seconds * rate)): 0.01 * 44100 = 441 samples, and exp(-1/441) =
    // 0.997735.
    EXPECT_NEAR(double(c.attack.coefficient), 0.997735, 1e-6);  // 10 ms at 44100 Hz
    EXPECT_EQ(double(c.getAttackMs()), 10.0);
    EXPECT_EQ(double(c.getReleaseMs()), 100.0);
    EXPECT_EQ(double(c.getWindowMs()), 5.0);
    // 0.1 ms is the floor for the attack: 0 and 0.05 are both raised to it, while 0.2 passes
    // unchanged.
    c.setAttackMs(T(0));
    EXPECT_NEAR(double(c.getAttackMs()), 0.1, 1e-7);
    c.setAttackMs(T(0.05));
    EXPECT_NEAR(double(c.getAttackMs()), 0.1, 1e-7);
    c.setAttackMs(T(0.2));
    EXPECT_NEAR(double(c.getAttackMs()), 0.2, 1e-7);
    c.setWindowMs(T(0));
    EXPECT_EQ(c.window.coefficient, T(0));
    c.setWindowMs(T(-5));  // would diverge: no smoothing instead
    EXPECT_EQ(c.window.coefficient, T(0));
    // The window smoother holds its own copy of the rate, so the setter has to pass the new value
    // on to it.
    c.setSampleRate(T(96000));
    EXPECT_EQ(double(c.getSampleRate()), 96000.0);
    EXPECT_EQ(double(c.window.sampleRate), 96000.0);
}

// Settling levels: ratio 1 is transparent, silence settles at unity, a full
// scale sine over a -24 dB threshold at ratio 0.25 settles at -18 dB.
TYPED_TEST(Dynamics, CompressorSettlingLevels) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    struct Case {
        double threshold, ratio, amplitude, settledDb;
    };
    // The settled gain is -(level - threshold) * (1 - ratio) dB above the threshold: a 0 dB sine
    // over -24 at ratio 0.25 gives -24 * 0.75 = -18. Amplitude 0.1 is -20 dB, below the -10
    // threshold, so the last case stays at 0.
    const Case cases[] = {{-24, 0.25, 1.0, -18.0}, {-24, 1.0, 1.0, 0.0},    {0, 0.25, 0.0, 0.0},
                          {-30, 0.5, 0.5, -(30 - 6.0206) * 0.5}, {-10, 0.1, 0.1, 0.0}};
    for (const Case& cs : cases) {
        korCompressorRMS<T, Bf> c;
        c.setSampleRate(T(48000));
        c.setThresholdDb(T(cs.threshold));
        c.setRatio(T(cs.ratio));
        c.resetState();
        T g = 1;
        // 96000 samples are 2 s at this rate, twenty times the default 100 ms release, so the last
        // gain is a settled one.
        for (int n = 0; n < 96000; ++n) {
            const double x = cs.amplitude * std::sin(2 * M_PI * 1000 * n / 48000.0);
            // computeGain takes a squared level. The mean of a squared sine is half its squared
            // amplitude, so the factor 2 makes a full scale sine read 0 dB.
            g = c.computeGain(T(2 * x * x));
            if (cs.ratio == 1.0) {
                ASSERT_EQ(g, T(1));
            }
        }
        EXPECT_NEAR(20 * std::log10(double(g)), cs.settledDb, 0.05) << cs.threshold << " " << cs.ratio;
    }
    korCompressorRMS<T, Bf> c;  // after a reset the first gain is close to 1 even for loud input
    c.setThresholdDb(T(-40));
    c.setRatio(T(0.1));
    c.resetState();
    // An input of 2 is about 3 dB, 43 dB over the threshold, and would settle near -38.7 dB. A
    // first gain above 0.99 shows that the attack starts from unity.
    EXPECT_GT(double(c.computeGain(T(2))), 0.99);
}

TEST(DiodeGateSettings, DefaultsAndLayout) {
    korcDiodeGateSettings s;
    // Set before setDefaults to show that the defaults leave the reserved fields alone. They
    // follow the eight floats, so index 2 is stored at byte 32 + 8 = 40.
    s.reserved[2] = 9.5f;
    EXPECT_EQ(korcDiodeGateSettings::setDefaults(&s), &s);
    const float want[8] = {1680000, 1000000, 0, 1e-9f, 0, 1000, 10, 0};
    uint8_t b[48];
    s.store(b);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(korGetLE<float>(b + 4 * i), want[i]);
    EXPECT_EQ(korGetLE<float>(b + 40), 9.5f);
    korcDiodeGateSettings back;
    EXPECT_FALSE(back.load(b, 47));
    ASSERT_TRUE(back.load(b, 48));
    EXPECT_EQ(0, std::memcmp(&back, &s, 48));
}

TYPED_TEST(Dynamics, DiodeGateCurveAndTable) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    using G = korcDiodeGate<T, Bf>;
    // The resistance is constant at both ends of the curve, so voltages beyond the ends need no
    // special handling.
    EXPECT_EQ(G::diodeResistance(0.0), 12000000.0);
    EXPECT_EQ(G::diodeResistance(0.04), 12000000.0);
    EXPECT_EQ(G::diodeResistance(0.45), 10000.0);
    EXPECT_EQ(G::diodeResistance(0.9), 10000.0);
    EXPECT_NEAR(G::diodeResistance(0.15), 2750000.0, 1e-6);

    korcDiodeGateSettings s;
    korcDiodeGateSettings::setDefaults(&s);
    s.control = 10;
    G g;
    g.setStruct(44100.0f, &s);
    // A newly configured gate starts on the last set, the open one, on both channels.
    EXPECT_EQ(g.selectedSet[0], 499);
    EXPECT_EQ(g.selectedSet[1], 499);
    // Inverts p = exp(-6.283 * f / rate): p = 0.96267 at 44100 Hz gives back about 267 Hz. The
    // constant is widened from float to match the design's rounding.
    auto corner = [](const korcFirstOrderSet<T>& k) { return -std::log(double(k.p)) * 44100 / double(6.283f); };
    // Gain at 0 Hz: the first-order response (J + K/z) / (1 - p/z) at z = 1.
    auto level = [](const korcFirstOrderSet<T>& k) { return (double(k.J) + double(k.K)) / (1 - double(k.p)); };
    EXPECT_NEAR(corner(g.coefficientTable[0]), 267, 3);
    EXPECT_NEAR(level(g.coefficientTable[0]), 0.74, 0.01);
    EXPECT_NEAR(corner(g.coefficientTable[499]), 16200, 150);
    EXPECT_NEAR(level(g.coefficientTable[499]), 0.99, 0.01);
    g.setControl(15);  // behaves as 10
    EXPECT_NEAR(corner(g.coefficientTable[0]), 267, 3);
    g.setControl(-2);  // behaves as 0
    // With the control at 0 even the quietest set has its corner at the 0.49 * rate limit, 21609
    // Hz, so the envelope no longer darkens the sound.
    EXPECT_NEAR(corner(g.coefficientTable[0]), 0.49 * 44100, 1);
    EXPECT_GT(level(g.coefficientTable[0]), 0.998);
}

// Measured: a quiet signal is low-passed near the quiet corner, a loud one
// opens the gate; silence on the side decays to set 0; NaN never indexes.
TYPED_TEST(Dynamics, DiodeGateFollowsTheEnvelope) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcDiodeGateSettings s;
    korcDiodeGateSettings::setDefaults(&s);
    s.control = 10;
    // Each call uses a fresh gate and compares energies over the second half second, after the
    // envelope has settled.
    auto gainAt = [&](double amplitude, double hz) {
        korcDiodeGate<T, Bf> g;
        g.setStruct(48000.0f, &s);
        double inE = 0, outE = 0;
        for (int n = 0; n < 48000; ++n) {
            const double x = amplitude * std::sin(2 * M_PI * hz * n / 48000.0);
            const double y = double(g.tick(T(x), T(x), 0));
            if (n >= 24000) {
                inE += x * x;
                outE += y * y;
            }
        }
        return std::sqrt(outE / inE);
    };
    EXPECT_LT(gainAt(1e-4, 4000), 0.1);   // quiet: corner near 267 Hz
    EXPECT_GT(gainAt(2.0, 4000), 0.85);   // loud: the envelope opens the gate
    korcDiodeGate<T, Bf> g;
    g.setStruct(48000.0f, &s);
    // The second argument is the side signal that drives the envelope, the third the channel.
    for (int n = 0; n < 1000; ++n) g.tick(T(1), T(5), 1);
    EXPECT_EQ(g.selectedSet[1], 499);
    EXPECT_EQ(g.selectedSet[0], 499);  // channel 0 untouched
    // About 16.7 s of silence, long enough for the envelope to reach exactly zero and not just the
    // lowest set.
    for (int n = 0; n < 800000; ++n) g.tick(T(0), T(0), 1);
    EXPECT_EQ(g.selectedSet[1], 0);
    EXPECT_EQ(g.envelopeFilter.y1[1], T(0));
    EXPECT_EQ(g.tick(T(0), T(0), 1), T(0));
    g.tick(T(0.1), T(NAN), 0);
    EXPECT_GE(g.selectedSet[0], 0);
    EXPECT_LE(g.selectedSet[0], 499);
    s.sideGainDb = 3e38f;  // an overflowing side gain stays finite
    g.setStruct(48000.0f, &s);
    EXPECT_TRUE(std::isfinite(g.sideGain));
    // Zero input matters here, since zero times an infinite side gain would be NaN.
    EXPECT_TRUE(std::isfinite(double(g.tick(T(0), T(0), 1))));
    // The silent value must give a gain of exactly 0, not merely a very small one.
    s.sideGainDb = korSilentDb;
    g.setStruct(48000.0f, &s);
    EXPECT_EQ(g.sideGain, 0.0f);
}

}  // namespace
