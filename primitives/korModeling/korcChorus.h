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

    // Builds the voice from a 352-byte parameter block (floats at 0 speed,
    // 4 depth, 8 feedback, 12 delay ms, 16 maximum delay ms, 20 stereo
    // width, 24 mix percent, 28 colour; filter records at 32, 68, 104; a
    // tone-stack record at 140) for a rate and a voice index. The ring holds
    // the maximum delay (at most 2 s; 0 leaves the voice passing its input);
    // the knob values are applied as the setters below apply them.
    void prepare(T rate, const uint8_t* block, int32_t index);

    // Knob changes (values as used, already sanitised and held by the owner).
    void setBaseDelayMs(float ms) { baseDelay = ms * sampleRate / 1000.0f; }
    void setMix(float percent) { mix = percent * 0.5f * 0.01f; }
    void setFeedback(float knob) { feedback = knob * 0.95f * 0.1f; }
    void setSpeed(float knob) {
        rate = static_cast<T>(knob) * static_cast<T>(0.0045f) * T(44100) / static_cast<T>(sampleRate);
    }
    void setDepth(float knob) {
        const T a = static_cast<T>(knob) * (static_cast<T>(sampleRate) * T(5) / T(44100));
        lfoTable.setShape(a, a);
    }
    // Voice 1 and later run ahead of voice 0 by width x 0.1 half cycles.
    void setStereoWidth(float knob) {
        if (voiceIndex == 0) return;
        phase = korWrapPhase(phase + static_cast<T>((knob * 0.1f - spread) * 256.0f * 0.5f), 256);
        spread = knob * 0.1f;
    }
    void setColour(float knob) { toneAmount = knob * 0.1f; }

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
        buf[writeIndex] = korFlushTiny(x - static_cast<T>(feedback) * y);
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
