// A gain (or any factor) a module applies sample by sample whose control
// steps seldom: at each step of a move the value glides, on each channel,
// in a straight line from where it stands to the step's value over the
// samples to the next step, so that the factor still changes every sample
// while the design behind it (a curve, an exp, a call of the module's
// process for a piece of one sample) runs once a step. A row whose moves
// took a step every sample for a factor that multiplies a signal with a
// large standing part (a valve stage's bias) moves as smoothly so, at a
// fraction of the cost. At rest (and before the module runs in a chain)
// the value jumps. Header only, no allocation.
#pragma once
#include <cmath>
#include <cstdint>

template <typename T>
class korGlide {
public:
    // Jumps to v on both channels.
    void snap(T v) {
        mTarget = v;
        for (int c = 0; c < 2; ++c) {
            mNow[c] = v;
            iLeft[c] = 0;
        }
    }
    // Glides both channels from where they stand to v over `samples`
    // samples (fewer than 2, or a value that is not finite: a jump).
    void glideTo(T v, int32_t samples) {
        if (samples < 2 || !std::isfinite(static_cast<double>(v))) {
            snap(v);
            return;
        }
        mTarget = v;
        for (int c = 0; c < 2; ++c) {
            if (!std::isfinite(static_cast<double>(mNow[c]))) mNow[c] = v;
            mStep[c] = (v - mNow[c]) / static_cast<T>(samples);
            iLeft[c] = mStep[c] != T(0) ? samples : 0;
            if (iLeft[c] == 0) mNow[c] = v;
        }
    }
    // Glides where the module runs in a chain (`live`), else jumps.
    void set(T v, bool live, int32_t samples) {
        if (live) glideTo(v, samples);
        else snap(v);
    }
    // The value the last step asked for (where every glide ends).
    T target() const { return mTarget; }
    // Where channel c stands.
    T value(int c) const { return mNow[c]; }
    bool gliding(int c) const { return iLeft[c] > 0; }
    // The value for channel c's next sample (the last sample of a glide
    // lands exactly on the target).
    [[gnu::always_inline]] inline T next(int c) {
        if (__builtin_expect(iLeft[c] > 0, 0)) mNow[c] = --iLeft[c] == 0 ? mTarget : mNow[c] + mStep[c];
        return mNow[c];
    }

    // The glide of channel c held in locals over a piece (a loop keeps it
    // in registers); store() writes it back.
    struct Held {
        Held(korGlide& g, int channel)
            : glide(g), c(channel), now(g.mNow[channel]), step(g.mStep[channel]), target(g.mTarget),
              left(g.iLeft[channel]) {}
        [[gnu::always_inline]] inline T next() {
            if (__builtin_expect(left > 0, 0)) now = --left == 0 ? target : now + step;
            return now;
        }
        void store() {
            glide.mNow[c] = now;
            glide.iLeft[c] = left;
        }
        korGlide& glide;
        const int c;
        T now, step;
        const T target;
        int32_t left;
    };

private:
    T mNow[2] = {T(0), T(0)};
    T mStep[2] = {T(0), T(0)};
    T mTarget = T(0);
    int32_t iLeft[2] = {0, 0};
};
