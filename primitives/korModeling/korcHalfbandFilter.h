// Two-path polyphase IIR half-band filter: two parallel chains of
// first-order all-pass sections in z^2. y[n] = 0.5 (A(x[n]) + B(x[n-1])).
#pragma once

#include <cstdint>

#include <emmintrin.h>

#include "primitives/korModeling/korcGenfilter.h"

template <typename T>
class korcHalfbandFilter {
public:
    static constexpr int kMaxSections = 6;

    // size 4, 6, 8, 10 or 12 gives size / 2 sections a chain, any other size
    // one section. The coefficient set of size 4 is the one the system uses;
    // every size takes its sections from it (a section beyond it repeats the
    // last coefficient of its chain).
    korcHalfbandFilter(int32_t size = 4, int32_t flag = 0) {
        (void)flag;
        int n = 1;
        if (size == 4 || size == 6 || size == 8 || size == 10 || size == 12) n = size / 2;
        sectionsPerChain = n;
        static const double chainA[2] = {0.07986642623635751, 0.5453536510711322};
        static const double chainB[2] = {0.28382934487410993, 0.8344118914807379};
        for (int i = 0; i < kMaxSections; ++i) {
            a[i].c = static_cast<T>(chainA[i < 2 ? i : 1]);
            b[i].c = static_cast<T>(chainB[i < 2 ? i : 1]);
        }
    }
    virtual ~korcHalfbandFilter() = default;

    // One sample of channel 0 or 1.
    inline T step(T x, int ch) {
        T v = x;
        for (int i = 0; i < sectionsPerChain; ++i) v = a[i].run(v, ch);
        const T y = T(0.5) * (v + lastB[ch]);
        T w = x;
        for (int i = 0; i < sectionsPerChain; ++i) w = b[i].run(w, ch);
        lastB[ch] = korFlushTiny(w);
        return y;
    }

    // One channel of a filter of N sections a chain held in locals over a
    // run of samples: step(x) is the filter's step(x, ch), the same sums in
    // the same order, on copies that store() hands back. Nothing else steps
    // the channel in between.
    template <int N>
    class Held {
    public:
        Held(korcHalfbandFilter& f, int ch) : filter(f), channel(ch), lastB(f.lastB[ch]) {
            for (int i = 0; i < N; ++i) {
                a[i] = Local::of(f.a[i], ch);
                b[i] = Local::of(f.b[i], ch);
            }
        }
        [[gnu::always_inline]] inline T step(T x) {
            T v = x;
            for (int i = 0; i < N; ++i) v = a[i].run(v);
            const T y = T(0.5) * (v + lastB);
            T w = x;
            for (int i = 0; i < N; ++i) w = b[i].run(w);
            lastB = korFlushTiny(w);
            return y;
        }
        void store() const {
            for (int i = 0; i < N; ++i) {
                a[i].storeTo(filter.a[i], channel);
                b[i].storeTo(filter.b[i], channel);
            }
            filter.lastB[channel] = lastB;
        }

    private:
        struct Local {
            T c, x1, x2, y1, y2;
            static Local of(const auto& s, int ch) { return {s.c, s.x1[ch], s.x2[ch], s.y1[ch], s.y2[ch]}; }
            [[gnu::always_inline]] inline T run(T x) {
                const T y = korFlushTiny(c * (x - y2) + x2);
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                return y;
            }
            void storeTo(auto& s, int ch) const {
                s.x1[ch] = x1;
                s.x2[ch] = x2;
                s.y1[ch] = y1;
                s.y2[ch] = y2;
            }
        };
        korcHalfbandFilter& filter;
        const int channel;
        Local a[N], b[N];
        T lastB;
    };
    // body(step) over a run of samples of channel ch, step(x) being step(x,
    // ch): with the system's two sections a chain on a Held copy, else on the
    // filter itself.
    template <typename Body>
    [[gnu::always_inline]] inline void run(int ch, Body&& body) {
        if (sectionsPerChain == 2) {
            Held<2> h(*this, ch);
            body([&](T x) { return h.step(x); });
            h.store();
        } else {
            body([&](T x) { return step(x, ch); });
        }
    }

    void clear() {
        for (int i = 0; i < kMaxSections; ++i) a[i].clear(), b[i].clear();
        lastB[0] = lastB[1] = T(0);
    }

    struct Section {
        T c = T(0);
        T x1[2] = {T(0), T(0)}, x2[2] = {T(0), T(0)};
        T y1[2] = {T(0), T(0)}, y2[2] = {T(0), T(0)};
        // y[n] = c (x[n] - y[n-2]) + x[n-2]
        inline T run(T x, int ch) {
            const T y = korFlushTiny(c * (x - y2[ch]) + x2[ch]);
            x2[ch] = x1[ch];
            x1[ch] = x;
            y2[ch] = y1[ch];
            y1[ch] = y;
            return y;
        }
        void clear() { x1[0] = x1[1] = x2[0] = x2[1] = y1[0] = y1[1] = y2[0] = y2[1] = T(0); }
    };

    Section a[kMaxSections];
    Section b[kMaxSections];
    int32_t sectionsPerChain = 2;
    T lastB[2] = {T(0), T(0)};
};

// One channel of a single-precision filter of two sections a chain, two
// consecutive samples at a time. A section's step reads only the input and
// the output of two samples back (y[n] = c (x[n] - y[n-2]) + x[n-2]), so a
// sample and the next one step side by side: four SSE lanes hold both
// chains, each on the even and the odd sample, [a n, a n+1, b n, b n+1], and
// every lane runs the scalar step's sums in its order, flush included. The
// state is the filter's: taken on construction, handed back by store().
class korcHalfbandPairs {
public:
    korcHalfbandPairs(korcHalfbandFilter<float>& f, int ch) : filter(f), channel(ch) {
        for (int i = 0; i < 2; ++i) {
            const auto& a = f.a[i];
            const auto& b = f.b[i];
            c[i] = _mm_setr_ps(a.c, a.c, b.c, b.c);
            xs[i] = _mm_setr_ps(a.x2[ch], a.x1[ch], b.x2[ch], b.x1[ch]);
            ys[i] = _mm_setr_ps(a.y2[ch], a.y1[ch], b.y2[ch], b.y1[ch]);
        }
        last = _mm_setr_ps(0.0f, 0.0f, 0.0f, f.lastB[ch]);
    }

    // The outputs of the samples p[0], p[1] as two lanes [y n, y n+1] (the
    // upper lanes hold nothing of use).
    [[gnu::always_inline]] inline __m128 pair(const float* p) {
        const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        return pair(_mm_movelh_ps(v, v));
    }
    // The same for two equal samples.
    [[gnu::always_inline]] inline __m128 pair(float x) { return pair(_mm_set1_ps(x)); }

    // Two outputs written to q[0], q[1].
    [[gnu::always_inline]] inline void put(float* q, __m128 y) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(q), _mm_castps_si128(y));
    }
    // The mean of a pair's two outputs, 0.5 (y n + y n+1).
    [[gnu::always_inline]] static inline float mean(__m128 y) {
        return _mm_cvtss_f32(_mm_mul_ss(_mm_set_ss(0.5f), _mm_add_ss(y, _mm_shuffle_ps(y, y, 1))));
    }

    void store() const {
        alignas(16) float v[4];
        for (int i = 0; i < 2; ++i) {
            auto& a = filter.a[i];
            auto& b = filter.b[i];
            _mm_store_ps(v, xs[i]);
            a.x2[channel] = v[0], a.x1[channel] = v[1], b.x2[channel] = v[2], b.x1[channel] = v[3];
            _mm_store_ps(v, ys[i]);
            a.y2[channel] = v[0], a.y1[channel] = v[1], b.y2[channel] = v[2], b.y1[channel] = v[3];
        }
        _mm_store_ps(v, last);
        filter.lastB[channel] = v[3];
    }

private:
    // in = [x n, x n+1, x n, x n+1]
    [[gnu::always_inline]] inline __m128 pair(__m128 in) {
        const __m128i exponent = _mm_set1_epi32(0x7f800000);
        __m128 v = in;
        for (int i = 0; i < 2; ++i) {
            __m128 y = _mm_add_ps(_mm_mul_ps(c[i], _mm_sub_ps(v, ys[i])), xs[i]);
            // korFlushTiny: a biased exponent of 0 gives +0.
            const __m128i tiny = _mm_cmpeq_epi32(_mm_and_si128(_mm_castps_si128(y), exponent), _mm_setzero_si128());
            y = _mm_andnot_ps(_mm_castsi128_ps(tiny), y);
            xs[i] = v;
            ys[i] = y;
            v = y;
        }
        // y n = 0.5 (a n + b n-1), y n+1 = 0.5 (a n+1 + b n); b n+1 is kept
        // (flushed already by its section).
        const __m128 hi = _mm_unpackhi_ps(last, v);                        // [., b n, b n-1, b n+1]
        const __m128 b = _mm_shuffle_ps(hi, hi, _MM_SHUFFLE(0, 0, 1, 2));  // [b n-1, b n, ., .]
        last = v;
        return _mm_mul_ps(_mm_set1_ps(0.5f), _mm_add_ps(v, b));
    }

    korcHalfbandFilter<float>& filter;
    const int channel;
    __m128 c[2], xs[2], ys[2];
    __m128 last;  // lane 3: the last b output
};
