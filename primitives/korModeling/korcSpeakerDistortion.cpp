// Set-ups of the loudspeaker distortion: curve tables, stage pairs, filters
// and level.
#include "primitives/korModeling/korcSpeakerDistortion.h"

#include <algorithm>
#include <cmath>

namespace {

// A stored drive as the set-ups use it: sanitised and held to 0 .. 100 (the
// controls span 0 .. 10), so that a damaged record or an automation value of
// -1e30 cannot give an infinite level.
float heldDrive(float stored) {
    const float v = sanitizeSample(stored);
    if (!(v > 0.0f)) return 0.0f;
    return v < 100.0f ? v : 100.0f;
}

}  // namespace

template <typename T, int B>
speaker_dist<T, B>::speaker_dist() {}

template <typename T, int B>
speaker_dist<T, B>::~speaker_dist() {}

template <typename T, int B>
T speaker_dist<T, B>::transfer(T x) {
    if (bBypass) return x;
    if (bUseLog) return static_cast<T>(std::log(T(1) + drive * x) * outScale);
    return static_cast<T>(std::atan(drive * x) * outScale);
}

// The log stage's curve from its drive; the corner of its pair.
template <typename T, int B>
T speaker_dist<T, B>::logDesign(const korcSpeakerDistSettings& s) {
    const float a = heldDrive(s.logDrive);
    logCurve.bypass = a < 0.03f;
    logCurve.drive = T(3) * static_cast<T>(a);
    logCurve.scale = static_cast<T>(2.71f) / (T(3) * static_cast<T>(a) + T(1));
    float corner = sanitizeSample(s.logCorner);
    if (corner < 1.0f) corner = 20.0f;
    return std::max(T(5), static_cast<T>(corner) * static_cast<T>(a) * T(0.5));
}

template <typename T, int B>
T speaker_dist<T, B>::atanDesign(const korcSpeakerDistSettings& s) {
    const float b = heldDrive(s.atanDrive);
    atanCurve.bypass = b < 0.03f;
    atanCurve.drive = static_cast<T>(b) * T(0.5) * T(0.01);
    atanCurve.scale = T(100) / (T(30) * atanCurve.drive + static_cast<T>(0.2f));
    float corner = sanitizeSample(s.atanCorner);
    if (corner < 1.0f) corner = 30.0f;
    return std::max(T(5), static_cast<T>(corner) * static_cast<T>(b) / T(2.5));
}

template <typename T, int B>
void speaker_dist<T, B>::setupLogStage(T sampleRate, const korcSpeakerDistSettings& s) {
    bUseLog = true;
    const T fA = logDesign(s);
    setShare(logCurve, sampleRate, true);
    buildTable(logCurve, true);
    logCurve.direct[0] = logCurve.direct[1] = logCurve.tablePending = false;
    diffintLog.setup(sampleRate, fA, T(15000));
    diffintLog2x.setup(T(2) * sampleRate, fA, T(15000));
    finishSetup(sampleRate, s);
}

template <typename T, int B>
void speaker_dist<T, B>::setupAtanStage(T sampleRate, const korcSpeakerDistSettings& s) {
    bUseLog = false;
    const T fB = atanDesign(s);
    setShare(atanCurve, sampleRate, true);
    buildTable(atanCurve, false);
    atanCurve.direct[0] = atanCurve.direct[1] = atanCurve.tablePending = false;
    diffintAtan.setup(sampleRate, fB, T(15000));
    diffintAtan2x.setup(T(2) * sampleRate, fB, T(15000));
    finishSetup(sampleRate, s);
}

// A changed drive of the running stage (log or atan): the curve glides from
// where it stands and is read from itself until the move (and a crossing of
// the bypass) has landed; the pair's corner and the level follow; no state
// is cleared.
template <typename T, int B>
void speaker_dist<T, B>::retune(bool log, T sampleRate, const korcSpeakerDistSettings& s, bool moving) {
    Curve& k = log ? logCurve : atanCurve;
    const T k0 = k.drive, m0 = k.scale;
    const T corner = log ? logDesign(s) : atanDesign(s);
    setReach(k, log);
    k.glide(k0, m0);
    setShare(k, sampleRate, false);
    k.direct[0] = k.direct[1] = true;
    k.tablePending = !moving;
    k.built = false;
    korcDiffint<T, B>& base = log ? diffintLog : diffintAtan;
    korcDiffint<T, B>& doubled = log ? diffintLog2x : diffintAtan2x;
    base.highPass.setHighPass(sampleRate, corner, T(0.5));
    doubled.highPass.setHighPass(T(2) * sampleRate, corner, T(0.5));
    setLevel(s);
}

template <typename T, int B>
void speaker_dist<T, B>::setDrive(bool log, T sampleRate, const korcSpeakerDistSettings& s, bool running, bool moving) {
    if (running) retune(log, sampleRate, s, moving);
    else if (log) setupLogStage(sampleRate, s);
    else setupAtanStage(sampleRate, s);
}

template <typename T, int B>
double speaker_dist<T, B>::atanDriveMove(float stored) {
    return std::sqrt(static_cast<double>(heldDrive(stored)));
}

// The last two points of a curve's table (2048 over [0, 2) or [0, 100)).
template <typename T, int B>
void speaker_dist<T, B>::setReach(Curve& k, bool log) {
    const T step = log ? T(2) / T(2048) : T(100) / T(2048);
    k.invStep = T(1) / step;
    const auto at = [&](T x) { return log ? logCurveAt(x, k.drive, k.scale) : atanCurveAt(x, k.drive, k.scale); };
    const T a = at(T(2046) * step);
    k.top = at(T(2047) * step);
    k.topSlope = k.top - a;
}

// The curve's share against the identity: 0 bypassed, 1 in use; at once, or
// over the control ramp's time at the doubled rate.
template <typename T, int B>
void speaker_dist<T, B>::setShare(Curve& k, T sampleRate, bool jump) {
    const T target = k.bypass ? T(0) : T(1);
    for (korParamRamp<T>& r : k.share) {
        r.setSteps(korParamRampSteps(2.0 * static_cast<double>(sampleRate), 1));
        if (jump) r.snap(target);
        else r.setTarget(target);
    }
}

// The table of a curve from its drive, read from then on.
template <typename T, int B>
void speaker_dist<T, B>::buildTable(Curve& k, bool log) {
    bUseLog = log;
    bBypass = k.bypass;
    drive = k.drive;
    outScale = k.scale;
    if (log) lutLog.build(T(0), T(2), *this, false, 0);
    else lutAtan.build(T(0), T(100), *this, false, 0);
    k.built = true;
}

template <typename T, int B>
void speaker_dist<T, B>::finishSetup(T sampleRate, const korcSpeakerDistSettings& s) {
    prevInput[0] = prevInput[1] = T(0);
    // Both low passes are designed at the base rate and run on the doubled
    // stream, so their corners land on the base rate's Nyquist frequency: the
    // first smooths the doubled input, the second keeps what the curves add
    // above it out of the averaged output. (The stage corner only sets the
    // pairs' high passes: a tone section at that corner would leave nothing
    // of the signal above the bass.)
    upsampleFilter.setLowPass(sampleRate, T(0.25) * sampleRate, static_cast<T>(0.7f));
    toneFilter.setLowPass(sampleRate, T(0.25) * sampleRate, static_cast<T>(0.7f));
    setLevel(s);
}

template <typename T, int B>
void speaker_dist<T, B>::setLevel(const korcSpeakerDistSettings& s) {
    const float a = heldDrive(s.logDrive);
    const float b = heldDrive(s.atanDrive);
    const float dB = -6.0f * (a + 2.0f * b) / 20.0f;
    level = dB == korSilentDb ? T(0)
                              : static_cast<T>(std::exp(static_cast<double>(dB) / static_cast<double>(8.656f)));
}

template class speaker_dist<float, 0>;
template class speaker_dist<double, 1>;
