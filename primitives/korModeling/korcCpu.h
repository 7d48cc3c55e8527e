// What the processor offers beyond the build's baseline instruction set,
// asked once: the steps that have a second body for it pick it at run time.
#pragma once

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
