// The one control smoother of the audio path: a linear ramp from the value in
// use to a new target over a fixed time (korParamRampSeconds), the same at
// every sample rate and block size. The module frame moves its smoothed
// controls with it (one step per few samples), the chain runner its header
// levels and the module core the output adjust (one step per sample).
// Header only, no allocation.
#pragma once
#include <cmath>
#include <cstdint>

// Time a smoothed control takes from one value to the next.
inline constexpr double korParamRampSeconds = 0.016;

// Steps of a ramp at `rate` when it takes one step every `samplesPerStep`
// samples: at least 1 (a rate of 0, NaN or infinity gives 1).
inline int32_t korParamRampSteps(double rate, int32_t samplesPerStep) {
    const double steps = rate * korParamRampSeconds / static_cast<double>(samplesPerStep < 1 ? 1 : samplesPerStep);
    if (!(steps >= 1.0) || !std::isfinite(steps)) return 1;
    return steps > 1e6 ? 1000000 : static_cast<int32_t>(std::lround(steps));
}

template <typename T>
class korParamRamp {
public:
    korParamRamp() = default;
    explicit korParamRamp(T v) : mValue(v), mTarget(v) {}
    // Number of steps a move takes from now on (moves under way keep theirs).
    void setSteps(int32_t steps) { iSteps = steps < 1 ? 1 : steps; }
    // Jumps to v: in use and target at once.
    void snap(T v) {
        mValue = mTarget = v;
        iLeft = 0;
    }
    // Starts a move from the value in use to v; a non-finite value or a ramp
    // of one step jumps.
    void setTarget(T v) {
        if (v == mTarget && (iLeft > 0 || v == mValue)) return;
        if (!std::isfinite(static_cast<double>(v)) || !std::isfinite(static_cast<double>(mValue)) || iSteps <= 1) {
            snap(v);
            return;
        }
        mTarget = v;
        iLeft = iSteps;
        mStep = (mTarget - mValue) / static_cast<T>(iSteps);
    }
    // One step; the last lands exactly on the target.
    T next() {
        if (iLeft > 0) {
            mValue = --iLeft == 0 ? mTarget : mValue + mStep;
        }
        return mValue;
    }
    bool moving() const { return iLeft > 0; }
    T value() const { return mValue; }
    T target() const { return mTarget; }

private:
    T mValue = T(0);
    T mTarget = T(0);
    T mStep = T(0);
    int32_t iSteps = 1;
    int32_t iLeft = 0;
};
