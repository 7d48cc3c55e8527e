// Small shared functions of the modules: levels, pot tapers, flushing,
// times to samples, index clamps for stored data, delay positioning,
// exclusive channel flags and coefficient-row tables. Header only; no
// allocation except in korCoefficientRows::resize.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcGenfilter.h"

// Highest level a stored dB value is applied with. Stored values are kept as
// set; only their use is held here, far above every control's range, so
// that a damaged record or an automation value of 1e30 dB gives a large but
// finite gain instead of infinity.
inline constexpr double korMaxAppliedDb = 200.0;

// dB to gain with the system's divisor (8.656); the lowest float gives 0,
// values above korMaxAppliedDb are applied as korMaxAppliedDb, a NaN gives 1.
template <typename T>
inline T korLevelToGain(T db) {
    const double d = static_cast<double>(db);
    if (korIsSilenceDb(d)) return T(0);
    if (std::isnan(d)) return T(1);
    return static_cast<T>(std::exp((d < korMaxAppliedDb ? d : korMaxAppliedDb) / KOR_DB_DIVISOR));
}

// Gain to dB with the system's divisor; 0 or less (or NaN) gives the lowest float.
template <typename T>
inline T korGainToLevel(T gain) {
    return korGainToDb(gain);
}

// The share a wiper at `wiper` (0..1, held) takes of a pot on the audio
// taper of korcSignalSplit, 0.1^(2 (1 - w)): what the move of such a pot
// takes in a straight line (its level rather than its position).
inline double korLogPotShare(double wiper) {
    const double w = !(wiper > 0.0) ? 0.0 : (wiper > 1.0 ? 1.0 : wiper);
    return std::exp(2.0 * std::log(0.1) * (1.0 - w));
}

// A frequency's octaves above 1 Hz (below 1 Hz, or NaN, as 1 Hz): what the
// move of a frequency takes in a straight line, so that a filter glides
// through the octaves between two settings alike (`along` of a control row)
// instead of crossing the highest first and the lowest in its last steps,
// where a section redesigned far down at once thumps.
inline double korFrequencyOctaves(float hz) {
    const float f = sanitizeSample(hz);
    return std::log2(f > 1.0f ? static_cast<double>(f) : 1.0);
}
// Its inverse: the frequency `octaves` above 1 Hz (a row's `back`).
inline float korOctavesFrequency(double octaves) { return static_cast<float>(std::exp2(octaves)); }

// A stored value as it is used and read back: denormal 0, infinite or NaN 0.5.
inline float korStored(float v) { return sanitizeSample(v); }

// A stored value as it is used where a damaged record or an automation value
// far outside the control's range must not reach a design: sanitised, then
// held to lo..hi.
inline float korHeld(float stored, float lo, float hi) {
    const float v = sanitizeSample(stored);
    return v < lo ? lo : (v > hi ? hi : v);
}

// Logarithmic pot: position 0..1 (held) to 0..1 along (ratio^p - 1) / (ratio - 1);
// a ratio of 1 or less (or NaN) is a linear pot.
template <typename T>
inline T korPotLog(T position, T ratio) {
    T p = position;
    if (!(p > T(0))) p = T(0);
    if (p > T(1)) p = T(1);
    if (!(ratio > T(1)) || !std::isfinite(static_cast<double>(ratio))) return p;
    return static_cast<T>((std::pow(static_cast<double>(ratio), static_cast<double>(p)) - 1.0) /
                          (static_cast<double>(ratio) - 1.0));
}

// Knob 0..10 (held) to 0..1.
template <typename T>
inline T korPotLinear(T knob) {
    T p = knob * T(0.1);
    if (!(p > T(0))) p = T(0);
    if (p > T(1)) p = T(1);
    return p;
}

// The drive taper T(1) - ln(1 + 5 (1 - knob/10)) / ln 6 (0 at knob 0, 1 at
// knob 10). The knob (sanitised by the caller) is held to 0..10: beyond 12
// the logarithm's argument turns negative (NaN).
template <typename T>
inline T korDriveTaper(double knob) {
    const double k = !(knob > 0.0) ? 0.0 : (knob > 10.0 ? 10.0 : knob);
    return T(1) - static_cast<T>(std::log(1.0 + 5.0 * (1.0 - 0.1 * k)) / std::log(6.0));
}

// Per-sample flush of tiny recursive results: a float whose exponent bits
// are all zero, a double whose exponent field is below 2, becomes 0.
template <typename T>
inline T korFlush(T y) {
    return korFlushTiny(y);
}

// trunc(rate x ms x 0.001) samples, held to -maxSamples..maxSamples; a NaN
// or infinite time (or rate) gives 0.
inline int32_t korMsToSamples(double rate, double ms, int32_t maxSamples) {
    const double n = rate * ms * 0.001;
    if (!std::isfinite(n)) return 0;
    const double bound = static_cast<double>(maxSamples < 0 ? 0 : maxSamples);
    if (n > bound) return static_cast<int32_t>(bound);
    if (n < -bound) return -static_cast<int32_t>(bound);
    return static_cast<int32_t>(n);  // truncates toward zero
}

// An index read from stored data, held to 0..count-1 (0 when count < 1).
inline int32_t korClampIndex(int32_t index, int32_t count) {
    if (count < 1 || index < 0) return 0;
    return index >= count ? count - 1 : index;
}

// A float read from stored data used as an index: truncated and held to
// 0..count-1; NaN gives 0.
inline int32_t korClampIndex(float value, int32_t count) {
    if (!(value > 0.0f)) return 0;
    if (value >= static_cast<float>(count)) return count < 1 ? 0 : count - 1;
    return korClampIndex(static_cast<int32_t>(value), count);
}

// Puts a delay line's read position d samples behind its write position;
// does nothing on an empty line (which passes its input).
template <typename T, int B>
inline void korPositionDelay(korcDelayline<T, B>& line, int32_t d) {
    if (line.length < 1 || !line.buffer) return;
    line.setDelay(d);
}

// Exclusive channel flags: exactly one of `count` stored flags holds
// KOR_TRUE, the others 0. -1 (korChannelNone) selects none.
inline constexpr int32_t korChannelNone = -1;
inline void korSelectChannel(int32_t* flags, int32_t count, int32_t selected) {
    if (!flags) return;
    for (int32_t i = 0; i < count; ++i) flags[i] = (i == selected) ? KOR_TRUE : 0;
}
// The first flag holding KOR_TRUE, or korChannelNone.
inline int32_t korSelectedChannel(const int32_t* flags, int32_t count) {
    if (!flags) return korChannelNone;
    for (int32_t i = 0; i < count; ++i)
        if (flags[i] == KOR_TRUE) return i;
    return korChannelNone;
}

// A table of coefficient rows: Rows rows of Groups x Width values of T,
// owned, allocated once by resize (outside the audio thread). row() holds its
// index to the table, so a step computed from a level can never read past it.
template <typename T, int Width, int Groups = 1>
class korCoefficientRows {
public:
    bool resize(int32_t rows) {
        if (rows == iRows && m_values) return true;
        m_values.reset(new (std::nothrow) T[static_cast<size_t>(rows) * Width * Groups]());
        iRows = m_values ? rows : 0;
        return m_values != nullptr;
    }
    int32_t rows() const { return iRows; }
    // Row `r` (held to the table) of group g.
    T* row(int32_t r, int32_t g = 0) {
        return m_values.get() + (static_cast<size_t>(korClampIndex(r, iRows)) * Groups +
                                 static_cast<size_t>(korClampIndex(g, Groups))) * Width;
    }
    const T* row(int32_t r, int32_t g = 0) const { return const_cast<korCoefficientRows*>(this)->row(r, g); }
    bool empty() const { return !m_values; }

private:
    std::unique_ptr<T[]> m_values;
    int32_t iRows = 0;
};

// A curve given as points with falling keys (keys[0] > keys[1] > ...):
// straight lines between neighbouring points; x at or above the first key
// gives the first value, at or below the last key the last value (a NaN
// gives the last value too). Used for knob-to-frequency and knob-to-gain
// curves of the pedals.
template <typename T>
inline T korFallingCurve(const float* keys, const float* values, int32_t count, T x) {
    if (!keys || !values || count < 1) return T(0);
    if (x >= static_cast<T>(keys[0])) return static_cast<T>(values[0]);
    for (int32_t i = 1; i < count; ++i) {
        const T k = static_cast<T>(keys[i]);
        if (k <= x) {
            const T u = (x - k) / (static_cast<T>(keys[i - 1]) - k);
            return u * static_cast<T>(values[i - 1]) + (T(1) - u) * static_cast<T>(values[i]);
        }
    }
    return static_cast<T>(values[count - 1]);
}
