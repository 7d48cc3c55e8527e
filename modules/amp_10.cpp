// amp_10: a diode-fed two-gain amplifier. V1A (one-table, in double) into
// the first gain pot, V1B with the diode's own feedback mixed into its
// input, the second gain pot with its bright capacitor, a smoothed
// symmetric diode between a drive and a make-up gain, V2A oversampled, tone
// stack circuit 10, then the power section's step: long-tailed pair and
// EL34 push-pull on the supply's first tap, transformer at a quarter, and a
// presence network in the feedback. The diode table is built at prepare.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcDiode.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PlainStep.h"
#include "primitives/korModeling/korcTube3PushPull.h"

struct korAmp10Record {
    float gain1;                          //    0 106
    float gain2;                          //    4 107
    float drive;                          //    8 23
    korcTubeSettings valves[6];           //   12 V1a, V1b, V2a, LTP +, LTP -, output
    float outputLevelDb;                  // 1092 (28, 248)
    korcPowerSupplySettings supply;       // 1096
    korcTransformerSettings transformer;  // 1176
    korcTonestackSettings tonestack;      // 1252 its spare1 is the presence knob (199, 247)
    float feedback;                       // 1400 "Feedback loop (NFB)"
    float diodeHeadroomDb;                // 1404
    float diodeFeedbackDb;                // 1408
    korcSignalIOSettings signal;          // 1412
    uint8_t reserved[120];                // 1656
};
static_assert(sizeof(korAmp10Record) == 1776, "the amp_10 record is 1776 bytes");
static_assert(offsetof(korAmp10Record, valves) == 12 && offsetof(korAmp10Record, outputLevelDb) == 1092);
static_assert(offsetof(korAmp10Record, supply) == 1096 && offsetof(korAmp10Record, transformer) == 1176);
static_assert(offsetof(korAmp10Record, tonestack) == 1252 && offsetof(korAmp10Record, feedback) == 1400);
static_assert(offsetof(korAmp10Record, signal) == 1412 && offsetof(korAmp10Record, reserved) == 1656);

namespace {
enum Stage : int32_t { kV1a, kV1b, kV2a, kLtpPositive, kLtpNegative, kOutput, kSupply, kSignal, kMakeup, kDrive,
                       kDiodeFeedback };
constexpr int32_t kIdGain1 = 106, kIdGain2 = 107, kIdDrive = 23, kIdOutput = 248, kIdPresence = 199;
constexpr int32_t kValve(int32_t n) { return static_cast<int32_t>(offsetof(korAmp10Record, valves) + n * sizeof(korcTubeSettings)); }
constexpr int32_t kTone(int32_t at) { return static_cast<int32_t>(offsetof(korAmp10Record, tonestack)) + at; }

// Pair and push-pull on tap 1, the supply loaded by the push-pull result,
// the transformer fed a quarter of it; feedback 0.9 x 2 x 0.77 / (sA x sOut)
// through the presence network.
constexpr korPowerSectionConfig section10() {
    korPowerSectionConfig c;
    c.front = korPowerFront::PhaseInverter;
    c.frontTap = 1;
    c.partnerHz = 16000.0;
    c.outputScale = 1.0;
    c.outputTap = 1;
    c.transformerScale = 0.25;
    c.singleEndedFromStage = true;
    c.feedback = korPowerFeedback::SplitNetwork;
    c.feedbackNumerator = static_cast<double>(0.9f) * 2.0 * 0.77;
    c.scaleProduct = korPowerScaleProduct::FirstTimesOutput;
    return c;
}
}  // namespace

struct amp_10_traits : korAmpTraits {
    static constexpr const char* kName = "amp_10";
    static constexpr const char* kPanel = "amp_10_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_10");
    using Record = korAmp10Record;

    static void writeDefaults(Record& r) {
        korWriteSignalDefaults(r.signal, 0.125f);
        r.gain1 = 5.0f;
        r.gain2 = 10.0f;
        r.drive = 5.0f;
        r.outputLevelDb = 0.0f;
        r.feedback = 1.0f;
        r.tonestack.bass = 5.0f;
        r.tonestack.mid = 5.0f;
        r.tonestack.treble = 5.0f;
        r.tonestack.spare1 = 5.0f;
        r.tonestack.circuitId = 10;
        korcTubeSettings& a = r.valves[kV1a];
        korcTubeSettings::setDefaults35(1, &a);
        a.vpp = 320.0f;
        a.plateLoad = 100.0f;
        a.clipSoftness = 1.0f;
        a.cathodeResistor = 2.7f;
        a.cathodeCapacitor = 0.68f;
        a.gridResistor = 10.0f;
        a.gridPlateCapacitance += 2.2e-11f;
        a.couplingFrequency = 50.0f;
        a.trebleBoost = 0.5f;
        korcTubeSettings& b = r.valves[kV1b];
        korcTubeSettings::setDefaults(1, &b);
        b.vpp = 320.0f;
        b.plateLoad = 220.0f;
        b.clipSoftness = 0.0f;
        b.cathodeResistor = 1.7f;
        b.unbypassedCathode = KOR_TRUE;
        b.gridResistor = 100.0f;
        b.attenuation = 0.0f;
        korcTubeSettings& c = r.valves[kV2a];
        korcTubeSettings::setDefaults(1, &c);
        c.vpp = 320.0f;
        c.plateLoad = 150.0f;
        c.clipSoftness = 1.0f;
        c.cathodeResistor = 1.5f;
        c.unbypassedCathode = KOR_TRUE;
        c.gridResistor = 27.0f;
        c.gridCathodeCapacitance += 4.7e-11f;
        for (int32_t n : {kLtpPositive, kLtpNegative}) {
            korcTubeSettings& p = r.valves[n];
            korcTubeSettings::setDefaults(1, &p);
            p.vpp = 340.0f;
            p.plateLoad = 100.0f;
            p.clipSoftness = 1.0f;
            p.cathodeResistor = 2.0f;
            p.attenuation = -3.0f;
            p.unbypassedCathode = KOR_TRUE;
            p.gridResistor = 2.0f;
        }
        korcTubeSettings& o = r.valves[kOutput];
        korcTubeSettings::setDefaults(15, &o);
        o.configuration = 2;
        o.character = 5;
        o.vpp = 350.0f;
        o.cathodeResistor = 0.0f;
        o.gridResistor = 2.0f;
        o.unbypassedCathode = KOR_TRUE;
        r.diodeHeadroomDb = -9.0f;
        r.diodeFeedbackDb = -6.0f;
        korcPowerSupplySettings::setDefaults(5, &r.supply);
        r.supply.tapCapacitance = 25.0f;
        korcTransformerSettings& t = r.transformer;
        t.matching = 3;
        t.primaryHighPass = 10.0f;
        t.secondaryLowPass = 12000.0f;
        t.directContribution = 0.05f;
        t.matchingCoefficient = -1.0f;
        t.fluxLeakage = 0.0003f;
    }

    static constexpr korAmpTweak kTweaks[] = {
        {korAmpTweakKind::Tube, kValve(kV1a), kV1a, "Triode", "", 1},
        {korAmpTweakKind::Tube, kValve(kV1b), kV1b, "Triode", "", 1},
        {korAmpTweakKind::Db, offsetof(korAmp10Record, diodeHeadroomDb), kMakeup,
         "Clipping diode headroom. Greater value = less clipping.", "", 1, kDrive, 1},
        {korAmpTweakKind::Picture, -1, -1, "Diode clipping circuit", "tweak_m23diodes.png", 1},
        {korAmpTweakKind::Db, offsetof(korAmp10Record, diodeFeedbackDb), kDiodeFeedback, "Diode negative feedback.",
         "", 1, -1, 1},
        {korAmpTweakKind::Tube, kValve(kV2a), kV2a, "Triode", "", 1},
        {korAmpTweakKind::Tonestack, kTone(0), -1, "Tonestack", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Tube, kValve(kLtpPositive), kLtpPositive, "LTP (Positive input)", "", 0},
        {korAmpTweakKind::Tube, kValve(kLtpNegative), kLtpNegative, "LTP (Negative input)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Tube, kValve(kOutput), kOutput, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, offsetof(korAmp10Record, supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, offsetof(korAmp10Record, transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, offsetof(korAmp10Record, feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, offsetof(korAmp10Record, signal), kSignal, "", "", 0},
    };
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 40.0, .finalFactor = 4.5};
};

template <typename T, int B>
class amp_10 : public korAmp<amp_10<T, B>, amp_10_traits, T, B> {
    using Base = korAmp<amp_10<T, B>, amp_10_traits, T, B>;
    using C = korFrame::Control<amp_10>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = kIdGain1, .kind = K::Float, .field = 0, .apply = &amp_10::onGain, .along = &gainShare},
            {.id = kIdGain2, .kind = K::Float, .field = 4, .apply = &amp_10::onGain, .along = &gainShare},
            {.id = kIdDrive, .kind = K::Float, .field = 8, .apply = &amp_10::onDrive},
            {.id = kIdOutput, .kind = K::Float, .field = offsetof(korAmp10Record, outputLevelDb),
             .apply = &amp_10::onOutput, .alias = 28, .smooth = korSmooth::Decibel},
            {.id = 1, .kind = K::Float, .field = kTone(0), .apply = &amp_10::onTone, .alias = 244},
            {.id = 2, .kind = K::Float, .field = kTone(4), .apply = &amp_10::onTone, .alias = 245},
            {.id = 3, .kind = K::Float, .field = kTone(8), .apply = &amp_10::onTone, .alias = 246},
            // The presence sits in the feedback loop: its moves step every other sample.
            {.id = kIdPresence, .kind = K::Float, .field = kTone(12), .apply = &amp_10::onPresence, .alias = 247,
             .stepEvery = 2},
        };
        return k;
    }

    void onPrepare() {
        korAmp10Record& r = this->record();
        const T fs = this->rate();
        korPreparePowerSection(*this, section, fs, &r.supply, &r.signal, &r.transformer, &r.valves[kLtpPositive],
                               &r.valves[kLtpNegative], &r.valves[kOutput], r.valves, 3, r.feedback, 3);
        const float f = static_cast<float>(fs);
        this->seedStage(tubeV1a, 0);
        this->seedStage(tubeV1b, 1);
        this->seedStage(tubeV2a, 2);
        tubeV1a.setup(f, &r.valves[kV1a]);
        tubeV1b.setup(f, &r.valves[kV1b]);
        tubeV2a.setup(f, &r.valves[kV2a]);
        tonestack.setStruct(fs, &r.tonestack);
        korcDiodeSettings d;
        korcDiodeSettings::setDefaults(11, &d);
        diode.setStruct(fs, d, true);
        // The lowest level (or one so low that the make-up underflows) gives
        // make-up 0; the drive then stays finite (1), so that 0 x table value
        // stays 0 instead of inf x 0.
        diodeMakeup = korLevelToGain<T>(T(sanitizeSample(r.diodeHeadroomDb)));
        diodeDrive = diodeMakeup > T(0) && std::isfinite(static_cast<double>(T(1) / diodeMakeup)) ? T(1) / diodeMakeup
                                                                                                  : T(1);
        const T wiper = T(0.1f) * T(sanitizeSample(r.gain1));
        splitGain1.setup(fs, T(1000000), T(2.2e-10f), wiper, T(-1), true, 0);
        splitGain2.setup(fs, T(1000000), T(2.2e-10f), wiper, T(-1), true, 0);
        this->replayControls({kIdGain1, kIdGain2, kIdDrive});
        diodeFeedback[0] = diodeFeedback[1] = T(0);
        diodeFeedbackLevel = korLevelToGain<T>(T(sanitizeSample(r.diodeFeedbackDb)));
        section.splitNetwork.setup(fs, T(25000), T(1e-7f), T(0.1f) * T(sanitizeSample(r.tonestack.spare1)), T(4700),
                                   false, 1);
        section.resonanceShelfOn = false;
        this->setParameterFloat(kIdOutput, sanitizeSample(r.outputLevelDb));
    }

    // The path splits at the second triode: the input triode reads no supply
    // and nothing feeds back into it; the diode's feedback and every later
    // stage (on the sagging supply) run sample by sample in the loop. A piece
    // of channel c in place runs the next sample's front beside each sample
    // of the loop, as the frame runs them; the single-precision engine runs
    // the phase inverter's two halves side by side over the piece.
    // The single-precision engine holds V1B, V2A and the output pair on the
    // channel over the piece (korcTube3::PlainHeld, OversampledHeld,
    // PushPullHeld) and runs the loop in its body built for AVX2 where the
    // processor has it (korcWithAvx2Bodies): the same values bit for bit.
    void processPiece(T* x, int32_t n, int c) {
        toneHeld.take(tonestack);
        korRunInverterLanes(section.inverterLanes, section.stageA, c, [&](auto* lanes) {
            if constexpr (std::is_same_v<T, float>) {
                korcWithAvx2Bodies([&](auto wide) {
                    constexpr bool kWide = decltype(wide)::value;
                    typename korcTube3<T, B>::PushPullHeld pair(section.output, c);
                    typename korcTube3<T, B>::PlainHeld v1b(tubeV1b, c);
                    typename korcTube3<T, B>::OversampledHeld v2a(tubeV2a, c);
                    auto&& stepsPair = korcStepsInlineOn<kWide>(pair);
                    auto&& stepsV1b = korcStepsInlineOn<kWide>(v1b);
                    auto&& stepsV2a = korcStepsInlineOn<kWide>(v2a);
                    korFrontBesideEach(
                        x, n, [&](T v) { return front(v, c); },
                        [&](T a) { return afterFrontOn<kWide>(a, c, lanes, stepsPair, stepsV1b, stepsV2a); });
                });
            } else {
                korFrontBesideEach(
                    x, n, [&](T v) { return front(v, c); },
                    [&](T a) { return afterFrontOn<false>(a, c, lanes, section.output, tubeV1b, tubeV2a); });
            }
        });
    }

    inline T front(T a, int c) {
        return static_cast<T>(tubeV1a.tick(static_cast<double>(section.signalIO.tickInput(a, c)), c));
    }

    // The rest of the path for one value of the front: the phase inverter's
    // halves in `lanes` unless Lanes is void, V1B, V2A and the output pair
    // stepped through the given steps (the stages themselves or holders on
    // them for channel c; Wide: in the body built for AVX2).
    template <bool Wide, typename Lanes, typename Pair, typename V1b, typename V2a>
    [[gnu::always_inline]] inline T afterFrontOn(T y0, int c, Lanes* lanes, Pair& pair, V1b& v1b, V2a& v2a) {
        T q[4];
        section.readSupply(q, c);
        const T s1 = q[1];
        const T z = y0 * splitGain1.mix + diodeFeedback[c] * T(0.02f) * diodeFeedbackLevel;
        const T y2 = splitGain2.tickFirstOrderMix(v1b.tick(z, s1, c), c);
        const T d = diode.lookupSymmetric(y2 * diodeDrive, c) * diodeMakeup;
        diodeFeedback[c] = d;
        const T t = toneHeld.step(v2a.template tickOversampledOn<Wide>(korFlush(d), s1, c), c);
        return section.signalIO.tickOutput(
            section.template tickWithSupplyInline<korPowerConfigOwn>(t * T(0.1f) * powerAmpDrive, q, c, lanes, pair,
                                                                     section.stageA, section.stageB),
            c);
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1a: return korTweakLive(tubeV1a);
            case kV1b: return korTweakLive(tubeV1b);
            case kV2a: return korTweakLive(tubeV2a);
            case kLtpPositive: return korTweakLive(section.stageA);
            case kLtpNegative: return korTweakLive(section.stageB);
            case kOutput: return korTweakLive(section.output);
            case kSupply: return korTweakLive(section.supply);
            case kSignal: return korTweakLive(section.signalIO);
            case kMakeup: return korTweakLive(diodeMakeup);
            case kDrive: return korTweakLive(diodeDrive);
            case kDiodeFeedback: return korTweakLive(diodeFeedbackLevel);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(section.feedbackAmount); }
    double ampValue(std::string_view name) const override {
        if (name == "diodeMakeup") return static_cast<double>(diodeMakeup);
        if (name == "diodeDrive") return static_cast<double>(diodeDrive);
        if (name == "diodeFeedbackLevel") return static_cast<double>(diodeFeedbackLevel);
        if (name == "gain1.wiper") return static_cast<double>(wiper[0]);
        if (name == "gain2.wiper") return static_cast<double>(wiper[1]);
        if (name == "presence.gainA") return static_cast<double>(section.splitNetwork.gainA);
        if (name == "drive") return static_cast<double>(powerAmpDrive);
        if (name == "singleEnded") return section.transformer.outputScale;
        if (name == "share") return const_cast<korcPowerSupply<T, B>&>(section.supply).getDirectShare();
        if (name == "feedback0") return static_cast<double>(section.feedbackState[0]);
        if (name == "diodeFeedback0") return static_cast<double>(diodeFeedback[0]);
        return std::nan("");
    }

    // ---- members ----
    korAmpTube35<T, B, true> tubeV1a;  // computed in double in both instances
    korcTube3<T, B> tubeV1b, tubeV2a;
    korcTonestack<T, B> tonestack;
    korAmpTonestackHeld<T, B> toneHeld;  // the tone stack's step over a piece
    korcDiode<T, B> diode;
    korcSignalSplit<T, B> splitGain1, splitGain2;
    korPowerSection<T, B> section{section10()};
    T outputGain = T(0), diodeDrive = T(1), diodeMakeup = T(1), diodeFeedbackLevel = T(0), powerAmpDrive = T(0);
    T diodeFeedback[2] = {T(0), T(0)};
    T wiper[2] = {T(0), T(0)};  // the gain pots' wiper positions

private:
    // (0.99 v + 0.1) x 0.1: knob 0 gives 0.01, knob 10 gives 1.0.
    // A move takes the wiper's share on the pot's log taper in a straight line.
    static double gainShare(float v) { return korLogPotShare((0.99 * static_cast<double>(v) + 0.1) * 0.1); }
    void onGain(int32_t id) {
        const T w = (T(0.99f) * T(this->usedFloat(id)) + T(0.1f)) * T(0.1f);
        wiper[id == kIdGain1 ? 0 : 1] = w;
        (id == kIdGain1 ? splitGain1 : splitGain2).setMix(w);
        this->setParameterFloat(kIdOutput, this->usedFloat(kIdOutput));
    }
    void onDrive(int32_t) {
        powerAmpDrive = T(this->usedFloat(kIdDrive));
        this->setParameterFloat(kIdOutput, this->usedFloat(kIdOutput));
    }
    void onOutput(int32_t) { outputGain = amp_10_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    void onTone(int32_t id) { korAmpToneKnob(tonestack, id, T(this->usedFloat(id))); }
    void onPresence(int32_t) { section.splitNetwork.setMix(T(0.1f) * T(this->usedFloat(kIdPresence))); }
};

KOR_MODULE_REGISTER(amp_10);
