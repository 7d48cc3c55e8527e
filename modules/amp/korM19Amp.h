// What the m19 family (amp_m19, amp_m20) shares beyond its record: the
// members and their order, the stage set-up and the feedback loop of
// OnPrepare, the control table and its common laws (tone knobs, switches,
// output level), the replay of the stored controls, the tweak list and the
// pieces of the factory defaults. A model gives its traits (name, defaults,
// output level, feedback numerator, the fixed sections of its prepare), its
// filter count, the section of its feedback loop, its curves (onDrive,
// onRhythm, onVoicing) and its path: front over a piece (the stages nothing
// feeds back into, run with inputOver and sectionsOver) and afterFront
// sample by sample (the supply's and the feedback's loop, up to the
// feedback tap: transformerToTap; the sample's output follows, outputFrom).
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "modules/amp/korAmpFirstOrderHeld.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korM19Record.h"
#include "modules/frame/korGlide.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PushPull.h"
#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/korcTube35Held.h"
#include "primitives/korModeling/korcTube35Plain.h"

// ---- defaults ----
// A preamp triode of the family: the amp frame's triode row (one-table
// defaults of the 12AX7, then these fields; korM19Keep leaves the
// builder's value).
inline constexpr float korM19Keep = korAmpKeepValue;
using korM19Triode = korAmpTriodeRow;
// The push-pull output stage: two-table defaults of `type`, then these.
struct korM19OutputStage {
    int32_t type, character;
    float vpp;
    int32_t configuration;
    float rk, ck, rg;
};
// The knobs and circuit of the tone stack.
struct korM19Tone {
    float bass, mid, treble;
    int32_t circuit;
};

// Writes the family's defaults: the five triodes, the output stage, the
// tone stack, and what every member writes alike (0 dB output, supply
// template 1 with four sections, matching-3 transformer, feedback 1, signal
// stage at 0.125). Bytes the defaults do not name keep their content.
inline void korM19WriteDefaults(korM19Record& r, const korM19Triode (&triodes)[5], const korM19OutputStage& out,
                                const korM19Tone& tone) {
    for (int n = 0; n < 5; ++n) korAmpWriteTriode(r.tube[n], triodes[n]);
    korcTubeSettings& o = r.tube[5];
    korcTubeSettings::setDefaults(out.type, &o);
    o.character = out.character;
    o.vpp = out.vpp;
    o.configuration = out.configuration;
    o.cathodeResistor = out.rk;
    o.cathodeCapacitor = out.ck;
    o.gridResistor = out.rg;
    r.outputLevelDb = 0.0f;
    korcPowerSupply35Settings::setDefaults(1, &r.supply, 4);
    korcTransformerSettings::setDefaults(3, &r.transformer);
    r.tonestack.bass = tone.bass;
    r.tonestack.mid = tone.mid;
    r.tonestack.treble = tone.treble;
    r.tonestack.spare1 = 10.0f;
    r.tonestack.circuitId = tone.circuit;
    std::memset(r.tonestack.reserved + 4, 0, 4);  // the int at record byte 32
    r.feedback = 1.0f;
    korWriteSignalDefaults(r.signal, 0.125f);
}

// ---- stages and tweak list ----
enum korM19Stage : int32_t { kM19V1a, kM19V1b, kM19V2a, kM19LtpPositive, kM19LtpNegative, kM19Output, kM19Supply, kM19Signal };

constexpr int32_t korM19Tube(int n) {
    return static_cast<int32_t>(offsetof(korM19Record, tube)) + n * static_cast<int32_t>(sizeof(korcTubeSettings));
}

inline constexpr korAmpTweak korM19Tweaks[] = {
    {korAmpTweakKind::Tube, korM19Tube(0), kM19V1a, "V1a", "", 1},
    {korAmpTweakKind::Picture, -1, -1, "Channel fork", "tweak_split_2.png", 1},
    {korAmpTweakKind::Tube, korM19Tube(1), kM19V1b, "V1b", "", 0},
    {korAmpTweakKind::Picture, -1, -1, nullptr, "tweak_arrow_right.png", 1},
    {korAmpTweakKind::Picture, -1, -1, "Channel merge", "tweak_add_2.png", 1},
    {korAmpTweakKind::Tube, korM19Tube(2), kM19V2a, "V2a", "", 1},
    {korAmpTweakKind::Tonestack, offsetof(korM19Record, tonestack), -1, "Tonestack", "", 1},
    {korAmpTweakKind::Picture, -1, -1, nullptr, "tweak_arrow_right.png", 1},
    {korAmpTweakKind::Tube, korM19Tube(3), kM19LtpPositive, "LTP (Positive input)", "", 0},
    {korAmpTweakKind::Tube, korM19Tube(4), kM19LtpNegative, "LTP (Negative input)", "", 1},
    {korAmpTweakKind::Picture, -1, -1, nullptr, "tweak_arrow_right.png", 1},
    {korAmpTweakKind::Tube, korM19Tube(5), kM19Output, "Output stage", "", 1},
    {korAmpTweakKind::PowerSupply35, offsetof(korM19Record, supply), kM19Supply, "", "", 0},
    {korAmpTweakKind::Transformer, offsetof(korM19Record, transformer), -1, "", "", 0},
    {korAmpTweakKind::Feedback, offsetof(korM19Record, feedback), -1, "", "", 0},
    {korAmpTweakKind::SignalIO, offsetof(korM19Record, signal), kM19Signal, "", "", 0},
};

// ---- controls ----
inline constexpr int32_t kM19IdBass = 1, kM19IdMid = 2, kM19IdTreble = 3, kM19IdVoicing = 19, kM19IdRhythmVoicing = 20,
                         kM19IdPath = 21, kM19IdMaster = 23, kM19IdOutput = 28, kM19IdDrive = 106, kM19IdRhythm = 107;

// The family's amp: D gives onDrive (106), onRhythm (107, 20), onVoicing
// (after 19 and 21), onMaster (23), onPrepare and tick, and the levels master and
// rhythm gain give (masterAlong, rhythmAlong: what their moves take in a
// straight line, their curves being steep near 0; rhythmBack the rhythm's
// position at a level); `Filters` sections, the
// one at `FeedbackFilter` carries the feedback loop.
template <typename D, typename Traits, typename T, int B, int Filters, int FeedbackFilter>
class korM19Amp : public korAmp<D, Traits, T, B> {
    using Base = korAmp<D, Traits, T, B>;
    using C = korFrame::Control<D>;
    using K = korControlKind;
    static_assert(FeedbackFilter >= 0 && FeedbackFilter < Filters);

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr int32_t kTone = offsetof(korM19Record, tonestack);
        static constexpr C k[] = {
            {.id = kM19IdBass, .kind = K::Float, .field = kTone, .apply = &korM19Amp::onTone, .alias = 244},
            {.id = kM19IdMid, .kind = K::Float, .field = kTone + 4, .apply = &korM19Amp::onTone, .alias = 245},
            {.id = kM19IdTreble, .kind = K::Float, .field = kTone + 8, .apply = &korM19Amp::onTone, .alias = 246},
            {.id = kM19IdVoicing, .kind = K::Switch, .field = offsetof(korM19Record, voicing), .apply = &korM19Amp::onVoicingSwitch},
            {.id = kM19IdRhythmVoicing, .kind = K::Switch, .field = offsetof(korM19Record, rhythmVoicing), .apply = &D::onRhythm},
            {.id = kM19IdPath, .kind = K::Switch, .field = offsetof(korM19Record, rhythmPath), .apply = &korM19Amp::onPath},
            // The master multiplies a signal that carries its stages' bias:
            // its moves take its gain in a straight line, and the gain
            // glides there every sample between the steps (masterGlide).
            {.id = kM19IdMaster, .kind = K::Float, .field = offsetof(korM19Record, powerAmpDrive),
             .apply = &korM19Amp::onMasterMoved, .stepEvery = kMasterStepSamples, .along = &D::masterAlong},
            {.id = kM19IdOutput, .kind = K::Float, .field = offsetof(korM19Record, outputLevelDb), .apply = &korM19Amp::onOutput, .alias = 248, .smooth = korSmooth::Decibel},
            {.id = kM19IdDrive, .kind = K::Float, .field = offsetof(korM19Record, gain1), .apply = &D::onDrive},
            {.id = kM19IdRhythm, .kind = K::Float, .field = offsetof(korM19Record, gain2), .apply = &D::onRhythm,
             .stepEvery = 3, .along = &D::rhythmAlong, .back = &D::rhythmBack},
        };
        return k;
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) {
        // The one-table stages are marked as such before their pages open.
        for (int n = 0; n < 5; ++n) this->record().tube[n].generation = 35;
        return Base::tweakStages(d);
    }
    void* tweakObject(int32_t i) {
        switch (i) {
            case kM19V1a: return korTweakLive(tubeV1a);
            case kM19V1b: return korTweakLive(tubeV1b);
            case kM19V2a: return korTweakLive(tubeV2a);
            case kM19LtpPositive: return korTweakLive(ltpPositive);
            case kM19LtpNegative: return korTweakLive(ltpNegative);
            case kM19Output: return korTweakLive(output);
            case kM19Supply: return korTweakLive(supply);
            case kM19Signal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(feedbackCoefficient); }
    double ampValue(std::string_view name) const override {
        if (name == "master") return static_cast<double>(masterGain);
        if (name == "rhythmPath") return rhythmPath ? 1.0 : 0.0;
        if (name == "feedback0") return static_cast<double>(feedback[0]);
        if (name == "toneSwitch") return tonestack.bSwitch ? 1.0 : 0.0;
        if (name == "hash:tonestack") return korAmpStateHash(tonestack);
        return this->self().modelValue(name);
    }
    double modelValue(std::string_view name) const { return korAmpFilterValue<T, B>(filters, name); }

    // The three one-table stages inside the supply's and the feedback's
    // loops, each held for a piece (korcTube35::Held), and the output pair,
    // held on the channel over the piece (korcTube3::PushPullHeld, written
    // back when it ends), and the tone stack's step with its weights taken
    // for the piece and its bands side by side (korAmpTonestackLanesHeld;
    // nothing redesigns the stack inside one): only D::afterFront steps them.
    // The master's gain glides as held over the piece too (master.next(),
    // a sample's gain).
    struct HeldStages {
        typename korcTube35<T, B>::Held v2a, ltpPositive, ltpNegative;
        typename korcTube3<T, B>::PushPullHeld pair;
        korAmpTonestackLanesHeld<T, B> tone;
        typename korGlide<T>::Held master;
        void store() {
            v2a.store();
            ltpPositive.store();
            ltpNegative.store();
            tone.store();
            master.store();
        }
    };
    // The held stages with the three one-table steps at known forms
    // (korcTube35::Held::Known, one form per stage), for D::afterFront to run
    // inline; the pair as held, stepped inline where the body is the one
    // built for AVX2 (Wide: korcStepsInlineOn), and the tone stack as held.
    template <int V2a, int Positive, int Negative, bool Wide>
    struct KnownStages {
        using Held = typename korcTube35<T, B>::Held;
        typename Held::template Known<V2a> v2a;
        typename Held::template Known<Positive> ltpPositive;
        typename Held::template Known<Negative> ltpNegative;
        decltype(korcStepsInlineOn<Wide>(std::declval<typename korcTube3<T, B>::PushPullHeld&>())) pair;
        korAmpTonestackLanesHeld<T, B>& tone;
        typename korGlide<T>::Held& master;
        bool reshaped() const { return v2a.reshaped || ltpPositive.reshaped || ltpNegative.reshaped; }
    };
    // A piece of channel c: withFront gives the front (the stages before the
    // first one on the supply, which nothing feeds back into) as a step a
    // sample (`front()` makes a FrontStep, held over a run of the loop), or
    // runs it over the whole piece first, in place, and gives a step that
    // passes the sample on (PassFront); then D::afterFront (the rest, one
    // long chain of waits through the supply's loop, with the stages in it
    // held over the piece) sample by sample, with the front's step for the
    // next sample run inside each sample's (where the loop's chains wait:
    // nothing in the loop feeds the front, so its work overlaps theirs).
    // Where the three one-table stages hold to known forms, the loop runs
    // their steps inline, until a stage takes another shape.
    void processPiece(T* x, int32_t n, int c) {
        withFront(x, n, c, [&](auto& front) { piece(x, n, c, front); });
    }
    // The path splits at the triode after the channel fork: the input
    // triode and either path up to it read no supply (the drive path's
    // triode runs at full supply) and nothing feeds back into them. In the
    // single-precision engine the rhythm path runs them as a step a sample,
    // which the loop takes for the next sample inside each sample's
    // afterFront; otherwise front runs them over the whole piece first, in
    // place, one pass for each part (in the 64-bit engine the step inside
    // the loop made the body slower). The model's traits give the parts:
    // kInputFlushed (the input stage's output flushed), RhythmFront (the
    // rhythm path's sections), DriveBefore and DriveAfter (the drive path's
    // sections before and after its triode).
    template <typename Run>
    void withFront(T* x, int32_t n, int c, Run&& run) {
        if constexpr (std::is_same_v<T, float>) {
            if (rhythmPath) {
                auto step = [&] { return frontStep(typename Traits::RhythmFront{}, c); };
                run(step);
                return;
            }
        }
        front(x, n, c);
        auto pass = [] { return PassFront{}; };
        run(pass);
    }
    void front(T* x, int32_t n, int c) {
        inputOver<Traits::kInputFlushed>(x, n, c);
        if (rhythmPath) {
            sectionsOver(typename Traits::RhythmFront{}, x, n, c);
            return;
        }
        sectionsOver(typename Traits::DriveBefore{}, x, n, c);
        tubeV1b.tickPiece(x, n, T(1), c);
        sectionsOver(typename Traits::DriveAfter{}, x, n, c);
    }
    template <typename F>
    [[gnu::always_inline]] inline void piece(T* x, int32_t n, int c, F& front) {
        HeldStages held{{tubeV2a, c}, {ltpPositive, c}, {ltpNegative, c}, {output, c}, {}, {masterGlide, c}};
        held.tone.take(tonestack, c);
        T in = T(0);
        if (n > 0) {
            auto f = front();
            in = f(x[0]);
            f.store();
        }
        for (int32_t i = 0; i < n;) {
            const int a = held.v2a.knownForm(), p = held.ltpPositive.knownForm(), q = held.ltpNegative.knownForm();
            if (a == 0 || p == 0 || q == 0) {
                i = runFrom(held, front, in, x, i, n, c);
                continue;
            }
            switch ((a - 1) * 4 + (p - 1) * 2 + (q - 1)) {
                case 0: i = runKnownOn<1, 1, 1>(held, front, in, x, i, n, c); break;
                case 1: i = runKnownOn<1, 1, 2>(held, front, in, x, i, n, c); break;
                case 2: i = runKnownOn<1, 2, 1>(held, front, in, x, i, n, c); break;
                case 3: i = runKnownOn<1, 2, 2>(held, front, in, x, i, n, c); break;
                case 4: i = runKnownOn<2, 1, 1>(held, front, in, x, i, n, c); break;
                case 5: i = runKnownOn<2, 1, 2>(held, front, in, x, i, n, c); break;
                case 6: i = runKnownOn<2, 2, 1>(held, front, in, x, i, n, c); break;
                default: i = runKnownOn<2, 2, 2>(held, front, in, x, i, n, c); break;
            }
        }
        held.store();
    }
    // The front as a step a sample on channel c: the input stage (Flush: its
    // output flushed) and the first triode (in double, held over the piece,
    // korcTube35Plain), then first-order sections K... of the filter list in
    // series (held, korAmpFirstOrderHeld); the same steps as inputOver and
    // sectionsOver, bit for bit: the whole step, or its two parts (triode,
    // then sections on what it gave). store() hands the state back.
    template <bool Flush, int... K>
    struct FrontStep {
        [[gnu::always_inline]] FrontStep(korM19Amp& amp, int channel)
            : m(amp),
              c(channel),
              bands(amp.signalIO.inputEnabled[0] || amp.signalIO.inputEnabled[1] || amp.signalIO.inputEnabled[2]),
              level(amp.signalIO.level),
              first(amp.tubeV1a, channel) {
            for (size_t j = 0; j < sizeof...(K); ++j) s[j].take(m.filters[k[j]], c);
        }
        [[gnu::always_inline]] inline T operator()(T v) { return sections(triode(v)); }
        [[gnu::always_inline]] inline T triode(T v) {
            // With no input band on, the input stage is its level.
            T in = bands ? m.signalIO.tickInput(v, c) : v * level;
            if constexpr (Flush) in = korFlush(in);
            const double d = static_cast<double>(in);
            return static_cast<T>(first.muted() ? first.template tick<true>(d) : first.template tick<false>(d));
        }
        [[gnu::always_inline]] inline T sections(T y) {
            for (auto& f : s) y = f.step(y);
            return y;
        }
        void store() {
            first.store();
            for (size_t j = 0; j < sizeof...(K); ++j) s[j].storeTo(m.filters[k[j]], c);
        }
        static constexpr int k[] = {K...};
        korM19Amp& m;
        const int c;
        const bool bands;
        const T level;
        korcTube35Plain<double, B> first;
        korAmpFirstOrderHeld<T> s[sizeof...(K)];
    };
    template <int... K>
    [[gnu::always_inline]] inline auto frontStep(std::integer_sequence<int, K...>, int channel) {
        return FrontStep<Traits::kInputFlushed, K...>(*this, channel);
    }
    // The step for a front already run over the piece: the sample as it is
    // (either part too).
    struct PassFront {
        [[gnu::always_inline]] inline T operator()(T v) const { return v; }
        [[gnu::always_inline]] inline T triode(T v) const { return v; }
        [[gnu::always_inline]] inline T sections(T v) const { return v; }
        void store() const {}
    };
    // ---- members ----
    korcSignalIO<T, B> signalIO;
    bool rhythmPath = true;
    korcGenfilter<T, B> filters[Filters];
    korAmpTube35<T, B, true> tubeV1a;  // computed in double in both instances
    korcTube35<T, B> tubeV1b, tubeV2a, ltpPositive, ltpNegative;
    korcTube3<T, B> output;
    korcPowerSupply35<T, B> supply;
    korcTonestack<T, B> tonestack;
    T outputGain = T(0);
    T feedback[2] = {T(0), T(0)};
    T feedbackCoefficient = T(0);
    T masterGain = T(0);  // the gain the master's position gives (D::onMaster)
    korGlide<T> masterGlide;  // the gain the path plays: masterGain, gliding while the master moves
    korcTransformer<T, B> transformer;

    // The stages, then the model's fixed sections (Traits::kSections), then
    // the stored controls.
    void onPrepare() {
        prepareStages();
        korAmpApplySections<T, B>(filters, this->rate(), Traits::kSections);
        replayStoredControls();
    }

protected:
    // The two parts of the next sample's front that afterFront runs where it
    // calls `ahead` with them: the input stage and the first triode, then the
    // sections after it (on what the first part gave).
    using AheadTriode = std::integral_constant<int, 0>;
    using AheadSections = std::integral_constant<int, 1>;
    // Samples i.. of the piece through D::afterFront on the stages h, in
    // place, until the piece ends or a stage of h takes another shape;
    // returns the next sample to run. `in` is sample i's front; the run holds
    // the front's step (made by front()), and each sample's afterFront runs
    // it for the next sample in two parts (AheadTriode on the next sample,
    // read before any output is written over it, then AheadSections), and
    // leaves in what the second gives. A sample's output (what follows the
    // feedback tap: outputFrom) is taken after the next sample's afterFront:
    // nothing in the loop waits for it, and there it no longer holds up the
    // loop's body.
    template <typename H, typename F>
    [[gnu::always_inline]] inline int32_t runFrom(H& h, F& front, T& in, T* x, int32_t i, int32_t n, int c) {
        D& m = this->self();
        if (i >= n) return i;
        auto f = front();
        T v = in, mid = T(0);
        const auto ahead = [&](auto part) __attribute__((always_inline)) {
            if (i + 1 < n) {
                if constexpr (std::is_same_v<decltype(part), AheadTriode>)
                    mid = f.triode(x[i + 1]);
                else
                    v = f.sections(mid);
            }
        };
        T pending = m.afterFront(v, c, h, ahead);
        int32_t at = i++;
        while (i < n) {
            if constexpr (requires { h.reshaped(); }) {
                if (h.reshaped()) break;
            }
            const T next = m.afterFront(v, c, h, ahead);
            x[at] = outputFrom(pending, c);
            pending = next;
            at = i++;
        }
        x[at] = outputFrom(pending, c);
        f.store();
        in = v;
        return i;
    }
    // The transformer's step on the push-pull output o of channel c at
    // supply level `level` as far as afterFront needs it: the feedback tap
    // (feedback[c]) set, the rest left for outputFrom. In the
    // single-precision engine (no bypass) that is the step up to the tap
    // (korcTransformer::tickShortToTap), which it returns; otherwise the
    // whole step, whose output it returns.
    [[gnu::always_inline]] inline T transformerToTap(T o, int c, T level) {
        if constexpr (std::is_same_v<T, float>) {
            if (__builtin_expect(!transformer.bBypass, 1))
                return feedback[c] = transformer.tickShortToTap(o, c, level);
        }
        return transformer.tick(o, c, level, &feedback[c]);
    }
    // The sample's output from what transformerToTap returned: the
    // transformer's secondary section where it stopped at the tap, then the
    // output stage.
    [[gnu::always_inline]] inline T outputFrom(T v, int c) {
        if constexpr (std::is_same_v<T, float>) {
            if (__builtin_expect(!transformer.bBypass, 1)) v = transformer.secondaryFilter.tickBiquad(v, c);
        }
        return signalIO.tickOutput(finiteOr0(v), c);
    }
    // Flattened: afterFront runs in the loop's own body (a call a sample,
    // with its saves and reloads, cost more than the registers the body then
    // shares).
    template <int V2a, int Positive, int Negative, bool Wide, typename F>
    [[gnu::flatten]] int32_t runKnown(HeldStages& held, F& front, T& in, T* x, int32_t i, int32_t n, int c) {
        KnownStages<V2a, Positive, Negative, Wide> known{
            {held.v2a}, {held.ltpPositive}, {held.ltpNegative}, korcStepsInlineOn<Wide>(held.pair), held.tone,
            held.master};
        return runFrom(known, front, in, x, i, n, c);
    }
    // The same body built for AVX2 where the processor has it
    // (korcWithAvx2Bodies): the same output bit for bit.
    template <int V2a, int Positive, int Negative, typename F>
    int32_t runKnownOn(HeldStages& held, F& front, T& in, T* x, int32_t i, int32_t n, int c) {
        return korcWithAvx2Bodies([&](auto wide) {
            return runKnown<V2a, Positive, Negative, decltype(wide)::value>(held, front, in, x, i, n, c);
        });
    }

    // First-order sections K... of the filter list in series over a piece of
    // channel c, in place, held in locals (korAmpFirstOrderHeld: their own
    // steps, bit for bit).
    template <int... K>
    [[gnu::always_inline]] inline void sectionsOver(std::integer_sequence<int, K...>, T* x, int32_t n, int c) {
        constexpr int k[] = {K...};
        korAmpFirstOrderHeld<T> s[sizeof...(K)];
        for (size_t j = 0; j < sizeof...(K); ++j) s[j].take(filters[k[j]], c);
        korAmpEach(x, n, [&s](T v) {
            for (auto& f : s) v = f.step(v);
            return v;
        });
        for (size_t j = 0; j < sizeof...(K); ++j) s[j].storeTo(filters[k[j]], c);
    }
    // The input stage and the first triode (in double, held over the piece,
    // korcTube35Plain) over a piece of channel c, in place; Flush: the input
    // stage's output flushed before the triode. A triode whose cathode and
    // tracking sections are silent steps without them.
    template <bool Flush>
    [[gnu::always_inline]] inline void inputOver(T* x, int32_t n, int c) {
        korcTube35Plain<double, B> first(tubeV1a, c);
        if (first.muted())
            inputWith<Flush, true>(first, x, n, c);
        else
            inputWith<Flush, false>(first, x, n, c);
        first.store();
    }
    // Its pass on the held triode, Muted: its cathode and tracking sections
    // known silent (korcTube35Plain::muted; an unbypassed cathode).
    template <bool Flush, bool Muted>
    [[gnu::always_inline]] inline void inputWith(korcTube35Plain<double, B>& first, T* x, int32_t n, int c) {
        korAmpEach(x, n, [&](T v) {
            T in = signalIO.tickInput(v, c);
            if constexpr (Flush) in = korFlush(in);
            return static_cast<T>(first.template tick<Muted>(static_cast<double>(in)));
        });
    }

    // OnPrepare's common part, before the model's fixed sections: supply,
    // signal stage, the six valve stages, transformer, tone stack, and the
    // feedback loop (its states cleared, its section a 200 Hz high pass at
    // the loop's level).
    void prepareStages() {
        korM19Record& r = this->record();
        const T fs = this->rate();
        supply.setStruct(fs, &r.supply);
        signalIO.prepare(fs, &r.signal);
        this->seedStage(tubeV1a, 0);
        this->seedStage(tubeV1b, 1);
        this->seedStage(tubeV2a, 2);
        this->seedStage(ltpPositive, 3);
        this->seedStage(ltpNegative, 4);
        this->seedStage(output, 5);
        const float f = static_cast<float>(this->getSampleRate());
        tubeV1a.setup(f, &r.tube[0]);
        tubeV1b.setup(f, &r.tube[1]);
        tubeV2a.setup(f, &r.tube[2]);
        ltpPositive.setup(f, &r.tube[3]);
        ltpNegative.setup(f, &r.tube[4]);
        output.setup(f, &r.tube[5]);
        transformer.prepare(fs, &r.transformer, r.tube[5].configuration == 3, 0.1f);
        tonestack.setStruct(fs, &r.tonestack);

        feedback[0] = feedback[1] = T(0);
        double s = static_cast<double>(output.getOutputScale());
        if (s == 0.0 || !std::isfinite(s)) s = 1.0;
        const double amount = (-1.0 / s) * Traits::kFeedbackNumerator / 10.0 * static_cast<double>(korStored(r.feedback));
        feedbackCoefficient = std::isfinite(amount) ? static_cast<T>(amount) : T(0);
        filters[FeedbackFilter].setHighPass(fs, T(200), T(0.5));
        filters[FeedbackFilter].setLevel(feedbackCoefficient);
    }

    // Every stored control through the module's own setters, the output
    // level too: a stored level plays from the first block on, not only once
    // its knob moves.
    void replayStoredControls() {
        this->replayControls({kM19IdVoicing, kM19IdRhythmVoicing, kM19IdPath, kM19IdDrive, kM19IdRhythm, 244, 245, 246,
                              kM19IdMaster, 248});
    }

    // The feedback tap of channel c through the loop's section (a loop value
    // that is no longer finite, from a damaged record, is dropped).
    inline void feedbackStep(int c) {
        const T fb = filters[FeedbackFilter].tickFirstOrder(feedback[c], c);
        feedback[c] = std::fabs(fb) < T(1e30) ? fb : T(0);
    }
    // The transformer's output made safe the same way.
    static inline T finiteOr0(T w) { return std::fabs(w) < T(1e30) ? w : T(0); }

    // The master position (0..1) as the model's curves take it.
    float masterPosition() const { return 0.1f * korStored(this->record().powerAmpDrive); }

    // Samples at 48 kHz between two steps of the master's moves.
    static constexpr int32_t kMasterStepSamples = 16;

private:
    // The master row's hook: the model's gain, then the glide to it over
    // the samples to the next step (at rest, a jump).
    void onMasterMoved(int32_t id) {
        this->self().onMaster(id);
        masterGlide.set(masterGain, this->controlsMove(), this->controlStepSamples(kM19IdMaster));
    }
    void onTone(int32_t id) {
        const T v = T(this->usedFloat(id));
        if (id == kM19IdBass || id == 244) tonestack.setBass(v);
        else if (id == kM19IdMid || id == 245) tonestack.setMid(v);
        else tonestack.setTreble(v);
    }
    void onOutput(int32_t) { outputGain = Traits::kOutputLevel.template gain<T>(this->record().outputLevelDb); }
    void onPath(int32_t) {
        rhythmPath = this->record().rhythmPath == KOR_TRUE;
        this->self().onVoicing(kM19IdPath);
    }
    void onVoicingSwitch(int32_t) {
        tonestack.bSwitch = this->record().voicing == KOR_TRUE;
        tonestack.recompute();
        this->self().onVoicing(kM19IdVoicing);
    }
};
