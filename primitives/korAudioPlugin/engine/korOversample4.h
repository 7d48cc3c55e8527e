// The low-pass section of the 64-bit engine's four-times oversampling: an
// 8th-order Butterworth low-pass (bilinear transform) with its corner at an
// eighth of its sample rate, that is half the host's rate. Up- and
// down-sampling each run two sections in cascade.
#pragma once
#include <cmath>
#include <cstdint>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

namespace korOversample4 {

inline constexpr double kInputScale = 9266.871417;
inline constexpr double kFeedback[8] = {-0.0155076153, 0.1863424777, -1.0016965796, 3.1560252607,
                                        -6.4001540603, 8.5998150648, -7.5362341101, 3.9837842732};

// One step of one section; returns its output.
inline double step(korcLowpass8History& h, double u) {
    for (int i = 0; i < 8; ++i) h.x[i] = h.x[i + 1];
    h.x[8] = u / kInputScale;
    for (int i = 0; i < 8; ++i) h.y[i] = h.y[i + 1];
    const double* x = h.x;
    const double* y = h.y;
    h.y[8] = (x[0] + x[8]) + 8.0 * (x[1] + x[7]) + 28.0 * (x[2] + x[6]) + 56.0 * (x[3] + x[5]) + 70.0 * x[4] +
             kFeedback[0] * y[0] + kFeedback[1] * y[1] + kFeedback[2] * y[2] + kFeedback[3] * y[3] +
             kFeedback[4] * y[4] + kFeedback[5] * y[5] + kFeedback[6] * y[6] + kFeedback[7] * y[7];
    return h.y[8];
}

// One section over n samples, in place: the same values as n single steps,
// with the inputs and outputs of a chunk following the histories in local
// runs instead of shifting the histories at every sample.
inline void section(korcLowpass8History& h, double* samples, int32_t n) {
    constexpr int32_t kChunk = 64;
    double xs[kChunk + 8];
    double ys[kChunk + 8];
    for (int32_t at = 0; at < n; at += kChunk) {
        const int32_t m = n - at < kChunk ? n - at : kChunk;
        for (int i = 0; i < 8; ++i) {
            xs[i] = h.x[i + 1];
            ys[i] = h.y[i + 1];
        }
        double* io = samples + at;
        // The inputs and the feed-forward sums first (no recursion in them),
        // then the feedback in the same order of additions as a single step.
        double ff[kChunk];
        for (int32_t j = 0; j < m; ++j) xs[j + 8] = io[j] / kInputScale;
        for (int32_t j = 0; j < m; ++j) {
            const double* x = xs + j;
            ff[j] = (x[0] + x[8]) + 8.0 * (x[1] + x[7]) + 28.0 * (x[2] + x[6]) + 56.0 * (x[3] + x[5]) + 70.0 * x[4];
        }
        for (int32_t j = 0; j < m; ++j) {
            const double* y = ys + j;
            ys[j + 8] = ff[j] + kFeedback[0] * y[0] + kFeedback[1] * y[1] + kFeedback[2] * y[2] +
                        kFeedback[3] * y[3] + kFeedback[4] * y[4] + kFeedback[5] * y[5] + kFeedback[6] * y[6] +
                        kFeedback[7] * y[7];
            io[j] = ys[j + 8];
        }
        for (int i = 0; i < 9; ++i) {
            h.x[i] = xs[m - 1 + i];
            h.y[i] = ys[m - 1 + i];
        }
    }
}

// The middle of a two-channel cascade of at least 16 samples (in
// korOversample4.cpp): the first section from sample 8 on and the second up
// to eight samples before the end, side by side.
void cascadeBody(korcLowpass8History* (&h)[2], double* (&io)[2], int32_t n);

// The cascade for C channels, in place. Two channels run both sections side
// by side, the second eight samples behind the first; otherwise each section
// is a pass of its own.
template <int C>
inline void cascadeChannels(korcLowpass8History* (&h)[C], double* (&io)[C], int32_t n) {
    if constexpr (C == 2) {
        if (n >= 16) {
            for (int c = 0; c < 2; ++c) section(h[c][0], io[c], 8);
            cascadeBody(h, io, n);
            for (int c = 0; c < 2; ++c) section(h[c][1], io[c] + n - 8, 8);
        } else {
            for (int c = 0; c < C; ++c) {
                section(h[c][0], io[c], n);
                section(h[c][1], io[c], n);
            }
        }
    } else {
        for (int c = 0; c < C; ++c) {
            section(h[c][0], io[c], n);
            section(h[c][1], io[c], n);
        }
    }
    // A history that took in a NaN or an infinity would hold it for good:
    // such a history starts again from rest after the block.
    for (int c = 0; c < C; ++c)
        for (int s = 0; s < 2; ++s) {
            bool finite = true;
            for (int i = 0; i < 9; ++i) finite = finite && std::isfinite(h[c][s].x[i]) && std::isfinite(h[c][s].y[i]);
            if (!finite) h[c][s] = korcLowpass8History{};
        }
}

// Two sections in cascade over n samples of one channel, in place.
inline void cascade(korcLowpass8History (&h)[2], double* samples, int32_t n) {
    korcLowpass8History* hs[1] = {h};
    double* io[1] = {samples};
    cascadeChannels<1>(hs, io, n);
}

// The spread and linear interpolation of up-sampling: `frames` host samples
// at the start of `samples` (room for 4 x frames) become 4 x frames samples
// from the previous block's last sample on.
inline void interpolate(double* samples, int32_t frames, double& lastInput) {
    if (frames <= 0) return;
    for (int32_t j = frames - 1; j >= 0; --j) samples[4 * j + 3] = samples[j];
    double p = lastInput;
    lastInput = samples[4 * frames - 1];
    for (int32_t k = 0; k < 4 * frames; k += 4) {
        const double s = samples[k + 3];
        const double d = (p + s) * 0.5;
        samples[k] = (p + d) * 0.5;
        samples[k + 1] = d;
        samples[k + 2] = (s + d) * 0.5;
        p = s;
    }
}

// The mean of each group of four: 4 x frames samples back to `frames`.
inline void decimate(double* samples, int32_t frames) {
    for (int32_t k = 0; k < frames; ++k)
        samples[k] = 0.25 * (samples[4 * k] + samples[4 * k + 1] + samples[4 * k + 2] + samples[4 * k + 3]);
}

// Up-sampling of one channel: interpolation, then the cascade.
inline void upsample(double* samples, int32_t frames, double& lastInput, korcLowpass8History (&h)[2]) {
    if (frames <= 0) return;
    interpolate(samples, frames, lastInput);
    cascade(h, samples, 4 * frames);
}

// Down-sampling of one channel: the cascade, then the means.
inline void downsample(double* samples, int32_t frames, korcLowpass8History (&h)[2]) {
    if (frames <= 0) return;
    cascade(h, samples, 4 * frames);
    decimate(samples, frames);
}

}  // namespace korOversample4
