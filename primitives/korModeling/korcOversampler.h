// Two-times oversampler. For every input sample of a channel it gives two
// samples at the doubled rate (the filtered midpoint between the previous and
// the current input, then the filtered current input); the owner processes
// both and hands the results back; the oversampler low-passes them and
// returns their mean at the base rate.
//
// Per input sample and channel:
//   T v = os.upsample(x, ch);
//   os.pushProcessed(run(v), ch);
//   T out;
//   while (os.downsample(&out, ch)) os.pushProcessed(run(os.upSecond[ch]), ch);
#pragma once

#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"

template <typename T, int B>
class korcOversampler {
public:
    korcOversampler() { setSampleRate(44100.0f); }
    virtual ~korcOversampler() = default;

    // Clears every per-channel value and both filter states and designs both
    // low passes at a quarter of the doubled rate; the rate itself does not
    // enter the design.
    void setSampleRate(float rate);

    // Resets the step counters of both channels and returns the first
    // oversampled value of the channel (the input itself at factor 1).
    inline T upsample(T x, int ch) {
        phaseCount[0] = 0;
        phaseCount[1] = 0;
        if (factor == 1) return x;
        const T m = (lastInput[ch] + x) * T(0.5);
        lastInput[ch] = x;
        upFirst[ch] = upFilter.tickBiquad(m, ch);
        upSecond[ch] = upFilter.tickBiquad(x, ch);
        return upFirst[ch];
    }

    // Hands back one processed value of the channel.
    inline void pushProcessed(T y, int ch) {
        const int32_t n = phaseCount[ch];
        if (n < 0 || n >= 2) return;
        processed[n][ch] = y;
        phaseCount[ch] = n + 1;
    }

    // True while more processed values are due; otherwise writes the output.
    inline bool downsample(T* out, int ch) {
        if (factor > phaseCount[ch]) return true;
        if (factor == 1) {
            *out = processed[0][ch];
            return false;
        }
        const T y0 = downFilter.tickBiquad(processed[0][ch], ch);
        const T y1 = downFilter.tickBiquad(processed[1][ch], ch);
        *out = (y0 + y1) * T(0.5);
        return false;
    }

    // The same protocol over a block of n input samples of one channel, for
    // an owner that runs its processing over the block's oversampled values
    // between the two calls: upsampleBlock writes factor values per input
    // sample (upsample's value, then upSecond's), downsampleBlock takes the
    // processed values back in that order and writes n outputs. Each value
    // is what the per-sample calls give.
    inline void upsampleBlock(const T* x, T* up, int32_t n, int ch) {
        phaseCount[0] = 0;
        phaseCount[1] = 0;
        if (factor == 1) {
            for (int32_t i = 0; i < n; ++i) up[i] = x[i];
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            const T m = (lastInput[ch] + x[i]) * T(0.5);
            lastInput[ch] = x[i];
            up[2 * i] = upFirst[ch] = upFilter.tickBiquad(m, ch);
            up[2 * i + 1] = upSecond[ch] = upFilter.tickBiquad(x[i], ch);
        }
    }
    inline void downsampleBlock(const T* y, T* out, int32_t n, int ch) {
        if (n < 1) return;
        phaseCount[ch] = factor == 1 ? 1 : 2;
        if (factor == 1) {
            for (int32_t i = 0; i < n; ++i) out[i] = y[i];
            processed[0][ch] = y[n - 1];
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            const T y0 = downFilter.tickBiquad(y[2 * i], ch);
            const T y1 = downFilter.tickBiquad(y[2 * i + 1], ch);
            out[i] = (y0 + y1) * T(0.5);
        }
        processed[0][ch] = y[2 * n - 2];
        processed[1][ch] = y[2 * n - 1];
    }

    int32_t phaseCount[2] = {0, 0};
    T lastInput[2] = {0, 0};
    T upFirst[2] = {0, 0};
    T upSecond[2] = {0, 0};
    T processed[2][2] = {{0, 0}, {0, 0}};  // [slot][channel]
    korcGenfilter<T, B> upFilter;
    korcGenfilter<T, B> downFilter;
    int32_t factor = 2;  // 1 turns the oversampler into a pass-through
};

extern template class korcOversampler<float, 0>;
extern template class korcOversampler<double, 1>;
