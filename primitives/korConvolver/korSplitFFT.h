// Real FFT of one power-of-two length L >= 16, fast form: the L real
// samples are taken as L/2 complex ones (even samples real, odd samples
// imaginary), transformed by a self-sorting radix-4 complex FFT on separate
// real and imaginary arrays (one radix-2 pass last where log2(L/2) is odd),
// and split into the real spectrum by one pass over bin pairs k, L/2 - k.
// No bit reversal, every pass reads and writes whole runs, and the passes
// are built twice, for the baseline processor and for AVX2 with FMA, the
// latter chosen at run time where the processor has both.
//
// Same spectrum layout, sign convention and scaling as FFTReal (which runs
// its lengths of 16 and more through this): element k (k = 0 .. L/2) the
// real part of X[k] = sum x[m] e^(+2 pi i k m / L), element L/2 + k
// (k = 1 .. L/2 - 1) its imaginary part; inverse(forward(x)) = L x. All
// tables and buffers are made by the constructor (which may throw
// std::bad_alloc); the transforms allocate nothing. One object runs one
// transform at a time.
#pragma once
#include <cstdint>
#include <vector>

template <typename T>
class korSplitFFT {
public:
    explicit korSplitFFT(int32_t length);

    // spectrum := packed forward transform of samples (arrays distinct).
    void forward(T* spectrum, const T* samples);
    // samples := unscaled inverse transform of the packed spectrum.
    void inverse(T* samples, const T* spectrum);

    int32_t length() const { return m_iLength; }

    // The same transforms in steps, for a caller that spreads one over
    // time: steps 0 .. steps(pieces) - 1 run in order, each on the caller's
    // scratch of scratchSize() values, which carries the transform from one
    // step to the next (so several stepped transforms of one object may be
    // under way at once, each with its own scratch). The transform's parts
    // (the first copy or split, each pass, the last split or copy) run in
    // `pieces` steps each. samples is read by the forward's first part,
    // spectrum written by its last; the inverse reads spectrum in its first
    // part and writes samples in its last. The result has the bits of
    // forward() and inverse().
    int32_t steps(int32_t pieces = 1) const { return (static_cast<int32_t>(m_passes.size()) + 2) * pieces; }
    int32_t scratchSize() const { return 2 * m_iLength; }
    // The number of passes: the parts but the first and the last.
    int32_t passes() const { return static_cast<int32_t>(m_passes.size()); }
    void forwardStep(int32_t step, int32_t pieces, T* spectrum, const T* samples, T* scratch) const;
    void inverseStep(int32_t step, int32_t pieces, T* samples, const T* spectrum, T* scratch) const;

    // One pass of the complex transform: sub-transform length n, stride s,
    // its twiddles from `twiddle` on (radix 4: w^p, w^2p, w^3p for p below
    // n/4, real parts then imaginary parts of each, 6 n/4 values).
    struct Pass {
        int32_t n;
        int32_t s;
        int32_t twiddle;
    };

private:
    int32_t m_iLength = 0;
    int32_t m_iHalf = 0;  // complex points, L/2
    std::vector<Pass> m_passes;
    std::vector<T> m_twiddles;
    std::vector<T> m_splitCos;  // cos(2 pi k / L), k = 0 .. L/2 - 1
    std::vector<T> m_splitSin;  // sin(2 pi k / L)
    std::vector<T> m_buffers;   // two complex arrays of L/2 points, split
};

extern template class korSplitFFT<float>;
extern template class korSplitFFT<double>;
