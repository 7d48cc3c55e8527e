// Output transformer and supply sag: worked numbers and measured behaviour
// in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <random>

#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

template <typename T>
class TransformerSupply : public ::testing::Test {};
using Types = ::testing::Types<double, float>;
TYPED_TEST_SUITE(TransformerSupply, Types);

template <typename T>
constexpr int flagOf() {
    return std::is_same_v<T, double> ? 1 : 0;
}

// RMS gain of a step at a frequency after it has settled.
template <typename Step>
double sineGain(Step step, double hz, double fs, double amplitude, double settleSeconds = 0.5) {
    const int period = int(std::lround(fs / hz));
    const int settle = int(fs * settleSeconds);
    const int measure = period * std::max(1, int(std::ceil(0.25 * fs / period)));
    double inE = 0, outE = 0;
    for (int n = 0; n < settle + measure; ++n) {
        const double x = amplitude * std::sin(2 * M_PI * hz * n / fs);
        const double y = step(x);
        if (n >= settle) {
            inE += x * x;
            outE += y * y;
        }
    }
    return std::sqrt(outE / inE);
}

TEST(TransformerSettings, DefaultsAndStoredLayout) {
    korcTransformerSettings s;
    std::memset(s.reserved, 0x5a, sizeof s.reserved);
    EXPECT_EQ(korcTransformerSettings::setDefaults(5, &s), 5);
    uint8_t b[76];
    s.store(b);
    EXPECT_EQ(korGetLE<int32_t>(b), 5);
    EXPECT_EQ(korGetLE<float>(b + 4), 10.0f);
    EXPECT_EQ(korGetLE<float>(b + 8), 12000.0f);
    EXPECT_EQ(korGetLE<float>(b + 12), 0.05f);
    EXPECT_EQ(korGetLE<float>(b + 16), -1.0f);
    EXPECT_EQ(korGetLE<float>(b + 20), 0.0003f);
    for (int i = 24; i < 76; ++i) EXPECT_EQ(b[i], 0x5a);
    korcTransformerSettings back;
    EXPECT_FALSE(back.load(b, 75));
    ASSERT_TRUE(back.load(b, 76));
    uint8_t again[76];
    back.store(again);
    EXPECT_EQ(0, std::memcmp(b, again, 76));
}

TYPED_TEST(TransformerSupply, TransformerWorkedNumbers) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcTransformerSettings s;
    korcTransformerSettings::setDefaults(3, &s);
    {
        korcTransformer<T, Bf> t;
        t.prepare(T(44100), &s, false, 1.0f);
        EXPECT_EQ(double(t.outputScale), 9000.0);
        EXPECT_NEAR(double(t.coreTable.hi), 72000.0, 1e-2);
        EXPECT_NEAR(double(t.coreIntegrator.leak), 0.9997, 1e-7);
        EXPECT_FALSE(t.bBypass);
        t.prepare(T(44100), &s, true, 1.0f);
        EXPECT_EQ(double(t.outputScale), 180000.0);
        EXPECT_NEAR(double(t.drive), 1.0 / 180000.0, 1e-12);
    }
    for (float leak : {0.0f, NAN, 1e-40f}) {
        korcTransformerSettings z = s;
        z.fluxLeakage = leak;
        korcTransformer<T, Bf> t;
        t.prepare(T(48000), &z, false, 1.0f);
        EXPECT_NEAR(double(t.coreIntegrator.leak), 0.99972437, 1e-7);
        EXPECT_NEAR(double(t.coreIntegrator.inverseRateRatio), 0.91875, 1e-6);
    }
    {
        korcTransformerSettings m = s;
        m.matchingCoefficient = 1.0f;
        korcTransformer<T, Bf> t;
        t.prepare(T(44100), &m, false, 1.0f);
        EXPECT_NEAR(double(t.outputScale), 180769.8, 0.1);
        const T* tab = t.coreTable.table[0];
        if constexpr (std::is_same_v<T, double>) {
            EXPECT_LT(double(tab[447]), 190000.0);
            EXPECT_NEAR(double(t.transfer(T(448) * t.coreTable.step)), 190106.6, 0.1);
            EXPECT_NEAR(double(tab[448] - tab[447]), double(tab[447] - tab[446]), 1e-6);
            EXPECT_NEAR(double(tab[2047] - tab[2046]), double(tab[447] - tab[446]), 1e-6);
        }
        m.matchingCoefficient = 0.0f;
        t.prepare(T(44100), &m, false, 1.0f);
        EXPECT_EQ(double(t.outputScale), 9000.0);  // not positive: the integer path
    }
    {
        korcTransformer<T, Bf> t;  // flux 0 reads 0
        t.prepare(T(44100), &s, false, 1.0f);
        EXPECT_EQ(t.coreTable.lookup(T(0), 0), T(0));
        korcTransformerSettings huge = s;  // a stored coefficient that overflows the scale
        huge.matchingCoefficient = 3e38f;
        t.prepare(T(44100), &huge, false, 1.0f);
        T y = 0;
        for (int n = 0; n < 1000; ++n) y = t.tick(T(0.5 * std::sin(0.05 * n)), 0, T(1), nullptr);
        EXPECT_TRUE(std::isfinite(double(y)));
    }
}

// Bypass: the whole transformer is a first-order 20 Hz high pass and the out
// value is left alone.
TYPED_TEST(TransformerSupply, TransformerBypass) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcTransformerSettings s;
    korcTransformerSettings::setDefaults(0, &s);
    s.matchingCoefficient = 0.7f;
    korcTransformer<T, Bf> t;
    t.prepare(T(48000), &s, false, 1.0f);
    EXPECT_TRUE(t.bBypass);
    T out = T(-7);
    for (double hz : {5.0, 20.0, 200.0}) {
        const double g = sineGain([&](double x) { return double(t.tick(T(x), 0, T(1), &out)); }, hz, 48000, 0.5, 1.0);
        EXPECT_NEAR(20 * std::log10(g), 20 * std::log10(t.lowCutFilter.firstOrderMagnitude(hz)), 0.01) << hz;
    }
    EXPECT_EQ(out, T(-7));
}

// Small signals: high pass, the leaky differentiated flux plus the direct
// share, and the secondary low pass, against the chain's transfer function.
TYPED_TEST(TransformerSupply, TransformerSmallSignalResponse) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    for (double fs : {44100.0, 96000.0, 192000.0}) {
        korcTransformerSettings s;
        korcTransformerSettings::setDefaults(5, &s);
        korcTransformer<T, Bf> t;
        t.prepare(T(fs), &s, false, 1.0f);
        for (double hz : {100.0, 1000.0, 8000.0}) {
            const double g = sineGain([&](double x) { return double(t.tick(T(x), 1, T(1), nullptr)); }, hz, fs, 1e-3);
            const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * hz / fs);
            const double leak = double(t.coreIntegrator.leak);
            const std::complex<double> core = leak * (1.0 - z1) / (1.0 - leak * z1);
            const double want = t.primaryFilter.firstOrderMagnitude(hz) * std::abs(0.05 + core) *
                                t.secondaryFilter.biquadMagnitude(hz);
            EXPECT_NEAR(20 * std::log10(g), 20 * std::log10(want), 0.02) << "fs " << fs << " at " << hz;
        }
    }
}

// Large low-frequency signals saturate the core; sag scales the drive; the
// out value is the signal before the low pass; silence gives zeros.
TYPED_TEST(TransformerSupply, TransformerSaturationSagAndSilence) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcTransformerSettings s;
    korcTransformerSettings::setDefaults(1, &s);
    s.matchingCoefficient = 0.0f;  // Y = 3000
    korcTransformer<T, Bf> t;
    t.prepare(T(44100), &s, false, 1.0f);
    auto step = [&](double x) { return double(t.tick(T(x), 0, T(1), nullptr)); };
    const double small = sineGain(step, 40, 44100, 1e-2);
    const double large = sineGain(step, 40, 44100, 200.0);
    EXPECT_LT(large, 0.7 * small);
    const double highLarge = sineGain(step, 3000, 44100, 200.0);
    EXPECT_GT(highLarge, 0.9 * sineGain(step, 3000, 44100, 1e-2));  // high band stays clean

    korcTransformer<T, Bf> u;
    u.prepare(T(44100), &s, false, 1.0f);
    const double full = sineGain([&](double x) { return double(u.tick(T(x), 1, T(1), nullptr)); }, 1000, 44100, 1e-3);
    const double sag = sineGain([&](double x) { return double(u.tick(T(x), 1, T(0.5), nullptr)); }, 1000, 44100, 1e-3);
    EXPECT_NEAR(sag / full, 0.5, 1e-3);
    korcTransformer<T, Bf> w;
    w.prepare(T(44100), &s, false, 0.0f);  // weight 0: the level does not apply
    const double w1 = sineGain([&](double x) { return double(w.tick(T(x), 1, T(0.25), nullptr)); }, 1000, 44100, 1e-3);
    EXPECT_NEAR(w1 / full, 1.0, 1e-3);

    korcTransformer<T, Bf> q;
    q.prepare(T(44100), &s, false, 1.0f);
    T out = 0;
    for (int n = 0; n < 2000; ++n) {
        const T y = q.tick(T(0), n & 1, T(1), &out);
        ASSERT_EQ(y, T(0));
        ASSERT_EQ(out, T(0));
    }
    // After a burst the tail ends in exact zeros, never in subnormal outputs.
    for (int n = 0; n < 1000; ++n) q.tick(T(100 * std::sin(0.02 * n)), 0, T(1), nullptr);
    T y = 1;
    int n = 0;
    for (; n < 4000000 && (y != T(0) || n < 1000); ++n) {
        y = q.tick(T(0), 0, T(1), nullptr);
        ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL) << n;
    }
    EXPECT_EQ(y, T(0));
}

TEST(PowerSupplySettings, TemplatesAndLayout) {
    korcPowerSupplySettings s;
    s.spare[3] = 77;
    korcPowerSupplySettings::setDefaults(3, &s);
    EXPECT_EQ(s.drain, 0.04f);
    EXPECT_EQ(s.chargeSpeed, 0.0008f);
    EXPECT_EQ(s.tapCapacitance, 15.0f);
    EXPECT_EQ(s.influenceSet, KOR_TRUE);
    EXPECT_EQ(s.influence, 0.1f);
    EXPECT_EQ(s.spare[3], 77);
    korcPowerSupplySettings::setDefaults(9, &s);  // outside 0..5: drain and charge kept
    EXPECT_EQ(s.supplyTemplate, 9);
    EXPECT_EQ(s.drain, 0.04f);
    EXPECT_EQ(s.chargeSpeed, 0.0008f);
    EXPECT_STREQ(korcPowerSupplySettings::kTemplateNames[1], "Tube sagging");
    uint8_t b[80];
    s.store(b);
    EXPECT_EQ(korGetLE<int32_t>(b), 9);
    EXPECT_EQ(korGetLE<float>(b + 8), 0.04f);
    EXPECT_EQ(korGetLE<int32_t>(b + 20), KOR_TRUE);
    EXPECT_EQ(korGetLE<int32_t>(b + 28 + 12), 77);
    korcPowerSupplySettings back;
    EXPECT_FALSE(back.load(b, 79));
    ASSERT_TRUE(back.load(b, 80));
    uint8_t again[80];
    back.store(again);
    EXPECT_EQ(0, std::memcmp(b, again, 80));
}

TYPED_TEST(TransformerSupply, PowerSupplyFigures) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    {
        korcPowerSupply<T, Bf> p;  // never prepared
        EXPECT_EQ(p.getDirectShare(), 1.0);
        EXPECT_EQ(p.getInfluence(), 0.0);
    }
    {
        korcPowerSupply<T, Bf> p;  // ideal: full after the first step whatever the draw
        korcPowerSupplySettings s;
        korcPowerSupplySettings::setDefaults(0, &s);
        p.setStruct(T(44100), &s);
        p.tick(T(1000), 0);
        EXPECT_EQ(p.levels[0][0], T(1));
        EXPECT_EQ(p.getInfluence(), 0.0);
        EXPECT_EQ(p.getDirectShare(), 1.0);
    }
    {
        korcPowerSupply<T, Bf> p;
        korcPowerSupplySettings s;
        korcPowerSupplySettings::setDefaults(1, &s);
        p.setStruct(T(48000), &s);
        EXPECT_NEAR(double(p.rechargeFactor), 0.00018375, 1e-10);
        EXPECT_NEAR(double(p.drainFactor), 4.594e-6, 1e-9);
        EXPECT_NEAR(p.getDirectShare(), 0.95, 1e-7);
        EXPECT_NEAR(p.getInfluence(), 0.1, 1e-7);
        s.influenceSet = 1;
        p.setStruct(T(48000), &s);
        EXPECT_EQ(p.getDirectShare(), 0.75);
        EXPECT_EQ(p.getInfluence(), 0.25);
    }
    for (float cap : {0.5f, NAN, INFINITY, 1e-40f}) {
        korcPowerSupply<T, Bf> p;
        korcPowerSupplySettings s;
        korcPowerSupplySettings::setDefaults(2, &s);
        s.tapCapacitance = cap;
        p.setStruct(T(44100), &s);
        EXPECT_EQ(s.tapCapacitance, 15.0f);
        EXPECT_NEAR(double(p.tapFilters[1].frequency), 1.061, 1e-3);
    }
    {
        korcPowerSupply<T, Bf> p;
        korcPowerSupplySettings s;
        korcPowerSupplySettings::setDefaults(1, &s);
        s.tapCapacitance = 1.0f;
        p.setStruct(T(44100), &s);
        EXPECT_NEAR(double(p.tapFilters[3].frequency), 15.92, 0.01);
    }
}

// Measured sag: the charged start, charging from empty, the settled level
// under a steady draw, the taps following the reservoir.
TYPED_TEST(TransformerSupply, PowerSupplySag) {
    using T = TypeParam;
    constexpr int Bf = flagOf<T>();
    korcPowerSupply<T, Bf> p;
    korcPowerSupplySettings s;
    korcPowerSupplySettings::setDefaults(1, &s);
    p.setStruct(T(44100), &s);
    // Set up at rest: full, the taps settled on the reservoir.
    for (int k = 0; k < 2; ++k)
        for (int tap = 0; tap < 4; ++tap) EXPECT_NEAR(double(p.getTapLevel(tap, k)), 1.0, 1e-6) << tap;
    // Emptied, it charges back: 63 % after 5000 samples.
    p.levels[0][0] = T(0);
    for (int n = 0; n < 5000; ++n) p.tick(T(0), 0);
    EXPECT_NEAR(double(p.levels[0][0]), 1 - std::exp(-1.0), 2e-3);
    EXPECT_EQ(p.levels[0][1], T(1));  // channel 1 untouched
    for (int n = 0; n < 200000; ++n) p.tick(T(0), 0);
    const double tol = std::is_same_v<T, float> ? 5e-4 : 1e-6;  // float recharge stalls near full
    EXPECT_NEAR(double(p.levels[0][0]), 1.0, tol);
    // A steady draw of 1 settles near 1 / (1 + drain (1 - recharge)).
    for (int n = 0; n < 400000; ++n) {
        p.tick(T(n % 2 ? 1 : -1), 0);
        p.getTapLevel(0, 0);
        p.getTapLevel(1, 0);
        p.getTapLevel(2, 0);
        p.getTapLevel(3, 0);
    }
    const double r = double(p.rechargeFactor);
    EXPECT_NEAR(double(p.levels[0][0]), 1.0 / (1.0 + 0.025 * (1 - r)), std::max(tol, 1e-5));
    EXPECT_NEAR(double(p.getTapLevel(3, 0)), double(p.levels[0][0]), 1e-3);
    // NaN current never leaves the reservoir outside 0..1.
    p.tick(T(NAN), 0);
    EXPECT_GE(double(p.levels[0][0]), 0.0);
    EXPECT_LE(double(p.levels[0][0]), 1.0);
}

// A single-precision channel held over pieces of samples (korcTransformer::
// Held) gives the transformer's own step, bit for bit, on the transformer's
// records as the amps set them up (a linear core and one driven past the end
// of its table by a loud low tone), and leaves the channel's state as the
// own step leaves it, the other channel untouched, also where its owner runs
// the second half of each sample (Held::back) a sample behind the first
// (Held::front). A transformer in bypass is not held.
TEST(TransformerHeld, PiecesStepAsTheTransformer) {
    using T = float;
    using Held = korcTransformer<T, 0>::Held;
    auto bits = [](T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
    auto sameFilter = [&](const korcGenfilter<T, 0>& a, const korcGenfilter<T, 0>& b) {
        bool same = true;
        for (int c = 0; c < 2; ++c)
            same = same && bits(a.x1[c], b.x1[c]) && bits(a.x2[c], b.x2[c]) && bits(a.y1[c], b.y1[c]) &&
                   bits(a.y2[c], b.y2[c]);
        return same;
    };
    const struct {
        int32_t matching;
        bool times20;
        double amplitude;  // of the 25 Hz tone under the noise
        bool pastTheTable;
    } cases[] = {{5, true, 2.0, false}, {5, false, 20000.0, true}, {3, false, 3.0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matching * 10 + c.times20);
        korcTransformerSettings s;
        korcTransformerSettings::setDefaults(c.matching, &s);
        korcTransformer<T, 0> own, held;
        for (auto* t : {&own, &held}) t->prepare(T(48000), &s, c.times20, 0.1f);
        ASSERT_TRUE(Held::holds(held));
        std::mt19937 rng(3);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        double flux = 0.0;
        int32_t at = 0;
        const struct {
            int32_t n;
            bool behind;  // back a sample behind front
        } pieces[] = {{1, false}, {7, false}, {64, false}, {301, false}, {64, false}, {33, true}, {64, true}, {1, true}};
        for (const auto [n, behind] : pieces) {
            const int k = n % 2;
            Held piece(held, k);
            T last = T(0);  // the own step's output of the sample before
            typename Held::Fed fed{};
            for (int32_t i = 0; i < n; ++i, ++at) {
                const T x = static_cast<T>(c.amplitude * (std::sin(2 * M_PI * 25.0 * at / 48000.0) + 0.3 * u(rng)));
                const T level = static_cast<T>(0.8 + 0.2 * u(rng));
                const T a = own.tick(x, k, level, nullptr);
                if (behind) {
                    const typename Held::Fed f = piece.front(x, level);
                    if (i > 0) ASSERT_TRUE(bits(last, piece.back(fed))) << n << " " << i;
                    fed = f;
                } else {
                    ASSERT_TRUE(bits(a, piece.tick(x, level))) << n << " " << i;
                }
                last = a;
                flux = std::max(flux, std::fabs(double(own.coreIntegrator.acc[k] * own.fluxScale)));
            }
            if (behind) ASSERT_TRUE(bits(last, piece.back(fed))) << n;
            piece.store();
            for (int ch = 0; ch < 2; ++ch) {
                EXPECT_TRUE(bits(own.coreIntegrator.acc[ch], held.coreIntegrator.acc[ch])) << n;
                EXPECT_TRUE(bits(own.coreIntegrator.prev[ch], held.coreIntegrator.prev[ch])) << n;
            }
            EXPECT_TRUE(sameFilter(own.primaryFilter, held.primaryFilter)) << n;
            EXPECT_TRUE(sameFilter(own.secondaryFilter, held.secondaryFilter)) << n;
        }
        EXPECT_EQ(flux > double(own.coreTable.hi), c.pastTheTable) << flux;
    }
    korcTransformerSettings off;
    korcTransformerSettings::setDefaults(0, &off);
    korcTransformer<T, 0> bypass;
    bypass.prepare(T(48000), &off, false, 0.1f);
    EXPECT_FALSE(Held::holds(bypass));
}

}  // namespace
