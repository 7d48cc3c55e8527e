// amp_m17: a three-channel (Clean, Crunch, Lead) valve amplifier. A
// double-precision first triode feeds the channel fork: Clean has its tone
// stack and a gain network, Crunch and Lead share a gain stage with the
// channel's voicing. Every channel passes a second triode; Crunch and Lead
// then add three oversampled triodes around a signal-dependent diode
// network, a volume stage and their own tone stack. After the merge: a
// triode with the master volume, a long-tailed-pair phase inverter, a
// push-pull EL34 stage on the older sagging supply, the output transformer
// and the feedback loop.
//
// The channel flags are an exclusive group (korSelectChannel): a switch set
// on selects its channel alone, set off leaves none selected. With none
// selected the amp plays the Crunch voicing through the Lead tone stack, and
// the channel knobs read and write what plays.
#include <cmath>
#include <cstddef>
#include <span>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korM17Record.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcDiodeGate.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTube3.h"

namespace {
using S = korAmpSection;
using Dz = korAmpDesign;

// Fixed sections of the path (10..12 are the channel voicing).
constexpr S kFixedSections[] = {
    {0, Dz::LowPass, 70000.0f, 0.0f, -0.4f},         {1, Dz::HighShelfPlain, 8000.0f, -1.0f, -6.5f},
    {2, Dz::LowShelfPlain, 80.0f, -2.0f},            {3, Dz::LowShelfPlain, 350.0f, -4.0f, 0.5f},
    {4, Dz::LowShelfPlain, 60.0f, 6.0f},             {5, Dz::LowShelfPlain, 560.0f, 1.0f},
    {6, Dz::LowShelfPlain, 80.0f, -1.5f},            {7, Dz::LowShelfPlain, 2500.0f, -2.5f},
    {8, Dz::LowShelfPlain, 530.0f, 1.5f},            {9, Dz::LowPass, 1700.0f, 0.0f, -7.0f},
    {13, Dz::LowShelfPlain, 1150.0f, -2.2f, -2.8f},  {14, Dz::LowShelfPlain, 250.0f, 0.6f},
    {15, Dz::HighPass, 18.0f},                       {16, Dz::HighShelfPlain, 14000.0f, 4.0f},
    {17, Dz::HighShelfPlain, 6000.0f, -4.0f, 0.8f},  {18, Dz::LowShelfPlain, 2500.0f, -4.4f, -4.3f},
    {19, Dz::HighShelfPlain, 11000.0f, -7.0f},       {20, Dz::HighShelfPlain, 220.0f, -5.4f},
    {21, Dz::HighShelfPlain, 2500.0f, 2.0f, -7.0f},
};

// The voicing of the Crunch/Lead path, one row per channel: sections 10..12,
// the taper base of its gain and volume, and which fields it reads.
struct Voicing {
    S sections[3];
    float taper;
    int32_t gainField, volumeField;
};
#define KOR_M17(field) static_cast<int32_t>(offsetof(korM17Record, field))
const Voicing kLead{{{10, Dz::LowShelfPlain, 500.0f, -3.0f, -2.7f},
                     {11, Dz::LowShelfPlain, 150.0f, -2.0f},
                     {12, Dz::HighPass, 25.0f}},
                    0.3f, KOR_M17(leadGain), KOR_M17(leadVolume)};
const Voicing kCrunch{{{10, Dz::HighPass, 380.0f, 0.0f, -0.75f},
                       {11, Dz::HighShelfPlain, 1000.0f, -1.4f},
                       {12, Dz::HighShelfPlain, 370.0f, -0.7f}},
                      0.15f, KOR_M17(crunchGain), KOR_M17(crunchVolume)};
constexpr float kCleanTaper = 0.2f;

constexpr int32_t kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdMaster = 23, kIdOutput = 28, kIdGain = 106,
                  kIdVolume = 107, kIdLead = 180, kIdCrunch = 181, kIdClean = 182;

enum Stage : int32_t { kSupply = 100, kSignal = 101 };
constexpr int32_t kTubeAt(int n) { return KOR_M17(tubes) + n * static_cast<int32_t>(sizeof(korcTubeSettings)); }
}  // namespace

struct amp_m17_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m17";
    static constexpr const char* kPanel = "amp_m17_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m17");
    using Record = korM17Record;

    static void writeDefaults(Record& r) {
        korWriteSignalDefaults(r.signalIO, 0.3f);
        r.marker = KOR_TRUE;
        r.outputLevelDb = 0.0f;
        korSelectChannel(r.selected, 3, kM17Crunch);
        r.master = 5.0f;
        r.cleanGain = 10.0f;
        r.crunchGain = 5.0f;
        r.leadGain = 10.0f;
        r.crunchVolume = 9.0f;
        r.leadVolume = 7.0f;
        struct Valve {
            float coupling, vpp, rp, rk, ck, rg;
        };
        constexpr float kKeep = -1.0f;
        constexpr Valve triodes[6] = {
            {17.0f, 340.0f, 100.0f, 1.5f, 1.25f, 1.0f},  {15.0f, 340.0f, 150.0f, 1.5f, 22.0f, 1.0f},
            {78.0f, 340.0f, 100.0f, 1.5f, 22.0f, 500.0f}, {10.0f, 340.0f, 150.0f, 1.5f, 22.0f, 1.0f},
            {30.0f, 340.0f, 100.0f, 1.5f, 0.022f, 1.0f},  {5.0f, 340.0f, 100.0f, 1.5f, 22.0f, 1.0f},
        };
        for (int n = 0; n < 6; ++n) {
            korcTubeSettings& t = r.tubes[n];
            if (n == kM17V1B) korcTubeSettings::setDefaults35(1, &t);
            else korcTubeSettings::setDefaults(1, &t);
            t.couplingFrequency = triodes[n].coupling;
            t.vpp = triodes[n].vpp;
            t.plateLoad = triodes[n].rp;
            t.cathodeResistor = triodes[n].rk;
            if (triodes[n].ck != kKeep) t.cathodeCapacitor = triodes[n].ck;
            t.gridResistor = triodes[n].rg;
        }
        r.tubes[kM17V1A].trebleBoost = 1.4f;
        for (int n : {kM17LtpPositive, kM17LtpNegative}) {
            korcTubeSettings& t = r.tubes[n];
            korcTubeSettings::setDefaults(1, &t);
            const bool positive = n == kM17LtpPositive;
            t.couplingFrequency = positive ? 19.5f : 10.5f;
            t.vpp = 380.0f;
            t.plateLoad = positive ? 82.0f : 100.0f;
            t.cathodeResistor = 1.0f;
            t.gridResistor = 27.0f;
            t.attenuation = -6.0f;
            t.unbypassedCathode = KOR_TRUE;
            if (positive) t.dynamicBiasAmount = 0.0f;
        }
        {
            korcTubeSettings& t = r.tubes[kM17Output];
            korcTubeSettings::setDefaults(15, &t);
            t.vpp = 480.0f; t.configuration = 2; t.classAB = 0.99f; t.plateLoad = 1.0f; t.cathodeResistor = 0.0f;
            t.cathodeCapacitor = 0.01f;
        }
        auto tone = [](korcTonestackSettings& s, float bass, float mid, float treble, int32_t circuit) {
            s.bass = bass;
            s.mid = mid;
            s.treble = treble;
            s.circuitId = circuit;
        };
        tone(r.tonestackClean, 5.0f, 5.0f, 5.0f, 22);
        tone(r.tonestackCrunch, 5.0f, 5.0f, 5.0f, 20);
        tone(r.tonestackLead, 5.5f, 4.0f, 7.0f, 20);
        korcDiodeGateSettings::setDefaults(&r.diodeGate);
        r.diodeGate.control = 3.0f;
        korWriteSagSupply(r.powerSupply);
        korcTransformerSettings::setDefaults(5, &r.transformer);
        r.reserved1 = 5.0f;
        r.reserved2 = 5.0f;
        r.feedback = 1.0f;
    }

    static constexpr korAmpTweakKind kTube = korAmpTweakKind::Tube;
    static constexpr korAmpTweakKind kPicture = korAmpTweakKind::Picture;
    static constexpr korAmpTweakKind kTone = korAmpTweakKind::Tonestack;
    static constexpr const char* kArrow = "tweak_arrow_right.png";
    static constexpr const char* kGainPicture = "tweak_gain.png";
    static constexpr korAmpTweak kTweaks[] = {
        {kTube, kTubeAt(kM17V1B), kM17V1B, "Triode (V1B)", "", 1},
        {kTone, KOR_M17(tonestackClean), -1, "Tonestack Clean", "", 0},
        {kPicture, -1, -1, "", kArrow, 1},
        {kPicture, -1, -1, "Clean Gain", kGainPicture, 0},
        {kPicture, -1, -1, "Crunch & Lead Gain", kGainPicture, 1},
        {kTube, kTubeAt(kM17V1A), kM17V1A, "Triode (V1A)", "", 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kTube, kTubeAt(kM17V2B), kM17V2B, "Triode (V2B)", "", 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kPicture, -1, -1, "", kArrow, 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kTube, kTubeAt(kM17V2A), kM17V2A, "Triode (V2A)", "", 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kTone, KOR_M17(tonestackLead), -1, "Tonestack Lead", "", 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kTone, KOR_M17(tonestackCrunch), -1, "Tonestack Crunch", "", 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kPicture, -1, -1, "Lead & Crunch Volume", kGainPicture, 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kTube, kTubeAt(kM17V3B), kM17V3B, "Triode (V3B)", "", 1},
        {kPicture, -1, -1, "Channel merge", "tweak_add_2.png", 1},
        {kPicture, -1, -1, "", kArrow, 0},
        {kTube, kTubeAt(kM17V3A), kM17V3A, "Triode (V3A)", "", 1},
        {kPicture, -1, -1, "Master Volume", kGainPicture, 1},
        {kTube, kTubeAt(kM17LtpPositive), kM17LtpPositive, "LTP (Positive input)", "", 0},
        {kTube, kTubeAt(kM17LtpNegative), kM17LtpNegative, "LTP (Negative input)", "", 1},
        {kTube, kTubeAt(kM17Output), kM17Output, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, KOR_M17(powerSupply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_M17(transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, KOR_M17(feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_M17(signalIO), kSignal, "", "", 0},
    };
    // exp((level - 32) / 8.656), then x 1.41.
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 32.0, .finalFactor = 1.41};
};

template <typename T, int B>
class amp_m17 : public korAmp<amp_m17<T, B>, amp_m17_traits, T, B> {
    using Base = korAmp<amp_m17<T, B>, amp_m17_traits, T, B>;
    using C = korFrame::Control<amp_m17>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        constexpr int32_t (amp_m17::*ch)(int32_t) const = &amp_m17::channelField;
        constexpr bool (amp_m17::*get)(int32_t, float*, int32_t*, bool*) = &amp_m17::getChannelValue;
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .apply = &amp_m17::onChannelValue, .alias = 244, .locate = ch, .getter = get},
            {.id = kIdMid, .kind = K::Float, .apply = &amp_m17::onChannelValue, .alias = 245, .locate = ch, .getter = get},
            {.id = kIdTreble, .kind = K::Float, .apply = &amp_m17::onChannelValue, .alias = 246, .locate = ch, .getter = get},
            {.id = kIdMaster, .kind = K::Float, .field = KOR_M17(master), .apply = &amp_m17::onMaster},
            {.id = kIdOutput, .kind = K::Float, .field = KOR_M17(outputLevelDb), .apply = &amp_m17::onOutput, .alias = 248, .smooth = korSmooth::Decibel},
            {.id = kIdGain, .kind = K::Float, .apply = &amp_m17::onChannelValue, .locate = ch, .getter = get},
            {.id = kIdVolume, .kind = K::Float, .apply = &amp_m17::onChannelValue, .locate = ch, .getter = get},
            {.id = kIdLead, .kind = K::Switch, .field = KOR_M17(selected) + 4 * kM17Lead, .apply = &amp_m17::onSelect},
            {.id = kIdCrunch, .kind = K::Switch, .field = KOR_M17(selected) + 4 * kM17Crunch, .apply = &amp_m17::onSelect},
            {.id = kIdClean, .kind = K::Switch, .field = KOR_M17(selected) + 4 * kM17Clean, .apply = &amp_m17::onSelect},
        };
        return k;
    }

    void onPrepare() {
        korM17Record& r = this->record();
        const T fs = this->rate();
        const float f = static_cast<float>(this->getSampleRate());
        signalIO.prepare(fs, &r.signalIO);
        diodeGate.setStruct(fs, &r.diodeGate);
        // The power stages, supply and transformer form the feedback loop;
        // below the rate it is stable from its value passes the guard.
        guard.setup(static_cast<double>(f), kStableLoopRate);
        powerSupply.setStruct(static_cast<T>(f), &r.powerSupply);
        for (korcTubeSettings& t : r.tubes) t.secondSupplyFactor = static_cast<float>(powerSupply.getDirectShare());
        korcTube3<T, B>* stages[] = {&tubeV1A, &tubeV2A, &tubeV2B, &tubeV3A, &tubeV3B, &tubeLtpPositive,
                                     &tubeLtpNegative, &tubeOutput};
        this->seedStage(tubeV1B, 0);
        for (size_t i = 0; i < std::size(stages); ++i) this->seedStage(*stages[i], i + 1);
        tubeV1A.setup(f, &r.tubes[kM17V1A]);
        tubeV1B.setup(f, &r.tubes[kM17V1B]);
        tubeV2A.setup(f, &r.tubes[kM17V2A]);
        tubeV2B.setup(f, &r.tubes[kM17V2B]);
        tubeV3A.setup(f, &r.tubes[kM17V3A]);
        tubeV3B.setup(f, &r.tubes[kM17V3B]);
        tubeLtpPositive.setup(f, &r.tubes[kM17LtpPositive]);
        tubeLtpNegative.setup(f, &r.tubes[kM17LtpNegative]);
        tubeLtpPositive.setPartner(&tubeLtpNegative, T(16000));
        tubeOutput.setup(f, &r.tubes[kM17Output]);
        tonestackClean.setStruct(fs, &r.tonestackClean);
        tonestackCrunch.setStruct(fs, &r.tonestackCrunch);
        tonestackLead.setStruct(fs, &r.tonestackLead);
        // The transformer by-passes itself on matching 0; its flag says a
        // single-ended output stage.
        transformer.prepare(static_cast<T>(f), &r.transformer, r.tubes[kM17Output].configuration == 3,
                            static_cast<float>(powerSupply.getInfluence()));
        korAmpApplySections<T, B>(stageFilter, fs, kFixedSections);

        double p = static_cast<double>(tubeOutput.getOutputScale()) *
                   (static_cast<double>(tubeLtpPositive.getOutputScale()) +
                    static_cast<double>(tubeLtpNegative.getOutputScale()));
        if (p == 0.0 || !std::isfinite(p)) p = 1.0;
        const double amount = (static_cast<double>(0.9f) / p) * 4.5 * static_cast<double>(korStored(r.feedback));
        feedbackAmount = std::isfinite(amount) ? static_cast<T>(amount) : T(0);
        feedbackValue[0] = feedbackValue[1] = T(0);
        cleanGainSplit.setup(fs, T(1470000), T(1.8e-10), T(1), T(-1), false, 0);

        // The live flags follow the record (a program that selects no
        // channel does not keep the previous program's), then the first set
        // flag in the order Clean, Crunch, Lead decides: each selection
        // clears the flags after it.
        bLeadActive = bCrunchActive = bCleanActive = false;
        for (const auto& [channel, id] : {std::pair{kM17Clean, kIdClean}, std::pair{kM17Crunch, kIdCrunch},
                                          std::pair{kM17Lead, kIdLead}})
            if (r.selected[channel] == KOR_TRUE) this->setParameterBool(id, true);
        this->replayControls({248, kIdMaster});
        designChannel();
    }

    inline T tick(T in, int k) {
        T a = signalIO.tickInput(in, k);
        preamp(&a, 1, k);
        return powerStep(a, k);
    }

    // A piece of channel k in place, the same values as tick sample by
    // sample: the stages up to the phase inverter run at full supply and
    // nothing feeds back into them, so they run over the piece one stage
    // after another; the phase inverter, the output stage, the supply and
    // the transformer run sample by sample in their feedback loop (the
    // single-precision engine runs the phase inverter's two halves side by
    // side over the piece).
    void processPiece(T* x, int32_t n, int k) {
        for (int32_t i = 0; i < n; ++i) x[i] = signalIO.tickInput(x[i], k);
        preamp(x, n, k);
        korPhaseInverterLanes lanes;
        korRunInverterLanes(lanes, tubeLtpPositive, k, [&](auto* pair) {
            for (int32_t i = 0; i < n; ++i) x[i] = powerStep(x[i], k, pair);
        });
    }

    // The stages from the first triode to the master section over n values
    // of channel k, in place, one stage after another, the sections between
    // two valve stages in one pass.
    [[gnu::flatten]] void preamp(T* v, int32_t n, int k) {
        korcGenfilter<T, B>* F = stageFilter;
        const T one = T(1);
        auto each = [v, n](auto&& f) { korAmpEach(v, n, f); };
        auto input = [&](T a) { return static_cast<T>(tubeV1B.tick(static_cast<double>(F[0].tickFirstOrder(a, k)), k)); };
        // Before the phase inverter's last triode (V3A).
        auto last = [&](T a) {
            a *= T(0.035075);
            return F[6].tickFirstOrder(F[5].tickFirstOrder(a, k), k);
        };
        if (bCleanActive) {
            each([&](T a) { return cleanGainSplit.tickFirstOrderMix(tonestackClean.tick(F[2].tickFirstOrder(F[1].tickFirstOrder(input(a), k), k), k), k); });
            tubeV1A.tickPiece(v, n, one, k);
            each([&](T a) { return last(F[4].tickFirstOrder(F[3].tickFirstOrder(a, k), k)); });
        } else {
            each([&](T a) {
                a = input(a);
                for (int i = 9; i <= 12; ++i) a = F[i].tickFirstOrder(a, k);
                return a * fChannelGain;
            });
            tubeV1A.tickPiece(v, n, one, k);
            each([&](T a) {
                a = F[4].tickFirstOrder(F[3].tickFirstOrder(a, k), k);
                for (int i = 13; i <= 16; ++i) a = F[i].tickFirstOrder(a, k);
                return a;
            });
            tubeV2B.tickOversampledPiece(v, n, one, k);
            each([&](T a) { return F[17].tickFirstOrder(diodeGate.tick(a, a, k), k); });
            tubeV2A.tickOversampledPiece(v, n, one, k);
            each([&](T a) {
                for (int i = 18; i <= 20; ++i) a = F[i].tickFirstOrder(a, k);
                return korFlush(a * fChannelVolume * T(0.08f));
            });
            tubeV3B.tickOversampledPiece(v, n, one, k);
            each([&](T a) { return last(F[21].tickFirstOrder((bCrunchActive ? tonestackCrunch : tonestackLead).tick(a, k), k)); });
        }
        tubeV3A.tickPiece(v, n, one, k);
        each([&](T a) { return F[8].tickFirstOrder(F[7].tickFirstOrder(a * fMasterLevel, k), k); });
    }

    // The phase inverter with the feedback loop, the output stage on the
    // sagging supply and the transformer: one value a of the master section.
    inline T powerStep(T a, int k) { return powerStep<void>(a, k, nullptr); }
    // The same with the phase inverter's halves in `lanes` (taken for channel
    // k) unless Lanes is void.
    template <typename Lanes>
    inline T powerStep(T a, int k, Lanes* lanes) {
        a = loopStep(a, k, lanes);
        if (!(std::fabs(a) < T(1e30))) a = T(0);
        return korFlush(signalIO.tickOutput(korFlush(a), k));
    }

    // One step of the feedback loop on the phase inverter's input a.
    template <typename Lanes>
    inline T loopStep(T a, int k, Lanes* lanes) {
        const T s = powerSupply.getTapLevel(0, k);
        T p = T(0), n = T(0);
        const T f = guard.run(feedbackValue[k], k);
        if constexpr (std::is_same_v<Lanes, void>)
            tubeLtpPositive.tickPhaseInverter(a, f, &p, &n, T(1), k);
        else
            lanes->tick(a, f, T(1), &p, &n);
        const T o = tubeOutput.tickPushPull(p, n, s, k) * T(0.25f);
        powerSupply.tick(korFlush(o), k);
        const T y = transformer.tick(o, k, s, &feedbackValue[k]);
        // A loop value that is no longer finite (a damaged record) is dropped.
        const T fb = feedbackValue[k] * feedbackAmount;
        feedbackValue[k] = std::fabs(fb) < T(1e30) ? korFlush(fb) : T(0);
        return y;
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kM17V1A: return korTweakLive(tubeV1A);
            case kM17V1B: return korTweakLive(tubeV1B);
            case kM17V2A: return korTweakLive(tubeV2A);
            case kM17V2B: return korTweakLive(tubeV2B);
            case kM17V3A: return korTweakLive(tubeV3A);
            case kM17V3B: return korTweakLive(tubeV3B);
            case kM17LtpPositive: return korTweakLive(tubeLtpPositive);
            case kM17LtpNegative: return korTweakLive(tubeLtpNegative);
            case kM17Output: return korTweakLive(tubeOutput);
            case kSupply: return korTweakLive(powerSupply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    auto& firstStage() { return tubeV1B; }
    double ampFeedbackAmount() const override { return static_cast<double>(feedbackAmount); }
    double ampValue(std::string_view name) const override {
        if (name == "hash:crunchLead")
            return korAmpStateHash(diodeGate, tubeV2B, tubeV2A, tubeV3B, stageFilter[9], stageFilter[10],
                                   stageFilter[11], stageFilter[12], stageFilter[13], stageFilter[14], stageFilter[15],
                                   stageFilter[16], stageFilter[17], stageFilter[18], stageFilter[19], stageFilter[20],
                                   stageFilter[21], tonestackCrunch, tonestackLead);
        if (name == "hash:clean")
            return korAmpStateHash(stageFilter[1], stageFilter[2], tonestackClean, cleanGainSplit);
        if (name == "transformerBypass") return transformer.bBypass ? 1.0 : 0.0;
        if (name == "clean") return bCleanActive ? 1.0 : 0.0;
        if (name == "crunch") return bCrunchActive ? 1.0 : 0.0;
        if (name == "lead") return bLeadActive ? 1.0 : 0.0;
        if (name == "channelGain") return static_cast<double>(fChannelGain);
        if (name == "channelVolume") return static_cast<double>(fChannelVolume);
        if (name == "masterLevel") return static_cast<double>(fMasterLevel);
        if (name == "cleanMix") return static_cast<double>(cleanGainSplit.mix);
        if (name == "feedback0") return static_cast<double>(feedbackValue[0]);
        if (name == "cleanBass") return static_cast<double>(tonestackClean.settings.bass);
        if (name == "crunchBass") return static_cast<double>(tonestackCrunch.settings.bass);
        if (name == "leadBass") return static_cast<double>(tonestackLead.settings.bass);
        return korAmpFilterValue<T, B>(stageFilter, name);
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    korcDiodeGate<T, B> diodeGate;
    korcPowerSupply<T, B> powerSupply;
    korcTube3<T, B> tubeV1A;
    korAmpTube35<T, B, true> tubeV1B;  // computed in double in both instances
    korcTube3<T, B> tubeV2A, tubeV2B, tubeV3A, tubeV3B;
    bool bCleanActive = false;
    bool bCrunchActive = false;
    bool bLeadActive = false;
    korcTube3<T, B> tubeLtpPositive, tubeLtpNegative, tubeOutput;
    korcSignalSplit<T, B> cleanGainSplit;
    T fChannelGain = T(1);
    T fChannelVolume = T(1);
    korcTonestack<T, B> tonestackClean, tonestackCrunch, tonestackLead;
    T fMasterLevel = T(0);
    T outputGain = T(0);  // the output level factor (frame: x 1.41)
    korcTransformer<T, B> transformer;
    T feedbackValue[2] = {T(0), T(0)};
    T feedbackAmount = T(0);
    // The least rate the feedback loop runs stable at as it stands: its loop
    // gain stays near 1 up to the Nyquist frequency at 88.2 kHz (it rings
    // there for ever) and dies away from 96 kHz on. Below it the loop value
    // passes the guard (see korLoopGuard).
    static constexpr double kStableLoopRate = 92000.0;
    korLoopGuard<T> guard;
    korcGenfilter<T, B> stageFilter[22];

private:
    int32_t selectedChannel() const { return korSelectedChannel(this->record().selected, 3); }
    // The field a channel control addresses: the selected channel's; with
    // none selected, what plays (the Crunch gain and volume, the Lead tone
    // stack). Clean has no volume.
    int32_t channelField(int32_t id) const {
        const int32_t c = selectedChannel();
        const int32_t tone = c == kM17Clean ? KOR_M17(tonestackClean)
                             : c == kM17Crunch ? KOR_M17(tonestackCrunch)
                                               : KOR_M17(tonestackLead);
        switch (id) {
            case kIdBass: case 244: return tone + static_cast<int32_t>(offsetof(korcTonestackSettings, bass));
            case kIdMid: case 245: return tone + static_cast<int32_t>(offsetof(korcTonestackSettings, mid));
            case kIdTreble: case 246: return tone + static_cast<int32_t>(offsetof(korcTonestackSettings, treble));
            case kIdGain:
                return c == kM17Clean ? KOR_M17(cleanGain) : c == kM17Lead ? KOR_M17(leadGain) : KOR_M17(crunchGain);
            case kIdVolume:
                return c == kM17Clean ? -1 : c == kM17Lead ? KOR_M17(leadVolume) : KOR_M17(crunchVolume);
            default: return -1;
        }
    }
    // Reads write the float only where the control addresses a field.
    bool getChannelValue(int32_t id, float* f, int32_t*, bool*) {
        const int32_t at = channelField(id);
        if (at >= 0 && f) {
            float v = 0.0f;
            std::memcpy(&v, reinterpret_cast<const uint8_t*>(&this->record()) + at, 4);
            *f = sanitizeSample(v);
        }
        return true;
    }
    void onChannelValue(int32_t) { designChannel(); }
    void onSelect(int32_t id) {
        korM17Record& r = this->record();
        const int32_t c = id == kIdLead ? kM17Lead : id == kIdCrunch ? kM17Crunch : kM17Clean;
        korSelectChannel(r.selected, 3, r.selected[c] == KOR_TRUE ? c : korChannelNone);
        bLeadActive = r.selected[kM17Lead] == KOR_TRUE;
        bCrunchActive = r.selected[kM17Crunch] == KOR_TRUE;
        bCleanActive = r.selected[kM17Clean] == KOR_TRUE;
        designChannel();
    }
    void onMaster(int32_t) { fMasterLevel = static_cast<T>(korStored(this->record().master) / 10.0f); }
    void onOutput(int32_t) { outputGain = amp_m17_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }

    static void setTones(korcTonestack<T, B>& ts, const korcTonestackSettings& s) {
        ts.setBass(T(korStored(s.bass)));
        ts.setMid(T(korStored(s.mid)));
        ts.setTreble(T(korStored(s.treble)));
    }
    void designChannel() {
        const korM17Record& r = this->record();
        if (bCleanActive) {
            setTones(tonestackClean, r.tonestackClean);
            cleanGainSplit.setMix(static_cast<T>(korAmpTaper(r.cleanGain, static_cast<double>(kCleanTaper))));
            return;
        }
        const bool lead = r.selected[kM17Lead] == KOR_TRUE;
        const Voicing& v = lead ? kLead : kCrunch;
        const auto stored = [&r](int32_t at) {
            float x = 0.0f;
            std::memcpy(&x, reinterpret_cast<const uint8_t*>(&r) + at, 4);
            return x;
        };
        fChannelGain = static_cast<T>(korAmpTaper(stored(v.gainField), static_cast<double>(v.taper)));
        korAmpApplySections<T, B>(stageFilter, this->rate(), v.sections);
        // The tone stack that plays: Crunch only while Crunch is selected.
        if (lead || !bCrunchActive) setTones(tonestackLead, r.tonestackLead);
        if (!lead) setTones(tonestackCrunch, r.tonestackCrunch);
        fChannelVolume = static_cast<T>(korAmpTaper(stored(v.volumeField), static_cast<double>(v.taper)));
    }
};

#undef KOR_M17
KOR_MODULE_REGISTER(amp_m17);
