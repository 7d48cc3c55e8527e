#include "primitives/korModeling/korcSimpleCompressor.h"

#include <cmath>

template <typename T, int B>
void korcSimpleCompressor<T, B>::prepare(T rate, const korcSimpleCompressorSettings& s, bool resetEnvelope) {
    sampleRate = rate;
    if (resetEnvelope) envelope = T(0);
    smoother.setLowPass(rate, T(1), T(0.5f));
    setTimeMs(T(sanitizeSample(s.timeMs)));
    setCurve(s);

    // The static curve over 0..20, then turned into a gain: curve(x) / x.
    if (!gainTable.build(T(0), T(20), *this, false, 0)) {
        ready = false;
        return;
    }
    T* t = gainTable.entries(0);
    for (int j = 0; j < 2048; ++j) {
        const T x = T(j) / gainTable.invStep + gainTable.lo;
        t[j] = (x != T(0)) ? t[j] / x : T(1);
        // A damaged record's curve (a negative amount takes the logarithm
        // below 0) passes the level unchanged where it is not a number.
        if (!std::isfinite(static_cast<double>(t[j]))) t[j] = T(1);
    }
    gainTable.slopeHigh = t[2047] - t[2046];
    gainTable.slopeLow = t[1] - t[0];
    ready = true;
}

template <typename T, int B>
void korcSimpleCompressor<T, B>::setCurve(const korcSimpleCompressorSettings& s) {
    const T k = T(sanitizeSample(s.amount));
    amount = k;
    inverseAmount = (k != T(0)) ? T(1) / k : T(1);
    const float d = sanitizeSample(s.thresholdDb);
    threshold = (d == korcNoLevelDb) ? T(0) : T(std::exp(T(d) / T(8.656f)));
}

template <typename T, int B>
void korcSimpleCompressor<T, B>::setTimeMs(T ms) {
    if (!(ms > T(0))) ms = T(10);  // NaN too
    const T f = T(1000) / ms;
    if (f != smoother.frequency) smoother.setFrequency(f);
}

template class korcSimpleCompressor<float, 0>;
template class korcSimpleCompressor<double, 1>;
