// Loudspeaker distortion: two tabulated non-linear stages run at twice the
// sample rate.
//
//   log stage   the scaled first difference of the signal is bent through
//               ln(1 + k x) m and integrated back;
//   atan stage  the running integral is bent through atan(k x) m and
//               differentiated back.
//
// Owners hold the stage by value, run setupLogStage and then setupAtanStage
// whenever the rate or the settings change (outside the audio thread), and
// call tick for every sample and channel. Both curves are sampled into
// 2048-entry tables by the set-ups, so tick only reads tables and steps
// filter sections; it allocates nothing.
#pragma once

#include <cstdint>

#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"

// Settings of the distortion as modules keep them in their preset blocks:
// four little-endian floats and eight reserved bytes (kept as stored).
struct korcSpeakerDistSettings {
    float logDrive = 0.0f;    // drive of the log stage
    float atanDrive = 0.0f;   // drive of the atan stage
    float logCorner = 0.0f;   // corner base of the log stage in Hz; below 1 means 20
    float atanCorner = 0.0f;  // corner base of the atan stage in Hz; below 1 means 30
    uint8_t reserved[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(korcSpeakerDistSettings) == 24, "korcSpeakerDistSettings is a stored record");

template <typename T, int B>
class speaker_dist : public korcLutTransferFunction<T, B> {
public:
    using Lut = korcAutoLut<2048, 1, T, B>;

    speaker_dist();
    // The curve the table builds sample: identity when bypassed, else the
    // log curve or the arc-tangent curve chosen by bUseLog.
    T transfer(T x) override;
    virtual ~speaker_dist();

    speaker_dist(const speaker_dist&) = delete;
    speaker_dist& operator=(const speaker_dist&) = delete;

    // Builds lutLog over [0, 2) and sets up the log stage, the shared
    // filters and the level.
    void setupLogStage(T sampleRate, const korcSpeakerDistSettings& s);
    // Builds lutAtan over [0, 100) and sets up the atan stage, the shared
    // filters and the level.
    void setupAtanStage(T sampleRate, const korcSpeakerDistSettings& s);

    // One input sample of channel 0 or 1: midpoint doubling, up-sampling low
    // pass, both stages and the output low pass on each doubled sample,
    // average of the two.
    inline T tick(T x, int c) {
        const T m = (x + prevInput[c]) * T(0.5);
        prevInput[c] = x;
        const T u1 = upsampleFilter.tickBiquad(m, c);
        const T u2 = upsampleFilter.tickBiquad(x, c);
        const T y1 = stages(u1, c);
        const T y2 = stages(u2, c);
        return (y1 + y2) * T(0.5) * level;
    }

    // ---- members, in declaration order ----
    Lut lutLog;   // log curve over inputs 0 to 2
    Lut lutAtan;  // arc-tangent curve over inputs 0 to 100
    bool bUseLog = true;
    bool bBypass = false;
    T drive = T(0);
    T outScale = T(1);
    korcDiffint<T, B> diffintLog;     // log stage at the base rate
    korcDiffint<T, B> diffintLog2x;   // log stage at twice the rate (used by tick)
    korcDiffint<T, B> diffintAtan;    // atan stage at the base rate
    korcDiffint<T, B> diffintAtan2x;  // atan stage at twice the rate (used by tick)
    T prevInput[2] = {T(0), T(0)};
    korcGenfilter<T, B> upsampleFilter;
    korcGenfilter<T, B> toneFilter;  // low pass on the doubled-rate output
    T level = T(1);

private:
    static inline T sign(T v) { return v > T(0) ? T(1) : T(-1); }

    // Both non-linear stages on one doubled-rate sample.
    inline T stages(T u, int c) {
        korcDiffint<T, B>& P = diffintLog2x;
        korcDiffint<T, B>& Q = diffintAtan2x;
        // Log stage: scaled difference through the curve, leaky integral.
        const T d = (u - P.prev[c]) * P.rateRatio;
        P.prev[c] = u;
        const T s = sign(d) * lutLog.lookup(d < T(0) ? -d : d, 0);
        P.acc[c] = korFlushTiny((P.acc[c] + s) * P.fastLeak);
        const T v = P.highPass.tickFirstOrder(P.acc[c], c);
        // Atan stage: leaky integral through the curve, scaled difference.
        Q.acc[c] = korFlushTiny((Q.acc[c] + v * P.inverseRateRatio) * Q.fastLeak);
        const T w = Q.highPass.tickFirstOrder(Q.acc[c], c) * Q.inverseRateRatio;
        const T t = sign(w) * lutAtan.lookup(w < T(0) ? -w : w, 0);
        const T e = (t - Q.prev[c]) * Q.rateRatio;
        Q.prev[c] = t;
        return toneFilter.tickBiquad(e, c);
    }

    // The parts both set-ups share: doubled-rate filters and level.
    void finishSetup(T sampleRate, const korcSpeakerDistSettings& s);
};

extern template class speaker_dist<float, 0>;
extern template class speaker_dist<double, 1>;
