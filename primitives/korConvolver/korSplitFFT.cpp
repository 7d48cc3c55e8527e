#include "primitives/korConvolver/korSplitFFT.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives/korConvolver/korSpectralMac.h"

namespace {

constexpr double kTwoPi = 6.283185307179586476925286766559;

#define KOR_FFT_INLINE __attribute__((always_inline)) inline

template <typename T>
struct Plan {
    const typename korSplitFFT<T>::Pass* passes;
    int32_t passCount;
    const T* twiddles;
    const T* splitCos;
    const T* splitSin;
    T* buffers;  // four arrays of M: A re, A im, B re, B im
    int32_t M;
};

// One radix-4 pass (positive exponent) from x to y: sub-transform length n,
// stride s. Output k0 of butterfly p lands at s (4 p + k0) + q. Only the
// butterflies u0 .. u1 - 1 of the n/4 x s (numbered p s + q) run: each
// writes its own outputs, so a pass may run in pieces.
template <typename T>
KOR_FFT_INLINE void radix4(const T* __restrict xr, const T* __restrict xi, T* __restrict yr, T* __restrict yi,
                           int32_t n, int32_t s, const T* __restrict tw, int32_t u0, int32_t u1) {
    const int32_t n1 = n / 4;
    const T* __restrict w1r = tw;
    const T* __restrict w1i = tw + n1;
    const T* __restrict w2r = tw + 2 * n1;
    const T* __restrict w2i = tw + 3 * n1;
    const T* __restrict w3r = tw + 4 * n1;
    const T* __restrict w3i = tw + 5 * n1;
    if (s == 1) {
        // Reads run along p, writes go four apart.
#pragma GCC ivdep
        for (int32_t p = u0; p < u1; ++p) {
            const T ar = xr[p], ai = xi[p];
            const T br = xr[p + n1], bi = xi[p + n1];
            const T cr = xr[p + 2 * n1], ci = xi[p + 2 * n1];
            const T dr = xr[p + 3 * n1], di = xi[p + 3 * n1];
            const T apcr = ar + cr, apci = ai + ci, amcr = ar - cr, amci = ai - ci;
            const T bpdr = br + dr, bpdi = bi + di, bmdr = br - dr, bmdi = bi - di;
            const T t1r = amcr - bmdi, t1i = amci + bmdr;
            const T t2r = apcr - bpdr, t2i = apci - bpdi;
            const T t3r = amcr + bmdi, t3i = amci - bmdr;
            yr[4 * p] = apcr + bpdr;
            yi[4 * p] = apci + bpdi;
            yr[4 * p + 1] = t1r * w1r[p] - t1i * w1i[p];
            yi[4 * p + 1] = t1r * w1i[p] + t1i * w1r[p];
            yr[4 * p + 2] = t2r * w2r[p] - t2i * w2i[p];
            yi[4 * p + 2] = t2r * w2i[p] + t2i * w2r[p];
            yr[4 * p + 3] = t3r * w3r[p] - t3i * w3i[p];
            yi[4 * p + 3] = t3r * w3i[p] + t3i * w3r[p];
        }
        return;
    }
    for (int32_t p = u0 / s; p * s < u1; ++p) {
        const int32_t q0 = std::max(u0 - p * s, 0);
        const int32_t q1 = std::min(u1 - p * s, s);
        const T c1 = w1r[p], s1 = w1i[p], c2 = w2r[p], s2 = w2i[p], c3 = w3r[p], s3 = w3i[p];
        const T* __restrict ar = xr + s * p;
        const T* __restrict ai = xi + s * p;
        const T* __restrict br = xr + s * (p + n1);
        const T* __restrict bi = xi + s * (p + n1);
        const T* __restrict cr = xr + s * (p + 2 * n1);
        const T* __restrict ci = xi + s * (p + 2 * n1);
        const T* __restrict dr = xr + s * (p + 3 * n1);
        const T* __restrict di = xi + s * (p + 3 * n1);
        T* __restrict y0r = yr + s * (4 * p);
        T* __restrict y0i = yi + s * (4 * p);
        T* __restrict y1r = y0r + s;
        T* __restrict y1i = y0i + s;
        T* __restrict y2r = y0r + 2 * s;
        T* __restrict y2i = y0i + 2 * s;
        T* __restrict y3r = y0r + 3 * s;
        T* __restrict y3i = y0i + 3 * s;
#pragma GCC ivdep
        for (int32_t q = q0; q < q1; ++q) {
            const T apcr = ar[q] + cr[q], apci = ai[q] + ci[q], amcr = ar[q] - cr[q], amci = ai[q] - ci[q];
            const T bpdr = br[q] + dr[q], bpdi = bi[q] + di[q], bmdr = br[q] - dr[q], bmdi = bi[q] - di[q];
            const T t1r = amcr - bmdi, t1i = amci + bmdr;
            const T t2r = apcr - bpdr, t2i = apci - bpdi;
            const T t3r = amcr + bmdi, t3i = amci - bmdr;
            y0r[q] = apcr + bpdr;
            y0i[q] = apci + bpdi;
            y1r[q] = t1r * c1 - t1i * s1;
            y1i[q] = t1r * s1 + t1i * c1;
            y2r[q] = t2r * c2 - t2i * s2;
            y2i[q] = t2r * s2 + t2i * c2;
            y3r[q] = t3r * c3 - t3i * s3;
            y3i[q] = t3r * s3 + t3i * c3;
        }
    }
}

// The last pass where log2 M is odd: sub-transforms of two, stride s; the
// butterflies u0 .. u1 - 1 of s only.
template <typename T>
KOR_FFT_INLINE void radix2(const T* __restrict xr, const T* __restrict xi, T* __restrict yr, T* __restrict yi,
                           int32_t s, int32_t u0, int32_t u1) {
#pragma GCC ivdep
    for (int32_t q = u0; q < u1; ++q) {
        const T ar = xr[q], ai = xi[q], br = xr[q + s], bi = xi[q + s];
        yr[q] = ar + br;
        yi[q] = ai + bi;
        yr[q + s] = ar - br;
        yi[q + s] = ai - bi;
    }
}

// The transform's pieces. The whole transforms and the stepped ones (a
// caller spreading one over time) are made of the same pieces, so both give
// the same bits.

// Piece `piece` of `pieces` of a loop over count elements: its first and
// its end.
struct Range {
    int32_t from, to;
};
KOR_FFT_INLINE Range pieceOf(int32_t count, int32_t piece, int32_t pieces) {
    return {static_cast<int32_t>(static_cast<int64_t>(count) * piece / pieces),
            static_cast<int32_t>(static_cast<int64_t>(count) * (piece + 1) / pieces)};
}

// Even samples to the real parts of A, odd ones to its imaginary parts
// (elements r.from .. r.to - 1 of M).
template <typename T>
KOR_FFT_INLINE void loadSamples(const Plan<T>& plan, const T* __restrict samples, Range r) {
    const int32_t M = plan.M;
    T* __restrict ar = plan.buffers;
    T* __restrict ai = plan.buffers + M;
#pragma GCC ivdep
    for (int32_t m = r.from; m < r.to; ++m) {
        ar[m] = samples[2 * m];
        ai[m] = samples[2 * m + 1];
    }
}

// The complex spectrum Z of the paired samples into the real spectrum (bins
// r.from .. r.to - 1 of M; bin 0 brings the Nyquist bin along).
template <typename T>
KOR_FFT_INLINE void splitForward(const Plan<T>& plan, T* __restrict spectrum, const T* zr, const T* zi, Range r) {
    const int32_t M = plan.M;
    const T* __restrict Zr = zr;
    const T* __restrict Zi = zi;
    const T* __restrict c = plan.splitCos;
    const T* __restrict sn = plan.splitSin;
    const T half = T(0.5);
    if (r.from == 0) {
        spectrum[0] = Zr[0] + Zi[0];
        spectrum[M] = Zr[0] - Zi[0];
    }
    T* __restrict outR = spectrum;
    T* __restrict outI = spectrum + M;
#pragma GCC ivdep
    for (int32_t k = std::max(r.from, 1); k < r.to; ++k) {
        const T fer = half * (Zr[k] + Zr[M - k]);
        const T fei = half * (Zi[k] - Zi[M - k]);
        const T for_ = half * (Zi[k] + Zi[M - k]);
        const T foi = half * (Zr[M - k] - Zr[k]);
        outR[k] = fer + c[k] * for_ - sn[k] * foi;
        outI[k] = fei + c[k] * foi + sn[k] * for_;
    }
}

// The real spectrum into the complex one of the paired samples, real and
// imaginary parts swapped, in A: the negative-exponent transform runs
// through the positive one with the parts swapped on the way in and out
// (bins r.from .. r.to - 1 of M).
template <typename T>
KOR_FFT_INLINE void splitInverse(const Plan<T>& plan, const T* __restrict spectrum, Range r) {
    const int32_t M = plan.M;
    T* __restrict ur = plan.buffers;      // holds the imaginary parts (swapped)
    T* __restrict ui = plan.buffers + M;  // holds the real parts
    const T* __restrict Xr = spectrum;
    const T* __restrict Xi = spectrum + M;  // valid for 1 .. M-1
    const T* __restrict c = plan.splitCos;
    const T* __restrict sn = plan.splitSin;
    // Bin 0 with bin M: both real.
    if (r.from == 0) {
        ui[0] = Xr[0] + Xr[M];
        ur[0] = Xr[0] - Xr[M];
    }
#pragma GCC ivdep
    for (int32_t k = std::max(r.from, 1); k < r.to; ++k) {
        const T pr = Xr[k] + Xr[M - k];
        const T pi = Xi[k] - Xi[M - k];
        const T qr = Xr[k] - Xr[M - k];
        const T qi = Xi[k] + Xi[M - k];
        const T rr = c[k] * qr + sn[k] * qi;
        const T ri = c[k] * qi - sn[k] * qr;
        ui[k] = pr - ri;
        ur[k] = pi + rr;
    }
}

// The inverse's complex result (parts swapped back) into the samples
// (elements r.from .. r.to - 1 of M).
template <typename T>
KOR_FFT_INLINE void storeSamples(T* __restrict samples, const T* vr, const T* vi, Range r) {
    const T* __restrict Vr = vr;
    const T* __restrict Vi = vi;
#pragma GCC ivdep
    for (int32_t m = r.from; m < r.to; ++m) {
        samples[2 * m] = Vi[m];
        samples[2 * m + 1] = Vr[m];
    }
}

// Pass k of the complex transform, from A to B when k is even, else back:
// piece `piece` of `pieces` of its butterflies.
template <typename T>
KOR_FFT_INLINE void onePass(const Plan<T>& plan, int32_t k, int32_t piece, int32_t pieces) {
    const int32_t M = plan.M;
    T* a = plan.buffers;
    T* b = plan.buffers + 2 * M;
    T* xr = (k % 2 == 0) ? a : b;
    T* yr = (k % 2 == 0) ? b : a;
    const auto& pass = plan.passes[k];
    if (pass.n == 2) {
        const Range r = pieceOf(pass.s, piece, pieces);
        radix2(xr, xr + M, yr, yr + M, pass.s, r.from, r.to);
    } else {
        const Range r = pieceOf(pass.n / 4 * pass.s, piece, pieces);
        radix4(xr, xr + M, yr, yr + M, pass.n, pass.s, plan.twiddles + pass.twiddle, r.from, r.to);
    }
}

// Where the complex transform's result lies once all passes ran.
template <typename T>
KOR_FFT_INLINE T* passesResult(const Plan<T>& plan) {
    return plan.passCount % 2 == 0 ? plan.buffers : plan.buffers + 2 * plan.M;
}

template <typename T>
KOR_FFT_INLINE void forwardBody(const Plan<T>& plan, T* __restrict spectrum, const T* __restrict samples) {
    const Range all{0, plan.M};
    loadSamples(plan, samples, all);
    for (int32_t k = 0; k < plan.passCount; ++k) onePass(plan, k, 0, 1);
    const T* z = passesResult(plan);
    splitForward(plan, spectrum, z, z + plan.M, all);
}

template <typename T>
KOR_FFT_INLINE void inverseBody(const Plan<T>& plan, T* __restrict samples, const T* __restrict spectrum) {
    const Range all{0, plan.M};
    splitInverse(plan, spectrum, all);
    for (int32_t k = 0; k < plan.passCount; ++k) onePass(plan, k, 0, 1);
    const T* v = passesResult(plan);
    storeSamples(samples, v, v + plan.M, all);
}

// Step `step` of a transform in steps of `pieces` per part: part step /
// pieces is 0 for the first piece of work (load or split), 1 .. passes for
// the passes, passes + 1 for the last; step % pieces is the piece of it.
template <typename T>
KOR_FFT_INLINE void forwardStepBody(const Plan<T>& plan, int32_t step, int32_t pieces, T* spectrum,
                                    const T* samples) {
    const int32_t part = step / pieces, piece = step % pieces;
    if (part == 0) {
        loadSamples(plan, samples, pieceOf(plan.M, piece, pieces));
    } else if (part <= plan.passCount) {
        onePass(plan, part - 1, piece, pieces);
    } else {
        const T* z = passesResult(plan);
        splitForward(plan, spectrum, z, z + plan.M, pieceOf(plan.M, piece, pieces));
    }
}

template <typename T>
KOR_FFT_INLINE void inverseStepBody(const Plan<T>& plan, int32_t step, int32_t pieces, T* samples,
                                    const T* spectrum) {
    const int32_t part = step / pieces, piece = step % pieces;
    if (part == 0) {
        splitInverse(plan, spectrum, pieceOf(plan.M, piece, pieces));
    } else if (part <= plan.passCount) {
        onePass(plan, part - 1, piece, pieces);
    } else {
        const T* v = passesResult(plan);
        storeSamples(samples, v, v + plan.M, pieceOf(plan.M, piece, pieces));
    }
}

template <typename T>
void forwardPortable(const Plan<T>& plan, T* spectrum, const T* samples) {
    forwardBody(plan, spectrum, samples);
}
template <typename T>
void inversePortable(const Plan<T>& plan, T* samples, const T* spectrum) {
    inverseBody(plan, samples, spectrum);
}
template <typename T>
void forwardStepPortable(const Plan<T>& plan, int32_t step, int32_t pieces, T* spectrum, const T* samples) {
    forwardStepBody(plan, step, pieces, spectrum, samples);
}
template <typename T>
void inverseStepPortable(const Plan<T>& plan, int32_t step, int32_t pieces, T* samples, const T* spectrum) {
    inverseStepBody(plan, step, pieces, samples, spectrum);
}

#if defined(__x86_64__) || defined(__i386__)
template <typename T>
__attribute__((target("avx2,fma"))) void forwardAvx2(const Plan<T>& plan, T* spectrum, const T* samples) {
    forwardBody(plan, spectrum, samples);
}
template <typename T>
__attribute__((target("avx2,fma"))) void inverseAvx2(const Plan<T>& plan, T* samples, const T* spectrum) {
    inverseBody(plan, samples, spectrum);
}
template <typename T>
__attribute__((target("avx2,fma"))) void forwardStepAvx2(const Plan<T>& plan, int32_t step, int32_t pieces,
                                                         T* spectrum, const T* samples) {
    forwardStepBody(plan, step, pieces, spectrum, samples);
}
template <typename T>
__attribute__((target("avx2,fma"))) void inverseStepAvx2(const Plan<T>& plan, int32_t step, int32_t pieces,
                                                         T* samples, const T* spectrum) {
    inverseStepBody(plan, step, pieces, samples, spectrum);
}
#endif

}  // namespace

template <typename T>
korSplitFFT<T>::korSplitFFT(int32_t length) : m_iLength(length), m_iHalf(length / 2) {
    const int32_t M = m_iHalf;
    int32_t n = M, s = 1;
    size_t twiddles = 0;
    while (n >= 4) {
        m_passes.push_back({n, s, static_cast<int32_t>(twiddles)});
        twiddles += static_cast<size_t>(6 * (n / 4));
        n /= 4;
        s *= 4;
    }
    if (n == 2) m_passes.push_back({2, s, 0});
    m_twiddles.resize(twiddles);
    for (const Pass& pass : m_passes) {
        if (pass.n == 2) continue;
        const int32_t n1 = pass.n / 4;
        T* tw = m_twiddles.data() + pass.twiddle;
        for (int32_t p = 0; p < n1; ++p) {
            for (int k = 1; k <= 3; ++k) {
                const double a = kTwoPi * static_cast<double>(k * p) / static_cast<double>(pass.n);
                tw[(2 * k - 2) * n1 + p] = static_cast<T>(std::cos(a));
                tw[(2 * k - 1) * n1 + p] = static_cast<T>(std::sin(a));
            }
        }
    }
    m_splitCos.resize(static_cast<size_t>(M));
    m_splitSin.resize(static_cast<size_t>(M));
    for (int32_t k = 0; k < M; ++k) {
        const double a = kTwoPi * static_cast<double>(k) / static_cast<double>(length);
        m_splitCos[static_cast<size_t>(k)] = static_cast<T>(std::cos(a));
        m_splitSin[static_cast<size_t>(k)] = static_cast<T>(std::sin(a));
    }
    m_buffers.assign(static_cast<size_t>(4 * M), T(0));
}

template <typename T>
void korSplitFFT<T>::forward(T* spectrum, const T* samples) {
    const Plan<T> plan{m_passes.data(), static_cast<int32_t>(m_passes.size()), m_twiddles.data(), m_splitCos.data(),
                       m_splitSin.data(), m_buffers.data(), m_iHalf};
#if defined(__x86_64__) || defined(__i386__)
    if (korSpectralMac<T>::usesVectorPaths()) {
        forwardAvx2<T>(plan, spectrum, samples);
        return;
    }
#endif
    forwardPortable<T>(plan, spectrum, samples);
}

template <typename T>
void korSplitFFT<T>::inverse(T* samples, const T* spectrum) {
    const Plan<T> plan{m_passes.data(), static_cast<int32_t>(m_passes.size()), m_twiddles.data(), m_splitCos.data(),
                       m_splitSin.data(), m_buffers.data(), m_iHalf};
#if defined(__x86_64__) || defined(__i386__)
    if (korSpectralMac<T>::usesVectorPaths()) {
        inverseAvx2<T>(plan, samples, spectrum);
        return;
    }
#endif
    inversePortable<T>(plan, samples, spectrum);
}

template <typename T>
void korSplitFFT<T>::forwardStep(int32_t step, int32_t pieces, T* spectrum, const T* samples, T* scratch) const {
    if (pieces < 1 || step < 0 || step >= steps(pieces)) return;
    const Plan<T> plan{m_passes.data(), static_cast<int32_t>(m_passes.size()), m_twiddles.data(), m_splitCos.data(),
                       m_splitSin.data(), scratch, m_iHalf};
#if defined(__x86_64__) || defined(__i386__)
    if (korSpectralMac<T>::usesVectorPaths()) {
        forwardStepAvx2<T>(plan, step, pieces, spectrum, samples);
        return;
    }
#endif
    forwardStepPortable<T>(plan, step, pieces, spectrum, samples);
}

template <typename T>
void korSplitFFT<T>::inverseStep(int32_t step, int32_t pieces, T* samples, const T* spectrum, T* scratch) const {
    if (pieces < 1 || step < 0 || step >= steps(pieces)) return;
    const Plan<T> plan{m_passes.data(), static_cast<int32_t>(m_passes.size()), m_twiddles.data(), m_splitCos.data(),
                       m_splitSin.data(), scratch, m_iHalf};
#if defined(__x86_64__) || defined(__i386__)
    if (korSpectralMac<T>::usesVectorPaths()) {
        inverseStepAvx2<T>(plan, step, pieces, samples, spectrum);
        return;
    }
#endif
    inverseStepPortable<T>(plan, step, pieces, samples, spectrum);
}

template class korSplitFFT<float>;
template class korSplitFFT<double>;
