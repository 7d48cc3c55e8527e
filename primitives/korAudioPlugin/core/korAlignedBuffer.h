// Sample buffers of the audio path: 32-byte aligned, grow only.
//
// A korAlignedBuffer holds samples of one type T (float in the 32-bit path,
// double in the 64-bit path); the owner knows which and uses the typed
// accessors. Storage is the raw allocation plus 32 spare samples, with the
// start rounded up to the next multiple of 32 bytes. A record that is not
// owned never grows and never frees what it points at.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

struct korAlignedBuffer {
    void* pRaw = nullptr;     // what was allocated (owned records only)
    void* pStart = nullptr;   // 32-byte aligned start of the samples
    int32_t iSize = 0;        // samples held
    bool bOwned = true;

    korAlignedBuffer() = default;
    ~korAlignedBuffer() { release(); }
    korAlignedBuffer(const korAlignedBuffer&) = delete;
    korAlignedBuffer& operator=(const korAlignedBuffer&) = delete;
    korAlignedBuffer(korAlignedBuffer&& o) noexcept { take(o); }
    korAlignedBuffer& operator=(korAlignedBuffer&& o) noexcept {
        if (this != &o) {
            release();
            take(o);
        }
        return *this;
    }

    template <typename T>
    T* data() {
        return static_cast<T*>(pStart);
    }
    template <typename T>
    const T* data() const {
        return static_cast<const T*>(pStart);
    }
    int32_t size() const { return iSize; }

    // Makes room for at least `frames` samples of T. When the record is owned
    // and smaller: allocates frames + 32 samples, aligns the start, zeroes the
    // first `frames` samples, copies the old samples and frees the old
    // allocation. Never shrinks; a record that is not owned is left alone.
    // Returns false only when the allocation failed (the record is then
    // unchanged) or when an unowned record is too small.
    template <typename T>
    bool grow(int32_t frames) {
        return growBytes(frames, sizeof(T));
    }

    // Frees the raw allocation when owned; back to the empty owned state.
    void release();

    // Points the record at storage it does not own (size in samples).
    void borrow(void* start, int32_t samples) {
        release();
        pRaw = nullptr;
        pStart = start;
        iSize = samples;
        bOwned = false;
    }

private:
    bool growBytes(int32_t frames, size_t elementSize);
    void take(korAlignedBuffer& o) {
        pRaw = o.pRaw;
        pStart = o.pStart;
        iSize = o.iSize;
        bOwned = o.bOwned;
        o.pRaw = o.pStart = nullptr;
        o.iSize = 0;
        o.bOwned = true;
    }
};

// The buffer pair handed to a module's processing: index 0 is the left (or
// only) channel, index 1 the right channel. No operation touches more.
struct korcChannelBuffers {
    korAlignedBuffer buffers[2];

    korAlignedBuffer& operator[](int32_t channel) { return buffers[channel]; }
    const korAlignedBuffer& operator[](int32_t channel) const { return buffers[channel]; }

    template <typename T>
    T* channel(int32_t c) {
        return buffers[c].data<T>();
    }
    template <typename T>
    bool grow(int32_t frames) {
        const bool a = buffers[0].grow<T>(frames);
        const bool b = buffers[1].grow<T>(frames);
        return a && b;
    }
    void release() {
        buffers[0].release();
        buffers[1].release();
    }
};
