// Filter section: measured responses against the analytic designs, limits,
// flushing, settings records and degenerate corners, in both precisions.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <vector>

#include "primitives/korModeling/korcGenfilter.h"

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
