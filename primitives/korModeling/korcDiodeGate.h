// Diode gate: a diode that conducts more as the signal grows, in parallel
// with a tapered potentiometer feeding a capacitor: a first-order low pass
// whose corner and level follow the envelope of a side signal. The set-up
// precomputes one coefficient set per millivolt (0..499 mV); the step only
// follows the envelope, picks a set and filters.
#pragma once

#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"

// Stored record (48 bytes): twelve floats.
struct korcDiodeGateSettings {
    float seriesResistance = 0.0f;   // R1, ohm: parallel to the pot and divider load
    float potResistance = 0.0f;      // R2, ohm
    float control = 0.0f;            // 0..10
    float capacitance = 0.0f;        // farad
    float sideGainDb = 0.0f;
    float attackHz = 0.0f;
    float releaseHz = 0.0f;
    float loadDb = 0.0f;             // applied to R1 where it loads the divider
    float reserved[4] = {0, 0, 0, 0};

    static constexpr size_t kStoredSize = 48;
    // Writes the defaults of the first eight fields and returns the record.
    static korcDiodeGateSettings* setDefaults(korcDiodeGateSettings* out);
    void store(void* out) const;
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcDiodeGateSettings) == 48, "korcDiodeGateSettings is a stored record");

template <typename T>
struct korcFirstOrderSet {
    T p = T(0);  // weight of the previous output
    T J = T(1);  // weight of the input
    T K = T(0);  // weight of the previous input
};

template <typename T, int B>
class korcDiodeGate {
public:
    static constexpr int kSets = 500;

    korcDiodeGate() = default;
    virtual ~korcDiodeGate() = default;

    // Copies the record and the rate and recomputes every coefficient set.
    void setStruct(float rate, const korcDiodeGateSettings* settings);
    // Stores the control (0..10) in the copy and recomputes.
    void setControl(float controlValue);

    // Diode resistance in ohms at a voltage.
    static double diodeResistance(double volts);

    // One sample of channel 0 or 1, with `side` as the control signal.
    inline T tick(T x, T side, int ch) {
        const T e = std::fabs(side * static_cast<T>(sideGain));
        const T v = envelopeFilter.y1[ch];
        const T u = envelopeFilter.x1[ch];
        const korcFirstOrderSet<T>& s = (v >= e) ? releaseCoefficients : attackCoefficients;
        const T env = korFlushTiny(s.J * e + s.K * u + s.p * v);
        envelopeFilter.y1[ch] = env;
        envelopeFilter.x1[ch] = e;
        // Only a number in 0..499 reaches the table: NaN and below 0 read set
        // 0, 500 and more (infinity included) set 499.
        int k;
        if (env >= T(0) && env < T(kSets)) {
            k = static_cast<int>(env);
        } else {
            k = (env >= T(kSets)) ? kSets - 1 : 0;
        }
        selectedSet[ch] = k;
        const korcFirstOrderSet<T>& g = coefficientTable[k];
        const T y = korFlushTiny(g.J * x + g.K * gateFilter.x1[ch] + g.p * gateFilter.y1[ch]);
        gateFilter.y1[ch] = y;
        gateFilter.x1[ch] = x;
        return y;
    }

    // ---- members, in declaration order ----
    korcFirstOrderSet<T> coefficientTable[kSets];
    korcGenfilter<T, B> envelopeFilter;  // its first-order state: envelope and previous side value
    korcFirstOrderSet<T> attackCoefficients;
    korcFirstOrderSet<T> releaseCoefficients;
    korcDiodeGateSettings settings;
    float sampleRate = 44100.0f;
    float sideGain = 0.0f;
    korcGenfilter<T, B> tableFilter;  // designs the table entries
    int32_t selectedSet[2] = {kSets - 1, kSets - 1};
    korcGenfilter<T, B> gateFilter;  // its first-order state: previous input and output
};

extern template class korcDiodeGate<double, 1>;
extern template class korcDiodeGate<float, 0>;
