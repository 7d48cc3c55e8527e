// amp_m11: a two-channel high-gain valve amplifier. A shared input triode
// (computed in double in both instances) feeds either the lead channel (a
// shelf and a gain section, the small-cap second triode, oversampled) or the
// rhythm channel (crunch and bright voicing, a gain-pot network, the
// large-cap second triode); four more triodes between fixed voicing
// sections, the passive tone stack with the channel's post pot, a triode
// driving the long-tailed-pair phase inverter, a push-pull 6L6 output stage
// on a sagging four-node supply, the output transformer and a
// negative-feedback loop through the presence and resonance network follow.
#include <array>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korM11Amp.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcPresence.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PlainStep.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {
using S = korAmpSection;
using Dz = korAmpDesign;
using namespace korM11Id;

// The filter sections, by index into the module's array.
enum Filter : int32_t {
    kInputShelf, kV1aShelf, kV1aHighPass, kShelf19300, kShelf2, kShelf100, kHighPass20, kRhythmShelfC,
    kLeadShelf800, kShelf2700, kShelf620, kLeadShelf1500, kLeadShelf40, kRhythmShelfA, kBrightShelfA,
    kBrightShelfB, kBrightShelfC, kRhythmShelfB, kLeadGainPot, kLowPass2000, kFilterCount
};

constexpr S kFixedSections[] = {
    {kInputShelf, Dz::HighShelf, 10000.0f, -3.0f, -0.25f},
    {kShelf19300, Dz::LowShelf, 19300.0f, -23.3f},
    {kShelf2, Dz::LowShelf, 2.0f, 23.3f},
    {kShelf2700, Dz::HighShelf, 2700.0f, -1.5f, -1.05f},
    {kShelf620, Dz::HighShelf, 620.0f, 0.9f},
    {kShelf100, Dz::HighShelf, 100.0f, -8.0f},  // linear level set apart
    {kHighPass20, Dz::HighPass, 20.0f, 0.0f, -0.6f},
};
constexpr S kLeadVoicing[] = {
    {kV1aShelf, Dz::LowShelf, 10500.0f, -1.0f},
    {kV1aHighPass, Dz::HighPass, 7.0f},
    {kLeadShelf800, Dz::HighShelf, 800.0f, -1.2f, 0.2f},
    {kLeadShelf1500, Dz::LowShelf, 1500.0f, 0.7f},
    {kLeadShelf40, Dz::LowShelf, 40.0f, -3.5f},
};
constexpr S kRhythmVoicing[] = {
    {kV1aHighPass, Dz::HighPass, 7.0f},
    {kV1aShelf, Dz::LowShelf, 8200.0f, -0.9f},
};
constexpr S kCrunchOn[] = {
    {kRhythmShelfA, Dz::LowShelf, 210.0f, -5.5f},
    {kRhythmShelfB, Dz::HighShelf, 2070.0f, -3.8f, -7.15f},
    {kRhythmShelfC, Dz::HighShelf, 280.0f, 0.4f},
};
constexpr S kCrunchOff[] = {
    {kRhythmShelfA, Dz::LowShelf, 1700.0f, -3.4f},
    {kRhythmShelfB, Dz::LowShelf, 211.0f, -2.0f, -22.7f},
    {kRhythmShelfC, Dz::HighShelf, 20.0f, -12.2f, 8.0f},
};
constexpr S kBrightOn[] = {
    {kBrightShelfA, Dz::HighShelf, 750.0f, 7.0f, -1.0f},
    {kBrightShelfB, Dz::HighShelf, 10500.0f, 19.5f},
    {kBrightShelfC, Dz::LowShelf, 70.0f, 1.0f},
};
constexpr S kBrightOff[] = {{kBrightShelfA, Dz::Flat}, {kBrightShelfB, Dz::Flat}, {kBrightShelfC, Dz::Flat}};

// The lead gain section over R = 10 x 0.05^(2 (1 - knob / 10)): a low shelf
// at 200 Hz whose gain and level follow R.
constexpr korTablePair kLeadGainDb[] = {{0, -24}, {1, -22}, {2.5f, -15.5f}, {5, -11}, {7.5f, -8.2f}, {10, -6}};
constexpr korTablePair kLeadGainLevel[] = {{0, 0}, {1, 1}, {10, 1}};

// The post pots: 1 MOhm logarithmic, the lower leg loaded by 2.2 MOhm.
inline double postRatio(float knob) {
    const double t = korAmpTaper(knob, static_cast<double>(0.15f));
    double r = t * 1000000.0;
    r = r > 0.0 ? 1.0 / (1.0 / r + static_cast<double>(4.5454544e-7f)) : 1.0;
    return r / ((1.0 - t) * 1000000.0 + r);
}

// 1.059464 and 0.943873: +-0.5 dB in the 8.656 convention.
constexpr double kUp = 1.059464, kDown = 0.943873;

enum Stage : int32_t {
    kV1a, kV1bSmall, kV1bLarge, kV2a, kV2b, kV5b, kV5a, kV3a, kLtpPositive, kLtpNegative, kOutputStage, kSupply,
    kSignal,
};
#define KOR_M11(field) static_cast<int32_t>(offsetof(korM11Record, field))
constexpr int32_t kPre(int32_t n) { return KOR_M11(preValves) + n * static_cast<int32_t>(sizeof(korcTubeSettings)); }
constexpr int32_t kValve(int32_t n) { return KOR_M11(valves) + n * static_cast<int32_t>(sizeof(korcTubeSettings)); }
constexpr int32_t kTone(size_t field) { return KOR_M11(tonestack) + static_cast<int32_t>(field); }
}  // namespace

struct amp_m11_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m11";
    static constexpr const char* kPanel = "amp_m11_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m11");
    using Record = korM11Record;
    static void writeDefaults(Record& r) { korM11WriteAmpDefaults(r); }

    static constexpr korAmpTweakKind kTube = korAmpTweakKind::Tube;
    static constexpr korAmpTweakKind kPicture = korAmpTweakKind::Picture;
    static constexpr const char* kArrow = "tweak_arrow_right.png";
    static constexpr korAmpTweak kTweaks[] = {
        {kTube, kPre(0), kV1a, "Input stage (V1A)", "", 1},
        {kTube, kPre(1), kV1bSmall, "Triode (V1B, small cap)", "", 0},
        {kTube, kPre(2), kV1bLarge, "Triode (V1B, large cap)", "", 1},
        {kTube, kValve(0), kV2a, "Triode (V2A)", "", 1},
        {kTube, kValve(1), kV2b, "Triode (V2B)", "", 1},
        {kTube, kValve(2), kV5b, "Triode (V5B)", "", 1},
        {kTube, kValve(3), kV5a, "Triode (V5A)", "", 1},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {korAmpTweakKind::Tonestack, KOR_M11(tonestack), -1, "Tonestack", "", 1},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {kTube, kValve(4), kV3a, "Triode (V3A)", "", 1},
        {kTube, kValve(5), kLtpPositive, "LTP (Positive input)", "", 0},
        {kTube, kValve(6), kLtpNegative, "LTP (Negative input)", "", 1},
        {kTube, kValve(7), kOutputStage, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, KOR_M11(supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_M11(transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, KOR_M11(feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_M11(signal), kSignal, "", "", 0},
    };
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 38.0, .finalFactor = 3.17};
};

template <typename T, int B>
class amp_m11 : public korAmp<amp_m11<T, B>, amp_m11_traits, T, B> {
    using Base = korAmp<amp_m11<T, B>, amp_m11_traits, T, B>;
    using C = korFrame::Control<amp_m11>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = kPad, .kind = K::Switch, .field = KOR_M11(inputPad), .apply = &amp_m11::onPad},
            {.id = kLeadPost, .kind = K::Float, .field = KOR_M11(leadPost), .apply = &amp_m11::onPost},
            {.id = kLeadGain, .kind = K::Float, .field = KOR_M11(leadGain), .apply = &amp_m11::onLeadGain},
            {.id = kRhythmGain, .kind = K::Float, .field = KOR_M11(rhythmGain), .apply = &amp_m11::onRhythmGain},
            {.id = kRhythm, .kind = K::Switch, .field = KOR_M11(rhythmChannel), .apply = &amp_m11::onChannel},
            {.id = kBright, .kind = K::Switch, .field = KOR_M11(bright), .apply = &amp_m11::onVoicing},
            {.id = kCrunch, .kind = K::Switch, .field = KOR_M11(crunch), .apply = &amp_m11::onVoicing},
            {.id = kBass, .kind = K::Float, .field = kTone(offsetof(korcTonestackSettings, bass)),
             .apply = &amp_m11::onTone, .alias = 1},
            {.id = kMid, .kind = K::Float, .field = kTone(offsetof(korcTonestackSettings, mid)),
             .apply = &amp_m11::onTone, .alias = 2},
            {.id = kTreble, .kind = K::Float, .field = kTone(offsetof(korcTonestackSettings, treble)),
             .apply = &amp_m11::onTone, .alias = 3},
            {.id = kPresence, .kind = K::Float, .field = KOR_M11(presence), .apply = &amp_m11::onPresence},
            {.id = kOutputAlias, .kind = K::Float, .field = KOR_M11(outputLevelDb), .apply = &amp_m11::onOutput,
             .alias = kOutput, .smooth = korSmooth::Decibel},
            {.id = kRhythmPost, .kind = K::Float, .field = KOR_M11(rhythmPost), .apply = &amp_m11::onPost},
            {.id = kResonance, .kind = K::Float, .field = KOR_M11(resonance), .apply = &amp_m11::onPresence},
        };
        return k;
    }

    void onPrepare() {
        korM11Record& r = this->record();
        const T fs = this->rate();
        supply.setStruct(fs, &r.supply);
        signalIO.prepare(fs, &r.signal);
        const float share = static_cast<float>(supply.getDirectShare());
        for (korcTubeSettings* t : valveRecords()) t->secondSupplyFactor = share;

        const float f = static_cast<float>(this->getSampleRate());
        this->seedStage(tubeV1a, 0);
        korcTube3<T, B>* stages[] = {&tubeV1bSmall, &tubeV1bLarge, &tubeV2a, &tubeV2b, &tubeV5b,
                                     &tubeV5a, &tubeV3a, &ltpPositive, &ltpNegative, &output};
        for (size_t i = 0; i < std::size(stages); ++i) this->seedStage(*stages[i], i + 1);
        tubeV1a.setup(f, &r.preValves[0]);
        tubeV1bSmall.setup(f, &r.preValves[1]);
        tubeV1bLarge.setup(f, &r.preValves[2]);
        tubeV2b.setup(f, &r.valves[1]);
        tubeV3a.setup(f, &r.valves[4]);
        tubeV5b.setup(f, &r.valves[2]);
        tubeV5a.setup(f, &r.valves[3]);
        tubeV2a.setup(f, &r.valves[0]);
        ltpPositive.setup(f, &r.valves[5]);
        ltpNegative.setup(f, &r.valves[6]);
        ltpPositive.setPartner(&ltpNegative, T(16000));
        output.setup(f, &r.valves[7]);

        korAmpDesignSection(filters[kLowPass2000], fs, Dz::LowPass, 2000.0f, 0.0f, -2.4f);
        tonestack.setStruct(fs, &r.tonestack);
        transformer.prepare(fs, &r.transformer, false, static_cast<float>(supply.getInfluence()));

        double p = static_cast<double>(output.getOutputScale()) *
                   (static_cast<double>(ltpPositive.getOutputScale()) + static_cast<double>(ltpNegative.getOutputScale()));
        if (p == 0.0 || !std::isfinite(p)) p = 1.0;
        const double amount = (1.0 / p) * static_cast<double>(0.9f) * static_cast<double>(4.02f) * 0.65 *
                              static_cast<double>(korStored(r.feedback));
        feedbackGain = std::isfinite(amount) ? static_cast<T>(amount) : T(0);
        feedback[0] = feedback[1] = T(0);

        rhythmGainPot.setup(fs, T(1000000), T(1.8000000101547897e-10), T(korStored(r.rhythmGain) * 0.1f), T(-1),
                            false, 0);
        korAmpApplySections<T, B>(filters, fs, kFixedSections);
        filters[kShelf100].setLevel(T(0.07021276652812958));

        presence.sampleRate = fs;
        presence.r1 = T(4700);
        presence.r2 = T(39000);
        presence.presencePot = T(10000);
        presence.c1 = T(1.33e-7f);
        presence.resonancePot = T(1000000);
        presence.c2 = T(1e-8f);
        presence.presenceKnob = T(0);
        presence.resonanceKnob = T(0);

        this->replayControls({kPresence, kResonance, kOutputAlias, kPad, kLeadGain, kRhythmGain, kLeadPost,
                              kRhythmPost, kRhythm});
        setupVoicing();
    }

    // The path splits at the second triode (each sample's front runs beside
    // the previous sample's rest, processPiece): the input triode and the
    // channel's voicing up to it read no supply and nothing feeds back into
    // them; from the second triode on every stage reads the sagging supply and
    // runs sample by sample in its loop.
    //
    // The input triode and the selected channel's voicing before its second triode.
    inline T front(T x, int c) {
        korcGenfilter<T, B>* F = filters;
        T a = signalIO.tickInput(x, c) * inputGain;
        a = F[kInputShelf].tickFirstOrder(a, c);
        a = static_cast<T>(tubeV1a.tick(static_cast<double>(a), c));
        a = F[kV1aShelf].tickFirstOrder(F[kV1aHighPass].tickFirstOrder(T(1.1f) * a, c), c);
        if (rhythmSelected) {
            for (int32_t i : {kRhythmShelfA, kRhythmShelfB, kRhythmShelfC, kBrightShelfA, kBrightShelfB, kBrightShelfC})
                a = F[i].tickFirstOrder(a, c);
            a = rhythmGainPot.tickFirstOrderMix(a, c);
        } else {
            a = F[kLeadGainPot].tickFirstOrder(F[kLeadShelf800].tickFirstOrder(a, c), c);
        }
        return korFlush(a);
    }

    // A piece of channel c in place, each sample's front beside the previous
    // sample's rest. The single-precision engine holds the valve stages of
    // the loop and the output pair on the channel over the piece
    // (korcTube3::PlainHeld, OversampledHeld, PushPullHeld) and runs the loop
    // in its body built for AVX2 where the processor has it
    // (korcWithAvx2Bodies): the same values bit for bit. The 64-bit engine
    // steps the stages themselves.
    void processPiece(T* x, int32_t n, int c) {
        const auto run = [&](auto& v1bLarge, auto& v1bSmall, auto& v2a, auto& v2b, auto& v5b, auto& v5a, auto& v3a,
                             auto& pair, auto* lanes, auto wide) {
            korFrontBesideEach(
                x, n, [&](T v) { return front(v, c); },
                [&](T a) {
                    return afterFrontOn<decltype(wide)::value>(a, c, v1bLarge, v1bSmall, v2a, v2b, v5b, v5a, v3a,
                                                               pair, lanes);
                });
        };
        if constexpr (std::is_same_v<T, float>) {
            // The phase inverter's two halves side by side where the lanes
            // take them (korPhaseInverterLanes).
            korPhaseInverterLanes inverter;
            korRunInverterLanes(inverter, ltpPositive, c, [&](auto* lanes) {
                korcWithAvx2Bodies([&](auto wide) {
                    constexpr bool kWide = decltype(wide)::value;
                    using Plain = typename korcTube3<T, B>::PlainHeld;
                    using Oversampled = typename korcTube3<T, B>::OversampledHeld;
                    Plain v1bLarge(tubeV1bLarge, c), v5a(tubeV5a, c), v3a(tubeV3a, c);
                    Oversampled v1bSmall(tubeV1bSmall, c), v2a(tubeV2a, c), v2b(tubeV2b, c), v5b(tubeV5b, c);
                    typename korcTube3<T, B>::PushPullHeld pair(output, c);
                    auto&& large = korcStepsInlineOn<kWide>(v1bLarge);
                    auto&& fifthA = korcStepsInlineOn<kWide>(v5a);
                    auto&& thirdA = korcStepsInlineOn<kWide>(v3a);
                    auto&& out = korcStepsInlineOn<kWide>(pair);
                    run(large, v1bSmall, v2a, v2b, v5b, fifthA, thirdA, out, lanes, wide);
                });
            });
        } else {
            run(tubeV1bLarge, tubeV1bSmall, tubeV2a, tubeV2b, tubeV5b, tubeV5a, tubeV3a, output,
                static_cast<void*>(nullptr), std::false_type{});
        }
    }

    // The rest of the path for one value of the front, the loop's valve
    // stages and the output pair stepped through the given steps (the stages
    // themselves or holders on them for channel c; Wide: in the body built
    // for AVX2).
    template <bool Wide, typename V1bL, typename V1bS, typename V2a, typename V2b, typename V5b, typename V5a,
              typename V3a, typename Out, typename Lanes>
    [[gnu::always_inline]] inline T afterFrontOn(T a, int c, V1bL& v1bLarge, V1bS& v1bSmall, V2a& v2a, V2b& v2b,
                                                 V5b& v5b, V5a& v5a, V3a& v3a, Out& out, Lanes* lanes) {
        korcGenfilter<T, B>* F = filters;
        const T s0 = supply.getTapLevel(0, c);
        const T s1 = supply.getTapLevel(1, c);
        const T s2 = supply.getTapLevel(2, c);
        const T s3 = supply.getTapLevel(3, c);
        if (rhythmSelected) a = v1bLarge.tick(a, s3, c);
        else a = v1bSmall.template tickOversampledOn<Wide>(a, s3, c);
        a = a * channelGain * T(kUp);
        if (!rhythmSelected) a = korAmpSeries(a, c, F[kLeadShelf1500], F[kLeadShelf40]);
        a = v2a.template tickOversampledOn<Wide>(korFlush(a), s3, c);
        a = korAmpSeries(a, c, F[kLowPass2000]) * T(kDown);
        a = v2b.template tickOversampledOn<Wide>(korFlush(a), s2, c) * T(kUp);
        a = v5b.template tickOversampledOn<Wide>(korFlush(a), s2, c);
        // Plain steps here: the 2 Hz shelf's 23 dB of low boost holds a large
        // slow level that the carried form would round with the signal (the
        // float engine measures further from the 64-bit one so).
        for (int32_t i : {kShelf19300, kShelf2, kShelf2700, kShelf620}) a = F[i].tickFirstOrder(a, c);
        a = v5a.tick(a, s2, c);
        a = korAmpSeries(a, c, F[kShelf100]);
        a = korAmpTonestack(tonestack, a, c) * (rhythmSelected ? rhythmPost : leadPost);
        a = korAmpSeries(a, c, F[kHighPass20]);
        a = v3a.tick(a, s2, c) * T(kUp);
        const T fb = presence.tick(feedback[c], c);
        feedback[c] = fb;
        T p = T(0), n = T(0);
        if constexpr (std::is_same_v<Lanes, void>)
            ltpPositive.tickPhaseInverter(korFlush(a), fb, &p, &n, s1, c);
        else
            lanes->tick(korFlush(a), fb, s1, &p, &n);
        const T o = korFlush(out.tickPushPull(p, n, s0, c) * T(0.25));
        supply.tick(o, c);
        T y = transformer.tick(o, c, s0, &feedback[c]);
        // A loop value that is no longer finite (a damaged record) is dropped.
        const T loop = feedback[c] * feedbackGain;
        feedback[c] = std::fabs(loop) < T(1e30) ? korFlush(loop) : T(0);
        if (!(std::fabs(y) < T(1e30))) y = T(0);
        return signalIO.tickOutput(korFlush(y), c);
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1a: return korTweakLive(tubeV1a);
            case kV1bSmall: return korTweakLive(tubeV1bSmall);
            case kV1bLarge: return korTweakLive(tubeV1bLarge);
            case kV2a: return korTweakLive(tubeV2a);
            case kV2b: return korTweakLive(tubeV2b);
            case kV5b: return korTweakLive(tubeV5b);
            case kV5a: return korTweakLive(tubeV5a);
            case kV3a: return korTweakLive(tubeV3a);
            case kLtpPositive: return korTweakLive(ltpPositive);
            case kLtpNegative: return korTweakLive(ltpNegative);
            case kOutputStage: return korTweakLive(output);
            case kSupply: return korTweakLive(supply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(feedbackGain); }
    double ampValue(std::string_view name) const override {
        if (name == "hash:lead")
            return korAmpStateHash(tubeV1bSmall, filters[kLeadShelf800], filters[kLeadGainPot],
                                   filters[kLeadShelf1500], filters[kLeadShelf40]);
        if (name == "hash:rhythm")
            return korAmpStateHash(tubeV1bLarge, filters[kRhythmShelfA], filters[kRhythmShelfB],
                                   filters[kRhythmShelfC], filters[kBrightShelfA], filters[kBrightShelfB],
                                   filters[kBrightShelfC], rhythmGainPot);
        if (name == "feedback0") return static_cast<double>(feedback[0]);
        if (name == "inputGain") return static_cast<double>(inputGain);
        if (name == "channelGain") return static_cast<double>(channelGain);
        if (name == "leadPost") return static_cast<double>(leadPost);
        if (name == "rhythmPost") return static_cast<double>(rhythmPost);
        if (name == "rhythmSelected") return rhythmSelected ? 1.0 : 0.0;
        if (name == "leadSelected") return leadSelected ? 1.0 : 0.0;
        if (name == "rhythmMix") return static_cast<double>(rhythmGainPot.mix);
        if (name == "presenceKnob") return static_cast<double>(presence.presenceKnob);
        if (name == "resonanceKnob") return static_cast<double>(presence.resonanceKnob);
        if (name == "bass") return static_cast<double>(tonestack.settings.bass);
        if (name == "treble") return static_cast<double>(tonestack.settings.treble);
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    korcPowerSupply<T, B> supply;
    T inputGain = T(0.5);
    korAmpTube35<T, B, true> tubeV1a;  // computed in double in both instances
    korcTube3<T, B> tubeV1bSmall, tubeV1bLarge;
    bool leadSelected = true;
    T channelGain = T(1);
    korcTube3<T, B> tubeV2a, tubeV2b, tubeV5b, tubeV5a, tubeV3a, ltpPositive, ltpNegative, output;
    korcGenfilter<T, B> filters[kFilterCount];
    korcSignalSplit<T, B> rhythmGainPot;
    korcTonestack<T, B> tonestack;
    T leadPost = T(1), rhythmPost = T(1);
    bool rhythmSelected = false;
    T outputGain = T(0);
    korcTransformer<T, B> transformer;
    T feedback[2] = {T(0), T(0)};
    T feedbackGain = T(0);
    korcPresence<T, B> presence;

private:
    std::array<korcTubeSettings*, 11> valveRecords() {
        korM11Record& r = this->record();
        return {&r.preValves[0], &r.preValves[1], &r.preValves[2], &r.valves[0], &r.valves[1], &r.valves[2],
                &r.valves[3],    &r.valves[4],    &r.valves[5],    &r.valves[6], &r.valves[7]};
    }

    void onPad(int32_t) { inputGain = this->record().inputPad == KOR_TRUE ? T(0.5) : T(1); }
    void onTone(int32_t id) { korAmpToneKnob(tonestack, id, T(this->usedFloat(id))); }
    void onPost(int32_t id) {
        const T v = static_cast<T>(postRatio(this->usedFloat(id)));
        (id == kLeadPost ? leadPost : rhythmPost) = v;
    }
    void onOutput(int32_t) { outputGain = amp_m11_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    void onLeadGain(int32_t id) {
        const float R = static_cast<float>(10.0 * korAmpTaper(this->usedFloat(id), static_cast<double>(0.05f)));
        korcGenfilter<T, B>& g = filters[kLeadGainPot];
        g.setType(2);
        g.setSampleRate(this->rate());
        g.setFrequency(T(200));
        g.setGain(T(korAmpCurve{kLeadGainDb}.at(R)));
        g.setLevel(T(korAmpCurve{kLeadGainLevel}.at(R)));
    }
    void onRhythmGain(int32_t id) {
        const double position = 10.0 * korAmpTaper(this->usedFloat(id), static_cast<double>(0.05f)) *
                                static_cast<double>(0.1f);
        rhythmGainPot.setMix(static_cast<T>(position));
    }
    void onChannel(int32_t) {
        korM11Record& r = this->record();
        rhythmSelected = r.rhythmChannel == KOR_TRUE;
        leadSelected = !rhythmSelected;
        // The tone stack keeps the active channel's post knob (as stored).
        r.tonestack.spare2 = rhythmSelected ? r.rhythmPost : r.leadPost;
        setupVoicing();
    }
    void onVoicing(int32_t) { setupVoicing(); }
    void onPresence(int32_t id) {
        const T v = T(this->usedFloat(id));
        (id == kPresence ? presence.presenceKnob : presence.resonanceKnob) = v;
        presence.recompute();
    }

    // The sections and the gain of the playing channel; bright and crunch act
    // in the rhythm channel only (the other channel's sections keep their
    // last design).
    void setupVoicing() {
        const korM11Record& r = this->record();
        const T fs = this->rate();
        if (r.rhythmChannel != KOR_TRUE) {
            channelGain = T(std::exp(-0.3465804159641266));
            korAmpApplySections<T, B>(filters, fs, kLeadVoicing);
            filters[kLeadShelf1500].setLevelDb(T(-0.45));
            return;
        }
        channelGain = T(std::exp(-1.2939001321792603));
        korAmpApplySections<T, B>(filters, fs, kRhythmVoicing);
        korAmpApplySections<T, B>(filters, fs, r.crunch == KOR_TRUE ? std::span<const S>(kCrunchOn)
                                                                    : std::span<const S>(kCrunchOff));
        korAmpApplySections<T, B>(filters, fs, r.bright == KOR_TRUE ? std::span<const S>(kBrightOn)
                                                                    : std::span<const S>(kBrightOff));
    }
};

#undef KOR_M11
KOR_MODULE_REGISTER(amp_m11);
