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

    // Static curve: x below the threshold, t + ln(1 + k (x - t)) / k above.
    T transfer(T x) override {
        if (x <= threshold) return x;
        return threshold + inverseAmount * std::log(T(1) + (x - threshold) * amount);
    }

    // Per-sample gain for input x (the owner multiplies x by it).
    inline T gain(T x) {
        T e = std::fabs(x);
        if (e >= T(20)) e = T(20);
        const T s = smoother.tickFirstOrder(e, 0);
        envelope = s;
        return gainTable.lookup(s, 0);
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
