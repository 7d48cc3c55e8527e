// Helpers shared by the convolver tests.
#pragma once
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace convtest {

// Random impulse of `length` frames whose first sample passes the lead
// threshold and whose last sample passes the tail threshold, so that the
// preparation keeps every frame.
inline std::vector<double> makeImpulse(int length, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> h(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) h[i] = u(rng) * std::exp(-3.0 * i / length);
    h[0] = 0.75;
    if (length > 1) h[length - 1] = 0.01;
    return h;
}

inline std::vector<double> makeNoise(int length, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> x(static_cast<size_t>(length));
    for (auto& v : x) v = u(rng);
    return x;
}

// The impulse as the preparation scales it: per-channel RMS normalisation to
// exp(-55 / 8.656) (in the sample type), times 22050 / rate.
template <typename T>
std::vector<long double> preparedImpulse(const std::vector<double>& h, double rate) {
    const T target = static_cast<T>(std::exp(static_cast<double>(-55.0f / 8.656f)));
    long double sum = 0;
    std::vector<T> t(h.size());
    for (size_t i = 0; i < h.size(); ++i) {
        t[i] = static_cast<T>(h[i]);
        sum += static_cast<long double>(t[i]) * t[i];
    }
    const T rms = static_cast<T>(std::sqrt(sum / h.size()));
    const T gain = target / rms;
    std::vector<long double> out(h.size());
    for (size_t i = 0; i < h.size(); ++i) out[i] = static_cast<long double>(t[i] * gain) * (22050.0L / rate);
    return out;
}

// Relative RMS error (in dB) of y against the direct convolution of x with
// hp delayed by `delay`, over the positions in `at`.
template <typename T>
double errorDb(const std::vector<T>& y, const std::vector<T>& x, const std::vector<long double>& hp, int delay,
               const std::vector<int>& at) {
    std::vector<double> hd(hp.begin(), hp.end());
    long double err = 0, ref = 0;
    for (int t : at) {
        double r = 0;
        const int base = t - delay;
        const int kmax = std::min<int>(static_cast<int>(hd.size()) - 1, base);
        for (int k = std::max(0, base - static_cast<int>(x.size()) + 1); k <= kmax; ++k)
            r += hd[k] * static_cast<double>(x[base - k]);
        const long double d = static_cast<long double>(y[t]) - r;
        err += d * d;
        ref += r * r;
    }
    if (ref == 0) return err == 0 ? -400.0 : 400.0;
    if (std::getenv("CONVTEST_VERBOSE"))
        std::printf("error %.1f dB\n", 10.0 * std::log10(static_cast<double>(err / ref)));
    return 10.0 * std::log10(static_cast<double>(err / ref));
}

}  // namespace convtest
