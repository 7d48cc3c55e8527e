// amp_07: a two-channel valve amplifier with five voicing modes (OR normal,
// clean and modern: modes 0..2; RED normal and vintage: modes 3..4). Four
// preamp triodes (the first computed in double in both instances, the clean
// mode with its own first, second and fourth stage) with voicing sections and
// a gain network per channel, a tone stack per channel, the power-amp drive,
// a long-tailed-pair phase inverter, push-pull output valves on a sagging
// supply, the output transformer and a negative-feedback loop (through the
// presence network in modes 0..2) follow. The mode's switch row routes the
// chain; stages a mode does not use keep their state for when it returns.
//
// The voicing sections, the RED presence shelf and the valve circuits have no
// measured values of their own here: the sections are flat and the valves
// keep their type's defaults, so the modes differ by routing only.
#include <cmath>
#include <cstddef>

#include "modules/amp/korAmp07Record.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/power/korPhaseInverterLanes.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PlainStep.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {
constexpr int32_t kIdBass = 244, kIdMid = 245, kIdTreble = 246, kIdDrive = 23, kIdGain = 106, kIdPresence = 199,
                  kIdOutput = 248;
// Mode ids: 180..183 select modes 0..3, 198 mode 4.
constexpr int32_t kModeIds[5] = {180, 181, 182, 183, 198};
constexpr int32_t kModes = 5;

// The switch row of each mode (the bytes the chain reads).
struct Switches {
    bool presenceShelf, secondNormal, firstNormal, gainOr, tonestackOr, fourthNormal, cleanDrive, feedback,
        doubleFeedback, presenceInLoop;
};
constexpr Switches kSwitches[kModes] = {
    {false, true, true, true, true, true, false, true, false, true},    // 0 OR normal
    {false, false, false, true, true, false, true, true, true, true},   // 1 OR clean
    {false, true, true, true, true, true, false, false, false, true},   // 2 OR modern
    {true, true, true, false, false, true, false, false, false, false}, // 3 RED normal
    {true, true, true, false, false, true, false, true, false, false},  // 4 RED vintage
};

enum Stage : int32_t {
    kFirst, kFirstClean, kSecond, kSecondClean, kThird, kFourth, kFourthClean, kLtpPositive, kLtpNegative,
    kOutputStage, kSupply, kSignal,
};
#define KOR_07(field) static_cast<int32_t>(offsetof(korAmp07Record, field))
constexpr int32_t kPre(int32_t n) { return KOR_07(preValves) + n * static_cast<int32_t>(sizeof(korcTubeSettings)); }
constexpr int32_t kToneField(bool orChannel, int32_t id) {
    const int32_t base = orChannel ? KOR_07(tonestackOr) : KOR_07(tonestackRed);
    return base + static_cast<int32_t>(id == kIdBass || id == 1   ? offsetof(korcTonestackSettings, bass)
                                       : id == kIdMid || id == 2 ? offsetof(korcTonestackSettings, mid)
                                                                 : offsetof(korcTonestackSettings, treble));
}
// A stored knob as a pot position: sanitised, / 10, held to 0..1.
inline float potPosition(float knob) { return korPotLinear(korStored(knob)); }
}  // namespace

struct amp_07_traits : korAmpTraits {
    static constexpr const char* kName = "amp_07";
    static constexpr const char* kPanel = "amp_07_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_07");
    using Record = korAmp07Record;

    static void writeDefaults(Record& r) {
        r.gainRed = 5.0f;
        r.gainOr = 5.0f;
        korcTubeSettings::setDefaults35(1, &r.preValves[0]);
        korcTubeSettings::setDefaults35(1, &r.preValves[1]);
        for (int i = 2; i < 7; ++i) korcTubeSettings::setDefaults(1, &r.preValves[i]);
        for (korcTonestackSettings* t : {&r.tonestackOr, &r.tonestackRed}) {
            t->bass = 5.0f;
            t->mid = 5.0f;
            t->treble = 5.0f;
        }
        r.tonestackOr.circuitId = 5;
        r.tonestackRed.circuitId = 6;
        r.presenceOr = 5.0f;
        r.presenceRed = 5.0f;
        r.driveOr = 5.0f;
        r.driveRed = 5.0f;
        r.mode = 2;
        korcTubeSettings::setDefaults(1, &r.ltpPositive);
        korcTubeSettings::setDefaults(1, &r.ltpNegative);
        korcTubeSettings::setDefaults(10, &r.output);  // a push-pull pentode pair
        korcPowerSupplySettings::setDefaults(4, &r.supply);
        r.outputLevelDb = 0.0f;
        korcTransformerSettings::setDefaults(5, &r.transformer);
        r.feedback = 1.0f;
        korcSignalIO<float, 0>::getDefaultSettings(r.signal);
    }

    static constexpr korAmpTweakKind kTube = korAmpTweakKind::Tube;
    static constexpr korAmpTweak kTweaks[] = {
        {kTube, kPre(0), kFirst, "First stage", "", 0},
        {kTube, kPre(1), kFirstClean, "First stage (clean)", "", 1},
        {kTube, kPre(2), kSecond, "Second stage", "", 0},
        {kTube, kPre(3), kSecondClean, "Second stage (clean)", "", 1},
        {kTube, kPre(4), kThird, "Third stage", "", 1},
        {kTube, kPre(5), kFourth, "Fourth stage", "", 0},
        {kTube, kPre(6), kFourthClean, "Fourth stage (clean)", "", 1},
        {korAmpTweakKind::Tonestack, KOR_07(tonestackOr), -1, "Tonestack (OR)", "", 0},
        {korAmpTweakKind::Tonestack, KOR_07(tonestackRed), -1, "Tonestack (RED)", "", 1},
        {kTube, KOR_07(ltpPositive), kLtpPositive, "LTP (Positive input)", "", 0},
        {kTube, KOR_07(ltpNegative), kLtpNegative, "LTP (Negative input)", "", 1},
        {kTube, KOR_07(output), kOutputStage, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, KOR_07(supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_07(transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, KOR_07(feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_07(signal), kSignal, "", "", 0},
    };
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 55.0, .finalFactor = 4.0};
};

template <typename T, int B>
class amp_07 : public korAmp<amp_07<T, B>, amp_07_traits, T, B> {
    using Base = korAmp<amp_07<T, B>, amp_07_traits, T, B>;
    using C = korFrame::Control<amp_07>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        constexpr int32_t (amp_07::*ch)(int32_t) const = &amp_07::channelField;
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .apply = &amp_07::onTone, .alias = 1, .locate = ch},
            {.id = kIdMid, .kind = K::Float, .apply = &amp_07::onTone, .alias = 2, .locate = ch},
            {.id = kIdTreble, .kind = K::Float, .apply = &amp_07::onTone, .alias = 3, .locate = ch},
            {.id = kIdDrive, .kind = K::Float, .apply = &amp_07::onDrive, .locate = ch},
            {.id = kIdGain, .kind = K::Float, .apply = &amp_07::onGain, .locate = ch},
            {.id = kIdPresence, .kind = K::Float, .apply = &amp_07::onPresence, .alias = 247, .locate = ch},
            {.id = kIdOutput, .kind = K::Float, .field = KOR_07(outputLevelDb), .apply = &amp_07::onOutput,
             .alias = 28, .smooth = korSmooth::Decibel},
            {.id = 180, .kind = K::Command, .command = &amp_07::onMode, .getter = &amp_07::getMode},
            {.id = 181, .kind = K::Command, .command = &amp_07::onMode, .getter = &amp_07::getMode},
            {.id = 182, .kind = K::Command, .command = &amp_07::onMode, .getter = &amp_07::getMode},
            {.id = 183, .kind = K::Command, .command = &amp_07::onMode, .getter = &amp_07::getMode},
            {.id = 198, .kind = K::Command, .command = &amp_07::onMode, .getter = &amp_07::getMode},
        };
        return k;
    }

    void onPrepare() {
        korAmp07Record& r = this->record();
        const T fs = this->rate();
        ramp[0] = ramp[1] = T(0);
        signalIO.prepare(fs, &r.signal);
        supply.setStruct(fs, &r.supply);
        drivePotClean.setup(fs, T(1000000), T(82e-12), T(potPosition(r.driveOr)), T(82000), true, 0);
        drivePotOr.setupDefault(fs, T(potPosition(r.driveOr)), true, 0);
        drivePotRed.setupDefault(fs, T(potPosition(r.driveRed)), true, 0);
        gainPotOr.setup(fs, T(1000000), T(1e-9f), T(potPosition(r.gainOr)), T(-1), true, 0);
        gainPotRed.setup(fs, T(1000000), T(1e-9f), T(potPosition(r.gainRed)), T(-1), true, 0);
        onOutput(kIdOutput);
        tonestackOr.setStruct(fs, &r.tonestackOr);
        tonestackRed.setStruct(fs, &r.tonestackRed);
        korAmpToneKnobs(tonestackOr, r.tonestackOr);
        korAmpToneKnobs(tonestackRed, r.tonestackRed);

        const float f = static_cast<float>(this->getSampleRate());
        this->seedStage(firstStage(), 0);
        this->seedStage(firstStageClean, 1);
        korcTube3<T, B>* stages[] = {&secondStage, &secondStageClean, &thirdStage, &fourthStage,
                                     &fourthStageClean, &ltpPositive, &ltpNegative, &powerStage};
        for (size_t i = 0; i < std::size(stages); ++i) this->seedStage(*stages[i], i + 2);
        firstStage().setup(f, &r.preValves[0]);
        firstStageClean.setup(f, &r.preValves[1]);
        for (int i = 0; i < 5; ++i) stages[i]->setup(f, &r.preValves[i + 2]);
        ltpPositive.setup(f, &r.ltpPositive);
        ltpNegative.setup(f, &r.ltpNegative);
        ltpPositive.setPartner(&ltpNegative, T(16000));
        powerStage.setup(f, &r.output);
        transformer.prepare(fs, &r.transformer, false, static_cast<float>(supply.getInfluence()));
        feedback[0] = feedback[1] = T(0);
        presenceNetwork.setup(fs, T(25000), T(1e-7f), T(potPosition(r.presenceOr)), T(4700), false, 1);

        double g = static_cast<double>(powerStage.getOutputScale()) *
                   (static_cast<double>(ltpPositive.getOutputScale()) + static_cast<double>(ltpNegative.getOutputScale()));
        if (g == 0.0 || !std::isfinite(g)) g = 1.0;
        const double amount = 0.9 * 7.5 / g * static_cast<double>(korStored(r.feedback));
        feedbackGain = std::isfinite(amount) ? static_cast<T>(amount) : T(0);
        applyMode();
    }

    // A piece of channel k in place, the same values as sample by sample:
    // the start ramp, the first triode and the voicing up to the second triode
    // (the front) read no supply and nothing feeds back into them; from the
    // second triode on every stage reads the sagging supply and runs sample by
    // sample in its loop. The next sample's front is computed beside each
    // sample of the loop, where the processor overlaps the two. The
    // single-precision engine holds the mode's valve stages in the loop on
    // the channel over the piece (korcTube3::PlainHeld, OversampledHeld,
    // PushPullHeld, the phase inverter's halves side by side in
    // korPhaseInverterLanes once both have latched their start level) and
    // runs the loop in the body built for AVX2 where the processor has it
    // (korcWithAvx2Bodies): the same output bit for bit.
    void processPiece(T* v, int32_t n, int k) {
        korcTube3<T, B>& second = sw.secondNormal ? secondStage : secondStageClean;
        korcTube3<T, B>& fourth = sw.fourthNormal ? fourthStage : fourthStageClean;
        korAmpTonestackLanesHeld<T, B> tone;
        tone.take(sw.tonestackOr ? tonestackOr : tonestackRed, k);
        typename korcPowerSupply<T, B>::Piece power(supply, k);
        T loop = feedback[k];
        if constexpr (std::is_same_v<T, float>) {
            korPhaseInverterLanes lanes;
            korRunInverterLanes(lanes, ltpPositive, k, [&](auto* inverter) {
                korcWithAvx2Bodies<true>([&](auto wide) {
                    constexpr bool kWide = decltype(wide)::value;
                    typename korcTube3<T, B>::PlainHeld secondHeld(second, k);
                    typename korcTube3<T, B>::OversampledHeld thirdHeld(thirdStage, k), fourthHeld(fourth, k);
                    typename korcTube3<T, B>::PushPullHeld pair(powerStage, k);
                    auto&& secondSteps = korcStepsInlineOn<kWide>(secondHeld);
                    auto&& thirdSteps = korcStepsInlineOn<kWide>(thirdHeld);
                    auto&& fourthSteps = korcStepsInlineOn<kWide>(fourthHeld);
                    auto&& pairSteps = korcStepsInlineOn<kWide>(pair);
                    pieceWith<kWide>(v, n, k, secondSteps, thirdSteps, fourthSteps, pairSteps, tone, power,
                                     loop, inverter);
                });
            });
        } else {
            pieceWith<false>(v, n, k, second, thirdStage, fourth, powerStage, tone, power, loop,
                             static_cast<void*>(nullptr));
        }
        feedback[k] = loop;
        power.storeTo(supply, k);
        tone.store();
    }

    // The piece with the loop's stages stepped through the holders (or the
    // stages themselves) passed: the mode's second and fourth stages, the
    // third, the output pair; the oversampled ones through their copies for
    // the AVX2 body where Wide, the mode's tone stack through `tone`
    // (korAmpTonestackLanesHeld, taken for the piece: the carried step of
    // korAmpTonestack, bit for bit), the supply's channel through `power`
    // (korcPowerSupply::Piece: its own steps on copies), the feedback loop's
    // value through `loop` (the piece's copy of feedback[k]), the phase
    // inverter through `inverter` unless Lanes is void.
    template <bool Wide, typename Second, typename Third, typename Fourth, typename Pair, typename Tone,
              typename Supply, typename Lanes>
    [[gnu::always_inline]] inline void pieceWith(T* v, int32_t n, int k, Second& second, Third& third,
                                                 Fourth& fourth, Pair& pair, Tone& tone, Supply& power, T& loop,
                                                 Lanes* inverter) {
        T r = T(0);
        T next = front(v[0], k, r);
        for (int32_t i = 0; i < n; ++i) {
            const T a = next, ramped = r;
            if (i + 1 < n) next = front(v[i + 1], k, r);
            v[i] = afterFront<Wide>(a, k, ramped, second, third, fourth, pair, tone, power, loop, inverter);
        }
    }

    // The start ramp (its value for the sample in r), the input, the first
    // triode and the voicing before the second triode.
    inline T front(T in, int k, T& r) {
        korcGenfilter<T, B>* F = voicing;
        const Switches& s = sw;
        // A sample that is not finite enters as silence: it would otherwise
        // stay in the filter, supply and feedback state until the next prepare.
        T x = std::isfinite(in) ? in : T(0);
        if (ramp[k] < T(1)) ramp[k] += T(0.001);
        r = ramp[k];
        x = signalIO.tickInput(x * r, k);
        x = static_cast<T>((s.firstNormal ? firstStage() : firstStageClean).tick(static_cast<double>(x), k));
        x = F[2].tickFirstOrder(F[1].tickFirstOrder(F[0].tickFirstOrder(x, k), k), k);
        return (s.gainOr ? gainPotOr : gainPotRed).tickFirstOrderMix(x, k);
    }

    template <bool Wide, typename Second, typename Third, typename Fourth, typename Pair, typename Tone,
              typename Supply, typename Lanes>
    [[gnu::always_inline]] inline T afterFront(T x, int k, T r, Second& second, Third& third, Fourth& fourth,
                                               Pair& pair, Tone& tone, Supply& power, T& loop, Lanes* inverter) {
        korcGenfilter<T, B>* F = voicing;
        const Switches& s = sw;
        const T S0 = power.stageOutput(0);
        const T S1 = power.stageOutput(1);
        const T S2 = power.stageOutput(2);
        power.stageOutput(3);
        if (s.secondNormal) x = second.tick(x, S2, k) * T(1.122465) * T(1.029303);
        else x = second.tick(x, S2, k);
        x = korAmpSeries(x, k, F[3]);
        x = third.template tickOversampledOn<Wide>(x, S2, k);
        x = korAmpSeries(x, k, F[4], F[5]);
        x = fourth.template tickOversampledOn<Wide>(korFlushTiny(x), S1, k);
        x = korAmpSeries(x, k, F[6], F[7]);
        x = s.tonestackOr ? tone.step(x, k) : tone.step(x, k) * T(0.15f);
        x = korAmpSeries(x, k, F[8], F[9], F[10], F[11]);
        if (s.presenceShelf) x = korAmpSeries(x, k, presenceFilter);
        if (s.cleanDrive) x = drivePotClean.tickFirstOrderMix(x, k);
        else x *= s.tonestackOr ? drivePotOr.mix : drivePotRed.mix;
        T f = loop;
        if (s.presenceInLoop) {
            f = presenceNetwork.gainA * presenceNetwork.filter.tickFirstOrder(f, k) + presenceNetwork.gainB * f;
            loop = f;
        }
        T a = T(0), b = T(0);
        if constexpr (std::is_same_v<Lanes, void>) ltpPositive.tickPhaseInverter(x, f, &a, &b, S1, k);
        else inverter->tick(x, f, S1, &a, &b);
        a = korAmpSeries(a, k, F[12], F[13]) * T(0.125);
        b = korAmpSeries(b, k, F[14], F[15]) * T(0.125);
        const T p = pair.tickPushPull(a, b, S0, k);
        power.drain(korFlush(T(0.2f) * p));
        power.recharge();
        T y = transformer.tick(p, k, S0, &loop);
        if (s.feedback) {
            const T g = loop * feedbackGain * (s.doubleFeedback ? T(2) : T(1));
            loop = std::fabs(g) < T(1e30) ? korFlush(g) : T(0);
        } else {
            loop = T(0);
        }
        if (!(std::fabs(y) < T(1e30))) y = T(0);
        return signalIO.tickOutput(korFlush(y), k) * r;
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kFirst: return korTweakLive(firstStage());
            case kFirstClean: return korTweakLive(firstStageClean);
            case kSecond: return korTweakLive(secondStage);
            case kSecondClean: return korTweakLive(secondStageClean);
            case kThird: return korTweakLive(thirdStage);
            case kFourth: return korTweakLive(fourthStage);
            case kFourthClean: return korTweakLive(fourthStageClean);
            case kLtpPositive: return korTweakLive(ltpPositive);
            case kLtpNegative: return korTweakLive(ltpNegative);
            case kOutputStage: return korTweakLive(powerStage);
            case kSupply: return korTweakLive(supply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }
    korAmpTube35<T, B, true>& firstStage() { return firstStageNormal; }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(feedbackGain); }
    double ampValue(std::string_view name) const override {
        if (name == "feedback0") return static_cast<double>(feedback[0]);
        if (name == "feedback1") return static_cast<double>(feedback[1]);
        if (name == "ramp0") return static_cast<double>(ramp[0]);
        if (name == "ramp1") return static_cast<double>(ramp[1]);
        if (name == "mode") return static_cast<double>(mode);
        if (name == "gainOrMix") return static_cast<double>(gainPotOr.mix);
        if (name == "gainRedMix") return static_cast<double>(gainPotRed.mix);
        if (name == "driveOr") return static_cast<double>(drivePotOr.mix);
        if (name == "driveRed") return static_cast<double>(drivePotRed.mix);
        if (name == "driveClean") return static_cast<double>(drivePotClean.mix);
        if (name == "presenceA") return static_cast<double>(presenceNetwork.gainA);
        if (name == "orBass") return static_cast<double>(tonestackOr.settings.bass);
        if (name == "redBass") return static_cast<double>(tonestackRed.settings.bass);
        if (name == "hash:clean")
            return korAmpStateHash(firstStageClean, secondStageClean, fourthStageClean, drivePotClean);
        if (name == "hash:normal") return korAmpStateHash(firstStageNormal, secondStage, fourthStage);
        if (name == "hash:red") return korAmpStateHash(gainPotRed, tonestackRed);
        if (name == "hash:or") return korAmpStateHash(gainPotOr, tonestackOr);
        return korAmpFilterValue<T, B>(voicing, name);
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    korcTonestack<T, B> tonestackOr, tonestackRed;
    korAmpTube35<T, B, true> firstStageNormal, firstStageClean;  // computed in double in both instances
    korcTube3<T, B> secondStage, secondStageClean, thirdStage, fourthStage, fourthStageClean;
    korcGenfilter<T, B> voicing[16];
    korcGenfilter<T, B> presenceFilter;
    korcSignalSplit<T, B> gainPotOr, gainPotRed, drivePotOr, drivePotClean, drivePotRed;
    korcTube3<T, B> ltpPositive, ltpNegative, powerStage;
    korcSignalSplit<T, B> presenceNetwork;
    Switches sw = kSwitches[2];
    int32_t mode = 2;
    korcPowerSupply<T, B> supply;
    T outputGain = T(0);
    T feedback[2] = {T(0), T(0)};
    T feedbackGain = T(0);
    korcTransformer<T, B> transformer;
    T ramp[2] = {T(0), T(0)};  // fade-in after prepare, one per channel

private:
    bool orChannel() const { return korClampIndex(this->record().mode, kModes) <= 2; }
    // Knobs kept once for modes 0..2 and once for 3..4.
    int32_t channelField(int32_t id) const {
        const bool o = orChannel();
        switch (id) {
            case kIdBass: case 1: case kIdMid: case 2: case kIdTreble: case 3: return kToneField(o, id);
            case kIdDrive: return o ? KOR_07(driveOr) : KOR_07(driveRed);
            case kIdGain: return o ? KOR_07(gainOr) : KOR_07(gainRed);
            case kIdPresence: case 247: return o ? KOR_07(presenceOr) : KOR_07(presenceRed);
            default: return -1;
        }
    }

    void onTone(int32_t id) {
        korAmpToneKnob(orChannel() ? tonestackOr : tonestackRed, id, T(this->usedFloat(id)));
    }
    void onGain(int32_t id) { (orChannel() ? gainPotOr : gainPotRed).setMix(T(potPosition(this->storedFloat(id)))); }
    void onDrive(int32_t id) {
        const T v = T(potPosition(this->storedFloat(id)));
        if (orChannel()) {
            drivePotOr.setMix(v);
            drivePotClean.setMix(v);
        } else {
            drivePotRed.setMix(v);
        }
    }
    void onPresence(int32_t) { applyMode(); }
    void onOutput(int32_t) { outputGain = amp_07_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    // 180..183 and 198 with the bool set select modes 0..4; false changes nothing.
    bool onMode(int32_t id, float, int32_t, bool b) {
        if (!b) return true;
        for (int32_t m = 0; m < kModes; ++m)
            if (kModeIds[m] == id) this->record().mode = m;
        applyMode();
        return true;
    }
    bool getMode(int32_t id, float*, int32_t*, bool* out) {
        if (out) *out = kModeIds[korClampIndex(this->record().mode, kModes)] == id;
        return true;
    }

    // The mode's switch row, its voicing sections (flat) and its presence.
    void applyMode() {
        const korAmp07Record& r = this->record();
        mode = korClampIndex(r.mode, kModes);
        sw = kSwitches[mode];
        for (int i = 0; i < 16; ++i)
            if (i != 7) voicing[i].setFlat(false);
        presenceFilter.setFlat(false);
        if (mode <= 2) presenceNetwork.setMix(T(potPosition(r.presenceOr)));
    }
};

#undef KOR_07
KOR_MODULE_REGISTER(amp_07);
