// Tremolo: a 256-entry gain table read by a low-frequency oscillator, in
// two modes. Amplitude mode multiplies the signal; its phase runs through the
// falling and the rising half of the table at separately adjustable speeds
// and waits at the crest and the trough. Valve mode turns the oscillator into
// a negative grid bias added in front of a 12AX7-type stage; a second, equal
// stage gets the bias alone, and the difference of the two outputs passes a
// 15 Hz high pass. The valve path runs in double precision in both instances.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcZine.h"

// Stored record (40 bytes, ten little-endian 32-bit fields):
//   0 float speedHz   4 float depth (0..10)   8 float speedUp   12 float speedDown
//   16 float reserved   20 int32 valveMode (KOR_TRUE = valve mode)   24..39 reserved
struct korcTremoloSettings {
    float speedHz = 0.0f;
    float depth = 0.0f;
    float speedUp = 0.0f;
    float speedDown = 0.0f;
    float reserved4 = 0.0f;
    int32_t valveMode = 0;
    float reserved[4] = {0, 0, 0, 0};

    static constexpr size_t kStoredSize = 40;
    void store(void* out) const;
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcTremoloSettings) == 40, "korcTremoloSettings is a stored record");

template <typename T, int B>
class korcTremolo {
public:
    korcTremolo() = default;
    korcTremolo(const korcTremolo&) = delete;
    korcTremolo& operator=(const korcTremolo&) = delete;
    virtual ~korcTremolo() = default;

    // Sets everything up for a rate; restarts both oscillators at phase 0.
    void prepare(T rate, const korcTremoloSettings& settingsRecord);

    // Knob changes between preparations. Speed in Hz (the oscillator's step
    // in table entries per sample); depth 0..10 refills the table to run
    // from 1 - 0.075 x depth to 1; up and down speeds 0..10 set the factors.
    void setSpeed(T hz) {
        const T r = hz * T(256) / sampleRate;
        rate = r == r ? r : T(0);
    }
    void setDepth(T depth) {
        if (!sineReady) {
            sineTable.setShape(T(1), T(0));
            sineReady = true;
        }
        const T d = depth * static_cast<T>(0.75f) * static_cast<T>(0.1f);
        for (int i = 0; i < 256; ++i) gainTable.table[i] = T(1) - d * (T(1) - (sineTable.table[i] + T(1)) * T(0.5));
    }
    void setSpeedUp(T v) { speedUpFactor = v + static_cast<T>(1.1f); }
    void setSpeedDown(T v) { speedDownFactor = v + static_cast<T>(1.1f); }
    void setValveMode(bool on) { valveModeOn = on; }

    // One sample of channel 0 or 1 in the mode the settings chose.
    inline T tick(T x, int ch) { return valveModeOn ? tickValve(x, ch) : tickAmplitude(x, ch); }

    // Valve mode: the oscillator as a negative bias in front of stage 1, the
    // bias alone into stage 2, the difference through the 15 Hz high pass.
    inline T tickValve(T x, int ch) {
        const double g = static_cast<double>(readAt(mainPhase[ch], rate));
        const double bias = (g - 2.0) * static_cast<double>(1.6f);
        const double y1 = stage1.tick(static_cast<double>(x) + bias, 1.0, ch);
        const double y2 = stage2.tick(bias, 1.0, ch);
        return outputFilter.tickFirstOrder(static_cast<T>(y2 - y1), ch);
    }

    // Amplitude mode: the main phase runs the falling half (reference in
    // 64..192) at the down factor and the rising half at the up factor, and
    // waits at the trough (192) or the crest (64) for the reference.
    inline T tickAmplitude(T x, int ch) {
        const T r = korWrapPhase(referencePhase[ch] + rate, 256);
        referencePhase[ch] = r;
        T& m = mainPhase[ch];
        if (windowLow <= r && r <= windowHigh) {
            if (m <= windowHigh) m += rate * speedDownFactor;
        } else if (m <= windowLow || m >= windowHigh) {
            m += rate * speedUpFactor;
        }
        return x * readAt(m, T(0));
    }

    // Plain amplitude step, whatever the mode.
    inline T tickPlain(T x, int ch) { return x * readAt(mainPhase[ch], rate); }

    // Channel synchronisation by the owner: when the block's channel count
    // changes, channel 1 restarts from channel 0's phases.
    void syncChannels(int32_t channels) {
        if (channels == channelCount) return;
        channelCount = channels;
        mainPhase[1] = mainPhase[0];
        referencePhase[1] = referencePhase[0];
    }

    // ---- members, in declaration order ----
    T sampleRate = T(44100);
    korcTremoloSettings settings;
    korcZine<256, T, B> gainTable;
    T mainPhase[2] = {T(0), T(0)};
    T referencePhase[2] = {T(0), T(0)};
    T rate = T(0);
    T speedUpFactor = T(1.1f);
    T speedDownFactor = T(1.1f);
    T windowLow = T(64);
    T windowHigh = T(192);
    int32_t channelCount = 0;
    korcTube3<double, 1> stage1;
    korcTube3<double, 1> stage2;
    bool valveModeOn = false;
    korcGenfilter<T, B> outputFilter;
    korcZine<256, T, B> sineTable;  // the unit sine the depth scales (filled once)
    bool sineReady = false;

private:
    // Advances a phase by `step`, wraps it into [0, 256) (one floor, never a
    // loop; a phase that is not a number restarts at 0), stores it and reads
    // the table with interpolation (entry 255 toward entry 0).
    inline T readAt(T& phase, T step) {
        phase = korWrapPhase(phase + step, 256);
        return gainTable.read(phase);
    }
};

// The set-up is compiled once; the steps are inline.
extern template void korcTremolo<double, 1>::prepare(double, const korcTremoloSettings&);
extern template void korcTremolo<float, 0>::prepare(float, const korcTremoloSettings&);
