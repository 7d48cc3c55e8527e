/*
 * Keeps the installed about box presenter in one atomic pointer, so that installing and reading it
 * need no lock between threads, and names the processor architecture the preprocessor found when
 * the binary was built.
 */
#include "primitives/korAudioPlugin/engine/korAboutBox.h"

#include <atomic>

namespace {
std::atomic<korAboutBoxPresenter*> g_aboutPresenter{nullptr};
}  // namespace

void korSetAboutBoxPresenter(korAboutBoxPresenter* presenter) { g_aboutPresenter.store(presenter); }

korAboutBoxPresenter* korGetAboutBoxPresenter() { return g_aboutPresenter.load(); }

const char* korAboutBinaryArchitecture() {
#if defined(__x86_64__) || defined(_M_X64)
    return "x86-64";
#elif defined(__i386__) || defined(_M_IX86)
    return "ia32";
#elif defined(__aarch64__)
    return "arm64";
#elif defined(__arm__)
    return "arm";
#elif defined(__riscv) && (__riscv_xlen == 64)
    return "riscv64";
#else
    return "unknown";
#endif
}
