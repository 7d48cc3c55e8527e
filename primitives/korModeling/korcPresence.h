// Presence and resonance controls of a valve power amplifier's negative
// feedback loop: two filter sections on the feedback signal. The presence
// section scales the feedback's upper band, the resonance section its lower
// band; less feedback there means more of that band at the output.
#pragma once

#include <type_traits>

#include "primitives/korModeling/korcGenfilter.h"

template <typename T, int B>
class korcPresence {
public:
    korcPresence() = default;
    virtual ~korcPresence() = default;

    // Designs both sections from the fields below (always, changed or not);
    // the per-channel state of both sections is kept.
    void recompute();

    // One feedback sample of channel 0 or 1.
    // Each section's output blended with its input by its gain term,
    // y + (x - y) g; the single-precision engine sums it as y (1 - g) + x g
    // in the short form of korcGenfilter::tickFirstOrderBlend (the feedback
    // loop waits for this every sample), which differs by rounding only.
    inline T tick(T x, int channel) {
        if constexpr (std::is_same_v<T, float>) {
            const T g1 = presenceFilter.gainTerm, g2 = resonanceFilter.gainTerm;
            const T u = presenceFilter.tickFirstOrderBlend(x, T(1) - g1, g1, channel);
            return resonanceFilter.tickFirstOrderBlend(u, T(1) - g2, g2, channel);
        } else {
            const T y = presenceFilter.tickFirstOrder(x, channel);
            const T u = y + (x - y) * presenceFilter.gainTerm;
            const T z = resonanceFilter.tickFirstOrder(u, channel);
            return z + (u - z) * resonanceFilter.gainTerm;
        }
    }

    korcGenfilter<T, B> presenceFilter;
    korcGenfilter<T, B> resonanceFilter;
    // Owner-written values (ohms, farads, knobs 0..10), then recompute().
    T sampleRate = T(44100);
    T r1 = T(0);
    T r2 = T(0);
    T presencePot = T(0);
    T c1 = T(0);
    T resonancePot = T(0);
    T c2 = T(0);
    T presenceKnob = T(0);
    T resonanceKnob = T(0);
};

extern template class korcPresence<float, 0>;
extern template class korcPresence<double, 1>;
