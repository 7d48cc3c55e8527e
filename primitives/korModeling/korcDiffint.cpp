// Differentiator-integrator set-up.
#include "primitives/korModeling/korcDiffint.h"

#include <cmath>

template <typename T, int B>
void korcDiffint<T, B>::setup(T rate, T highPassHz, T lowPassHz) {
    prev[0] = prev[1] = T(0);
    acc[0] = acc[1] = T(0);
    highPass.clearState();
    highPass.setHighPass(rate, highPassHz, T(0.5));
    lowPass.clearState();
    lowPass.setLowPass(rate, lowPassHz, static_cast<T>(0.7f));
    // Raising a per-sample leak to this power keeps its decay per second the same at every rate.
    // At 88200 Hz e is 0.5, so two samples together leak by 0.9997, as one does at 44100 Hz.
    const double e = 44100.0 / static_cast<double>(rate);
    fastLeak = static_cast<T>(std::pow(0.999, e));
    leak = static_cast<T>(std::pow(0.9997, e));
    defaultLeak = leak;
    rateRatio = static_cast<T>(static_cast<double>(rate) / 44100.0);
    inverseRateRatio = static_cast<T>(e);
}

template class korcDiffint<double, 1>;
template class korcDiffint<float, 0>;
