// What the processor offers beyond the build's baseline instruction set,
// asked once: the steps that have a second body for it pick it at run time.
#pragma once
#include <atomic>

// Whether the processor runs AVX2 (and the VEX encoding of the scalar steps
// that comes with it).
inline bool korcHaveAvx2() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
#else
    return false;
#endif
}

// Whether the bodies written for AVX2 run: where the processor has it and
// they are allowed (tests turn them off to hear the baseline bodies on the
// same processor).
inline std::atomic<bool> korcAvx2BodiesAllowed{true};
inline bool korcUseAvx2Bodies() { return korcAvx2BodiesAllowed.load(std::memory_order_relaxed) && korcHaveAvx2(); }
