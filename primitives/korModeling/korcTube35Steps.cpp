// Per-sample step with a supply factor, the phase-inverter step, the pair
// coupling and the read-outs of the one-table valve stage. Members are named
// as in korcTube35.h; the residue gain is invOutputGain.
#include <cmath>
#include <type_traits>

#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/korcTube35Held.h"
#include "primitives/korModeling/korcTubeCommon.h"
#include "primitives/korModeling/korcTubeReadout.h"

using korcTubeCommon::biquadOrPass;
using korcTubeCommon::firstOrderOrPass;
using korcTubeCommon::readPosition;
using korcTubeCommon::readPositionWide;
using korcTube35Sums::flatBiquad;
using korcTube35Sums::flatFirstOrder;

// Reads the stage's own bias table through biasAt without touching supplyPoint, so it can be asked
// for a factor other than the one in use and the running step does not change.
template <typename T, int B>
T korcTube35<T, B>::biasForSupply(T s) const {
    return korcTube35Sums::biasAt(biasTable, s);
}

// The out-of-line entry to fillSupplyPoint. tickPiece calls it only when the held point no longer
// matches, so a steady factor costs a comparison per piece.
template <typename T, int B>
void korcTube35<T, B>::readSupplyPoint(T s) {
    fillSupplyPoint(s);
}

// Positions, reads, the cap, the linear estimate and the residue are summed in
// double (see readPositionWide); the sections after them take the value less
// the rest level (see restLevel). What depends only on the supply factor is
// read once per factor (most stages run at a fixed factor).
template <typename T, int B>
T korcTube35<T, B>::tick(T x0, T s, int c) {
    // Any channel number is folded onto 0 or 1 (2 gives 0, 3 gives 1), so the two-channel
    // histories are never indexed past their end.
    c &= 1;
    // Has to come before step, which takes no factor and reads cap, bias, slope and g0 from
    // supplyPoint as they stand.
    holdSupplyPoint(s);
    return step(x0, c);
}

// The piece step's runs at a known shape. A section's flat coefficients
// stay flat over a piece; a section whose input is always a flushed value
// (korFlushState: never -0, never subnormal) and whose history agrees keeps
// agreeing once it passes, which holds for the Miller section (its input is
// the first character section's output) and for the second character
// section ahead of a joined coupling. The first character section takes the
// inverted input, -0 for a silent sample: its known pass ends after one.
template <typename T, int B>
template <typename Shape, bool Plain, typename Q, typename F>
[[gnu::always_inline]] inline int32_t korcTube35<T, B>::shortRun(ShortSections<Q, F>& s, T& shift,
                                                                  T* __restrict v, int32_t i, int32_t n, int c) {
    // Starts at i rather than 0, because one piece may take several runs, each going on where the
    // last one stopped.
    for (; i < n; ++i) {
        const T x = korcTubeCommon::safeInput(v[i]);
        v[i] = shortStep<Shape, Q, F, Plain>(s, shift, x, c);
        // Only shapes that pass the first character section can end early. With n = 64 and a zero
        // at sample 10, that sample is still stepped and 11 is returned, so the caller works out a
        // fresh shape for sample 11. The comparison holds for both +0 and -0.
        if constexpr (Shape::a == kPasses) {
            if (x == T(0)) return i + 1;
        }
    }
    return n;
}

// Packs what is known of the sections into a number that the switches turn into a compile-time
// shape: 1 for a joined coupling, 2 for a passing Miller section, 4 for a passing first character
// section, 8 for a passing tail. A passing first section, a summing Miller section and a joined
// coupling give 4 + 0 + 1 = 5.
template <typename T, int B>
template <typename Q, typename F>
[[gnu::always_inline]] inline int korcTube35<T, B>::shortKey(const ShortSections<Q, F>& s, int c) const {
    using korcTubeCommon::passes;
    // A flat section whose history does not agree yet might begin to pass in mid-piece, so it
    // counts as asked and not as summing.
    const int a = flatBiquad(s.a) ? (passes(s.a, c) ? kPasses : kAsked) : kSums;
    const int m = flatFirstOrder(s.miller)
                      ? (korcTubeCommon::sameBits(s.miller.x1[c], s.miller.y1[c]) ? kPasses : kAsked)
                      : kSums;
    // Both tail shortcuts need a coupling rest part of exactly 0, since any other value would be
    // added between the coupling section and the second character section.
    const bool tail = couplingRestOut == 0.0 && passes(s.b, c);
    const bool joined = tail && !flatBiquad(s.top);
    const bool tailPasses = tail && passes(s.top, c);
    // One undecided section is enough to give up the fixed shapes. So is a flat residue section,
    // because each numbered case has that section summing.
    if (a == kAsked || m == kAsked || flatFirstOrder(s.residue)) return -1;
    return (a == kPasses ? 4 : 0) + (m == kPasses ? 2 : 0) + (joined ? 1 : 0) + (tailPasses ? 8 : 0);
}

// Turns the run-time key into template arguments, so the choice is made once per run and not once
// per sample. Returns the index of the first sample not yet stepped. Entered with i < n, it steps
// at least one sample, which is what makes the caller's loop end.
template <typename T, int B>
template <bool Plain, typename Q, typename F>
[[gnu::always_inline]] inline int32_t korcTube35<T, B>::shortPiece(ShortSections<Q, F>& s, T& shift, T* v,
                                                                    int32_t i, int32_t n, int c) {
    switch (shortKey(s, c)) {
        case 0: return shortRun<StepShape<kSums, kSums, kSums, false>, Plain>(s, shift, v, i, n, c);
        case 1: return shortRun<StepShape<kSums, kSums, kSums, true>, Plain>(s, shift, v, i, n, c);
        case 2: return shortRun<StepShape<kSums, kPasses, kSums, false>, Plain>(s, shift, v, i, n, c);
        case 3: return shortRun<StepShape<kSums, kPasses, kSums, true>, Plain>(s, shift, v, i, n, c);
        case 4: return shortRun<StepShape<kPasses, kSums, kSums, false>, Plain>(s, shift, v, i, n, c);
        case 5: return shortRun<StepShape<kPasses, kSums, kSums, true>, Plain>(s, shift, v, i, n, c);
        case 6: return shortRun<StepShape<kPasses, kPasses, kSums, false>, Plain>(s, shift, v, i, n, c);
        case 7: return shortRun<StepShape<kPasses, kPasses, kSums, true>, Plain>(s, shift, v, i, n, c);
        case 8: return shortRun<StepShape<kSums, kSums, kSums, false, true>, Plain>(s, shift, v, i, n, c);
        // 10 is 8 + 2: the tail passes and the Miller section passes, while the first character
        // section sums.
        case 10: return shortRun<StepShape<kSums, kPasses, kSums, false, true>, Plain>(s, shift, v, i, n, c);
        case 12: return shortRun<StepShape<kPasses, kSums, kSums, false, true>, Plain>(s, shift, v, i, n, c);
        case 14: return shortRun<StepShape<kPasses, kPasses, kSums, false, true>, Plain>(s, shift, v, i, n, c);
        // Takes -1 and also the odd keys from 9 up, where the joined and passing tail bits are
        // both set and no case exists.
        default: return shortRun<AskedShape, Plain>(s, shift, v, i, n, c);
    }
}

template <typename T, int B>
korcTube35<T, B>::Held::Sections::Sections(korcTube35& st, int c)
    : ChannelSections{korcTubeCommon::ChannelBiquad<T>(st.characterFilterA, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.millerFilter, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.dynamicBiasFilter, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.cathodeFilter, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.biasTrackFilter, c),
                      korcTubeCommon::ChannelFirstOrder<T>(st.couplingFilter, c),
                      korcTubeCommon::ChannelBiquad<T>(st.characterFilterB, c),
                      korcTubeCommon::ChannelBiquad<T>(st.topFilter, c)} {}

// Copies one channel's sections and bias shift out of the stage. The values set in the body exist
// for float only; for other types the step is left as the class declares it.
template <typename T, int B>
korcTube35<T, B>::Held::Held(korcTube35& st, int c)
    : stage(st), channel(c & 1), local(st, c & 1), shift(st.biasOffset[c & 1]) {
    if constexpr (std::is_same_v<T, float>) {
        // A NaN ratio fails both comparisons, so such a stage gets the general form.
        plain = st.dividerRatio >= T(0) && st.dividerRatio <= kHugeRatio && st.trackRestOut == 0.0;
        perVolt = double(st.table.invStep);
        residueGain = double(st.invOutputGain);
        // The distance from rest that counts as being at rest, relative to the level itself: a
        // rest level of 200 gives about 1.8e-10.
        restBound = 0x1p-40 * std::fabs(st.restLevel);
        residueBound = 0x1p-40 * std::fabs(st.residueRest);
        residueRestPart = static_cast<T>(st.residueRestOut);
        const auto& cf = local.cathode;
        const auto& tf = local.track;
        const auto zero = [](T v) { return korcTubeCommon::sameBits(v, T(0)); };
        // The weights may be a zero of either sign, but the histories must be +0 to the bit; a -0
        // left in one of them keeps the stage out of the muted form.
        muted = cf.J == T(0) && cf.K == T(0) && tf.J == T(0) && zero(cf.y1.v) && zero(tf.x1.v) && zero(tf.y1.v);
        // Comes last because stepFor reads plain, muted and the copied sections.
        step = stepFor();
    }
}

// Tells which ready form the chosen step is by comparing function pointers: 1 for the plain form
// of KnownShape, 2 for its plain and muted form, 0 for anything else, including all types but
// float.
template <typename T, int B>
int korcTube35<T, B>::Held::knownForm() const {
    if constexpr (std::is_same_v<T, float>) {
        if (step == &tickAs<KnownShape, 1>) return 1;
        if (step == &tickAs<KnownShape, 2>) return 2;
    }
    return 0;
}

// Picks one tickAs instantiation from the section key and the form P: 2 for plain and muted, 1 for
// plain, 0 otherwise. The macro repeats the switch because P must be a constant. The cases must
// stay in line with those of shortPiece, as both read shortKey's numbers.
template <typename T, int B>
typename korcTube35<T, B>::Held::Step korcTube35<T, B>::Held::stepFor() const {
    if constexpr (std::is_same_v<T, float>) {
        const int key = stage.shortKey(local, channel);
#define KOR_HELD_SHAPES(P)                                                                 \
    switch (key) {                                                                         \
        case 0: return &tickAs<StepShape<kSums, kSums, kSums, false>, P>;                  \
        case 1: return &tickAs<StepShape<kSums, kSums, kSums, true>, P>;                   \
        case 2: return &tickAs<StepShape<kSums, kPasses, kSums, false>, P>;                \
        case 3: return &tickAs<StepShape<kSums, kPasses, kSums, true>, P>;                 \
        case 4: return &tickAs<StepShape<kPasses, kSums, kSums, false>, P>;                \
        case 5: return &tickAs<StepShape<kPasses, kSums, kSums, true>, P>;                 \
        case 6: return &tickAs<StepShape<kPasses, kPasses, kSums, false>, P>;              \
        case 7: return &tickAs<StepShape<kPasses, kPasses, kSums, true>, P>;               \
        case 8: return &tickAs<StepShape<kSums, kSums, kSums, false, true>, P>;            \
        case 10: return &tickAs<StepShape<kSums, kPasses, kSums, false, true>, P>;         \
        case 12: return &tickAs<StepShape<kPasses, kSums, kSums, false, true>, P>;         \
        case 14: return &tickAs<StepShape<kPasses, kPasses, kSums, false, true>, P>;       \
        default: return &tickAs<AskedShape, P>;                                            \
    }
        // Muting counts only together with plain: a muted stage that has a tracking rest part
        // takes form 0.
        if (plain && muted) {
            KOR_HELD_SHAPES(2)
        } else if (plain) {
            KOR_HELD_SHAPES(1)
        } else {
            KOR_HELD_SHAPES(0)
        }
#undef KOR_HELD_SHAPES
    } else {
        return &tickAs<AskedShape, 0>;
    }
}

// Hands the held shift and all eight sections back to the same channel. For types other than float
// nothing is written.
template <typename T, int B>
void korcTube35<T, B>::Held::store() {
    if constexpr (std::is_same_v<T, float>) {
        korcTube35& st = stage;
        const int c = channel;
        st.biasOffset[c] = shift;
        local.a.storeTo(st.characterFilterA, c);
        local.miller.storeTo(st.millerFilter, c);
        local.residue.storeTo(st.dynamicBiasFilter, c);
        local.cathode.storeTo(st.cathodeFilter, c);
        local.track.storeTo(st.biasTrackFilter, c);
        local.coupling.storeTo(st.couplingFilter, c);
        local.b.storeTo(st.characterFilterB, c);
        local.top.storeTo(st.topFilter, c);
    }
}

// Steps n samples of one channel in place, at one supply factor for the whole piece. With n of 0
// or less no sample is touched.
template <typename T, int B>
void korcTube35<T, B>::tickPiece(T* __restrict v, int32_t n, T s, int c) {
    c &= 1;
    // Compared by bits, so a NaN factor matches itself and is not read again for each piece. The
    // supply voltage is checked too, since the point depends on it as well as on the factor.
    if (!(supplyPoint.valid && korcTubeCommon::sameBits(s, supplyPoint.factor) &&
          korcTubeCommon::sameBits(supplyVoltage, supplyPoint.supply)))
        readSupplyPoint(s);
    if constexpr (std::is_same_v<T, float>) {
        // The channel's sections and shift in locals over the piece, written
        // back at its end: the same arithmetic as sample by sample.
        using Q = korcTubeCommon::ChannelBiquad<T>;
        using F = korcTubeCommon::ChannelFirstOrder<T>;
        // The order must be that of ShortSections' members. Several neighbours share a type, so
        // two swapped entries would still compile and run the wrong section.
        ShortSections<Q, F> local{Q(characterFilterA, c), F(millerFilter, c),      F(dynamicBiasFilter, c),
                                  F(cathodeFilter, c),    F(biasTrackFilter, c),  F(couplingFilter, c),
                                  Q(characterFilterB, c), Q(topFilter, c)};
        T shift = biasOffset[c];
        if (plainPiece()) {
            // Each call returns where its run stopped, and the shape is worked out again from the
            // histories as they are there.
            for (int32_t i = 0; i < n;) i = shortPiece<true>(local, shift, v, i, n, c);
        } else {
            for (int32_t i = 0; i < n;) i = shortPiece<false>(local, shift, v, i, n, c);
        }
        biasOffset[c] = shift;
        local.a.storeTo(characterFilterA, c);
        local.miller.storeTo(millerFilter, c);
        local.residue.storeTo(dynamicBiasFilter, c);
        local.cathode.storeTo(cathodeFilter, c);
        local.track.storeTo(biasTrackFilter, c);
        local.coupling.storeTo(couplingFilter, c);
        local.b.storeTo(characterFilterB, c);
        local.top.storeTo(topFilter, c);
    } else {
        for (int32_t i = 0; i < n; ++i) v[i] = step(v[i], c);
    }
}

// Steps one sample with the supply point already held and c already 0 or 1. The bias shift it
// reads is the one the previous sample left, which closes the feedback loop with a delay of one
// sample.
template <typename T, int B>
inline T korcTube35<T, B>::step(T x0, int c) {
    using W = double;
    const T x = korcTubeCommon::safeInput(x0);
    const T cap = supplyPoint.cap;
    const T bias = supplyPoint.bias;
    const W lo = W(table.lo);
    const W r = W(table.invStep);
    const W g0 = supplyPoint.g0, slope = supplyPoint.slope;
    if constexpr (std::is_same_v<T, float>) {
        // Holds references, unlike the copies in tickPiece, so the shared step updates the stage's
        // own histories and nothing has to be stored back.
        ShortSections<Filter&, Filter&> own{characterFilterA, millerFilter,    dynamicBiasFilter, cathodeFilter,
                                            biasTrackFilter,  couplingFilter, characterFilterB,  topFilter};
        return shortStep<AskedShape>(own, biasOffset[c], x, c);
    } else {
        const T a = biquadOrPass(characterFilterA, -x, c);
        const T m = firstOrderOrPass(millerFilter, a, c);
        // Only the part above the limit counts: with a limit of 2, m = 2.5 gives e = 0.5, and a
        // divider ratio of 0.4 then takes 0.2 off the table read.
        const T e = (limitInput >= m) ? T(0) : m - limitInput;
        const T d = biasOffset[c];
        // With m = 1, bias -2, lo -10, d = 0.5 and r = 10 the position is (1 + 8 - 0.5) * 10 = 85.
        const W h = readPositionWide(table, 0, (W(m) + ((W(bias) - lo) - W(d))) * r) - W(e) * W(dividerRatio);
        // The cap falls on the value after the divider term, so the residue below also sees what
        // the cap cut off.
        const W v = (h > W(cap)) ? W(cap) : h;
        // A straight line in the same shifted input. For v = 150, an estimate of 148 and a gain of
        // 0.02, residueShift is given 0.04.
        const W estimate = slope * (W(m) - W(d)) + g0;
        const W rc = residueShift((v - estimate) * W(invOutputGain), c);
        // The bias and coupling sections take the value less the rest level.
        const T dv = static_cast<T>(korcTubeCommon::restDeviation(v, restLevel));
        const T sl = cathodeFilter.tickFirstOrder(dv, c);
        const T sh = trackedShift(sl, c);
        // Takes effect on the next sample, as d was read above. A tracked shift of 0.30 and a
        // residue of 0.04 leave 0.26, if the bound does not step in.
        biasOffset[c] = korcTubeCommon::boundedShift(static_cast<T>(W(sh) - rc));
        const T o1 = coupled(dv, c);
        const T o2 = biquadOrPass(characterFilterB, o1, c);
        return biquadOrPass(topFilter, o2, c);
    }
}

// Drives the two halves with opposite differences: a = 0.5 and b = 0.1 give this stage 0.4 and the
// partner -0.4. A null output pointer skips only the write; the half is still stepped, so its
// state moves on.
template <typename T, int B>
void korcTube35<T, B>::tickPhaseInverter(T a, T b, T* out1, T* out2, T s, int c) {
    const T y1 = tick(a - b, s, c);
    if (out1) *out1 = y1;
    // A stage that was never coupled has no second half: that output is silent.
    const T y2 = partner ? partner->tick(b - a, s, c) : T(0);
    if (out2) *out2 = y2;
}

// Keeps a plain pointer and takes no ownership, so the partner must outlive its use here. The link
// runs one way: the other stage's partner is not set. Passing null removes the second half but
// still clears the flat setting of this stage's top section.
template <typename T, int B>
void korcTube35<T, B>::setPartner(korcTube35* other, T frequency) {
    midLowPass.setFrequency(frequency);
    partner = other;
    topFilter.setFlat(false);
    if (other) other->topFilter.setFlat(false);
}

template <typename T, int B>
T korcTube35<T, B>::getOutputScale() {
    return korOutputScaleOf(*this);
}

// A still reading of the table at its bias entry 99, with no bias shift, cap, clip term or
// sections, so it neither uses nor changes the running state. With that entry at -2, lo at -10,
// invStep at 10 and x = 1 it reads position 90.
template <typename T, int B>
T korcTube35<T, B>::transferAt(T x) const {
    return readPosition(table, 0, ((biasTable[99] - table.lo) + x) * table.invStep);
}

template <typename T, int B>
T korcTube35<T, B>::getBiasVoltage() const {
    return korBiasVoltageOf(*this);
}

// The templates are defined in this source file, so members called from elsewhere must be
// instantiated here; one added above for outside use needs its own line in the list.
#define KOR_TUBE35_STEPS(T, B)                                                    \
    template T korcTube35<T, B>::biasForSupply(T) const;                          \
    template void korcTube35<T, B>::readSupplyPoint(T);                           \
    template T korcTube35<T, B>::tick(T, T, int);                                 \
    template void korcTube35<T, B>::tickPiece(T*, int32_t, T, int);               \
    template class korcTube35<T, B>::Held;                                        \
    template void korcTube35<T, B>::tickPhaseInverter(T, T, T*, T*, T, int);      \
    template void korcTube35<T, B>::setPartner(korcTube35<T, B>*, T);             \
    template T korcTube35<T, B>::getOutputScale();                                \
    template T korcTube35<T, B>::transferAt(T) const;                             \
    template T korcTube35<T, B>::getBiasVoltage() const;
// Each further pair of T and B needs a line of its own; for float only B = 0 is built here.
KOR_TUBE35_STEPS(double, 1)
KOR_TUBE35_STEPS(double, 0)
KOR_TUBE35_STEPS(float, 0)
#undef KOR_TUBE35_STEPS
