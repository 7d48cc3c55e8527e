// amp_05: a one-channel valve amplifier with bias-shifting preamp triodes.
// An input stage (computed in double in both instances), the GAIN1 pot with
// its bright capacitor, a first triode, two triodes whose operating point
// shifts with the signal (korcTube3::tickBiasShift), the tone stack, the
// DRIVE level into a long-tailed-pair phase inverter, push-pull EL84s, a
// low shelf that follows DRIVE, the sagging supply (its reservoir and two
// smoothings feed the stages), the output transformer and the signal
// stage's bands. GAIN1 also lowers the output level by 0.5 dB per step.
//
// The amp keeps a feedback section into its input stage whose value no step
// writes: the term is always 0 (a program's sound does not depend on it).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <array>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korM05Record.h"
#include "modules/frame/korDriveGate.h"
#include "modules/power/korPowerRecords.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PlainStep.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {

constexpr int32_t kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdDrive = 23, kIdOutput = 28, kIdGain1 = 106;

// The output level's fixed offset and the final factor.
constexpr double kOutputOffsetDb = 36.0;
constexpr double kFinalFactor = 1.58;

// The DRIVE shelf: 230 Hz, 12 dB at DRIVE 0, 0.5 dB less per step.
constexpr float kDriveShelfHz = 230.0f;
constexpr float kDriveShelfDb = 12.0f;

enum Stage : int32_t { kInput, kTriode1, kTriode2, kTriode3, kLtpPositive, kLtpNegative, kOutput, kSupply, kSignal };

constexpr int32_t kTriodeAt(int32_t n) {
    return static_cast<int32_t>(offsetof(korM05Record, triode) + static_cast<size_t>(n) * sizeof(korcTubeSettings));
}

// One valve record's circuit values over its type's defaults; kKeep leaves
// the default.
constexpr float kKeep = -12345.0f;
struct Valve {
    korcTubeSettings korM05Record::*single;  // or the triode below
    int32_t triode;
    int32_t type;
    bool oneTable;
    float vpp, att, clipLimit, clipSoftness, rg, ck, rp, rk, trebleBoost;
    int32_t character;  // -1 keeps
    bool noCathodeCap;
    int32_t configuration;  // -1 keeps
};
// In the order the defaults write them.
constexpr Valve kValves[] = {
    {&korM05Record::inputStage, -1, 1, true, 310.0f, -6.0f, 1.0f, 0.0f, kKeep, 0.5f, kKeep, kKeep, kKeep, 5, false, -1},
    {nullptr, 0, 1, false, 290.0f, -14.0f, 1.0f, 1.0f, 220.0f, 0.3f, kKeep, kKeep, kKeep, 5, false, -1},
    {nullptr, 1, 1, false, 283.0f, -20.0f, 1.0f, 1.0f, 20.0f, 0.5f, kKeep, kKeep, 2.0f, 5, true, -1},
    {nullptr, 2, 1, false, 283.0f, -12.0f, 1.0f, 1.0f, 20.0f, kKeep, kKeep, kKeep, kKeep, 5, false, -1},
    {&korM05Record::ltpPositive, -1, 1, false, 380.0f, 0.0f, kKeep, 1.0f, 27.0f, 0.0f, 82.0f, 1.0f, kKeep, -1, true, -1},
    {&korM05Record::ltpNegative, -1, 1, false, 380.0f, 0.0f, kKeep, 1.0f, 27.0f, 0.0f, 100.0f, 1.0f, kKeep, -1, true, -1},
    {&korM05Record::output, -1, 8, false, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, kKeep, 5, false, 2},
};

void writeValve(korM05Record& r, const Valve& v) {
    korcTubeSettings& t = v.single ? r.*(v.single) : r.triode[v.triode];
    if (v.oneTable) korcTubeSettings::setDefaults35(v.type, &t);
    else korcTubeSettings::setDefaults(v.type, &t);
    t.secondSupplyFactor = 0.75f;  // kept as written: prepare does not rewrite it
    auto put = [](float& f, float value) {
        if (value != kKeep) f = value;
    };
    put(t.vpp, v.vpp);
    put(t.plateLoad, v.rp);
    put(t.clipSoftness, v.clipSoftness);
    put(t.attenuation, v.att);
    put(t.clipLimit, v.clipLimit);
    put(t.cathodeResistor, v.rk);
    put(t.cathodeCapacitor, v.ck);
    put(t.gridResistor, v.rg);
    put(t.trebleBoost, v.trebleBoost);
    if (v.character >= 0) t.character = v.character;
    if (v.noCathodeCap) t.unbypassedCathode = KOR_TRUE;
    if (v.configuration >= 0) t.configuration = v.configuration;
}

}  // namespace

struct amp_05_traits : korAmpTraits {
    static constexpr const char* kName = "amp_05";
    static constexpr const char* kPanel = "amp_05_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_05");
    using Record = korM05Record;

    static void writeDefaults(Record& r) {
        korcSignalIO<float, 0>::getDefaultSettings(r.signal);
        r.gain1 = 5.0f;
        r.signal.level = 1.0f;
        r.outputLevelDb = 0.0f;
        r.drive = 4.0f;
        r.tonestack.bass = 5.0f;
        r.tonestack.mid = 5.0f;
        r.tonestack.treble = 5.0f;
        r.tonestack.spare1 = 0.0f;
        r.tonestack.circuitId = 1;
        for (const Valve& v : kValves) writeValve(r, v);
        korcPowerSupplySettings::setDefaults(2, &r.supply);
        korWriteTransformer(r.transformer, 5, 12000.0f, -1.0f);
    }

    static constexpr korAmpTweak kTweaks[] = {
        {korAmpTweakKind::Tube, offsetof(korM05Record, inputStage), kInput, "Input stage", "", 1},
        {korAmpTweakKind::Tube, kTriodeAt(0), kTriode1, "Triode", "", 1},
        {korAmpTweakKind::Tube, kTriodeAt(1), kTriode2, "Triode", "", 1},
        {korAmpTweakKind::Tube, kTriodeAt(2), kTriode3, "Triode", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Tonestack, offsetof(korM05Record, tonestack), -1, "Tonestack", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Tube, offsetof(korM05Record, ltpPositive), kLtpPositive, "LTP (Positive input)", "", 0},
        {korAmpTweakKind::Tube, offsetof(korM05Record, ltpNegative), kLtpNegative, "LTP (Negative input)", "", 1},
        {korAmpTweakKind::Tube, offsetof(korM05Record, output), kOutput, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, offsetof(korM05Record, supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, offsetof(korM05Record, transformer), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, offsetof(korM05Record, signal), kSignal, "", "", 0},
    };
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = kOutputOffsetDb, .finalFactor = kFinalFactor};
};

template <typename T, int B>
class amp_05 : public korAmp<amp_05<T, B>, amp_05_traits, T, B> {
    using Base = korAmp<amp_05<T, B>, amp_05_traits, T, B>;
    using C = korFrame::Control<amp_05>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr int32_t kTone = offsetof(korM05Record, tonestack);
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .field = kTone, .apply = &amp_05::onTone, .alias = 244},
            {.id = kIdMid, .kind = K::Float, .field = kTone + 4, .apply = &amp_05::onTone, .alias = 245},
            {.id = kIdTreble, .kind = K::Float, .field = kTone + 8, .apply = &amp_05::onTone, .alias = 246},
            // GAIN1 moves over 0.1 s: the triodes after the pot shift their
            // bias with the signal, and a gain raised from 0 in the frame's
            // 16 ms reached them before their bias had followed (the output
            // overshot where it settles), one lowered before the controls
            // raised after it left them swinging while those came up.
            {.id = kIdGain1, .kind = K::Float, .field = offsetof(korM05Record, gain1), .apply = &amp_05::onGain1,
             .along = &gainShare, .seconds = 0.1f},
            {.id = kIdOutput, .kind = K::Float, .field = offsetof(korM05Record, outputLevelDb),
             .apply = &amp_05::onOutput, .alias = 248, .smooth = korSmooth::Decibel},
            {.id = kIdDrive, .kind = K::Float, .field = offsetof(korM05Record, drive), .apply = &amp_05::onDrive},
        };
        return k;
    }

    void onPrepare() {
        korM05Record& r = this->record();
        const T fs = this->rate();
        const float f = static_cast<float>(fs);
        signalIO.prepare(fs, &r.signal);
        gainPot.setup(fs, T(1000000), T(1.7e-10f), T(sanitizeSample(r.gain1)) * T(0.1f), T(-1), true, 0);
        driveShelf.setSampleRate(fs);
        driveShelf.setType(2);
        driveShelf.setFrequency(T(kDriveShelfHz));
        driveShelf.setGain(T(kDriveShelfDb));
        this->replayControls({kIdGain1, kIdOutput, kIdDrive});
        tonestack.setStruct(fs, &r.tonestack);
        this->seedStage(inputStage, kInput);
        this->seedStage(triode1, kTriode1);
        this->seedStage(triode2, kTriode2);
        this->seedStage(triode3, kTriode3);
        this->seedStage(phaseInverter, kLtpPositive);
        this->seedStage(phaseInverterPartner, kLtpNegative);
        this->seedStage(powerStage, kOutput);
        inputStage.setup(f, &r.inputStage);
        triode1.setup(f, &r.triode[0]);
        triode2.setup(f, &r.triode[1]);
        triode3.setup(f, &r.triode[2]);
        phaseInverter.setup(f, &r.ltpPositive);
        phaseInverterPartner.setup(f, &r.ltpNegative);
        phaseInverter.setPartner(&phaseInverterPartner, T(16000));
        powerStage.setup(f, &r.output);
        supply.setStruct(fs, &r.supply);
        // The bias-shifting triodes start at rest on the resting supply.
        triode2.settleBiasShift(supply.levels[1][0]);
        triode3.settleBiasShift(supply.levels[1][0]);
        transformer.prepare(fs, &r.transformer, r.output.configuration == 3, static_cast<float>(supply.getInfluence()));
        feedback[0] = feedback[1] = T(0);
        updateFeedbackLevel();
        driveGate.prepare(static_cast<double>(fs), driveShut());
    }

    // The path (the frame's), then the gate of a DRIVE set to 0: the phase
    // inverter and the output pair, fed nothing then, relax from the bias the
    // signal gave them where the amp held at DRIVE 0 is silent.
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t channels) override {
        Base::process(buffers, frames, channels);
        driveGate.run(buffers, frames, channels, driveShut());
    }

    // The path splits at the first triode (processPiece runs each sample's
    // front beside the previous sample's rest): the input stage and the gain
    // pot read no supply and nothing feeds back into them (the feedback input
    // stays silent); the triodes after them read the sagging supply and run
    // sample by sample in its loop.
    inline T front(T a, int k) {
        const T s = signalIO.tickInput(a, k);
        const T fb = feedbackFilter.tickFirstOrder(feedback[k], k);  // always 0: nothing writes feedback
        return gainPot.tickFirstOrderMix(static_cast<T>(inputStage.tick(static_cast<double>(s + fb), k)), k);
    }

    // A piece of channel c in place, front and the rest as front and
    // afterFrontOn sample by sample (the next sample's front beside each).
    // The single-precision engine runs the rest in the body built for AVX2
    // where the processor has it (korcWithAvx2Bodies), with the first
    // triode and the output pair held over the piece and their steps
    // inlined, and the phase inverter's halves side by side where its
    // lanes take it: the same values bit for bit.
    void processPiece(T* x, int32_t n, int c) {
        if constexpr (std::is_same_v<T, float> && B == 0) {
            korRunInverterLanes(inverterLanes, phaseInverter, c, [&](auto* lanes) {
                korcWithAvx2Bodies([&](auto wide) {
                    constexpr bool kWide = decltype(wide)::value;
                    typename korcTube3<T, B>::PushPullHeld pair(powerStage, c);
                    typename korcTube3<T, B>::PlainHeld first(triode1, c);
                    auto&& pairSteps = korcStepsInlineOn<kWide>(pair);
                    auto&& firstSteps = korcStepsInlineOn<kWide>(first);
                    korFrontBesideEach(
                        x, n, [&](T v) { return front(v, c); },
                        [&](T g) { return afterFrontOn(g, c, lanes, firstSteps, pairSteps); });
                });
            });
        } else {
            korFrontBesideEach(
                x, n, [&](T v) { return front(v, c); },
                [&](T g) { return afterFrontOn(g, c, static_cast<void*>(nullptr), triode1, powerStage); });
        }
    }

    // The rest of the path for one value of the front: the phase inverter's
    // halves in `lanes` unless Lanes is void, the first triode and the
    // output pair through the given steps (the stages themselves or holders
    // on them for channel k).
    template <typename Lanes, typename First, typename Pair>
    [[gnu::always_inline]] inline T afterFrontOn(T g, int k, Lanes* lanes, First& first, Pair& pair) {
        const T l0 = supply.stageOutput(0, k);
        const T l1 = supply.stageOutput(1, k);
        const T l2 = supply.stageOutput(2, k);
        const T t1 = first.tick(g, l2, k);
        const T t2 = triode2.tickBiasShift(t1 * T(0.03125), l1, k);
        const T t3 = triode3.tickBiasShift(t2, l1, k);
        const T u = korAmpTonestack(tonestack, t3, k);
        piInput = u * driveGain;
        T a = T(0), b = T(0);
        if constexpr (std::is_same_v<Lanes, void>) phaseInverter.tickPhaseInverter(piInput, T(0), &a, &b, l1, k);
        else lanes->tick(piInput, T(0), l1, &a, &b);
        const T p = -pair.tickPushPull(a, b, l0, k);
        const T q = korFlush(korAmpSeries(p, k, driveShelf));
        supply.tick(q, k);  // takes |q|
        const T y = korFlush(T(4) * transformer.tick(q * T(0.125), k, l0, nullptr));
        return signalIO.tickOutput(y, k);
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) { return Base::tweakStages(d); }
    void* tweakObject(int32_t i) {
        switch (i) {
            case kInput: return static_cast<Ux_korcTube*>(&inputStage);
            case kTriode1: return static_cast<Ux_korcTube*>(&triode1);
            case kTriode2: return static_cast<Ux_korcTube*>(&triode2);
            case kTriode3: return static_cast<Ux_korcTube*>(&triode3);
            case kLtpPositive: return static_cast<Ux_korcTube*>(&phaseInverter);
            case kLtpNegative: return static_cast<Ux_korcTube*>(&phaseInverterPartner);
            case kOutput: return static_cast<Ux_korcTube*>(&powerStage);
            case kSupply: return korTweakLive(supply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }
    korAmpTube35<T, B, true>& firstStage() { return inputStage; }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(feedbackFilter.level); }
    double ampValue(std::string_view name) const override {
        if (name == "driveGain") return static_cast<double>(driveGain);
        if (name == "driveShelf.gain") return static_cast<double>(driveShelf.gain);
        if (name == "driveShelf.hz") return static_cast<double>(driveShelf.frequency);
        if (name == "pot.mix") return static_cast<double>(gainPot.mix);
        if (name == "piInput") return static_cast<double>(piInput);
        if (name == "feedback0") return static_cast<double>(feedback[0]);
        if (name == "supply0") return static_cast<double>(supply.levels[0][0]);
        if (name == "supply1") return static_cast<double>(supply.levels[0][1]);
        if (name == "shift2") return static_cast<double>(triode2.offsetStateA);
        if (name == "shift3") return static_cast<double>(triode3.offsetStateA);
        if (name == "transformer.scale") return static_cast<double>(transformer.outputScale);
        if (name == "inputStageIsDouble") return sizeof(inputStage.sampleRate) == sizeof(double) ? 1.0 : 0.0;
        return std::nan("");
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    korcTonestack<T, B> tonestack;
    korAmpTube35<T, B, true> inputStage;  // computed in double in both instances
    korcTube3<T, B> triode1, triode2, triode3;
    korcTube3<T, B> phaseInverter;         // "LTP (Positive input)"
    korcTube3<T, B> phaseInverterPartner;  // "LTP (Negative input)"
    korcTube3<T, B> powerStage;
    // The phase inverter's two halves side by side over a piece (float).
    korPhaseInverterLanes inverterLanes;
    korcPowerSupply<T, B> supply;
    korcTransformer<T, B> transformer;
    korcGenfilter<T, B> feedbackFilter{1, T(44100)};
    korcSignalSplit<T, B> gainPot;
    T feedback[2] = {T(0), T(0)};
    T outputGain = T(0);
    T driveGain = T(0);
    korcGenfilter<T, B> driveShelf{1, T(44100)};
    T piInput = T(0);  // the last phase-inverter input (read-out)
    korDriveGate<T> driveGate;  // the output while DRIVE passes nothing

private:
    float used(int32_t id) { return this->usedFloat(id); }
    // Whether DRIVE as set (where a move goes) passes nothing into the phase
    // inverter.
    bool driveShut() { return sanitizeSample(this->record().drive) == 0.0f; }

    void onTone(int32_t id) { korAmpToneKnob(tonestack, id, T(used(id))); }
    // A move takes the wiper's share on the pot's log taper in a straight line.
    static double gainShare(float v) { return korLogPotShare(0.1 * static_cast<double>(v)); }
    void onGain1(int32_t id) {
        gainPot.setMix(T(used(id)) * T(0.1f));
        this->replayControls({kIdOutput});
    }
    // Output level - 36 dB - 0.5 dB per GAIN1 step.
    void onOutput(int32_t id) {
        const T db = T(used(id)) - T(kOutputOffsetDb) - T(0.5) * T(sanitizeSample(this->record().gain1));
        outputGain = korLevelToGain<T>(db);
    }
    void onDrive(int32_t id) {
        const T d = T(used(id));
        driveGain = T(0.1f) * d;
        driveShelf.setGain(T(kDriveShelfDb) - T(0.5) * d);  // redesigns only on a change
        this->replayControls({kIdOutput});
    }
    // The feedback section's level: 80 / (product of the output scales), 0
    // when the product is 0; a 400 Hz low pass.
    void updateFeedbackLevel() {
        const double p = static_cast<double>(inputStage.getOutputScale()) *
                         static_cast<double>(triode1.getOutputScale()) * static_cast<double>(triode2.getOutputScale()) *
                         static_cast<double>(triode3.getOutputScale()) *
                         static_cast<double>(phaseInverter.getOutputScale()) *
                         static_cast<double>(powerStage.getOutputScale());
        const double level = p == 0.0 ? 0.0 : 10.0 / (0.125 * p);
        feedbackFilter.setSampleRate(this->rate());
        feedbackFilter.setType(4);
        feedbackFilter.setFrequency(T(400));
        feedbackFilter.setLevel(std::isfinite(level) ? T(level) : T(0));
    }
};

KOR_MODULE_REGISTER(amp_05);
