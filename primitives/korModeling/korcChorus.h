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
#include "primitives/korAudioPlugin/core/korParamRamp.h"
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
    // The base delay: at once, or (`fade`, while the voice runs) through a
    // crossfade from the old read position to the new one over the control
    // ramp's time; a delay given while a fade runs follows when it ends.
    void setBaseDelayMs(float ms, bool fade = false) {
        const float d = ms * sampleRate / 1000.0f;
        if (!fade || length <= 0) {
            baseDelay = d;
            if (fading && depthCrossing && !depthMoving) lfoTable.setShape(depthNow, depthNow);
            fading = false;
            hasPending = false;
            return;
        }
        crossTo(d, hasPending ? pendingDepth : depthNow);
    }
    void setMix(float percent) { mix = percent * 0.5f * 0.01f; }
    void setFeedback(float knob) { feedback = knob * 0.95f * 0.1f; }
    void setSpeed(float knob) {
        rate = static_cast<T>(knob) * static_cast<T>(0.0045f) * T(44100) / static_cast<T>(sampleRate);
    }
    // The depth: the LFO table scaled to it, or (`moving`, a step of a move)
    // the unit table times the depth on each sample until the move lands.
    void setDepth(float knob, bool moving = false) {
        const T a = depthSamples(knob);
        depthNow = a;
        depthMoving = moving;
        if (!moving) lfoTable.setShape(a, a);
    }
    // The depth turned while the voice runs, crossing instead of sliding:
    // the output fades from the read at the old depth to the read at the new
    // one over the control ramp's time (with a base delay that moves, in the
    // same fade), so that a move plays the two ends and nothing between; a
    // depth given while a fade runs follows when it ends.
    void crossDepth(float knob) {
        if (length <= 0 || depthMoving) {
            setDepth(knob, depthMoving);
            return;
        }
        crossTo(hasPending ? pendingDelay : baseDelay, depthSamples(knob));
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
        T* buf = delayBuffer.template data<T>();
        const T y = readAt(buf, lfoTable.read(phase), baseDelay);
        buf[writeIndex] = korFlushTiny(x - static_cast<T>(feedback) * y);
        if (++writeIndex >= length) writeIndex = 0;
        return y;
    }
    // The same step while the depth or the base delay moves (moving() true
    // at the start of a block: the owner runs the block through this one).
    // Out of line and cold, so that the owners' loops at rest stay as they were.
    [[gnu::cold, gnu::noinline]] T tickMoving(T x) {
        if (length <= 0) return x;
        phase += rate;
        if (phase >= T(256)) phase -= T(256);
        phase = korWrapPhase(phase, 256);
        T* buf = delayBuffer.template data<T>();
        const T y = movingRead(buf);
        buf[writeIndex] = korFlushTiny(x - static_cast<T>(feedback) * y);
        if (++writeIndex >= length) writeIndex = 0;
        return y;
    }
    bool moving() const { return depthMoving || fading; }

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
    // What only a move reads, after what every sample does (the loop at rest
    // touches the memory it always did).
    korcZine<256, T, B> unitTable;  // the LFO at depth 1, read while the depth moves
    T depthNow = T(0);
    bool depthMoving = false;
    T depthFrom = T(0);       // the depth the fade crosses from
    T pendingDepth = T(0);
    bool depthCrossing = false;  // the fade crosses the depth as well
    korParamRamp<T> fade{T(1)};  // the new base delay's share while fading
    float baseFrom = 0.0f;
    float pendingDelay = 0.0f;
    bool fading = false;
    bool hasPending = false;

private:
    // The read of a sample while the depth or the base delay moves.
    T movingRead(const T* buf) {
        const bool crossing = fading && depthCrossing && !depthMoving;
        const T m = depthMoving || crossing ? depthNow * unitTable.read(phase) : lfoTable.read(phase);
        T y = readAt(buf, m, baseDelay);
        if (fading) {
            const T from = readAt(buf, crossing ? depthFrom * unitTable.read(phase) : m, baseFrom);
            const T w = fade.next();
            y = from + w * (y - from);
            if (!fade.moving()) {
                fading = false;
                if (crossing) lfoTable.setShape(depthNow, depthNow);
                if (hasPending) {
                    hasPending = false;
                    startCross(pendingDelay, pendingDepth);
                }
            }
        }
        return y;
    }
    // The ring read `m` + `base` samples behind the newest sample.
    inline T readAt(const T* buf, T m, float base) const {
        T d = static_cast<T>(writeIndex - 1) - m - static_cast<T>(base);
        if (!std::isfinite(static_cast<double>(d))) d = static_cast<T>(writeIndex - 1);
        const T fl = std::floor(d);
        const T g = d - fl;
        const int32_t k = wrapIndex(fl);
        const int32_t k1 = (k + 1 >= length) ? 0 : k + 1;
        return buf[k] * (T(1) - g) + buf[k1] * g;
    }
    // The LFO's amplitude in samples for a depth knob.
    T depthSamples(float knob) const { return static_cast<T>(knob) * (static_cast<T>(sampleRate) * T(5) / T(44100)); }
    // A fade to a base delay and a depth, or after the one under way.
    void crossTo(float d, T depth) {
        if (fading) {
            pendingDelay = d;
            pendingDepth = depth;
            hasPending = true;
            return;
        }
        startCross(d, depth);
    }
    void startCross(float d, T depth) {
        if (d == baseDelay && depth == depthNow) return;
        depthCrossing = depth != depthNow;
        baseFrom = baseDelay;
        depthFrom = depthNow;
        baseDelay = d;
        depthNow = depth;
        fade.setSteps(korParamRampSteps(static_cast<double>(sampleRate), 1));
        fade.snap(T(0));
        fade.setTarget(T(1));
        fading = fade.moving();
    }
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
