// Small measuring helpers for the valve stage tests: sine drive, level and
// harmonic distortion of a settled output.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tubetest {

constexpr double kPi = 3.14159265358979323846;

// Amplitude of the component at frequency f (Hz) in x, by correlation over a
// whole number of periods (the caller picks n so that n * f / rate is whole).
inline double toneAmplitude(const std::vector<double>& x, double f, double rate) {
    double re = 0.0, im = 0.0;
    const size_t n = x.size();
    for (size_t i = 0; i < n; ++i) {
        const double ph = 2.0 * kPi * f * static_cast<double>(i) / rate;
        re += x[i] * std::cos(ph);
        im += x[i] * std::sin(ph);
    }
    return 2.0 * std::sqrt(re * re + im * im) / static_cast<double>(n);
}

inline double rms(const std::vector<double>& x) {
    double s = 0.0;
    for (double v : x) s += v * v;
    return x.empty() ? 0.0 : std::sqrt(s / static_cast<double>(x.size()));
}

inline double mean(const std::vector<double>& x) {
    double s = 0.0;
    for (double v : x) s += v;
    return x.empty() ? 0.0 : s / static_cast<double>(x.size());
}

inline double db(double ratioValue) { return 20.0 * std::log10(ratioValue); }

struct ToneResult {
    double fundamental = 0.0;  // amplitude at the drive frequency
    double thd = 0.0;          // harmonics 2..10 over the fundamental (amplitude ratio)
};

// Drives step(x) with a sine of amplitude a at f for `settle` samples, then
// measures `n` samples. step is any callable double(double).
template <typename Step>
ToneResult measureTone(Step&& step, double a, double f, double rate, int settle, int n,
                       std::vector<double>* captured = nullptr) {
    std::vector<double> y;
    y.reserve(static_cast<size_t>(n));
    for (int i = 0; i < settle + n; ++i) {
        const double x = a * std::sin(2.0 * kPi * f * static_cast<double>(i) / rate);
        const double out = step(x);
        if (i >= settle) y.push_back(out);
    }
    // Remove any DC before the correlations.
    const double m = mean(y);
    for (double& v : y) v -= m;
    ToneResult r;
    r.fundamental = toneAmplitude(y, f, rate);
    double h = 0.0;
    for (int k = 2; k <= 10; ++k) {
        if (k * f >= rate / 2.0) break;
        const double ak = toneAmplitude(y, k * f, rate);
        h += ak * ak;
    }
    r.thd = r.fundamental > 0.0 ? std::sqrt(h) / r.fundamental : 0.0;
    if (captured) *captured = y;
    return r;
}

// True when a double holds a subnormal value.
inline bool isSubnormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }
inline bool isSubnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

}  // namespace tubetest
