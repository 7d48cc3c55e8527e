// First-order sections in series between two valve stages that read the
// sagging supply, where every sample waits for the whole chain of stages
// before the supply moves on: the sections' own recursions are short, but the
// input passes through every section's multiply and two adds in turn.
//
// korAmpSeries(x, c, a, b, ...) runs a, then b, ... on x for channel c. The
// 64-bit engine runs the plain steps one after another. The single-precision
// engine sums each section's history first (what the sections hold from the
// previous sample) and carries it through the run ahead of the input, so that
// every section's output is g * x + h with g the product of the input weights
// so far and h the history carried so far: the run's output waits for its
// input by one multiply and one add. The sum is the same in another order;
// the outputs differ from the plain steps' by rounding only. Each section
// stores the values it would have stored (its input, its flushed output).
#pragma once
#include <cstddef>
#include <iterator>
#include <type_traits>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTonestack.h"

template <typename T, int B, typename... F>
[[gnu::always_inline]] inline T korAmpSeries(T x, int c, korcGenfilter<T, B>& first, F&... rest) {
    if constexpr (!std::is_same_v<T, float>) {
        x = first.tickFirstOrder(x, c);
        ((x = rest.tickFirstOrder(x, c)), ...);
        return x;
    } else {
        constexpr size_t n = 1 + sizeof...(F);
        korcGenfilter<T, B>* s[n] = {&first, &rest...};
        T g[n], h[n];
        T gain = s[0]->J;
        T history = s[0]->K * s[0]->x1[c] + s[0]->p * s[0]->y1[c];
        g[0] = gain;
        h[0] = history;
        for (size_t i = 1; i < n; ++i) {
            history = s[i]->J * history + (s[i]->K * s[i]->x1[c] + s[i]->p * s[i]->y1[c]);
            gain = s[i]->J * gain;
            g[i] = gain;
            h[i] = history;
        }
        T in = x;
        for (size_t i = 0; i < n; ++i) {
            const T y = korFlushState(g[i] * x + h[i]);
            s[i]->x1[c] = in;
            s[i]->y1[c] = y;
            in = y;
        }
        return in;
    }
}

// The tone stack's step in the same form: in the single-precision engine
// every section's input and output are carried as g * x + h through the
// stack's bands (serial or parallel, as korcTonestack::tick runs them), so the
// stack's output waits for its input by one multiply and one add. With
// StoreEach each section's input and output are stored as soon as its line is
// formed (each section reads only its own history, before its own store),
// for callers whose input is known when the step starts; otherwise the lines
// are gathered and stored after the walk. The same values in the same sums
// either way.
template <bool StoreEach, typename T, int B>
[[gnu::always_inline]] inline T korAmpTonestackWalk(korcTonestack<T, B>& ts, T x, int c) {
    if constexpr (!std::is_same_v<T, float>) {
        return ts.tick(x, c);
    } else {
        struct Line {
            T g, h;
        };
        constexpr int kMost = static_cast<int>(std::extent_v<decltype(korcTonestack<T, B>::stages)>);
        const int n = ts.iSections < kMost ? ts.iSections : kMost;
        if (ts.bParallel && n < 1) return T(0);
        [[maybe_unused]] korcGenfilter<T, B>* f[2 * kMost];
        [[maybe_unused]] Line in[2 * kMost], out[2 * kMost];
        int m = 0;
        const auto step = [&](korcGenfilter<T, B>& s, Line u) {
            const Line o{s.J * u.g, s.J * u.h + (s.K * s.x1[c] + s.p * s.y1[c])};
            if constexpr (StoreEach) {
                s.x1[c] = u.g * x + u.h;
                s.y1[c] = korFlushState(o.g * x + o.h);
            } else {
                f[m] = &s;
                in[m] = u;
                out[m++] = o;
            }
            return o;
        };
        Line e{T(1), T(0)}, sum{T(0), T(0)};
        for (int i = 0; i < n; ++i) {
            korcTonestackStage<T, B>& st = ts.stages[i];
            Line u = ts.bParallel ? Line{T(1), T(0)} : e;
            if (st.bUseB) u = step(st.filterB, u);
            if (st.bUseA) u = step(st.filterA, u);
            if (ts.bParallel) {
                sum = {sum.g + u.g, sum.h + u.h};
            } else {
                sum = {sum.g + ts.bandGain[i] * u.g, sum.h + ts.bandGain[i] * u.h};
                e = {e.g - u.g, e.h - u.h};
            }
        }
        if (!ts.bParallel) sum = {sum.g + e.g * ts.bandGain[4], sum.h + e.h * ts.bandGain[4]};
        if constexpr (!StoreEach) {
            for (int j = 0; j < m; ++j) {
                f[j]->x1[c] = in[j].g * x + in[j].h;
                f[j]->y1[c] = korFlushState(out[j].g * x + out[j].h);
            }
        }
        return sum.g * x + sum.h;
    }
}
template <typename T, int B>
[[gnu::always_inline]] inline T korAmpTonestack(korcTonestack<T, B>& ts, T x, int c) {
    return korAmpTonestackWalk<false>(ts, x, c);
}
template <typename T, int B>
[[gnu::always_inline]] inline T korAmpTonestackOnePass(korcTonestack<T, B>& ts, T x, int c) {
    return korAmpTonestackWalk<true>(ts, x, c);
}

// The tone stack's step of korAmpTonestack and korAmpTonestackOnePass with
// what depends only on the stack's settings taken once, for a piece of
// samples in which nothing redesigns the stack: take(ts) walks the bands once
// and keeps every section's input and output weights g (the products of the
// input weights along the walk) and the output's; step(x, c) then forms only
// the histories h and stores each section's input g x + h and its flushed
// output. The same values in the same sums as the walk, bit for bit. The
// 64-bit engine runs the stack's own tick.
template <typename T, int B>
class korAmpTonestackHeld {
public:
    [[gnu::always_inline]] inline void take(korcTonestack<T, B>& ts) {
        stack = &ts;
        if constexpr (std::is_same_v<T, float>) {
            constexpr int kMost = static_cast<int>(std::extent_v<decltype(korcTonestack<T, B>::stages)>);
            const int n = ts.iSections < kMost ? ts.iSections : kMost;
            parallel = ts.bParallel;
            silent = parallel && n < 1;
            bands = n;
            count = 0;
            T eg = T(1), sumG = T(0);
            for (int i = 0; i < n; ++i) {
                korcTonestackStage<T, B>& st = ts.stages[i];
                T ug = parallel ? T(1) : eg;
                sections[i] = 0;
                korcGenfilter<T, B>* own[2] = {st.bUseB ? &st.filterB : nullptr, st.bUseA ? &st.filterA : nullptr};
                for (korcGenfilter<T, B>* s : own) {
                    if (!s) continue;
                    Section& q = section[count++];
                    q.filter = s;
                    q.J = s->J;
                    q.K = s->K;
                    q.p = s->p;
                    q.inG = ug;
                    ug = s->J * ug;
                    q.outG = ug;
                    ++sections[i];
                }
                band[i] = ts.bandGain[i];
                if (parallel) {
                    sumG = sumG + ug;
                } else {
                    sumG = sumG + ts.bandGain[i] * ug;
                    eg = eg - ug;
                }
            }
            lastBand = ts.bandGain[4];
            outG = parallel ? sumG : sumG + eg * lastBand;
        }
    }

    [[gnu::always_inline]] inline T step(T x, int c) {
        if constexpr (!std::is_same_v<T, float>) {
            return stack->tick(x, c);
        } else {
            if (silent) return T(0);
            T eh = T(0), sumH = T(0);
            const Section* q = section;
            for (int i = 0; i < bands; ++i) {
                T uh = parallel ? T(0) : eh;
                for (const Section* end = q + sections[i]; q != end; ++q) {
                    korcGenfilter<T, B>& s = *q->filter;
                    const T oh = q->J * uh + (q->K * s.x1[c] + q->p * s.y1[c]);
                    s.x1[c] = q->inG * x + uh;
                    s.y1[c] = korFlushState(q->outG * x + oh);
                    uh = oh;
                }
                if (parallel) {
                    sumH = sumH + uh;
                } else {
                    sumH = sumH + band[i] * uh;
                    eh = eh - uh;
                }
            }
            if (!parallel) sumH = sumH + eh * lastBand;
            return outG * x + sumH;
        }
    }

private:
    static constexpr int kMostBands = static_cast<int>(std::extent_v<decltype(korcTonestack<T, B>::stages)>);
    struct Section {
        korcGenfilter<T, B>* filter;
        T J, K, p, inG, outG;
    };
    korcTonestack<T, B>* stack = nullptr;
    bool parallel = true, silent = false;
    int bands = 0, count = 0;
    int sections[kMostBands] = {};
    T band[kMostBands] = {};
    T lastBand = T(0), outG = T(0);
    Section section[2 * kMostBands];
};
