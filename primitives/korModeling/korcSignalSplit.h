// Potentiometer split stage: a pot with a capacitor (and optionally a second
// resistor) in an amplifier circuit. It holds one filter section whose corner
// follows the wiper and derives the divider values that the module uses to mix
// the filtered and the unfiltered signal. A type-0 stage is used as
// out = h + (in - h) * mix, with h the section's output (tickFirstOrderMix).
//
// Network types:
//   0  high pass 1000 Hz, Q 0.5   setMix: corner and level of the filter, mix
//   1  low pass 1000 Hz, Q 0.5    setMix: corner, gainA, gainB
//   2  no design                  setMix: only isOff
//   3  high pass                  setMix: only isOff
//   4  high pass                  setMix: parallelResistance
//   5  low pass                   setMix: corner (whole pot), mix (the share), gainB
#pragma once

#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"

template <typename T, int B>
class korcSignalSplit {
public:
    korcSignalSplit() = default;
    virtual ~korcSignalSplit() = default;

    // Fixes the components, designs the section by type and applies the wiper.
    void setup(T rate, T potOhms, T farads, T position, T secondOhms, bool logTaper, int32_t networkType);
    // setup with a 1 Mohm pot, a 1 nF capacitor and no second resistor.
    void setupDefault(T rate, T position, bool logTaper, int32_t networkType);
    // Moves the wiper: 0 fully down, 1 fully up.
    void setMix(T position);

    // First-order step of the section blended with the dry input by mix.
    inline T tickFirstOrderMix(T x, int c) {
        const T y = filter.tickFirstOrder(x, c);
        return y + (x - y) * mix;
    }

    // ---- members, in declaration order ----
    korcGenfilter<T, B> filter;
    T sampleRate = T(44100);
    T potResistance = T(1000000);
    T secondResistance = T(-1);
    T capacitance = T(1e-9f);
    T mix = T(0);
    T taper = T(-1);
    int32_t type = 2;
    T gainA = T(0);
    T gainB = T(0);
    bool isOff = false;
    T parallelResistance = T(1);
};

extern template class korcSignalSplit<double, 1>;
extern template class korcSignalSplit<float, 0>;
