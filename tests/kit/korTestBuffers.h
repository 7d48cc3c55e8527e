// Buffer builders for module tests, in both precisions.
//
//   korTestBuffers<double> buf(512);          // two zeroed channels of 512
//   buf.impulse(0);                           // 1.0 at sample 0 of channel 0
//   buf.sine(1, 1000.0, 48000.0, 0.5);        // channel 1: 1 kHz, amplitude 0.5
//   module.process(buf.get(), buf.frames(), 2);
//   std::vector<double> out = buf.copy(0);
//
// Free generators make plain signals for the plain-array entry points and the
// response measurer.
#pragma once
#include <cmath>
#include <cstdint>
#include <vector>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"

template <typename T>
class korTestBuffers {
public:
    explicit korTestBuffers(int32_t frames) : iFrames(frames) { m_buffers.grow<T>(frames); }

    korcChannelBuffers* get() { return &m_buffers; }
    int32_t frames() const { return iFrames; }
    T* ch(int32_t c) { return m_buffers.channel<T>(c); }
    T& at(int32_t c, int32_t i) { return ch(c)[i]; }

    void fill(int32_t c, T value) {
        for (int32_t i = 0; i < iFrames; ++i) ch(c)[i] = value;
    }
    void zero() {
        fill(0, T(0));
        fill(1, T(0));
    }
    void impulse(int32_t c, T amplitude = T(1), int32_t at = 0) {
        fill(c, T(0));
        if (at >= 0 && at < iFrames) ch(c)[at] = amplitude;
    }
    void sine(int32_t c, double hz, double sampleRate, double amplitude = 1.0, double phase = 0.0,
              int64_t startSample = 0) {
        const double w = 2.0 * M_PI * hz / sampleRate;
        for (int32_t i = 0; i < iFrames; ++i)
            ch(c)[i] = static_cast<T>(amplitude * std::sin(w * static_cast<double>(startSample + i) + phase));
    }
    template <typename S>
    void set(int32_t c, const std::vector<S>& samples) {
        for (int32_t i = 0; i < iFrames; ++i)
            ch(c)[i] = i < static_cast<int32_t>(samples.size()) ? static_cast<T>(samples[i]) : T(0);
    }
    std::vector<T> copy(int32_t c) { return std::vector<T>(ch(c), ch(c) + iFrames); }

private:
    korcChannelBuffers m_buffers;
    int32_t iFrames;
};

// Plain signals.
// A mono signal through a module (anything with process(buffers, n, 1)) in
// blocks of precision T whose sizes repeat from `blocks`; the output.
template <typename T, typename M>
std::vector<double> korRunMono(M& module, const std::vector<double>& in, const std::vector<int32_t>& blocks) {
    std::vector<double> out(in.size());
    int32_t biggest = 1;
    for (int32_t b : blocks) biggest = b > biggest ? b : biggest;
    korTestBuffers<T> buf(biggest);
    size_t j = 0;
    for (size_t pos = 0; pos < in.size();) {
        const size_t left = in.size() - pos;
        const size_t block = static_cast<size_t>(blocks[j++ % blocks.size()]);
        const int32_t n = static_cast<int32_t>(left < block ? left : block);
        for (int32_t i = 0; i < n; ++i) buf.at(0, i) = static_cast<T>(in[pos + static_cast<size_t>(i)]);
        module.process(buf.get(), n, 1);
        for (int32_t i = 0; i < n; ++i) out[pos + static_cast<size_t>(i)] = static_cast<double>(buf.at(0, i));
        pos += static_cast<size_t>(n);
    }
    return out;
}
// The same in blocks of `block` samples.
template <typename T, typename M>
std::vector<double> korRunMono(M& module, const std::vector<double>& in, int32_t block = 64) {
    return korRunMono<T>(module, in, std::vector<int32_t>{block});
}

inline std::vector<double> korMakeImpulse(int32_t n, double amplitude = 1.0) {
    std::vector<double> v(static_cast<size_t>(n), 0.0);
    if (n > 0) v[0] = amplitude;
    return v;
}
inline std::vector<double> korMakeSine(int32_t n, double hz, double sampleRate, double amplitude = 1.0,
                                       double phase = 0.0) {
    std::vector<double> v(static_cast<size_t>(n));
    const double w = 2.0 * M_PI * hz / sampleRate;
    for (int32_t i = 0; i < n; ++i) v[static_cast<size_t>(i)] = amplitude * std::sin(w * i + phase);
    return v;
}
// Exponential sweep from f0 to f1 Hz over n samples.
inline std::vector<double> korMakeSweep(int32_t n, double f0, double f1, double sampleRate, double amplitude = 1.0) {
    std::vector<double> v(static_cast<size_t>(n));
    const double duration = n / sampleRate;
    const double k = std::log(f1 / f0);
    for (int32_t i = 0; i < n; ++i) {
        const double t = i / sampleRate;
        v[static_cast<size_t>(i)] =
            amplitude * std::sin(2.0 * M_PI * f0 * duration / k * (std::exp(t / duration * k) - 1.0));
    }
    return v;
}
// 2048 samples of noise at -12 dBFS, 2048 of a 110 Hz tone with a quiet
// 3 kHz tone over it, 2048 of silence: a piece step's loud, quiet and
// decaying stretches.
inline std::vector<float> korMakeNoiseToneSilence(double sampleRate) {
    std::vector<float> x(6144, 0.0f);
    uint32_t s = 2024;
    for (size_t i = 0; i < 2048; ++i) {
        s = s * 1664525u + 1013904223u;
        x[i] = 0.25f * (static_cast<float>(s >> 8) / 8388608.0f - 1.0f);
    }
    for (size_t i = 2048; i < 4096; ++i)
        x[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 110.0 * i / sampleRate) +
                                  0.001 * std::sin(2 * M_PI * 3000.0 * i / sampleRate));
    return x;
}
