// How the measuring pages drive a live module from the GUI thread: the skip
// request held for the whole run, the engine lock around the processing only
// (both given back on every way out, exceptions included), zeroed aligned
// work buffers, stereo processing in blocks of 1024 frames, the module's
// mono answer to a test signal and its spectrum under a Hann window.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korConvolver/FFTReal.h"
#include "primitives/korConvolver/korcWindow.h"

inline constexpr int32_t korMeasureBlock = 1024;

// The skip request for the whole call.
class korMeasureSkipHold {
public:
    explicit korMeasureSkipHold(Ux_miscCoreAccess* m) : m_pModule(m) { m_pModule->doSkipProcessing(); }
    ~korMeasureSkipHold() { m_pModule->dontSkipProcessing(); }
    korMeasureSkipHold(const korMeasureSkipHold&) = delete;
    korMeasureSkipHold& operator=(const korMeasureSkipHold&) = delete;

private:
    Ux_miscCoreAccess* m_pModule;
};

// The engine lock around the processing only.
class korMeasureLockHold {
public:
    explicit korMeasureLockHold(Ux_miscCoreAccess* m) : m_pModule(m) { m_pModule->lockEngine(); }
    ~korMeasureLockHold() { m_pModule->unlockEngine(); }
    korMeasureLockHold(const korMeasureLockHold&) = delete;
    korMeasureLockHold& operator=(const korMeasureLockHold&) = delete;

private:
    Ux_miscCoreAccess* m_pModule;
};

// A zeroed, 32-byte aligned work buffer of `count` floats.
inline float* korMeasureBuffer(korAlignedBuffer& buffer, int32_t count) {
    if (!buffer.grow<float>(count)) throw std::bad_alloc();
    float* p = buffer.data<float>();
    std::fill(p, p + count, 0.0f);
    return p;
}

// Both channels in consecutive blocks of 1024 frames, in place.
inline void korMeasureProcess(Ux_miscCoreAccess* module, float* left, float* right, int32_t blocks) {
    for (int32_t k = 0; k < blocks; ++k) {
        float* channels[2] = {left + korMeasureBlock * k, right + korMeasureBlock * k};
        module->processFloatBuffers(channels, korMeasureBlock, 2);
    }
}

// One block of silence through the module (the buffers are cleared first).
inline void korMeasureSilence(Ux_miscCoreAccess* module, float* left, float* right) {
    std::fill(left, left + korMeasureBlock, 0.0f);
    std::fill(right, right + korMeasureBlock, 0.0f);
    korMeasureProcess(module, left, right, 1);
}

// Under the engine lock: one block of silence (the module settles), the
// signal (`frames`, a multiple of 1024, on both channels, in place), one
// more block of silence; then the mono average (left + right) / 2 into
// `left`. False, with nothing processed, when the module is not prepared.
inline bool korMeasureMonoAnswer(Ux_miscCoreAccess* module, float* left, float* right, int32_t frames) {
    korAlignedBuffer silentLeftBuffer, silentRightBuffer;
    float* silentLeft = korMeasureBuffer(silentLeftBuffer, korMeasureBlock);
    float* silentRight = korMeasureBuffer(silentRightBuffer, korMeasureBlock);
    korMeasureLockHold lock(module);
    if (!module->isPrepared()) return false;
    korMeasureSilence(module, silentLeft, silentRight);
    korMeasureProcess(module, left, right, frames / korMeasureBlock);
    for (int32_t n = 0; n < frames; ++n) left[n] = (left[n] + right[n]) * 0.5f;
    korMeasureSilence(module, silentLeft, silentRight);
    return true;
}

// Silent blocks through the module until `hold` blocks in a row stay at or
// below `quiet` on both channels, or `most` blocks have run; the count run.
// The module's tails and slow states (reverberation, coupling capacitors,
// bias shifts) die away in them, so what follows starts from rest.
inline int32_t korMeasureSettle(Ux_miscCoreAccess* module, float* left, float* right, float quiet, int32_t hold,
                                int32_t most) {
    int32_t run = 0, still = 0;
    while (run < most && still < hold) {
        korMeasureSilence(module, left, right);
        ++run;
        float peak = 0.0f;
        for (int32_t n = 0; n < korMeasureBlock; ++n) peak = std::max({peak, std::fabs(left[n]), std::fabs(right[n])});
        // A NaN is never quiet.
        still = peak <= quiet ? still + 1 : 0;
    }
    return run;
}

// `signal` (`length` values) under a Hann window of its length, in place,
// then its forward real transform into `spectrum`: element k (0 .. length / 2)
// the real part of bin k, element length / 2 + k the imaginary part with the
// opposite sign.
inline void korMeasureSpectrum(float* signal, float* spectrum, int32_t length) {
    const korcWindow<float> window(length, 1, 1.0f);
    const float* w = window.values();
    for (int32_t n = 0; n < length; ++n) signal[n] *= w[n];
    FFTReal<float> fft(length);
    fft.forwardTransform(spectrum, signal);
}
