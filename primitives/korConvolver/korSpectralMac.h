// The convolver's spectral multiply-accumulate: the sum over P partitions of
// impulse spectrum k times input spectrum k (packed real-FFT layout, N
// values: real parts in 0 .. N/2, imaginary parts of bins 1 .. N/2-1 from
// N/2 + 1 on), added to an accumulator of N values.
//
// Partitions are taken four at a time, so that each accumulator value is
// loaded and stored once per four partitions instead of once per partition;
// the additions into a value stay in partition order, so the portable
// version gives the same values as one partition after another. An AVX2 and
// FMA version is chosen at run time where the processor has both (its
// fused products round once, so it differs from the portable version in the
// last bits only).
#pragma once
#include <cstdint>

template <typename T>
struct korSpectralMac {
    // A[...] += sum over k of Q[k] x H[(head + k) mod P], for k = 0 .. P-1.
    static void run(T* A, const T* const* Q, const T* const* H, int32_t P, int32_t head, int32_t N);
    // The same sum over k = first .. first + count - 1 only. Sums split at
    // multiples of four partitions add in the same order as one run.
    static void runPart(T* A, const T* const* Q, const T* const* H, int32_t P, int32_t head, int32_t N, int32_t first,
                        int32_t count);
    // The same sum for one of `slices` runs of bins only (the first run
    // holds DC and Nyquist): running every slice gives the bits of runPart,
    // since each bin's partitions still add in one order.
    static void runSlice(T* A, const T* const* Q, const T* const* H, int32_t P, int32_t head, int32_t N,
                         int32_t first, int32_t count, int32_t slice, int32_t slices);
    // The portable version only (false) or the fastest the processor runs.
    static void allowVectorPaths(bool allow);
    static bool usesVectorPaths();
};

extern template struct korSpectralMac<float>;
extern template struct korSpectralMac<double>;

// The dot product of two runs of n values, for the direct convolver: the
// sum of a[i] * b[i], in 32 interleaved partial sums so that the loop keeps
// several vector registers busy; the AVX2 and FMA version is chosen at run
// time like the multiply-accumulate above (allowVectorPaths governs both).
template <typename T>
struct korDotProduct {
    static T run(const T* a, const T* b, int32_t n);
};

extern template struct korDotProduct<float>;
extern template struct korDotProduct<double>;
