// amp_01: a valve amplifier whose preamp runs three paths side by side from
// one voicing section: a clean path (GAIN1, a one-pole high pass), a diode
// clipper between its filters (GAIN2 sets the level and the corner of its
// input low pass) and two triodes in series (GAIN3 sets the corner of their
// input low pass and the level between them). The merge adds the three with
// the squared blend knobs (the diode path at six times its weight) into the
// tone stack, the power-amp drive and a push-pull EL84 stage on a sagging
// supply (recharged, then drained by the stage's current, sample by
// sample), the "Character" low shelf, a fixed mid cut, the output
// transformer and the signal stage.
//
// The knob-dependent designs (the two corners, the mid cut's depth) use the
// knob held to 0..10; the stored value stays as it was set.
#include <immintrin.h>

#include <cmath>
#include <cstddef>
#include <string_view>
#include <type_traits>
#include <utility>

#include "modules/amp/korA01Record.h"
#include "modules/amp/korM13PlainStages.h"
#include "modules/amp/korAmpBiquadPair.h"
#include "modules/amp/korAmpBiquadQuad.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korToneStackLanes.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcDiode.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PlainStep.h"
#include "primitives/korModeling/korcTube3PushPull.h"
#include "primitives/korModeling/korcTube3Trio.h"

namespace {

constexpr int32_t kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdDrive = 23, kIdOutput = 28, kIdGain1 = 106,
                  kIdGain2 = 107, kIdGain3 = 108, kIdBlend1 = 122, kIdBlend2 = 123, kIdBlend3 = 124;

// Filter sections by name.
enum Filter : int32_t {
    kInputFilter, kDiodeHighPass, kDiodeLowPass, kDiodeOutputFilter, kMidCut, kCleanHighPass, kDiodeInputHighPass,
    kCharacter, kDiodeInputLowPass, kTubeInputLowPass,
    kFilterCount
};
// The diode path's sections, whose memories are flushed after every block.
constexpr Filter kDiodePath[] = {kDiodeInputHighPass, kDiodeInputLowPass, kDiodeHighPass, kDiodeLowPass,
                                 kDiodeOutputFilter};

enum Stage : int32_t { kStage1, kStage2, kPowerStage, kSupply, kSignal, kCharacterLive };
}  // namespace

// The single-precision engine's diode and valve input low passes and the
// diode path's high and low pass as the lanes of one step, their sums in one
// AVX vector: lane 0 the diode input low pass, lane 1 the valve input low
// pass, lanes 2 and 3 the diode path's high pass and low pass, one and two
// samples behind lane 0, on korAmpBiquadQuad's step.
KOR_AVX_BEGIN
namespace {
struct korA01Sections : korAmpBiquadQuad {
    using korAmpBiquadQuad::korAmpBiquadQuad;
    // A piece of n >= 2 samples: front(i) returns sample i's inputs of the
    // two input low passes (diode, valve); d[i] becomes the diode path's
    // low pass output, v[i] the valve input low pass output.
    template <typename Front>
    [[gnu::noinline]] void run(float* d, float* v, int32_t n, Front&& front) {
        float from0 = 0.0f, from2 = 0.0f;  // lanes 0 and 2's outputs of the step before
        auto at = [&]<int Live>(int32_t i) {
            const std::pair<float, float> in = front(i);
            const __m128 y = step<Live>(_mm_setr_ps(in.first, in.second, from0, from2));
            v[i] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 1));
            if constexpr ((Live & 8) != 0) d[i - 2] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 3));
            if constexpr ((Live & 4) != 0) from2 = _mm_cvtss_f32(_mm_movehl_ps(y, y));
            from0 = _mm_cvtss_f32(y);
        };
        at.template operator()<3>(0);
        at.template operator()<7>(1);
        for (int32_t i = 2; i < n; ++i) at.template operator()<15>(i);
        __m128 y = step<12>(_mm_setr_ps(0.0f, 0.0f, from0, from2));
        d[n - 2] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 3));
        from2 = _mm_cvtss_f32(_mm_movehl_ps(y, y));
        y = step<8>(_mm_setr_ps(0.0f, 0.0f, 0.0f, from2));
        d[n - 1] = _mm_cvtss_f32(_mm_shuffle_ps(y, y, 3));
    }
};
}  // namespace
KOR_AVX_END

namespace {
// What the chained supply loop knows for the piece: the second stage's
// usual shape (korA01Chain::usual) and the pair's passing sections
// (korA01Chain::passes).
template <bool Usual, bool Passes>
struct korA01Shape {
    static constexpr bool usual = Usual, passes = Passes;
};

// The single-precision engine's chain from the supply's taps to the power
// stage's output for one sample: the second preamp stage (its plain step),
// the merge, the tone stack and the push-pull power pair (its antiphase
// step), in one step: out of line in the baseline body, so that the
// supply's loop saves and restores what it holds around one call a sample
// instead of two, inlined in the body built for AVX2. Both stages run on copies
// of the channel's sections, settings-only terms and bias shift held here
// over the piece, written back by store(): the second stage as amp_m13's
// plain stages (korM13PlainStage, its sections' shape decided for the
// piece), the pair's inputs and output section knowing from the start
// whether they pass; the values are the stages' tick and tickPushPull's to
// the bit. Only for a second stage that korM13PlainStage holds and an
// antiphase pair (`fits`).
struct korA01Chain {
    using Tube = korcTube3<float, 0>;
    using Q = korcPushPull::PieceBiquad<float>;
    using Plain = korM13PlainStage<0>;

    static bool fits(const Tube& second, const Tube& power, int k) {
        return Plain::holds(second, k) && power.configuration == 2;
    }
    korA01Chain(Tube& second, Tube& power, int k)
        : power(power),
          k(k & 1),
          plain(second, this->k),
          pair(decltype(pair)::held(power, this->k)),
          offset0(power.wide.offsetFromLow[0][this->k]),
          offset1(power.wide.offsetFromLow[1][this->k]),
          invStep(power.wide.invStep) {}
    korA01Chain(const korA01Chain&) = delete;
    korA01Chain& operator=(const korA01Chain&) = delete;

    // Whether the second stage takes the usual shape (korM13PlainStage::usual):
    // the steps' Usual.
    bool usual() const { return plain.usual(); }
    // Whether the pair's two inputs and its output section all pass their
    // input for the whole piece (PieceBiquad::passing): the steps' Passes.
    // Then the steps leave those sections alone, and passed() gives them
    // the piece's last two inputs afterwards.
    bool passes() const { return pair.a.passing && pair.a2.passing && pair.b.passing; }

    // The second stage on input x at weight w2, the merge clean + blend * its
    // output (into merge), the tone stack's step `tone`, the drive and the
    // pair on the drive and its inverse at weight w1: the pair's output.
    // The baseline body calls it out of line (step); the body built for AVX2
    // (korcWithAvx2Bodies) has it inlined (stepIn with Wide), so that the
    // supply's loop keeps its levels and the pair's output in registers
    // instead of saving them around a call.
    // With Passes (passes()), the step also puts the pair's drive into
    // *drove, for passed().
    template <bool Usual, bool Passes, typename Tone>
    [[gnu::noinline]] float step(float x, float w2, float w1, float clean, float blend, float drive, Tone& tone,
                                 float& merge, float* drove) {
        return stepIn<Usual, false, Passes>(x, w2, w1, clean, blend, drive, tone, merge, drove);
    }
    template <bool Usual, bool Wide, bool Passes, typename Tone>
    [[gnu::always_inline]] float stepIn(float x, float w2, float w1, float clean, float blend, float drive, Tone& tone,
                                        float& merge, float* drove) {
        using korcTubeCommon::safeInput;
        using korcTubeCommon::safeWeight;
        const float p = plain.template tick<Usual, Wide>(x, korM13StageWeight(w2));
        merge = clean + blend * p;
        const float t = tone(merge);
        const float v = t * drive * 0.1f;
        // safeInput(-v) is -safeInput(v) but where that is 0 (v zero,
        // subnormal or NaN), where it is +0: one test instead of a second
        // flush and range test on the drive.
        const float a = safeInput(v), w = safeWeight(w1);
        float b = -a;
        if (__builtin_expect(a == 0.0f, 0)) b = 0.0f;
        if constexpr (Passes) {
            // antiphaseStep with its input and output sections passing.
            *drove = v;
            const float m = korcPushPull::antiphaseBlend(power.transferTables, offset0, offset1, invStep, a, b, w,
                                                         1.0f - w);
            return -pair.coupling.tickFirstOrder(pair.top.tickBiquadInputLast(m, k), k);
        } else {
            return korcPushPull::antiphaseStep(pair, power.transferTables, offset0, offset1, invStep, a, b, w,
                                               1.0f - w, k);
        }
    }
    // After n >= 2 samples of Passes steps: the passing sections' last two
    // inputs, from the drives the steps put out (drove) and the pair's
    // outputs y (the output section's input negated).
    void passed(const float* drove, const float* y, int32_t n) {
        using korcTubeCommon::safeInput;
        pair.a.in1 = safeInput(drove[n - 1]);
        pair.a.in2 = safeInput(drove[n - 2]);
        pair.a2.in1 = safeInput(-drove[n - 1]);
        pair.a2.in2 = safeInput(-drove[n - 2]);
        pair.b.in1 = -y[n - 1];
        pair.b.in2 = -y[n - 2];
    }
    void store() {
        plain.store();
        pair.storeTo(power, k);
    }

    Tube& power;
    const int k;
    Plain plain;
    korcPushPull::AntiphaseSections<Q, korcTubeCommon::ChannelBiquad<float>, korcTubeCommon::ChannelFirstOrder<float>>
        pair;
    const double offset0, offset1, invStep;
};
}  // namespace

namespace {

#define KOR_A01(field) static_cast<int32_t>(offsetof(korA01Record, field))

// A filter slot: frequency, gain, Q, level, kind (the reserved tail kept).
void writeFilter(korcSignalIOBand& slot, float hz, float dB, float q, float levelDb, int32_t kind) {
    slot.filter.frequency = hz;
    slot.filter.gain = dB;
    slot.filter.Q = q;
    slot.filter.levelDb = levelDb;
    slot.filter.kind = kind;
}

// A knob as a design takes it: sanitised, held to 0..10.
float designKnob(float stored) { return korHeld(stored, 0.0f, 10.0f); }
// The corners that GAIN2 and GAIN3 give their paths' input low passes.
float diodeCorner(float knob) { return (10.0f - designKnob(knob)) * 400.0f + 2200.0f; }
float tubeCorner(float knob) { return (10.0f - designKnob(knob)) * 300.0f + 2500.0f; }
}  // namespace

struct amp_01_traits : korAmpTraits {
    static constexpr const char* kName = "amp_01";
    static constexpr const char* kPanel = "amp_01_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_01");
    using Record = korA01Record;

    // The fields the defaults name, in this order; nothing is cleared first.
    static void writeDefaults(Record& r) {
        korWriteSignalDefaults(r.signal, 1.0f);
        r.gain1 = 10.0f;
        r.gain2 = 5.0f;
        r.gain3 = 10.0f;
        r.blend1 = 3.0f;
        r.blend2 = 3.0f;
        r.blend3 = 3.0f;
        r.drive = 5.0f;
        r.outputLevelDb = 0.0f;
        korcDiodeSettings::setDefaults(4, &r.diode);
        writeFilter(r.inputFilter, 1820.0f, 18.0f, 0.4f, -12.0f, 1);
        writeFilter(r.diodeHighPass, 150.0f, 0.0f, 0.5f, 0.0f, 5);
        writeFilter(r.diodeLowPass, 1800.0f, 0.0f, 0.5f, 0.0f, 4);
        writeFilter(r.diodeOutputFilter, 5500.0f, 0.0f, 0.7f, 0.0f, 4);
        writeFilter(r.midCut, 450.0f, -16.0f, 10.0f, 0.0f, 1);
        writeFilter(r.diodeInputLowPass, 1000.0f, 0.0f, 0.5f, 0.0f, 4);
        writeFilter(r.tubeInputLowPass, 1000.0f, 0.0f, 0.5f, 0.0f, 4);
        r.tonestack.bass = 5.0f;
        r.tonestack.mid = 5.0f;
        r.tonestack.treble = 5.0f;
        r.tonestack.spare1 = 0.0f;
        r.tonestack.circuitId = 0;
        korcTubeSettings::setDefaults35(1, &r.preampStage1);
        korcTubeSettings::setDefaults(1, &r.preampStage2);
        r.preampStage2.clipSoftness = 1.0f;
        r.preampStage2.attenuation = -16.0f;
        korcTubeSettings::setDefaults(8, &r.powerStage);
        // Template 4 ("Diode stiff"): drain 0.02, charge 0.0008, 15 uF, influence 0.1.
        korcPowerSupplySettings::setDefaults(4, &r.supply);
        writeFilter(r.character, 120.0f, 6.0f, 0.3f, -8.0f, 2);
        korcTransformerSettings::setDefaults(5, &r.transformer);
    }

    static constexpr korAmpTweakKind kPicture = korAmpTweakKind::Picture;
    static constexpr const char* kNothing = "tweak_nothing.png";
    static constexpr const char* kArrow = "tweak_arrow_right.png";
    static constexpr korAmpTweak kTweaks[] = {
        {kPicture, -1, -1, nullptr, kNothing, 0},
        {kPicture, -1, -1, nullptr, kNothing, 0},
        {korAmpTweakKind::Tube, KOR_A01(preampStage1), kStage1, "Preamp stage 1", "", 1},
        {kPicture, -1, -1, "Clean", kArrow, 0},
        {kPicture, -1, -1, "Diode clipping circuit", "tweak_diode.png", 0},
        {korAmpTweakKind::Tube, KOR_A01(preampStage2), kStage2, "Preamp stage 2", "", 1},
        {kPicture, -1, -1, "Signal merge", "tweak_add_3b.png", 1},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {korAmpTweakKind::Tonestack, KOR_A01(tonestack), -1, "Tonestack", "", 1},
        {korAmpTweakKind::Tube, KOR_A01(powerStage), kPowerStage, "Poweramp pentode", "", 1},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {.kind = korAmpTweakKind::Genfilter, .field = KOR_A01(character), .stage = kCharacterLive,
         .label = "Character", .columnsAfter = 1, .flag = 1},
        {korAmpTweakKind::PowerSupply, KOR_A01(supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_A01(transformer), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_A01(signal), kSignal, "", "", 0},
    };
    // Unity at +32 dB; the path ends with the factor 0.79.
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 32.0, .finalFactor = 0.79};
};

template <typename T, int B>
class amp_01 : public korAmp<amp_01<T, B>, amp_01_traits, T, B> {
    using Base = korAmp<amp_01<T, B>, amp_01_traits, T, B>;
    using C = korFrame::Control<amp_01>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .field = KOR_A01(tonestack) + 0, .apply = &amp_01::onTone, .alias = 244},
            {.id = kIdMid, .kind = K::Float, .field = KOR_A01(tonestack) + 4, .apply = &amp_01::onTone, .alias = 245},
            {.id = kIdTreble, .kind = K::Float, .field = KOR_A01(tonestack) + 8, .apply = &amp_01::onTone, .alias = 246},
            {.id = kIdGain1, .kind = K::Float, .field = KOR_A01(gain1), .apply = &amp_01::onGain1},
            {.id = kIdGain2, .kind = K::Float, .field = KOR_A01(gain2), .apply = &amp_01::onGain2},
            {.id = kIdGain3, .kind = K::Float, .field = KOR_A01(gain3), .apply = &amp_01::onGain3},
            {.id = kIdOutput, .kind = K::Float, .field = KOR_A01(outputLevelDb), .apply = &amp_01::onOutput, .alias = 248, .smooth = korSmooth::Decibel},
            {.id = kIdDrive, .kind = K::Float, .field = KOR_A01(drive), .apply = &amp_01::onDrive},
            {.id = kIdBlend1, .kind = K::Float, .field = KOR_A01(blend1), .apply = &amp_01::onBlend},
            {.id = kIdBlend2, .kind = K::Float, .field = KOR_A01(blend2), .apply = &amp_01::onBlend},
            {.id = kIdBlend3, .kind = K::Float, .field = KOR_A01(blend3), .apply = &amp_01::onBlend},
        };
        return k;
    }

    void onPrepare() {
        korA01Record& r = this->record();
        const T fs = this->rate();
        signalIO.prepare(fs, &r.signal);
        // The knobs (gains, blends, the two corners into their records).
        this->replayControls({kIdGain1, kIdGain2, kIdGain3, kIdOutput, kIdBlend1, kIdBlend2, kIdBlend3, kIdDrive});
        supply.setStruct(fs, &r.supply);
        const float share = static_cast<float>(supply.getDirectShare());
        r.preampStage1.secondSupplyFactor = share;
        r.preampStage2.secondSupplyFactor = share;
        const float f = static_cast<float>(this->getSampleRate());
        this->seedStage(preampStage1, kStage1);
        this->seedStage(preampStage2, kStage2);
        this->seedStage(powerStage, kPowerStage);
        preampStage1.setup(f, &r.preampStage1);
        preampStage2.setup(f, &r.preampStage2);
        powerStage.setup(f, &r.powerStage);
        // Sections from their records (the mid cut back at its stored depth).
        const struct {
            Filter filter;
            const korcSignalIOBand* slot;
        } fromRecord[] = {{kInputFilter, &r.inputFilter},
                          {kDiodeHighPass, &r.diodeHighPass},
                          {kDiodeLowPass, &r.diodeLowPass},
                          {kDiodeOutputFilter, &r.diodeOutputFilter},
                          {kMidCut, &r.midCut},
                          {kDiodeInputLowPass, &r.diodeInputLowPass},
                          {kTubeInputLowPass, &r.tubeInputLowPass}};
        for (const auto& s : fromRecord) design(s.filter, s.slot->filter);
        // The two one-pole high passes.
        for (auto [k, hz] : {std::pair{kCleanHighPass, 75.0}, {kDiodeInputHighPass, 175.0}}) {
            korcGenfilter<T, B>& s = filters[k];
            s.setSampleRate(fs);
            s.setFrequency(T(hz));
            s.setType(5);
            s.setGain(T(0));
            s.setQ(T(0.5));
        }
        design(kCharacter, r.character.filter);
        transformer.prepare(fs, &r.transformer, r.powerStage.configuration == 3,
                            static_cast<float>(supply.getInfluence()));
        tonestack.setStruct(fs, &r.tonestack);
        diode.setStruct(fs, r.diode, true);
    }

    // The block, then the diode path's memories flushed on both channels.
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        Base::process(buffers, frames, channels);
        for (Filter k : kDiodePath) filters[k].flushState();
    }

    // One sample: a piece of one.
    inline T tick(T x, int k) {
        processPiece(&x, 1, k);
        return x;
    }

    // A piece of channel k in place. The supply's loop runs sample by sample:
    // its taps, the second preamp stage, the merge, the tone stack, the power
    // stage and the drain that its output takes from the reservoir for the
    // next sample. What leads into the loop (the input, the clean and diode
    // paths, the valve path up to the second stage) and what follows it (the
    // character and mid-cut sections, the transformer, the signal stage)
    // depends on nothing in it but the reservoir's level, so it runs one
    // stage at a time over the piece, each section held in locals
    // (korcTubeCommon::onChannel). Every stage sees the values it would see
    // sample by sample, in the same order.
    [[gnu::flatten]] void processPiece(T* x, int32_t n, int k) {
        using korcTubeCommon::ChannelBiquad;
        using korcTubeCommon::ChannelFirstOrder;
        using korcTubeCommon::onChannel;
        T clean[korAmpPiece], diodePath[korAmpPiece], valve[korAmpPiece], reservoir[korAmpPiece];
        T drove[korAmpPiece];  // the pair's drives in the chained supply loop
        auto biquadOver = [&](Filter f, T* v) {
            onChannel<ChannelBiquad>(filters[f], k,
                                     [&](auto& s) { korAmpEach(v, n, [&](T a) { return s.tickBiquad(a, k); }); });
        };
        auto pairOver = [&](Filter a, Filter b, auto run) { korAmpOnPair(filters[a], filters[b], k, run); };
        const T cg = cleanGain, dg = diodeGain, cb = cleanBlend, db = diodeBlend;
        // The clipper, its output filter and the merge's clean and diode
        // parts of sample i: diodeAt keeps the merge's part in clean[i];
        // diodeNext leaves clean[i] as it was (the chained supply loop takes
        // the part from the return alone).
        auto diodeFrom = [&](auto& out, int32_t i, T clipped) {
            const T d = out.tickBiquad(clipped, k);
            diodePath[i] = d;
            return cb * clean[i] + T(3) * db * (T(2) * d);
        };
        auto diodeNext = [&](auto& out, int32_t i) { return diodeFrom(out, i, diode.lookupSymmetric(diodePath[i], k)); };
        auto diodeAt = [&](auto& out, int32_t i) { return clean[i] = diodeNext(out, i); };
        // The single-precision engine's supply loop as one chain (korA01Chain).
        bool chained = false;
        if constexpr (std::is_same_v<T, float>) chained = n >= 2 && korA01Chain::fits(preampStage2, powerStage, k);
        if constexpr (std::is_same_v<T, float>) {
            // In the single-precision engine the stages that take one sample
            // each in turn share a loop, so that the recursions of the
            // sections beside each other overlap: the input stage and filter,
            // the clean and diode paths' high passes and the two input low
            // passes side by side (korAmpBiquadPair); then the diode path's
            // high and low pass; then the clipper, its output filter and the
            // merge's clean and diode parts (in the supply's loop, a sample
            // ahead, where that runs as one chain). On a processor with AVX the
            // two input low passes and the diode path's high and low pass
            // are the four lanes of one step in the first loop
            // (korA01Sections), the same values. The first valve stage runs
            // in the supply's loop.
            onChannel<ChannelBiquad>(filters[kInputFilter], k, [&](auto& in) {
                onChannel<ChannelFirstOrder>(filters[kCleanHighPass], k, [&](auto& ch) {
                    onChannel<ChannelFirstOrder>(filters[kDiodeInputHighPass], k, [&](auto& dh) {
                        auto front = [&](int32_t i) {
                            const T a = in.tickBiquad(signalIO.tickInput(x[i], k), k);
                            clean[i] = ch.tickFirstOrder(cg * a, k);
                            return std::pair<T, T>(dh.tickFirstOrder(dg * a, k), a);
                        };
                        if (n >= 2 && korcTube3Trio::oneVector) {
                            korcGenfilter<T, B>* const f[4] = {&filters[kDiodeInputLowPass], &filters[kTubeInputLowPass],
                                                               &filters[kDiodeHighPass], &filters[kDiodeLowPass]};
                            korA01Sections q(f, k);
                            q.run(diodePath, valve, n, front);
                            q.storeTo(f, k);
                            return;
                        }
                        pairOver(kDiodeInputLowPass, kTubeInputLowPass, [&](korAmpBiquadPair& q) {
                            for (int32_t i = 0; i < n; ++i) {
                                const std::pair<T, T> u = front(i);
                                const __m128 y = q.step(korAmpBiquadPair::pair(u.first, u.second));
                                diodePath[i] = korAmpBiquadPair::low(y);
                                valve[i] = korAmpBiquadPair::high(y);
                            }
                        });
                        pairOver(kDiodeHighPass, kDiodeLowPass, [&](korAmpBiquadPair& q) { q.after(diodePath, n); });
                    });
                });
            });
            if (!chained)
                onChannel<ChannelBiquad>(filters[kDiodeOutputFilter], k, [&](auto& out) {
                    for (int32_t i = 0; i < n; ++i) diodeAt(out, i);
                });
        } else {
            korAmpEach(x, n, [&](T a) { return signalIO.tickInput(a, k); });
            biquadOver(kInputFilter, x);
            // Clean path.
            onChannel<ChannelFirstOrder>(filters[kCleanHighPass], k, [&](auto& s) {
                for (int32_t i = 0; i < n; ++i) clean[i] = s.tickFirstOrder(cg * x[i], k);
            });
            // Diode path.
            onChannel<ChannelFirstOrder>(filters[kDiodeInputHighPass], k, [&](auto& s) {
                for (int32_t i = 0; i < n; ++i) diodePath[i] = s.tickFirstOrder(dg * x[i], k);
            });
            for (int32_t i = 0; i < n; ++i) valve[i] = x[i];
            // The diode path's input low pass beside the valve path's, then
            // its high and low pass.
            biquadOver(kDiodeInputLowPass, diodePath);
            biquadOver(kTubeInputLowPass, valve);
            biquadOver(kDiodeHighPass, diodePath);
            biquadOver(kDiodeLowPass, diodePath);
            korAmpEach(diodePath, n, [&](T a) { return diode.lookupSymmetric(a, k); });
            biquadOver(kDiodeOutputFilter, diodePath);
            // Valve path up to the second stage.
            korAmpEach(valve, n, [&](T a) { return static_cast<T>(preampStage1.tick(static_cast<double>(a), k)); });
            // The merge's clean and diode parts (the diode path at six times
            // its weight), summed first as in the whole merge.
            for (int32_t i = 0; i < n; ++i) clean[i] = cb * clean[i] + T(3) * db * (T(2) * diodePath[i]);
        }
        // The supply's loop, the supply's channel held in locals (its Piece)
        // and, in the single-precision engine, a parallel tone stack of one
        // to four stages on its lanes (korToneStackLanes).
        const T tg = tubeGain, tb = tubeBlend, drive = driveGain;
        T m = T(0), o = T(0);
        typename korcPowerSupply<T, B>::Piece held(supply, k);
        // Samples begin..end; `between(i)` runs in sample i between the
        // merge and the tone stack.
        auto loop = [&](auto&& tone, auto&& between, int32_t begin, int32_t end) {
            for (int32_t i = begin; i < end; ++i) {
                reservoir[i] = held.reservoir();
                const T s1 = held.stageOutput(1);
                const T s2 = held.stageOutput(2);
                const T p = preampStage2.tick(tg * valve[i], s2, k);
                m = clean[i] + tb * p;
                between(i);
                const T t = tone(m);
                const T v = t * drive * T(0.1);
                o = powerStage.tickPushPull(v, -v, s1, k);
                held.recharge();
                held.drain(o);
                x[i] = o;
            }
        };
        auto stack = [&](T a) { return tonestack.tick(a, k); };
        if constexpr (std::is_same_v<T, float>) {
            // In the single-precision engine the first valve stage runs in
            // this loop, a sample ahead: its recursion does not wait for the
            // supply's, so it overlaps the tone stack and the power stage,
            // which wait for each sample's merge. A parallel tone stack of
            // one to four stages runs on its lanes (korToneStackLanes).
            auto first = [&](int32_t i) { valve[i] = static_cast<T>(preampStage1.tick(static_cast<double>(valve[i]), k)); };
            // The first stage's step in its two halves (tickFront and
            // tickBack), the second for a sample after the first.
            auto firstFront = [&](double a) { return preampStage1.tickFront(a, k); };
            auto firstBack = [&](double dy) { return static_cast<T>(preampStage1.tickBack(dy, k)); };
            auto ahead = [&](int32_t i) { first(i + 1); };
            first(0);
            if (chained) {
                // The chain from the taps to the pair in one step a sample
                // (korA01Chain), the clipper's (with its output filter and
                // the merge's clean and diode parts) sample ahead before the
                // taps (its table read for the sample after that beside it)
                // and the first stage's after the step (its second half
                // for the sample ahead, its first half for the sample after
                // that, neither waiting on the other): they wait for
                // nothing in the chain, so they run while it waits for its
                // own sums (the clipper ahead of the taps, where the chain
                // waits for the last drain, is the faster order). The supply
                // is held in the loop's own copy of its Piece and the pair's
                // output in a local, both written back after the loop, and
                // the sample ahead's clean part and first-stage output go
                // to the next sample in locals: what one sample hands to
                // the next (the drained level, the output the drain takes,
                // the chain's inputs) then stays in registers instead of
                // going through memory between them. The second stage's
                // shape is picked once for the piece. A piece of
                // one sample steps the stages themselves: holding their
                // channels would cost it more than it saves.
                korA01Chain chain(preampStage2, powerStage, k);
                const bool usual = chain.usual();
                onChannel<ChannelBiquad>(filters[kDiodeOutputFilter], k, [&](auto& out) {
                    diodeAt(out, 0);
                    korToneStackLanes::withStackStep(tonestack, k, [&](auto&& tone) {
                        korcWithAvx2Bodies([&](auto wide) {
                            auto run = [&](auto shape) {
                                constexpr bool Usual = decltype(shape)::usual;
                                constexpr bool Passes = decltype(shape)::passes;
                                typename korcPowerSupply<T, B>::Piece h = held;  // written back below
                                T y = T(0);
                                const T g = tg, bl = tb, dr = drive;
                                T cleanNext = clean[0], valveNext = valve[0];
                                double firstNext = n >= 2 ? firstFront(static_cast<double>(valve[1])) : 0.0;
                                T clippedNext = n >= 2 ? diode.lookupSymmetric(diodePath[1], k) : T(0);
                                T merged = T(0);  // the merge, written back to m after the loop
                                for (int32_t i = 0; i < n; ++i) {
                                    const T cl = cleanNext, in = g * valveNext;
                                    if (i + 1 < n) {
                                        cleanNext = diodeFrom(out, i + 1, clippedNext);
                                        if (i + 2 < n) clippedNext = diode.lookupSymmetric(diodePath[i + 2], k);
                                    }
                                    reservoir[i] = h.reservoir();
                                    const T s1 = h.stageOutput(1);
                                    const T s2 = h.stageOutput(2);
                                    if constexpr (wide)
                                        y = chain.stepIn<Usual, true, Passes>(in, s2, s1, cl, bl, dr, tone, merged, &drove[i]);
                                    else
                                        y = chain.step<Usual, Passes>(in, s2, s1, cl, bl, dr, tone, merged, &drove[i]);
                                    if (i + 1 < n) {
                                        valveNext = firstBack(firstNext);
                                        if (i + 2 < n) firstNext = firstFront(static_cast<double>(valve[i + 2]));
                                    }
                                    h.recharge();
                                    h.drain(y);
                                    x[i] = y;
                                }
                                o = y;
                                m = merged;
                                h.storeTo(supply, k);
                                if constexpr (Passes) chain.passed(drove, x, n);
                            };
                            const bool passes = chain.passes();
                            if (usual && passes)
                                run(korA01Shape<true, true>{});
                            else if (usual)
                                run(korA01Shape<true, false>{});
                            else if (passes)
                                run(korA01Shape<false, true>{});
                            else
                                run(korA01Shape<false, false>{});
                        });
                    });
                });
                chain.store();
            } else {
                auto both = [&](auto&& tone) {
                    loop(tone, ahead, 0, n - 1);
                    loop(tone, [](int32_t) {}, n - 1, n);
                };
                korToneStackLanes::withStackStep(tonestack, k, both);
            }
        } else {
            loop(stack, [](int32_t) {}, 0, n);
        }
        if (!chained) held.storeTo(supply, k);  // the chained loop wrote back its own copy
        lastDiode[k] = diodePath[n - 1];
        lastMerge[k] = m;
        lastPower[k] = o;
        // After the loop.
        auto finish = [&](int32_t i, T y) { x[i] = signalIO.tickOutput(transformer.tick(y, k, reservoir[i], nullptr), k); };
        if constexpr (std::is_same_v<T, float>) {
            // The character section, then the mid cut a sample behind it (as
            // korAmpBiquadPair::after steps them), each output going on
            // through the transformer and the signal stage in the same loop,
            // a sample behind the mid cut: the transformer's input is then
            // ready when its sample starts, so that its sums do not wait in
            // the scheduler for the pair's (which would keep the pair's
            // next samples from being taken in). The transformer's channel
            // is held over the piece (its Held) where it can be and the
            // signal stage has no output band; there its core and secondary
            // section (Held::back) run a sample behind its primary section
            // and flux (Held::front), which then do not wait for them.
            auto after = [&](auto&& finish) {
                pairOver(kCharacter, kMidCut, [&](korAmpBiquadPair& q) {
                    T from = korAmpBiquadPair::low(q.stepOne<0>(korAmpBiquadPair::pair(x[0], 0.0f)));
                    if (n >= 2) {
                        __m128 y = q.step(korAmpBiquadPair::pair(x[1], from));
                        T behind = korAmpBiquadPair::high(y);  // the mid cut's output of sample i - 2
                        from = korAmpBiquadPair::low(y);
                        for (int32_t i = 2; i < n; ++i) {
                            y = q.step(korAmpBiquadPair::pair(x[i], from));
                            finish(i - 2, behind);
                            behind = korAmpBiquadPair::high(y);
                            from = korAmpBiquadPair::low(y);
                        }
                        finish(n - 2, behind);
                    }
                    finish(n - 1, korAmpBiquadPair::high(q.stepOne<1>(korAmpBiquadPair::pair(0.0f, from))));
                });
            };
            using Core = typename korcTransformer<T, B>::Held;
            if (Core::holds(transformer) && signalIO.outputFlat()) {
                Core core(transformer, k);
                typename Core::Fed fed{};
                after([&](int32_t i, T y) {
                    const typename Core::Fed f = core.front(y, reservoir[i]);
                    if (i > 0) x[i - 1] = core.back(fed);
                    fed = f;
                });
                x[n - 1] = core.back(fed);
                core.store();
            } else {
                after(finish);
            }
        } else {
            biquadOver(kCharacter, x);
            biquadOver(kMidCut, x);
            for (int32_t i = 0; i < n; ++i) finish(i, x[i]);
        }
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kStage1: return korTweakLive(preampStage1);
            case kStage2: return korTweakLive(preampStage2);
            case kPowerStage: return korTweakLive(powerStage);
            case kSupply: return korTweakLive(supply);
            case kSignal: return korTweakLive(signalIO);
            case kCharacterLive: return korTweakLive(filters[kCharacter]);
            default: return nullptr;
        }
    }
    korAmpTube35<T, B, true>& firstStage() { return preampStage1; }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return 0.0; }
    double ampValue(std::string_view name) const override {
        if (name == "cleanGain") return static_cast<double>(cleanGain);
        if (name == "diodeGain") return static_cast<double>(diodeGain);
        if (name == "tubeGain") return static_cast<double>(tubeGain);
        if (name == "driveGain") return static_cast<double>(driveGain);
        if (name == "cleanBlend") return static_cast<double>(cleanBlend);
        if (name == "diodeBlend") return static_cast<double>(diodeBlend);
        if (name == "tubeBlend") return static_cast<double>(tubeBlend);
        if (name == "merge0") return static_cast<double>(lastMerge[0]);
        if (name == "diode0") return static_cast<double>(lastDiode[0]);
        if (name == "power0") return static_cast<double>(lastPower[0]);
        if (name == "supply0") return static_cast<double>(supply.levels[0][0]);
        if (name == "supply1") return static_cast<double>(supply.levels[0][1]);
        if (name == "bass") return static_cast<double>(tonestack.settings.bass);
        if (name == "diodeSubnormals") {
            int n = 0;
            for (Filter f : kDiodePath) {
                const korcGenfilter<T, B>& s = filters[f];
                for (int c = 0; c < 2; ++c)
                    for (T v : {s.x1[c], s.x2[c], s.y1[c], s.y2[c]}) n += korFlushTiny(v) != v ? 1 : 0;
            }
            return n;
        }
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    korcGenfilter<T, B> filters[kFilterCount];
    korcTonestack<T, B> tonestack;
    korcDiode<T, B> diode;
    korAmpTube35<T, B, true> preampStage1;  // computed in double in both instances
    korcTube3<T, B> preampStage2, powerStage;
    korcPowerSupply<T, B> supply;
    korcTransformer<T, B> transformer;
    T cleanGain = T(0), diodeGain = T(0), tubeGain = T(0);
    T outputGain = T(0), driveGain = T(0);
    T cleanBlend = T(0), diodeBlend = T(0), tubeBlend = T(0);
    // The last sample's merge, diode-path output and power-stage output
    // (read-outs).
    T lastMerge[2] = {T(0), T(0)};
    T lastDiode[2] = {T(0), T(0)};
    T lastPower[2] = {T(0), T(0)};

private:
    void design(Filter k, const korcFilterSettings& s) {
        filters[k].setSampleRate(this->rate());
        filters[k].setStruct(korHeldFilter(s));
    }
    float used(int32_t id) { return this->usedFloat(id); }
    // Every knob but the tone and output re-applies the output level.
    void reapplyOutput() { this->setParameterFloat(kIdOutput, used(kIdOutput)); }

    void onTone(int32_t id) { korAmpToneKnob<T, B>(tonestack, id, T(used(id))); }
    void onGain1(int32_t id) {
        cleanGain = T(10) * T(used(id));
        reapplyOutput();
    }
    void onGain2(int32_t id) {
        korA01Record& r = this->record();
        diodeGain = T(10) * T(used(id));
        r.diodeInputLowPass.filter.frequency = diodeCorner(r.gain2);
        filters[kDiodeInputLowPass].setFrequency(T(r.diodeInputLowPass.filter.frequency));
        reapplyOutput();
    }
    void onGain3(int32_t id) {
        korA01Record& r = this->record();
        tubeGain = T(0.1) * T(used(id));
        r.tubeInputLowPass.filter.frequency = tubeCorner(r.gain3);
        filters[kTubeInputLowPass].setFrequency(T(r.tubeInputLowPass.filter.frequency));
        filters[kMidCut].setGain(T(-designKnob(r.gain3)));
        reapplyOutput();
    }
    void onOutput(int32_t) { outputGain = amp_01_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    void onDrive(int32_t id) {
        driveGain = korLevelToGain<T>(T(used(id)) + T(32));
        reapplyOutput();
    }
    void onBlend(int32_t id) {
        const T w = T(0.1) * T(used(id));
        (id == kIdBlend1 ? cleanBlend : id == kIdBlend2 ? diodeBlend : tubeBlend) = w * w;
        reapplyOutput();
    }
};

KOR_MODULE_REGISTER(amp_01);
