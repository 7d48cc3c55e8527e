// Generic filter section: construction, setters and the design by kind.
#include "primitives/korModeling/korcGenfilter.h"

#include <algorithm>
#include <complex>
#include <limits>

#include "primitives/sessionlog/korBytes.h"

namespace {

// Design constants are single-precision values, widened in the double
// instances.
constexpr double kQFloor = 0.05f;
constexpr double kCeilFactor = 0.49f;
constexpr double kShelfLow = 0.5f;
constexpr double kShelfHigh = 1.9f;
constexpr double kAngular = 6.283f;
constexpr double kDbDivisor = 8.656f;
constexpr double kLowPassZero = 0.12f;
constexpr double kRateLowPassQ = 0.7f;
// Lowest corner the design uses: a corner at or below 0 Hz is designed here,
// so that no pole lands on the unit circle and no shelf divides by zero.
constexpr double kMinHz = 0.01;
// The first-order shelves hold their gain to this range, so that the linear
// values stay finite in single precision.
constexpr double kFirstOrderGainLimit = 300.0;

inline double linDb(double dB) {
    if (dB == static_cast<double>(korSilentDb)) return 0.0;
    return std::exp(dB / kDbDivisor);
}

inline bool isShelfLimitedKind(int k) {
    return k == 2 || k == 3 || k == 8 || k == 9 || k == 10 || k == 11;
}

inline double holdShelf(double v) {
    if (v >= kShelfHigh) v = kShelfHigh;
    if (!(v >= kShelfLow)) v = kShelfLow;  // also a NaN
    return v;
}

// 1 - exp(-w) without cancellation for tiny w.
inline double oneMinusExpNeg(double w) { return -std::expm1(-w); }

}  // namespace

void korcFilterSettings::store(void* out) const {
    uint8_t* b = static_cast<uint8_t*>(out);
    korPutLE<float>(b + 0, frequency);
    korPutLE<float>(b + 4, gain);
    korPutLE<float>(b + 8, Q);
    korPutLE<float>(b + 12, levelDb);
    korPutLE<int32_t>(b + 16, kind);
}

bool korcFilterSettings::load(const void* in, size_t size) {
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    frequency = korGetLE<float>(b + 0);
    gain = korGetLE<float>(b + 4);
    Q = korGetLE<float>(b + 8);
    levelDb = korGetLE<float>(b + 12);
    kind = korGetLE<int32_t>(b + 16);
    return true;
}

template <typename T, int B>
korcGenfilter<T, B>::korcGenfilter() {
    initDefaults(1, T(44100));
}

template <typename T, int B>
korcGenfilter<T, B>::korcGenfilter(int kindCode, T rate) {
    initDefaults(kindCode, rate);
}

template <typename T, int B>
korcGenfilter<T, B>::~korcGenfilter() = default;

template <typename T, int B>
void korcGenfilter<T, B>::initDefaults(int kindCode, T rate) {
    kind = kindCode;
    sampleRate = rate;
    Q = T(1);
    slope = T(1);
    gain = T(0);
    level = T(1);
    gainTerm = T(0);
    switch (kindCode) {
        case 1: frequency = T(600); break;
        case 2:
        case 8: frequency = T(160); break;
        case 3:
        case 9: frequency = T(12000); break;
        default: frequency = T(1000); break;
    }
    clearState();
    bValid = false;
    bDesigned = false;
    design();
}

// ---- setters that redesign on change ----

template <typename T, int B>
void korcGenfilter<T, B>::setType(int kindCode) {
    if (kindCode == kind) return;
    kind = kindCode;
    bValid = false;
    design();
}

template <typename T, int B>
void korcGenfilter<T, B>::setSampleRate(T rate) {
    if (std::isnan(rate) || rate == sampleRate) return;
    sampleRate = rate;
    bValid = false;
    design();
}

template <typename T, int B>
void korcGenfilter<T, B>::setFrequency(T hz) {
    if (std::isnan(hz) || hz == frequency) return;
    frequency = hz;
    bValid = false;
    design();
}

template <typename T, int B>
void korcGenfilter<T, B>::setGain(T dB) {
    if (std::isnan(dB) || dB == gain) return;
    gain = dB;
    bValid = false;
    design();
}

template <typename T, int B>
void korcGenfilter<T, B>::setQ(T q) {
    if (std::isnan(q) || q == Q) return;
    Q = q;
    slope = q;
    bValid = false;
    design();
}

template <typename T, int B>
void korcGenfilter<T, B>::setLevel(T linear) {
    if (std::isnan(linear) || linear == level) return;
    level = linear;
    bValid = false;
    design();
}

template <typename T, int B>
void korcGenfilter<T, B>::setLevelDb(T dB) {
    if (std::isnan(dB)) return;
    const T converted = static_cast<T>(linDb(static_cast<double>(dB)));
    if (converted == level) return;
    level = converted;
    bValid = false;
    design();
}

// ---- setters of a fixed kind ----

template <typename T, int B>
bool korcGenfilter<T, B>::setPeaking(T rate, T hz, T dB, T q) {
    sampleRate = rate; frequency = hz; gain = dB; level = T(1); Q = q; slope = q; kind = 1;
    bValid = false;
    design();
    return true;
}

template <typename T, int B>
bool korcGenfilter<T, B>::setLowShelf(T rate, T hz, T dB, T slopeValue) {
    sampleRate = rate; frequency = hz; gain = dB; level = T(1); Q = slopeValue; slope = slopeValue; kind = 2;
    bValid = false;
    design();
    return true;
}

template <typename T, int B>
bool korcGenfilter<T, B>::setHighShelf(T rate, T hz, T dB, T slopeValue) {
    sampleRate = rate; frequency = hz; gain = dB; level = T(1); Q = slopeValue; slope = slopeValue; kind = 3;
    bValid = false;
    design();
    return true;
}

template <typename T, int B>
bool korcGenfilter<T, B>::setLowPass(T rate, T hz, T q) {
    sampleRate = rate; frequency = hz; gain = T(0); level = T(1); Q = q; slope = q; kind = 4;
    bValid = false;
    design();
    return true;
}

template <typename T, int B>
bool korcGenfilter<T, B>::setHighPass(T rate, T hz, T q) {
    sampleRate = rate; frequency = hz; gain = T(0); level = T(1); Q = q; slope = q; kind = 5;
    bValid = false;
    design();
    return true;
}

template <typename T, int B>
bool korcGenfilter<T, B>::setLowShelfCentred(T rate, T hz, T dB, T slopeValue) {
    sampleRate = rate; frequency = hz; gain = dB; level = T(1); Q = slopeValue; slope = slopeValue; kind = 8;
    bValid = false;
    design();
    return true;
}

template <typename T, int B>
bool korcGenfilter<T, B>::setHighShelfCentred(T rate, T hz, T dB, T slopeValue) {
    sampleRate = rate; frequency = hz; gain = dB; level = T(1); Q = slopeValue; slope = slopeValue; kind = 9;
    bValid = false;
    design();
    return true;
}

template <typename T, int B>
void korcGenfilter<T, B>::setRateLowPass(T rate) {
    sampleRate = rate;
    frequency = rate * T(0.5) * T(0.75);
    gain = T(0); level = T(1);
    Q = static_cast<T>(kRateLowPassQ); slope = static_cast<T>(kRateLowPassQ);
    kind = 4;
    bValid = false;
    design();
}

template <typename T, int B>
void korcGenfilter<T, B>::setBandPass(T rate, T hz, T q) {
    sampleRate = rate; frequency = hz; gain = T(0); level = T(1); Q = q; slope = q; kind = 7;
    bValid = false;
    design();
}

template <typename T, int B>
void korcGenfilter<T, B>::setHighPassGain(T rate, T hz, T dB, T q) {
    sampleRate = rate; frequency = hz; gain = dB; level = T(1); Q = q; slope = q; kind = 11;
    bValid = false;
    design();
}

template <typename T, int B>
int korcGenfilter<T, B>::setLowPassGain(T rate, T hz, T dB, T q) {
    sampleRate = rate; frequency = hz; gain = dB; level = T(1); Q = q; slope = q; kind = 10;
    bValid = false;
    design();
    return 1;
}

template <typename T, int B>
bool korcGenfilter<T, B>::setFlat(bool mute) {
    kind = 2;
    sampleRate = T(44100);
    frequency = T(1000);
    gain = T(0);
    Q = T(0.5);
    slope = T(0.5);
    level = mute ? T(0) : T(1);
    bValid = false;
    design();
    return true;
}

template <typename T, int B>
void korcGenfilter<T, B>::setStruct(const korcFilterSettings& s) {
    if (s.kind == 0) {
        setFlat(false);
        return;
    }
    gain = static_cast<T>(sanitizeSample(s.gain));
    frequency = static_cast<T>(sanitizeSample(s.frequency));
    const float levelDbValue = sanitizeSample(s.levelDb);
    if (levelDbValue == korSilentDb) {
        level = T(0);
    } else {
        // A stored level is held below +300 dB so that it stays finite.
        level = static_cast<T>(linDb(std::min(static_cast<double>(levelDbValue), kFirstOrderGainLimit)));
    }
    const T q = static_cast<T>(sanitizeSample(s.Q));
    Q = q;
    slope = q;
    kind = s.kind;
    bValid = false;
    design();
}

// ---- design ----

template <typename T, int B>
void korcGenfilter<T, B>::design() {
    // 1. Q floor (a NaN Q also takes it).
    if (!(static_cast<double>(Q) > kQFloor)) Q = static_cast<T>(kQFloor);

    // 2. The first-order set starts as the pass-through.
    p = T(0);
    J = T(1);
    K = T(0);

    // A rate that is not a positive number designs as 44100 Hz.
    double fs = static_cast<double>(sampleRate);
    if (!(fs > 0.0) || !std::isfinite(fs)) fs = 44100.0;

    // 3. Frequency ceiling (a NaN frequency also takes it), then the floor.
    {
        const T ceilT = static_cast<T>(kCeilFactor) * static_cast<T>(fs);
        if (!(frequency < ceilT)) frequency = ceilT;
        if (!(static_cast<double>(frequency) >= kMinHz)) frequency = static_cast<T>(kMinHz);
    }
    const double f = static_cast<double>(frequency);

    // 4. Q used for alpha, and the slope, for the shelves and kinds 10, 11.
    double qd = static_cast<double>(Q);
    if (isShelfLimitedKind(kind)) {
        qd = holdShelf(qd);
        slope = static_cast<T>(holdShelf(static_cast<double>(slope)));
    }
    const double s = static_cast<double>(slope);

    // 5., 6. Second-order amplitude from the gain within +-1000 dB.
    const double g = static_cast<double>(gain);
    const double gq = (g >= -1000.0 && g <= 1000.0) ? g : 0.0;
    const double A = std::sqrt(std::pow(10.0, gq / 20.0));
    amplitude = static_cast<T>(A);

    // 7., 8., 9.
    const double w = kAngular * f / fs;
    const double sn = std::sin(w);
    const double cs = std::cos(w);
    const double al = sn / (2.0 * qd);
    double r = (A * A + 1.0) / s - (A - 1.0) * (A - 1.0);
    if (!(r > 0.0)) r = 0.0;
    const double be = std::sqrt(r);
    w0 = static_cast<T>(w);
    sinW0 = static_cast<T>(sn);
    cosW0 = static_cast<T>(cs);
    alpha = static_cast<T>(al);
    beta = static_cast<T>(be);

    // 10. Coefficients by kind.
    const double L = static_cast<double>(level);
    double c0, c1, c2, e0, e1, e2;
    double fp = 0.0, fz = 0.0;  // first-order shelf pole and zero frequencies
    bool shelf1 = false;
    double shelfNumerator = 1.0;  // the J factor beside (1 - p) / (1 - z)
    double g1 = std::isnan(g) ? 0.0 : std::clamp(g, -kFirstOrderGainLimit, kFirstOrderGainLimit);
    switch (kind) {
        case 1:
            c0 = 1.0 + al * A; c1 = -2.0 * cs; c2 = 1.0 - al * A;
            e0 = 1.0 + al / A; e1 = -2.0 * cs; e2 = 1.0 - al / A;
            break;
        case 2:
        case 8:
            c0 = A * ((A + 1.0) - (A - 1.0) * cs + be * sn);
            c1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cs);
            c2 = A * ((A + 1.0) - (A - 1.0) * cs - be * sn);
            e0 = (A + 1.0) + (A - 1.0) * cs + be * sn;
            e1 = -2.0 * ((A - 1.0) + (A + 1.0) * cs);
            e2 = (A + 1.0) + (A - 1.0) * cs - be * sn;
            shelf1 = true;
            if (kind == 2) {
                const double M = linDb(-g1);
                if (g1 >= 0.0) { fp = f; fz = f / M; } else { fp = f * M; fz = f; }
                shelfNumerator = L / M;
            } else {
                const double h = linDb(-g1 / 2.0);
                fp = f * h; fz = f / h;
                shelfNumerator = L / (h * h);
            }
            break;
        case 3:
        case 9:
            c0 = A * ((A + 1.0) + (A - 1.0) * cs + be * sn);
            c1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cs);
            c2 = A * ((A + 1.0) + (A - 1.0) * cs - be * sn);
            e0 = (A + 1.0) - (A - 1.0) * cs + be * sn;
            e1 = 2.0 * ((A - 1.0) - (A + 1.0) * cs);
            e2 = (A + 1.0) - (A - 1.0) * cs - be * sn;
            shelf1 = true;
            if (kind == 3) {
                const double c = linDb(g1);
                if (g1 >= 0.0) { fp = f; fz = f / c; } else { fp = f * c; fz = f; }
            } else {
                const double h = linDb(g1 / 2.0);
                fp = f * h; fz = f / h;
            }
            shelfNumerator = L;
            break;
        case 4:
        case 10: {
            c0 = (1.0 - cs) / 2.0; c1 = 1.0 - cs; c2 = (1.0 - cs) / 2.0;
            e0 = 1.0 + al; e1 = -2.0 * cs; e2 = 1.0 - al;
            // From the pole as stored, so that the gain at 0 Hz is the level.
            p = static_cast<T>(std::exp(-w));
            const double j = (1.0 - static_cast<double>(p)) * L / (1.0 + kLowPassZero);
            J = static_cast<T>(j);
            K = static_cast<T>(kLowPassZero * j);
            break;
        }
        case 5:
        case 11: {
            c0 = (1.0 + cs) / 2.0; c1 = -(1.0 + cs); c2 = (1.0 + cs) / 2.0;
            e0 = 1.0 + al; e1 = -2.0 * cs; e2 = 1.0 - al;
            p = static_cast<T>(std::exp(-w));
            const double j = (1.0 + static_cast<double>(p)) * L / 2.0;
            J = static_cast<T>(j);
            K = static_cast<T>(-j);
            break;
        }
        case 6:
            c0 = 1.0; c1 = -2.0 * cs; c2 = 1.0;
            e0 = 1.0 + al; e1 = -2.0 * cs; e2 = 1.0 - al;
            break;
        case 7:
            c0 = al; c1 = 0.0; c2 = -al;
            e0 = 1.0 + al; e1 = -2.0 * cs; e2 = 1.0 - al;
            break;
        default:
            // Not a kind: coefficients and both sets keep their values.
            return;
    }

    if (shelf1) {
        // Corners held to the design's floor keep the pole inside the unit
        // circle and 1 - z away from zero.
        fp = std::max(fp, kMinHz);
        fz = std::max(fz, kMinHz);
        if (std::isnan(fp)) fp = kMinHz;
        if (std::isnan(fz)) fz = kMinHz;
        const double wp = kAngular * fp / fs;
        const double wz = kAngular * fz / fs;
        p = static_cast<T>(std::exp(-wp));
        const double zero = std::exp(-wz);
        const double j = (1.0 - static_cast<double>(p)) * shelfNumerator / oneMinusExpNeg(wz);
        J = static_cast<T>(j);
        K = static_cast<T>(-zero * j);
    }
    // A pole rounded onto the unit circle is moved just inside it.
    if (!(p < T(1))) p = T(1) - std::numeric_limits<T>::epsilon();

    if (kind == 10 || kind == 11) gainTerm = static_cast<T>(L * linDb(g));

    b0 = static_cast<T>(c0); b1 = static_cast<T>(c1); b2 = static_cast<T>(c2);
    a0 = static_cast<T>(e0); a1 = static_cast<T>(e1); a2 = static_cast<T>(e2);

    // 11. Normalisation into the design set and the run set.
    T m0 = static_cast<T>(L * c0 / e0);
    T m1 = static_cast<T>(L * c1 / e0);
    T m2 = static_cast<T>(L * c2 / e0);
    // Keep the numerator's symmetry exact after rounding, so that the zeros
    // of the pass and band kinds stay exactly at 0 Hz or half the rate.
    switch (kind) {
        case 4: case 10: m2 = m0; m1 = T(2) * m0; break;
        case 5: case 11: m2 = m0; m1 = T(-2) * m0; break;
        case 6: m2 = m0; break;
        case 7: m2 = -m0; m1 = T(0); break;
        default: break;
    }
    T q1 = static_cast<T>(e1 / e0);
    T q2 = static_cast<T>(e2 / e0);
    // Poles rounded onto or outside the unit circle (corners at or near 0 Hz,
    // very low corners in single precision) are replaced by a real double
    // pole just inside it: stable, and without a resonance of its own.
    {
        const long double l1 = static_cast<long double>(q1);
        const long double l2 = static_cast<long double>(q2);
        if (!(std::fabs(l2) < 1.0L) || !(std::fabs(l1) < 1.0L + l2)) {
            const T r = std::is_same_v<T, float> ? T(1.0 - 0x1p-11) : T(1.0 - 0x1p-26);
            q1 = T(-2) * r;
            q2 = r * r;
        }
    }
    designN0 = n0 = m0;
    designN1 = n1 = m1;
    designN2 = n2 = m2;
    designD1 = d1 = q1;
    designD2 = d2 = q2;

    // 12.
    bDesigned = true;
    bValid = true;
}

template <typename T, int B>
double korcGenfilter<T, B>::biquadMagnitude(double hz) const {
    const double fs = static_cast<double>(sampleRate);
    const double w = 2.0 * M_PI * hz / fs;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = z1 * z1;
    const std::complex<double> num = double(n0) + double(n1) * z1 + double(n2) * z2;
    const std::complex<double> den = 1.0 + double(d1) * z1 + double(d2) * z2;
    return std::abs(num / den);
}

template <typename T, int B>
double korcGenfilter<T, B>::firstOrderMagnitude(double hz) const {
    const double fs = static_cast<double>(sampleRate);
    const double w = 2.0 * M_PI * hz / fs;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> num = double(J) + double(K) * z1;
    const std::complex<double> den = 1.0 - double(p) * z1;
    return std::abs(num / den);
}

template class korcGenfilter<double, 1>;
template class korcGenfilter<double, 0>;
template class korcGenfilter<float, 0>;
