// Passive tone stack (bass, mid, treble) of a guitar amplifier, modelled as
// at most eight first-order sections recomputed from the three knobs and a
// circuit id out of the circuit catalogue. Each section runs the first-order
// steps of two filter sections: a low pass (filterB) and then a high pass
// (filterA).
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"

// The tone-stack record that modules keep in their stored properties.
// Stored layout: 148 bytes, little-endian.
struct korcTonestackSettings {
    float bass;      // 0..10, 5 is the centre
    float mid;       // 0..10
    float treble;    // 0..10
    float spare1;    // not read by the network
    int32_t circuitId;
    int32_t spareFlag;  // not read by the network
    float spare2;       // not read by the network
    uint8_t reserved[120];

    static constexpr size_t kStoredSize = 148;
    korcTonestackSettings();
    void store(void* out) const;
    // Reads a stored record; false (and nothing changed) when size is short.
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcTonestackSettings) == 148, "korcTonestackSettings is a stored layout");

// One entry of the section table. Resistances in ohms, capacitances in farads.
struct korcTonestackSection {
    float rHighPass;
    float cHighPass;  // > 0 turns the high pass (filterA) on
    float rLowPass;
    float cLowPass;   // > 0 turns the low pass (filterB) on
    float level;      // linear
};

// A pair {x, y} of a measured curve.
struct korTablePair {
    float x;
    float y;
};

// Logarithmic pot law: position clamped to 0..1 (NaN counts as 0), value m at
// mid position: m^(2 (1 - position)).
double logPotTaper(float x, float m);
double logPotTaper30(float x);
double logPotTaper10(float x);
// Reverse logarithmic laws, not clamped.
template <typename T>
T revLogPotTaper1000(T x);
template <typename T>
T revLogPotTaper5(T x);
// Piecewise-linear look-up in a table of n pairs with strictly monotonic x
// (ascending or descending); the ends hold beyond the table.
float interpolateTable(const korTablePair* table, int n, float x);

template <typename T>
void setZeroPoleSection(T zeroHz, T poleHz, T level, korcTonestackSection* entry);

template <typename T, int B>
struct korcTonestackStage {
    korcGenfilter<T, B> filterA;  // high pass
    korcGenfilter<T, B> filterB;  // low pass
    bool bUseA = false;
    bool bUseB = false;

    void design(T sampleRate, const korcTonestackSection* entry);

    // Response of the section to one input sample of one channel.
    inline T response(T u, int channel) {
        if (bUseB) u = filterB.tickFirstOrder(u, channel);
        if (bUseA) u = filterA.tickFirstOrder(u, channel);
        return u;
    }
};

template <typename T, int B>
class korcTonestack {
public:
    korcTonestack();
    virtual ~korcTonestack() = default;

    void setStruct(T rate, const korcTonestackSettings* s);
    void setBass(T value);
    void setMid(T value);
    void setTreble(T value);
    void recompute();

    // One output sample for channel 0 or 1.
    inline T tick(T x, int channel) {
        if (bParallel) {
            if (iSections < 1) return T(0);
            T sum = T(0);
            for (int i = 0; i < iSections; ++i) sum += stages[i].response(x, channel);
            return sum;
        }
        T e = x, s = T(0);
        for (int i = 0; i < iSections; ++i) {
            const T b = stages[i].response(e, channel);
            s += bandGain[i] * b;
            e -= b;
        }
        return s + e * bandGain[4];
    }

    // Section builders used by the circuits (they append at iSections).
    void addNetworkSections(T R1, T RT, T RB, T RM, T C1, T C2, T C3, T R4, T RP, T b, T m, T t);
    void addNetworkSectionsB(T R1, T RT, T RB, T RM, T C1, T C2, T C3, T b, T m, T t);

    int32_t iSections = 0;
    korcTonestackStage<T, B> stages[8];
    korcTonestackSection sections[8];
    T bandGain[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    bool bSwitch = false;
    T sampleRate = T(44100);
    korcTonestackSettings settings;
    bool bParallel = true;
    T rOverride = T(0);

private:
    void buildCircuit(int id, T b, T m, T t, float& outGainDb);
};

// The circuits a user can choose, in the order of the drop-down list.
struct tonestackCircuitRow {
    int32_t id;
    const char* name;
};
int tonestackCircuitCount();
const tonestackCircuitRow& tonestackCircuit(int row);

extern template class korcTonestack<float, 0>;
extern template class korcTonestack<double, 1>;
extern template class korcTonestack<double, 0>;
