#include "primitives/korAudioPlugin/engine/korOversample4.h"

namespace korOversample4 {

namespace {

// Four lanes of doubles: the first section of both channels on one sample
// and the second section of both channels eight samples behind it.
using korLanes4 = double __attribute__((vector_size(32)));

// Samples 8 .. n-1 of the first section and 0 .. n-9 of the second, in
// place: the first section's outputs wait in the buffer until the second
// takes them eight samples later. Each lane runs the single-step arithmetic
// in its order of operations, so every value is the one of the plain passes;
// the four recursions run side by side, the lag keeping the second
// section's input out of the first section's way. Built for AVX (one
// instruction per four lanes) and for the baseline, chosen at run time.
#define KOR_BODY_NAME bodyBaseline
#define KOR_BODY_ATTR
#include "primitives/korAudioPlugin/engine/korOversample4Body.inc"
#undef KOR_BODY_NAME
#undef KOR_BODY_ATTR

#if defined(__x86_64__) || defined(__i386__)
#define KOR_BODY_NAME bodyAvx
#define KOR_BODY_ATTR __attribute__((target("avx")))
#include "primitives/korAudioPlugin/engine/korOversample4Body.inc"
#undef KOR_BODY_NAME
#undef KOR_BODY_ATTR

bool haveAvx() {
    static const bool bHave = __builtin_cpu_supports("avx");
    return bHave;
}
#endif

}  // namespace

void cascadeBody(korcLowpass8History* (&h)[2], double* (&io)[2], int32_t n) {
#if defined(__x86_64__) || defined(__i386__)
    if (haveAvx()) {
        bodyAvx(h, io, n);
        return;
    }
#endif
    bodyBaseline(h, io, n);
}

}  // namespace korOversample4
