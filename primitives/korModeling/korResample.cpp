// Whole-buffer rate conversion.
#include "primitives/korModeling/korResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {
constexpr double kMaxCount = 1 << 28;  // beyond any impulse the convolvers take
}

template <typename T, int B>
int32_t korResample<T, B>::convertedCount(int32_t count) const {
    if (count <= 0) return 0;
    if (equalRates()) return count;
    const double ratio = static_cast<double>(targetRate) / static_cast<double>(sourceRate);
    if (!(ratio > 0.0) || !std::isfinite(ratio)) return 0;
    const double n = std::trunc(static_cast<double>(count) * ratio);
    if (!(n >= 0.0) || n > kMaxCount) return 0;
    return static_cast<int32_t>(n);
}

template <typename T, int B>
void korResample<T, B>::convert(const T* in, int32_t count, T* out, int32_t outCount) const {
    if (equalRates()) {
        std::memcpy(out, in, sizeof(T) * static_cast<size_t>(std::min(count, outCount)));
        return;
    }
    const double ratio = static_cast<double>(targetRate) / static_cast<double>(sourceRate);
    const float step = static_cast<float>(1.0 / ratio);
    const auto at = [&](int64_t j) { return static_cast<double>(in[std::clamp<int64_t>(j, 0, count - 1)]); };
    for (int32_t i = 0; i < outCount; ++i) {
        const long double position = static_cast<long double>(i) * static_cast<long double>(step);
        const long double fl = std::floor(position);
        const int64_t m = static_cast<int64_t>(fl);
        const double x = static_cast<double>(position - fl);
        const double p0 = at(m - 2), p1 = at(m - 1), p2 = at(m), p3 = at(m + 1), p4 = at(m + 2), p5 = at(m + 3);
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
    newCount = 0;
    if (count <= 0 || !samples.data<T>()) return;
    count = std::min(count, samples.size());
    const int32_t n = convertedCount(count);
    if (n <= 0) return;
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

template <typename T, int B>
int32_t korResample<T, B>::resampleArray(T*& samples, int32_t count) const {
    const int32_t n = (samples && count > 0) ? convertedCount(count) : 0;
    T* out = (n > 0) ? new T[static_cast<size_t>(n)] : nullptr;
    if (out) convert(samples, count, out, n);
    delete[] samples;
    samples = out;
    return n;
}

template class korResample<double, 1>;
template class korResample<float, 0>;
