// Fixed-length ring buffer of samples with one read and one write position.
// The delay seen by tick is (writeIndex - readIndex) modulo length, a full
// length when the two are equal. Owners change the delay by moving readIndex.
#pragma once

#include <cstdint>

template <typename T, int B>
class korcDelayline {
public:
    korcDelayline() = default;
    explicit korcDelayline(int32_t requestedLength) { setLength(requestedLength); }
    korcDelayline(const korcDelayline&) = delete;
    korcDelayline& operator=(const korcDelayline&) = delete;
    virtual ~korcDelayline() { delete[] buffer; }

    // A silent ring of |length| samples. Within the storage held (see
    // reserve) nothing is allocated: the first |length| samples (at least 4)
    // are zeroed in place. A longer ring frees the old storage and allocates
    // |length| zeroed samples (at least 4 stored). A failed allocation leaves
    // an empty line (length 0), which passes its input through.
    void setLength(int32_t requestedLength);
    // Makes the storage hold at least `samples` samples, so that a later
    // setLength up to that length (from a setter on the audio thread)
    // allocates nothing. Called at prepare; the ring itself is left as is
    // when the storage is large enough, else it starts over silent at its
    // length.
    void reserve(int32_t samples);

    inline T tick(T x) {
        if (length < 1) return x;
        const T y = buffer[readIndex];
        buffer[writeIndex] = x;
        if (++readIndex >= length) readIndex = 0;
        if (++writeIndex >= length) writeIndex = 0;
        return y;
    }

    // Puts the read position d samples behind the write position (d reduced
    // into 1..length; a full length for d = length).
    void setDelay(int32_t d);

    // ---- members, in declaration order ----
    int32_t length = 0;
    int32_t readIndex = 0;
    int32_t writeIndex = 0;
    T* buffer = nullptr;
    int32_t spare = 0;
    int32_t capacity = 0;  // samples the storage holds
};

extern template class korcDelayline<double, 1>;
extern template class korcDelayline<float, 0>;
