// First-order sections held in locals over a piece of samples that one loop
// runs in turn: each section's weights and one channel's history are copied
// in when the piece starts and written back by store(), so that the loop
// keeps them in registers instead of loading the weights and loading and
// storing the history on every sample. Nothing else may step the channel or
// redesign the sections in between.
//
// korAmpFirstOrderHeld::step is korcGenfilter::tickFirstOrder on the held
// values. korAmpHeldSeries::step is korAmpSeries on held sections: the
// plain steps one after another in the 64-bit engine, the carried form in
// the single-precision one (each section's output g x + h, the histories
// summed ahead of the input), with the products of the input weights, which
// depend on the weights alone, formed once when the run is taken. The same
// sums in the same order either way, so the outputs and the stored history
// are those of the sections' own steps, bit for bit.
#pragma once
#include <cstddef>
#include <type_traits>

#include "primitives/korModeling/korcGenfilter.h"

template <typename T>
struct korAmpFirstOrderHeld {
    template <int B>
    [[gnu::always_inline]] void take(const korcGenfilter<T, B>& f, int c) {
        J = f.J;
        K = f.K;
        p = f.p;
        x1 = f.x1[c];
        y1 = f.y1[c];
    }
    template <int B>
    [[gnu::always_inline]] void storeTo(korcGenfilter<T, B>& f, int c) const {
        f.x1[c] = x1;
        f.y1[c] = y1;
    }
    [[gnu::always_inline]] T step(T x) { return korSectionStep::firstOrder(J, K, p, x1, y1, x); }

    T J, K, p, x1, y1;
};

// One section held for channel c of its own: made from the section, its
// history handed back by store().
template <typename T, int B>
struct korAmpFirstOrderOn : korAmpFirstOrderHeld<T> {
    [[gnu::always_inline]] korAmpFirstOrderOn(korcGenfilter<T, B>& f, int channel) : own(f), c(channel) {
        this->take(f, c);
    }
    [[gnu::always_inline]] T tick(T x) { return this->step(x); }
    [[gnu::always_inline]] void store() const { this->storeTo(own, c); }

    korcGenfilter<T, B>& own;
    const int c;
};

// N sections in series (the first runs first) on channel c.
template <typename T, int B, size_t N>
class korAmpHeldSeries {
public:
    template <typename... F>
    [[gnu::always_inline]] korAmpHeldSeries(int channel, F&... f) : c(channel), own{&f...} {
        static_assert(sizeof...(F) == N && N >= 1);
        for (size_t i = 0; i < N; ++i) s[i].take(*own[i], c);
        T g = s[0].J;
        gain[0] = g;
        for (size_t i = 1; i < N; ++i) {
            g = s[i].J * g;
            gain[i] = g;
        }
    }
    korAmpHeldSeries(const korAmpHeldSeries&) = delete;
    korAmpHeldSeries& operator=(const korAmpHeldSeries&) = delete;

    [[gnu::always_inline]] T step(T x) {
        if constexpr (!std::is_same_v<T, float>) {
            for (size_t i = 0; i < N; ++i) x = s[i].step(x);
            return x;
        } else {
            T h[N];
            T history = s[0].K * s[0].x1 + s[0].p * s[0].y1;
            h[0] = history;
            for (size_t i = 1; i < N; ++i) {
                history = s[i].J * history + (s[i].K * s[i].x1 + s[i].p * s[i].y1);
                h[i] = history;
            }
            T in = x;
            for (size_t i = 0; i < N; ++i) {
                const T y = korFlushState(gain[i] * x + h[i]);
                s[i].x1 = in;
                s[i].y1 = y;
                in = y;
            }
            return in;
        }
    }
    // Writes the held history back to the sections.
    [[gnu::always_inline]] void store() const {
        for (size_t i = 0; i < N; ++i) s[i].storeTo(*own[i], c);
    }

private:
    const int c;
    korcGenfilter<T, B>* const own[N];
    korAmpFirstOrderHeld<T> s[N];
    T gain[N];
};
