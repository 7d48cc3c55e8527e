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
// filter sections; it allocates nothing. A drive that changes while the
// stage runs retunes it (retuneLogStage, retuneAtanStage): curve, corner
// and level follow and the stage's state stays; while the drive moves the
// curve is read from the curve itself, a drive crossing the bypass
// threshold crosses between the identity and the curve over the control
// ramp's time, and the table is built (and read) once the move and the
// crossing have landed, at the same sample whatever the block size.
#pragma once

#include <cmath>
#include <cstdint>

#include "primitives/korAudioPlugin/core/korParamRamp.h"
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
    // A changed drive, of the log stage (`log`) or of the atan stage: set up
    // as above before the stage runs, else (`running`) retuned: the curve
    // glides and is read from itself while `moving` (and while it crosses
    // the bypass threshold), the stage's corner and the level follow, no
    // state is cleared.
    void setDrive(bool log, T sampleRate, const korcSpeakerDistSettings& s, bool running, bool moving);
    // What a move of the atan stage's drive takes in a straight line: its
    // square root, so that the curve's gain, which falls to 0 with the drive
    // before the stage is bypassed, comes to its end without a kink.
    static double atanDriveMove(float stored);

    // One input sample of channel 0 or 1: midpoint doubling, up-sampling low
    // pass, both stages and the output low pass on each doubled sample,
    // average of the two.
    inline T tick(T x, int c) { return step<false>(x, c); }
    // The same step while a drive moves (moving() true at the start of a
    // block: the owner runs the block through this one). Out of line and
    // cold, so that the owners' loops at rest stay as they were.
    [[gnu::cold, gnu::noinline]] T tickMoving(T x, int c) { return step<true>(x, c); }
    bool moving() const { return logCurve.direct[0] || logCurve.direct[1] || atanCurve.direct[0] || atanCurve.direct[1]; }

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
    // Each curve's own drive and scale (drive and outScale hold those of the
    // table built last), bypass, and whether it is read from the curve.
    struct Curve {
        T drive = T(0);
        T scale = T(1);
        bool bypass = false;
        bool direct[2] = {false, false};  // per channel: read from the curve itself
        bool tablePending = false;        // the move has landed: a table is built once the crossing has
        bool built = false;               // the table of the landed move is built
        // The table's reach: beyond its last point it continues the line of
        // its last two (inverse step, last point's value and slope per step).
        T invStep = T(1);
        T top = T(0);
        T topSlope = T(0);
        korParamRamp<T> share[2];   // per channel: the curve's share against the identity
        // Per channel: drive and scale read from the curve glide from one
        // retune to the next over kGlide doubled samples (the stages
        // differentiate what the curve gives, so a step of either would
        // be heard).
        korParamRamp<T> glideDrive[2], glideScale[2];
        // The identity and the curve crossed with a smooth step of the
        // share (what the stage integrates back starts and ends its change
        // without a kink).
        T blend(T x, T curved, int c) {
            const T r = share[c].next();
            if (r == T(1)) return curved;
            return x + r * r * (T(3) - T(2) * r) * (curved - x);
        }
        // Glides to the drive and scale in use; a curve read from its table
        // until now starts from `fromDrive` and `fromScale`.
        void glide(T fromDrive, T fromScale) {
            for (int c = 0; c < 2; ++c) {
                glideDrive[c].setSteps(kGlide);
                glideScale[c].setSteps(kGlide);
                if (!direct[c]) {
                    glideDrive[c].snap(fromDrive);
                    glideScale[c].snap(fromScale);
                }
                glideDrive[c].setTarget(drive);
                glideScale[c].setTarget(scale);
            }
        }
    };
    Curve logCurve, atanCurve;

private:
    static inline T sign(T v) { return v > T(0) ? T(1) : T(-1); }

    template <bool Moving>
    inline T step(T x, int c) {
        const T m = (x + prevInput[c]) * T(0.5);
        prevInput[c] = x;
        const T u1 = upsampleFilter.tickBiquad(m, c);
        const T u2 = upsampleFilter.tickBiquad(x, c);
        const T y1 = Moving ? stagesMoving(u1, c) : stages(u1, c);
        const T y2 = Moving ? stagesMoving(u2, c) : stages(u2, c);
        return (y1 + y2) * T(0.5) * level;
    }
    // Both non-linear stages on one doubled-rate sample; stagesMoving the
    // same while a curve may be read from itself.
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
    T stagesMoving(T u, int c) {
        korcDiffint<T, B>& P = diffintLog2x;
        korcDiffint<T, B>& Q = diffintAtan2x;
        const T d = (u - P.prev[c]) * P.rateRatio;
        P.prev[c] = u;
        const T ad = d < T(0) ? -d : d;
        const T s = sign(d) * (logCurve.direct[c] ? directLog(ad, c) : lutLog.lookup(ad, 0));
        P.acc[c] = korFlushTiny((P.acc[c] + s) * P.fastLeak);
        const T v = P.highPass.tickFirstOrder(P.acc[c], c);
        Q.acc[c] = korFlushTiny((Q.acc[c] + v * P.inverseRateRatio) * Q.fastLeak);
        const T w = Q.highPass.tickFirstOrder(Q.acc[c], c) * Q.inverseRateRatio;
        const T aw = w < T(0) ? -w : w;
        const T t = sign(w) * (atanCurve.direct[c] ? directAtan(aw, c) : lutAtan.lookup(aw, 0));
        const T e = (t - Q.prev[c]) * Q.rateRatio;
        Q.prev[c] = t;
        return toneFilter.tickBiquad(e, c);
    }

    // The curves as their tables hold them.
    static T logCurveAt(T x, T k, T m) { return static_cast<T>(std::log(T(1) + k * x) * m); }
    static T atanCurveAt(T x, T k, T m) { return static_cast<T>(std::atan(k * x) * m); }
    // The curves as their tables give them (the curve up to the last point,
    // the line through the last two beyond it), with channel c's gliding
    // drive and scale.
    T logAt(T x, int c) {
        const T k = logCurve.glideDrive[c].next(), m = logCurve.glideScale[c].next();
        return reach(logCurve, x) ? logCurveAt(x, k, m) : beyond(logCurve, x);
    }
    T atanAt(T x, int c) {
        const T k = atanCurve.glideDrive[c].next(), m = atanCurve.glideScale[c].next();
        return reach(atanCurve, x) ? atanCurveAt(x, k, m) : beyond(atanCurve, x);
    }
    static constexpr int32_t kGlide = 8;
    T directLog(T x, int c) {
        const T y = logCurve.blend(x, logAt(x, c), c);
        if (logCurve.tablePending) land(logCurve, true, c);
        return y;
    }
    T directAtan(T x, int c) {
        const T y = atanCurve.blend(x, atanAt(x, c), c);
        if (atanCurve.tablePending) land(atanCurve, false, c);
        return y;
    }
    // After a landed move's sample of channel c: once the crossing has
    // landed the table is built (by the first channel there) and read.
    void land(Curve& k, bool log, int c) {
        if (k.share[c].moving() || k.glideDrive[c].moving() || k.glideScale[c].moving()) return;
        if (!k.built) buildTable(k, log);
        k.direct[c] = false;
        if (!k.direct[0] && !k.direct[1]) k.tablePending = false;
    }
    static bool reach(const Curve& k, T x) { return x * k.invStep < T(2047); }
    static T beyond(const Curve& k, T x) { return k.top + (x * k.invStep - T(2047)) * k.topSlope; }
    void setReach(Curve& k, bool log);
    // A curve read from itself moves its share against the identity.
    void setShare(Curve& k, T sampleRate, bool jump);
    void retune(bool log, T sampleRate, const korcSpeakerDistSettings& s, bool moving);
    void buildTable(Curve& k, bool log);

    // The parts both set-ups share: doubled-rate filters and level.
    void finishSetup(T sampleRate, const korcSpeakerDistSettings& s);
    // Each stage's curve and corner from the settings; the level.
    T logDesign(const korcSpeakerDistSettings& s);
    T atanDesign(const korcSpeakerDistSettings& s);
    void setLevel(const korcSpeakerDistSettings& s);
};

extern template class speaker_dist<float, 0>;
extern template class speaker_dist<double, 1>;
