// The two halves of a long-tailed-pair phase inverter of the single-precision
// engine side by side: the plain two-table step of stage A (positive input)
// and of its partner (negative input) on one channel, one stage per lane,
// with the same arithmetic in the same order as the stages' own steps (the
// positions, reads, blend, straight line and residue in double, the
// sections' values in float), so each half's value is the stage's own to
// the bit. Both halves read the same supply weight and run in step; the
// processor then does the work of one half for both.
//
// The stages' sections of one channel are taken into the lanes for a run of
// samples (take) and handed back after it (give); nothing else may step the
// two stages in between.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTubeCommon.h"

struct korPhaseInverterLanes {
    using D2 = double __attribute__((vector_size(16)));
    using L2 = int64_t __attribute__((vector_size(16)));
    using F2 = float __attribute__((vector_size(8)));
    using I2 = int32_t __attribute__((vector_size(8)));
    using U2 = uint32_t __attribute__((vector_size(8)));
    using Stage = korcTube3<float, 0>;
    using Filter = korcGenfilter<float, 0>;
    static constexpr int kEntries = Stage::Tables::kEntries;

    // A double pair rounded to floats as the vector conversion rounds it.
    // Pairwise: in one instruction of the pair's own width, where the plain
    // conversion widens the pair to four lanes first; the same values. The
    // owner picks the form its loop measured faster in (amp_m16 and amp_m22
    // Pairwise, amp_07 and amp_10 not).
    template <bool Pairwise>
    [[gnu::always_inline]] static F2 narrow(D2 v) {
        if constexpr (Pairwise) {
            using F4 = float __attribute__((vector_size(16)));
            const F4 f = __builtin_bit_cast(F4, _mm_cvtpd_ps(__m128d(v)));
            return __builtin_shufflevector(f, f, 0, 1);
        } else {
            return __builtin_convertvector(v, F2);
        }
    }

    // The sections' flush (korFlushState): a zero, subnormal, infinite or
    // NaN value becomes +0. The exponent field plus one step is above one
    // step for the normal values alone (infinities and NaNs carry into the
    // sign). Tested with a branch that is almost never taken, as the
    // sections' own flush is: the value then goes on to the next step
    // without waiting for the test.
    [[gnu::always_inline]] static F2 flush(F2 y) {
        const U2 e = (__builtin_bit_cast(U2, y) & 0x7f800000u) + 0x00800000u;
        const I2 keep = __builtin_bit_cast(I2, e) > 0x00800000;
        if (__builtin_expect(__builtin_bit_cast(int64_t, keep) == -1, 1)) return y;
        return __builtin_bit_cast(F2, __builtin_bit_cast(I2, y) & keep);
    }

    // A first-order section of each lane, summed in float, the history first
    // and the input's term last as the stage's step sums it. `flat` lanes (a
    // shelf whose zero sits on its pole) pass their input while their
    // history agrees, as the stage's own step passes it.
    struct FirstOrder {
        F2 J, K, p, x1, y1;
        I2 flat;
        [[gnu::always_inline]] F2 tick(F2 x) {
            const F2 y = flush(J * x + (K * x1 + p * y1));
            y1 = y;
            x1 = x;
            return y;
        }
        [[gnu::always_inline]] F2 tickOrPass(F2 x) {
            const I2 pass = flat & (__builtin_bit_cast(I2, x1) == __builtin_bit_cast(I2, y1));
            const F2 y = flush(pass ? x : J * x + (K * x1 + p * y1));
            y1 = y;
            x1 = pass ? y : x;
            return y;
        }
        void load(const Filter& f, int lane, int c) {
            J[lane] = f.J;
            K[lane] = f.K;
            p[lane] = f.p;
            x1[lane] = f.x1[c];
            y1[lane] = f.y1[c];
            flat[lane] = f.J == 1.0f && f.K == -f.p ? -1 : 0;
        }
        void store(Filter& f, int lane, int c) const {
            f.x1[c] = x1[lane];
            f.y1[c] = y1[lane];
        }
        // Whether a lane's section is flat (else tickOrPass is tick).
        bool anyFlat() const { return (flat[0] | flat[1]) != 0; }
        // Whether both lanes' sections give +0 whatever their input: no
        // input weights and a history of +0 (the flush makes every zero,
        // subnormal or NaN sum +0, so the history stays +0).
        bool silent() const {
            const I2 y = __builtin_bit_cast(I2, y1);
            return J[0] == 0.0f && J[1] == 0.0f && K[0] == 0.0f && K[1] == 0.0f && y[0] == 0 && y[1] == 0;
        }
    };
    // A second-order section of each lane as the stage's step sums it: the
    // history in double on the coefficients and history widened once,
    // rounded once, and the input's term added last in float. `flat` lanes
    // (numerator equal to denominator) pass as above.
    struct Biquad {
        D2 n1, n2, d1, d2, x1, x2, y1, y2;
        F2 n0, in1, in2;
        L2 flat;
        template <bool kMayPass, bool Pairwise = false>
        [[gnu::always_inline]] F2 tick(F2 x) {
            const D2 xd = __builtin_convertvector(x, D2);
            const D2 history = ((n1 * x1 + n2 * x2) - d2 * y2) - d1 * y1;
            F2 y = narrow<Pairwise>(history) + n0 * x;
            if constexpr (kMayPass) {
                const L2 pass = flat & (__builtin_bit_cast(L2, x1) == __builtin_bit_cast(L2, y1)) &
                                (__builtin_bit_cast(L2, x2) == __builtin_bit_cast(L2, y2));
                const I2 p2 = __builtin_convertvector(pass, I2);
                y = p2 ? x : y;
            }
            y = flush(y);
            x2 = x1;
            x1 = xd;
            y2 = y1;
            y1 = __builtin_convertvector(y, D2);
            return y;
        }
        void load(const Filter& f, int lane, int c) {
            n0[lane] = f.n0;
            n1[lane] = double(f.n1);
            n2[lane] = double(f.n2);
            d1[lane] = double(f.d1);
            d2[lane] = double(f.d2);
            x1[lane] = double(f.x1[c]);
            x2[lane] = double(f.x2[c]);
            y1[lane] = double(f.y1[c]);
            y2[lane] = double(f.y2[c]);
            flat[lane] = f.n0 == 1.0f && f.n1 == f.d1 && f.n2 == f.d2 ? -1 : 0;
        }
        // Whether both lanes are flat and their histories agree: each then
        // passes its input while the input is a flushed value.
        bool passing() const {
            const L2 agree = flat & (__builtin_bit_cast(L2, x1) == __builtin_bit_cast(L2, y1)) &
                             (__builtin_bit_cast(L2, x2) == __builtin_bit_cast(L2, y2));
            return agree[0] != 0 && agree[1] != 0;
        }
        // The pass of both lanes for an input that is already a flushed
        // value (a safe input or a section's flushed output: +0 or a finite
        // normal value), which the flush leaves as it is and after which the
        // histories go on agreeing: only the last two inputs are kept, as
        // floats (in1 the latest), from holdPass until release writes them
        // back as both the input and the output histories.
        void holdPass() {
            in1 = __builtin_convertvector(x1, F2);
            in2 = __builtin_convertvector(x2, F2);
        }
        [[gnu::always_inline]] F2 passClean(F2 x) {
            in2 = in1;
            in1 = x;
            return x;
        }
        void release() {
            x1 = y1 = __builtin_convertvector(in1, D2);
            x2 = y2 = __builtin_convertvector(in2, D2);
        }
        void store(Filter& f, int lane, int c) const {
            f.x1[c] = static_cast<float>(x1[lane]);
            f.x2[c] = static_cast<float>(x2[lane]);
            f.y1[c] = static_cast<float>(y1[lane]);
            f.y2[c] = static_cast<float>(y2[lane]);
        }
    };

    Biquad a, b, top;
    FirstOrder shelf, miller, cathode, track, residue, coupling;
    D2 shift;             // each stage's bias shift of the channel
    D2 offset[2];         // each table's grid offset less the table's start
    D2 first[2], last[2];  // each table's first and last entries
    D2 inv, slopeLow, slopeHigh;
    const double* tables[2][2];
    F2 limit[2];
    D2 divider, tangentSlope[2], tangentIntercept[2], invOutputGain, residueRest, residueRestOut, restLevel,
        trackRestOut, idleOutputWide, residueWithin, restWithin;
    int channel = 0;
    // What the piece knows of the sections, taken with them: the character
    // sections A and B passing in both lanes (then all through the run: what
    // they are handed is always a flushed value), the shelf and Miller
    // sections flat in neither lane, and the cathode and bias tracking sections silent in both (the
    // shift is then the tracking rest's part less the residue's; the
    // cathode section's input history is formed from the last value at
    // hand-back).
    bool aPasses = false, bPasses = false, shelfSums = false, millerSums = false, biasSilent = false;
    // Both lanes' dividers +0 or positive and finite (their excess term is
    // then +0 wherever the excess is).
    bool excessFree = false;
    bool silentTicked = false;
    D2 silentBase, lastWide;

    // Takes channel c of stage s and its partner into the lanes; false
    // (nothing taken) unless the partner is there, both stages' tables are
    // built and both have latched their start level.
    bool take(Stage& s, int c) {
        Stage* const st[2] = {&s, s.partner};
        if (!st[1]) return false;
        for (const Stage* q : st)
            if (!q->transferTables.table[0] || !q->transferTables.table[1] || !q->idleOutputValid) return false;
        channel = c &= 1;
        for (int j = 0; j < 2; ++j) {
            const Stage& q = *st[j];
            a.load(q.characterFilterA, j, c);
            shelf.load(q.cathodeShelfFilter, j, c);
            miller.load(q.millerFilter, j, c);
            cathode.load(q.cathodeFilter, j, c);
            track.load(q.biasTrackFilter, j, c);
            residue.load(q.dynamicBiasFilter, j, c);
            coupling.load(q.couplingFilter, j, c);
            b.load(q.characterFilterB, j, c);
            top.load(q.topFilter, j, c);
            shift[j] = q.biasOffset[c];
            const auto& t = q.transferTables;
            for (int k = 0; k < 2; ++k) {
                offset[k][j] = double(q.gridOffset[k][c]) - double(t.lo);
                tables[k][j] = t.readTable(k);
                first[k][j] = double(t.table[k][0]);
                last[k][j] = double(t.table[k][kEntries - 1]);
                limit[k][j] = q.limitInput[k];
                tangentSlope[k][j] = double(q.tangentSlope[k]);
                tangentIntercept[k][j] = double(q.tangentIntercept[k]);
            }
            inv[j] = double(t.invStep);
            slopeLow[j] = double(t.slopeLow);
            slopeHigh[j] = double(t.slopeHigh);
            divider[j] = double(q.dividerRatio);
            invOutputGain[j] = double(q.invOutputGain);
            residueRest[j] = q.residueRest;
            residueRestOut[j] = q.residueRestOut;
            restLevel[j] = q.restLevel;
            trackRestOut[j] = q.trackRestOut;
            idleOutputWide[j] = q.idleOutputWide;
        }
        aPasses = a.passing();
        bPasses = b.passing();
        if (aPasses) a.holdPass();
        if (bPasses) b.holdPass();
        shelfSums = !shelf.anyFlat();
        millerSums = !miller.anyFlat();
        biasSilent = cathode.silent() && track.silent();
        excessFree = true;
        for (int j = 0; j < 2; ++j) {
            const double d = divider[j];
            excessFree = excessFree && !std::signbit(d) && d < __builtin_inf();
        }
        silentTicked = false;
        silentBase = D2{} + trackRestOut;
        residueWithin = tolerance(residueRest);
        restWithin = tolerance(restLevel);
        return true;
    }
    // Hands the lanes' states back to the stages' channel.
    void give(Stage& s) {
        Stage* const st[2] = {&s, s.partner};
        const int c = channel;
        if (silentTicked) {
            cathode.x1 = __builtin_convertvector(deviation(lastWide, restLevel, restWithin), F2);
            track.x1 = F2{};
            silentTicked = false;
        }
        if (aPasses) a.release();
        if (bPasses) b.release();
        for (int j = 0; j < 2; ++j) {
            Stage& q = *st[j];
            a.store(q.characterFilterA, j, c);
            shelf.store(q.cathodeShelfFilter, j, c);
            miller.store(q.millerFilter, j, c);
            cathode.store(q.cathodeFilter, j, c);
            track.store(q.biasTrackFilter, j, c);
            residue.store(q.dynamicBiasFilter, j, c);
            coupling.store(q.couplingFilter, j, c);
            b.store(q.characterFilterB, j, c);
            top.store(q.topFilter, j, c);
            q.biasOffset[c] = shift[j];
        }
    }

    // Whether the run has the shape most pairs show all through it: the
    // character sections passing, the shelf and Miller sections summing and
    // the cathode and tracking sections silent (then tick<true> gives what
    // tick gives without asking).
    bool known() const { return aPasses && bPasses && shelfSums && millerSums && biasSilent; }

    // The phase-inverter step (korcTube3::tickPhaseInverter) on drive and
    // feedback at supply weight w: the first half's output into *first, the
    // second's into *second. Known: the run is known() to have the common
    // shape; Pairwise: the form amp_m16 and amp_m22 measured faster (the
    // pairs rounded as narrow<true> rounds them, each table's whole parts
    // moved out of the vector in one move, the excess term left out where
    // no lane is above its limits), the same values.
    template <bool Known = false, bool Pairwise = false>
    [[gnu::always_inline]] void tick(float drive, float feedback, float w, float* first, float* second) {
        using korcTubeCommon::safeInput;
        w = korcTubeCommon::safeWeight(w);
        const F2 x = {safeInput((drive - feedback - feedback) * 0.157f), safeInput(feedback - drive)};
        F2 g;
        if (Known || __builtin_expect(aPasses, 1))
            g = a.passClean(x);
        else
            g = a.tick<true, Pairwise>(x);
        if (Known || __builtin_expect(shelfSums, 1))
            g = shelf.tick(g);
        else
            g = shelf.tickOrPass(g);
        if (Known || __builtin_expect(millerSums, 1))
            g = miller.tick(g);
        else
            g = miller.tickOrPass(g);
        const F2 zero = {};
        I2 over0 = {}, over1 = {};
        F2 e0 = zero, e1 = zero;
        if constexpr (Pairwise) {
            over0 = g > limit[0];
            over1 = g > limit[1];
        } else {
            e0 = g > limit[0] ? g - limit[0] : zero;
            e1 = g > limit[1] ? g - limit[1] : zero;
        }
        const D2 gd = __builtin_convertvector(g, D2);
        const D2 a0 = (gd + (offset[0] - shift)) * inv;
        const D2 a1 = (gd + (offset[1] - shift)) * inv;
        const D2 v0 = read<Pairwise>(0, a0), v1 = read<Pairwise>(1, a1);
        const double ww = double(w), w1 = double(1.0f - w);
        D2 m;
        // With no lane above either limit both excesses are +0, and with a
        // divider that is +0 or positive and finite (excessFree) its term is
        // +0, which leaves each read as it is: the blend is then taken on the
        // reads alone.
        if (Pairwise && excessFree && __builtin_expect(__builtin_bit_cast(int64_t, over0 | over1) == 0, 1)) {
            m = v0 * ww + v1 * w1;
        } else {
            if constexpr (Pairwise) {
                e0 = over0 ? g - limit[0] : zero;
                e1 = over1 ? g - limit[1] : zero;
            }
            m = (v0 - divider * __builtin_convertvector(e0, D2)) * ww +
                (v1 - divider * __builtin_convertvector(e1, D2)) * w1;
        }
        const D2 line = (a0 * tangentSlope[0] + tangentIntercept[0]) * ww + (a1 * tangentSlope[1] + tangentIntercept[1]) * w1;
        const D2 u = __builtin_convertvector(residue.tick(narrow<Pairwise>(deviation((m - line) * invOutputGain, residueRest, residueWithin))), D2) +
                     residueRestOut;
        D2 next;
        if (Known || __builtin_expect(biasSilent, 1)) {
            next = silentBase - u;
            lastWide = m;
            silentTicked = true;
        } else {
            const F2 p = cathode.tick(narrow<Pairwise>(deviation(m, restLevel, restWithin)));
            next = (__builtin_convertvector(track.tick(p), D2) + trackRestOut) - u;
        }
        // The bias shift held to +-1 kV, NaN as the lower bound: the
        // processor's max and min take their second operand unless the first
        // is above (below) it, which is that choice.
        const D2 limitHigh = D2{} + 1000.0, limitLow = D2{} - 1000.0;
        shift = __builtin_ia32_minpd(__builtin_ia32_maxpd(next, limitLow), limitHigh);
        const F2 cp = coupling.tick(narrow<Pairwise>(m - idleOutputWide));
        F2 t;
        if (Known || __builtin_expect(bPasses, 1))
            t = b.passClean(cp);
        else
            t = b.tick<true, Pairwise>(cp);
        const F2 o = top.tick<false, Pairwise>(t);
        *first = -o[0] * 6.35f;
        *second = -o[1];
    }

private:
    // The deviation of a value summed as `wide` from its rest level, what
    // the sums leave of the rest's own rounding counting as rest: up to
    // `within`, 2^-40 of the rest's size (tolerance, taken once in take).
    [[gnu::always_inline]] static D2 deviation(D2 wide, D2 rest, D2 within) {
        const D2 d = wide - rest;
        const L2 sign = L2{} + INT64_MIN;
        const D2 ad = __builtin_bit_cast(D2, __builtin_bit_cast(L2, d) & ~sign);
        // Near rest is rare while the stage plays: the test is a predicted
        // branch, off the bias loop's way, and the choice is made only when
        // a lane is near rest.
        const __m128d near = _mm_cmple_pd(ad, within);
        if (__builtin_expect(_mm_movemask_pd(near) == 0, 1)) return d;
        return ad <= within ? D2{} : d;
    }
    [[gnu::always_inline]] static D2 tolerance(D2 rest) {
        const L2 sign = L2{} + INT64_MIN;
        return 0x1p-40 * __builtin_bit_cast(D2, __builtin_bit_cast(L2, rest) & ~sign);
    }
    // Table k of each lane at position x, read as the stages read it:
    // linear between entries, the end slopes beyond them (NaN reads as
    // beyond the top). Each lane's two entries come in one 8-byte load.
    template <bool OneMove>
    [[gnu::always_inline]] D2 read(int k, D2 x) const {
        const __m128d inside = _mm_and_pd(_mm_cmpge_pd(x, _mm_setzero_pd()),
                                          _mm_cmplt_pd(x, _mm_set1_pd(double(kEntries - 1))));
        // Where both lanes lie inside (the likely case, a predicted branch)
        // the positions convert as they are; else each lane outside takes
        // entry 0, the same whole parts for the lanes inside.
        const bool both = __builtin_expect(_mm_movemask_pd(inside) == 3, 1);
        const __m128i i = _mm_cvttpd_epi32(both ? __m128d(x) : _mm_and_pd(inside, x));
        // The whole parts, never negative (OneMove: both in one move out of
        // the vector).
        uint32_t i0, i1;
        if constexpr (OneMove) {
            const uint64_t both64 = static_cast<uint64_t>(_mm_cvtsi128_si64(i));
            i0 = static_cast<uint32_t>(both64);
            i1 = static_cast<uint32_t>(both64 >> 32);
        } else {
            i0 = static_cast<uint32_t>(_mm_cvtsi128_si32(i));
            i1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(i, 1)));
        }
        const __m128d p0 = _mm_loadu_pd(tables[k][0] + i0);
        const __m128d p1 = _mm_loadu_pd(tables[k][1] + i1);
        const D2 lo = _mm_unpacklo_pd(p0, p1), hi = _mm_unpackhi_pd(p0, p1);
        const D2 id = _mm_cvtepi32_pd(i);
        const D2 mid = ((id + 1.0) - x) * lo + (x - id) * hi;
        if (both) return mid;
        const D2 below = first[k] + x * slopeLow;
        const D2 above = last[k] + (x - double(kEntries - 1)) * slopeHigh;
        return __builtin_bit_cast(L2, inside) ? mid : (x < 0.0 ? below : above);
    }
};

// A piece's loop over the pair's halves in the form that fits: with lanes
// that know the run's shape (korPhaseInverterLanes::known) loop(std::true_type)
// runs, which steps without asking the shape each sample; else
// loop(std::false_type), as also where Lanes is void (the stages' own steps).
template <typename Lanes, typename Loop>
[[gnu::always_inline]] inline void korInverterLanesLoop(const Lanes* lanes, Loop&& loop) {
    if constexpr (!std::is_same_v<Lanes, void>) {
        if (lanes->known()) {
            loop(std::true_type{});
            return;
        }
    }
    loop(std::false_type{});
}
