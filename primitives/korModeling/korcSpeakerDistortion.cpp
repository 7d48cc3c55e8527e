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

template <typename T, int B>
void speaker_dist<T, B>::setupLogStage(T sampleRate, const korcSpeakerDistSettings& s) {
    bUseLog = true;
    const float a = heldDrive(s.logDrive);
    bBypass = a < 0.03f;
    drive = T(3) * static_cast<T>(a);
    outScale = static_cast<T>(2.71f) / (T(3) * static_cast<T>(a) + T(1));
    lutLog.build(T(0), T(2), *this, false, 0);

    float corner = sanitizeSample(s.logCorner);
    if (corner < 1.0f) corner = 20.0f;
    const T fA = std::max(T(5), static_cast<T>(corner) * static_cast<T>(a) * T(0.5));
    diffintLog.setup(sampleRate, fA, T(15000));
    diffintLog2x.setup(T(2) * sampleRate, fA, T(15000));
    finishSetup(sampleRate, s);
}

template <typename T, int B>
void speaker_dist<T, B>::setupAtanStage(T sampleRate, const korcSpeakerDistSettings& s) {
    bUseLog = false;
    const float b = heldDrive(s.atanDrive);
    bBypass = b < 0.03f;
    drive = static_cast<T>(b) * T(0.5) * T(0.01);
    outScale = T(100) / (T(30) * drive + static_cast<T>(0.2f));
    lutAtan.build(T(0), T(100), *this, false, 0);

    float corner = sanitizeSample(s.atanCorner);
    if (corner < 1.0f) corner = 30.0f;
    const T fB = std::max(T(5), static_cast<T>(corner) * static_cast<T>(b) / T(2.5));
    diffintAtan.setup(sampleRate, fB, T(15000));
    diffintAtan2x.setup(T(2) * sampleRate, fB, T(15000));
    finishSetup(sampleRate, s);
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

    const float a = heldDrive(s.logDrive);
    const float b = heldDrive(s.atanDrive);
    const float dB = -6.0f * (a + 2.0f * b) / 20.0f;
    level = dB == korSilentDb ? T(0)
                              : static_cast<T>(std::exp(static_cast<double>(dB) / static_cast<double>(8.656f)));
}

template class speaker_dist<float, 0>;
template class speaker_dist<double, 1>;
