// Sine table of N entries read with a wrapped, linearly interpolated phase,
// and the moving maximum of the last N values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>

// Brings a phase into [0, n). Values in range pass untouched; others are
// wrapped with one floor (never by repeated subtraction); a phase that is not
// finite becomes 0, so that no NaN or infinity reaches a table index.
template <typename T>
inline T korWrapPhase(T phase, int n) {
    const T len = static_cast<T>(n);
    if (phase >= T(0) && phase < len) return phase;
    if (!std::isfinite(static_cast<double>(phase))) return T(0);
    const double p = static_cast<double>(phase);
    double w = p - static_cast<double>(n) * std::floor(p / static_cast<double>(n));
    T r = static_cast<T>(w);
    if (!(r >= T(0)) || !(r < len)) r = T(0);  // rounding onto the upper end
    return r;
}

template <int N, typename T, int B>
class korcZine {
    static_assert(N >= 2, "a table needs two entries");

public:
    // Filled with one sine period, as every owner fills it.
    korcZine() { fillSine(T(1), T(0)); }
    virtual ~korcZine() = default;

    // table[i] = sin(x_i) * amplitude + offset, x growing by the single-
    // precision value of 2 pi / N per entry, accumulated in T.
    virtual void setShape(T amplitude, T offset) { fillSine(amplitude, offset); }

    // Value at a phase in table steps: wrapped into [0, N), interpolated
    // between entry floor(phase) and the next one (the last entry interpolates
    // toward entry 0).
    inline T read(T phase) const {
        const T p = korWrapPhase(phase, N);
        int i = static_cast<int>(p);
        if (i >= N) i = N - 1;
        const T f = p - static_cast<T>(i);
        const int j = (i + 1 == N) ? 0 : i + 1;
        return table[i] * (T(1) - f) + table[j] * f;
    }

    T table[N];

private:
    void fillSine(T amplitude, T offset) {
        const T stepValue = static_cast<T>(static_cast<float>(6.283185307179586 / N));
        T x = T(0);
        for (int i = 0; i < N; ++i) {
            table[i] = static_cast<T>(std::sin(static_cast<double>(x))) * amplitude + offset;
            x += stepValue;
        }
    }
};

// Maximum of the last windowLength values, rescanned only when the maximum
// leaves the window. The window is kept in blocks of 64 values with their
// own maxima, so a rescan reads the block maxima and one block instead of
// the whole window (a decaying note rescans at every peak that leaves it).
// The results are those of a scan of the whole window: the largest value,
// at least 0, ties going to the highest index.
template <typename T, int B>
class korcMovingMaximum {
public:
    korcMovingMaximum() = default;
    korcMovingMaximum(const korcMovingMaximum&) = delete;
    korcMovingMaximum& operator=(const korcMovingMaximum&) = delete;
    virtual ~korcMovingMaximum() {
        delete[] window;
        delete[] blockMaximum;
    }

    // Forgets the history and sizes the window (a failed allocation or a
    // length below 1 leaves an empty window, which tick ignores).
    void setLength(int32_t length) {
        delete[] window;
        delete[] blockMaximum;
        window = nullptr;
        blockMaximum = nullptr;
        windowLength = 0;
        if (length > 0) {
            const int32_t blocks = (length + kBlock - 1) / kBlock;
            window = new (std::nothrow) T[length]();
            blockMaximum = new (std::nothrow) T[blocks]();
            if (window && blockMaximum) {
                windowLength = length;
            } else {
                delete[] window;
                delete[] blockMaximum;
                window = nullptr;
                blockMaximum = nullptr;
            }
        }
        writePos = 0;
        maximum = T(0);
        maximumPos = -1;
    }

    // The same operations under the names some owners use.
    void reset(int32_t length) { setLength(length); }
    inline T push(T v) { return tick(v); }

    inline T tick(T v) {
        if (windowLength < 1) return maximum;
        const T old = window[writePos];
        window[writePos] = v;
        const int32_t b = writePos / kBlock;
        if (v >= blockMaximum[b]) {
            blockMaximum[b] = v;
        } else if (old >= blockMaximum[b]) {
            rescanBlock(b);
        }
        if (v >= maximum) {
            maximum = v;
            maximumPos = writePos;
        } else if (writePos == maximumPos) {
            rescan();
        }
        if (++writePos >= windowLength) writePos = 0;
        return maximum;
    }

    // ---- members, in declaration order ----
    T* window = nullptr;
    int32_t windowLength = 0;
    int32_t writePos = -1;
    T maximum = T(0);
    int32_t maximumPos = -1;
    T* blockMaximum = nullptr;

private:
    static constexpr int32_t kBlock = 64;
    void rescanBlock(int32_t b) {
        const int32_t end = (b + 1) * kBlock < windowLength ? (b + 1) * kBlock : windowLength;
        T m = -std::numeric_limits<T>::infinity();
        for (int32_t k = b * kBlock; k < end; ++k)
            if (window[k] >= m) m = window[k];
        blockMaximum[b] = m;
    }
    void rescan() {
        maximum = T(0);
        maximumPos = 0;
        const int32_t blocks = (windowLength + kBlock - 1) / kBlock;
        int32_t best = -1;
        for (int32_t b = 0; b < blocks; ++b) {
            if (blockMaximum[b] >= maximum) {
                maximum = blockMaximum[b];
                best = b;
            }
        }
        if (best < 0) return;
        const int32_t end = (best + 1) * kBlock < windowLength ? (best + 1) * kBlock : windowLength;
        for (int32_t k = best * kBlock; k < end; ++k)
            if (window[k] >= maximum) maximumPos = k;
    }
};
