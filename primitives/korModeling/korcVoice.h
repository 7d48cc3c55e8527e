// The modulated voice block: a short ring delay (25 ms) whose read position a
// table LFO sweeps, between two low passes, with an optional valve
// "character" path. One block serves two channels (ring A and the first
// write index, phase and filter state for channel 0; ring B and the second
// for channel 1). The reverb channels, the delays and the vibrato run it.
//
// Set-up record (8 floats): [0] LFO rate Hz, [1] depth, [2] slowness,
// [3] character flag as an int32 (KOR_TRUE set), [4..7] kept, not read.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "primitives/korAudioPlugin/core/korParamRamp.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/korModeling/korcZine.h"

// A ring of samples with a 32-byte aligned start, owned.
template <typename T>
struct korcVoiceRing {
    std::unique_ptr<uint8_t[]> raw;
    T* data = nullptr;
    // Frees the old ring and allocates n zeroed samples; an empty ring on failure.
    bool allocate(int32_t n) {
        raw.reset();
        data = nullptr;
        if (n < 1) return false;
        raw.reset(new (std::nothrow) uint8_t[static_cast<size_t>(n) * sizeof(T) + 256]);
        if (!raw) return false;
        uintptr_t p = reinterpret_cast<uintptr_t>(raw.get());
        p = (p + 31u) & ~static_cast<uintptr_t>(31u);
        data = reinterpret_cast<T*>(p);
        std::memset(static_cast<void*>(data), 0, static_cast<size_t>(n) * sizeof(T));
        return true;
    }
};

template <typename T, int B>
class korcVoice {
public:
    static constexpr int kTable = 256;

    korcVoice() = default;
    korcVoice(const korcVoice&) = delete;
    korcVoice& operator=(const korcVoice&) = delete;

    // Builds the block for a rate; callable again (the rings are rebuilt).
    void setup(T fs, const float record[8]) {
        sampleRate = fs;
        double l = std::trunc(static_cast<double>(fs) / 40.0);
        if (!(l >= 1.0)) l = 1.0;
        if (l > 1e7) l = 1e7;
        length = static_cast<int32_t>(l);
        if (!ringA.allocate(length) || !ringB.allocate(length)) {
            ringA.allocate(0);
            ringB.allocate(0);
            length = 0;
        }
        writeIndex[0] = writeIndex[1] = 0;
        phase[0] = phase[1] = T(0);
        gliding[0] = gliding[1] = false;
        for (int i = 0; i < 8; ++i) setupRecord[i] = record ? record[i] : 0.0f;
        peakDetector.setup(fs);
        stereoSpread = T(0);
        channelCount = 0;
        for (int c = 0; c < 2; ++c) {
            rateMultiplier[c] = static_cast<T>(0.001f);
            growth[c] = T(1);
            previousDelay[c] = T(0);
        }
        const T rate = static_cast<T>(sanitizeSample(setupRecord[0]));
        lfoRate = rate;
        lfoIncrement = rate * T(256) / fs;
        if (!std::isfinite(static_cast<double>(lfoIncrement))) lfoIncrement = T(0);
        const T depth = static_cast<T>(sanitizeSample(setupRecord[1]));
        rawDepth = depth * static_cast<T>(0.03f);
        setSlowness(static_cast<T>(sanitizeSample(setupRecord[2])));
        int32_t flag = 0;
        std::memcpy(&flag, &setupRecord[3], 4);
        character = flag == KOR_TRUE;
        buildModulationTable();
        updateDepth();
        decayB = static_cast<T>(std::pow(0.9, 44100.0 / static_cast<double>(fs)));
        filterA.setRateLowPass(fs);
        filterB.setRateLowPass(fs);
        filterA.clearState();
        filterB.clearState();
        filterC.clearState();
        diffint.setup(T(44100), T(220), T(8000));
        filterC.setLowPass(fs, std::min(T(1000), static_cast<T>(0.49f) * fs), static_cast<T>(0.5f));
        korcTubeSettings tubeRecord{};
        korcTubeSettings::setDefaults(1, &tubeRecord);
        tubeRecord.clipLimit = 10.0f;
        tubeRecord.normaliseGain = KOR_TRUE;
        tube.setup(static_cast<float>(fs), &tubeRecord);
        isSetUp = true;
    }

    // Effective depth from the raw depth and the rate: raw x 2 / (rate x 0.5 + 1),
    // doubled with the character flag, at most 1.
    void updateDepth() {
        T e = rawDepth * T(2) / (lfoRate * T(0.5) + T(1));
        if (character) e = e * T(2);
        if (!(e <= T(1))) e = std::isnan(static_cast<double>(e)) ? T(0) : T(1);
        if (e < T(-1)) e = T(-1);  // a damaged negative depth reads no further than the ring
        effectiveDepth = e;
    }
    // Raw depth from a depth value (x 0.03), then the effective depth.
    void setDepth(T depth) {
        rawDepth = depth * static_cast<T>(0.03f);
        updateDepth();
    }

    // The LFO table: a sine, or with the character flag a decaying, drift-free
    // and normalised shape.
    void buildModulationTable() {
        if (!character) {
            lfo.setShape(T(1), T(0));
            return;
        }
        T s[2 * kTable];
        T x = T(0);
        for (int k = 0; k < 2 * kTable; ++k) {
            s[k] = static_cast<T>(std::sin(static_cast<double>(x)));
            x += static_cast<T>(0.012271847f);
        }
        T c[kTable];
        T amplitude = T(1), sum = T(0);
        for (int k = 0; k < kTable; ++k) {
            sum += -amplitude * s[k];
            c[k] = sum;
            amplitude *= static_cast<T>(0.98f);
        }
        const T drift = c[kTable - 1];
        T largest = T(0);
        for (int k = 0; k < kTable; ++k) {
            c[k] = c[k] - static_cast<T>(k) * drift / T(kTable);
            if (std::fabs(c[k]) > largest) largest = std::fabs(c[k]);
        }
        for (int k = 0; k < kTable; ++k) lfo.table[k] = largest > T(0) ? c[k] / largest : T(0);
    }

    // Restarts the voice for `channels` channels with a spread m (0..1): both
    // rings zeroed, write positions 0, channel 1's LFO 128 x m steps ahead.
    void resetChannels(int32_t channels, T spread) {
        stereoSpread = spread;
        channelCount = channels;
        phase[0] = T(0);
        phase[1] = T(128) * spread;
        writeIndex[0] = writeIndex[1] = 0;
        previousDelay[0] = previousDelay[1] = T(0);
        if (length > 0) {
            std::memset(static_cast<void*>(ringA.data), 0, static_cast<size_t>(length) * sizeof(T));
            std::memset(static_cast<void*>(ringB.data), 0, static_cast<size_t>(length) * sizeof(T));
        }
        buildModulationTable();
    }

    // One voice step on u for channel c (0 or 1): filter A, the swept ring,
    // the motion fade and the character path, filter B. A voice without
    // rings passes u through its filters. The LFO runs at its set rate.
    inline T tick(T u, int c) {
        if (gliding[c]) return glidingStep<false>(u, c);
        return step<false, false>(u, c);
    }

    // The same step with the LFO rate following the playing (the vibrato's
    // delayed restart): an attack, a rise of the recent peak level faster
    // than the detector's threshold, makes the rate multiplier fall by the
    // decay factor per sample until the sweep stands still; it then grows
    // back by growth factor A per sample up to 1. With the slow flag set the
    // multiplier is 1 and attacks change nothing.
    inline T tickWithRestart(T u, int c) {
        if (gliding[c]) return glidingStep<true>(u, c);
        return step<true, false>(u, c);
    }

    // The peak level the restart watches: |5 t| of the delayed signal.
    static constexpr float kAttackThreshold = 0.005f;

    // Speed in Hz: the LFO increment at the set-up rate and the depth that follows.
    void setRate(T hz) {
        lfoRate = hz;
        lfoIncrement = hz * T(256) / sampleRate;
        if (!std::isfinite(static_cast<double>(lfoIncrement))) lfoIncrement = T(0);
        updateDepth();
    }
    // Slowness of the restart (0..10): growth factor A; below 0.01 the
    // restart is off.
    void setSlowness(T slowness) {
        growthA = static_cast<T>(std::pow(1.0001, static_cast<double>((T(11) - slowness) * T(0.5) * T(44100) / sampleRate)));
        if (!std::isfinite(static_cast<double>(growthA))) growthA = T(1);
        slow = slowness < static_cast<T>(0.01f);
    }
    // Speed or depth turned while the voice runs: the effective depth and
    // the LFO's step glide from where they stand to their new values along
    // a smooth step, so that the sweep's speed (which the motion fade
    // follows) changes without a kink. When one of them goes down while the
    // other goes up, the one going down glides first and the other after
    // it, so that the sweep never passes a corner faster than either end
    // (a deep sweep at the new, higher speed).
    void moveRate(T hz) {
        const T e = gliding[0] ? glideDepth(0) : effectiveDepth;
        const T i = gliding[0] ? glideStep(0) : lfoIncrement;
        setRate(hz);
        startGlide(e, i);
    }
    void moveDepth(T depth) {
        const T e = gliding[0] ? glideDepth(0) : effectiveDepth;
        const T i = gliding[0] ? glideStep(0) : lfoIncrement;
        setDepth(depth);
        startGlide(e, i);
    }

    // The character flag: LFO table and depth follow.
    void setCharacter(bool on) {
        character = on;
        buildModulationTable();
        updateDepth();
    }

private:
    template <bool kRestart, bool kGliding>
    inline T step(T u, int c) {
        const T a = korFlushTiny(filterA.tickBiquad(u, c));
        if (length < 1) return korFlushTiny(filterB.tickBiquad(a, c));
        T* ring = c == 0 ? ringA.data : ringB.data;
        int32_t& w = writeIndex[c];
        ring[w] = a;
        T increment = lfoIncrement, depth = effectiveDepth;
        if constexpr (kGliding) {
            glide[c].next();
            increment = glideStep(c);
            depth = glideDepth(c);
            gliding[c] = glide[c].moving();
        }
        T p = phase[c] + (kRestart ? increment * rateMultiplier[c] : increment);
        if (p >= T(kTable)) p -= T(kTable);
        if (p < T(0)) p += T(kTable);
        if (!(p >= T(0) && p < T(kTable))) p = T(0);  // a non-finite rate stands still
        phase[c] = p;
        const T v = lfo.read(p);
        const T len = static_cast<T>(length);
        const T d = len * (v + T(1)) * static_cast<T>(0.45f) * depth;
        T r = static_cast<T>(w) - d;
        if (r < T(0)) r += len;
        if (r >= len) r -= len;
        int32_t j = static_cast<int32_t>(r);
        if (j < 0 || j >= length) j = 0;
        const T g = r - static_cast<T>(j);
        const int32_t j1 = j + 1 == length ? 0 : j + 1;
        T s = ring[j] * (T(1) - g) + ring[j1] * g;
        if (++w >= length) w = 0;
        T t = s;
        if (character) {
            // The fade follows the sweep: what a glide of the depth moves
            // the read by is left out of it.
            T motion = d - previousDelay[c];
            if constexpr (kGliding) {
                motion -= len * (v + T(1)) * static_cast<T>(0.45f) * (depth - glideLastDepth[c]);
                glideLastDepth[c] = depth;
            }
            T m = T(1) - T(5) * std::fabs(motion);
            if (!(m > T(0))) m = T(0);
            const T s2 = s * m;
            const T cLow = korFlushTiny(filterC.tickBiquad(s2, c));
            const T wgt = m < T(1) ? m : T(1);
            t = s2 * wgt + cLow * (T(1) - wgt);
        }
        previousDelay[c] = d;
        if constexpr (kRestart) restartRate(t, c);
        if (character) t = -tube.tick(korFlushTiny(t), T(1), c);
        return korFlushTiny(filterB.tickBiquad(t, c));
    }

    // The step while speed or depth glide: out of line and cold, so that the
    // owners' loops at rest stay as they were.
    template <bool kRestart>
    [[gnu::cold, gnu::noinline]] T glidingStep(T u, int c) {
        return step<kRestart, true>(u, c);
    }
    // Channel c's glide between two values along the smooth step, over the
    // share [a, b) of the whole glide.
    T glideValue(int c, T from, T to, T a, T b) const {
        T r = glide[c].value();
        if (r >= b) return to;
        r = r <= a ? T(0) : (r - a) / (b - a);
        return from + (to - from) * r * r * (T(3) - T(2) * r);
    }
    T glideDepth(int c) const { return glideValue(c, glideFromDepth, glideToDepth, glideDepthFrom, glideDepthTo); }
    T glideStep(int c) const { return glideValue(c, glideFromStep, glideToStep, glideStepFrom, glideStepTo); }
    // A glide takes the control ramp's time, or longer where the depth's
    // change alone would move the read faster than kGlideSlope samples a
    // sample somewhere along the smooth step (its steepest point is 1.5 x
    // the mean): the pitch bends no further than the sweep's own at a deep
    // setting, and a glide over the whole depth lands within 0.14 s.
    static constexpr double kGlideSlope = 0.25;
    void startGlide(T fromDepth, T fromStep) {
        glideFromDepth = fromDepth;
        glideFromStep = fromStep;
        glideToDepth = effectiveDepth;
        glideToStep = lfoIncrement;
        const double travel = 0.9 * static_cast<double>(length) * std::fabs(static_cast<double>(glideToDepth - glideFromDepth));
        const double slow = std::isfinite(travel) ? std::min(1.5 * travel / kGlideSlope, 1e6) : 0.0;
        const int32_t ramp = korParamRampSteps(static_cast<double>(sampleRate), 1);
        const int32_t depthSteps = std::max(ramp, static_cast<int32_t>(slow));
        // The depth's share of the glide and the step's: all of it when both
        // go the same way, else the one going down first and the other after.
        int32_t steps = depthSteps;
        glideDepthFrom = glideStepFrom = T(0);
        glideDepthTo = glideStepTo = T(1);
        const bool depthDown = glideToDepth < glideFromDepth, stepDown = std::fabs(glideToStep) < std::fabs(glideFromStep);
        if (glideToDepth != glideFromDepth && glideToStep != glideFromStep && depthDown != stepDown) {
            steps = depthSteps + ramp;
            const T share = static_cast<T>(static_cast<double>(depthSteps) / steps);
            if (depthDown) glideDepthTo = glideStepFrom = share;
            else glideDepthFrom = glideStepTo = T(1) - share;
        }
        for (int c = 0; c < 2; ++c) {
            glideLastDepth[c] = fromDepth;
            glide[c].setSteps(steps);
            glide[c].snap(T(0));
            glide[c].setTarget(T(1));
            gliding[c] = glide[c].moving();
        }
    }

    // The rate multiplier of channel c after a sample t of the delayed signal.
    inline void restartRate(T t, int c) {
        if (slow) {
            rateMultiplier[c] = T(1);
            return;
        }
        const T peak = peakDetector.maxima[c].tick(std::fabs(T(5) * t));
        const T rise = peakDetector.diffint.differentiate(c, peak);
        const T q = korFlushTiny(peakDetector.filter.tickBiquad(rise, c));
        T& G = growth[c];
        T& gm = rateMultiplier[c];
        if (q > static_cast<T>(kAttackThreshold)) G = decayB;
        gm = gm * G;
        if (G >= T(1)) {
            if (G > T(1) && gm > T(1)) G = T(1);
        } else if (gm < static_cast<T>(0.001f)) {
            G = growthA;
        }
        if (!(gm >= static_cast<T>(0.001f))) gm = static_cast<T>(0.001f);
        if (gm > T(1)) gm = T(1);
    }

public:
    // ---- members ----
    korcVoiceRing<T> ringA, ringB;
    int32_t length = 0;
    int32_t writeIndex[2] = {0, 0};
    T phase[2] = {T(0), T(0)};
    T rateMultiplier[2] = {T(0.001f), T(0.001f)};
    T growth[2] = {T(1), T(1)};
    T growthA = T(1);
    T decayB = T(1);
    korcPeakDetector<T, B> peakDetector;
    bool slow = false;
    bool character = false;
    T lfoIncrement = T(0);
    T rawDepth = T(0);
    T lfoRate = T(0);
    T effectiveDepth = T(0);
    korcTube3<T, B> tube;
    korcGenfilter<T, B> filterA;
    korcGenfilter<T, B> filterB;
    korcZine<kTable, T, B> lfo;
    korcDiffint<T, B> diffint;
    T previousDelay[2] = {T(0), T(0)};
    korcGenfilter<T, B> filterC;
    T stereoSpread = T(0);
    int32_t channelCount = 0;
    T sampleRate = T(44100);
    float setupRecord[8] = {};
    bool isSetUp = false;
    korParamRamp<T> glide[2];  // per channel: 0 to 1 over a glide
    bool gliding[2] = {false, false};
    T glideFromDepth = T(0), glideToDepth = T(0), glideFromStep = T(0), glideToStep = T(0);
    T glideLastDepth[2] = {T(0), T(0)};  // per channel: the depth of the glide's last step
    T glideDepthFrom = T(0), glideDepthTo = T(1), glideStepFrom = T(0), glideStepTo = T(1);  // their shares of the glide
};
