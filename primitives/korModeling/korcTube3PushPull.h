// The antiphase push-pull step of the two-table valve stage (configuration
// 2, korcTube3::tickPushPull), and the same step with one channel's sections
// and settings held in locals over a run of samples
// (korcTube3::PushPullHeld). Members are named as in korcTube3.h.
#pragma once
#include <emmintrin.h>

#include <cfloat>
#include <cstdint>
#include <type_traits>

#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3Lanes.h"
#include "primitives/korModeling/korcTubeCommon.h"

namespace korcPushPull {

// Tables 0 and 1 read at positions p (lane 0 table 0, lane 1 table 1) that
// lie inside both tables, [0, n - 1), with readPositionWide's arithmetic, so
// the values are its own to the bit.
template <typename Lut>
[[gnu::always_inline]] inline __m128d readPairInside(const Lut& lut, __m128d p) {
    return korcTube3Lanes::readSideBySideInside(lut.readTable(0), lut.readTable(1), p);
}

// The same at any positions: one beyond either end of the tables (or NaN)
// takes readPositionWide itself.
template <typename Lut>
[[gnu::always_inline]] inline __m128d readPair(const Lut& lut, __m128d p) {
    using korcTubeCommon::readPositionWide;
    const auto outside = [&]() __attribute__((always_inline)) {
        return _mm_set_pd(readPositionWide(lut, 1, _mm_cvtsd_f64(_mm_unpackhi_pd(p, p))),
                          readPositionWide(lut, 0, _mm_cvtsd_f64(p)));
    };
    return korcTube3Lanes::readSideBySide<Lut::kEntries>(lut.readTable(0), lut.readTable(1), p, outside);
}

// Whether positions p and q all lie inside the tables, [0, n - 1), as one
// test: the lower of each lane's two against 0, the higher against n - 1.
// minpd gives its second operand and maxpd its second too where either is
// NaN, so a NaN in q reaches the lower test and one in p the higher: both
// fail for it, as the lane's own tests would.
template <int n>
[[gnu::always_inline]] inline bool bothInside(__m128d p, __m128d q) {
    const __m128d lower = _mm_min_pd(p, q);
    const __m128d higher = _mm_max_pd(q, p);
    return _mm_movemask_pd(_mm_and_pd(_mm_cmpge_pd(lower, _mm_setzero_pd()),
                                      _mm_cmplt_pd(higher, _mm_set1_pd(double(n - 1))))) == 3;
}

// The antiphase pair's blend: tables 0 and 1 read at the two halves' grid
// drives h and g (each table's grid offset less the table's lower bound,
// offset0 and offset1, added; inv the table's entries per volt) and blended
// by w and w1, w (p0 - q0) + w1 (p1 - q1). Each half's two reads are one
// readPair; AtOnce tests the four positions at once instead (the held
// pair's out-of-line steps: the inlined steps ran no faster for it).
template <bool AtOnce = false, typename Lut, typename T>
[[gnu::always_inline]] inline T antiphaseBlend(const Lut& lut, double offset0, double offset1, double invStep, T h,
                                               T g, T w, T w1) {
    using W = double;
    const __m128d offset = _mm_set_pd(offset1, offset0);
    const __m128d inv = _mm_set1_pd(invStep);
    const __m128d ph = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(W(h)), offset), inv);
    const __m128d pg = _mm_mul_pd(_mm_add_pd(_mm_set1_pd(W(g)), offset), inv);
    __m128d vh, vg;
    if (!AtOnce) {
        vh = readPair(lut, ph);
        vg = readPair(lut, pg);
    } else if (__builtin_expect(bothInside<Lut::kEntries>(ph, pg), 1)) {
        vh = readPairInside(lut, ph);
        vg = readPairInside(lut, pg);
    } else {
        vh = readPair(lut, ph);
        vg = readPair(lut, pg);
    }
    const __m128d d = _mm_mul_pd(_mm_sub_pd(vh, vg), _mm_set_pd(W(w1), W(w)));
    return static_cast<T>(_mm_cvtsd_f64(d) + _mm_cvtsd_f64(_mm_unpackhi_pd(d, d)));
}

// x in lane 0 of a vector as it stands in its register, the other lanes
// left as they are (for a caller that reads lane 0 alone): no move to clear
// them.
[[gnu::always_inline]] inline __m128 inLane0(float x) {
#if defined(__clang__)
    // clang's back end cannot tie a float to a vector operand; its fuzzing
    // builds take the plain move.
    return _mm_set_ss(x);
#else
    __m128 v;
    __asm__("" : "=x"(v) : "0"(x));
    return v;
#endif
}

// Whether safeInput leaves drives a and b as they are and safeWeight leaves
// weight w (single precision), as one test of the three in the lanes of a
// vector: a drive whose magnitude is a normal number up to 1e6, a weight
// whose magnitude is up to 1e3 (NaN fails every lane's compare).
[[gnu::always_inline]] inline bool asTheyAre(float a, float b, float w) {
    const __m128 ab = _mm_unpacklo_ps(inLane0(a), inLane0(b));
    const __m128 v = _mm_shuffle_ps(ab, inLane0(w), _MM_SHUFFLE(0, 0, 1, 0));
    const __m128 m = _mm_and_ps(v, _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff)));
    const __m128 within = _mm_cmple_ps(m, _mm_set_ps(1e3f, 1e3f, 1e6f, 1e6f));
    const __m128 tiny = _mm_cmplt_ps(m, _mm_set_ps(0.0f, 0.0f, FLT_MIN, FLT_MIN));
    return _mm_movemask_ps(_mm_andnot_ps(tiny, within)) == 15;
}

// The sum of a pair's two lanes, lane 0 first.
[[gnu::always_inline]] inline double laneSum(__m128d v) { return _mm_cvtsd_f64(v) + _mm_cvtsd_f64(_mm_unpackhi_pd(v, v)); }

// korcTubeCommon::biquadOrPass for an input that its flush leaves as it is
// (a safe input or a section's flushed output: never subnormal, -0 or beyond
// the finite range): a passing section takes it into its history unflushed.
template <typename F, typename T>
[[gnu::always_inline]] inline T biquadOrPassClean(F& f, T x, int c) {
    if constexpr (std::is_same_v<T, float>) {
        if (korcTubeCommon::passes(f, c)) {
            f.x2[c] = f.x1[c];
            f.x1[c] = x;
            f.y2[c] = f.y1[c];
            f.y1[c] = x;
            return x;
        }
    }
    return f.tickBiquadInputLast(x, c);
}

// One channel's input, shelf, Miller or output section held over a piece of
// the piece steps or over the held push-pull pair's run, which knows from
// the start whether it passes its input all through it (mayPass: a section
// the steps run through biquadOrPass, firstOrderOrPass or biquadOrPassClean). A flat section whose history agrees
// with it when the piece starts passes every sample of the piece in the
// single-precision steps: what the steps hand these sections (a safe input
// or a section's flushed output) is never subnormal, -0 or beyond the finite
// range, so the pass leaves it as it is and the history goes on agreeing.
// Passing, the section only remembers its last inputs (its outputs are the
// same) and writes them back at the end; any other section steps, or checks
// its history, sample by sample as the stage's own does.
template <typename T>
struct PieceFirstOrder : korcTubeCommon::ChannelFirstOrder<T> {
    using Base = korcTubeCommon::ChannelFirstOrder<T>;
    template <typename F>
    [[gnu::always_inline]] PieceFirstOrder(const F& f, int c, bool mayPass = false)
        : Base(f, c),
          passing(std::is_same_v<T, float> && mayPass && f.J == T(1) && f.K == -f.p &&
                  korcTubeCommon::sameBits(f.x1[c], f.y1[c])),
          flat(f.J == T(1) && f.K == -f.p),
          zero(std::is_same_v<T, float> && f.J == T(0) && f.K == T(0) && f.y1[c] == T(0) && std::isfinite(f.p)) {}
    const bool passing;
    // Whether the section is flat (only a flat one may come to pass), and
    // whether it has no input terms and a history of +-0 (it then gives +0
    // at every step: korcTube3Sums::sumOrZero).
    const bool flat;
    const bool zero;
};
template <typename T>
struct PieceBiquad : korcTubeCommon::ChannelBiquad<T> {
    using Base = korcTubeCommon::ChannelBiquad<T>;
    template <typename F>
    [[gnu::always_inline]] PieceBiquad(const F& f, int c, bool mayPass = false)
        : Base(f, c),
          passing(std::is_same_v<T, float> && mayPass && f.n0 == T(1) && f.n1 == f.d1 && f.n2 == f.d2 &&
                  korcTubeCommon::sameBits(f.x1[c], f.y1[c]) && korcTubeCommon::sameBits(f.x2[c], f.y2[c])),
          in1(f.x1[c]),
          in2(f.x2[c]) {}
    template <typename F>
    void storeTo(F& f, int c) const {
        if (!passing) return Base::storeTo(f, c);
        f.x1[c] = f.y1[c] = in1;
        f.x2[c] = f.y2[c] = in2;
    }
    // A passing section's step (single precision): takes x as its last
    // input, which is also its output, and says true; any other section
    // says false and leaves its caller to sum it (as Base).
    [[gnu::always_inline]] bool passed(T x) {
        if (std::is_same_v<T, float> && passing) {
            in2 = in1;
            in1 = x;
            return true;
        }
        return false;
    }
    const bool passing;
    T in1, in2;
};

// (PieceBiquad::passed's pass spelled out: through the call the compiler
// gives the antiphase steps a longer body.)
template <typename T>
[[gnu::always_inline]] inline T biquadOrPassClean(PieceBiquad<T>& f, T x, int c) {
    if (std::is_same_v<T, float> && f.passing) {
        f.in2 = f.in1;
        f.in1 = x;
        return x;
    }
    return biquadOrPassClean(static_cast<typename PieceBiquad<T>::Base&>(f), x, c);
}

// One channel's settings-only terms held in locals over a piece: the steps
// index its grid offsets by channel as they do the stage's own (the index is
// the channel the copy was made for).
struct PieceTerms {
    template <typename S>
    PieceTerms(const S& w, int k)
        : offsetFromLow{{w.offsetFromLow[0][k]}, {w.offsetFromLow[1][k]}},
          offset{{w.offset[0][k]}, {w.offset[1][k]}},
          low(w.low),
          invStep(w.invStep),
          divider(w.divider),
          invOutputGain(w.invOutputGain),
          tangentSlope{w.tangentSlope[0], w.tangentSlope[1]},
          tangentIntercept{w.tangentIntercept[0], w.tangentIntercept[1]},
          plainDivider(korcTubeCommon::plainDivider(divider)) {}
    korcTubeCommon::ChannelValue<double> offsetFromLow[2], offset[2];
    double low, invStep, divider, invOutputGain;
    double tangentSlope[2], tangentIntercept[2];
    // The divider's clip term leaves a read at or below the threshold as it is
    // (see korcTube3::plainStep), asked once for the piece.
    bool plainDivider;
};
// The sections the antiphase step runs, in its order: the two inputs, the
// output low pass, the coupling section and the output section; the stage's
// own (references) or one channel's held in locals.
template <typename A, typename Q, typename C>
struct AntiphaseSections {
    A a, a2;
    Q top;
    C coupling;
    A b;
    // Copies of channel k's sections of stage st (the inputs and the output
    // section as ones that may pass their input over the piece), and their
    // writing back.
    template <typename S>
    [[gnu::always_inline]] static AntiphaseSections held(const S& st, int k) {
        return {{st.characterFilterA, k, true},
                {st.characterFilterA2, k, true},
                {st.topFilter, k},
                {st.couplingFilter, k},
                {st.characterFilterB, k, true}};
    }
    template <typename S>
    [[gnu::always_inline]] void storeTo(S& st, int k) const {
        a.storeTo(st.characterFilterA, k);
        a2.storeTo(st.characterFilterA2, k);
        top.storeTo(st.topFilter, k);
        coupling.storeTo(st.couplingFilter, k);
        b.storeTo(st.characterFilterB, k);
    }
};

// The antiphase step on sections s for safe drives a and b and a safe
// weight w (w1 = 1 - w); offset0, offset1 and invStep as antiphaseBlend.
// The sections keep their plain sums: amp_m21 runs its output pairs side by
// side on them (korM21::PairLanes), bit for bit.
template <typename S, typename Lut, typename T>
[[gnu::always_inline]] inline T antiphaseStep(S& s, const Lut& lut, double offset0, double offset1, double invStep,
                                              T a, T b, T w, T w1, int k) {
    const T h = biquadOrPassClean(s.a, a, k);
    const T g = biquadOrPassClean(s.a2, b, k);
    const T m = antiphaseBlend(lut, offset0, offset1, invStep, h, g, w, w1);
    const T y1 = s.top.tickBiquadInputLast(m, k);
    const T y2 = s.coupling.tickFirstOrder(y1, k);
    return -biquadOrPassClean(s.b, y2, k);
}

}  // namespace korcPushPull

// The push-pull step of one channel of a stage over a run of samples that
// its caller steps one at a time (a step inside a supply or feedback loop):
// tickPushPull gives what the stage's tickPushPull gives for the same
// drives and weight, bit for bit. An antiphase stage (configuration 2) runs
// on copies of the channel's sections and settings-only terms held in
// locals, written back to the stage when the holder ends; nothing else may
// step that channel or change the stage in between (a holder of the other
// channel may run beside it). Any other configuration steps the stage
// itself.
template <typename T, int B>
class korcTube3<T, B>::PushPullHeld {
public:
    PushPullHeld(korcTube3& st, int channel)
        : stage(st),
          k(channel & 1),
          antiphase(st.configuration == 2),
          s(decltype(s)::held(st, k)),
          offset0(st.wide.offsetFromLow[0][k]),
          offset1(st.wide.offsetFromLow[1][k]),
          invStep(st.wide.invStep) {}
    PushPullHeld(const PushPullHeld&) = delete;
    PushPullHeld& operator=(const PushPullHeld&) = delete;
    ~PushPullHeld() {
        if (antiphase) s.storeTo(stage, k);
    }

    // The stage's tickPushPull on the held channel (the channel argument is
    // that channel's: a caller that steps either stage or holder passes it).
    [[gnu::noinline]] T tickPushPull(T a, T b, T w, int) {
        if (__builtin_expect(!antiphase, 0)) return stage.tickPushPull(a, b, w, k);
        return antiphaseOutOfLine(a, b, w);
    }
    // Its copy for the bodies built for AVX2 (korcStepsOn).
    [[gnu::noinline, KORC_AVX2_BODY]] T tickPushPullAvx2(T a, T b, T w, int c) {
        if (__builtin_expect(!antiphase, 0)) return tickPushPull(a, b, w, c);
        return antiphaseOutOfLine(a, b, w);
    }
    // The same inlined into its caller, a body built for AVX2
    // (korcAvx2InlineSteps).
    [[gnu::always_inline]] T tickPushPullInline(T a, T b, T w, int c) {
        if (__builtin_expect(!antiphase, 0)) return tickPushPull(a, b, w, c);
        return antiphaseOn(a, b, w);
    }

private:
    [[gnu::always_inline]] T antiphaseOn(T a, T b, T w) {
        a = korcTubeCommon::safeInput(a);
        b = korcTubeCommon::safeInput(b);
        w = korcTubeCommon::safeWeight(w);
        return korcPushPull::antiphaseStep(s, stage.transferTables, offset0, offset1, invStep, a, b, w, T(1) - w, k);
    }
    // antiphaseOn in the out-of-line copies, which test the flags and the
    // drives afresh on every call: where the two inputs and the output
    // section all pass (one flag, set as the holder begins) and the drives
    // and weight are ones safeInput and safeWeight leave as they are (one
    // test of the three, korcPushPull::asTheyAre), the step runs with the
    // passes spelled out; anything else takes antiphaseOn. The same values.
    [[gnu::always_inline]] T antiphaseOutOfLine(T a, T b, T w) {
        if constexpr (std::is_same_v<T, float>) {
            if (__builtin_expect(allPass && korcPushPull::asTheyAre(a, b, w), 1)) {
                s.a.in2 = s.a.in1;
                s.a.in1 = a;
                s.a2.in2 = s.a2.in1;
                s.a2.in1 = b;
                const T m = korcPushPull::antiphaseBlend<true>(stage.transferTables, offset0, offset1, invStep, a, b, w,
                                                         T(1) - w);
                const T y1 = s.top.tickBiquadInputLast(m, k);
                const T y2 = s.coupling.tickFirstOrder(y1, k);
                s.b.in2 = s.b.in1;
                s.b.in1 = y2;
                return -y2;
            }
        }
        return antiphaseOn(a, b, w);
    }

    korcTube3& stage;
    const int k;
    const bool antiphase;
    korcPushPull::AntiphaseSections<korcPushPull::PieceBiquad<T>, korcTubeCommon::ChannelBiquad<T>,
                                    korcTubeCommon::ChannelFirstOrder<T>>
        s;
    const double offset0, offset1, invStep;
    const bool allPass = antiphase && s.a.passing && s.a2.passing && s.b.passing;
};

// The plain step of one channel of a stage over a run of samples that its
// caller steps one at a time, its weight changing from sample to sample (a
// stage inside a supply loop): tick gives what the stage's tick gives for
// the same input and weight, bit for bit, on copies of the channel's
// sections, settings-only terms and bias shift held in locals and written
// back when the holder ends. Nothing else may step that channel or change
// the stage in between. A stage that has not latched its start level when
// the holder begins is stepped itself all through the holder's life.
template <typename T, int B>
class korcTube3<T, B>::PlainHeld {
public:
    PlainHeld(korcTube3& st, int channel)
        : stage(st),
          k(channel & 1),
          held(st.idleOutputValid),
          s(decltype(s)::held(st, k)),
          ws(st.wide, k),
          shift(st.biasOffset[k]) {}
    PlainHeld(const PlainHeld&) = delete;
    PlainHeld& operator=(const PlainHeld&) = delete;
    ~PlainHeld() {
        if (!held) return;
        stage.biasOffset[k] = shift;
        s.storeTo(stage, k);
    }

    // The stage's tick on the held channel (the channel argument is that
    // channel's: a caller that steps either stage or holder passes it).
    // korcTube3Steps.cpp.
    T tick(T x, T w, int);
    // Its copy for the bodies built for AVX2 (korcStepsOn), its attributes
    // here as korcTube3::tickPieceAvx2's.
    [[gnu::noinline, KORC_AVX2_BODY]] T tickAvx2(T x, T w, int);
    // The same inlined into its caller, a body built for AVX2
    // (korcAvx2InlineSteps); korcTube3PlainStep.h.
    [[gnu::always_inline]] T tickInline(T x, T w, int);
    // tickInline at weight 1, table 1's terms left out where `drops`
    // (dropsAtOne, asked once for the run), as tickPiece leaves them out at
    // weight 1; korcTube3PlainStep.h.
    [[gnu::always_inline]] T tickOneInline(T x, bool drops, int);
    // Whether the held stage's steps at weight 1 may leave table 1's terms
    // out (its secondTableDrops), asked as the run begins.
    bool dropsAtOne() const { return held && stage.secondTableDrops(k); }

private:
    // tick on a stage that has latched its start level.
    [[gnu::always_inline]] T heldStep(T x, T w);

public:

private:
    korcTube3& stage;
    const int k;
    const bool held;
    PlainSections<korcPushPull::PieceFirstOrder<T>, korcPushPull::PieceBiquad<T>> s;
    const korcPushPull::PieceTerms ws;
    double shift;
};

// The oversampled step of one channel of a stage over a run of samples that
// its caller steps one at a time, its weight changing from sample to sample
// (a stage inside a supply loop): tickOversampled gives what the stage's
// tickOversampled gives for the same input and weight, bit for bit, on
// copies of the channel's sections, settings-only terms, bias shift and
// previous input held in locals and written back when the holder ends (as
// PlainHeld holds the plain step's). Nothing else may step that channel or
// change the stage in between. A stage that has not latched its start
// level when the holder begins is stepped itself all through the holder's
// life.
template <typename T, int B>
class korcTube3<T, B>::OversampledHeld {
public:
    OversampledHeld(korcTube3& st, int channel)
        : stage(st),
          k(channel & 1),
          held(st.idleOutputValid),
          s(Sections::held(st, k)),
          ws(st.wide, k),
          shift(st.biasOffset[k]),
          previous(k == 0 ? st.stateA : st.stateB) {}
    OversampledHeld(const OversampledHeld&) = delete;
    OversampledHeld& operator=(const OversampledHeld&) = delete;
    ~OversampledHeld() {
        if (!held) return;
        stage.biasOffset[k] = shift;
        (k == 0 ? stage.stateA : stage.stateB) = previous;
        s.storeTo(stage, k);
    }

    // The stage's tickOversampled on the held channel (the channel argument
    // is that channel's). korcTube3Steps.cpp.
    T tickOversampled(T x, T w, int);
    // Its copy for the bodies built for AVX2, its attributes here as
    // korcTube3::tickOversampledAvx2's.
    [[gnu::noinline, KORC_AVX2_BODY]] T tickOversampledAvx2(T x, T w, int);
    // The one of the two for such a body where Wide (as the stage's
    // tickOversampledOn).
    template <bool Wide>
    T tickOversampledOn(T x, T w, int c) {
        if constexpr (Wide) return tickOversampledAvx2(x, w, c);
        else return tickOversampled(x, w, c);
    }
    // The same inlined into its caller, a body built for AVX2
    // (korcAvx2InlineSteps); korcTube3PlainStep.h.
    [[gnu::always_inline]] T tickOversampledInline(T x, T w, int);

private:
    // tickOversampled on a stage that has latched its start level.
    [[gnu::always_inline]] T heldStep(T x, T w);

    using Sections = OversampledSections<korcPushPull::PieceFirstOrder<T>, korcPushPull::PieceBiquad<T>>;
    korcTube3& stage;
    const int k;
    const bool held;
    Sections s;
    const korcPushPull::PieceTerms ws;
    double shift;
    T previous;
};

// A holder (PlainHeld, PushPullHeld) as a body built for AVX2 steps it
// (korcWithAvx2Bodies): its tick and tickPushPull are the holder's copies
// for those bodies, the same values bit for bit.
template <typename Held>
struct korcAvx2Steps {
    Held& held;
    template <typename T>
    T tick(T x, T w, int c) {
        return held.tickAvx2(x, w, c);
    }
    template <typename T>
    T tickPushPull(T a, T b, T w, int c) {
        return held.tickPushPullAvx2(a, b, w, c);
    }
};

// The same with the holders' steps inlined into that body (tickInline,
// tickPushPullInline, tickOversampledInline): the loop's values stay in
// registers round the steps. Only for a body that includes
// korcTube3PlainStep.h.
template <typename Held>
struct korcAvx2InlineSteps {
    // atOne: the caller steps a plain holder at weight 1 (tickOne), which
    // asks its dropsAtOne here.
    explicit korcAvx2InlineSteps(Held& h, bool atOne = false) : held(h) {
        if constexpr (requires { h.dropsAtOne(); })
            if (atOne) drops = h.dropsAtOne();
    }
    Held& held;
    bool drops = false;
    template <typename T>
    [[gnu::always_inline]] T tick(T x, T w, int c) {
        return held.tickInline(x, w, c);
    }
    // tick at weight 1.
    template <typename T>
    [[gnu::always_inline]] T tickOne(T x, int c) {
        return held.tickOneInline(x, drops, c);
    }
    template <typename T>
    [[gnu::always_inline]] T tickPushPull(T a, T b, T w, int c) {
        return held.tickPushPullInline(a, b, w, c);
    }
    // An oversampled holder's step (the body is the one built for AVX2
    // whatever Wide says).
    template <bool Wide, typename T>
    [[gnu::always_inline]] T tickOversampledOn(T x, T w, int c) {
        return held.tickOversampledInline(x, w, c);
    }
};

// What steps a holder in a body of korcWithAvx2Bodies: the holder itself in
// the baseline body, korcAvx2Steps on it where Wide (the body built for
// AVX2). Callers step through it as they would the holder.
template <bool Wide, typename Held>
[[gnu::always_inline]] inline std::conditional_t<Wide, korcAvx2Steps<Held>, Held&> korcStepsOn(Held& held) {
    if constexpr (Wide) return korcAvx2Steps<Held>{held};
    else return held;
}
// The same with korcAvx2InlineSteps where Wide (atOne as its own).
template <bool Wide, typename Held>
[[gnu::always_inline]] inline std::conditional_t<Wide, korcAvx2InlineSteps<Held>, Held&> korcStepsInlineOn(
    Held& held, bool atOne = false) {
    if constexpr (Wide) return korcAvx2InlineSteps<Held>(held, atOne);
    else return held;
}

// Whether a holder comes as a body built for AVX2 steps it (korcAvx2Steps):
// its caller picks the stages' own copies for that body by it.
template <typename Steps>
inline constexpr bool korcInAvx2Steps = false;
template <typename Held>
inline constexpr bool korcInAvx2Steps<korcAvx2Steps<Held>> = true;
template <typename Held>
inline constexpr bool korcInAvx2Steps<korcAvx2InlineSteps<Held>> = true;
