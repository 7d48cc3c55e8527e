#include "primitives/korAudioPlugin/engine/korOversample4.h"

namespace korOversample4 {

namespace {

// Four lanes of doubles: the first section of both channels on one sample
// and the second section of both channels eight samples behind it.
using korLanes4 = double __attribute__((vector_size(32)));

}  // namespace

// Samples 8 .. n-1 of the first section and 0 .. n-9 of the second, in
// place: the first section's outputs wait in the buffer until the second
// takes them eight samples later. Each lane runs the single-step arithmetic
// in its order of operations, so every value is the one of the plain passes;
// the four recursions run side by side, the lag keeping the second
// section's input out of the first section's way. Built for AVX (one
// instruction per four lanes) and for the baseline, chosen at run time.
__attribute__((target_clones("avx", "default"))) void cascadeBody(korcLowpass8History* (&h)[2], double* (&io)[2],
                                                                  int32_t n) {
    using V = korLanes4;
    constexpr int32_t kChunk = 64;
    const V scale = {kInputScale, kInputScale, kInputScale, kInputScale};
    const V c8 = {8.0, 8.0, 8.0, 8.0}, c28 = {28.0, 28.0, 28.0, 28.0}, c56 = {56.0, 56.0, 56.0, 56.0},
            c70 = {70.0, 70.0, 70.0, 70.0};
    V k[8];
    for (int i = 0; i < 8; ++i) k[i] = V{kFeedback[i], kFeedback[i], kFeedback[i], kFeedback[i]};
    korcLowpass8History* lane[4] = {&h[0][0], &h[1][0], &h[0][1], &h[1][1]};
    V xs[kChunk + 8], ys[kChunk + 8];
    for (int32_t at = 8; at < n; at += kChunk) {
        const int32_t m = n - at < kChunk ? n - at : kChunk;
        for (int i = 0; i < 8; ++i) {
            xs[i] = V{lane[0]->x[i + 1], lane[1]->x[i + 1], lane[2]->x[i + 1], lane[3]->x[i + 1]};
            ys[i] = V{lane[0]->y[i + 1], lane[1]->y[i + 1], lane[2]->y[i + 1], lane[3]->y[i + 1]};
        }
        double* a0 = io[0] + at;
        double* a1 = io[1] + at;
        for (int32_t j = 0; j < m; ++j) {
            // The second section's input, eight samples back, is an output
            // the first section wrote there in an earlier step.
            xs[j + 8] = V{a0[j], a1[j], a0[j - 8], a1[j - 8]} / scale;
            const V* x = xs + j;
            const V* y = ys + j;
            const V f = (x[0] + x[8]) + c8 * (x[1] + x[7]) + c28 * (x[2] + x[6]) + c56 * (x[3] + x[5]) + c70 * x[4];
            const V out = f + k[0] * y[0] + k[1] * y[1] + k[2] * y[2] + k[3] * y[3] + k[4] * y[4] + k[5] * y[5] +
                          k[6] * y[6] + k[7] * y[7];
            ys[j + 8] = out;
            a0[j] = out[0];
            a1[j] = out[1];
            a0[j - 8] = out[2];
            a1[j - 8] = out[3];
        }
        for (int l = 0; l < 4; ++l)
            for (int i = 0; i < 9; ++i) {
                lane[l]->x[i] = xs[m - 1 + i][l];
                lane[l]->y[i] = ys[m - 1 + i][l];
            }
    }
}

}  // namespace korOversample4
