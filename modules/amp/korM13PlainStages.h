// amp_m13's plain two-table stages on the supply's loop (V1B, V3A and the
// driver V3B) in the single-precision engine, each held on one channel over
// a piece: korcTube3::PlainHeld's step with what the piece decides once
// taken out of the samples. All three read the supply's second tap, so the
// caller forms the blend's weights once a sample (korM13StageWeight) and
// hands them to each step; each input, shelf, Miller and output section is
// either flat with a history that agrees, and passes its input for the
// whole piece, or not flat, and sums on every sample, and the step knows
// which from the start instead of testing the section's coefficients and
// history on every sample. holds() tells whether a stage can be held so
// (it has latched its start level and no section is flat with a history
// that disagrees, which the stage's own step tests sample by sample); the
// caller steps it through PlainHeld otherwise.
//
// The same sums in the same order as the stage's plain step, so the output,
// the bias shift and every section's stored history are its own, bit for
// bit. Nothing else may step the channel or change the stage in between.
#pragma once
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PushPull.h"
#include "primitives/korModeling/korcTubeCommon.h"

// The blend's weights for a supply factor w: w and 1 - w, widened.
struct korM13StageWeight {
    explicit korM13StageWeight(float w) {
        w = korcTubeCommon::safeWeight(w);
        ww = double(w);
        w1 = double(1.0f - w);
    }
    double ww, w1;
};

template <int B>
class korM13PlainStage {
    using T = float;
    using W = double;
    using Stage = korcTube3<T, B>;
    using First = korcTubeCommon::ChannelFirstOrder<T>;
    using Second = korcTubeCommon::ChannelBiquad<T>;

public:
    static bool holds(const Stage& st, int channel) {
        const int k = channel & 1;
        return st.idleOutputValid && decided(st.characterFilterA, k) && decided(st.characterFilterB, k) &&
               decidedFirst(st.cathodeShelfFilter, k) && decidedFirst(st.millerFilter, k);
    }

    korM13PlainStage(Stage& st, int channel)
        : stage(st),
          k(channel & 1),
          passA(passesSecond(st.characterFilterA, k)),
          passShelf(passesFirst(st.cathodeShelfFilter, k)),
          passMiller(passesFirst(st.millerFilter, k)),
          passB(passesSecond(st.characterFilterB, k)),
          a(st.characterFilterA, k),
          b(st.characterFilterB, k),
          top(st.topFilter, k),
          shelf(st.cathodeShelfFilter, k),
          miller(st.millerFilter, k),
          cathode(st.cathodeFilter, k),
          track(st.biasTrackFilter, k),
          residue(st.dynamicBiasFilter, k),
          coupling(st.couplingFilter, k),
          ws(st.wide, k),
          shift(st.biasOffset[k]),
          inA{st.characterFilterA.x1[k], st.characterFilterA.x2[k]},
          inB{st.characterFilterB.x1[k], st.characterFilterB.x2[k]},
          residueBound(0x1p-40 * std::fabs(st.residueRest)),
          restBound(0x1p-40 * std::fabs(st.restLevel)),
          plainDivider(korcTubeCommon::plainDivider(ws.divider)),
          silentBias(silent(cathode) && (silent(track) || resting(track))),
          restingTrack(W(T(0)) + st.trackRestOut) {}
    korM13PlainStage(const korM13PlainStage&) = delete;
    korM13PlainStage& operator=(const korM13PlainStage&) = delete;

    // Writes the channel back to the stage.
    void store() {
        if (quietStepped) {
            // What the cathode and track sections would hold after the last
            // quiet step: the cathode's last input, +0 everywhere else.
            const W dm = lastPlate - stage.restLevel;
            cathode.x1.v = static_cast<T>(std::fabs(dm) <= restBound ? 0.0 : dm);
            cathode.y1.v = track.x1.v = track.y1.v = T(0);
        }
        stage.biasOffset[k] = shift;
        storeSecond(a, passA, inA, stage.characterFilterA);
        storeSecond(b, passB, inB, stage.characterFilterB);
        top.storeTo(stage.topFilter, k);
        shelf.storeTo(stage.cathodeShelfFilter, k);
        miller.storeTo(stage.millerFilter, k);
        cathode.storeTo(stage.cathodeFilter, k);
        track.storeTo(stage.biasTrackFilter, k);
        residue.storeTo(stage.dynamicBiasFilter, k);
        coupling.storeTo(stage.couplingFilter, k);
    }

    // Whether the stage's sections take the usual shape of a stage whose
    // record leaves its character sections flat: the input and output
    // sections pass, the shelf and Miller sections sum; and its clip slope
    // (the divider) is finite and +0 or more, so that the clip's term, +0
    // below the threshold, leaves a read as it is there and is taken only
    // above it.
    bool usual() const { return passA && !passShelf && !passMiller && passB && plainDivider; }

    // Whether the bias sections give +0 on every sample of the piece, so
    // that a step may take them as +0 (Quiet): the cathode section passes no
    // level (its J and K are 0, its pole finite on a history at 0, as a
    // stage without a cathode bypass has it), so whatever its input, its sum
    // is +0 or -0 or NaN, flushed to +0; and the track section on that +0
    // sums to +0 as well, either passing no level itself or resting (finite
    // coefficients on a history at 0). The shift's track term is then the
    // piece's constant restingTrack. A piece's steps are all quiet or none.
    bool quiet() const { return silentBias; }

    // The stage's tick(x, w) for the weights of w (Usual: the stage takes
    // the usual shape). Wide: the caller's body compiled for AVX2
    // (korcWithAvx2Bodies), which takes the step inline (fewer instructions and
    // faster there); the baseline body keeps its call out of line.
    template <bool Usual = false, bool Wide = false, bool Quiet = false>
    [[gnu::always_inline]] T tick(T x, korM13StageWeight w) {
        if constexpr (Wide) return step<Usual, Quiet>(x, w);
        else return tickOutOfLine<Usual, Quiet>(x, w);
    }

    // The step in two parts for a caller whose weights come late: reads(x)
    // runs the input's sections and the two tables' reads, which need no
    // weight, and blend(reads, w) the rest; blend<U>(reads<U>(x), w) is
    // tick<U>(x, w).
    struct Reads {
        W a0, a1, v0, v1;
    };
    template <bool Usual>
    [[gnu::always_inline]] Reads reads(T x) {
        const bool pa = Usual || passA, ps = !Usual && passShelf, pm = !Usual && passMiller;
        const T g0 = korcTubeCommon::safeInput(x);
        const T g1 = pa ? pass(inA, g0) : sum2(a, g0);
        const T g2 = ps ? pass(shelf, g1) : sum1(shelf, g1);
        const T g = pm ? pass(miller, g2) : sum1(miller, g2);

        const W bias = W(shift), inv = ws.invStep;
        const W a0 = (W(g) + (ws.offsetFromLow[0].v - bias)) * inv;
        W v0 = read(0, a0);
        const W divider = ws.divider;
        const W a1 = (W(g) + (ws.offsetFromLow[1].v - bias)) * inv;
        W v1 = read(1, a1);
        if constexpr (Usual) {
            // The clip's term at or below a threshold is the divider times
            // +0, +0, which leaves the read as it is: taken above it alone.
            if (__builtin_expect(g > stage.limitInput[0], 0)) v0 = v0 - divider * W(g - stage.limitInput[0]);
            if (__builtin_expect(g > stage.limitInput[1], 0)) v1 = v1 - divider * W(g - stage.limitInput[1]);
        } else {
            const T e0 = g > stage.limitInput[0] ? g - stage.limitInput[0] : T(0);
            const T e1 = g > stage.limitInput[1] ? g - stage.limitInput[1] : T(0);
            v0 = v0 - divider * W(e0);
            v1 = v1 - divider * W(e1);
        }
        return {a0, a1, v0, v1};
    }
    template <bool Usual, bool Quiet = false>
    [[gnu::always_inline]] T blend(const Reads& r, korM13StageWeight w) {
        const bool pb = Usual || passB;
        const W a0 = r.a0, a1 = r.a1, v0 = r.v0, v1 = r.v1;
        const W m = v0 * w.ww + v1 * w.w1;

        // The output's sections first, then the bias shift, which only the
        // next sample reads: the output's sums are on the loops' chain, so
        // they come first in program order, where the core takes them first.
        const T c = sum1(coupling, static_cast<T>(m - stage.idleOutputWide));
        const T o1 = pb ? pass(inB, c) : sum2(b, c);
        const T out = -sum2(top, o1);

        const W line = (a0 * ws.tangentSlope[0] + ws.tangentIntercept[0]) * w.ww +
                       (a1 * ws.tangentSlope[1] + ws.tangentIntercept[1]) * w.w1;

        // restDeviation's rule with the bounds taken once for the piece.
        const W dr = (m - line) * ws.invOutputGain - stage.residueRest;
        const W u = W(sum1(residue, static_cast<T>(std::fabs(dr) <= residueBound ? 0.0 : dr))) +
                    stage.residueRestOut;
        if constexpr (Quiet) {
            lastPlate = m;
            quietStepped = true;
            shift = korcTubeCommon::boundedShift(restingTrack - u);
        } else {
            const W dm = m - stage.restLevel;
            const T p = sum1(cathode, static_cast<T>(std::fabs(dm) <= restBound ? 0.0 : dm));
            shift = korcTubeCommon::boundedShift((W(sum1(track, p)) + stage.trackRestOut) - u);
        }
        return out;
    }

private:
    template <bool Usual, bool Quiet>
    [[gnu::noinline]] T tickOutOfLine(T x, korM13StageWeight w) {
        return step<Usual, Quiet>(x, w);
    }

    template <bool Usual, bool Quiet>
    [[gnu::always_inline]] T step(T x, korM13StageWeight w) {
        return blend<Usual, Quiet>(reads<Usual>(x), w);
    }

    // korcTubeCommon::readPositionWide's read of table k at p, with a p
    // inside the table taken as the likely case: +0 up to the last entry,
    // whose bits as an unsigned number are below the last entry's, one
    // test; -0 reads on readPositionWide's own path there, the same sums.
    // The index in 64 bits, and i + 1 as i's value plus 1 (exact here).
    [[gnu::always_inline]] W read(int k, W p) const {
        constexpr int n = std::remove_cvref_t<decltype(stage.transferTables)>::kEntries;
        const auto* t = stage.transferTables.readTable(k);
        if (__builtin_expect(std::bit_cast<uint64_t>(p) < std::bit_cast<uint64_t>(double(n - 1)), 1)) {
            const int64_t i = static_cast<int64_t>(p);
            const double at = static_cast<double>(i);
            const double f = p - at;
            const double g = (at + 1.0) - p;
            return g * double(t[i]) + f * double(t[i + 1]);
        }
        return korcTubeCommon::readPositionWide(stage.transferTables, k, p);
    }

    // The last two inputs of a passing second-order section.
    struct Inputs {
        T in1, in2;
    };

    template <typename F>
    static bool flatSecond(const F& f) {
        return f.n0 == T(1) && f.n1 == f.d1 && f.n2 == f.d2;
    }
    template <typename F>
    static bool passesSecond(const F& f, int k) {
        return flatSecond(f) && korcTubeCommon::sameBits(f.x1[k], f.y1[k]) &&
               korcTubeCommon::sameBits(f.x2[k], f.y2[k]);
    }
    template <typename F>
    static bool decided(const F& f, int k) {
        return !flatSecond(f) || passesSecond(f, k);
    }
    template <typename F>
    static bool passesFirst(const F& f, int k) {
        return f.J == T(1) && f.K == -f.p && korcTubeCommon::sameBits(f.x1[k], f.y1[k]);
    }
    // A first-order section that passes no level on a history at 0, and one
    // with finite coefficients resting at 0 (see quiet()).
    static bool silent(const First& f) {
        return f.J == T(0) && f.K == T(0) && f.y1.v == T(0) && std::isfinite(f.p);
    }
    static bool resting(const First& f) {
        return std::isfinite(f.J) && std::isfinite(f.K) && std::isfinite(f.p) && f.x1.v == T(0) && f.y1.v == T(0);
    }
    template <typename F>
    static bool decidedFirst(const F& f, int k) {
        return !(f.J == T(1) && f.K == -f.p) || passesFirst(f, k);
    }

    [[gnu::always_inline]] static T pass(Inputs& s, T x) {
        s.in2 = s.in1;
        s.in1 = x;
        return x;
    }
    [[gnu::always_inline]] static T pass(First& f, T x) {
        f.x1.v = f.y1.v = x;
        return x;
    }
    // The first-order section's history summed first, the input's term
    // added last; the second-order section's history in double, rounded
    // once, with the input's term added in single precision.
    [[gnu::always_inline]] static T sum1(First& f, T x) {
        const T y = korFlushState(f.J * x + (f.K * f.x1.v + f.p * f.y1.v));
        f.y1.v = y;
        f.x1.v = x;
        return y;
    }
    [[gnu::always_inline]] static T sum2(Second& f, T x) {
        return f.storeBiquad(x, static_cast<T>(korcTubeCommon::biquadHistory(f, 0)) + static_cast<T>(f.n0) * x, 0);
    }
    template <typename F>
    void storeSecond(const Second& s, bool passing, const Inputs& in, F& f) const {
        if (!passing) return s.storeTo(f, k);
        f.x1[k] = f.y1[k] = in.in1;
        f.x2[k] = f.y2[k] = in.in2;
    }

    Stage& stage;
    const int k;
    const bool passA, passShelf, passMiller, passB;
    Second a, b, top;
    First shelf, miller, cathode, track, residue, coupling;
    const korcPushPull::PieceTerms ws;
    double shift;
    Inputs inA, inB;
    // restDeviation's bounds for the residue's and the plate's rest levels.
    const double residueBound, restBound;
    // The divider is finite and +0 or more (see usual()).
    const bool plainDivider;
    // quiet(), the shift's track term while quiet, and the plate level of
    // the last quiet step (for the cathode's history), once one has run.
    const bool silentBias;
    const double restingTrack;
    double lastPlate = 0.0;
    bool quietStepped = false;
};
