// Real-input radix-2 FFT: tables and the two transforms.
#include "primitives/korConvolver/FFTReal.h"

#include "primitives/korConvolver/korSplitFFT.h"

#include <cmath>
#include <cstring>
#include <new>

namespace {

// Vectors of 16 bytes (the baseline of the processor): the passes' inner
// loops run four floats or two doubles at a time, with the same operations
// in the same order as one at a time.
template <typename T>
struct Vec;
template <>
struct Vec<float> {
    typedef float type __attribute__((vector_size(16)));
    static constexpr int W = 4;
    static type reverse(type v) {
#if defined(__clang__)
        return __builtin_shufflevector(v, v, 3, 2, 1, 0);
#else
        typedef int mask __attribute__((vector_size(16)));
        return __builtin_shuffle(v, mask{3, 2, 1, 0});
#endif
    }
};
template <>
struct Vec<double> {
    typedef double type __attribute__((vector_size(16)));
    static constexpr int W = 2;
    static type reverse(type v) {
#if defined(__clang__)
        return __builtin_shufflevector(v, v, 1, 0);
#else
        typedef long long mask __attribute__((vector_size(16)));
        return __builtin_shuffle(v, mask{1, 0});
#endif
    }
};

// memcpy puts no alignment demand on p, which matters because the loops start at index 1 and so
// read addresses that need not be multiples of 16.
template <typename T>
inline typename Vec<T>::type vload(const T* p) {
    typename Vec<T>::type v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
template <typename T>
inline void vstore(T* p, typename Vec<T>::type v) {
    std::memcpy(p, &v, sizeof v);
}

constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrtHalf = 0.7071067811865476;
// Lengths above 2^12 build one oscillator record per pass above this one
// (part of the object's tables); every pass of the transforms reads the
// cosine table, which holds every level.
constexpr int32_t kLastTablePass = 12;

}  // namespace

template <typename T>
FFTReal<T>::FFTReal(int32_t length) : iLength(length) {
    int32_t n = 0;
    // Counts the bits of length - 1, which is log2 for a power of two, the lengths this class is
    // for: 4096 starts with 4095, drops 4 bits twice to reach 15, then counts 4 single bits, so n
    // = 12.
    uint32_t v = length > 0 ? static_cast<uint32_t>(length - 1) : 0u;
    while (v & ~0xFFFFu) {
        n += 16;
        v >>= 16;
    }
    while (v & ~0xFu) {
        n += 4;
        v >>= 4;
    }
    while (v > 0) {
        n += 1;
        v >>= 1;
    }
    iBitCount = n;

    try {
        if (length > 0) {
            workBuffer.p = new T[static_cast<size_t>(length)];
            workBuffer.count = length;
        }

        const int32_t entries = 1 << n;
        bitReversal.p = new int32_t[static_cast<size_t>(entries)];
        bitReversal.count = entries;
        bitReversal.p[0] = 0;
        int32_t index = 0;
        for (int32_t i = 1; i < entries; ++i) {
            int32_t bit = entries >> 1;
            // Adds one to index from the top bit down: a set bit is cleared and the carry moves to
            // the next lower one. For 8 entries this gives 0, 4, 2, 6, 1, 5, 3, 7. The loop below
            // ends because i < entries means the previous index still had a clear bit.
            index ^= bit;
            while ((index & bit) == 0) {
                bit >>= 1;
                index ^= bit;
            }
            bitReversal.p[i] = index;
        }

        if (n > 3) {
            // Levels 3 to n - 1 lie end to end, 2^(level - 1) entries each, starting at levelLen -
            // 4. For n = 5 that is 4 entries at 0 and 8 at 4, together 16 - 4 = 12.
            const int32_t size = (1 << (n - 1)) - 4;
            cosTable.p = new T[static_cast<size_t>(size)];
            cosTable.count = size;
            for (int32_t level = 3; level <= n - 1; ++level) {
                const int32_t levelLen = 1 << (level - 1);
                // Entry i is cos(i pi / 2^level), a quarter turn without its end; level 3 holds
                // the cosines of 0, pi/8, pi/4 and 3 pi/8.
                const double mul = kPi / static_cast<double>(1 << level);
                T* sub = cosTable.p + (levelLen - 4);
                for (int32_t i = 0; i < levelLen; ++i)
                    sub[i] = static_cast<T>(std::cos(static_cast<double>(i) * mul));
            }
            sinTable.p = new T[static_cast<size_t>(size)];
            sinTable.count = size;
            for (int32_t level = 3; level <= n - 1; ++level) {
                const int32_t h = 1 << (level - 1);
                const T* cs = cosTable.p + (h - 4);
                T* sn = sinTable.p + (h - 4);
                // sin(a) = cos(pi/2 - a), and pi/2 corresponds to index h. Entry 0 would need
                // cs[h], which is past the sub-table, so it is set directly.
                sn[0] = T(0);
                for (int32_t i = 1; i < h; ++i) sn[i] = cs[h - i];
            }
        }

        if (n > kLastTablePass) {
            const int32_t count = n - kLastTablePass;
            oscillators.p = new Oscillator[static_cast<size_t>(count)];
            oscillators.count = count;
            for (int32_t k = 0; k < count; ++k) {
                Oscillator& o = oscillators.p[k];
                o.posCos = T(1);
                o.posSin = T(0);
                o.stepCos = T(1);
                o.stepSin = T(0);
                const double a = (kPi / 2.0) / std::ldexp(1.0, kLastTablePass + k);
                o.stepCos = static_cast<T>(std::cos(a));
                o.stepSin = static_cast<T>(std::sin(a));
            }
        }
        if (n >= 4) fast.reset(new korSplitFFT<T>(length));
    } catch (...) {
        // A throwing constructor skips the destructor, and korOwnedTable does not free its storage
        // by itself, so the tables built so far are released here.
        releaseAll();
        throw;
    }
}

template <typename T>
FFTReal<T>::~FFTReal() {
    releaseAll();
}

template <typename T>
void FFTReal<T>::releaseAll() {
    if (oscillators.p) releaseBuffer(oscillators);
    releaseBuffer(workBuffer);
    releaseBuffer(sinTable);
    releaseBuffer(cosTable);
    releaseBuffer(bitReversal);
    fast.reset();
}

template <typename T>
void FFTReal<T>::forwardTransform(T* f, const T* x) {
    // The constructor sets fast from n = 4 on, so the code below is reached for lengths up to 8.
    if (fast) {
        fast->forward(f, x);
        return;
    }
    const int32_t n = iBitCount;
    const int32_t L = iLength;
    if (n == 0) {
        f[0] = x[0];
        return;
    }
    if (n == 1) {
        f[0] = x[0] + x[1];
        f[1] = x[0] - x[1];
        return;
    }
    // Length 4 by hand: 1, 2, 3, 4 gives a = 4, b = 6 and the packed spectrum 10, -2, -2, -2, with
    // the imaginary part of bin 1 last.
    if (n == 2) {
        const T a = x[0] + x[2];
        const T b = x[1] + x[3];
        f[0] = a + b;
        f[2] = a - b;
        f[1] = x[0] - x[2];
        f[3] = x[1] - x[3];
        return;
    }

    // Passes alternate between f and the work buffer. Passes 1 and 2 share one write, so there are
    // n - 1 writes, and starting in the work buffer when n is odd makes the last one land in f:
    // for n = 3, pass 3 writes f.
    T* D = (n & 1) ? workBuffer.p : f;
    T* S = (n & 1) ? f : workBuffer.p;
    const int32_t* br = bitReversal.p;

    // Passes 1 and 2, reading the input in bit-reversed order.
    for (int32_t c = 0; c < L; c += 4) {
        // Each group of four becomes the packed spectrum of a length-4 transform: the real parts
        // of bins 0, 1 and 2, then the imaginary part of bin 1.
        const T x0 = x[br[c]];
        const T x1 = x[br[c + 1]];
        const T x2 = x[br[c + 2]];
        const T x3 = x[br[c + 3]];
        D[c + 1] = x0 - x1;
        D[c + 3] = x2 - x3;
        const T a = x0 + x1;
        const T b = x2 + x3;
        D[c] = a + b;
        D[c + 2] = a - b;
    }

    // Pass 3.
    const T sq = static_cast<T>(kSqrtHalf);
    for (int32_t c = 0; c < L; c += 8) {
        S[c] = D[c] + D[c + 4];
        S[c + 4] = D[c] - D[c + 4];
        S[c + 2] = D[c + 2];
        S[c + 6] = D[c + 6];
        const T v = (D[c + 5] - D[c + 7]) * sq;
        S[c + 1] = D[c + 1] + v;
        S[c + 3] = D[c + 1] - v;
        const T w = (D[c + 5] + D[c + 7]) * sq;
        S[c + 5] = D[c + 3] + w;
        S[c + 7] = w - D[c + 3];
    }

    // Remaining passes, S into D, then swap.
    for (int32_t p = 3; p < n; ++p) {
        const int32_t m = 1 << p;
        const int32_t h = m >> 1;
        // Every pass reads the cosine table (it holds every level): exact
        // twiddles, and no serial recurrence in the long passes.
        const T* cs = cosTable.p + (h - 4);
        // Joins two packed spectra of length m into one of length 2m. s1 and s2 hold real parts at
        // 0 to h and imaginary parts at h + i; di starts m further on than dr, so di[0] is the
        // real part of bin m.
        for (int32_t b = 0; b < L; b += 2 * m) {
            const T* s1 = S + b;
            const T* s2 = S + b + m;
            T* dr = D + b;
            T* di = D + b + m;
            dr[0] = s1[0] + s2[0];
            di[0] = s1[0] - s2[0];
            dr[h] = s1[h];
            di[h] = s2[h];
            using V = typename Vec<T>::type;
            constexpr int W = Vec<T>::W;
            const T* sn = sinTable.p + (h - 4);
            int32_t i = 1;
            for (; i + W <= h; i += W) {
                const V c = vload(cs + i), s = vload(sn + i);
                const V a = vload(s1 + i), ai = vload(s1 + h + i);
                // br hides the bit-reversal pointer of the same name here; it is the real part of
                // the second half.
                const V br = vload(s2 + i), bi = vload(s2 + h + i);
                const V v = br * c - bi * s;
                vstore(dr + i, a + v);
                // Bin m - i comes from the same a and v as bin i, so its lanes run backwards. With
                // m = 16, i = 1 and W = 4 the store covers 12 to 15, and reversing puts lane 0 at
                // 15 = m - i.
                vstore(dr + m - i - (W - 1), Vec<T>::reverse(a - v));
                const V w = br * s + bi * c;
                vstore(di + i, w + ai);
                vstore(di + m - i - (W - 1), Vec<T>::reverse(w - ai));
            }
            for (; i < h; ++i) {
                const T c = cs[i];
                const T s = sn[i];
                const T v = s2[i] * c - s2[h + i] * s;
                dr[i] = s1[i] + v;
                dr[m - i] = s1[i] - v;
                const T w = s2[i] * s + s2[h + i] * c;
                di[i] = w + s1[h + i];
                di[m - i] = w - s1[h + i];
            }
        }
        T* t = D;
        D = S;
        S = t;
    }
}

template <typename T>
void FFTReal<T>::inverseTransform(T* y, const T* f) {
    if (fast) {
        fast->inverse(y, f);
        return;
    }
    const int32_t n = iBitCount;
    const int32_t L = iLength;
    if (n == 0) {
        y[0] = f[0];
        return;
    }
    if (n == 1) {
        y[0] = f[0] + f[1];
        y[1] = f[0] - f[1];
        return;
    }
    if (n == 2) {
        const T e = f[0] + f[2];
        const T d = f[0] - f[2];
        // The packed form keeps one of each conjugate pair, so bin 1 counts twice, for itself and
        // for bin 3. The spectrum 10, -2, -2, -2 gives 4, 8, 12, 16, four times the input.
        y[0] = e + 2 * f[1];
        y[2] = e - 2 * f[1];
        y[1] = d + 2 * f[3];
        y[3] = d - 2 * f[3];
        return;
    }

    T* W = workBuffer.p;
    const T* S = f;
    // The start is chosen so that S is not W after the n - 3 passes, because pass 3 below writes W
    // while reading S. For n = 4 the single pass writes y; for n = 5 the writes go to W, then y. f
    // itself is never written.
    T* D = (n & 1) ? W : y;

    for (int32_t p = n - 1; p >= 3; --p) {
        const int32_t m = 1 << p;
        const int32_t h = m >> 1;
        const T* cs = cosTable.p + (h - 4);
        for (int32_t b = 0; b < L; b += 2 * m) {
            const T* sr = S + b;
            const T* si = S + b + m;
            T* dr = D + b;
            T* di = D + b + m;
            dr[0] = sr[0] + si[0];
            di[0] = sr[0] - si[0];
            // Sum and difference of a forward pair return twice the old value; an element the
            // forward pass merely copied is doubled by hand to match. Over n passes the factors of
            // 2 multiply to L.
            dr[h] = 2 * sr[h];
            di[h] = 2 * si[h];
            using V = typename Vec<T>::type;
            constexpr int VW = Vec<T>::W;
            const T* sn = sinTable.p + (h - 4);
            int32_t i = 1;
            for (; i + VW <= h; i += VW) {
                const V c = vload(cs + i), s = vload(sn + i);
                const V a = vload(sr + i);
                const V bb = Vec<T>::reverse(vload(sr + m - i - (VW - 1)));
                const V u = vload(si + i);
                const V ur = Vec<T>::reverse(vload(si + m - i - (VW - 1)));
                vstore(dr + i, a + bb);
                vstore(dr + h + i, u - ur);
                const V d = a - bb;
                const V e = u + ur;
                vstore(di + i, c * d + s * e);
                vstore(di + h + i, c * e - s * d);
            }
            for (; i < h; ++i) {
                const T c = cs[i];
                const T s = sn[i];
                const T a = sr[i];
                const T bb = sr[m - i];
                dr[i] = a + bb;
                dr[h + i] = si[i] - si[m - i];
                const T d = a - bb;
                const T e = si[i] + si[m - i];
                di[i] = c * d + s * e;
                di[h + i] = c * e - s * d;
            }
        }
        S = D;
        D = (D == W) ? y : W;
    }

    // Inverse pass 3, into the work buffer.
    const T sq = static_cast<T>(kSqrtHalf);
    for (int32_t c = 0; c < L; c += 8) {
        W[c] = S[c] + S[c + 4];
        W[c + 4] = S[c] - S[c + 4];
        W[c + 2] = 2 * S[c + 2];
        W[c + 6] = 2 * S[c + 6];
        W[c + 1] = S[c + 1] + S[c + 3];
        W[c + 3] = S[c + 5] - S[c + 7];
        const T a = S[c + 1] - S[c + 3];
        const T b = S[c + 5] + S[c + 7];
        W[c + 5] = (a + b) * sq;
        W[c + 7] = (b - a) * sq;
    }

    // Passes 2 and 1, writing the output in bit-reversed order.
    const int32_t* br = bitReversal.p;
    // The output is scattered, which is why pass 3 went to the work buffer: doing this in place
    // would overwrite values of later groups before they are read.
    for (int32_t c = 0; c < L; c += 4) {
        const T e = W[c] + W[c + 2];
        const T d = W[c] - W[c + 2];
        y[br[c]] = e + 2 * W[c + 1];
        y[br[c + 1]] = e - 2 * W[c + 1];
        y[br[c + 2]] = d + 2 * W[c + 3];
        y[br[c + 3]] = d - 2 * W[c + 3];
    }
}

template class FFTReal<float>;
template class FFTReal<double>;
