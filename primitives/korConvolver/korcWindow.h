// Tapering window for spectral analysis, with its reciprocal and the gain that
// restores the level of a windowed block. Built once by the constructor, then
// only read.
//
// Kinds: 0 Hamming, 1 Hann, 4 skewed (rising towards two thirds of the block),
// 6 triangle; any other kind is a rectangle (kinds 2 and 3 have no shape of
// their own and give the rectangle too).
#pragma once
#include <cstdint>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"

template <typename T>
class korcWindow {
public:
    korcWindow(int32_t length, int32_t kind, float amplitude);
    ~korcWindow();
    korcWindow(const korcWindow&) = delete;
    korcWindow& operator=(const korcWindow&) = delete;

    const T* values() const { return window.data<T>(); }
    const T* reciprocals() const { return reciprocal.data<T>(); }

    korAlignedBuffer window;      // the N window values
    korAlignedBuffer reciprocal;  // 1 / value, or 1 where the value is 0
    T gain = T(1);                // amplitude x N / sum of the values
    int32_t length = 0;
    int32_t kind = 0;
};

extern template class korcWindow<float>;
extern template class korcWindow<double>;
