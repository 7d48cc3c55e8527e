/*
 * Finds the strongest low bin of a full frame and turns it into a frequency. The analysis windows
 * the caller's frame in place, transforms it into the spectrum buffer, overwrites the lower half
 * with weighted magnitudes and searches those repeatedly. Both channels share that buffer and the
 * last bin, so each analysis replaces the previous one's.
 */
#include "primitives/korConvolver/korcPitchTracker.h"

#include <cmath>
#include <cstring>

template <typename T>
korcPitchTracker<T>::korcPitchTracker()
    : m_spectrum(new T[kFrame]()), m_fft(kFrame), m_window(kFrame, 1, 1.0f) {
    for (auto& f : m_frame) f.reset(new T[kFrame]());
}

template <typename T>
void korcPitchTracker<T>::reset(T frequency) {
    for (int c = 0; c < 2; ++c) {
        std::memset(static_cast<void*>(m_frame[c].get()), 0, sizeof(T) * kFrame);
        m_fill[c] = 0;
        m_frequency[c] = frequency;
    }
    m_lastBin = 0;
}

// The bin of the largest weighted magnitude among 1 .. below - 1; the
// lowest of equal bins wins.
template <typename T>
int32_t korcPitchTracker<T>::strongestBin(int32_t below) const {
    const T* M = m_spectrum.get();
    int32_t m = 1;
    for (int32_t j = 2; j < below; ++j)
        if (M[j] > M[m]) m = j;
    return m;
}

template <typename T>
T korcPitchTracker<T>::analyse(T* frame, T sampleRate) {
    const T* w = m_window.values();
    for (int32_t k = 0; k < kFrame; ++k) frame[k] *= w[k];
    T* M = m_spectrum.get();
    m_fft.forwardTransform(M, frame);
    // Entry j (1 .. 4095) becomes |bin j| / j^2; entry 0 keeps bin 0's real part.
    for (int32_t j = 1; j < kBins; ++j) {
        // Imaginary parts sit in the upper half, so storing M[j] destroys no input still to be
        // read.
        const T re = M[j], im = M[kBins + j];
        const T jj = static_cast<T>(j);
        M[j] = std::sqrt(re * re + im * im) / (jj * jj);
    }
    int32_t m = strongestBin(kBins);
    T P = M[m];
    const int32_t m0 = m;
    for (int check = 1;; ++check) {
        // For m = 100 this tests bin 50, which the weighting favours fourfold: it counts as strong
        // from 1/64 of bin 100's raw magnitude.
        if (T(16) * M[m / 2] < P) break;  // no strong bin an octave below
        // After three moves down, a fourth strong octave discards them all and restores the first
        // choice.
        if (check == 4) {
            m = m0;
            break;
        }
        // From m = 100 the next search covers bins 1 to 74, keeping bin 50 but excluding the old
        // peak.
        const int32_t b = static_cast<int32_t>(T(0.75) * static_cast<T>(m));
        if (b > 1) {
            m = strongestBin(b);
            P = M[m];
        } else {
            m = 0;
            P = T(0);
        }
    }
    m_lastBin = m;
    return static_cast<T>(m) * static_cast<T>(1.0 / 4096.0) * sampleRate * T(0.5);
}

template class korcPitchTracker<float>;
template class korcPitchTracker<double>;
