// Helpers of the impulse-response convolvers: whole-buffer rate conversion
// by six-point fifth-order interpolation, the 2:1 rate reducer and restorer
// of the half-rate mode, and the sample queue between blocks.
#pragma once

#include <cstdint>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcHalfbandFilter.h"

template <typename T, int B>
class korResample {
public:
    korResample(float source, float target) : sourceRate(source), targetRate(target) {}
    virtual ~korResample() = default;

    // Number of samples that count samples give at the target rate; 0 when
    // the ratio is not a positive number or the result would not fit.
    int32_t convertedCount(int32_t count) const;

    // Converts the first count samples of the buffer in place (growing an
    // owned buffer when needed) and reports the new count. A conversion that
    // cannot be done (bad rates, a buffer too small that cannot grow, failed
    // allocation) reports 0 and leaves the buffer alone.
    void resample(korAlignedBuffer& samples, int32_t count, int32_t& newCount) const;

    // Converts an owned array (allocated with new[]), replacing it by a new
    // one; returns the new count (0: an empty array).
    int32_t resampleArray(T*& samples, int32_t count) const;

    float sourceRate;
    float targetRate;

private:
    // Equal, or not comparable (a NaN rate): the conversion copies.
    bool equalRates() const { return !(sourceRate < targetRate) && !(sourceRate > targetRate); }
    void convert(const T* in, int32_t count, T* out, int32_t outCount) const;
};

// 2:1 rate reducer and restorer of the FFT convolvers' half-rate mode. The
// halving and doubling themselves are run by the convolver on these fields.
template <typename T, int B>
class korQuickDoubleHalf {
public:
    korQuickDoubleHalf() : halfbandA(4, 0), halfbandB(4, 0) {
        antiAlias.setLowPass(T(44100), T(22050), static_cast<T>(0.7f));
    }
    virtual ~korQuickDoubleHalf() = default;

    korcHalfbandFilter<T> halfbandA;  // the up filter (rate doubling)
    korcHalfbandFilter<T> halfbandB;  // the down filter (rate halving)
    korcGenfilter<T, B> antiAlias;
    T pendingInput[2] = {T(0), T(0)};  // halving: the sample carried over an odd block
    T heldOutput[2] = {T(0), T(0)};    // doubling: the sample still owed
    bool pendingFlag[2] = {true, true};
    bool owedFlag[2] = {false, false};
};

// Pair of sample buffers with a counter and two flags.
template <typename T>
class korFifo {
public:
    korFifo() = default;
    virtual ~korFifo() {
        bufferB.release();
        bufferA.release();
    }
    bool bFlag = false;
    korAlignedBuffer bufferA;
    korAlignedBuffer bufferB;
    int32_t count = 0;
    bool bFlag2 = false;
};

extern template class korResample<double, 1>;
extern template class korResample<float, 0>;
