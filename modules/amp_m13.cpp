// amp_m13: a two-channel valve amplifier with a spring reverb. An input
// triode (computed in double in both instances) feeds the clean channel
// (two shelves and the loaded volume pot) or the boost channel (shelves, the
// loaded pre-gain pot with its coupling, two triodes, the post gain); the
// channel's output goes dry through three shelves and, scaled, into the
// spring reverb, whose return joins before three more shelves, a triode and
// the tone stack. The power section (korPowerSection: a driver triode V3A, a
// driver V3B with a fixed phase split, push-pull EL84s on a sagging supply,
// the output transformer) closes a feedback loop through a low shelf back
// into V3A.
//
// The record and its routines (defaults, control read-back) are those of the
// family's preamp (korM13Record, korM13WritePreampDefaults,
// korM13GetParameter).
#include <cmath>
#include <cstddef>

#include "modules/amp/korAmpFirstOrderHeld.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/amp/korM13PlainStages.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcTube35Plain.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {
using S = korAmpSection;
using Dz = korAmpDesign;

constexpr int32_t kIdClean = 4, kIdCleanVolume = 106, kIdPreGain = 107, kIdReverb = 162, kIdTypeA = 180,
                  kIdBass = 244, kIdMid = 245, kIdTreble = 246, kIdOutput = 248, kIdPostGain = 250;

// The level sent into the reverb, set with the channel switch, and the
// impulse a program's unusable name falls back to.
constexpr float kReverbSend = 0.0425f;
constexpr const char* kSpringImpulse = "Amps/M13 spring.ewav";

// Filter sections by name.
enum Filter : int32_t {
    kCleanShelf1850, kCleanShelf150, kCleanVolumeShelf,
    kBoostShelf800, kBoostShelf200, kPreHighPass190, kPreLowPass, kBoostShelf850, kBoostShelf580, kBoostShelf7000,
    kDryShelf1000, kDryShelf6500, kDryShelf2200,
    kReverbSumShelf5000, kReverbSumShelf550, kReverbSumShelf15,
    kToneShelf300, kFeedbackShelf280,
    kFilterCount
};

// The fixed sections OnPrepare designs, in order (the dry 2200 Hz shelf is
// a plain high shelf, the other shelves centred).
constexpr S kPrepareSections[] = {
    {kDryShelf2200, Dz::HighShelfPlain, 2200.0f, -1.75f, -9.0f},
    {kBoostShelf850, Dz::LowShelf, 850.0f, -2.5f, -2.7f},
    {kBoostShelf580, Dz::HighShelf, 580.0f, -4.4f, -39.5f},
    {kCleanShelf150, Dz::LowShelf, 150.0f, -1.0f},
    {kCleanShelf1850, Dz::HighShelf, 1850.0f, -5.0f},
    {kDryShelf1000, Dz::HighShelf, 1000.0f, -1.0f, 0.3f},
    {kDryShelf6500, Dz::HighShelf, 6500.0f, -1.6f},
    {kReverbSumShelf5000, Dz::LowShelf, 5000.0f, -10.0f},
    {kReverbSumShelf550, Dz::LowShelf, 550.0f, -1.4f},
    {kReverbSumShelf15, Dz::LowShelf, 15.0f, 5.0f, -0.1f},
    {kToneShelf300, Dz::LowShelf, 300.0f, -0.7f, 0.4f},
    {kBoostShelf800, Dz::HighShelf, 800.0f, -1.6f, -0.5f},
    {kBoostShelf200, Dz::HighShelf, 200.0f, 0.8f},
    {kBoostShelf7000, Dz::HighShelf, 7000.0f, -3.3f},
};

// The power section: V3B drives the push-pull pair with a fixed split of its
// input (V3A's output) and its own output; V3A is set up with it (its scale
// enters the feedback amount) and run by the amp, which also filters the
// feedback tap.
constexpr korPowerSectionConfig kPowerSection{
    .front = korPowerFront::DriverSplit,
    .drive = 1.0,
    .frontTap = 2,
    .splitDirect = 0.068,
    .splitDriver = 0.932,
    .outputScale = 0.25,
    .feedback = korPowerFeedback::None,
    .feedbackNumerator = static_cast<double>(0.9f) * 0.75 * 3.5,
    .feedbackFactor = 2.0,
    .scaleProduct = korPowerScaleProduct::AllThree,
};

constexpr int32_t kTone = offsetof(korM13Record, tonestack);

enum Stage : int32_t { kV1a, kV1b, kV2a, kV2b, kV3a, kV3b, kOutput, kSupply, kSignal };
}  // namespace

struct amp_m13_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m13";
    static constexpr const char* kPanel = "amp_m13_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m13");
    using Record = korM13Record;
    static void writeDefaults(Record& r) { korM13WritePreampDefaults(r); }

    static constexpr korAmpTweak kTweaks[] = {
        {korAmpTweakKind::Tube, offsetof(korM13Record, v1a), kV1a, "Input stage V1A", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "Clean gain", "tweak_gain.png", 0},
        {korAmpTweakKind::Picture, -1, -1, "Pre gain", "tweak_gain.png", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tube, offsetof(korM13Record, v2a), kV2a, "Stage V2A", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tube, offsetof(korM13Record, v2b), kV2b, "Stage V2B", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Picture, -1, -1, "Post gain", "tweak_gain.png", 1},
        {korAmpTweakKind::Tube, offsetof(korM13Record, v1b), kV1b, "Stage V1B", "", 1},
        {korAmpTweakKind::Tonestack, kTone, -1, "Tonestack", "", 1},
        {korAmpTweakKind::Tube, offsetof(korM13Record, v3a), kV3a, "Stage V3A", "", 1},
        {korAmpTweakKind::Tube, offsetof(korM13Record, v3b), kV3b, "Driver stage V3B", "", 2},
        {korAmpTweakKind::Tube, offsetof(korM13Record, output), kOutput, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, offsetof(korM13Record, supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, offsetof(korM13Record, transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, offsetof(korM13Record, feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, offsetof(korM13Record, signal), kSignal, "", "", 0},
    };
    // 20 dB is unity.
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 20.0, .finalFactor = 1.0};
};

template <typename T, int B>
class amp_m13 : public korAmp<amp_m13<T, B>, amp_m13_traits, T, B> {
    using Base = korAmp<amp_m13<T, B>, amp_m13_traits, T, B>;
    using C = korFrame::Control<amp_m13>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = kIdClean, .kind = K::Switch, .field = offsetof(korM13Record, cleanChannel), .apply = &amp_m13::onClean},
            {.id = kIdCleanVolume, .kind = K::Float, .field = offsetof(korM13Record, gain1), .apply = &amp_m13::onCleanVolume,
             .along = &cleanShare},
            {.id = kIdPreGain, .kind = K::Float, .field = offsetof(korM13Record, gain2), .apply = &amp_m13::onPreGain},
            {.id = kIdPostGain, .kind = K::Float, .field = offsetof(korM13Record, drive), .apply = &amp_m13::onPostGain},
            {.id = kIdTypeA, .kind = K::Switch, .field = offsetof(korM13Record, typeA), .apply = &amp_m13::onTypeA},
            {.id = kIdBass, .kind = K::Float, .field = kTone, .apply = &amp_m13::onTone},
            {.id = kIdMid, .kind = K::Float, .field = kTone + 4, .apply = &amp_m13::onTone},
            {.id = kIdTreble, .kind = K::Float, .field = kTone + 8, .apply = &amp_m13::onTone},
            {.id = kIdReverb, .kind = K::Float,
             .field = offsetof(korM13Record, reverbImpulse) + offsetof(korcImpulseSettings, fMix),
             .apply = &amp_m13::onReverbAmount, .store = &korSpringMixStore, .read = &korSpringMixRead, .smooth = korSmooth::Linear,
             .along = &wetAlong, .back = &wetBack},
            {.id = kIdOutput, .kind = K::Float, .field = offsetof(korM13Record, outputLevelDb), .apply = &amp_m13::onOutput, .smooth = korSmooth::Decibel},
        };
        return k;
    }

    // A move of the reverb amount tells the reverb where it starts and goes.
    bool OnSetParameter(int32_t id, float f, int32_t i, bool b) override {
        if (id == kIdReverb) reverb.aim(this->standingFloat(kIdReverb), korSpringMixStore(f));
        return Base::OnSetParameter(id, f, i, b);
    }

    // Read-back through the family's own routine.
    bool OnGetParameter(int32_t id, float* f, int32_t*, bool* b) override {
        return korM13GetParameter(this->record(), id, f, b);
    }

    void onPrepare() {
        korM13Record& r = this->record();
        const T fs = this->rate();
        // Supply, signal stage, the supply share of all seven valve records,
        // V3B, V3A, the output stage, the transformer, the feedback amount.
        this->seedStage(power.stageA, kV3b);
        this->seedStage(power.stageB, kV3a);
        this->seedStage(power.output, kOutput);
        korPowerSectionRecords rec{.supply = &r.supply,
                                   .signal = &r.signal,
                                   .transformer = &r.transformer,
                                   .stageA = &r.v3b,
                                   .stageB = &r.v3a,
                                   .output = &r.output,
                                   .shareOnly = {&r.v1a, &r.v1b, &r.v2a, &r.v2b},
                                   .shareOnlyCount = 4,
                                   .feedbackCoefficient = r.feedback};
        power.prepare(fs, rec);
        this->seedStage(tubeV1a, kV1a);
        this->seedStage(tubeV1b, kV1b);
        this->seedStage(tubeV2a, kV2a);
        this->seedStage(tubeV2b, kV2b);
        const float f = static_cast<float>(this->getSampleRate());
        tubeV1a.setup(f, &r.v1a);
        tubeV1b.setup(f, &r.v1b);
        tubeV2a.setup(f, &r.v2a);
        tubeV2b.setup(f, &r.v2b);
        // The feedback shelf: the linear factor 0.3125 below 280 Hz.
        filters[kFeedbackShelf280].setLowShelfCentred(fs, T(280), T(std::log(0.3125) * 4.328 * 2.0), T(0.5));
        tonestack.setStruct(fs, &r.tonestack);
        korAmpApplySections<T, B>(filters, fs, kPrepareSections);
        reverb.prepare(f, r.reverbImpulse, kSpringImpulse, amp_m13_traits::kName);
        this->replayControls({kIdCleanVolume, kIdPreGain, kIdPostGain, kIdClean, kIdTypeA, kIdOutput, kIdReverb});
    }

    // The path splits at the first stage on the sagging supply: the clean
    // channel reads no supply up to the triode after the reverb, the boost
    // channel none up to its first triode, and nothing feeds back into
    // either before that. Each piece runs that front over the whole piece
    // first, one pass for the input stage and the input triode (held over
    // the piece, korcTube35Plain) and one for the channel's sections up to
    // the split, where each sample waits only for each part's own
    // recursion; then the loops' part sample by sample, with the tone
    // stack's weights taken once for the piece (nothing redesigns it inside
    // one) and every step the amp owns inlined into the loop.
    // The piece runs in the body compiled for AVX2 where the processor has
    // it (korcWithAvx2Bodies), with its plain stages' steps inline and the output
    // pair's AVX2 step.
    void processPiece(T* x, int32_t n, int c) {
        korcWithAvx2Bodies<true>([&](auto wide) { piece<decltype(wide)::value>(x, n, c); });
    }
    template <bool Wide>
    [[gnu::always_inline]] inline void piece(T* x, int32_t n, int c) {
        {
            korcTube35Plain<double, B> first(tubeV1a, c);
            korAmpEach(x, n, [&](T v) {
                const T in = power.signalIO.tickInput(v, c);
                return static_cast<T>(first.tick(static_cast<double>(korFlush(T(0.91f) * in))));
            });
            first.store();
        }
        if (cleanSelected) {
            if (reverb.active())
                cleanFront<true>(x, n, c);
            else
                cleanFront<false>(x, n, c);
        } else {
            korAmpEach(x, n, [&](T v) {
                const T b = f(kBoostShelf200, f(kBoostShelf800, v, c), c) * preGain;
                return f(kPreLowPass, f(kPreHighPass190, b, c), c);
            });
        }
        if constexpr (std::is_same_v<T, float>) {
            using P = korM13PlainStage<B>;
            if (P::holds(tubeV1b, c) && P::holds(power.stageB, c) && P::holds(power.stageA, c)) {
                HeldOnce h{{tubeV1b, c}, {power.stageB, c}, {power.stageA, c}, {power.output, c}, {}};
                h.tone.take(tonestack, c);
                Loops l{power.supply.levels[0][c], power.feedbackState[c]};
                if (h.v1b.usual() && h.v3a.usual() && h.v3b.usual()) {
                    if (h.v3a.quiet() && h.v3b.quiet()) {
                        for (int32_t i = 0; i < n; ++i) x[i] = fromTriode<true, Wide, true>(x[i], c, h, l);
                    } else {
                        for (int32_t i = 0; i < n; ++i) x[i] = fromTriode<true, Wide>(x[i], c, h, l);
                    }
                } else {
                    for (int32_t i = 0; i < n; ++i) x[i] = fromTriode<false, Wide>(x[i], c, h, l);
                }
                power.supply.levels[0][c] = l.reservoir;
                power.feedbackState[c] = l.feedback;
                h.tone.store();
                h.v1b.store();
                h.v3a.store();
                h.v3b.store();
                return;
            }
        }
        Held h{{tubeV1b, c}, {power.stageB, c}, {power.stageA, c}, {power.output, c}, {}};
        h.tone.take(tonestack, c);
        Loops l{};
        for (int32_t i = 0; i < n; ++i) x[i] = fromTriode<false, Wide>(x[i], c, h, l);
        h.tone.store();
    }
    // The supply's reservoir and the feedback tap, carried in locals over a
    // piece whose plain stages are held once (HeldOnce) and written back
    // when it ends; the other pieces keep them in the supply and the power
    // section.
    struct Loops {
        T reservoir, feedback;
    };

    // The clean channel's sections up to the split over a piece, held in
    // locals (korAmpFirstOrderHeld): the channel's shelves and volume
    // shelf, then withReverb's dry and summing shelves, with the reverb
    // stepped only while it is on (it stays on or off for the piece: only
    // its controls switch it).
    template <bool Reverb>
    void cleanFront(T* x, int32_t n, int c) {
        korAmpFirstOrderHeld<T> s1850, s150, volume;
        s1850.take(filters[kCleanShelf1850], c);
        s150.take(filters[kCleanShelf150], c);
        volume.take(filters[kCleanVolumeShelf], c);
        korAmpHeldSeries<T, B, 3> dry(c, filters[kDryShelf1000], filters[kDryShelf6500], filters[kDryShelf2200]);
        korAmpHeldSeries<T, B, 3> sum(c, filters[kReverbSumShelf5000], filters[kReverbSumShelf550],
                                      filters[kReverbSumShelf15]);
        const T gain = cleanGain, send = reverbSend;
        for (int32_t i = 0; i < n; ++i) {
            const T a = volume.step(s150.step(s1850.step(x[i]))) * gain;
            const T r = Reverb ? reverb.tick(a * send, c, this->blockChannels) : T(0);
            const T d = dry.step(T(0.58f) * a);
            x[i] = sum.step(d + r);
        }
        s1850.storeTo(filters[kCleanShelf1850], c);
        s150.storeTo(filters[kCleanShelf150], c);
        volume.storeTo(filters[kCleanVolumeShelf], c);
        dry.store();
        sum.store();
    }

    // The stages of the supply's loop held on channel c over a piece: V1B,
    // V3A and V3B (plain steps) and the output pair.
    struct Held {
        static constexpr bool kOnce = false;
        typename korcTube3<T, B>::PlainHeld v1b, v3a, v3b;
        typename korcTube3<T, B>::PushPullHeld output;
        korAmpTonestackLanesHeld<T, B> tone;
    };
    // The same in the single-precision engine with the three plain stages'
    // shapes decided for the piece and their weights formed once a sample
    // (korM13PlainStage), where every plain stage holds so.
    struct HeldOnce {
        static constexpr bool kOnce = true;
        korM13PlainStage<B> v1b, v3a, v3b;
        typename korcTube3<T, B>::PushPullHeld output;
        korAmpTonestackLanesHeld<T, B> tone;
    };

    // From there to the output, sample by sample in the supply's and the
    // feedback's loops; in the single-precision engine the sections between
    // the stages run in the carried form of korAmpSeries, the tone stack in
    // the same form with the piece's weights (korAmpTonestackHeld).
    // Usual: the held plain stages all take the usual shape; Wide: the
    // piece runs its AVX2 body; Quiet: V3A's and V3B's bias sections give +0
    // over the piece (korM13PlainStage::quiet).
    template <bool Usual, bool Wide, bool Quiet = false, typename H>
    inline T fromTriode(T d, int c, H& h, Loops& l) {
        T q[4];
        if constexpr (H::kOnce && Wide) {
            // The clean channel's input to V1B waits on nothing in the
            // loops: V1B's table reads come first, then the supply's taps,
            // whose second tap's weights go straight into V1B's blend.
            if (cleanSelected) {
                const auto reads = h.v1b.template reads<Usual>(T(1.85f) * d);
                readSupply<H>(q, c, l);
                const korM13StageWeight wt(q[2]);
                return fromV1b<Usual, Wide, Quiet>(h.v1b.template blend<Usual>(reads, wt), q, c, h, l, wt);
            }
        }
        readSupply<H>(q, c, l);
        const T l2 = q[2], l3 = q[3];
        const auto wt = weightsOf<H>(l2);
        if (!cleanSelected) {
            T b = korAmpSeries(tubeV2a.tick(d, l3, c), c, filters[kBoostShelf850]);
            b = tubeV2b.tickOversampled(b, l2, c);
            d = withReverb(korAmpSeries(b, c, filters[kBoostShelf580], filters[kBoostShelf7000]) * postGain, c);
        }
        const T v = T(1.85f) * d;
        if constexpr (H::kOnce)
            d = h.v1b.template tick<Usual, Wide>(v, wt);
        else
            d = h.v1b.tick(v, l2, c);
        return fromV1b<Usual, Wide, Quiet>(d, q, c, h, l, wt);
    }
    // The rest of the sample from V1B's output d.
    template <bool Usual, bool Wide, bool Quiet, typename H, typename Wt>
    [[gnu::always_inline]] inline T fromV1b(T d, const T q[4], int c, H& h, Loops& l, Wt wt) {
        d = korAmpSeries(d, c, filters[kToneShelf300]);
        d = h.tone.step(d, c);
        const T fb = f(kFeedbackShelf280, H::kOnce ? l.feedback : power.feedbackState[c], c);
        // V3A, then the driver V3B on the front tap on its input scaled by
        // the section's front gain.
        const T s = d + fb;
        T u, r;
        if constexpr (H::kOnce) {
            u = power.frontGain * h.v3a.template tick<Usual, Wide, Quiet>(s, wt);
            r = h.v3b.template tick<Usual, Wide, Quiet>(u, wt);
        } else {
            u = power.frontGain * h.v3a.tick(s, q[2], c);
            r = h.v3b.tick(u, q[kPowerSection.frontTap], c);
        }
        return power.signalIO.tickOutput(powerStep<Wide>(u, r, q, c, h, l), c);
    }
    // The supply's node levels for the sample (korPowerSection::readSupply);
    // with the plain stages held once, from the reservoir carried in l.
    template <typename H>
    [[gnu::always_inline]] inline void readSupply(T q[4], int c, const Loops& l) {
        if constexpr (H::kOnce) {
            korcPowerSupply<T, B>& p = power.supply;
            q[0] = l.reservoir;
            q[1] = p.levels[1][c] = p.tapFilters[1].tickFirstOrder(q[0], c);
            q[2] = p.levels[2][c] = p.tapFilters[2].tickFirstOrder(q[1], c);
            q[3] = p.levels[3][c] = p.tapFilters[3].tickFirstOrder(q[2], c);
        } else {
            power.readSupply(q, c);
        }
    }
    template <typename H>
    [[gnu::always_inline]] static auto weightsOf(T w) {
        if constexpr (H::kOnce)
            return korM13StageWeight(w);
        else
            return 0;
    }

    // The power section's step for this section's configuration from the
    // driver's input u and output r (the driver reads the supply's second
    // tap, as the other plain stages do), with its choices taken where it
    // is compiled: the driver on the front tap, the fixed split, the
    // push-pull pair and the supply on the reservoir, the transformer's tap
    // held for the amp's own feedback shelf. The same operations as
    // korPowerSection::tickWithSupply for this configuration.
    template <bool Wide, typename H>
    [[gnu::always_inline]] inline T powerStep(T u, T r, const T q[4], int c, H& h, Loops& l) {
        static_assert(kPowerSection.front == korPowerFront::DriverSplit &&
                      kPowerSection.feedback == korPowerFeedback::None && kPowerSection.frontTap == 2 &&
                      kPowerSection.outputTap == 0 && kPowerSection.transformerScale == 1.0 &&
                      kPowerSection.loopRate == 0.0);
        const T b = static_cast<T>(static_cast<float>(kPowerSection.splitDirect)) * u -
                    static_cast<T>(static_cast<float>(kPowerSection.splitDriver)) * r;
        const T y = korFlush(T(kPowerSection.outputScale) * korcStepsOn<Wide>(h.output).tickPushPull(r, b, q[0], c));
        if constexpr (H::kOnce) {
            // The supply's tick on the carried reservoir.
            using Supply = korcPowerSupply<T, B>;
            Supply& p = power.supply;
            const T drained = Supply::drained(l.reservoir, p.drainFactor, p.drawFilter, p.drawSmoother, y, c);
            l.reservoir = Supply::recharged(drained, p.rechargeFactor);
        } else {
            power.supply.tick(y, c);
        }
        T& fbState = H::kOnce ? l.feedback : power.feedbackState[c];
        const T z = power.transformer.tick(y, c, q[0], &fbState);
        const T fbs = fbState * power.feedbackAmount;
        fbState = std::fabs(fbs) < T(1e30) ? korFlush(fbs) : T(0);
        return std::fabs(z) < T(1e30) ? korFlush(z) : T(0);
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) { return Base::tweakStages(d); }
    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1a: return korTweakLive(tubeV1a);
            case kV1b: return korTweakLive(tubeV1b);
            case kV2a: return korTweakLive(tubeV2a);
            case kV2b: return korTweakLive(tubeV2b);
            case kV3a: return korTweakLive(power.stageB);
            case kV3b: return korTweakLive(power.stageA);
            case kOutput: return korTweakLive(power.output);
            case kSupply: return korTweakLive(power.supply);
            case kSignal: return korTweakLive(power.signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(power.feedbackAmount); }
    double ampValue(std::string_view name) const override {
        if (name == "clean") return cleanSelected ? 1.0 : 0.0;
        if (name == "cleanGain") return static_cast<double>(cleanGain);
        if (name == "preGain") return static_cast<double>(preGain);
        if (name == "postGain") return static_cast<double>(postGain);
        if (name == "reverbSend") return static_cast<double>(reverbSend);
        if (name == "reverbWet") return reverbWet;
        if (name == "reverbOn") return reverb.active() ? 1.0 : 0.0;
        if (name == "reverbConvolverWet") return reverb.wet();
        if (name == "reverbReads") return reverb.reads();
        if (name == "reverbImpulse") return reverb.hasImpulse() ? 1.0 : 0.0;
        if (name == "toneSwitch") return tonestack.bSwitch ? 1.0 : 0.0;
        if (name == "feedback0") return static_cast<double>(power.feedbackState[0]);
        if (name == "hash:boost")
            return korAmpStateHash(filters[kBoostShelf800], filters[kBoostShelf200], filters[kPreHighPass190],
                                   filters[kPreLowPass], filters[kBoostShelf850], filters[kBoostShelf580],
                                   filters[kBoostShelf7000], tubeV2a, tubeV2b);
        if (name == "hash:clean")
            return korAmpStateHash(filters[kCleanShelf1850], filters[kCleanShelf150], filters[kCleanVolumeShelf]);
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    bool cleanSelected = true;
    korcGenfilter<T, B> filters[kFilterCount];
    korAmpTube35<T, B, true> tubeV1a;  // computed in double in both instances
    korcTube3<T, B> tubeV1b, tubeV2a, tubeV2b;
    korcTonestack<T, B> tonestack;
    korPowerSection<T, B> power{kPowerSection};  // V3A, V3B, output, supply, transformer, signal stage
    T cleanGain = T(0), preGain = T(0), postGain = T(0);
    T reverbSend = T(0);
    T outputGain = T(0);
    double reverbWet = 0.0;  // the wet gain of the stored amount
    korAmpSpringReverb<T, B> reverb;

private:
    inline T f(int32_t k, T x, int c) { return filters[k].tickFirstOrder(x, c); }

    // The channel's output a into the reverb and dry through its shelves,
    // the reverb's return (delayed by its blocks) joining before the next
    // three.
    inline T withReverb(T a, int c) {
        // The reverb returns 0 and keeps its state while it is off: its
        // step is called only while it is on.
        const T r = reverb.active() ? reverb.tick(a * reverbSend, c, this->blockChannels) : T(0);
        const T d = korAmpSeries(T(0.58f) * a, c, filters[kDryShelf1000], filters[kDryShelf6500], filters[kDryShelf2200]);
        return korAmpSeries(d + r, c, filters[kReverbSumShelf5000], filters[kReverbSumShelf550], filters[kReverbSumShelf15]);
    }

    float used(int32_t id) { return this->usedFloat(id); }
    static double held01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

    void onClean(int32_t) {
        cleanSelected = this->record().cleanChannel == KOR_TRUE;
        reverbSend = T(kReverbSend);
    }
    // The 250 kOhm volume pot (taper 0.3) into 680 kOhm, its lower leg
    // loaded by 370 kOhm: the level and a low shelf for the loss.
    // A move takes the clean volume's share on its taper in a straight line.
    static double cleanShare(float v) { return logPotTaper(static_cast<float>(held01(v / 10.0)), 0.3f); }
    void onCleanVolume(int32_t id) {
        const double g = logPotTaper(static_cast<float>(held01(used(id) / 10.0)), 0.3f);
        cleanGain = static_cast<T>(g);
        const double rl = 250.0 * g * 1000.0;
        const double rlLoaded = rl > 0.0 ? 1.0 / (1.0 / rl + 2.7027027e-6) : 1.0;
        const double ru = 250.0 * (1.0 - g) * 1000.0;
        const double a = rlLoaded / (rlLoaded + 680000.0 + ru);
        const double db = a > 0.0 ? std::log(a) * 4.328 * 2.0 : static_cast<double>(korSilentDb);
        korcGenfilter<T, B>& s = filters[kCleanVolumeShelf];
        s.setLowShelfCentred(this->rate(), T(450.0 + 520.0 * g), T(db), T(0.5));
        s.setLevelDb(T(1.2f));
    }
    // The 1 MOhm pre-gain pot (taper 0.05), its lower leg loaded by
    // 2.2 MOhm: the divider and the low pass of its source resistance
    // against 470 pF.
    void onPreGain(int32_t id) {
        const double p = logPotTaper(static_cast<float>(held01(used(id) * 0.1)), 0.05f);
        const double ru = (1.0 - p) * 1000000.0;
        const double rl = 1000000.0 - ru;
        const double rlLoaded = rl > 0.0 ? 1.0 / (1.0 / rl + 4.5454544e-7) : 1.0;
        preGain = static_cast<T>(rlLoaded / (ru + rlLoaded));
        double rs = ru > 0.0 && rlLoaded > 0.0 ? 1.0 / (1.0 / ru + 1.0 / rlLoaded) : 1.0;
        if (rs < static_cast<double>(1e-12f)) rs = static_cast<double>(1e-12f);
        const T fs = this->rate();
        filters[kPreLowPass].setLowPass(fs, T(1.0 / (rs * 6.283185 * 4.7e-10)), T(0.5));
        filters[kPreHighPass190].setHighPass(fs, T(190), T(0.5));
        filters[kPreHighPass190].setLevelDb(T(-7.6f));
    }
    void onPostGain(int32_t id) { postGain = static_cast<T>(logPotTaper(static_cast<float>(held01(used(id) * 0.1)), 0.3f)); }
    void onTypeA(int32_t) {
        tonestack.bSwitch = this->record().typeA == KOR_TRUE;
        tonestack.recompute();
    }
    void onTone(int32_t id) {
        const T v = T(used(id));
        if (id == kIdBass) tonestack.setBass(v);
        else if (id == kIdMid) tonestack.setMid(v);
        else tonestack.setTreble(v);
    }
    void onOutput(int32_t) { outputGain = amp_m13_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    // Amount 0..100, stored as the impulse record's mix (amount / 10): wet
    // gain 0.3^(2 (1 - amount / 100)), on above a stored mix of 0.02.
    static double wetAlong(float mix) { return korAmpTaper(mix, static_cast<double>(0.3f)); }
    // The stored mix at a wet gain (the taper's inverse; the frame holds it
    // between the ends of the move).
    static float wetBack(double wet) {
        if (!(wet > 0.0)) return 0.0f;
        return static_cast<float>(10.0 * (1.0 - std::log(wet) / (2.0 * std::log(static_cast<double>(0.3f)))));
    }
    void onReverbAmount(int32_t id) {
        const float mix = this->record().reverbImpulse.fMix;
        reverbWet = wetAlong(mix);
        reverb.setLevel(mix, reverbWet, this->controlMoving(id));
    }
};

KOR_MODULE_REGISTER(amp_m13);
