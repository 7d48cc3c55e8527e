// The level laws of the tool modules (meters and the single valve stage):
// a stored level in dB to its gain, a linear level to the dB it reads.
#pragma once
#include <cmath>

#include "modules/frame/korModuleMath.h"

// Gain of a stored level: a NaN or the lowest float mutes; otherwise the
// sanitised level (an infinite one acts as 0.5 dB, a denormal as 0 dB)
// through exp(dB / 8.656), applied at most at korMaxAppliedDb.
template <typename T>
inline T korToolLevelGain(float stored) {
    if (std::isnan(stored)) return T(0);
    return korLevelToGain<T>(static_cast<T>(sanitizeSample(stored)));
}

// A linear level in dB (8.656 ln x, as float32); 0 or less reads the lowest
// float, the level that stands for silence.
template <typename T>
inline float korToolLevelDb(T x) {
    if (!(x > T(0))) return KOR_DB_SILENCE;
    return static_cast<float>(std::log(static_cast<double>(x)) * 4.328 * 2.0);
}
