// Whole-buffer rate conversion.
#include "primitives/korModeling/korResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {
constexpr double kMaxCount = 1 << 28;  // beyond any impulse the convolvers take
}  // namespace

// Rounds down: 1000 samples from 44100 to 48000 give 1088.43, so 1088. A very short input at a
// strong reduction can therefore give 0.
template <typename T, int B>
int32_t korResample<T, B>::convertedCount(int32_t count) const {
    if (count <= 0) return 0;
    if (equalRates()) return count;
    const double ratio = static_cast<double>(targetRate) / static_cast<double>(sourceRate);
    // A source rate of zero makes the ratio infinite; rates of opposite sign make it negative.
    // Both are refused before the cast to an integer.
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return 0;
    const double n = std::trunc(static_cast<double>(count) * ratio);
    if (!(n >= 0.0) || n > kMaxCount) return 0;
    return static_cast<int32_t>(n);
}

namespace {

// A zero-phase low pass for a rate reduction by `ratio` (< 1): windowed sinc,
// flat to 0.45 of the new rate, at least 70 dB down from half the new rate,
// the taps summing to 1 (the level of a constant input is kept).
std::vector<double> antiAliasTaps(double ratio) {
    // For 96000 to 48000 the ratio is 0.5: pass 0.225, stop 0.25, width 0.025 and centre 0.2375.
    // The length formula then gives 93.3, so half is 94 and there are 189 taps.
    const double pass = 0.45 * ratio, stop = 0.5 * ratio;  // cycles per input sample
    const double width = stop - pass, centre = 0.5 * (pass + stop);
    const double attenuation = 75.0;
    // Kaiser's formula for the window shape; 75 dB gives a beta of about 7.3.
    const double beta = 0.1102 * (attenuation - 8.7);
    int32_t half = static_cast<int32_t>(std::ceil((attenuation - 8.0) / (2.285 * 2.0 * M_PI * width) / 2.0));
    // The upper limit bounds the work per sample. It takes hold at ratios below about 0.0114,
    // where the transition becomes wider than asked for.
    half = std::clamp(half, 4, 4096);
    std::vector<double> h(static_cast<size_t>(2 * half + 1));
    // Power series of the modified Bessel function I0, ended once a term no longer matters in
    // double precision.
    const auto bessel0 = [](double x) {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 64 && term > 1e-17 * sum; ++k) {
            term *= (x / (2.0 * k)) * (x / (2.0 * k));
            sum += term;
        }
        return sum;
    };
    double total = 0.0;
    for (int32_t i = -half; i <= half; ++i) {
        const double t = static_cast<double>(i);
        // The centre tap is the limit of the sinc at t = 0, where the quotient would divide zero
        // by zero.
        const double sinc = i == 0 ? 2.0 * centre : std::sin(2.0 * M_PI * centre * t) / (M_PI * t);
        const double r = t / static_cast<double>(half);
        const double w = bessel0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / bessel0(beta);
        h[static_cast<size_t>(i + half)] = sinc * w;
        total += sinc * w;
    }
    for (double& v : h) v /= total;
    return h;
}

}  // namespace

template <typename T, int B>
void korResample<T, B>::convert(const T* in, int32_t count, T* out, int32_t outCount) const {
    if (equalRates()) {
        std::memcpy(out, in, sizeof(T) * static_cast<size_t>(std::min(count, outCount)));
        return;
    }
    const double ratio = static_cast<double>(targetRate) / static_cast<double>(sourceRate);
    // Reducing the rate: what lies above the new half rate is taken out
    // first, so that it does not fold back into the band.
    std::vector<T> filtered;
    if (ratio < 1.0) {
        const std::vector<double> h = antiAliasTaps(ratio);
        const int32_t half = static_cast<int32_t>(h.size() / 2);
        filtered.resize(static_cast<size_t>(count));
        for (int32_t n = 0; n < count; ++n) {
            double acc = 0.0;
            // Keeps n - k within 0 to count - 1. Input beyond either end thus counts as silence
            // here, whereas the interpolation below repeats the end samples.
            const int32_t lo = std::max(-half, n - (count - 1)), hi = std::min(half, n);
            for (int32_t k = lo; k <= hi; ++k) acc += h[static_cast<size_t>(k + half)] * static_cast<double>(in[n - k]);
            filtered[static_cast<size_t>(n)] = static_cast<T>(acc);
        }
        in = filtered.data();
    }
    const float step = static_cast<float>(1.0 / ratio);
    const auto at = [&](int64_t j) { return static_cast<double>(in[std::clamp<int64_t>(j, 0, count - 1)]); };
    for (int32_t i = 0; i < outCount; ++i) {
        // Multiplied out from i rather than summed step by step, so rounding errors do not pile up
        // along the buffer. When doubling the rate the step is 0.5: output 3 lies at 1.5, so m is
        // 1, x is 0.5 and the value falls between in[1] and in[2].
        const long double position = static_cast<long double>(i) * static_cast<long double>(step);
        const long double fl = std::floor(position);
        const int64_t m = static_cast<int64_t>(fl);
        const double x = static_cast<double>(position - fl);
        const double p0 = at(m - 2), p1 = at(m - 1), p2 = at(m), p3 = at(m + 1), p4 = at(m + 2), p5 = at(m + 3);
        // At x = 0 this is p2 exactly. At x = 1 the bracket adds up to 24 * (p3 - p2), and the
        // factor of about 1/24 brings the result to p3, so neighbouring pieces meet.
        const double v =
            p2 + 0.04166666666 * x *
                     (16 * (p3 - p1) + 2 * (p0 - p4) +
                      x * (16 * (p3 + p1) - p0 - 30 * p2 - p4 +
                           x * (66 * p3 - 70 * p2 - 33 * p4 + 39 * p1 + 7 * p5 - 9 * p0 +
                                x * (126 * p2 - 124 * p3 + 61 * p4 - 64 * p1 - 12 * p5 + 13 * p0 +
                                     x * (50 * (p3 - p2) + 25 * (p1 - p4) + 5 * (p5 - p0))))));
        out[i] = static_cast<T>(v);
    }
}

template <typename T, int B>
void korResample<T, B>::resample(korAlignedBuffer& samples, int32_t count, int32_t& newCount) const {
    // Set first, so that each early return below reports 0.
    newCount = 0;
    if (count <= 0 || !samples.data<T>()) return;
    count = std::min(count, samples.size());
    const int32_t n = convertedCount(count);
    if (n <= 0) return;
    // A separate array is needed because convert still reads input around positions that in-place
    // output would have overwritten. It also leaves the samples untouched if growing fails.
    T* temp = new (std::nothrow) T[static_cast<size_t>(n)];
    if (!temp) return;
    convert(samples.data<T>(), count, temp, n);
    if (samples.size() < n && !samples.grow<T>(n)) {
        delete[] temp;
        return;
    }
    std::memcpy(samples.data<T>(), temp, sizeof(T) * static_cast<size_t>(n));
    delete[] temp;
    newCount = n;
}

// The old array is deleted even when nothing can be converted, and samples is then null. The
// caller must not keep another pointer to it and owns the new array.
template <typename T, int B>
int32_t korResample<T, B>::resampleArray(T*& samples, int32_t count) const {
    const int32_t n = (samples && count > 0) ? convertedCount(count) : 0;
    T* out = (n > 0) ? new T[static_cast<size_t>(n)] : nullptr;
    if (out) convert(samples, count, out, n);
    delete[] samples;
    samples = out;
    return n;
}

// The member definitions are in this .cpp, so another type pair needs its own instantiation here
// and an extern declaration in the header.
template class korResample<double, 1>;
template class korResample<float, 0>;
