// Phaser stage: six first-order all-pass sections in a feedback loop whose
// common coefficient comes from a sweep curve tabulated over one oscillator
// period, an optional delay inside the loop, a filter section on the wet
// path and a wet/dry blend. One class serves the static use (the ambience
// effect reads the table at a fixed point per channel) and the swept use
// (the phaser pedal runs the oscillator).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"

// Stored record (104 bytes, 26 four-byte words, little-endian):
//   0  float32 minFrequency   4 float32 maxFrequency   8 float32 lfoRate
//   12 float32 feedback (0..9.5, tenths)   16 float32 depth (0..10, tenths of wet)
//   20 float32 stereoPhase (10 = a quarter turn)   24 int32 linearSweep (KOR_TRUE = linear)
//   28 int32 sweepShape (0 sine, 1 ramp, other flat)   32 float32 delayMs
//   36 korcFilterSettings filter (20 bytes)   56 twelve reserved words
struct korcPhaserSettings {
    float minFrequency = 0.0f;
    float maxFrequency = 0.0f;
    float lfoRate = 0.0f;
    float feedback = 0.0f;
    float depth = 0.0f;
    float stereoPhase = 0.0f;
    int32_t linearSweep = 0;
    int32_t sweepShape = 0;
    float delayMs = 0.0f;
    korcFilterSettings filter;
    int32_t reserved[12] = {};

    // The stage's own defaults: 100..1000 Hz, 1 Hz, feedback 1, depth 1, stereo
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
    // One oscillator turn: the single-precision 2 pi, widened.
    static constexpr double kTurn = 6.283185f;

    korcPhaser() = default;
    korcPhaser(const korcPhaser&) = delete;
    korcPhaser& operator=(const korcPhaser&) = delete;
    ~korcPhaser();

    // The sweep curve (sweepBuilding set): the all-pass coefficient (1 - e) / (1 + e)
    // for a corner e moving between the sweep limits; otherwise sin(x / 2).
    T transfer(T x) override;

    // Sets the loop delay: 0 or less (or not a number) removes the lines,
    // otherwise one-second lines at the current rate get a delay of
    // min(ms, 1000) ms, at least one sample. Returns the delay in samples.
    int32_t setDelayMs(T ms);

    // Applies a whole record at a sample rate: oscillator phases and the loop
    // memory cleared (the all-pass and filter states kept), delay, sweep
    // limits, channel 1's phase offset, law and shape, oscillator increment,
    // filter, feedback (held to +-9.5 tenths) and blend; then both tables.
    void prepare(T rate, const korcPhaserSettings& record);
    // Channel 1's oscillator phase behind channel 0's by a stereo width
    // (10 = a quarter turn), in 0..2 pi.
    void setStereoPhase(T width);
    // The loop gain of a stored feedback (held to +-9.5, in tenths) and the
    // oscillator's step per sample for a stored rate (held to 0..100 Hz).
    static T heldFeedback(T stored);
    T heldIncrement(T hz) const;
    // Sweep limits (held to 1 Hz .. 100 kHz) and law; rebuild refills the
    // tables at once.
    void setMinFrequency(T hz, bool rebuild);
    void setMaxFrequency(T hz, bool rebuild);
    void setLinear(bool linear, bool rebuild);
    // The wet-path filter's gain in dB; a value outside -1000..1000 (or not
    // a number) counts as 0 dB, and one beyond +-60 dB is designed at +-60
    // (as every stored filter record is); an unchanged gain does nothing.
    void setFilterGain(T dB) {
        if (!(dB >= T(-1000) && dB <= T(1000))) dB = T(0);
        filter.setGain(std::clamp(dB, T(-60), T(60)));
    }
    // Refills sweepTable (1024 entries) and auxTable (128) over 0..2 pi.
    void rebuildTables();
    // The sweep's coefficient at a phase (0..2 pi) from the sweep itself,
    // as sweepTable holds it at its points: what an owner reads while an
    // end of the sweep moves, before the table is refilled.
    T sweepAt(T phase) const {
        const double x = static_cast<double>(phase);
        double w = shape == 0 ? (std::sin(x) + 1.0) / 2.0 : (shape == 1 ? x / kTurn : 0.0);
        if (!linear) w = w * w;
        const double e = static_cast<double>(minNorm) + w * (static_cast<double>(maxNorm) - static_cast<double>(minNorm));
        return static_cast<T>((1.0 - e) / (1.0 + e));
    }

    // One sample of channel 0 or 1 through the stage, as the ambience effect
    // runs it: coefficient read at a fixed position per channel.
    inline T tick(T x, int c) {
        const T a = sweepTable.lookup(c == 0 ? static_cast<T>(2.35f) : static_cast<T>(3.95f), 0);
        T v = x - feedbackGain * lastOutput[c];
        korcDelayline<T, B>* line = (c == 0) ? delayA : delayB;
        if (line) v = line->tick(v);
        for (int k = 0; k < 6; ++k) {
            T& s = stageState[k][c];
            const T y = korFlushTiny(s - a * v);
            s = korFlushTiny(v + a * y);
            v = y;
        }
        lastOutput[c] = v;
        const T z = filter.tickBiquad(v, c);
        return wetGain * z + dryGain * x;
    }

    // ---- members, in declaration order ----
    T sampleRate = T(-1);
    korcDelayline<T, B>* delayA = nullptr;
    korcDelayline<T, B>* delayB = nullptr;
    korcPhaserSettings settings = korcPhaserSettings::defaults();
    korcAutoLut<1024, 1, T, B> sweepTable;
    korcAutoLut<128, 1, T, B> auxTable;
    T lfoIncrement = T(0);
    T lfoPhase[2] = {T(0), T(0)};
    T stageState[6][2] = {};
    T minNorm = T(0);
    T maxNorm = T(0);
    T feedbackGain = T(0);
    T spareValue = T(0);
    T lastOutput[2] = {T(0), T(0)};
    T wetGain = T(0);
    T dryGain = T(1);
    bool sweepBuilding = false;
    int32_t shape = 0;
    bool linear = true;
    korcGenfilter<T, B> filter;
    int32_t spareInt = 0;
};

extern template class korcPhaser<double, 1>;
extern template class korcPhaser<float, 0>;
