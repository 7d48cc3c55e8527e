// One channel of the algorithmic reverbs: a voice block (set up by the owning
// modules), a channel low pass and owned comb and all-pass taps, 8 combs and
// 4 all-passes with fixed tunings scaled to the sample rate and a stereo
// spread between the two channels.
#pragma once

#include <cstdint>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcVoice.h"
#include "primitives/korModeling/korcZine.h"

// One reverb tap: equal-length input and output histories with a
// coefficient, run as a feedback comb or as an all-pass.
template <typename T, int B>
class korcAllpass {
public:
    korcAllpass() = default;
    korcAllpass(const korcAllpass&) = delete;
    korcAllpass& operator=(const korcAllpass&) = delete;
    virtual ~korcAllpass() {
        delete[] inputHistory;
        delete[] outputHistory;
    }

    // Allocates both histories (zeroed); false (and an empty tap) on failure.
    bool allocate(int32_t samples);
    // Sets a delay of d samples (1..capacity) in both histories.
    void setDelay(int32_t d);

    // y[n] = x[n-d] + g y[n-d]
    inline T tickComb(T x) {
        const T c = korFlushTiny(gain * outputHistory[outputRead] + inputHistory[inputRead]);
        inputHistory[inputWrite] = x;
        outputHistory[outputWrite] = c;
        advance();
        return c;
    }
    // e = -g x + (1 - g^2) (g y[n-d] + x[n-d])
    inline T tickAllpass(T x) {
        const T e = korFlushTiny(-x * gain + (T(1) - gainSquared) * (gain * outputHistory[outputRead] + inputHistory[inputRead]));
        inputHistory[inputWrite] = x;
        outputHistory[outputWrite] = e;
        advance();
        return e;
    }

    // ---- members, in declaration order ----
    T* inputHistory = nullptr;
    int32_t capacity = 0;
    T* outputHistory = nullptr;
    int32_t inputWrite = 0, inputRead = 0;
    int32_t outputWrite = 0, outputRead = 0;
    T gain = T(0.5);
    T gainSquared = T(0.25);

private:
    inline void advance() {
        if (++inputWrite >= capacity) inputWrite = 0;
        if (++inputRead >= capacity) inputRead = 0;
        if (++outputWrite >= capacity) outputWrite = 0;
        if (++outputRead >= capacity) outputRead = 0;
    }
};

template <typename T, int B>
class korcReverbchannel {
public:
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;
    static const double kCombTuning[kCombs];
    static const double kAllpassTuning[kAllpasses];

    korcReverbchannel();
    korcReverbchannel(const korcReverbchannel&) = delete;
    korcReverbchannel& operator=(const korcReverbchannel&) = delete;
    virtual ~korcReverbchannel();

    // Rebuilds every tap for a rate: amount sets the feedback (0.3 x amount,
    // held to 0.05..0.95), spread shifts alternate taps by 20 x spread x
    // sqrt(rate / 44100) samples. The tails restart from silence.
    void prepare(T rate, T amount, T spread);

    // The tap bank's length curve: a reverb length v (0..3000) gives the
    // feedback 3.33 x 0.3 x ln(1 + v / 3) / ln(1001), held to 0.05..0.95
    // (a value that is not a number gives 0.05).
    static T lengthFeedback(float v);
    // Retunes every tap for a length: the feedback from lengthFeedback, each
    // tap's delay recomputed from the stored rate, spread and base lengths
    // (held to the tap's history) and its coefficients g and g x g. The
    // histories keep their content. Without taps only the feedback is set.
    void retune(float length);

    // One sample of the ambience network the reverb-and-echo and ambience
    // effects run: the input low pass (its channel-0 state), combs 0 to 3
    // in parallel, then all-passes 0 and 1 in series.
    inline T tickAmbience(T x) {
        const T u = channelLowPass.tickBiquad(x, 0);
        T sum = T(0);
        for (int i = 0; i < 4; ++i) {
            if (combTap[i]) sum += combTap[i]->tickComb(u);
        }
        for (int j = 0; j < 2; ++j) {
            if (allpassTap[j]) sum = allpassTap[j]->tickAllpass(sum);
        }
        return sum;
    }

    // One sample of the channel's tap network: combs 0 to 5 on the input,
    // summed, then all-passes 0 to 2 in series. A tap that could not be
    // allocated is skipped.
    inline T tick(T x) {
        T sum = T(0);
        for (int i = 0; i < 6; ++i) {
            if (combTap[i]) sum += combTap[i]->tickComb(x);
        }
        for (int j = 0; j < 3; ++j) {
            if (allpassTap[j]) sum = allpassTap[j]->tickAllpass(sum);
        }
        return sum;
    }

    // One sample of the whole channel: the input low pass, the voice block
    // (its channel-0 state) and the tap network.
    inline T tick(int /*channel*/, T x) {
        const T a = korFlushTiny(channelLowPass.tickBiquad(x, 0));
        return tick(voice.tick(a, 0));
    }

    // Delay of a tap in samples (0 for a missing tap).
    int32_t combDelay(int i) const;
    int32_t allpassDelay(int j) const;

    // ---- members, in declaration order ----
    korcVoice<T, B> voice;
    T feedback = T(0.05f);
    korcGenfilter<T, B> channelLowPass;
    T combLength[kCombs] = {};
    korcAllpass<T, B>* combTap[kCombs] = {};
    T allpassLength[kAllpasses] = {};
    korcAllpass<T, B>* allpassTap[kAllpasses] = {};
    T sampleRate = T(44100);
    T spreadOffset = T(0);

private:
    void deleteTaps();
    // Delay of tap k (combs 0..7, then all-passes 0..3) from the stored rate,
    // spread and base lengths, at least 1.
    double tapDelay(int k) const;
};

extern template class korcAllpass<double, 1>;
extern template class korcAllpass<float, 0>;
extern template class korcReverbchannel<double, 1>;
extern template class korcReverbchannel<float, 0>;
