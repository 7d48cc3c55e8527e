/*
 * Allocates, moves and frees the sample storage behind korAlignedBuffer, working in bytes so that
 * one routine serves each sample type.
 */
#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"

#include <new>

void korAlignedBuffer::release() {
    if (bOwned && pRaw) ::operator delete(pRaw);
    pRaw = nullptr;
    pStart = nullptr;
    iSize = 0;
    // Owned again even after a borrow, so the next grow may allocate.
    bOwned = true;
}

bool korAlignedBuffer::growBytes(int32_t frames, size_t elementSize) {
    // Also ends a request for zero samples without allocating.
    if (frames <= iSize) return true;
    if (!bOwned) return false;
    const size_t count = static_cast<size_t>(frames) + 32;
    void* raw = ::operator new(count * elementSize, std::nothrow);
    if (!raw) return false;
    // Rounds up to a multiple of 32: 0x1010 becomes 0x1020. At most 31 bytes are skipped, which
    // the 32 spare samples cover.
    const uintptr_t a = (reinterpret_cast<uintptr_t>(raw) + 31u) & ~static_cast<uintptr_t>(31u);
    void* start = reinterpret_cast<void*>(a);
    std::memset(start, 0, static_cast<size_t>(frames) * elementSize);
    // Must run before the old allocation is freed; samples past the old size stay zero.
    if (pStart && iSize > 0) std::memcpy(start, pStart, static_cast<size_t>(iSize) * elementSize);
    if (pRaw) ::operator delete(pRaw);
    pRaw = raw;
    pStart = start;
    iSize = frames;
    bOwned = true;
    return true;
}
