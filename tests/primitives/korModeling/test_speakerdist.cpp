// Loudspeaker distortion: set-up values, the two tabulated curves, the
// doubled-rate path measured on sines, silence and allocation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "primitives/korModeling/korcSpeakerDistortion.h"
#include "tests/kit/korTestKit.h"

namespace {

template <typename T>
class SpeakerDist : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpeakerDist, Precisions);

// The second template argument goes with the precision, 1 for double and 0 for float, so a test
// names only T and cannot pair a type with the wrong flag.
template <typename T>
using Dist = speaker_dist<T, std::is_same_v<T, double> ? 1 : 0>;

// The corners default to 0, which leaves the choice of high-pass corner to the set-ups: they then
// derive it from the drive, as with 12 Hz for a log drive of 1.2.
korcSpeakerDistSettings settings(float a, float b, float ca = 0.0f, float cb = 0.0f) {
    korcSpeakerDistSettings s;
    s.logDrive = a;
    s.atanDrive = b;
    s.logCorner = ca;
    s.atanCorner = cb;
    return s;
}

// Runs a sine through channel 0 and returns the output after settling.
template <typename T>
std::vector<double> runSine(Dist<T>& d, double hz, double amplitude, double rate, size_t settle, size_t count) {
    // Both stages of d must be set up before this runs. The distortion keeps its state between
    // calls, so a second run on the same object would start from the tail of the first; the tests
    // below build a fresh object for each sine they measure.
    std::vector<double> out;
    out.reserve(count);
    for (size_t n = 0; n < settle + count; ++n) {
        const double x = amplitude * std::sin(2.0 * M_PI * hz * static_cast<double>(n) / rate);
        const T y = d.tick(static_cast<T>(x), 0);
        if (n >= settle) out.push_back(static_cast<double>(y));
    }
    return out;
}

TYPED_TEST(SpeakerDist, SetUpGivesTheWorkedValues) {
    using T = TypeParam;
    Dist<T> d;
    // Worked by hand for the log stage: the drive is 3 x 1.2 = 3.6 and the scale 2.71 / (1 + 3.6)
    // = 0.58913. An input of 1 then gives ln(4.6) x 0.58913 = 0.89905, and the slope near 0 is 3.6
    // x 0.58913 = 2.1209.
    const korcSpeakerDistSettings s = settings(1.2f, 2.4f);
    d.setupLogStage(T(44100), s);
    EXPECT_TRUE(d.bUseLog);
    EXPECT_FALSE(d.bBypass);
    EXPECT_NEAR(d.drive, 3.6, 1e-6);
    EXPECT_NEAR(d.outScale, 0.58913, 1e-5);
    EXPECT_NEAR(d.transfer(T(1)), 0.89905, 1e-5);
    EXPECT_NEAR(d.transfer(T(2)), 1.23961, 1e-5);
    EXPECT_NEAR(d.transfer(T(1e-4)) / T(1e-4), 2.1209, 2e-3);
    EXPECT_NEAR(d.diffintLog2x.highPass.frequency, 12.0, 1e-5);
    EXPECT_NEAR(d.diffintLog.highPass.frequency, 12.0, 1e-5);
    EXPECT_NEAR(d.diffintLog2x.rateRatio, 2.0, 1e-6);

    // The two set-ups share drive, outScale and bUseLog, so after this call transfer follows the
    // arctangent instead. The drive is now 0.005 x 2.4 = 0.012, and an input of 100 gives
    // atan(1.2) x 178.571 = 156.439.
    d.setupAtanStage(T(44100), s);
    EXPECT_FALSE(d.bUseLog);
    EXPECT_NEAR(d.drive, 0.012, 1e-7);
    EXPECT_NEAR(d.outScale, 178.571, 1e-3);
    EXPECT_NEAR(d.transfer(T(100)), 156.439, 1e-3);
    EXPECT_NEAR(d.transfer(T(1e-3)) / T(1e-3), 2.1429, 1e-3);
    EXPECT_NEAR(d.diffintAtan2x.highPass.frequency, 28.8, 1e-4);
    EXPECT_NEAR(d.level, 0.81225, 1e-5);
    // Both doubled-rate low passes sit at a quarter of the base rate.
    EXPECT_EQ(d.upsampleFilter.kind, 4);
    EXPECT_NEAR(d.upsampleFilter.frequency, 11025.0, 1e-3);
    EXPECT_EQ(d.toneFilter.kind, 4);
    EXPECT_NEAR(d.toneFilter.frequency, 11025.0, 1e-3);

    // Going back to the log stage must flip the shared flag again; it follows the latest set-up
    // and not the first one.
    d.setupLogStage(T(44100), s);
    EXPECT_TRUE(d.bUseLog);
}

TYPED_TEST(SpeakerDist, TablesHoldTheCurvesAndContinueStraight) {
    using T = TypeParam;
    Dist<T> d;
    d.setupLogStage(T(44100), settings(1.2f, 2.4f));
    d.setupAtanStage(T(44100), settings(1.2f, 2.4f));
    // Both tables have 2048 entries, the log one in steps of 1/1024 and the arctangent one in
    // steps of 100/2048. The largest inputs here, 1.99 and 99.9, still lie below the last entries
    // at 1.99902 and 99.951, so only interpolation is tested.
    for (double x : {0.0, 0.1, 0.5, 1.0, 1.5, 1.99}) {
        EXPECT_NEAR(d.lutLog.lookup(T(x), 0), std::log(1.0 + 3.6 * x) * (2.71 / 4.6), 2e-5) << x;
    }
    for (double x : {0.0, 5.0, 30.0, 70.0, 99.9}) {
        EXPECT_NEAR(d.lutAtan.lookup(T(x), 0), std::atan(0.012 * x) * (100.0 / 0.56), 2e-3) << x;
    }
    // Beyond the range the line through the last two entries continues.
    const T* e = d.lutLog.entries(0);
    // Neighbouring entries lie 1/1024 apart, so their difference times 1024 is the slope per unit
    // of input. An input of 2.0 is already one step past the last entry at 2047/1024.
    const double slope = static_cast<double>(e[2047] - e[2046]) * 1024.0;
    for (double x : {2.0, 2.5, 4.0}) {
        EXPECT_NEAR(d.lutLog.lookup(T(x), 0), e[2047] + (x - 2047.0 / 1024.0) * slope, 1e-5) << x;
    }
}

TYPED_TEST(SpeakerDist, SmallDrivesMakeIdentityTables) {
    using T = TypeParam;
    struct Case {
        float drive;
        bool identity;
    };
    // The switch to an identity table lies above 0.029 and no higher than 0.03. Entry 700 tells
    // the two apart: in an identity table it equals its own input, 700/1024 for the log stage and
    // 700 x 100/2048 for the arctangent stage.
    const Case cases[] = {{0.0f, true}, {std::numeric_limits<float>::denorm_min(), true}, {0.029f, true},
                          {-2.0f, true}, {0.03f, false}, {1.0f, false}};
    for (const Case& c : cases) {
        Dist<T> d;
        d.setupLogStage(T(48000), settings(c.drive, c.drive));
        EXPECT_EQ(d.bBypass, c.identity) << c.drive;
        EXPECT_EQ(d.lutLog.entries(0)[700] == T(700.0 / 1024.0), c.identity) << c.drive;
        d.setupAtanStage(T(48000), settings(c.drive, c.drive));
        EXPECT_EQ(d.bBypass, c.identity) << c.drive;
        EXPECT_EQ(d.lutAtan.entries(0)[700] == T(700.0 * 100.0 / 2048.0), c.identity) << c.drive;
    }
    // An infinite drive counts as 0.5.
    Dist<T> d;
    d.setupLogStage(T(44100), settings(std::numeric_limits<float>::infinity(), 0.0f));
    EXPECT_NEAR(d.drive, 1.5, 1e-6);
    EXPECT_NEAR(d.outScale, 2.71 / 2.5, 1e-6);
}

TYPED_TEST(SpeakerDist, CornersHaveDefaultsAndAFloor) {
    using T = TypeParam;
    struct Case {
        float drive, corner;
        double logHz, atanHz;
    };
    // At drive 1.2 the expected corners are 10 and 12 times the drive, 12 and 14.4 Hz, as the
    // requested 0.5 Hz is too low to count. At drive 0.1 the same products would be 1 and 1.2 Hz,
    // so the floor of 5 Hz applies.
    const Case cases[] = {{0.1f, 0.0f, 5.0, 5.0}, {1.2f, 0.5f, 12.0, 14.4}, {2.0f, 100.0f, 100.0, 80.0}};
    for (const Case& c : cases) {
        Dist<T> d;
        d.setupLogStage(T(44100), settings(c.drive, c.drive, c.corner, c.corner));
        d.setupAtanStage(T(44100), settings(c.drive, c.drive, c.corner, c.corner));
        EXPECT_NEAR(d.diffintLog2x.highPass.frequency, c.logHz, 1e-4) << c.drive;
        EXPECT_NEAR(d.diffintAtan2x.highPass.frequency, c.atanHz, 1e-4) << c.drive;
    }
}

TYPED_TEST(SpeakerDist, DrivesFarOutsideTheControlsStayFinite) {
    using T = TypeParam;
    const float inf = std::numeric_limits<float>::infinity();
    // The values are tried in all 36 pairs because level comes from both set-ups together, and one
    // bad drive could spoil it even when the other is harmless.
    const float bad[] = {-1e30f, 1e30f, -inf, inf, std::numeric_limits<float>::quiet_NaN(), -5.0f};
    for (float a : bad) {
        for (float b : bad) {
            Dist<T> d;
            d.setupLogStage(T(44100), settings(a, b));
            d.setupAtanStage(T(44100), settings(a, b));
            ASSERT_TRUE(std::isfinite(static_cast<double>(d.level))) << a << " " << b;
            for (int n = 0; n < 256; ++n)
                ASSERT_TRUE(std::isfinite(static_cast<double>(d.tick(static_cast<T>(std::sin(0.1 * n)), 0)))) << a << " " << b;
        }
    }
    // Negative drives act as 0: both stages pass straight.
    Dist<T> d;
    d.setupLogStage(T(44100), settings(-3.0f, -3.0f));
    EXPECT_TRUE(d.bBypass);
}

TYPED_TEST(SpeakerDist, SilenceStaysSilentWithoutAllocation) {
    using T = TypeParam;
    Dist<T> d;
    d.setupLogStage(T(44100), settings(1.2f, 2.4f));
    d.setupAtanStage(T(44100), settings(1.2f, 2.4f));
    T peak = T(0);
    // The set-ups stay outside the guarded loop, so only tick is held to the rule. The channel
    // alternates with n & 1, which covers the state of both.
    KOR_EXPECT_NO_ALLOCATION(for (int n = 0; n < 4096; ++n) {
        peak = std::max(peak, std::fabs(d.tick(T(0), n & 1)));
    });
    EXPECT_EQ(peak, T(0));
}

// The same two stages run once per sample at the base rate, on the pairs the
// set-ups configure there, without doubling or output low pass.
template <typename T>
T baseRateStages(Dist<T>& dist, T u, int c) {
    // The log pair differentiates, shapes and then integrates, while the arctangent pair
    // integrates, shapes and then differentiates. Each prev is overwritten only after the
    // difference has been taken from it; storing it earlier would make every difference 0.
    auto& P = dist.diffintLog;
    auto& Q = dist.diffintAtan;
    // The tables cover only magnitudes, so the sign is taken off and put back, which makes each
    // curve odd. Zero maps to -1 without harm, since both curves start at 0.
    const auto sgn = [](T v) { return v > T(0) ? T(1) : T(-1); };
    const T d = (u - P.prev[c]) * P.rateRatio;
    P.prev[c] = u;
    P.acc[c] = (P.acc[c] + sgn(d) * dist.lutLog.lookup(std::fabs(d), 0)) * P.fastLeak;
    const T v = P.highPass.tickFirstOrder(P.acc[c], c);
    Q.acc[c] = (Q.acc[c] + v * P.inverseRateRatio) * Q.fastLeak;
    const T w = Q.highPass.tickFirstOrder(Q.acc[c], c) * Q.inverseRateRatio;
    const T t = sgn(w) * dist.lutAtan.lookup(std::fabs(w), 0);
    const T e = (t - Q.prev[c]) * Q.rateRatio;
    Q.prev[c] = t;
    return e * dist.level;
}

// Level in dB (against the input amplitude) of the components of a tone of
// f0 whose harmonics fold back below the Nyquist frequency.
double foldedLevelDb(const std::vector<double>& y, double f0, double rate, double amplitude) {
    // With f0 = 5000 Hz at 44100 Hz, harmonics 2 to 4 stay below 22050 Hz and are skipped. The
    // fifth, 25000 Hz, folds to 19100 Hz, and the ninth, 45000 Hz, wraps to 900 Hz. None of the
    // folded tones lands on a true harmonic, so the sum holds only aliases.
    double power = 0.0;
    for (int k = 2; k <= 12; ++k) {
        const double h = k * f0;
        if (h <= rate / 2) continue;
        double f = std::fmod(h, rate);
        if (f > rate / 2) f = rate - f;
        const double g = korMeasureComponent(y, f, rate, 0, y.size(), amplitude).gain;
        power += g * g;
    }
    return 10.0 * std::log10(power);
}

TYPED_TEST(SpeakerDist, DoubledRateKeepsFoldedHarmonicsDown) {
    using T = TypeParam;
    const double rate = 44100.0, f0 = 5000.0;
    const korcSpeakerDistSettings s = settings(1.2f, 2.4f);
    Dist<T> d;
    d.setupLogStage(T(rate), s);
    d.setupAtanStage(T(rate), s);
    // Small signals pass nearly flat; the doubled-rate low passes only
    // shape the top octave.
    const double passDb = 20.0 * std::log10(2.12086 * 2.14286 * 0.81225);
    struct Band {
        double hz, lowDb, highDb;
    };
    for (const Band& b : {Band{100, -1.0, 0.5}, Band{1000, -0.5, 0.5}, Band{5000, -1.0, 0.5},
                          Band{10000, -3.0, -0.5}, Band{20000, -14.0, -8.0}}) {
        Dist<T> lin;
        lin.setupLogStage(T(rate), s);
        lin.setupAtanStage(T(rate), s);
        // An amplitude of 0.01 keeps both curves in their straight part, where the gain is the
        // product of the two slopes and level, about 11.3 dB. The 8820 measured samples hold whole
        // cycles of each band, 20 of them at 100 Hz.
        const auto y = runSine<T>(lin, b.hz, 0.01, rate, 4410, 8820);
        const double g = korMeasureComponent(y, b.hz, rate, 0, y.size(), 0.01).gainDb - passDb;
        EXPECT_GT(g, b.lowDb) << b.hz;
        EXPECT_LT(g, b.highDb) << b.hz;
    }

    // Driven hard: odd harmonics only; what folds back lies well below the
    // third harmonic and well below what a base-rate run of the same curves
    // folds back.
    const double amplitude = 1.0;
    const auto y = runSine<T>(d, f0, amplitude, rate, 8820, 44100);
    const double h1 = korMeasureComponent(y, f0, rate, 0, y.size(), amplitude).gainDb;
    const double h2 = korMeasureComponent(y, 2 * f0, rate, 0, y.size(), amplitude).gainDb;
    const double h3 = korMeasureComponent(y, 3 * f0, rate, 0, y.size(), amplitude).gainDb;
    const double folded = foldedLevelDb(y, f0, rate, amplitude);
    // Odd curves create no even harmonics, so the second must all but vanish. The third must stay
    // within 40 dB of the fundamental, which proves that the drive really distorts and that a low
    // folded level is not just a clean signal.
    EXPECT_LT(h2, h1 - 100.0);
    EXPECT_GT(h3, h1 - 40.0);
    EXPECT_LT(folded, h1 - 45.0);

    Dist<T> ref;
    ref.setupLogStage(T(rate), s);
    ref.setupAtanStage(T(rate), s);
    std::vector<double> z;
    for (size_t n = 0; n < 8820 + 44100; ++n) {
        const T x = static_cast<T>(amplitude * std::sin(2.0 * M_PI * f0 * static_cast<double>(n) / rate));
        const T v = baseRateStages<T>(ref, x, 0);
        if (n >= 8820) z.push_back(static_cast<double>(v));
    }
    const double refH1 = korMeasureComponent(z, f0, rate, 0, z.size(), amplitude).gainDb;
    const double refFolded = foldedLevelDb(z, f0, rate, amplitude);
    // Each run is measured against its own fundamental, because the two paths need not have the
    // same gain. The doubled rate has to win by at least 10 dB.
    EXPECT_LT(folded - h1, refFolded - refH1 - 10.0);
}

}  // namespace
