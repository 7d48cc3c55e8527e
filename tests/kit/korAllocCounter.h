// Counts heap allocations made by the current thread, to show that audio
// code allocates nothing:
//
//   module.prepare();
//   korAllocationCounter counter;          // counting starts here
//   module.process(buf.get(), 256, 2);
//   EXPECT_EQ(counter.count(), 0);
//
// or KOR_EXPECT_NO_ALLOCATION(module.process(buf.get(), 256, 2));
//
// Counts every operator new of this thread (and, under AddressSanitizer,
// every malloc-family call too) while a
// counter lives (nested counters each see the allocations made during their
// own lifetime). Under AddressSanitizer it uses the sanitizer's allocation
// hooks; otherwise this library replaces the global operator new/delete.
#pragma once
#include <cstdint>

class korAllocationCounter {
public:
    korAllocationCounter();
    ~korAllocationCounter();
    korAllocationCounter(const korAllocationCounter&) = delete;
    korAllocationCounter& operator=(const korAllocationCounter&) = delete;

    // Allocations by this thread since construction.
    int64_t count() const;

private:
    int64_t iStart;
};

// True when allocations are being counted in this build (always, except when
// the sanitizer hooks could not be installed).
bool korAllocationCountingWorks();

template <typename F>
int64_t korCountAllocations(F&& f) {
    korAllocationCounter counter;
    f();
    return counter.count();
}

#define KOR_EXPECT_NO_ALLOCATION(statement)                                         \
    do {                                                                            \
        korAllocationCounter korAllocCounter_;                                      \
        statement;                                                                  \
        EXPECT_EQ(korAllocCounter_.count(), 0) << "heap allocation in: " #statement; \
    } while (0)
