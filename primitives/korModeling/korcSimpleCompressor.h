// Feed-forward gain computer: the owner rectifies each sample, a one-pole
// low pass smooths it with a time constant, and a 2048-entry gain table read
// at the smoothed level gives the factor for the sample. The table tabulates
// the static curve: linear below the threshold, logarithmic above it.
#pragma once

#include <cmath>
#include <cstdint>

#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"

// The three leading fields of the owner's settings record.
struct korcSimpleCompressorSettings {
    float thresholdDb;  // the lowest float means a threshold of 0
    float amount;       // curvature of the logarithmic part; 0 is a hard limit
    float timeMs;       // smoothing time constant
};
static_assert(sizeof(korcSimpleCompressorSettings) == 12, "three stored 32-bit fields");

template <typename T, int B>
class korcSimpleCompressor : public korcLutTransferFunction<T, B> {
public:
    korcSimpleCompressor() = default;
    virtual ~korcSimpleCompressor() = default;

    void prepare(T rate, const korcSimpleCompressorSettings& s, bool resetEnvelope);
    void setTimeMs(T ms);
    // The threshold and factor of the curve alone, without the table: while
    // a control moves the curve, gainFromCurve reads it from the curve
    // itself, and prepare builds the table once it has landed.
    void setCurve(const korcSimpleCompressorSettings& s);

    // Static curve: x below the threshold, t + ln(1 + k (x - t)) / k above.
    T curve(T x) const {
        if (x <= threshold) return x;
        return threshold + inverseAmount * std::log(T(1) + (x - threshold) * amount);
    }
    T transfer(T x) override { return curve(x); }

    // The curve's gain at a smoothed level s, curve(s) / s, as the table
    // holds it at its points (1 at 0 and where it is not a number).
    T curveGain(T s) const {
        if (!(s > T(0))) return T(1);
        const T g = curve(s) / s;
        return std::isfinite(static_cast<double>(g)) ? g : T(1);
    }

    // The per-sample gain as gain gives it, from the curve itself.
    inline T gainFromCurve(T x) {
        T e = std::fabs(x);
        e = T(20) < e ? T(20) : e;
        const T s = smoother.tickFirstOrder(e, 0);
        envelope = s;
        return curveGain(s);
    }

    // Per-sample gain for input x (the owner multiplies x by it): the
    // smoothed level read from the gain table as gainTable.lookup reads it.
    // The owner's loop may wait on this value sample by sample, so the read
    // takes a short path to the same value: the table starts at 0 (prepare
    // builds it from 0), so the position is s * invStep, s - 0 being s.
    // Trunc: inside the table the fraction is taken as p - trunc(p), which
    // is p - int(p) there, without the round trip through an integer; for a
    // caller in a body built for AVX2 (korcWithAvx2Bodies), where trunc is
    // one instruction (the baseline's trunc is longer than the round trip).
    template <bool Trunc = false>
    inline T gain(T x) {
        T e = std::fabs(x);
        e = T(20) < e ? T(20) : e;  // at 20 or above 20; NaN passes as before
        const T s = smoother.tickFirstOrder(e, 0);
        envelope = s;
        constexpr int n = decltype(gainTable)::kEntries;
        const T* t = gainTable.table[0];
        if (!t) return T(0);
        const T p = s * gainTable.invStep;
        if (p < T(0)) return t[0] + p * gainTable.slopeLow;
        if (p < T(n - 1)) {
            const int i = static_cast<int>(p);
            const T f = Trunc ? p - std::trunc(p) : p - static_cast<T>(i);
            return (T(1) - f) * t[i] + f * t[i + 1];
        }
        return t[n - 1] + (p - T(n - 1)) * gainTable.slopeHigh;
    }

    T envelope = T(0);
    T amount = T(0);
    T inverseAmount = T(1);
    T threshold = T(0);
    T sampleRate = T(44100);
    bool ready = false;
    korcAutoLut<2048, 1, T, B> gainTable;
    korcGenfilter<T, B> smoother;
};

extern template class korcSimpleCompressor<float, 0>;
extern template class korcSimpleCompressor<double, 1>;
