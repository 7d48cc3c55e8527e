/*
 * Keeps a tally of heap allocations for each thread, which moves only while a counter lives on
 * that thread. The allocations reach noteAllocation from the sanitizer's malloc hook or from the
 * replaced operator new, depending on the build. A counter remembers the tally at its start, and
 * count() returns the difference.
 */
#include "korAllocCounter.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KOR_ALLOC_WITH_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOR_ALLOC_WITH_SANITIZER 1
#endif
#endif

namespace {
// Plain thread-locals (constant-initialised, no allocation on first use).
thread_local int64_t t_allocations = 0;
thread_local int32_t t_counters = 0;

// Runs inside the allocator, so it must not allocate itself.
inline void noteAllocation() {
    if (t_counters > 0) ++t_allocations;
}
}  // namespace

#if defined(KOR_ALLOC_WITH_SANITIZER)

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));

namespace {
void mallocHook(const volatile void*, size_t) { noteAllocation(); }
void freeHook(const volatile void*) {}
// Installed during static initialisation. The call takes a pair of hooks, so an empty free hook
// goes with the counting one.
const bool g_hooksInstalled = __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook) != 0;
}  // namespace

bool korAllocationCountingWorks() { return g_hooksInstalled; }

#else

bool korAllocationCountingWorks() { return true; }

namespace {
void* countedAlloc(size_t n) {
    noteAllocation();
    // malloc(0) may return null, which would look like a failure here, so zero bytes become one.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* countedAllocNoThrow(size_t n) noexcept {
    noteAllocation();
    return std::malloc(n ? n : 1);
}
void* countedAlignedAlloc(size_t n, std::align_val_t al) {
    noteAllocation();
    size_t a = static_cast<size_t>(al);
    // posix_memalign needs at least pointer alignment: a request for 4 becomes 8 on a 64-bit
    // system.
    if (a < sizeof(void*)) a = sizeof(void*);
    void* p = nullptr;
    if (posix_memalign(&p, a, n ? n : 1) != 0) throw std::bad_alloc();
    return p;
}
}  // namespace

void* operator new(size_t n) { return countedAlloc(n); }
void* operator new[](size_t n) { return countedAlloc(n); }
void* operator new(size_t n, const std::nothrow_t&) noexcept { return countedAllocNoThrow(n); }
void* operator new[](size_t n, const std::nothrow_t&) noexcept { return countedAllocNoThrow(n); }
void* operator new(size_t n, std::align_val_t al) { return countedAlignedAlloc(n, al); }
void* operator new[](size_t n, std::align_val_t al) { return countedAlignedAlloc(n, al); }
// Memory from malloc and from posix_memalign both goes back through free, so one body serves the
// aligned and plain forms.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

#endif

// Nested counters share the tally: one started at 5 and another at 7 read 3 and 1 when it reaches
// 8.
korAllocationCounter::korAllocationCounter() : iStart(t_allocations) { ++t_counters; }

korAllocationCounter::~korAllocationCounter() { --t_counters; }

int64_t korAllocationCounter::count() const { return t_allocations - iStart; }
