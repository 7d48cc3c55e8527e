// Channel block of the noise gate: a differentiator-integrator, filter
// sections, a circular sample buffer and two valve stages, composed in a
// fixed order; the values around them are the owning module's.
#pragma once

#include <cstdint>

#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTube35.h"

// Circular buffer of samples: storage, size, two positions and an
// owns-storage flag. Constructed empty; frees its storage when it owns it.
template <typename T>
class korcCircularBuffer {
public:
    korcCircularBuffer() = default;
    korcCircularBuffer(const korcCircularBuffer&) = delete;
    korcCircularBuffer& operator=(const korcCircularBuffer&) = delete;
    virtual ~korcCircularBuffer() { release(); }

    // Replaces the storage by `samples` zeroed values (false, and an empty
    // buffer, when the allocation fails or samples is below 1).
    bool allocate(int32_t samples) {
        release();
        if (samples < 1) return false;
        storage = new (std::nothrow) T[samples]();
        if (!storage) return false;
        size = samples;
        bOwnsStorage = true;
        return true;
    }
    void release() {
        if (bOwnsStorage) delete[] storage;
        storage = nullptr;
        size = readPos = writePos = 0;
        bOwnsStorage = true;
    }

    T* storage = nullptr;
    int32_t size = 0;
    int32_t readPos = 0;
    int32_t writePos = 0;
    bool bOwnsStorage = true;
};

// Double precision only; the noise gate module holds four in both of its
// precisions. The value groups are filled by the owner.
struct korcNoiseGateChannel {
    double leading[8] = {};
    korcDiffint<double, 1> diffint;
    korcGenfilter<double, 1> detectFilters[3];
    double middle[8] = {};
    korcCircularBuffer<double> history;
    int32_t counters[3] = {0, 0, 0};
    korcGenfilter<double, 1> sideFilters[2];
    korcTube35<double, 1> stages[2];
    korcGenfilter<double, 1> outputFilters[6];
};
