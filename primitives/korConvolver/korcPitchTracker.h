// Fundamental-frequency tracker for one or two channels: each channel's
// signal is collected in frames of 8192 samples (no overlap); a full frame is
// Hann-windowed and transformed, its bin magnitudes are weighted by 1 / j^2
// (so that the fundamental outweighs its overtones), and the strongest bin
// is checked for a strong bin at half its frequency (an octave below), which
// is then searched for again, up to three times.
//
// All memory is allocated by the constructor; push and analyse allocate
// nothing and may run on the audio thread.
#pragma once
#include <cstdint>
#include <memory>

#include "primitives/korConvolver/FFTReal.h"
#include "primitives/korConvolver/korcWindow.h"

template <typename T>
class korcPitchTracker {
public:
    static constexpr int32_t kFrame = 8192;
    static constexpr int32_t kBins = kFrame / 2;

    korcPitchTracker();
    korcPitchTracker(const korcPitchTracker&) = delete;
    korcPitchTracker& operator=(const korcPitchTracker&) = delete;

    // Empties both frames; the last frequencies become `frequency`.
    void reset(T frequency);

    // Adds one sample of channel c (0 or 1); when it completes the channel's
    // frame, the frame is analysed at `sampleRate` and true is returned
    // (frequency(c) then holds the result).
    inline bool push(int c, T u, T sampleRate) {
        T* frame = m_frame[c].get();
        frame[m_fill[c]] = u;
        if (++m_fill[c] < kFrame) return false;
        m_fill[c] = 0;
        m_frequency[c] = analyse(frame, sampleRate);
        return true;
    }

    // The frequency of the most recent frame of channel c, in Hz (bin
    // resolution: sampleRate / 8192; 0 for bin 0).
    T frequency(int c) const { return m_frequency[c]; }
    int32_t fill(int c) const { return m_fill[c]; }

    // Analyses a full frame in place (it is windowed); returns the frequency.
    T analyse(T* frame, T sampleRate);
    // The bin the last analysis chose.
    int32_t lastBin() const { return m_lastBin; }

private:
    int32_t strongestBin(int32_t below) const;

    std::unique_ptr<T[]> m_frame[2];
    std::unique_ptr<T[]> m_spectrum;  // transform, then the weighted magnitudes
    FFTReal<T> m_fft;
    korcWindow<T> m_window;
    int32_t m_fill[2] = {0, 0};
    T m_frequency[2] = {T(0), T(0)};
    int32_t m_lastBin = 0;
};

extern template class korcPitchTracker<float>;
extern template class korcPitchTracker<double>;
