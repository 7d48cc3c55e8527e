#include "primitives/korModeling/korcPresence.h"

#include <algorithm>
#include <cmath>

namespace {
template <typename T>
T clamp01(T v, T nanValue) {
    if (std::isnan(v)) return nanValue;
    return std::min(T(1), std::max(T(0), v));
}
template <typename T>
T parallel(T a, T b) {
    return (a > T(0) && b > T(0)) ? T(1) / (T(1) / a + T(1) / b) : T(1);
}
template <typename T>
T ratioDb(T k) {
    return (k > T(0)) ? T(8.656f) * std::log(k) : T(korSilentDb);
}
}  // namespace

template <typename T, int B>
void korcPresence<T, B>::recompute() {
    const T minV = T(1e-12f);
    const T twoPi = T(6.283185f);

    const T t1 = clamp01(T(1) - presenceKnob / T(10), T(0));
    const T m1 = std::exp(T(2) * std::log(T(0.15f)) * (T(1) - t1));
    const T Rp = (T(1) - (T(1) - m1)) * presencePot;
    const T A = (r1 > T(0) && Rp > T(0)) ? parallel(Rp, r1) : T(1);
    const T Bv = (r1 > T(0) && presencePot > T(0)) ? parallel(presencePot, r1) : T(1);
    const T g1 = ratioDb(A / Bv);
    const T f1 = T(1) / (std::max(r1, minV) * std::max(c1, minV) * twoPi);
    presenceFilter.setLowPassGain(sampleRate, f1, g1, T(0.5f));

    const T t2 = clamp01(resonanceKnob / T(10), T(1));
    const T m2 = std::exp(T(2) * std::log(T(0.05f)) * (T(1) - t2));
    const T Rq = m2 * resonancePot;
    const T Ra = A + r2;
    const T Rb = parallel(Ra, Rq);
    const T g2 = ratioDb(Ra / (Rq + Ra));
    T f2 = T(1) / (std::max(Rb, minV) * std::max(c2, minV) * twoPi);
    if (!(f2 < T(0.49) * sampleRate)) f2 = T(0.49) * sampleRate;
    resonanceFilter.setHighPassGain(sampleRate, f2, g2, T(0.5f));
}

template class korcPresence<float, 0>;
template class korcPresence<double, 1>;
