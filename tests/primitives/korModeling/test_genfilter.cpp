// Filter section: measured responses against the analytic designs, limits,
// flushing, settings records and degenerate corners, in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTubeCommon.h"

namespace {

using cd = std::complex<double>;
constexpr double kPi = 3.14159265358979323846;
constexpr double kAng = 6.283f;     // the designs' angular constant
constexpr double kDbDiv = 8.656f;   // the designs' dB divisor

double toDb(double v) { return 20.0 * std::log10(v); }
double tolerance(double analytic) { return toDb(analytic) >= -30.0 ? 0.01 : 0.05; }

// Impulse response of one form of the section, run until it has decayed.
template <typename F>
std::vector<double> impulseResponse(F& f, bool biquad, int channel = 0) {
    std::vector<double> h;
    double peak = 0.0;
    int quiet = 0;
    for (int n = 0; n < (1 << 17); ++n) {
        using T = decltype(f.n0);
        const T x = (n == 0) ? T(1) : T(0);
        const double y = biquad ? f.tickBiquad(x, channel) : f.tickFirstOrder(x, channel);
        h.push_back(y);
        peak = std::max(peak, std::fabs(y));
        quiet = (std::fabs(y) < 1e-13 * peak) ? quiet + 1 : 0;
        if (n > 64 && quiet > 256) break;
    }
    return h;
}

// Magnitude of the measured impulse response at a frequency in Hz.
double measuredMagnitude(const std::vector<double>& h, double hz, double fs) {
    const double w = 2.0 * kPi * hz / fs;
    cd acc = 0.0;
    for (size_t n = 0; n < h.size(); ++n) acc += h[n] * std::polar(1.0, -w * static_cast<double>(n));
    return std::abs(acc);
}

// The analytic designs, written out from the cookbook forms with the
// section's constants.
struct Analytic {
    double c[3], e[3];   // second order
    double J, K, p;      // first order
};

Analytic analyticDesign(int kind, double fs, double f, double gainDb, double q, double level) {
    Analytic a{};
    const bool held = (kind == 2 || kind == 3 || kind >= 8);
    double qd = q, s = q;
    if (held) {
        qd = std::min(std::max(q, double(0.5f)), double(1.9f));
        s = qd;
    }
    const double A = std::pow(10.0, gainDb / 40.0);
    const double w = kAng * f / fs, cs = std::cos(w), sn = std::sin(w), al = sn / (2 * qd);
    const double be = std::sqrt(std::max(0.0, (A * A + 1) / s - (A - 1) * (A - 1)));
    auto set = [&](double c0, double c1, double c2, double e0, double e1, double e2) {
        a.c[0] = c0; a.c[1] = c1; a.c[2] = c2; a.e[0] = e0; a.e[1] = e1; a.e[2] = e2;
    };
    a.J = 1; a.K = 0; a.p = 0;
    auto shelf1 = [&](double fp, double fz, double dcFactor) {
        a.p = std::exp(-kAng * fp / fs);
        const double z = std::exp(-kAng * fz / fs);
        a.J = (1 - a.p) * dcFactor / (1 - z);
        a.K = -z * a.J;
    };
    const double G = std::exp(gainDb / kDbDiv);
    switch (kind) {
        case 1: set(1 + al * A, -2 * cs, 1 - al * A, 1 + al / A, -2 * cs, 1 - al / A); break;
        case 2: case 8:
            set(A * ((A + 1) - (A - 1) * cs + be * sn), 2 * A * ((A - 1) - (A + 1) * cs),
                A * ((A + 1) - (A - 1) * cs - be * sn), (A + 1) + (A - 1) * cs + be * sn,
                -2 * ((A - 1) + (A + 1) * cs), (A + 1) + (A - 1) * cs - be * sn);
            if (kind == 2) {
                if (gainDb >= 0) shelf1(f, f * G, level * G); else shelf1(f / G, f, level * G);
            } else {
                shelf1(f / std::sqrt(G), f * std::sqrt(G), level * G);
            }
            break;
        case 3: case 9:
            set(A * ((A + 1) + (A - 1) * cs + be * sn), -2 * A * ((A - 1) + (A + 1) * cs),
                A * ((A + 1) + (A - 1) * cs - be * sn), (A + 1) - (A - 1) * cs + be * sn,
                2 * ((A - 1) - (A + 1) * cs), (A + 1) - (A - 1) * cs - be * sn);
            if (kind == 3) {
                if (gainDb >= 0) shelf1(f, f / G, level); else shelf1(f * G, f, level);
            } else {
                shelf1(f * std::sqrt(G), f / std::sqrt(G), level);
            }
            break;
        case 4: case 10:
            set((1 - cs) / 2, 1 - cs, (1 - cs) / 2, 1 + al, -2 * cs, 1 - al);
            a.p = std::exp(-w); a.J = (1 - a.p) * level / (1 + double(0.12f)); a.K = double(0.12f) * a.J;
            break;
        case 5: case 11:
            set((1 + cs) / 2, -(1 + cs), (1 + cs) / 2, 1 + al, -2 * cs, 1 - al);
            a.p = std::exp(-w); a.J = (1 + a.p) * level / 2; a.K = -a.J;
            break;
        case 6: set(1, -2 * cs, 1, 1 + al, -2 * cs, 1 - al); break;
        case 7: set(al, 0, -al, 1 + al, -2 * cs, 1 - al); break;
    }
    for (double& v : a.c) v *= level;
    return a;
}

double analyticBiquad(const Analytic& a, double hz, double fs) {
    const cd z1 = std::polar(1.0, -2 * kPi * hz / fs), z2 = z1 * z1;
    return std::abs((a.c[0] + a.c[1] * z1 + a.c[2] * z2) / (a.e[0] + a.e[1] * z1 + a.e[2] * z2));
}

double analyticFirstOrder(const Analytic& a, double hz, double fs) {
    const cd z1 = std::polar(1.0, -2 * kPi * hz / fs);
    return std::abs((a.J + a.K * z1) / (1.0 - a.p * z1));
}

template <typename T>
class GenfilterTest : public ::testing::Test {};
using Precisions = ::testing::Types<korcGenfilter<double, 1>, korcGenfilter<double, 0>, korcGenfilter<float, 0>>;
TYPED_TEST_SUITE(GenfilterTest, Precisions);

struct DesignCase {
    int kind;
    double hz, gainDb, q, levelDb;
};

// Every kind, both forms, at every rate: the measured magnitude matches the
// analytic design within 0.01 dB wherever the design is above -30 dB, and
// within 0.05 dB in the stop band down to -40 dB (where single-precision
// history rounding starts to show at the highest rates).
TYPED_TEST(GenfilterTest, MeasuredResponseMatchesAnalyticDesign) {
    using F = TypeParam;
    using T = decltype(F().n0);
    const double rates[] = {44100, 48000, 96000, 176400, 192000};
    const double probes[] = {31.5, 100, 315, 1000, 2500, 6300, 12000, 18000};
    const DesignCase cases[] = {
        {1, 1000, 9, 0.7, 0},   {1, 3000, -12, 2.0, -3}, {2, 300, 12, 0.7, 0},  {2, 500, -9, 1.0, 0},
        {3, 4000, 8, 0.9, 0},   {3, 2000, -10, 0.7, 2},  {4, 2000, 0, 0.7, 0},  {4, 8000, 0, 3.0, -6},
        {5, 1000, 0, 0.5, 0},   {5, 300, 0, 1.5, 0},     {6, 1000, 0, 1.0, 0},  {7, 1500, 0, 2.0, 0},
        {8, 1000, 12, 0.7, 0},  {8, 800, -6, 1.0, 0},    {9, 3000, 6, 0.7, 0},  {9, 2500, -9, 1.2, 0},
        {10, 3000, -6, 0.3, 0}, {11, 4600, -15, 0.5, 0}, {11, 1200, 6, 2.5, -2},
    };
    for (double fs : rates) {
        for (const DesignCase& dc : cases) {
            F f;
            f.sampleRate = T(fs);
            korcFilterSettings s;
            s.frequency = float(dc.hz); s.gain = float(dc.gainDb); s.Q = float(dc.q);
            s.levelDb = float(dc.levelDb); s.kind = dc.kind;
            f.setStruct(s);
            ASSERT_TRUE(f.bValid);
            const double level = std::exp(double(float(dc.levelDb)) / kDbDiv);
            const Analytic a = analyticDesign(dc.kind, fs, double(float(dc.hz)), double(float(dc.gainDb)),
                                              double(float(dc.q)), level);
            const std::vector<double> hb = impulseResponse(f, true);
            f.clearState();
            const std::vector<double> h1 = impulseResponse(f, false);
            for (double hz : probes) {
                const double ab = analyticBiquad(a, hz, fs), a1 = analyticFirstOrder(a, hz, fs);
                if (toDb(ab) > -40.0) {
                    EXPECT_NEAR(toDb(measuredMagnitude(hb, hz, fs)), toDb(ab), tolerance(ab))
                        << "biquad kind " << dc.kind << " fs " << fs << " at " << hz;
                }
                if (toDb(a1) > -40.0) {
                    EXPECT_NEAR(toDb(measuredMagnitude(h1, hz, fs)), toDb(a1), tolerance(a1))
                        << "first order kind " << dc.kind << " fs " << fs << " at " << hz;
                }
            }
        }
    }
}

}  // namespace

namespace {

template <typename T>
class GenfilterCases : public ::testing::Test {};
TYPED_TEST_SUITE(GenfilterCases, Precisions);

// Worked numbers of the design: angular constant, limits, dB conventions.
TYPED_TEST(GenfilterCases, WorkedDesignNumbers) {
    using F = TypeParam;
    using T = decltype(F().n0);
    const bool isFloat = std::is_same_v<T, float>;
    {
        F f;  // kind 1, 600 Hz, 44100 Hz
        EXPECT_NEAR(double(f.w0), 0.08548299, 1e-7);
        EXPECT_FLOAT_EQ(float(f.n0), 1.0f);
        EXPECT_EQ(f.n1, f.d1);
        EXPECT_EQ(f.n2, f.d2);
        EXPECT_TRUE(f.bValid);
        EXPECT_TRUE(f.bDesigned);
    }
    {
        F f;
        f.setPeaking(T(44100), T(1000), T(1200), T(1));
        EXPECT_EQ(double(f.amplitude), 1.0);
        EXPECT_EQ(double(f.gain), double(T(1200)));
    }
    {
        F f;
        f.setLowShelf(T(44100), T(300), T(6), T(3));
        EXPECT_EQ(double(f.slope), double(T(1.9f)));
        f.setLowPass(T(44100), T(300), T(3));
        EXPECT_EQ(double(f.slope), double(T(3)));
    }
    {
        F f;  // kind 10 with Q 0.3 designs alpha with 0.5, kind 4 with 0.3
        f.setLowPassGain(T(44100), T(1000), T(0), T(0.3));
        EXPECT_NEAR(double(f.alpha), double(f.sinW0) / (2 * 0.5), 1e-6);
        EXPECT_EQ(double(f.Q), double(T(0.3)));
        f.setLowPass(T(44100), T(1000), T(0.3));
        EXPECT_NEAR(double(f.alpha), double(f.sinW0) / (2 * double(T(0.3))), 1e-6);
    }
    {
        F f;  // frequency held at 0.49 x rate and kept when the rate rises
        f.setLowPass(T(44100), T(30000), T(0.7));
        EXPECT_NEAR(double(f.frequency), isFloat ? 21609.0 : 21609.0004, isFloat ? 0.002 : 1e-3);
        f.setSampleRate(T(96000));
        EXPECT_NEAR(double(f.frequency), 21609.0, 0.01);
    }
    {
        F f;  // Q floor; on a shelf the slope is held at 0.5
        f.setLowPass(T(44100), T(1000), T(1));
        f.setQ(T(0.01));
        EXPECT_EQ(double(f.Q), double(T(0.05f)));
        EXPECT_EQ(double(f.slope), double(T(0.01)));
        f.setType(2);
        EXPECT_EQ(double(f.slope), double(T(0.5f)));
    }
    {
        F f;  // kind 2 at +12 dB: first-order DC gain exp(12/8.656)
        f.setLowShelf(T(44100), T(300), T(12), T(1));
        EXPECT_NEAR(f.firstOrderMagnitude(0.0), 4.0001, 2e-4);
        EXPECT_NEAR(f.biquadMagnitude(0.0), 3.9811, 2e-4);
    }
    {
        F f;  // kind 8 at +12 dB, 1000 Hz: pole 499.99 Hz, zero 2000.03 Hz
        f.setLowShelfCentred(T(44100), T(1000), T(12), T(1));
        const double fp = -std::log(double(f.p)) * 44100.0 / kAng;
        const double fz = -std::log(-double(f.K) / double(f.J)) * 44100.0 / kAng;
        EXPECT_NEAR(fp, 499.99, isFloat ? 0.05 : 0.01);
        EXPECT_NEAR(fz, 2000.03, isFloat ? 0.2 : 0.01);
    }
    {
        F f;  // kind 4 first order settles at the level
        f.setLowPass(T(48000), T(2000), T(0.7));
        f.setLevel(T(0.5));
        EXPECT_NEAR((double(f.J) + double(f.K)) / (1 - double(f.p)), 0.5, 1e-6);
    }
    {
        F f;  // kind 11 with the values of a bright cut: gain term exp(-15/8.656)
        f.setHighPassGain(T(44100), T(4600), T(-15), T(0.5));
        EXPECT_NEAR(double(f.gainTerm), 0.17677, 1e-5);
        f.setHighPassGain(T(44100), T(4600), T(korSilentDb), T(0.5));
        EXPECT_EQ(double(f.gainTerm), 0.0);
        f.setHighPassGain(T(44100), T(4600), T(-15), T(2.5));
        EXPECT_NEAR(double(f.alpha), double(f.sinW0) / (2 * double(T(1.9f))), 1e-6);
    }
    {
        F f;  // level 0 dB silent value: zero numerators, shelves' J and K 0
        f.setLowShelf(T(44100), T(300), T(6), T(1));
        f.setLevelDb(T(korSilentDb));
        EXPECT_EQ(double(f.n0), 0.0);
        EXPECT_EQ(double(f.n1), 0.0);
        EXPECT_EQ(double(f.n2), 0.0);
        EXPECT_EQ(double(f.J), 0.0);
        EXPECT_EQ(double(f.K), 0.0);
        f.setType(7);
        EXPECT_EQ(double(f.J), 1.0);  // pass-through first order for kinds 1, 6, 7
    }
    {
        F f;  // kind 7 passes its centre at the level, kind 6 removes it
        f.setBandPass(T(48000), T(1000), T(2));
        EXPECT_NEAR(f.biquadMagnitude(1000.0 * 6.283 / (2 * kPi)), 1.0, 1e-5);
        f.setType(6);
        EXPECT_LT(f.biquadMagnitude(1000.0 * double(6.283f) / (2 * kPi)), 1e-3);
    }
}

// Setters that find the stored value change nothing; a kind outside 1..11
// keeps the coefficients and resets the first order.
TYPED_TEST(GenfilterCases, UnchangedValuesAndUnknownKinds) {
    using F = TypeParam;
    using T = decltype(F().n0);
    F f;
    f.setPeaking(T(48000), T(1000), T(6), T(1));
    f.tickBiquad(T(0.5), 0);
    const F before = f;
    f.bValid = false;  // a redesign would set it again
    f.setFrequency(f.frequency);
    f.setQ(f.Q);
    f.setType(f.kind);
    f.setGain(T(NAN));
    f.setLevel(T(NAN));
    EXPECT_FALSE(f.bValid);
    EXPECT_EQ(f.n0, before.n0);
    EXPECT_EQ(f.y1[0], before.y1[0]);
    f.setType(0);
    EXPECT_FALSE(f.bValid);
    EXPECT_EQ(f.n0, before.n0);
    EXPECT_EQ(f.d1, before.d1);
    EXPECT_EQ(double(f.p), 0.0);
    EXPECT_EQ(double(f.J), 1.0);
    EXPECT_EQ(double(f.K), 0.0);
}

// Flush of tiny results: doubles below 2^-1021 and float subnormals become +0.
TYPED_TEST(GenfilterCases, TinyResultsAreFlushed) {
    using F = TypeParam;
    using T = decltype(F().n0);
    F f;
    f.setFlat(false);
    if constexpr (std::is_same_v<T, double>) {
        EXPECT_EQ(f.tickBiquad(3e-308, 0), 0.0);
        f.clearState();
        const double y = f.tickBiquad(-1e-308, 0);
        EXPECT_EQ(y, 0.0);
        EXPECT_FALSE(std::signbit(y));
        EXPECT_EQ(f.x1[0], -1e-308);  // the input is kept as given
        f.clearState();
        EXPECT_NEAR(f.tickFirstOrder(5e-308, 0), 5e-308, 1e-320);
    } else {
        EXPECT_EQ(f.tickBiquad(1e-39f, 0), 0.0f);
        f.clearState();
        EXPECT_EQ(f.tickFirstOrder(1e-39f, 1), 0.0f);
        f.clearState();
        EXPECT_NEAR(f.tickFirstOrder(2e-38f, 0), 2e-38f, 1e-44f);
    }
}

// A NaN or an infinity that reaches a section does not stay in its state:
// within three samples both forms give exactly what a fresh section gives.
TYPED_TEST(GenfilterCases, NonFiniteStateStartsAgainFromRest) {
    using F = TypeParam;
    using T = decltype(F().n0);
    for (T bad : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                  -std::numeric_limits<T>::infinity()}) {
        for (const bool biquad : {true, false}) {
            F f, fresh;
            f.setPeaking(T(44100), T(1000), T(6), T(0.7));
            fresh.setPeaking(T(44100), T(1000), T(6), T(0.7));
            f.setLowPass(T(44100), T(2000), T(0.7));
            fresh.setLowPass(T(44100), T(2000), T(0.7));
            auto tick = [biquad](F& s, T x) { return biquad ? s.tickBiquad(x, 0) : s.tickFirstOrder(x, 0); };
            for (int i = 0; i < 50; ++i) tick(f, T(0.3));
            const T out = tick(f, bad);
            EXPECT_EQ(out, T(0)) << bad << (biquad ? " biquad" : " first order");
            for (int i = 0; i < 2; ++i) {
                const T y = tick(f, T(0));
                EXPECT_TRUE(std::isfinite(y));
                tick(fresh, T(0));
            }
            for (int i = 0; i < 200; ++i) {
                const T x = static_cast<T>(0.5 * std::sin(0.05 * i));
                ASSERT_EQ(tick(f, x), tick(fresh, x)) << bad << " sample " << i;
            }
        }
    }
}

// Silence in gives exact zeros; a decaying tail ends in exact zeros, never
// in subnormals, for every kind in both forms.
TYPED_TEST(GenfilterCases, SilenceAndDecayEndInExactZeros) {
    using F = TypeParam;
    using T = decltype(F().n0);
    for (int kind = 1; kind <= 11; ++kind) {
        for (bool biquad : {true, false}) {
            F f(kind, T(96000));
            f.setGain(T(6));
            f.setFrequency(T(200));
            for (int n = 0; n < 1000; ++n) {
                const T y = biquad ? f.tickBiquad(T(0), 0) : f.tickFirstOrder(T(0), 0);
                ASSERT_EQ(y, T(0));
                ASSERT_FALSE(std::signbit(y));
            }
            biquad ? f.tickBiquad(T(1), 0) : f.tickFirstOrder(T(1), 0);
            T y = 1;
            for (int n = 0; n < 400000 && y != T(0); ++n) {
                y = biquad ? f.tickBiquad(T(0), 0) : f.tickFirstOrder(T(0), 0);
                ASSERT_NE(std::fpclassify(y), FP_SUBNORMAL) << "kind " << kind;
            }
            EXPECT_EQ(y, T(0)) << "kind " << kind << (biquad ? " biquad" : " first order");
        }
    }
}

// Channels keep independent states.
TYPED_TEST(GenfilterCases, ChannelsAreIndependent) {
    using F = TypeParam;
    using T = decltype(F().n0);
    F a, b;
    a.setPeaking(T(44100), T(800), T(9), T(2));
    b = a;
    for (int n = 0; n < 200; ++n) {
        const T x = T(std::sin(0.1 * n));
        b.tickBiquad(T(0.3) * T(std::cos(0.2 * n)), 1);  // only b sees channel 1
        EXPECT_EQ(a.tickBiquad(x, 0), b.tickBiquad(x, 0));
    }
}

// Flat sections, settings records and the sanitising of stored values.
TYPED_TEST(GenfilterCases, FlatSectionsAndSettingsRecords) {
    using F = TypeParam;
    using T = decltype(F().n0);
    {
        F f;
        f.setFlat(false);
        for (int n = 0; n < 100; ++n) {
            const T x = T(std::sin(0.3 * n));
            EXPECT_NEAR(double(f.tickBiquad(x, 1)), double(x), 1e-6);
        }
        f.setFlat(false);
        f.clearState();
        EXPECT_NEAR(double(f.tickFirstOrder(T(0.25), 0)), 0.25, 1e-7);
        f.setFlat(true);
        f.clearState();
        EXPECT_EQ(f.tickBiquad(T(0.7), 0), T(0));
    }
    {
        F f;
        f.sampleRate = T(96000);
        korcFilterSettings s{12345.0f, 9.0f, 3.0f, 6.0f, 0};
        f.setStruct(s);  // kind 0: flat at 44100 Hz
        EXPECT_EQ(double(f.sampleRate), 44100.0);
        EXPECT_EQ(f.kind, 2);
        EXPECT_NEAR(f.biquadMagnitude(100.0), 1.0, 1e-6);
        EXPECT_NEAR(f.biquadMagnitude(10000.0), 1.0, 1e-6);
    }
    {
        F f;
        f.sampleRate = T(48000);
        f.setStruct(korcFilterSettings{INFINITY, 0.0f, 0.7f, 0.0f, 4});
        EXPECT_EQ(double(f.frequency), 0.5);
        f.setStruct(korcFilterSettings{1000.0f, 0.0f, 0.7f, korSilentDb, 4});
        EXPECT_EQ(double(f.level), 0.0);
        EXPECT_EQ(double(f.n0), 0.0);
    }
    {
        // NaN in any stored field never reaches the coefficients.
        for (int field = 0; field < 4; ++field) {
            for (int kind = 1; kind <= 11; ++kind) {
                korcFilterSettings s{1000.0f, 6.0f, 0.7f, 0.0f, kind};
                float* v[] = {&s.frequency, &s.gain, &s.Q, &s.levelDb};
                *v[field] = NAN;
                F f;
                f.sampleRate = T(48000);
                f.setStruct(s);
                for (const T c : {f.n0, f.n1, f.n2, f.d1, f.d2, f.p, f.J, f.K})
                    EXPECT_TRUE(std::isfinite(double(c))) << "field " << field << " kind " << kind;
                T y = 0;
                for (int n = 0; n < 64; ++n) y = f.tickBiquad(T(n == 0), 0) + f.tickFirstOrder(T(n == 0), 1);
                EXPECT_TRUE(std::isfinite(double(y)));
            }
        }
    }
    {
        // The stored record: 20 bytes, little-endian, in field order.
        const korcFilterSettings s{1000.0f, -6.5f, 0.7f, korSilentDb, 9};
        uint8_t bytes[20];
        s.store(bytes);
        const uint8_t expect[20] = {0x00, 0x00, 0x7a, 0x44, 0x00, 0x00, 0xd0, 0xc0, 0x33, 0x33,
                                    0x33, 0x3f, 0xff, 0xff, 0x7f, 0xff, 0x09, 0x00, 0x00, 0x00};
        EXPECT_EQ(0, std::memcmp(bytes, expect, 20));
        korcFilterSettings back;
        EXPECT_FALSE(back.load(bytes, 19));
        EXPECT_EQ(back.kind, 0);
        ASSERT_TRUE(back.load(bytes, 20));
        EXPECT_EQ(back.frequency, 1000.0f);
        EXPECT_EQ(back.gain, -6.5f);
        EXPECT_EQ(back.levelDb, korSilentDb);
        EXPECT_EQ(back.kind, 9);
    }
}

TEST(FilterPair, BuildsTwoDefaultSections) {
    korcFilterPair<float, 0> pair;
    EXPECT_EQ(pair.first.kind, 1);
    EXPECT_EQ(pair.second.kind, 1);
    EXPECT_EQ(pair.second.sampleRate, 44100.0f);
    EXPECT_TRUE(pair.first.bValid && pair.second.bDesigned);
    // Band pass limits: frequency held at 0.49 x rate, Q floor.
    korcGenfilter<double, 1> bp;
    bp.setBandPass(44100, 30000, 0.0);
    EXPECT_NEAR(bp.frequency, 21609.0, 0.01);
    EXPECT_EQ(bp.Q, double(0.05f));
    EXPECT_EQ(bp.kind, 7);
}

TEST(SanitizeSample, MapsStoredValues) {
    EXPECT_EQ(sanitizeSample(0.0f), 0.0f);
    EXPECT_TRUE(std::signbit(sanitizeSample(-0.0f)));
    EXPECT_EQ(sanitizeSample(1e-40f), 0.0f);
    EXPECT_EQ(sanitizeSample(INFINITY), 0.5f);
    EXPECT_EQ(sanitizeSample(-INFINITY), 0.5f);
    EXPECT_EQ(sanitizeSample(NAN), 0.5f);
    EXPECT_EQ(sanitizeSample(3.0f), 3.0f);
}

// Corners at 0 Hz, below it and above half the rate give stable sections
// for every kind, in both forms and at every rate.
TYPED_TEST(GenfilterCases, DegenerateCornersStayStable) {
    using F = TypeParam;
    using T = decltype(F().n0);
    for (double fs : {44100.0, 192000.0}) {
        for (double hz : {0.0, -50.0, 1e-9, 0.5 * fs, 3.0 * fs}) {
            for (int kind = 1; kind <= 11; ++kind) {
                for (double gainDb : {-24.0, 24.0, 1e6}) {
                    F f;
                    korcFilterSettings s{float(hz), float(gainDb), 0.7f, 0.0f, kind};
                    f.sampleRate = T(fs);
                    f.setStruct(s);
                    // Poles strictly inside the unit circle, exactly for the
                    // stored coefficients.
                    const long double q1 = f.d1, q2 = f.d2;
                    EXPECT_LT(std::fabs(q2), 1.0L);
                    EXPECT_LT(std::fabs(q1), 1.0L + q2);
                    EXPECT_LT(std::fabs(double(f.p)), 1.0);
                    for (int n = 0; n < 5000; ++n) {
                        const T x = T((n % 2 ? 0.5 : -0.5) + 0.25 * std::sin(0.001 * n));
                        const double y = double(f.tickBiquad(x, 0)) + double(f.tickFirstOrder(x, 1));
                        ASSERT_TRUE(std::isfinite(y)) << "kind " << kind << " hz " << hz << " gain " << gainDb;
                    }
                }
            }
        }
    }
}

}  // namespace

// korcTubeCommon::biquadUnitInput steps a section whose n0 is 1 as
// tickBiquad does, bit for bit, output and history: flat peaking sections
// (n0 1, their history agreeing or not) and level-1 sections whose n0 was
// set to 1, on noise, a loud burst and a decay to silence, on both channels.
TYPED_TEST(GenfilterCases, UnitInputStepIsTheBiquadStep) {
    using F = TypeParam;
    using T = decltype(F().n0);
    struct Case {
        korcFilterSettings settings;
        bool forceUnit;
    } cases[] = {
        {{2350.0f, 0.0f, 0.4f, 0.0f, 1}, false}, {{80.0f, 0.0f, 3.0f, 0.0f, 1}, false},
        {{375.0f, -6.0f, 0.7f, 0.0f, 2}, true},  {{9000.0f, 12.0f, 1.5f, 0.0f, 1}, true},
        {{150.0f, 0.0f, 0.7f, 0.0f, 4}, true},
    };
    const auto same = [](T a, T b) { return std::memcmp(&a, &b, sizeof(T)) == 0; };
    for (const auto& k : cases) {
        F a, b;
        a.setSampleRate(T(48000));
        b.setSampleRate(T(48000));
        a.setStruct(k.settings);
        if (k.forceUnit) a.n0 = T(1);
        b.setStruct(k.settings);
        if (k.forceUnit) b.n0 = T(1);
        ASSERT_EQ(a.n0, T(1)) << k.settings.frequency;
        std::mt19937 rng(11);
        std::normal_distribution<double> u(0.0, 0.3);
        for (int i = 0; i < 6000; ++i) {
            const double burst = i >= 2000 && i < 2100 ? 40.0 : 1.0;
            const T x = i < 4000 ? static_cast<T>(burst * u(rng)) : T(0);
            for (int c = 0; c < 2; ++c) {
                const T y = a.tickBiquad(c ? -x : x, c);
                const T z = korcTubeCommon::biquadUnitInput(b, c ? -x : x, c);
                ASSERT_TRUE(same(y, z)) << k.settings.frequency << " at " << i << " on " << c;
                ASSERT_TRUE(same(a.x1[c], b.x1[c]) && same(a.x2[c], b.x2[c]) && same(a.y1[c], b.y1[c]) &&
                            same(a.y2[c], b.y2[c]))
                    << k.settings.frequency << " at " << i << " on " << c;
            }
        }
    }
}
