// amp_m18: a two-channel valve amplifier (clean and lead) with a spring
// reverb, on the m18 record it shares with pre_m18 and power_m18
// (modules/power/korPowerRecords.h). An input triode (computed in double in
// both instances) feeds the clean channel (voicing, its tone stack, the gain
// pot bridged by the bright capacitor, the second triode) or the lead
// channel (voicing, the gain pot, the second triode with or without its
// cathode capacitor, V2A, the diode gate, V2B, the lead tone stack loaded by
// the volume pot, the volume-boost voicing). Both go through the spring
// reverb (the amps' shared one, "Amps/M18.ewav") into the power section:
// band limits, V3A and V3B in cascade with the presence and resonance
// network in the feedback loop, push-pull 6L6s whose second drive follows
// the texture control, the sagging supply, the transformer, the output
// bands and the output level.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/amp/korM18Channel.h"
#include "primitives/korModeling/korcTube35Plain.h"
#include "modules/power/korPowerRecords.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcDiodeGate.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {
using Dz = korAmpDesign;

constexpr int32_t kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdClean = 4, kIdBright = 19, kIdVolumeBoost = 20,
                  kIdGainBoost = 21, kIdOutput = 28, kIdGain = 106, kIdVolume = 107, kIdReverb = 162,
                  kIdPresence = 247, kIdResonance = 261;

constexpr const char* kSpringImpulse = "Amps/M18.ewav";

// Filter sections by name (the power shelves at 15 and 4000 Hz are the
// power section's own).
enum Filter : int32_t {
    kCleanShelf270, kCleanShelf2800, kLeadShelf400, kLeadShelf750, kLeadShelf10, kLeadShelf3600, kLeadShelf2700,
    kPowerHighPass35, kPowerLowPass7300, kLeadHighPass480, kLeadLowPass2000, kLeadShelf950, kLeadHighPass150,
    kCleanShelf150, kLeadShelf9000, kLeadShelf120, kLeadShelf65, kBoostShelf130, kCleanShelf575, kCleanShelf180,
    kVolumeVoicingA, kVolumeVoicingB, kVolumeVoicingC, kGateShelf6000,
    kFilterCount
};

// The fixed sections prepare designs, in order.
constexpr korAmpSection kPrepareSections[] = {
    {kCleanShelf270, Dz::HighShelf, 270.0f, -0.8f, -0.2f},
    {kCleanShelf2800, Dz::HighShelf, 2800.0f, -1.0f},
    {kLeadShelf400, Dz::HighShelf, 400.0f, -2.2f, -2.395f},
    {kLeadShelf9000, Dz::HighShelf, 9000.0f, 1.8f},
    {kLeadShelf750, Dz::HighShelf, 750.0f, -0.9f},
    {kCleanShelf150, Dz::LowShelf, 150.0f, 0.4f},
    {kLeadShelf3600, Dz::HighShelf, 3600.0f, -0.65f},
    {kLeadShelf10, Dz::HighShelf, 10.0f, -3.0f},
    {kLeadShelf950, Dz::HighShelf, 950.0f, 4.4f},  // its linear level follows
    {kLeadHighPass150, Dz::HighPass, 150.0f},
    {kLeadShelf120, Dz::LowShelf, 120.0f, 0.65f},
    {kLeadShelf65, Dz::LowShelf, 65.0f, 3.3f},
    {kBoostShelf130, Dz::HighShelf, 130.0f, 2.8f, -0.9f},
    {kLeadShelf2700, Dz::HighShelf, 2700.0f, -5.9f, -6.73f},
    {kPowerHighPass35, Dz::HighPass, 35.0f},
    {kPowerLowPass7300, Dz::LowPass, 7300.0f},
    {kLeadHighPass480, Dz::HighPass, 480.0f},
    {kLeadLowPass2000, Dz::LowPass, 2000.0f, 0.0f, -3.25f},
    {kGateShelf6000, Dz::HighShelf, 6000.0f, -6.0f},
    {kCleanShelf575, Dz::LowShelf, 575.0f, -1.0f},
    {kCleanShelf180, Dz::LowShelf, 180.0f, 1.0f},
};
// -6.15 dB in the 8.656 convention, the exponent in single precision.
constexpr double kLeadShelf950Level = -0.710489809513092;

// The lead channel's voicing after its tone stack, with and without the
// volume boost.
constexpr korAmpSection kVoicingBoost[] = {
    {kVolumeVoicingA, Dz::HighShelf, 220.0f, -3.4f},
    {kVolumeVoicingB, Dz::LowShelf, 50.0f, -2.0f},
    {kVolumeVoicingC, Dz::HighShelf, 2200.0f, 5.0f, -7.0f},
};
constexpr korAmpSection kVoicingPlain[] = {
    {kVolumeVoicingA, Dz::HighShelf, 900.0f, 6.5f},
    {kVolumeVoicingB, Dz::Flat, 0.0f, 0.0f, 0.0f},
    {kVolumeVoicingC, Dz::LowShelf, 250.0f, 2.3f, -12.2f},
};

// The power section: V3A (on the last supply tap) and V3B (tap 2) in
// cascade, the two high shelves, push-pull with a balanced second drive;
// the transformer's tap through the presence network back into V3A.
// Feedback amount 8 x 0.36 x coefficient / (scales x exp(6.5 / 8.656) x
// (1 + texture)).
constexpr korPowerSectionConfig kPowerSection{
    .front = korPowerFront::TriodeCascade,
    .drive = 1.0,
    .frontTap = 2,
    .cascadeGain = 0.98282,
    .cascadeTapA = 3,
    .balancedDrive = true,
    .shelves = {{.hz = 15.0, .db = 6.5, .slope = 0.5}, {.hz = 4000.0, .db = -0.4, .slope = 0.5}},
    .shelfCount = 2,
    .outputScale = 0.25,
    .feedback = korPowerFeedback::Presence,
    .presence = {.r1 = 1350.0, .r2 = 33000.0, .presencePot = 10000.0, .c1 = 2.2e-7, .resonancePot = 1000000.0,
                 .c2 = 1e-8},
    .feedbackNumerator = 8.0 * 0.36,
    .feedbackFactor = 2.118957515187306,
    .scaleProduct = korPowerScaleProduct::AllThree,
};

// Valve stages in record order; the tweak list's other live objects after them.
enum Stage : int32_t { kV1a, kV1bNoCap, kV1bCap, kV2a, kV2b, kV3a, kV3b, kOutput, kSupply, kSignal };
constexpr int32_t kValve(int32_t n) { return static_cast<int32_t>(static_cast<size_t>(n) * sizeof(korcTubeSettings)); }
constexpr int32_t kMix = static_cast<int32_t>(offsetof(korM18Record, reverbImpulse) + offsetof(korcImpulseSettings, fMix));
}  // namespace

struct amp_m18_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m18";
    static constexpr const char* kPanel = "amp_m18_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m18");
    using Record = korM18Record;

    static void writeDefaults(Record& r) {
        korWriteSignalDefaults(r.signal, 0.08f);
        r.cleanChannel = KOR_TRUE;
        r.switchA = 0;  // gain boost
        r.switchB = 0;  // volume boost
        r.feedbackDivisor = 1.0f;  // texture
        r.cleanTonestack.bass = 8.0f;
        r.cleanTonestack.mid = 4.0f;
        r.cleanTonestack.treble = 6.0f;
        r.cleanTonestack.circuitId = 18;
        r.leadTonestack.bass = 6.0f;
        r.leadTonestack.mid = 4.0f;
        r.leadTonestack.treble = 7.0f;
        r.leadTonestack.circuitId = 19;
        r.bright = KOR_TRUE;
        r.cleanGain = 2.0f;
        r.leadGain = 5.0f;
        r.leadVolume = 5.0f;
        r.outputLevelDb = 0.0f;

        korAmpWriteTriode(r.preValves[kV1a], {17.0f, 380.0f, 1.5f, 22.0f, 150.0f, 50.0f, false});
        korAmpWriteTriode3(r.preValves[kV1bNoCap], {12.0f, 380.0f, 2.2f, korAmpKeepValue, 150.0f, 1.0f, true});
        r.preValves[kV1bCap] = r.preValves[kV1bNoCap];
        r.preValves[kV1bCap].cathodeCapacitor = 0.47f;
        r.preValves[kV1bCap].unbypassedCathode = 0;
        korAmpWriteTriode3(r.preValves[kV2a], {5.0f, 380.0f, 1.5f, korAmpKeepValue, 150.0f, 1.0f, true});
        korAmpWriteTriode3(r.preValves[kV2b], {25.0f, 420.0f, 1.5f, 22.0f, 100.0f, 260.0f, false});
        korAmpWriteTriode3(r.v3a, {2.0f, 420.0f, 1.5f, 22.0f, 220.0f, 1.0f, false});
        korAmpWriteTriode3(r.v3b, {2.0f, 420.0f, 40.0f, korAmpKeepValue, 100.0f, 1.0f, true});
        r.v3b.normaliseGain = KOR_TRUE;
        korcTubeSettings& o = r.output;
        korcTubeSettings::setDefaults(10, &o);
        o.configuration = 2;
        o.vpp = 480.0f;
        o.plateLoad = 4.0f;
        o.cathodeResistor = 0.0f;
        o.cathodeCapacitor = 0.01f;
        o.classAB = 0.99f;

        korcDiodeGateSettings::setDefaults(&r.gate);
        r.gate.control = 5.0f;
        r.gate.sideGainDb = 0.0f;
        r.gate.loadDb = -3.5f;

        korcPowerSupplySettings::setDefaults(4, &r.supply);
        r.supply.drain = 0.005f;
        r.supply.chargeSpeed = 0.0008f;
        r.supply.tapCapacitance = 15.0f;
        r.supply.influence = 0.0f;

        korM18WriteTransformer(r.transformer);

        r.presence = 10.0f;
        r.resonance = 10.0f;
        r.feedback = 1.0f;

        setCommonAmpDefaults(r.reverbImpulse);
        r.reverbImpulse.fMix = 5.0f;
        r.reverbImpulse.iHalfRate = KOR_TRUE;
        std::memcpy(r.reverbImpulse.szFileName, kSpringImpulse, std::strlen(kSpringImpulse) + 1);
    }

    static constexpr korAmpTweak kTweaks[] = {
        {korAmpTweakKind::Tube, kValve(kV1a), kV1a, "Triode (V1A)", "", 1},
        {korAmpTweakKind::Tonestack, offsetof(korM18Record, cleanTonestack), -1, "Clean tonestack", "", 0},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Picture, -1, -1, "Clean Gain", "tweak_gain.png", 0},
        {korAmpTweakKind::Picture, -1, -1, "Lead Gain", "tweak_gain.png", 1},
        {korAmpTweakKind::Tube, kValve(kV1bNoCap), kV1bNoCap, "Triode (V1B No Cap)", "", 0},
        {korAmpTweakKind::Tube, kValve(kV1bCap), kV1bCap, "Triode (V1B Cap)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tube, kValve(kV2a), kV2a, "Triode (V2A)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tube, kValve(kV2b), kV2b, "Triode (V2B)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tonestack, offsetof(korM18Record, leadTonestack), -1, "Tonestack Lead", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Picture, -1, -1, "Lead gain", "tweak_gain.png", 1},
        {korAmpTweakKind::Tube, offsetof(korM18Record, v3a), kV3a, "Triode (V3A)", "", 1},
        {korAmpTweakKind::Tube, offsetof(korM18Record, v3b), kV3b, "Triode (V3B)", "", 0},
        {korAmpTweakKind::Float32, offsetof(korM18Record, feedbackDivisor), -1, "Texture (Class A <-> B)", "", 1,
         -1, 0, 1.0f, 0.0f, -1.0f},
        {korAmpTweakKind::Tube, offsetof(korM18Record, output), kOutput, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, offsetof(korM18Record, supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, offsetof(korM18Record, transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, offsetof(korM18Record, feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, offsetof(korM18Record, signal), kSignal, "", "", 0},
    };
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 26.0, .finalFactor = 0.79};
    // The power section's configuration, which its steps read as a constant.
    static constexpr korPowerSectionConfig kSection = kPowerSection;
};

template <typename T, int B>
class amp_m18 : public korAmp<amp_m18<T, B>, amp_m18_traits, T, B> {
    using Base = korAmp<amp_m18<T, B>, amp_m18_traits, T, B>;
    using C = korFrame::Control<amp_m18>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .apply = &amp_m18::onChannel, .alias = 244, .locate = &amp_m18::channelField},
            {.id = kIdMid, .kind = K::Float, .apply = &amp_m18::onChannel, .alias = 245, .locate = &amp_m18::channelField},
            {.id = kIdTreble, .kind = K::Float, .apply = &amp_m18::onChannel, .alias = 246, .locate = &amp_m18::channelField},
            {.id = kIdClean, .kind = K::Switch, .field = offsetof(korM18Record, cleanChannel), .apply = &amp_m18::onChannel},
            {.id = kIdBright, .kind = K::Switch, .field = offsetof(korM18Record, bright), .apply = &amp_m18::onChannel},
            {.id = kIdVolumeBoost, .kind = K::Switch, .field = offsetof(korM18Record, switchB), .apply = &amp_m18::onChannel},
            {.id = kIdGainBoost, .kind = K::Switch, .field = offsetof(korM18Record, switchA), .apply = &amp_m18::onChannel},
            {.id = kIdOutput, .kind = K::Float, .field = offsetof(korM18Record, outputLevelDb), .apply = &amp_m18::onOutput, .alias = 248, .smooth = korSmooth::Decibel},
            {.id = kIdGain, .kind = K::Float, .apply = &amp_m18::onChannel, .locate = &amp_m18::channelField},
            {.id = kIdVolume, .kind = K::Float, .field = offsetof(korM18Record, leadVolume), .apply = &amp_m18::onChannel},
            {.id = kIdReverb, .kind = K::Float, .field = kMix, .apply = &amp_m18::onReverb, .store = &korSpringMixStore, .read = &korSpringMixRead, .smooth = korSmooth::Linear},
            {.id = kIdPresence, .kind = K::Float, .field = offsetof(korM18Record, presence), .apply = &amp_m18::onPresence},
            {.id = kIdResonance, .kind = K::Float, .field = offsetof(korM18Record, resonance), .apply = &amp_m18::onResonance},
        };
        return k;
    }

    void onPrepare() {
        korM18Record& r = this->record();
        const T fs = this->rate();
        const float f = static_cast<float>(fs);
        // Supply, signal stage, the supply share of all eight valve records,
        // V3A, V3B, the output stage, the transformer, the feedback amount
        // (texture in its divisor), the presence network and power shelves.
        this->seedStage(power.stageA, kV3a);
        this->seedStage(power.stageB, kV3b);
        this->seedStage(power.output, kOutput);
        korPowerSectionRecords rec{.supply = &r.supply,
                                   .signal = &r.signal,
                                   .transformer = &r.transformer,
                                   .stageA = &r.v3a,
                                   .stageB = &r.v3b,
                                   .output = &r.output,
                                   .shareOnly = {&r.preValves[0], &r.preValves[1], &r.preValves[2], &r.preValves[3],
                                                 &r.preValves[4]},
                                   .shareOnlyCount = 5,
                                   .feedbackCoefficient = r.feedback,
                                   .feedbackFactor = 1.0 + static_cast<double>(sanitizeSample(r.feedbackDivisor))};
        power.prepare(fs, rec);
        gate.setStruct(f, &r.gate);
        this->seedStage(stageV1A, kV1a);
        this->seedStage(stageV1BNoCap, kV1bNoCap);
        this->seedStage(stageV1BCap, kV1bCap);
        this->seedStage(stageV2A, kV2a);
        this->seedStage(stageV2B, kV2b);
        stageV1A.setup(f, &r.preValves[kV1a]);
        stageV1BNoCap.setup(f, &r.preValves[kV1bNoCap]);
        stageV1BCap.setup(f, &r.preValves[kV1bCap]);
        stageV2A.setup(f, &r.preValves[kV2a]);
        stageV2B.setup(f, &r.preValves[kV2b]);
        reverb.prepare(f, r.reverbImpulse, kSpringImpulse, amp_m18_traits::kName);
        cleanTonestack.setStruct(fs, &r.cleanTonestack);
        leadTonestack.setStruct(fs, &r.leadTonestack);
        brightNetwork.setup(fs, T(1000000), T(2.7e-10f), T(1), T(-1), false, 0);
        korAmpApplySections<T, B>(filters, fs, kPrepareSections);
        filters[kLeadShelf950].setLevel(static_cast<T>(std::exp(kLeadShelf950Level)));
        this->replayControls({kIdOutput, kIdReverb, kIdPresence, kIdResonance});
        applyProperties();
    }

    inline T tick(T in, int c) {
        processPiece(&in, 1, c);
        return in;
    }

    // A piece of channel c in place, the same values as tick sample by
    // sample. The input stage and the selected channel's sections up to its
    // second triode (its front) read no supply and nothing feeds back into
    // them; the valve stages after them read the sagging supply and run
    // sample by sample in its loop, one long chain of waits. So the front of
    // the next sample is computed beside each sample of the loop, where the
    // processor overlaps the two; each part keeps its own order. The
    // single-precision engine runs the clean channel's front over the whole
    // piece first instead (V1A held in locals over the piece, the sections
    // after it stepped side by side by korM18CleanVoicingPiece), which leaves
    // far less work beside the loop.
    void processPiece(T* x, int32_t n, int c) {
        korcSignalIO<T, B>& io = power.signalIO;
        if constexpr (std::is_same_v<T, float>) {
            if (cleanSelected) {
                korcGenfilter<T, B>* const voicing[3] = {&filters[kCleanShelf150], &filters[kCleanShelf575],
                                                         &filters[kCleanShelf180]};
                // Input bands that are all off pass the level's product (as
                // output bands that are all off pass), and a reverb that is
                // off or holds no impulse gives 0 for every sample: each is
                // known for the whole piece.
                korcTube35Plain<double, B> v1a(stageV1A, c);
                if (io.inputEnabled[0] || io.inputEnabled[1] || io.inputEnabled[2]) {
                    for (int32_t i = 0; i < n; ++i)
                        x[i] = static_cast<T>(v1a.tick(double(T(0.95f) * io.tickInput(x[i], c))));
                } else {
                    const T level = io.level;
                    for (int32_t i = 0; i < n; ++i) x[i] = static_cast<T>(v1a.tick(double(T(0.95f) * (x[i] * level))));
                }
                v1a.store();
                korM18CleanVoicingPiece(x, n, c, filters[kCleanShelf270], cleanTonestack, voicing, brightNetwork,
                                        brightOn, cleanLevel, [](T y) { return korFlush(y); });
                const bool bands = io.outputEnabled[0] || io.outputEnabled[1] || io.outputEnabled[2];
                auto loop = [&](T* v, int32_t m, auto&& back) {
                    Oversampled v1b(stageV1BNoCap, c);
                    power.withHolders(c, [&](auto& pair, auto& a, auto& b) {
                        if (bands)
                            for (int32_t i = 0; i < m; ++i)
                                v[i] = io.tickOutput(
                                    inSupplyLoop(v[i], c, back, i, pair, a, b, v1b, stageV2A, stageV2B), c);
                        else
                            for (int32_t i = 0; i < m; ++i)
                                v[i] = inSupplyLoop(v[i], c, back, i, pair, a, b, v1b, stageV2A, stageV2B);
                    });
                };
                if (reverb.active() && reverb.hasImpulse())
                    withReverbRuns(x, n, c, loop);
                else
                    loop(x, n, [](T, int32_t) { return T(0); });
                return;
            }
        }
        withReverbRuns(x, n, c, [&](T* v, int32_t m, auto&& back) {
            auto loop = [&](auto& v1b, auto& v2a, auto& v2b) {
                power.withHolders(c, [&](auto& pair, auto& sa, auto& sb) {
                    korFrontBesideEach(
                        v, m, [&](T u) { return front(u, c); },
                        [&, i = int32_t(0)](T a) mutable {
                            return io.tickOutput(inSupplyLoop(a, c, back, i++, pair, sa, sb, v1b, v2a, v2b), c);
                        });
                });
            };
            // The lead channel's V1B is the one the gain boost picks. The
            // single-precision engine holds the selected channel's
            // oversampled stages over the run; the 64-bit engine steps the
            // stages themselves (held, its steps take more instructions).
            korcTube3<T, B>& v1b = !cleanSelected && gainBoost ? stageV1BCap : stageV1BNoCap;
            if constexpr (std::is_same_v<T, float>) {
                Oversampled first(v1b, c);
                if (cleanSelected) {
                    loop(first, stageV2A, stageV2B);
                } else {
                    Oversampled v2a(stageV2A, c), v2b(stageV2B, c);
                    loop(first, v2a, v2b);
                }
            } else {
                loop(v1b, stageV2A, stageV2B);
            }
        });
    }

    // The reverb in the supply loop, in runs: the returns of a run of samples
    // are taken before the run and its sends handed over after it (the
    // reverb's returns and sends), so the reverb's block work runs between
    // runs, not inside the loop's chain. run(v, m, back) runs m samples of v,
    // back(send, i) giving sample i's return and keeping its send.
    template <typename Run>
    [[gnu::always_inline]] inline void withReverbRuns(T* x, int32_t n, int c, Run&& run) {
        T returns[korAmpPiece], sends[korAmpPiece];
        for (int32_t at = 0; at < n;) {
            const int32_t m = reverb.returns(returns, n - at < korAmpPiece ? n - at : korAmpPiece, c);
            run(x + at, m, [&](T send, int32_t i) {
                sends[i] = send;
                return returns[i];
            });
            reverb.sends(sends, m, c, this->blockChannels);
            at += m;
        }
    }

    // The input stage: the signal stage's input and V1A.
    inline T inputStage(T in, int c) {
        return static_cast<T>(stageV1A.tick(static_cast<double>(T(0.95f) * power.signalIO.tickInput(in, c)), c));
    }

    // The input stage and the selected channel's front for one input sample.
    inline T front(T in, int c) {
        const T a = inputStage(in, c);
        return cleanSelected ? cleanFront(a, c) : leadFront(a, c);
    }

    // The clean channel from the input stage's output to its second triode.
    inline T cleanFront(T a, int c) {
        a = f(kCleanShelf270, a, c) * T(0.465);
        a = cleanTonestack.tick(a, c);
        a = f(kCleanShelf180, f(kCleanShelf575, f(kCleanShelf150, a, c), c), c);
        a = brightOn ? brightNetwork.tickFirstOrderMix(a, c) : a * cleanLevel;
        return korFlush(a * T(4));
    }
    // The lead channel from the input stage's output to its second triode.
    inline T leadFront(T a, int c) {
        a = f(kLeadShelf400, a, c);
        a = f(kLeadLowPass2000, f(kLeadHighPass480, f(kLeadShelf9000, f(kLeadShelf750, a, c), c), c), c);
        return korFlush(a * leadGainLevel);
    }

    // The stages in the supply loop for one value a of the channel's front:
    // from the second triode to the power section's output, before the
    // output bands. back(send, i) is the reverb for sample i of a run: it
    // takes the send and gives the return; the output pair and V3A, V3B
    // step through `pair`, sa and sb, held on channel c over the run
    // (korPowerSection::withHolders); V1B (the selected channel's: on the
    // lead channel the one the gain boost picks), V2A and V2B through v1b,
    // v2a and v2b (the stages or korcTube3::OversampledHeld on them for
    // channel c), their copies for the body built for AVX2 where the
    // holders come as one.
    template <typename Back, typename Pair, typename SA, typename SB, typename V1, typename V2, typename V3>
    [[gnu::always_inline]] inline T inSupplyLoop(T a, int c, Back&& back, int32_t i, Pair& pair, SA& sa, SB& sb,
                                                 V1& v1b, V2& v2a, V3& v2b) {
        using K = korPowerConfigOf<amp_m18_traits>;
        constexpr bool wide = korcInAvx2Steps<Pair>;
        T q[4];
        power.template readSupplyIn<K>(q, c);
        const T s3 = q[3];
        if (cleanSelected) {
            a = v1b.template tickOversampledOn<wide>(a, s3, c);
            a = f(kCleanShelf2800, a, c) * T(0.855015) * T(0.69095179032);
        } else {
            a = v1b.template tickOversampledOn<wide>(a, s3, c);
            if (gainBoost) a = f(kBoostShelf130, a, c);
            a = f(kLeadShelf3600, f(kLeadShelf10, f(kLeadHighPass150, a, c), c), c);
            a = f(kLeadShelf120, f(kLeadShelf950, a, c), c);
            a = v2a.template tickOversampledOn<wide>(a, s3, c);
            a = gate.tick(a, a, c);
            a = v2b.template tickOversampledOn<wide>(f(kGateShelf6000, a, c), s3, c);
            a = leadTonestack.tick(f(kLeadShelf65, f(kLeadShelf2700, a, c), c), c);
            a = f(kVolumeVoicingC, f(kVolumeVoicingB, f(kVolumeVoicingA, a, c), c), c) * leadVolumeLevel * T(0.66f);
        }
        const T r = back(a * T(0.32) * T(0.66), i);
        a = (a + r) * T(0.242875949283);
        a = f(kPowerLowPass7300, f(kPowerHighPass35, a, c), c);
        return power.template tickWithSupplyInline<K, void>(a, q, c, nullptr, pair, sa, sb);
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) { return Base::tweakStages(d); }
    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1a: return static_cast<Ux_korcTube*>(&stageV1A);
            case kV1bNoCap: return static_cast<Ux_korcTube*>(&stageV1BNoCap);
            case kV1bCap: return static_cast<Ux_korcTube*>(&stageV1BCap);
            case kV2a: return static_cast<Ux_korcTube*>(&stageV2A);
            case kV2b: return static_cast<Ux_korcTube*>(&stageV2B);
            case kV3a: return static_cast<Ux_korcTube*>(&power.stageA);
            case kV3b: return static_cast<Ux_korcTube*>(&power.stageB);
            case kOutput: return static_cast<Ux_korcTube*>(&power.output);
            case kSupply: return korTweakLive(power.supply);
            case kSignal: return korTweakLive(power.signalIO);
            default: return nullptr;
        }
    }
    korAmpTube35<T, B, true>& firstStage() { return stageV1A; }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(power.feedbackAmount); }
    double ampValue(std::string_view name) const override {
        if (name == "clean") return cleanSelected ? 1.0 : 0.0;
        if (name == "bright") return brightOn ? 1.0 : 0.0;
        if (name == "gainBoost") return gainBoost ? 1.0 : 0.0;
        if (name == "cleanLevel") return static_cast<double>(cleanLevel);
        if (name == "bright.mix") return static_cast<double>(brightNetwork.mix);
        if (name == "leadGainLevel") return static_cast<double>(leadGainLevel);
        if (name == "leadVolumeLevel") return static_cast<double>(leadVolumeLevel);
        if (name == "leadLoad") return static_cast<double>(leadTonestack.rOverride);
        if (name == "feedback0") return static_cast<double>(power.feedbackState[0]);
        if (name == "phaseBalance") return static_cast<double>(phaseBalance);
        if (name == "presence") return static_cast<double>(power.presence.presenceKnob);
        if (name == "resonance") return static_cast<double>(power.presence.resonanceKnob);
        if (name == "reverbOn") return reverb.active() ? 1.0 : 0.0;
        if (name == "reverbWet" || name == "reverbConvolverWet") return reverb.wet();
        if (name == "reverbImpulse") return reverb.hasImpulse() ? 1.0 : 0.0;
        if (name == "reverbReads") return reverb.reads();
        if (name == "scale:V3A") return static_cast<double>(const_cast<korcTube3<T, B>&>(power.stageA).getOutputScale());
        if (name == "scale:V3B") return static_cast<double>(const_cast<korcTube3<T, B>&>(power.stageB).getOutputScale());
        if (name == "scale:Output")
            return static_cast<double>(const_cast<korcTube3<T, B>&>(power.output).getOutputScale());
        if (name == "hash:lead")
            return korAmpStateHash(stageV2A, stageV2B, gate, leadTonestack, filters[kLeadShelf400],
                                   filters[kVolumeVoicingC]);
        if (name == "hash:clean") return korAmpStateHash(cleanTonestack, brightNetwork, filters[kCleanShelf270]);
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    bool cleanSelected = true, brightOn = true, gainBoost = false;
    korAmpSpringReverb<T, B> reverb;
    korPowerSection<T, B> power{kPowerSection};  // signal stage, supply, V3A, V3B, output, transformer, presence
    korAmpTube35<T, B, true> stageV1A;  // computed in double in both instances
    korcTube3<T, B> stageV1BNoCap, stageV1BCap, stageV2A, stageV2B;
    korcGenfilter<T, B> filters[kFilterCount];
    T outputGain = T(0);
    T phaseBalance = T(1);
    korcTonestack<T, B> cleanTonestack;
    korcSignalSplit<T, B> brightNetwork;
    T cleanLevel = T(1);
    korcTonestack<T, B> leadTonestack;
    T leadGainLevel = T(1), leadVolumeLevel = T(1);
    korcDiodeGate<T, B> gate;

private:
    inline T f(int32_t k, T x, int c) { return filters[k].tickFirstOrder(x, c); }
    using Oversampled = typename korcTube3<T, B>::OversampledHeld;

    // Tone and gain knobs follow the selected channel.
    int32_t channelField(int32_t id) const { return korM18ChannelField(this->record(), id); }
    void onChannel(int32_t) { applyProperties(); }
    void onOutput(int32_t) { outputGain = amp_m18_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    void onPresence(int32_t id) { power.setPresence(this->usedFloat(id)); }
    void onResonance(int32_t id) { power.setResonance(this->usedFloat(id)); }
    // Wet gain 0.3^(2 (1 - amount / 100)); on above a stored 0.02.
    void onReverb(int32_t) {
        const float mix = this->record().reverbImpulse.fMix;
        reverb.setLevel(mix, korAmpTaper(mix, static_cast<double>(0.3f)));
    }

    // Everything the channel, switches, knobs and texture set; only the
    // selected channel's members change.
    void applyProperties() {
        const korM18Record& r = this->record();
        gainBoost = r.switchA == KOR_TRUE;
        cleanSelected = r.cleanChannel == KOR_TRUE;
        brightOn = r.bright == KOR_TRUE;
        phaseBalance = T(sanitizeSample(r.feedbackDivisor)) * T(0.918f) + T(0.082f);
        power.driveBalance = phaseBalance;
        if (cleanSelected) {
            korAmpToneKnobs(cleanTonestack, r.cleanTonestack);
            cleanLevel = static_cast<T>(korAmpTaper(r.cleanGain, static_cast<double>(0.15f)));
            brightNetwork.setMix(cleanLevel);
            return;
        }
        korAmpToneKnobs(leadTonestack, r.leadTonestack);
        leadGainLevel = static_cast<T>(korAmpTaper(r.leadGain, static_cast<double>(0.3f)));
        const bool boost = r.switchB == KOR_TRUE;
        const korM18LeadVolume volume = korM18LeadVolumeOf(r);
        leadTonestack.rOverride = T(volume.loadOhms);
        leadTonestack.recompute();
        leadVolumeLevel = T(volume.ratio);
        korAmpApplySections<T, B>(filters, this->rate(),
                                  boost ? std::span<const korAmpSection>(kVoicingBoost)
                                        : std::span<const korAmpSection>(kVoicingPlain));
    }
};

KOR_MODULE_REGISTER(amp_m18);
