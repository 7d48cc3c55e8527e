/*
 * Adds the products of paired spectra to an accumulator and forms dot products, choosing between
 * two builds of each loop at run time. Calls to run() pass through runPart() to runSlice(), which
 * checks the ranges and picks the AVX2 and FMA build or the portable one; korDotProduct makes the
 * same choice through usesVectorPaths(). The only shared state is one atomic switch. The
 * accumulator is added to and not cleared, so its starting values stay in the sum.
 */
#include "primitives/korConvolver/korSpectralMac.h"

#include <atomic>

namespace {

// One switch for both value types: setting it through the float version also changes the double
// one. Relaxed order is enough because the flag publishes no other data.
std::atomic<bool> s_bVectorAllowed{true};

bool haveAvx2Fma() {
#if defined(__x86_64__) || defined(__i386__)
    static const bool bHave = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return bHave;
#else
    return false;
#endif
}

// The complex product of one partition pair, added to (re, im).
#define KOR_MAC_TERM(q, h)                                         \
    re += q[m] * h[m] - q[half + m] * h[half + m];                 \
    im += q[m] * h[half + m] + q[half + m] * h[m]

// Forced inline so that the body takes on the instruction set of whichever wrapper contains it.
// Here `ring` is the length of H, while P counts only the partitions to add. A must not overlap
// the spectra, as __restrict promises.
template <typename T>
__attribute__((always_inline)) inline void macLoops(T* __restrict A, const T* const* Qall, const T* const* H,
                                                    int32_t ring, int32_t head, int32_t N, int32_t first, int32_t P,
                                                    int32_t slice, int32_t slices) {
    const int32_t half = N / 2;
    // Bins 1 .. half - 1 in `slices` runs, this call's run only; the first
    // run takes the real bins (DC and Nyquist) too.
    const int32_t lo = 1 + static_cast<int32_t>(static_cast<int64_t>(half - 1) * slice / slices);
    // With N = 16 and two slices, the seven bins split into 1 .. 3 and 4 .. 7. The end uses the
    // next slice's start formula, so no bin is skipped or added twice; the 64-bit product cannot
    // overflow.
    const int32_t hi = 1 + static_cast<int32_t>(static_cast<int64_t>(half - 1) * (slice + 1) / slices);
    T* __restrict Ar = A;
    // Ai[0] is the Nyquist value, not an imaginary part, so the bin loops must start at 1 or
    // above.
    T* __restrict Ai = A + half;
    // Partitions first .. first + P - 1 of a history ring of `ring` spectra.
    const T* const* Q = Qall + first;
    // With ring 6, head 4 and first 3 this gives 1, so Q[3] meets H[1]. A negative sum would stay
    // negative under %, so head must not be negative.
    head = (head + first) % ring;
    int32_t j = head;
    // Must be called once per partition, in order: the remainder loop relies on j being where the
    // blocks of four left it.
    const auto next = [&] {
        const T* h = H[j];
        if (++j == ring) j = 0;
        return h;
    };
    // Limited to slice 0, since otherwise every slice would add the two real bins again.
    for (int32_t k = 0; k < P && slice == 0; ++k) {
        const T* h = H[(head + k) % ring];
        // DC and Nyquist are real.
        A[0] += Q[k][0] * h[0];
        A[half] += Q[k][half] * h[half];
    }
    int32_t k = 0;
    for (; k + 4 <= P; k += 4) {
        const T* __restrict q0 = Q[k];
        const T* __restrict q1 = Q[k + 1];
        const T* __restrict q2 = Q[k + 2];
        const T* __restrict q3 = Q[k + 3];
        const T* __restrict h0 = next();
        const T* __restrict h1 = next();
        const T* __restrict h2 = next();
        const T* __restrict h3 = next();
        for (int32_t m = lo; m < hi; ++m) {
            T re = Ar[m], im = Ai[m];
            KOR_MAC_TERM(q0, h0);
            KOR_MAC_TERM(q1, h1);
            KOR_MAC_TERM(q2, h2);
            KOR_MAC_TERM(q3, h3);
            Ar[m] = re;
            Ai[m] = im;
        }
    }
    // Takes the zero to three partitions left over; P = 6 gives one block of four and two single
    // rounds.
    for (; k < P; ++k) {
        const T* __restrict q0 = Q[k];
        const T* __restrict h0 = next();
        for (int32_t m = lo; m < hi; ++m) {
            T re = Ar[m], im = Ai[m];
            KOR_MAC_TERM(q0, h0);
            Ar[m] = re;
            Ai[m] = im;
        }
    }
}

#undef KOR_MAC_TERM

template <typename T>
void macPortable(T* A, const T* const* Q, const T* const* H, int32_t ring, int32_t head, int32_t N, int32_t first,
                 int32_t P, int32_t slice, int32_t slices) {
    macLoops<T>(A, Q, H, ring, head, N, first, P, slice, slices);
}

template <typename T>
__attribute__((always_inline)) inline T dotLoops(const T* __restrict a, const T* __restrict b, int32_t n) {
    constexpr int kLanes = 32;
    T s[kLanes] = {};
    int32_t i = 0;
    for (; i + kLanes <= n; i += kLanes) {
        for (int k = 0; k < kLanes; ++k) s[k] += a[i + k] * b[i + k];
    }
    // Folds the upper half onto the lower until s[0] holds the total, which needs a power-of-two
    // lane count.
    for (int w = kLanes / 2; w >= 1; w /= 2) {
        for (int k = 0; k < w; ++k) s[k] += s[k + w];
    }
    T sum = s[0];
    // For n = 70 two blocks cover 64 values and this adds the last six; below 32 it does all the
    // work.
    for (; i < n; ++i) sum += a[i] * b[i];
    return sum;
}

template <typename T>
T dotPortable(const T* a, const T* b, int32_t n) {
    return dotLoops<T>(a, b, n);
}

#if defined(__x86_64__) || defined(__i386__)
// Call only after usesVectorPaths() returned true: a processor without these instructions would
// fault.
template <typename T>
__attribute__((target("avx2,fma"))) T dotAvx2(const T* a, const T* b, int32_t n) {
    return dotLoops<T>(a, b, n);
}

template <typename T>
__attribute__((target("avx2,fma"))) void macAvx2(T* A, const T* const* Q, const T* const* H, int32_t ring,
                                                 int32_t head, int32_t N, int32_t first, int32_t P,
                                                 int32_t slice, int32_t slices) {
    macLoops<T>(A, Q, H, ring, head, N, first, P, slice, slices);
}
#endif

}  // namespace

template <typename T>
void korSpectralMac<T>::run(T* A, const T* const* Q, const T* const* H, int32_t P, int32_t head, int32_t N) {
    runPart(A, Q, H, P, head, N, 0, P);
}

template <typename T>
void korSpectralMac<T>::runPart(T* A, const T* const* Q, const T* const* H, int32_t P, int32_t head, int32_t N,
                                int32_t first, int32_t count) {
    runSlice(A, Q, H, P, head, N, first, count, 0, 1);
}

template <typename T>
void korSpectralMac<T>::runSlice(T* A, const T* const* Q, const T* const* H, int32_t P, int32_t head, int32_t N,
                                 int32_t first, int32_t count, int32_t slice, int32_t slices) {
    // A range outside the ring leaves A untouched and reports nothing: P = 6, first = 4, count = 3
    // is refused because 7 > 6.
    if (P <= 0 || first < 0 || count <= 0 || first + count > P || slices < 1 || slice < 0 || slice >= slices) return;
#if defined(__x86_64__) || defined(__i386__)
    if (usesVectorPaths()) {
        macAvx2<T>(A, Q, H, P, head, N, first, count, slice, slices);
        return;
    }
#endif
    macPortable<T>(A, Q, H, P, head, N, first, count, slice, slices);
}

template <typename T>
void korSpectralMac<T>::allowVectorPaths(bool allow) {
    s_bVectorAllowed.store(allow, std::memory_order_relaxed);
}

template <typename T>
bool korSpectralMac<T>::usesVectorPaths() {
    return s_bVectorAllowed.load(std::memory_order_relaxed) && haveAvx2Fma();
}

// The header declares these instances extern, so other sources link to the ones made here.
template struct korSpectralMac<float>;
template struct korSpectralMac<double>;

template <typename T>
T korDotProduct<T>::run(const T* a, const T* b, int32_t n) {
    if (n <= 0) return T(0);
#if defined(__x86_64__) || defined(__i386__)
    if (korSpectralMac<T>::usesVectorPaths()) return dotAvx2<T>(a, b, n);
#endif
    return dotPortable<T>(a, b, n);
}

template struct korDotProduct<float>;
template struct korDotProduct<double>;
