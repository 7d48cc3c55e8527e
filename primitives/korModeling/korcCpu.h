// What the processor offers beyond the build's baseline instruction set,
// asked once: the steps that have a second body for it pick it at run time.
#pragma once
#include <atomic>
#include <type_traits>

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

// Runs body(wide) in one of two copies: compiled for AVX2 (wide true) where
// the AVX2 bodies run, else as the build compiles it (wide false). Each copy
// is flattened, so body and every step it calls that may be inlined are
// compiled into it; body passes wide on to the out-of-line steps it calls
// that have an AVX2 body of their own. The same scalar operations in both
// (AVX2 alone gives the compiler no fused multiply-add).
template <typename F>
[[gnu::flatten, gnu::target("avx2")]] inline void korcRunAvx2Body(F& body) {
    body(std::true_type{});
}
template <typename F>
[[gnu::flatten]] inline void korcRunBaselineBody(F& body) {
    body(std::false_type{});
}
template <typename F>
inline void korcRunBodies(F&& body) {
    if (korcUseAvx2Bodies()) korcRunAvx2Body(body);
    else korcRunBaselineBody(body);
}
