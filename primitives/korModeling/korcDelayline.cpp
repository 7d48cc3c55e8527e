// Ring buffer storage and positions.
#include "primitives/korModeling/korcDelayline.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

template <typename T, int B>
void korcDelayline<T, B>::setLength(int32_t requestedLength) {
    // Widened first, since negating INT32_MIN overflows 32 bits; the clamp below brings that one
    // case back to INT32_MAX.
    const int64_t magnitude = requestedLength < 0 ? -static_cast<int64_t>(requestedLength) : requestedLength;
    const int32_t n = static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX));
    const int32_t stored = std::max<int32_t>(n, 4);
    if (buffer && stored <= capacity) {
        std::memset(static_cast<void*>(buffer), 0, sizeof(T) * static_cast<size_t>(stored));
        // The ring wraps at n, not at stored: length 2 clears 4 entries but uses 2.
        length = n;
    } else {
        delete[] buffer;
        buffer = new (std::nothrow) T[stored]();
        capacity = buffer ? stored : 0;
        length = buffer ? n : 0;
    }
    writeIndex = 0;
    readIndex = 0;  // -length wrapped into 0..length-1
    spare = 0;
}

template <typename T, int B>
void korcDelayline<T, B>::reserve(int32_t samples) {
    if (samples <= capacity) return;
    // Allocating before freeing means a failure keeps the old ring and its positions. length stays
    // valid because setLength keeps it within capacity.
    T* bigger = new (std::nothrow) T[static_cast<size_t>(samples)]();
    if (!bigger) return;
    delete[] buffer;
    buffer = bigger;
    capacity = samples;
    writeIndex = 0;
    readIndex = 0;
    spare = 0;
}

template <typename T, int B>
void korcDelayline<T, B>::setDelay(int32_t d) {
    if (length < 1) return;
    int64_t m = d;
    if (m < 1) m = 1;
    if (m > length) m = length;
    // With length 10, writeIndex 3 and m 4, -1 % 10 stays -1 and becomes 9. With m 10 the result
    // is 3, equal to writeIndex: a full-length delay.
    int64_t r = (static_cast<int64_t>(writeIndex) - m) % length;
    if (r < 0) r += length;
    readIndex = static_cast<int32_t>(r);
}

template class korcDelayline<double, 1>;
template class korcDelayline<float, 0>;
