// Phaser stage: six first-order all-pass sections in a feedback loop whose
// common coefficient comes from a sweep curve tabulated over one oscillator
// period, an optional delay inside the loop, a filter section on the wet
// path and a wet/dry blend.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"

// Stored record (104 bytes, 26 four-byte words, little-endian):
//   0  float32 sweepMinimumHz   4 float32 sweepMaximumHz   8 float32 oscillatorRateHz
//   12 float32 feedback (0..9.5, tenths)   16 float32 mix (0..10, tenths of wet)
//   20 float32 stereoPhase (10 = a quarter turn)   24 int32 linearSweep (KOR_TRUE = linear)
//   28 int32 sweepShape (0 sine, 1 ramp, other flat)   32 float32 delayMs
//   36 korcFilterSettings filter (20 bytes)   56 twelve reserved words
struct korcPhaserSettings {
    float sweepMinimumHz = 0.0f;
    float sweepMaximumHz = 0.0f;
    float oscillatorRateHz = 0.0f;
    float feedback = 0.0f;
    float mix = 0.0f;
    float stereoPhase = 0.0f;
    int32_t linearSweep = 0;
    int32_t sweepShape = 0;
    float delayMs = 0.0f;
    korcFilterSettings filter;
    int32_t reserved[12] = {};

    // The stage's own defaults: 100..1000 Hz, 1 Hz, feedback 1, mix 1, stereo
    // phase 0.5, linear sine sweep, no delay, filter 500 Hz 0 dB Q 0.35 kind 3.
    static korcPhaserSettings defaults();
    static constexpr size_t kStoredSize = 104;
    void store(void* out) const;
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcPhaserSettings) == 104, "korcPhaserSettings is a stored record");

template <typename T, int B>
class korcPhaser : public korcLutTransferFunction<T, B> {
public:
    korcPhaser() = default;
    korcPhaser(const korcPhaser&) = delete;
    korcPhaser& operator=(const korcPhaser&) = delete;
    ~korcPhaser();

    // The sweep curve (sweepCurve set): the all-pass coefficient (1 - e) / (1 + e)
    // for a corner e moving between the sweep limits; otherwise sin(x / 2).
    T transfer(T x) override;

    // Sets the loop delay: 0 or less (or not a number) removes the lines,
    // otherwise one-second lines at the current rate get a delay of
    // min(ms, 1000) ms, at least one sample. Returns the delay in samples.
    int32_t setDelayMs(T ms);

    // Applies a whole record at a sample rate and rebuilds both tables.
    void setStruct(T rate, const korcPhaserSettings* record);
    void prepare(T rate, const korcPhaserSettings& record) { setStruct(rate, &record); }
    // Sweep limits and law; rebuild refills the tables at once.
    void setMinFrequency(T hz, bool rebuild);
    void setMaxFrequency(T hz, bool rebuild);
    void setLinear(bool linear, bool rebuild);
    void setFilterGain(T dB) { filter.setGain(dB); }
    // Refills sweepTable (1024 entries) and windowTable (128) over 0..2 pi.
    void rebuildTables();

    // One sample of channel 0 or 1 through the stage, as the ambience effect
    // runs it: coefficient read at a fixed position per channel.
    inline T tick(T x, int c) {
        const T a = sweepTable.lookup(c == 0 ? static_cast<T>(2.35f) : static_cast<T>(3.95f), 0);
        T v = x - feedbackGain * feedbackMemory[c];
        korcDelayline<T, B>* line = (c == 0) ? delayA : delayB;
        if (line) v = line->tick(v);
        for (int k = 0; k < 6; ++k) {
            T& s = stageState[k][c];
            const T y = korFlushTiny(s - a * v);
            s = korFlushTiny(v + a * y);
            v = y;
        }
        feedbackMemory[c] = v;
        const T z = filter.tickBiquad(v, c);
        return wet * z + dry * x;
    }

    // ---- members, in declaration order ----
    T sampleRate = T(-1);
    korcDelayline<T, B>* delayA = nullptr;
    korcDelayline<T, B>* delayB = nullptr;
    korcPhaserSettings settings = korcPhaserSettings::defaults();
    korcAutoLut<1024, 1, T, B> sweepTable;
    korcAutoLut<128, 1, T, B> windowTable;
    T phaseIncrement = T(0);
    T phase[2] = {T(0), T(0)};
    T stageState[6][2] = {};
    T sweepMinimum = T(0);
    T sweepMaximum = T(0);
    T feedbackGain = T(0);
    T spareValue = T(0);
    T feedbackMemory[2] = {T(0), T(0)};
    T wet = T(0);
    T dry = T(1);
    bool sweepCurve = false;
    int32_t sweepShape = 0;
    bool linearSweep = true;
    korcGenfilter<T, B> filter;
    int32_t spareInt = 0;
};

extern template class korcPhaser<double, 1>;
extern template class korcPhaser<float, 0>;
