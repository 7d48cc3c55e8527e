// Cabinet impulse for direct (time-domain) convolution.
//
// Built from the full path of an impulse file: the constructor reads the file
// (RIFF/WAVE, Wave64 and ".ewav" alike), pre-filters it through a flat shelf,
// trims quiet samples from both ends against a threshold in dB, converts it
// to the processing rate, normalises each channel and stores it time-reversed
// beside a zeroed circular history. An owner never reloads an object: it
// deletes the old one and builds a new one (outside the audio thread).
//
// The per-sample step convolveSample runs on the audio thread over the
// members below and allocates nothing; m_iTapCount 0 means no impulse, and
// the owner then leaves the signal unconvolved.
#pragma once

#include <cstdint>
#include <string>

#include "primitives/korConvolver/korSpectralMac.h"
#include "primitives/korModeling/korcGenfilter.h"

template <typename T, int B>
class korcConvolver {
public:
    // Frames read from a file at most.
    static constexpr int32_t kMaxFileFrames = 100000;
    // Taps per channel after rate conversion at most; an impulse that would
    // need more is refused (the object stays empty).
    static constexpr int32_t kMaxTaps = 1 << 22;

    // Loads and prepares the file. Never fails as a call: an unusable file
    // leaves m_iTapCount at 0 (logged, and the user is told why). With
    // `failure` given, the reason is written there instead of being shown, so
    // that the caller can report it without a box (it may run beside the
    // audio, or hold a lock); it stays empty when the file was read.
    korcConvolver(const std::string& fileName, float processingRate, float thresholdDb,
                  std::string* failure = nullptr);
    virtual ~korcConvolver();
    korcConvolver(const korcConvolver&) = delete;
    korcConvolver& operator=(const korcConvolver&) = delete;

    // Replaces any held impulse by the prepared one. samples: frames x
    // channels interleaved (channels 1 or 2). The quiet ends are trimmed at
    // thresholdDb below the impulse's own peak, so a file saved quieter
    // keeps the same impulse. False when nothing is left to convolve (the
    // object then holds no impulse).
    bool prepareImpulse(const T* samples, int32_t frames, int32_t channels, float fileRate, float processingRate,
                        float thresholdDb);

    // One input sample of channel 0 or 1 through the impulse and the post
    // filter; only while m_iTapCount > 0.
    inline T convolveSample(T x, int c) {
        const int32_t L = m_iTapCount;
        T* h = m_pHistory[c];
        const T* t = m_pTaps[c];
        const int32_t p = m_iWritePos[c];
        h[p] = korFlushTiny(x);
        // Two runs without a wrap inside: history 0..p meets the taps that end
        // at the last one (impulse sample 0 on the newest input), history
        // p+1..L-1 the taps from the first one.
        const T* h2 = h + (p + 1);
        const T sum = dot(t + (L - 1 - p), h, p + 1) + dot(t, h2, L - 1 - p);
        m_iWritePos[c] = p + 1 < L ? p + 1 : 0;
        return m_postFilter.tickBiquad(sum, c);
    }

    // Dot product of two runs (vector kernels chosen at run time).
    static inline T dot(const T* a, const T* b, int32_t n) { return korDotProduct<T>::run(a, b, n); }

    // ---- members, in declaration order ----
    T* m_pTaps[2] = {nullptr, nullptr};     // time-reversed impulse per channel, owned
    T* m_pHistory[2] = {nullptr, nullptr};  // circular input history per channel, owned
    int32_t m_iTapCount = 0;                // taps per channel; 0 = no impulse
    int32_t m_iWritePos[2] = {0, 0};        // next history index per channel
    korcGenfilter<T, B> m_postFilter;       // second-order section on every sum

private:
    void releaseBuffers();
};

extern template class korcConvolver<float, 0>;
extern template class korcConvolver<double, 1>;
