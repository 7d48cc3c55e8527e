// Tabulated transfer curve: K tables of N equally spaced samples over one
// input range, read with linear interpolation inside and straight
// extrapolation along the end slopes outside. Every nonlinear primitive
// (valve stages, diode, transformer, phaser, compressor, speaker distortion)
// samples its curve into one of these in its set-up; the audio path only reads.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korModeling/korcLutTransferFunction.h"

// With Wide, a single-precision set also keeps each table as doubles, the
// same values, for steps that take the entries into double sums: they load
// them as they are, without a conversion on the way (a valve stage's bias
// loop runs through its table read every sample).
template <int N, int K, typename T, int B, bool Wide = false>
class korcAutoLut {
    static_assert(N >= 2, "a table needs two entries");
    static_assert(K >= 1, "at least one table");

public:
    korAlignedBuffer storage[K];  // owned, 32-byte aligned storage of table k
    T* table[K] = {};     // start of table k as read; null until built
    T slopeHigh = 0;      // t[N-1] - t[N-2] of the table built or scaled last
    T slopeLow = 0;       // t[1] - t[0] of the same table
    T step = 0;           // (hi - lo) / N
    T invStep = 0;        // 1 / step
    T lo = 0;             // input of entry 0
    T hi = 0;             // one step beyond the input of entry N-1

    static constexpr int kEntries = N;
    static constexpr int kTables = K;
    static constexpr bool kWide = Wide && !std::is_same_v<T, double>;
    // Sampling stops at the first curve value above this.
    static constexpr double kSampleLimit = 190000.0;

    korcAutoLut() = default;
    korcAutoLut(const korcAutoLut&) = delete;
    korcAutoLut& operator=(const korcAutoLut&) = delete;
    virtual ~korcAutoLut() = default;  // the buffers release their storage

    static bool validIndex(int k) { return k >= 0 && k < K; }
    // Table k as the double sums read it: the double copy of a wide set, the
    // table itself otherwise (null where table k is).
    const auto* readTable(int k) const {
        if constexpr (kWide)
            return static_cast<const double*>(tableWide[k]);
        else
            return static_cast<const T*>(table[k]);
    }
    bool isBuilt(int k) const { return entries(k) != nullptr; }
    // Entries of table k as stored (null when that table was never built).
    // Entries changed through these reach a wide set's double copy with the
    // next scale (by 1 to change nothing else).
    T* entries(int k) { return validIndex(k) ? storage[k].template data<T>() : nullptr; }
    const T* entries(int k) const { return validIndex(k) ? storage[k].template data<T>() : nullptr; }

    // (Re)creates table k by sampling the curve over [lo, hi). With normalise the
    // table is scaled so that its last entry is 10. Returns false (nothing
    // changed) for a table index outside 0..K-1 or a failed allocation.
    bool build(T lower, T upper, korcLutTransferFunction<T, B>& curve, bool normalise, int k) {
        if (!validIndex(k)) return false;
        korAlignedBuffer& s = storage[k];
        // A table built before is rebuilt in its own storage, so that a
        // rebuild (a setter, possibly on the audio thread) allocates nothing:
        // N entries plus 32 spare, start on a 32-byte boundary, owned.
        if (s.size() < N || !s.bOwned) {
            const T* old = s.template data<T>();
            s.release();
            for (int j = 0; j < K; ++j) {
                if (table[j] == old) table[j] = nullptr;
            }
            if (!s.template grow<T>(N)) return false;
        }
        if constexpr (kWide) {
            if (wideStorage[k].size() < N && !wideStorage[k].template grow<double>(N)) return false;
        }
        T* t = s.template data<T>();
        std::memset(t, 0, sizeof(T) * N);
        if (k == 0) {
            for (int j = 0; j < K; ++j) table[j] = t;
        }
        table[k] = t;

        lo = lower;
        hi = upper;
        slopeHigh = 0;
        slopeLow = 0;
        step = (upper - lower) * (T(1) / T(N));
        // A zero-width or non-finite range reads entry 0 everywhere.
        invStep = (step != T(0) && std::isfinite(step)) ? T(1) / step : T(0);

        T x = lower;
        T lastDiff = 0;
        bool sampling = true;
        for (int i = 0; i < N; ++i) {
            if (sampling) {
                const T y = curve.transfer(x);
                if (y > T(kSampleLimit)) {
                    sampling = false;
                } else {
                    t[i] = y;
                    if (i > 0) lastDiff = y - t[i - 1];
                }
            }
            if (!sampling && i > 0) t[i] = t[i - 1] + lastDiff;
            x += step;
        }

        if (normalise) {
            const T last = t[N - 1];
            // A last entry of 0 (an infinite factor) or NaN leaves the table as it is.
            if (last != T(0) && std::isfinite(last)) {
                const T factor = T(10) / last;
                if (std::isfinite(factor) && factor != T(1)) {
                    for (int i = 0; i < N; ++i) t[i] *= factor;
                }
            }
        }
        slopeHigh = t[N - 1] - t[N - 2];
        slopeLow = t[1] - t[0];
        widen(k);
        return true;
    }

    // Value of table k at input x: interpolation inside, straight lines through
    // the end entries outside. NaN in gives NaN out; never reads outside.
    T lookup(T x, int k) const {
        const T* t = validIndex(k) ? table[k] : table[0];
        if (!t) return T(0);
        return readAt(t, (x - lo) * invStep);
    }

    // Value of table t (one of this set's N-entry tables, not null) at position
    // p in entries, not input units: interpolation inside, straight lines along
    // the end slopes beyond both ends. The position is compared in floating
    // point before any integer conversion, so NaN and positions far outside
    // never index the table. The per-sample reads of the stages go through this.
    T readAt(const T* t, T p) const {
        if (p < T(0)) return t[0] + p * slopeLow;
        if (p < T(N - 1)) {
            const int i = static_cast<int>(p);
            const T f = p - static_cast<T>(i);
            return (T(1) - f) * t[i] + f * t[i + 1];
        }
        // At or beyond the last entry, or NaN.
        return t[N - 1] + (p - T(N - 1)) * slopeHigh;
    }

    // Slope of table k at x per input unit, over a 0.01 wide step.
    T derivative(T x, int k) const {
        const T d = T(0.01);
        return (lookup(x + d, k) - lookup(x, k)) / d;
    }

    // Input at which table k reaches y, searching from the start; 0 (found
    // false) for a table that does not rise from its first to its last entry or
    // for y above the last entry.
    T inverse(T y, int k, bool* found) const {
        if (found) *found = false;
        const T* t = entries(k);
        if (!t) return T(0);
        if (!(t[0] < t[N - 1])) return T(0);
        for (int i = 1; i < N; ++i) {
            if (t[i] >= y) {
                const T d = t[i] - y;
                const T position = static_cast<T>(i - 1) * d + static_cast<T>(i) * (T(1) - d);
                if (found) *found = true;
                return invStep != T(0) ? position / invStep + lo : lo;
            }
        }
        return T(0);
    }

    // Multiplies table k by factor (unless it is exactly 1 or NaN) and
    // recomputes the shared end slopes from table k in any case.
    void scale(int k, T factor) {
        T* t = entries(k);
        if (!t) return;
        if (factor != T(1) && !std::isnan(factor)) {
            for (int i = 0; i < N; ++i) t[i] *= factor;
        }
        slopeHigh = t[N - 1] - t[N - 2];
        slopeLow = t[1] - t[0];
        widen(k);
    }

    // Releases every table; the next operation must be a build.
    void freeTable() {
        for (int k = 0; k < K; ++k) {
            storage[k].release();
            table[k] = nullptr;
            if constexpr (kWide) {
                wideStorage[k].release();
                tableWide[k] = nullptr;
            }
        }
    }

    // Points every table at a shared table of zeros (flat ends) without
    // storage of its own: what a set whose allocation failed reads.
    void silence() {
        freeTable();
        for (int k = 0; k < K; ++k) table[k] = const_cast<T*>(zeros<T>());
        if constexpr (kWide) {
            for (int k = 0; k < K; ++k) tableWide[k] = zeros<double>();
        }
    }

private:
    template <typename E>
    static const E* zeros() {
        alignas(32) static const E none[N] = {};
        return none;
    }
    // The double copy of a wide set after table k changed: its entries
    // again, and each table's copy pointer following the table pointer
    // (tables not built yet read table 0).
    void widen(int k) {
        if constexpr (kWide) {
            const T* t = storage[k].template data<T>();
            double* w = wideStorage[k].template data<double>();
            if (t && w) {
                for (int i = 0; i < N; ++i) w[i] = double(t[i]);
            }
            for (int j = 0; j < K; ++j) {
                tableWide[j] = table[j] == zeros<T>() ? zeros<double>() : nullptr;
                for (int i = 0; i < K; ++i) {
                    if (table[j] && table[j] == storage[i].template data<T>())
                        tableWide[j] = wideStorage[i].template data<double>();
                }
            }
        } else {
            (void)k;
        }
    }

    struct NoWide {};
    [[no_unique_address]] std::conditional_t<kWide, korAlignedBuffer[K], NoWide> wideStorage{};
    std::conditional_t<kWide, const double* [K], NoWide> tableWide{};
};
