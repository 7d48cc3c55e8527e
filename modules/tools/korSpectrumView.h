// The analyser face's analysis, apart from any window: 4096 samples through
// a Hann window and a real FFT into 2048 levels of 8.656 ln |X| (-192 below
// the magnitude of -192), optionally the running mean of those levels, and
// the clock that decides on which timer tick an analysis runs. Everything
// is allocated when it is made; an analysis allocates nothing.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "primitives/korConvolver/FFTReal.h"
#include "primitives/korConvolver/korcWindow.h"

class korSpectrumView {
public:
    static constexpr int32_t kLength = 4096;
    static constexpr int32_t kBins = kLength / 2;
    static constexpr float kFloorDb = -192.0f;
    // The magnitude whose level is the floor: e^(-192 / 8.656).
    static constexpr float kFloorMagnitude = 2.3273e-10f;

    korSpectrumView() : m_fft(kLength), m_window(kLength, 1, 1.0f), m_samples(kLength), m_spectrum(kLength),
                        m_levels(kBins), m_display(kBins, 0.0f), m_meanSum(kBins, 0.0f) {}

    // What an analysis replaced: infinite or NaN samples count as 0.5,
    // denormal ones as 0.
    struct Replaced {
        int32_t notFinite = 0;
        int32_t denormal = 0;
    };

    // The buffer an analysis reads: the module's newest samples go here.
    float* samples() { return m_samples.data(); }

    // Analyses samples(): the levels of bins 0 .. 2047 go into levels() and
    // into display(), or with `mean` their running mean since the last
    // resetMean() does.
    Replaced analyse(bool mean) {
        Replaced replaced;
        float* x = m_samples.data();
        for (int32_t i = 0; i < kLength; ++i) {
            const float v = x[i];
            if (v == 0.0f) continue;
            if (!std::isfinite(v)) {
                x[i] = 0.5f;
                ++replaced.notFinite;
            } else if (std::fpclassify(v) == FP_SUBNORMAL) {
                x[i] = 0.0f;
                ++replaced.denormal;
            }
        }
        const float* w = m_window.values();
        for (int32_t i = 0; i < kLength; ++i) x[i] *= w[i];
        float* X = m_spectrum.data();
        m_fft.forwardTransform(X, x);
        // Bin 0's imaginary slot holds the real part at half the rate: not shown.
        X[kBins] = 0.0f;
        for (int32_t i = 0; i < kLength; ++i)
            if (std::fpclassify(X[i]) == FP_SUBNORMAL) X[i] = 0.0f;
        for (int32_t k = 0; k < kBins; ++k) {
            const float re = X[k], im = X[kBins + k];
            const float m = std::sqrt(re * re + im * im);
            m_levels[k] = m < kFloorMagnitude ? kFloorDb
                                              : static_cast<float>(std::log(static_cast<double>(m)) * 4.328 * 2.0);
        }
        if (mean) {
            ++m_meanCount;
            const float f = 1.0f / static_cast<float>(m_meanCount);
            for (int32_t k = 0; k < kBins; ++k) {
                m_meanSum[k] += m_levels[k];
                m_display[k] = m_meanSum[k] * f;
            }
        } else {
            std::memcpy(m_display.data(), m_levels.data(), sizeof(float) * kBins);
        }
        return replaced;
    }

    void resetMean() {
        m_meanCount = 0;
        std::fill(m_meanSum.begin(), m_meanSum.end(), 0.0f);
    }

    const float* levels() const { return m_levels.data(); }
    const float* display() const { return m_display.data(); }
    int32_t meanCount() const { return m_meanCount; }

private:
    FFTReal<float> m_fft;
    korcWindow<float> m_window;
    std::vector<float> m_samples, m_spectrum, m_levels, m_display, m_meanSum;
    int32_t m_meanCount = 0;
};

// When the analyser face analyses: the first time on the 30th tick, then
// every tick, or every 10th while slow; an inactive module or a disabled
// graph holds it at 14 ticks away.
class korSpectrumClock {
public:
    // One timer tick: true when this tick analyses.
    bool tick(bool active, bool graphEnabled) {
        if (!active) m_countdown = 15;
        const int32_t d = graphEnabled ? m_countdown : 15;
        m_countdown = d - 1;
        return m_countdown <= 0;
    }
    // After an analysis: the wait before the next.
    void analysed(bool slow) { m_countdown = slow ? 10 : 1; }
    int32_t countdown() const { return m_countdown; }

private:
    int32_t m_countdown = 30;
};
