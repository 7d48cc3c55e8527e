// Potentiometer split stage: set-up and wiper.
#include "primitives/korModeling/korcSignalSplit.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAngular = 6.283f;

template <typename T>
T parallel(T a, T b) {
    return T(1) / (T(1) / a + T(1) / b);
}

template <typename T>
T finiteOr(T v, T fallback) {
    return std::isfinite(static_cast<double>(v)) ? v : fallback;
}

}  // namespace

template <typename T, int B>
void korcSignalSplit<T, B>::setup(T rate, T potOhms, T farads, T position, T secondOhms, bool logTaper,
                                  int32_t networkType) {
    sampleRate = rate;
    potResistance = potOhms;
    capacitance = farads;
    mix = position;
    secondResistance = secondOhms;
    taper = logTaper ? T(0.1f) : T(-1);
    type = networkType;
    switch (networkType) {
        case 0:
        case 3:
        case 4: filter.setHighPass(rate, T(1000), T(0.5)); break;
        case 1:
        case 5: filter.setLowPass(rate, T(1000), T(0.5)); break;
        default: break;
    }
    setMix(mix);
}

template <typename T, int B>
void korcSignalSplit<T, B>::setupDefault(T rate, T position, bool logTaper, int32_t networkType) {
    setup(rate, T(1000000), T(1e-9f), position, T(-1), logTaper, networkType);
}

template <typename T, int B>
void korcSignalSplit<T, B>::setMix(T position) {
    // A wiper position that is not a number counts as fully down.
    T x = std::isnan(static_cast<double>(position)) ? T(0) : position;
    isOff = (x <= T(0.001f));

    T s;
    if (taper > T(0)) {
        x = std::clamp(x, T(0), T(1));
        s = static_cast<T>(std::exp(2.0 * std::log(static_cast<double>(taper)) * (1.0 - static_cast<double>(x))));
    } else {
        s = x;
    }
    const T R = potResistance;
    const T Ra = s * R;
    const T Rb = R - Ra;
    const T R2 = secondResistance;
    const T twoPi = static_cast<T>(kAngular);

    switch (type) {
        case 0: {
            T RbP = Rb;
            if (R2 > T(0)) RbP = (Rb > T(0)) ? parallel(Rb, R2) : T(1);
            T Rx = (Ra > T(0) && RbP > T(0)) ? parallel(Ra, RbP) : T(1);
            Rx = std::max(Rx, T(1));
            const T f = T(1) / (twoPi * Rx * capacitance);
            filter.setFrequency(f);
            const T edge = T(0.9f) * sampleRate * T(0.5);
            if (edge >= f) {
                filter.setLevel(T(1));
            } else {
                filter.setLevel(T(0.9f) * T(0.5) * sampleRate / f);
            }
            // A pot of 0 ohms gives 0 / 0: the wiper then counts as down.
            const T share = finiteOr(Ra / (Ra + RbP), T(0));
            mix = std::clamp(share, T(0), T(1));
            break;
        }
        case 1: {
            const T Rs = Rb + R2;
            const T Rx = (Rs > T(0) && Ra > T(0)) ? parallel(Ra, Rs) : T(1);
            const T f = T(1) / (twoPi * Rx * capacitance);
            filter.setFrequency(f);
            // With the wiper within the second resistor's (negative) value of the
            // top the divider degenerates: the lower branch then passes nothing.
            const T da = Ra + Rb + R2;
            const T db = Rb + R2;
            gainA = (da > T(0)) ? finiteOr(Ra / da, T(0)) : T(0);
            gainB = (db > T(0)) ? finiteOr(Rb / db, T(0)) : T(0);
            break;
        }
        case 4:
            parallelResistance = (Ra > T(0) && R2 > T(0)) ? parallel(Ra, R2) : T(1);
            break;
        case 5: {
            const T f = T(1) / (twoPi * R * capacitance);
            filter.setFrequency(f);
            // The blend takes the share itself: the filtered part gives way
            // to the dry input as the wiper rises.
            mix = std::clamp(s, T(0), T(1));
            gainB = T(1) - s;
            break;
        }
        default: break;
    }
}

template class korcSignalSplit<double, 1>;
template class korcSignalSplit<float, 0>;
