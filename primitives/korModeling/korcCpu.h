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

// A loop with a second body for AVX2: body(wide) runs as the body built for
// AVX2 with wide a std::true_type where korcUseAvx2Bodies(), else as the
// baseline body with wide a std::false_type. The AVX2 body has everything
// it calls inlined into it (flatten) but what is marked noinline, which it
// reaches through `wide` where that has a copy of its own: the same scalar
// operations in the VEX encoding (no fused multiply-add: AVX2 alone does not
// give the compiler one), so the same output bit for bit, with fewer
// instructions (no register copies or dependency-breaking zeroes before the
// conversions) and a chain that waits less.
// The baseline body, flattened.
template <typename Body>
[[gnu::flatten]] decltype(auto) korcInFlatBody(Body& body) {
    return body(std::false_type{});
}
#if defined(__x86_64__) || defined(__i386__)
// The attributes of a body built for AVX2 (a step's own copy for the AVX2
// bodies, where it is out of line).
#define KORC_AVX2_BODY gnu::flatten, gnu::target("avx2")
template <typename Body>
[[KORC_AVX2_BODY]] decltype(auto) korcInAvx2Body(Body& body) {
    return body(std::true_type{});
}
// FlatBaseline: the baseline body is flattened too (a loop that was built
// flattened before it had an AVX2 body keeps its baseline code).
template <bool FlatBaseline = false, typename Body>
decltype(auto) korcWithAvx2Bodies(Body&& body) {
    if (korcUseAvx2Bodies()) return korcInAvx2Body(body);
    if constexpr (FlatBaseline) return korcInFlatBody(body);
    else return body(std::false_type{});
}
#else
#define KORC_AVX2_BODY gnu::flatten
template <bool FlatBaseline = false, typename Body>
decltype(auto) korcWithAvx2Bodies(Body&& body) {
    if constexpr (FlatBaseline) return korcInFlatBody(body);
    else return body(std::false_type{});
}
#endif
