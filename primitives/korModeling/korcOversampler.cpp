/*
 * Puts both channels at rest and designs the two filters; the rate argument is unused because the
 * corner is a fraction of a unit rate.
 */
#include "primitives/korModeling/korcOversampler.h"

template <typename T, int B>
void korcOversampler<T, B>::setSampleRate(float) {
    for (int c = 0; c < 2; ++c) {
        phaseCount[c] = 0;
        lastInput[c] = upFirst[c] = upSecond[c] = T(0);
        processed[0][c] = processed[1][c] = T(0);
    }
    upFilter.setLowPass(T(1), T(0.25f), T(0.7f));
    downFilter.setLowPass(T(1), T(0.25f), T(0.7f));
    // Needed separately, since the setters leave the signal state alone.
    upFilter.clearState();
    downFilter.clearState();
    factor = 2;
}

template class korcOversampler<float, 0>;
template class korcOversampler<double, 1>;
