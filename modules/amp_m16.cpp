// amp_m16: a small single-channel valve combo with a spring reverb. An input
// triode, the gain pot (two measured sections), a second triode, the tone
// stack and the volume pot (two measured sections) feed the dry voicing
// shelves and, scaled, the built-in spring reverb; their sum passes a 20 Hz
// high pass into a long-tailed-pair phase inverter, a push-pull EL84 pair on
// a sectioned sagging supply and the output transformer. No feedback loop.
//
// The pots are measured curves over the pot position p = 0.01^(1 - knob/10)
// (korAmpTaper with 0.1): each section parameter is read from its table of
// points (p falling from 1) through the frame's curves.
//
// The supply runs three sections (power pair, phase inverter, later preamp
// stages) by default; the gain triode reads the fourth, which then never
// runs: a section beyond the supply's count holds level 1 (no sag).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/amp/korM16Record.h"
#include "modules/amp/korToneStackLanes.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35Plain.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {
using S = korAmpSection;
using Dz = korAmpDesign;
using P = korTablePair;

constexpr int32_t kIdGain = 0, kIdVolume = 23, kIdReverb = 162, kIdBass = 244, kIdMid = 245, kIdTreble = 246;

constexpr const char* kSpringImpulse = "Amps/M16 spring.ewav";
constexpr double kReverbSend = 0.33 * 0.25;

enum Filter : int32_t {
    kGainPotA, kGainPotB, kVolumePotA, kVolumePotB, kVoicingHigh, kVoicingLow, kVoicingSub, kHighPass, kFilterCount
};

// ---- pot tables (position p, value), p falling from 1 ----
constexpr P kGainALevel[] = {{1.0f, -5.709f},   {0.5f, -13.56f},   {0.25f, -19.066f}, {0.1f, -26.219f},
                             {0.05f, -31.854f}, {0.02f, -39.535f}, {0.01f, -45.466f}, {0.001f, -65.4f}};
constexpr P kGainAShelf[] = {{1.0f, -0.927f},  {0.5f, -0.517f},  {0.25f, -0.517f}, {0.1f, -0.517f},
                             {0.05f, -0.517f}, {0.02f, -0.592f}, {0.01f, -0.592f}, {0.001f, -0.592f}};
constexpr P kGainBHz[] = {{1.0f, 30.896f},  {0.5f, 23.587f},  {0.25f, 21.033f}, {0.1f, 21.033f},
                          {0.05f, 21.033f}, {0.02f, 21.033f}, {0.01f, 21.033f}, {0.001f, 21.033f}};
constexpr P kGainBShelf[] = {{1.0f, 1.043f}, {0.5f, 4.919f}, {0.25f, 6.591f}, {0.1f, 6.591f},
                             {0.05f, 6.74f}, {0.02f, 6.89f}, {0.01f, 6.89f},  {0.001f, 6.89f}};
constexpr P kVolumeALevel[] = {{1.0f, 0.146f}, {0.1f, -19.838f}, {0.01f, -39.822f}, {0.001f, -59.822f}};

// One pot: section A a low shelf with its level, section B a low shelf.
struct Pot {
    int32_t a, b;
    korAmpCurve aHz, aShelf, aLevel, bHz, bShelf;
};
constexpr P kGainAHz[] = {{1.0f, 257.428f}};
constexpr P kVolumeAHz[] = {{1.0f, 277.254f}};
constexpr P kVolumeAShelf[] = {{1.0f, -1.043f}};
constexpr P kVolumeBHz[] = {{1.0f, 14.678f}};
constexpr P kVolumeBShelf[] = {{1.0f, 4.847f}};
const Pot kGainPot{kGainPotA, kGainPotB, {kGainAHz}, {kGainAShelf}, {kGainALevel}, {kGainBHz}, {kGainBShelf}};
const Pot kVolumePot{kVolumePotA, kVolumePotB, {kVolumeAHz}, {kVolumeAShelf}, {kVolumeALevel}, {kVolumeBHz},
                     {kVolumeBShelf}};

// The fixed sections OnPrepare designs, in order.
constexpr S kFixedSections[] = {
    {kHighPass, Dz::HighPass, 20.0f, 0.0f, korAmpKeepLevel, 0.5f},
    {kVoicingHigh, Dz::HighShelf, 4721.4f, -3.311f, -4.934f},
    {kVoicingLow, Dz::LowShelf, 261.3f, 1.246f},
    {kVoicingSub, Dz::LowShelf, 11.7f, 6.525f},
};

enum Stage : int32_t { kV1, kV2, kPiP, kPiN, kPower, kSupply, kSignal };
#define KOR_M16(field) static_cast<int32_t>(offsetof(korM16Record, field))
constexpr int32_t kTubeAt(int n) { return KOR_M16(tube) + n * static_cast<int32_t>(sizeof(korcTubeSettings)); }
}  // namespace

struct amp_m16_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m16";
    static constexpr const char* kPanel = "amp_m16_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m16");
    using Record = korM16Record;

    static void writeDefaults(Record& r) {
        korWriteSignalDefaults(r.signal, 1.0f);
        korAmpWriteTriode(r.tube[0], {33.0f, 160.0f, 1.5f, 1.0f, 100.0f, 68.0f, false});
        korAmpWriteTriode(r.tube[1], {1.0f, 160.0f, 0.82f, 1.0f, 100.0f, 200.0f, false});
        std::memset(static_cast<void*>(&r.tonestack), 0, sizeof r.tonestack);
        r.tonestack.bass = r.tonestack.mid = r.tonestack.treble = 7.0f;
        r.tonestack.circuitId = 29;
        korcTubeSettings& pi = r.tube[2];
        korcTubeSettings::setDefaults(1, &pi);
        pi.couplingFrequency = 15.0f;
        pi.vpp = 223.0f;
        pi.cathodeResistor = 0.82f;
        pi.plateLoad = 100.0f;
        pi.gridResistor = 1.0f;
        pi.unbypassedCathode = KOR_TRUE;
        r.tube[3] = pi;
        r.tube[3].plateLoad = 82.0f;
        korcTubeSettings& o = r.tube[4];
        korcTubeSettings::setDefaults(8, &o);
        o.vpp = 305.0f;
        o.classAB = 1.0f;
        o.configuration = 2;
        o.cathodeResistor = 0.1f;
        o.cathodeCapacitor = 50.0f;
        o.plateLoad = 4.0f;
        o.gridResistor = 8.2f;
        korcPowerSupply35Settings::setDefaults(1, &r.supply, 3);
        r.transformer.matching = 5;
        r.transformer.primaryHighPass = 10.0f;
        r.transformer.secondaryLowPass = 14000.0f;
        r.transformer.directContribution = 0.05f;
        r.transformer.matchingCoefficient = 0.5f;
        r.transformer.fluxLeakage = 0.0003f;
        r.gain = 7.0f;
        r.volume = 7.0f;
        korWriteSpringImpulse(r.reverbImpulse, kSpringImpulse);
    }

    static constexpr korAmpTweakKind kTube = korAmpTweakKind::Tube;
    static constexpr const char* kArrow = "tweak_arrow_right.png";
    static constexpr korAmpTweak kTweaks[] = {
        {kTube, kTubeAt(0), kV1, "Input stage (V1)", "", 1},
        {kTube, kTubeAt(1), kV2, "Gain stage (V2)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", kArrow, 1},
        {korAmpTweakKind::Tonestack, KOR_M16(tonestack), -1, "Tonestack", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", kArrow, 1},
        {kTube, kTubeAt(2), kPiP, "Phase inverter (P)", "", 0},
        {kTube, kTubeAt(3), kPiN, "Phase inverter (N)", "", 1},
        {kTube, kTubeAt(4), kPower, "Power tubes", "", 1},
        {korAmpTweakKind::PowerSupply35, KOR_M16(supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_M16(transformer), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_M16(signal), kSignal, "", "", 0},
    };
    // No output-level control: a fixed output scale.
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 0.0, .finalFactor = 0.008828125};
};

template <typename T, int B>
class amp_m16 : public korAmp<amp_m16<T, B>, amp_m16_traits, T, B> {
    using Base = korAmp<amp_m16<T, B>, amp_m16_traits, T, B>;
    using C = korFrame::Control<amp_m16>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr int32_t kTone = KOR_M16(tonestack);
        static constexpr C k[] = {
            {.id = kIdGain, .kind = K::Float, .field = KOR_M16(gain), .apply = &amp_m16::onPots},
            {.id = kIdVolume, .kind = K::Float, .field = KOR_M16(volume), .apply = &amp_m16::onPots},
            {.id = kIdBass, .kind = K::Float, .field = kTone, .apply = &amp_m16::onTone},
            {.id = kIdMid, .kind = K::Float, .field = kTone + 4, .apply = &amp_m16::onTone},
            {.id = kIdTreble, .kind = K::Float, .field = kTone + 8, .apply = &amp_m16::onTone},
            {.id = kIdReverb, .kind = K::Float,
             .field = KOR_M16(reverbImpulse) + static_cast<int32_t>(offsetof(korcImpulseSettings, fMix)),
             .apply = &amp_m16::onReverb, .store = &korSpringMixStore, .read = &korSpringMixRead, .smooth = korSmooth::Linear},
        };
        return k;
    }

    void onPrepare() {
        korM16Record& r = this->record();
        const T fs = this->rate();
        const float f = static_cast<float>(this->getSampleRate());
        supply.setStruct(fs, &r.supply);
        signalIO.prepare(fs, &r.signal);
        this->seedStage(inputStage, kV1);
        this->seedStage(gainStage, kV2);
        this->seedStage(piP, kPiP);
        this->seedStage(piN, kPiN);
        this->seedStage(powerStage, kPower);
        inputStage.setup(f, &r.tube[0]);
        gainStage.setup(f, &r.tube[1]);
        piP.setup(f, &r.tube[2]);
        piN.setup(f, &r.tube[3]);
        piP.setPartner(&piN, T(18000));
        powerStage.setup(f, &r.tube[4]);
        tonestack.setStruct(fs, &r.tonestack);
        transformer.prepare(fs, &r.transformer, false, 1.0f);
        korAmpApplySections<T, B>(filters, fs, kFixedSections);
        updatePotFilters();
        reverb.prepare(f, r.reverbImpulse, kSpringImpulse, amp_m16_traits::kName);
        this->replayControls({kIdReverb});
    }

    // A piece of channel c in place. Nothing feeds back into the stages
    // before the phase inverter: with the supply's default three sections
    // the gain triode reads section 3, which then holds level 1, so those
    // stages run over the piece one after another (the reverb's return,
    // delayed by its blocks, is there before the dry signal). The phase
    // inverter and the power pair on the sagging sections run sample by
    // sample in the supply's loop, the transformer, which feeds nothing
    // back, over the piece after it. A supply of four sections or more lets
    // the gain triode sag: it then runs in the loop too.
    void processPiece(T* x, int32_t n, int c) {
        korcTube35Plain first(inputStage, c);
        // The triode in the step that takes its settled answers as given
        // where its settings allow (korcTube35Plain::settled).
        if (first.settled()) {
            for (int32_t i = 0; i < n; ++i) x[i] = front<true>(first, x[i], c);
        } else {
            for (int32_t i = 0; i < n; ++i) x[i] = front<false>(first, x[i], c);
        }
        first.store();
        T level[korAmpPiece];
        // The single-precision engine runs the pair's two halves side by
        // side (korPhaseInverterLanes) once both have latched their start
        // level.
        korPhaseInverterLanes lanes;
        // The run from the gain triode on is flattened, and built for AVX2
        // too where the processor has it (korcWithAvx2Bodies): the same
        // output bit for bit.
        korRunInverterLanes(lanes, piP, c, [&](auto* pair) {
            korcWithAvx2Bodies<true>([&](auto wide) { fromGainStage<decltype(wide)::value>(x, level, n, c, pair); });
        });
        // The transformer held on the channel in locals over the piece where
        // it can be (korcTransformer::Held: the same step on copies).
        korcTransformer<T, B>::Held::overPiece(transformer, c, [&](auto&& step) {
            finish(x, n, c, [&](T y, int32_t i) { return step(y, level[i]); });
        });
    }

    // The transformer (`step` on its input and the sample's index) and the
    // output bands over the piece in place.
    template <typename Step>
    [[gnu::always_inline]] inline void finish(T* x, int32_t n, int c, Step&& step) {
        for (int32_t i = 0; i < n; ++i) {
            const T t = step(x[i], i);
            // A transformer built from a damaged record gives silence, never
            // a value that is not finite.
            x[i] = signalIO.tickOutput(std::fabs(t) < T(1e30) ? korFlush(t) : T(0), c);
        }
    }

    // From the gain triode to the power pair over the piece in place (the
    // power section's factor of each sample into `level`), the phase
    // inverter's halves in `lanes` unless Lanes is void. The power pair is
    // held on the channel over the piece (korcTube3::PushPullHeld, written
    // back when the piece ends), so that its sections stay in locals.
    template <bool Wide, typename Lanes>
    [[gnu::always_inline]] inline void fromGainStage(T* x, T* level, int32_t n, int c, Lanes* lanes) {
        OutputPair pair(powerStage, c);
        if (supply.sectionCount > 3) {
            for (int32_t i = 0; i < n; ++i) {
                const T f3 = supplyFactor(3, c);
                x[i] = powerStep<Lanes, false, Wide>(toInverter(gainStage.tick(x[i], f3, c), c), level[i], c, lanes,
                                                     pair);
            }
        } else {
            gainStage.tickPiece(x, n, T(1), c);
            // The sections up to the phase inverter held on the channel
            // over the piece, with the reverb's step where it is on and
            // without it where it is off (nothing in the piece turns it on
            // or off), so that no call in the loop makes their states go
            // through memory. Nothing in the supply's loop feeds back into
            // them: each next sample's run through them (voicing(x[i + 1]))
            // steps inside the loop's sample before it, after the power
            // pair's step, where the supply's chain waits for the pair, and
            // there it waits only for its own recursions (as a pass of its
            // own over the piece, the loop ran behind it). The same steps in
            // the same order.
            InverterSections held(filters, c);
            const bool stackDone = toneStackOnLanes(x, n, c);
            const auto run = [&](auto stack, auto wet) __attribute__((always_inline)) {
                auto voicing = [&](T v) __attribute__((always_inline)) {
                    return toInverterHeld<decltype(stack)::value, decltype(wet)::value>(held, v, c);
                };
                // The lanes' run in the shape most pieces show
                // (korPhaseInverterLanes::known) steps without asking the
                // shape each sample.
                korInverterLanesLoop(lanes, [&](auto known) __attribute__((always_inline)) {
                    korFrontInsideEach(x, n, voicing, [&](T in, int32_t i, auto&& ahead) __attribute__((always_inline)) {
                        return powerStep<Lanes, decltype(known)::value, Wide>(in, level[i], c, lanes, pair, ahead);
                    });
                });
            };
            if (reverb.active()) {
                if (stackDone) run(std::false_type{}, std::true_type{});
                else run(std::true_type{}, std::true_type{});
            } else {
                if (stackDone) run(std::false_type{}, std::false_type{});
                else run(std::true_type{}, std::false_type{});
            }
            held.storeTo(filters, c);
        }
    }

    // The input triode (held over the piece in `first`) and the gain pot,
    // which read no supply.
    template <bool Settled>
    [[gnu::always_inline]] inline T front(korcTube35Plain<T, B>& first, T in, int c) {
        const T a = first.template tick<false, Settled>(signalIO.tickInput(in, c));
        return this->f(kGainPotB, this->f(kGainPotA, a, c), c);
    }

    // From the gain triode's output to the phase inverter's input: the tone
    // stack, the volume pot, the reverb's send and return and the dry
    // voicing, the high pass. Inside the supply's loop (toInverter) the tone
    // stack and the sections in series run in the carried form of
    // korAmpSeries, where the next sample waits for the whole run; over the
    // piece (toInverterHeld), where each sample waits only for each
    // section's own recursion, in their plain steps, which take fewer
    // operations (in the single-precision engine the two forms differ by
    // rounding only; the 64-bit engine runs the plain steps either way).
    inline T toInverter(T a, int c) {
        a = korAmpTonestack(tonestack, a, c);
        const T u = korAmpSeries(a, c, filters[kVolumePotA], filters[kVolumePotB]);
        // The reverb returns 0 and keeps its state while it is off: its step
        // is called only while it is on.
        const T r = reverb.active() ? reverb.tick(T(kReverbSend) * u, c, this->blockChannels) : T(0);
        const T d = korAmpSeries(u, c, filters[kVoicingHigh], filters[kVoicingLow], filters[kVoicingSub]);
        return this->f(kHighPass, r + d, c);
    }

    // The same over the piece, in the plain steps, on the sections in
    // series held on channel c in locals (korcTubeCommon::ChannelFirstOrder:
    // the sections' own step on copies, the same output bit for bit), so
    // that their states stay in registers instead of going through the
    // filters each sample; storeTo writes them back. Without Stack the tone
    // stack has already run over the piece (toneStackOnLanes); Wet: the
    // reverb is on (its step is called only then).
    using Held = korcTubeCommon::ChannelFirstOrder<T>;
    struct InverterSections {
        [[gnu::always_inline]] InverterSections(korcGenfilter<T, B>* f, int c)
            : volumeA(f[kVolumePotA], c), volumeB(f[kVolumePotB], c), high(f[kVoicingHigh], c),
              low(f[kVoicingLow], c), sub(f[kVoicingSub], c), highPass(f[kHighPass], c) {}
        [[gnu::always_inline]] void storeTo(korcGenfilter<T, B>* f, int c) const {
            volumeA.storeTo(f[kVolumePotA], c);
            volumeB.storeTo(f[kVolumePotB], c);
            high.storeTo(f[kVoicingHigh], c);
            low.storeTo(f[kVoicingLow], c);
            sub.storeTo(f[kVoicingSub], c);
            highPass.storeTo(f[kHighPass], c);
        }
        Held volumeA, volumeB, high, low, sub, highPass;
    };
    template <bool Stack, bool Wet>
    [[gnu::always_inline]] inline T toInverterHeld(InverterSections& s, T a, int c) {
        if constexpr (Stack) a = tonestack.tick(a, c);
        const T u = s.volumeB.tickFirstOrder(s.volumeA.tickFirstOrder(a, c), c);
        const T r = Wet ? reverb.tick(T(kReverbSend) * u, c, this->blockChannels) : T(0);
        const T d = s.sub.tickFirstOrder(s.low.tickFirstOrder(s.high.tickFirstOrder(u, c), c), c);
        return s.highPass.tickFirstOrder(r + d, c);
    }

    // In the single-precision engine a parallel tone stack of one to four
    // stages steps them side by side over the piece in place
    // (korToneStackLanes, the sums of the stack's own step): true when it
    // did; otherwise toInverterHeld runs the stack's step. Its own loop: the
    // loop after it measured slower with the lanes inside.
    bool toneStackOnLanes(T* v, int32_t n, int c) {
        if constexpr (std::is_same_v<T, float>) {
            korcTonestack<T, B>& t = tonestack;
            if (korToneStackLanes::fits(t)) {
                korToneStackLanes::run(v, n, t.stages, t.iSections, c, [](float a) { return a; });
                return true;
            }
        }
        return false;
    }

    // The phase inverter and the power pair on the sagging supply for one
    // value h: the power pair's value, the power section's factor the
    // transformer takes in `level`. The phase inverter's halves in `lanes`
    // (taken for channel c) unless Lanes is void; the power pair through
    // `pair`, held on channel c. beside() runs after the power pair's step,
    // before the supply's: work that nothing here feeds steps there while the
    // supply waits for the pair's value.
    using OutputPair = typename korcTube3<T, B>::PushPullHeld;
    template <typename Lanes, bool Known = false, bool Wide = false, typename Beside = korAmpNothing>
    [[gnu::always_inline]] inline T powerStep(T h, T& level, int c, Lanes* lanes, OutputPair& pair,
                                              Beside&& beside = korAmpNothing{}) {
        const T f1 = supplyFactor(1, c), f2 = supplyFactor(2, c);
        T p = T(0), n = T(0);
        if constexpr (std::is_same_v<Lanes, void>) {
            // The long-tailed pair's two halves with no feedback, half by
            // half as the pair's phase-inverter step runs them (the first on
            // the scaled drive, its output scaled; the partner on the
            // drive's opposite).
            p = piP.tick(h * static_cast<T>(0.157f), f2, c) * static_cast<T>(6.35f);
            n = piN.tick(T(0) - h, f2, c);
        } else {
            lanes->template tick<Known, true>(h, T(0), f2, &p, &n);
        }
        const T y = korcStepsOn<Wide>(pair).tickPushPull(p, T(0.917f) * n, f1, c);
        beside();
        supply.tick(T(4.0 / 25.0) * y, c);
        level = f1;
        return y;
    }

    // The supply factor of section k for channel c; a section the supply
    // does not run (k at or beyond its count) holds level 1.
    inline T supplyFactor(int32_t k, int c) const {
        return k < supply.sectionCount ? supply.sectionFactor(k, c) : T(1);
    }

    // Both pots from the stored knobs, gain first.
    void updatePotFilters() {
        const korM16Record& r = this->record();
        gainPosition = designPot(kGainPot, r.gain);
        volumePosition = designPot(kVolumePot, r.volume);
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1: return korTweakLive(inputStage);
            case kV2: return korTweakLive(gainStage);
            case kPiP: return korTweakLive(piP);
            case kPiN: return korTweakLive(piN);
            case kPower: return korTweakLive(powerStage);
            case kSupply: return korTweakLive(supply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    auto& firstStage() { return inputStage; }
    double ampFeedbackAmount() const override { return 0.0; }
    double ampValue(std::string_view name) const override {
        if (name == "gainPosition") return gainPosition;
        if (name == "volumePosition") return volumePosition;
        if (name == "supplyFactor1") return static_cast<double>(supplyFactor(1, 0));
        if (name == "supplyFactor2") return static_cast<double>(supplyFactor(2, 0));
        if (name == "supplyFactor3") return static_cast<double>(supplyFactor(3, 0));
        if (name == "bass") return static_cast<double>(tonestack.settings.bass);
        if (name == "reverbWet") return reverbWet;
        if (name == "reverbOn") return reverb.active() ? 1.0 : 0.0;
        if (name == "reverbConvolverWet") return reverb.wet();
        if (name == "reverbImpulse") return reverb.hasImpulse() ? 1.0 : 0.0;
        if (name == "reverbReads") return static_cast<double>(reverb.reads());
        if (name == "reverbObject") return static_cast<double>(reinterpret_cast<uintptr_t>(reverb.convolver()));
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    korcPowerSupply35<T, B> supply;
    korcTube35<T, B> inputStage, gainStage;
    korcTube3<T, B> piP, piN, powerStage;
    korcTonestack<T, B> tonestack;
    korcTransformer<T, B> transformer;
    korcGenfilter<T, B> filters[kFilterCount];
    korAmpSpringReverb<T, B> reverb;
    T outputGain = T(1);
    double gainPosition = 0.0, volumePosition = 0.0;
    double reverbWet = 0.0;  // the wet gain of the stored amount

private:
    inline T f(int32_t k, T x, int c) { return filters[k].tickFirstOrder(x, c); }

    // Pot position 0.01^(1 - knob/10) (the knob sanitised, held to 0..10);
    // section A a low shelf with its level, B a low shelf, read at it.
    double designPot(const Pot& pot, float knob) {
        const double pos = korAmpTaper(knob, 0.1);
        const float x = static_cast<float>(pos);
        const T fs = this->rate();
        korAmpDesignSection(filters[pot.a], fs, Dz::LowShelf, pot.aHz.at(x), pot.aShelf.at(x), pot.aLevel.at(x));
        korAmpDesignSection(filters[pot.b], fs, Dz::LowShelf, pot.bHz.at(x), pot.bShelf.at(x), korAmpKeepLevel);
        return pos;
    }

    void onPots(int32_t) { updatePotFilters(); }
    void onTone(int32_t id) { korAmpToneKnob(tonestack, id, T(this->usedFloat(id))); }
    // Wet 0.09^(1 - x) of the stored knob x / 10 (0..10), i.e. 0.3^(2 (1 - x));
    // on above a stored mix of 0.02, cleared when off.
    void onReverb(int32_t) {
        const float mix = this->record().reverbImpulse.fMix;
        reverbWet = korAmpTaper(mix, 0.3);
        reverb.setLevel(mix, reverbWet);
    }
};

#undef KOR_M16
KOR_MODULE_REGISTER(amp_m16);
