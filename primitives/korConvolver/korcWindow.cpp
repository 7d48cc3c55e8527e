/*
 * Builds a window table by filling it with the amplitude and multiplying a shape into it, then
 * derives the reciprocals and the level-restoring gain from the finished values. The order
 * matters, because both results read the shaped table.
 */
#include "primitives/korConvolver/korcWindow.h"

#include <cmath>
#include <new>

template <typename T>
korcWindow<T>::korcWindow(int32_t N, int32_t kindCode, float amplitude) {
    const int32_t n = N > 0 ? N : 0;
    // A throwing constructor never reaches its own destructor, so both buffers are released here
    // first.
    if (!window.grow<T>(n) || !reciprocal.grow<T>(n)) {
        reciprocal.release();
        window.release();
        throw std::bad_alloc();
    }
    T* w = window.data<T>();
    T* r = reciprocal.data<T>();
    const double a = amplitude;
    for (int32_t i = 0; i < n; ++i) w[i] = static_cast<T>(a);

    constexpr double twoPi = 6.283185307179586;
    const double nm1 = static_cast<double>(static_cast<float>(n - 1));
    switch (kindCode) {
    case 0:
        for (int32_t i = 0; i < n; ++i)
            w[i] = static_cast<T>(static_cast<double>(w[i]) * (0.54 - 0.46 * std::cos(i * twoPi / nm1)));
        break;
    case 1:
        for (int32_t i = 0; i < n; ++i)
            w[i] = static_cast<T>(static_cast<double>(w[i]) * (0.5 - 0.5 * std::cos(i * twoPi / nm1)));
        break;
    case 4: {
        const double k = -std::log(0.01);
        const double nn = static_cast<double>(n);
        // Here j counts back from the block's end: the last value is 0, and the peak, about 1,
        // lies near t = 0.33, a third before the end.
        for (int32_t j = 0; j < n; ++j) {
            const double t = j / nn;
            const double f = 5.0 * t * std::exp(-(static_cast<double>(j) * j) * k / (nn * nn));
            w[n - 1 - j] = static_cast<T>(static_cast<double>(w[n - 1 - j]) * f);
        }
        break;
    }
    case 6: {
        double v = 0.0;
        const double step = 1.0 / (n * 0.5);
        const int32_t half = n / 2;
        // For n = 8 and amplitude 1 the values are 0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25: the
        // block starts at 0 but ends one step above it.
        for (int32_t i = 0; i < n; ++i) {
            w[i] = static_cast<T>(static_cast<double>(w[i]) * v);
            if (i < half)
                v += step;
            else
                v -= step;
        }
        break;
    }
    default:
        break;
    }

    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
        // A zero value gets 1 to avoid dividing by zero, so multiplying by the reciprocal leaves
        // that sample at 0.
        r[i] = (w[i] == T(0)) ? T(1) : static_cast<T>(1.0 / static_cast<double>(w[i]));
        sum += static_cast<double>(w[i]);
    }
    kind = kindCode;
    length = N;
    // The amplitude cancels out, leaving only the shape's loss: the 8-point triangle sums to 4,
    // giving a gain of 2.
    gain = static_cast<T>(static_cast<double>(n) * a / sum);
}

template <typename T>
korcWindow<T>::~korcWindow() {
    reciprocal.release();
    window.release();
}

template class korcWindow<float>;
template class korcWindow<double>;
