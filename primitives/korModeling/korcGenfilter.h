// Generic filter section: one second-order (biquad) section and a first-order
// section designed beside it from the same parameters, with the signal state
// of two channels (0 and 1).
//
// Owners hold sections by value, choose kind and parameters with the setters
// and run one of the two per-sample steps (tickBiquad or tickFirstOrder) in
// their own sample loops. The two steps share y1/x1, so a section serves one
// form at a time. Setters never touch the signal state; owners that restart a
// section call clearState() (or write the eight state values directly).
//
// Kind codes:
//   1 peaking           first order: pass-through
//   2 low shelf         first order: low shelf, one corner at the frequency
//   3 high shelf        first order: high shelf, one corner at the frequency
//   4 low pass          first order: low pass with a zero at -0.12
//   5 high pass         first order: high pass
//   6 notch             first order: pass-through
//   7 band pass (0 dB)  first order: pass-through
//   8 low shelf (as 2)  first order: low shelf centred on the frequency
//   9 high shelf (as 3) first order: high shelf centred on the frequency
//  10 low pass (as 4, Q held to 0.5..1.9), plus the gain term
//  11 high pass (as 5, Q held to 0.5..1.9), plus the gain term
//  other: not designed (coefficients kept, first order reset to pass-through)
//
// Member names: the normalised run set is n0, n1, n2, d1, d2 (numerator
// already multiplied by the level, d1/d2 = a1/a0, a2/a0; the step subtracts
// d1*y1 + d2*y2); the first-order set is p (pole, added: + p*y1), J (input
// weight) and K (previous-input weight). b0..a2 are the raw coefficients.
//
// Level conventions: dB values become linear factors as exp(dB / 8.656) with
// 8.656 a single-precision constant; -3.4028235e38 dB means silent (0). The
// second-order amplitude is the exception: A = 10^(gain/40).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

// Flags in stored records store 2006 for true and 0 for false.
#ifndef KOR_TRUE
#define KOR_TRUE 2006
#endif

// The most negative single-precision value: stands for "no level at all".
constexpr float korSilentDb = -3.4028235e38f;

// Sanitises one value read from a settings record: a subnormal becomes 0, an
// infinity or a NaN becomes 0.5, every other value (zeros included) passes.
inline float sanitizeSample(const float& value) {
    if (std::isnan(value) || std::isinf(value)) return 0.5f;
    if (std::fpclassify(value) == FP_SUBNORMAL) return 0.0f;
    return value;
}

// Flush of recursive per-sample results: a double whose biased exponent is 0
// or 1 (|y| < 2^-1021), a float whose biased exponent is 0 (|y| < 2^-126),
// becomes +0. Infinities and NaN pass.
template <typename T>
inline T korFlushTiny(T y) {
    // Tested on the exponent bits with a branch: the branch is almost never
    // taken, so the result does not wait for the test. Doubling the bits
    // drops the sign and leaves the exponent on top: exponent 0 or 1 is
    // then below 2 << 53.
    if constexpr (std::is_same_v<T, double>) {
        uint64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        if (__builtin_expect(bits * 2u < (uint64_t(2) << 53), 0)) y = 0.0;
    } else {
        uint32_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        if (__builtin_expect(((bits >> 23) & 0xffu) == 0u, 0)) y = 0.0f;
    }
    return y;
}

// The flush of a section's own recursive state: as korFlushTiny, and a NaN
// or an infinity becomes +0 too, so that a section whose state turns
// non-finite starts again from rest instead of holding it for good. The
// same one test on the exponent bits, almost never taken: with the bits
// doubled (sign dropped, exponent on top) and one exponent step taken off
// (two for double), the flushed exponents wrap round to the top of the
// range and every other one stays below it.
template <typename T>
inline T korFlushState(T y) {
    if constexpr (std::is_same_v<T, double>) {
        uint64_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        if (__builtin_expect(bits * 2u - (uint64_t(2) << 53) >= (uint64_t(0x7fd) << 53), 0)) y = 0.0;
    } else {
        uint32_t bits;
        std::memcpy(&bits, &y, sizeof bits);
        if (__builtin_expect(bits * 2u - 0x01000000u >= 0xfe000000u, 0)) y = 0.0f;
    }
    return y;
}

// One channel's first-order and second-order steps on state held by
// reference: the sections' own steps run through these on their channel's
// state, and an owner that holds one channel's state in locals over a piece
// of samples runs the same arithmetic on those.
namespace korSectionStep {
// y = J x + K x1 + p y1, summed in T (see korcGenfilter::tickFirstOrder).
template <typename T>
inline T firstOrder(T J, T K, T p, T& x1, T& y1, T x) {
    T y = static_cast<T>(J * x + K * x1 + p * y1);
    y = korFlushState(y);
    y1 = y;
    x1 = x;
    return y;
}
// The end of the second-order steps: the output flushed, the history moved
// on (the history may be held in a wider type S: it then holds the values
// rounded to T exactly).
template <typename T, typename S>
inline T store(S& x1, S& x2, S& y1, S& y2, T x, T y) {
    y = korFlushState(y);
    x2 = x1;
    x1 = static_cast<S>(x);
    y2 = y1;
    y1 = static_cast<S>(y);
    return y;
}
// The second-order step with the input's term added last, summed in double
// (see korcGenfilter::tickBiquadInputLast); coefficients C and history S as
// T or already widened.
template <typename T, typename C, typename S>
inline T biquadInputLast(C n0, C n1, C n2, C d1, C d2, S& x1, S& x2, S& y1, S& y2, T x) {
    using A = double;
    const A history = A(n1) * A(x1) + A(n2) * A(x2) - A(d2) * A(y2) - A(d1) * A(y1);
    return store(x1, x2, y1, y2, x, static_cast<T>(history + A(n0) * A(x)));
}
// The second-order step with the previous output's term added last (see
// korcGenfilter::tickBiquad), coefficients and history as above.
template <typename T, typename C, typename S>
inline T biquad(C n0, C n1, C n2, C d1, C d2, S& x1, S& x2, S& y1, S& y2, T x) {
    using A = double;
    const A feedForward = A(n0) * A(x) + A(n1) * A(x1) + A(n2) * A(x2) - A(d2) * A(y2);
    return store(x1, x2, y1, y2, x, static_cast<T>(feedForward - A(d1) * A(y1)));
}
}  // namespace korSectionStep

// One section's settings as modules keep them in their preset blocks.
// Stored layout: 20 bytes, little-endian.
struct korcFilterSettings {
    float frequency = 0.0f;  // Hz
    float gain = 0.0f;       // dB
    float Q = 0.0f;          // also the shelf slope
    float levelDb = 0.0f;    // output level dB; korSilentDb = silent
    int32_t kind = 0;        // 0 = flat (unity), otherwise a kind code

    static constexpr size_t kStoredSize = 20;
    // Writes the stored form (kStoredSize bytes).
    void store(void* out) const;
    // Reads the stored form; returns false (and leaves the record alone)
    // when fewer than kStoredSize bytes are given.
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcFilterSettings) == 20, "korcFilterSettings is a stored record");

// A filter record read from stored data as it is designed: frequency held
// to 1 Hz .. 100 kHz (the design holds it below the rate), gain and level to
// +-60 dB (a silent level stays silent), Q to 0.01..100; NaN and infinite
// values sanitised first. The kind is the design's own business.
inline korcFilterSettings korHeldFilter(const korcFilterSettings& s) {
    auto held = [](float v, float lo, float hi) {
        v = sanitizeSample(v);
        return v < lo ? lo : (v > hi ? hi : v);
    };
    korcFilterSettings h = s;
    h.frequency = held(s.frequency, 1.0f, 100000.0f);
    h.gain = held(s.gain, -60.0f, 60.0f);
    if (sanitizeSample(s.levelDb) != korSilentDb) h.levelDb = held(s.levelDb, -60.0f, 60.0f);
    h.Q = held(s.Q, 0.01f, 100.0f);
    return h;
}

template <typename T, int B>
class korcGenfilter {
public:
    korcGenfilter();
    korcGenfilter(int kindCode, T rate);
    virtual ~korcGenfilter();

    // Setters that redesign only when the value changes (a NaN is ignored).
    void setType(int kindCode);
    void setSampleRate(T rate);
    void setFrequency(T hz);
    void setGain(T dB);
    void setQ(T q);  // Q and slope
    void setLevel(T linear);
    void setLevelDb(T dB);

    // Setters of a fixed kind: store all arguments, level 1, Q and slope from
    // the last argument, and always redesign.
    bool setPeaking(T rate, T hz, T dB, T q);
    bool setLowShelf(T rate, T hz, T dB, T slopeValue);
    bool setHighShelf(T rate, T hz, T dB, T slopeValue);
    bool setLowPass(T rate, T hz, T q);
    bool setHighPass(T rate, T hz, T q);
    bool setLowShelfCentred(T rate, T hz, T dB, T slopeValue);
    bool setHighShelfCentred(T rate, T hz, T dB, T slopeValue);
    void setRateLowPass(T rate);  // kind 4 at 0.375 x rate, Q 0.7
    void setBandPass(T rate, T hz, T q);                // kind 7
    void setHighPassGain(T rate, T hz, T dB, T q);      // kind 11
    int setLowPassGain(T rate, T hz, T dB, T q);        // kind 10

    // Flat section at 44100 Hz: unity, or silent when mute is set.
    bool setFlat(bool mute);
    // Applies a settings record at the sample rate already stored.
    void setStruct(const korcFilterSettings& s);

    // Clears the eight signal-state values.
    void clearState() {
        for (int c = 0; c < 2; ++c) y2[c] = y1[c] = x2[c] = x1[c] = T(0);
    }
    // Sets the signal-state values of both channels that are subnormal
    // (korFlushTiny's rule) to 0; the others stay as they are.
    void flushState() {
        for (int c = 0; c < 2; ++c) {
            x1[c] = korFlushTiny(x1[c]);
            x2[c] = korFlushTiny(x2[c]);
            y1[c] = korFlushTiny(y1[c]);
            y2[c] = korFlushTiny(y2[c]);
        }
    }

    // Second-order step (direct form I on the run set) for channel 0 or 1.
    // The single-precision section sums in double precision (its poles near
    // the unit circle need it); the stored history and the flush
    // (korFlushState) use the value rounded to T. The previous output's term
    // is added last, which keeps the recursion's critical path short.
    inline T tickBiquad(T x, int c) {
        return korSectionStep::biquad(n0, n1, n2, d1, d2, x1[c], x2[c], y1[c], y2[c], x);
    }

    // First-order step: y = J x + K x1 + p y1, for channel 0 or 1, summed in
    // the section's own precision: one pole needs no wider sum, and widening
    // a single-precision section to double and back would only lengthen the
    // recursions the valve stages run through it.
    inline T tickFirstOrder(T x, int c) { return korSectionStep::firstOrder(J, K, p, x1[c], y1[c], x); }
    // The same step under the name some owners use.
    inline T processFirstOrder(T x, int c) { return tickFirstOrder(x, c); }

    // The first-order step's output blended with its input, y a + x b (a
    // section that mixes the filtered and the plain signal), returned while
    // the section runs on as tickFirstOrder. In the single-precision engine
    // the blend is summed as (J a + b) x + a (K x1 + p y1): the new input then
    // passes one product and one sum instead of the section and the blend
    // after it, the form for a section inside a feedback loop that runs
    // sample by sample. The result differs from the plain form by rounding.
    inline T tickFirstOrderBlend(T x, T a, T b, int c) {
        if constexpr (std::is_same_v<T, float>) {
            const T history = K * x1[c] + p * y1[c];
            const T out = (J * a + b) * x + a * history;
            y1[c] = korFlushState(J * x + history);
            x1[c] = x;
            return out;
        } else {
            const T y = tickFirstOrder(x, c);
            return y * a + x * b;
        }
    }

    // The second-order step with the terms of the stored history summed
    // first and the new input's term added last. For sections in a chain that
    // runs sample by sample through a loop (the valve stages): there the input
    // arrives last and is what the next stage waits for, so the input's path
    // is the short one. The same sum in another order (in double): the result
    // differs from tickBiquad's by rounding only. (The first-order step keeps
    // its order: there the input's term and the previous input's cancel
    // first, which keeps a quiet signal riding on a large level whole.)
    inline T tickBiquadInputLast(T x, int c) {
        return korSectionStep::biquadInputLast(n0, n1, n2, d1, d2, x1[c], x2[c], y1[c], y2[c], x);
    }
    // The end of both second-order steps: the output flushed, the history
    // moved on; returns the output.
    inline T storeBiquad(T x, T y, int c) { return korSectionStep::store(x1[c], x2[c], y1[c], y2[c], x, y); }

    // First-order step blended with its input by the gain term (kinds 10 and
    // 11): y + (x - y) * gainTerm. For kind 11 the band above the corner
    // passes and the band below it is scaled by the gain term.
    inline T tickHighPassGain(T x, int c) {
        T y = tickFirstOrder(x, c);
        return y + (x - y) * gainTerm;
    }

    // Magnitude of the designed second-order (run set) and first-order
    // response at a frequency in Hz, for displays and analysis.
    double biquadMagnitude(double hz) const;
    double firstOrderMagnitude(double hz) const;

    // Runs the design for the stored parameters (callers clear bValid first).
    void design();

    // ---- members, in declaration order ----
    bool bValid = false;     // cleared when a redesign starts
    bool bDesigned = false;  // set by every completed design
    T b0 = 0, b1 = 0, b2 = 0, a0 = 1, a1 = 0, a2 = 0;  // raw coefficients
    T sampleRate = 44100;
    T frequency = 600;
    T Q = 1;
    T slope = 1;
    T gain = 0;      // dB
    T level = 1;     // linear
    T gainTerm = 0;  // kinds 10 and 11: level x lin(gain)
    T w0 = 0;
    T sinW0 = 0;
    T cosW0 = 1;
    T alpha = 0;
    T amplitude = 1;
    T beta = 0;
    int32_t kind = 1;
    T designN0 = 1, designN1 = 0, designN2 = 0, designD1 = 0, designD2 = 0;  // design set
    T p = 0;  // first order: pole
    T J = 1;  // first order: input weight
    T K = 0;  // first order: previous-input weight
    T n0 = 1, n1 = 0, n2 = 0, d1 = 0, d2 = 0;  // run set (read by tickBiquad)
    T y2[2] = {0, 0};
    T y1[2] = {0, 0};
    T x2[2] = {0, 0};
    T x1[2] = {0, 0};

private:
    void initDefaults(int kindCode, T rate);
};

// Element of the tone-stack network's array: two sections and their enable
// flags (left to the owner).
template <typename T, int B>
struct korcFilterPair {
    korcGenfilter<T, B> first;
    korcGenfilter<T, B> second;
    bool bFirstEnabled = false;
    bool bSecondEnabled = false;
    korcFilterPair() : first(), second() {}
};

extern template class korcGenfilter<double, 1>;
extern template class korcGenfilter<double, 0>;
extern template class korcGenfilter<float, 0>;
