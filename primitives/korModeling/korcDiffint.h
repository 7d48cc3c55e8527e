// Leaky integrator and differentiator per channel, with constants normalised
// to a reference rate of 44100 Hz so that models behave alike at every rate.
// Also the plain blocks built around it: the reverb voice's peak detector and
// the noise gate's band block.
#pragma once

#include <cmath>
#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcZine.h"

template <typename T, int B>
class korcDiffint {
public:
    korcDiffint() = default;
    virtual ~korcDiffint() = default;

    // Restarts both channels for a rate; designs the high pass (Q 0.5) and the
    // low pass (Q 0.7) the owners may run around the pair.
    void setup(T rate, T highPassHz, T lowPassHz);

    // acc = (acc + x) * leak; returns acc * 44100 / rate.
    inline T integrate(int c, T x) {
        acc[c] = korFlushTiny((acc[c] + x) * leak);
        return acc[c] * inverseRateRatio;
    }
    // (x - previous x) * rate / 44100.
    inline T differentiate(int c, T x) {
        const T r = (x - prev[c]) * rateRatio;
        prev[c] = x;
        return r;
    }

    // ---- members, in declaration order ----
    T prev[2] = {0, 0};
    T acc[2] = {0, 0};
    T rateRatio = T(1);
    T inverseRateRatio = T(1);
    T leak = T(0.9997);
    T fastLeak = T(0.999);
    T defaultLeak = T(0.9997);
    korcGenfilter<T, B> highPass;
    korcGenfilter<T, B> lowPass;
};

// Peak detector of the reverb channel's voice block.
template <typename T, int B>
struct korcPeakDetector {
    korcDiffint<T, B> diffint;
    korcGenfilter<T, B> filter;
    korcMovingMaximum<T, B> maxima[2];

    // A 50 Hz high pass (Q 0.5), two 100 ms maximum windows and the pair
    // designed for the rate.
    void setup(T rate) {
        const T hz = T(50) < static_cast<T>(0.49f) * rate ? T(50) : static_cast<T>(0.49f) * rate;
        filter.setHighPass(rate, hz, static_cast<T>(0.5f));
        const double n = std::trunc(static_cast<double>(rate) / 10.0);
        const int32_t len = n >= 1.0 && n < 1e7 ? static_cast<int32_t>(n) : 1;
        maxima[0].setLength(len);
        maxima[1].setLength(len);
        diffint.setup(rate, T(220), T(8000));
    }
};

// One frequency band of the noise gate: six values the owner fills in its
// preparation, then three sections.
struct korcNoiseGateBand {
    double value[6] = {0, 0, 0, 0, 0, 0};
    korcGenfilter<double, 1> filter[3];
};

extern template class korcDiffint<double, 1>;
extern template class korcDiffint<float, 0>;
