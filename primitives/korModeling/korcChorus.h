// One voice of a modulated delay: a ring buffer whose read position a
// 256-entry sine table moves, with feedback into the ring. The chorus and
// flanger modules hold two voices (one per channel), fill the members in
// their prepare hook and post-process the voice's output themselves (the
// three filter sections, the tone stack).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcZine.h"

template <typename T, int B>
class korcChorus {
public:
    korcChorus();
    virtual ~korcChorus() { delayBuffer.release(); }
    korcChorus(const korcChorus&) = delete;
    korcChorus& operator=(const korcChorus&) = delete;

    // Prepare side: a zeroed ring of `samples` entries (at least 4), write
    // position 0. False when the allocation failed; the voice then passes its
    // input through.
    bool allocate(int32_t samples);

    // The voice step: the delayed, modulated sample; writes the input minus
    // feedback times that sample into the ring.
    inline T tick(T x) {
        if (length <= 0) return x;
        phase += rate;
        if (phase >= T(256)) phase -= T(256);
        phase = korWrapPhase(phase, 256);
        const T m = lfoTable.read(phase);
        T d = static_cast<T>(writeIndex - 1) - m - static_cast<T>(baseDelay);
        if (!std::isfinite(static_cast<double>(d))) d = static_cast<T>(writeIndex - 1);
        const T fl = std::floor(d);
        const T g = d - fl;
        const int32_t k = wrapIndex(fl);
        const int32_t k1 = (k + 1 >= length) ? 0 : k + 1;
        T* buf = delayBuffer.template data<T>();
        const T y = buf[k] * (T(1) - g) + buf[k1] * g;
        buf[writeIndex] = x - static_cast<T>(feedback) * y;
        if (++writeIndex >= length) writeIndex = 0;
        return y;
    }

    int32_t length = 0;
    int32_t writeIndex = 0;
    korAlignedBuffer delayBuffer;
    float baseDelay = 0.0f;
    float sampleRate = 44100.0f;
    uint8_t ownerSettings[352];
    korcZine<256, T, B> lfoTable;
    T phase = T(0);
    T rate = T(0);
    float mix = 0.5f;
    float feedback = 0.0f;
    float spread = 0.0f;
    int32_t voiceIndex = 0;
    float toneAmount = 0.0f;
    korcGenfilter<T, B> filters[3];
    korcTonestack<T, B> toneStack;

private:
    // The read index brought into the ring. An owner whose delay and depth
    // exceed the ring would read outside it: such an index is wrapped fully
    // instead of by a single length.
    inline int32_t wrapIndex(T fl) const {
        const double v = static_cast<double>(fl);
        double w = v;
        if (w >= length) w -= length;
        else if (w < 0) w += length;
        if (w < 0 || w >= length) w = v - static_cast<double>(length) * std::floor(v / length);
        int32_t k = static_cast<int32_t>(w);
        if (k < 0 || k >= length) k = 0;
        return k;
    }
};

extern template class korcChorus<float, 0>;
extern template class korcChorus<double, 1>;
