// Helpers shared by the set-ups of the two valve stage templates.
#pragma once
#include <cmath>
#include <limits>
#include <type_traits>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"
#include "primitives/korModeling/korcTubeSettings.h"

static_assert(korcTubeFlagTrue == KOR_TRUE, "flag value of the settings records");

namespace korcTubeDetail {

// A float field of a settings record as the set-up reads it.
inline double field(const float& v) { return static_cast<double>(sanitizeSample(v)); }

// a / b, or 0 when b is 0 or the quotient is not finite: the set-ups never
// divide by zero, whatever the record holds.
template <typename T>
inline T ratio(T a, T b) {
    if (b == T(0)) return T(0);
    const T q = a / b;
    return std::isfinite(q) ? q : T(0);
}

// 1 / (1/a + 1/b) when both are above 0, else 1.
inline double parallelResistance(double a, double b) {
    if (a > 0.0 && b > 0.0) return 1.0 / (1.0 / a + 1.0 / b);
    return 1.0;
}

// A usable sample rate: anything outside 1 kHz .. 10 MHz (NaN included) counts
// as 44100.
inline float usableRate(float r) {
    if (!(r >= 1000.0f && r <= 1.0e7f)) return 44100.0f;
    return r;
}

// The input axis of a table: finite bounds and a finite, non-zero inverse step.
template <typename Lut>
inline bool soundAxis(const Lut& lut) {
    return std::isfinite(static_cast<double>(lut.lo)) && std::isfinite(static_cast<double>(lut.hi)) &&
           std::isfinite(static_cast<double>(lut.invStep)) && lut.invStep != 0 &&
           std::isfinite(static_cast<double>(lut.slopeLow)) && std::isfinite(static_cast<double>(lut.slopeHigh));
}

// The Koren plate-current curves, evaluated in double and rounded by the
// caller. Constants of 0 make the curve infinite, which a table build treats
// as the end of sampling; nothing here divides by zero.
struct KorenConstants {
    double mu, ex, kg1, kp, kvb;
};

inline KorenConstants koren(const korcTubeSettings& s) {
    return {field(s.mu), field(s.ex), field(s.kg1), field(s.kp), field(s.kvb)};
}

// Triode E1 term; +inf when a constant makes it undefined.
inline double triodeE1(const KorenConstants& c, double ep, double x) {
    const double d = c.kvb + ep * ep;
    if (!(d > 0.0) || c.mu == 0.0 || c.kp == 0.0) return std::numeric_limits<double>::infinity();
    const double s = 1.0 / std::sqrt(d);
    return (ep / c.kp) * std::log(1.0 + std::exp(c.kp * (1.0 / c.mu + x * s)));
}

// Pentode plate current (both stage families).
inline double pentodeCurrent(const KorenConstants& c, double ep, double x) {
    const double es = static_cast<double>(0.95f) * ep;
    if (es == 0.0 || c.mu == 0.0 || c.kp == 0.0 || c.kg1 == 0.0) return std::numeric_limits<double>::infinity();
    const double e1 = (es / c.kp) * std::log(1.0 + std::exp(c.kp * (1.0 / c.mu + x / es)));
    const double at = (c.kvb == 0.0) ? std::copysign(1.5707963267948966, ep) : std::atan(ep / c.kvb);
    const double ip = std::pow(e1, c.ex) / c.kg1 * at;
    return (ip > 0.0 || std::isnan(ip)) ? ip : 0.0;
}

// The constants with which the curve and the set-up formulas make sense.
inline bool usableValve(const KorenConstants& c, double vpp) {
    return c.mu > 0.0 && c.ex > 0.0 && c.kg1 > 0.0 && c.kp > 0.0 && c.kvb >= 0.0 && vpp > 0.0 &&
           std::isfinite(c.mu) && std::isfinite(c.ex) && std::isfinite(c.kg1) && std::isfinite(c.kp) &&
           std::isfinite(c.kvb) && std::isfinite(vpp);
}

// Soft-clip knee over table t of n entries: entries above the level continue
// the curve with an increment that shrinks by c per entry. A run that starts
// at a negative entry does not hold: the next entry above the level starts
// again from its own increment. A run starting at entry 0 takes t[1] - t[0].
template <typename T>
inline void softClip(T* t, int n, T level, T c) {
    bool active = false;
    bool restart = false;
    T d = T(0);
    for (int i = 0; i < n; ++i) {
        const T orig = t[i];
        if (!(orig > level)) continue;
        if (!active || restart) {
            d = (i > 0) ? orig - t[i - 1] : t[1] - t[0];
            active = true;
            restart = orig < T(0);
            d = d * c;
            continue;
        }
        t[i] = t[i - 1] + d;
        d = d * c;
    }
}

// Knee factor from the record's clip softness (0 hard, 1 softest).
inline double kneeFactor(double softness) {
    if (!(softness > 0.0)) softness = 0.0;
    const double k = static_cast<double>(0.99f) / std::log(200.0);
    double m = k * std::log(1.0 + 199.0 * std::sqrt(std::sqrt(softness)));
    if (!(m > 0.0)) m = 0.0;
    if (m > static_cast<double>(0.99f)) m = static_cast<double>(0.99f);
    return std::sqrt(m);
}

// Index of the steepest rising step of a table (first maximum wins) and its
// size; index 0 and -1 when no step rises by more than -1.
template <typename T>
inline int steepestStep(const T* t, int n, T* best) {
    T b = T(-1);
    int j = 0;
    for (int m = 1; m < n; ++m) {
        const T d = t[m] - t[m - 1];
        if (d > b) {
            b = d;
            j = m;
        }
    }
    *best = b;
    return j;
}

// A table the step can read without overflowing: every entry finite and within
// a range no valve circuit comes near.
template <typename T>
inline bool soundTable(const T* t, int n) {
    if (!t) return false;
    for (int i = 0; i < n; ++i) {
        if (!(std::fabs(t[i]) <= T(1e9))) return false;
    }
    return true;
}

// Points every table of a look-up table without storage at a shared silent
// table (all zeros, flat ends), so that a stage whose table allocation failed
// reads silence instead of a null pointer.
template <typename Lut>
inline void pointAtSilence(Lut& lut) {
    using T = std::remove_cv_t<decltype(lut.lo)>;
    lut.silence();
    lut.lo = T(0);
    lut.hi = T(1);
    lut.step = T(1) / T(Lut::kEntries);
    lut.invStep = T(Lut::kEntries);
    lut.slopeLow = lut.slopeHigh = T(0);
}

// A gain the step multiplies by: finite and within +-1e9.
template <typename T>
inline bool soundGain(T g) {
    return std::fabs(g) <= T(1e9);
}

// A grid voltage of the record (bias adjust, forced bias), held to +-1000 V.
inline double gridVolts(const float& v) {
    const double x = field(v);
    return x > 1000.0 ? 1000.0 : (x < -1000.0 ? -1000.0 : x);
}

// A supply voltage, held to 0 .. 100 kV.
inline double supplyVolts(double v) {
    if (!(v > 0.0)) return 0.0;
    return v > 1.0e5 ? 1.0e5 : v;
}

// The output attenuation as a factor, at most +120 dB (a damaged record must
// not turn the stage into an overflow).
inline float attenuationLevel(float attenuationDb) {
    const float db = sanitizeSample(attenuationDb);
    return dbToLinear(db > 120.0f ? 120.0f : db);
}

// A value held to lo .. hi after the record sanitising (subnormal 0,
// infinity and NaN 0.5).
inline float bounded(const float& v, float lo, float hi) {
    const float x = sanitizeSample(v);
    return x < lo ? lo : (x > hi ? hi : x);
}

// The bias shift corner as the sections use it, Hz.
inline float boundedCorner(const float& hz) { return bounded(hz, 0.0f, 1.0e5f); }

// Holds every real field of a stage's copy of its record to the range in
// which a valve circuit has it (with room to spare for every factory and
// tweaked value), so that a damaged record with finite but absurd values (a
// cathode resistor of 1e32 kOhm, say) cannot overflow the curve, the gains
// or the sections. Flags, ids, the character index and the configuration are
// left as they are: the set-ups treat unknown values on their own.
inline void boundToCircuit(korcTubeSettings& s) {
    s.mu = bounded(s.mu, 0.0f, 1000.0f);
    s.ex = bounded(s.ex, 0.0f, 10.0f);
    s.kg1 = bounded(s.kg1, 0.0f, 1.0e6f);
    s.kp = bounded(s.kp, 0.0f, 1.0e5f);
    s.kvb = bounded(s.kvb, 0.0f, 1.0e6f);
    s.couplingFrequency = bounded(s.couplingFrequency, 0.0f, 1.0e5f);
    s.biasVoltage = bounded(s.biasVoltage, -1000.0f, 1000.0f);
    s.secondSupplyFactor = bounded(s.secondSupplyFactor, 0.0f, 4.0f);
    s.vpp = bounded(s.vpp, -1.0e4f, 1.0e4f);
    s.biasAdjust = bounded(s.biasAdjust, -1000.0f, 1000.0f);
    s.classAB = bounded(s.classAB, -10.0f, 10.0f);
    s.decayFactor = bounded(s.decayFactor, -10.0f, 10.0f);
    s.offsetScale = bounded(s.offsetScale, -1.0e4f, 1.0e4f);
    s.dynamicBiasAmount = bounded(s.dynamicBiasAmount, -100.0f, 100.0f);
    s.trebleBoost = bounded(s.trebleBoost, -100.0f, 100.0f);
    s.clipLimit = bounded(s.clipLimit, -100.0f, 100.0f);
    s.clipSoftness = bounded(s.clipSoftness, 0.0f, 1.0f);
    s.cathodeResistor = bounded(s.cathodeResistor, 0.0f, 1000.0f);
    s.cathodeCapacitor = bounded(s.cathodeCapacitor, 0.0f, 1.0e5f);
    s.plateLoad = bounded(s.plateLoad, 0.0f, 1.0e4f);
    s.plateResistance = bounded(s.plateResistance, 0.0f, 1.0e4f);
    s.gridCathodeCapacitance = bounded(s.gridCathodeCapacitance, 0.0f, 1.0e-6f);
    s.gridPlateCapacitance = bounded(s.gridPlateCapacitance, 0.0f, 1.0e-6f);
    s.gridResistor = bounded(s.gridResistor, 0.0f, 1.0e5f);
    s.attenuation = bounded(s.attenuation, korSilentDb, 120.0f);
    s.extraHeadroom = bounded(s.extraHeadroom, -120.0f, 120.0f);
    s.plateGridFeedback = bounded(s.plateGridFeedback, korSilentDb, 120.0f);
    s.biasTimeConstant = boundedCorner(s.biasTimeConstant);
    s.highPassFrequency = bounded(s.highPassFrequency, -1.0f, 1.0e5f);
}

}  // namespace korcTubeDetail
