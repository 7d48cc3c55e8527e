// amp_m22: a two-channel valve amplifier, one channel heard at a time. Each
// channel has a first triode (computed in double in both instances), a gain
// pot loaded by the next stage, a second triode, its own passive tone stack,
// voicing shelves, its own long-tailed-pair phase inverter and a master
// level; the two share a 2500 Hz shelf on the positive phase-inverter output,
// the push-pull EL84 output stage on a sagging rectifier supply, the output
// transformer and the signal stage. No feedback loop: the transformer output
// is not fed back.
//
// The gain pots are the split network of korcSignalSplit (250 kOhm, log
// taper 0.1, 100 pF): its divider ratio with the 470 kOhm load of the next
// grid across the lower leg is the level (channel 2 uses the ratio alone,
// channel 1 blends the network's high pass by it).
#include <cmath>
#include <cstddef>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korM22Record.h"
#include "modules/amp/korToneStackLanes.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35Plain.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {
using S = korAmpSection;
using Dz = korAmpDesign;

constexpr int32_t kIdChannel = 4, kIdMaster1 = 23, kIdOutput = 28, kIdGain1 = 106, kIdGain2 = 107, kIdBass1 = 244,
                  kIdMid1 = 245, kIdTreble1 = 246, kIdOutputAlias = 248, kIdMaster2 = 250, kIdBass2 = 263,
                  kIdMid2 = 264, kIdTreble2 = 265;

enum Filter : int32_t { kShelf1400, kShelf200, kShelf16000, kShelf20, kShelf900, kShelf320, kLtpShelf, kFilterCount };

// The voicing shelves OnPrepare designs, in order.
constexpr S kShelves[] = {
    {kShelf1400, Dz::LowShelf, 1400.0f, 0.62f, 0.0f},   {kShelf200, Dz::LowShelf, 200.0f, -2.0f, 0.0f},
    {kShelf16000, Dz::HighShelf, 16000.0f, -3.0f, 0.0f}, {kShelf20, Dz::LowShelf, 20.0f, 6.0f, 0.0f},
    {kShelf900, Dz::LowShelf, 900.0f, 0.5f, 0.0f},       {kShelf320, Dz::LowShelf, 320.0f, -0.7f, -0.65f},
    {kLtpShelf, Dz::HighShelf, 2500.0f, -3.0f, 0.7f},
};

// The gain pots: 250 kOhm, 100 pF, the next grid's 470 kOhm across them.
constexpr float kPotOhms = 250000.0f, kPotFarads = 1e-10f, kPotLoadOhms = 470000.0f;

enum Stage : int32_t { kV1a, kV1b, kV2a, kV2b, kPi1, kPi1Partner, kPi2, kPi2Partner, kOutput, kSupply, kSignal };

#define KOR_M22(field) static_cast<int32_t>(offsetof(korM22Record, field))
constexpr int32_t kTubeAt(int n) { return KOR_M22(tube) + n * static_cast<int32_t>(sizeof(korcTubeSettings)); }

// The phase-inverter halves and the spare record: two-table 12AX7 defaults,
// then these circuit values.
struct PairRow {
    int n;
    float vpp, rp, att, rk, rg, co;
    float softness;  // < 0 keeps the default
};
constexpr PairRow kPairRows[] = {
    {4, 220.0f, 94.0f, -3.0f, 1.6f, 2.0f, 25.0f, -1.0f}, {5, 220.0f, 100.0f, -3.0f, 1.6f, 2.0f, 25.0f, 1.0f},
    {7, 220.0f, 94.0f, 0.0f, 1.6f, 2.0f, 2.0f, -1.0f},   {8, 220.0f, 100.0f, 0.0f, 1.6f, 2.0f, 2.0f, 0.0f},
    {9, 220.0f, 94.0f, 0.0f, 1.62f, 0.0f, 2.0f, -1.0f},
};
}  // namespace

struct amp_m22_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m22";
    static constexpr const char* kPanel = "amp_m22_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m22");
    using Record = korM22Record;

    // The defaults name these fields only: record 6, the reserved tail and
    // the tone stacks' other bytes keep what they hold.
    static void writeDefaults(Record& r) {
        korcSignalIO<float, 0>::getDefaultSettings(r.signal);
        r.signal.level = 0.5f;
        r.channel1 = KOR_TRUE;
        r.gain1 = 5.0f;
        r.gain2 = 8.0f;
        r.master1 = 8.0f;
        r.master2 = 4.5f;
        r.outputLevelDb = 0.0f;
        writeTone(r.tone1, 6.0f, 4.0f, 6.0f, 23);
        writeTone(r.tone2, 5.0f, 5.0f, 5.0f, 24);
        // The four preamp triodes: Co, VPP, Rk, Ck, Rp, Rg, no Ck; then Att.
        constexpr float kKeep = korAmpKeepValue;
        static constexpr korAmpTriodeRow kTriodes[4] = {
            {140.0f, 182.0f, 1.5f, kKeep, 100.0f, 55.0f, true},
            {18.0f, 182.0f, 1.5f, 22.0f, 100.0f, 0.0f, false},
            {340.0f, 182.0f, 1.5f, 22.0f, 100.0f, 61.0f, false},
            {2.0f, 182.0f, 1.5f, 47.0f, 100.0f, 0.0f, false},
        };
        static constexpr float kAttenuation[4] = {-3.3f, kKeep, -2.0f, -4.71f};
        for (int n = 0; n < 4; ++n) {
            korAmpWriteTriode(r.tube[n], kTriodes[n]);
            if (kAttenuation[n] != kKeep) r.tube[n].attenuation = kAttenuation[n];
        }
        for (const PairRow& p : kPairRows) {
            korcTubeSettings& t = r.tube[p.n];
            korcTubeSettings::setDefaults(1, &t);
            t.vpp = p.vpp;
            t.plateLoad = p.rp;
            if (p.softness >= 0.0f) t.clipSoftness = p.softness;
            t.attenuation = p.att;
            t.cathodeResistor = p.rk;
            t.unbypassedCathode = KOR_TRUE;
            t.gridResistor = p.rg;
            t.couplingFrequency = p.co;
        }
        korcTubeSettings& o = r.tube[10];
        korcTubeSettings::setDefaults(8, &o);
        o.configuration = 2;
        o.character = 5;
        o.vpp = 290.0f;
        o.cathodeResistor = 0.0f;
        o.gridResistor = 1.5f;
        o.unbypassedCathode = KOR_TRUE;
        o.forceBias = KOR_TRUE;
        o.biasVoltage = -11.0f;
        o.classAB = 1.0f;
        o.plateLoad = 3.9f;
        korcPowerSupplySettings::setDefaults(2, &r.supply);
        r.supply.tapCapacitance = 22.0f;
        korcTransformerSettings::setDefaults(3, &r.transformer);
    }
    static void writeTone(korcTonestackSettings& t, float bass, float mid, float treble, int32_t circuit) {
        t.bass = bass;
        t.mid = mid;
        t.treble = treble;
        t.circuitId = circuit;
    }

    static constexpr korAmpTweakKind kTube = korAmpTweakKind::Tube;
    static constexpr const char* kArrow = "tweak_arrow_right.png";
    // Both channels' stages side by side, channel 1 first in each column.
    static constexpr korAmpTweak kTweaks[] = {
        {kTube, kTubeAt(0), kV1a, "V1 A", "", 0},
        {kTube, kTubeAt(2), kV2a, "V2 A", "", 1},
        {kTube, kTubeAt(1), kV1b, "V1 B", "", 0},
        {kTube, kTubeAt(3), kV2b, "V2 B", "", 1},
        {korAmpTweakKind::Picture, -1, -1, nullptr, kArrow, 1},
        {korAmpTweakKind::Tonestack, KOR_M22(tone1), -1, "Tonestack", "", 0},
        {korAmpTweakKind::Tonestack, KOR_M22(tone2), -1, "Tonestack", "", 1},
        {korAmpTweakKind::Picture, -1, -1, nullptr, kArrow, 1},
        {kTube, kTubeAt(4), kPi1, "LTP (Positive input)", "", 0},
        {kTube, kTubeAt(5), kPi1Partner, "LTP (Negative input)", "", 0},
        {kTube, kTubeAt(7), kPi2, "LTP (Positive input)", "", 0},
        {kTube, kTubeAt(8), kPi2Partner, "LTP (Negative input)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, nullptr, kArrow, 1},
        {kTube, kTubeAt(10), kOutput, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, KOR_M22(supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_M22(transformer), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_M22(signal), kSignal, "", "", 0},
    };
    // 48 dB below the stored level, times 5.65 at the end (0.02207 at 0 dB).
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 48.0, .finalFactor = 5.65};
};

template <typename T, int B>
class amp_m22 : public korAmp<amp_m22<T, B>, amp_m22_traits, T, B> {
    using Base = korAmp<amp_m22<T, B>, amp_m22_traits, T, B>;
    using C = korFrame::Control<amp_m22>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr int32_t kTone1 = KOR_M22(tone1), kTone2 = KOR_M22(tone2);
        static constexpr C k[] = {
            {.id = kIdChannel, .kind = K::Switch, .field = KOR_M22(channel1), .apply = &amp_m22::onChannel},
            {.id = kIdGain1, .kind = K::Float, .field = KOR_M22(gain1), .apply = &amp_m22::onGain, .along = &gainShare},
            {.id = kIdGain2, .kind = K::Float, .field = KOR_M22(gain2), .apply = &amp_m22::onGain, .along = &gainShare},
            {.id = kIdMaster1, .kind = K::Float, .field = KOR_M22(master1), .apply = &amp_m22::onMaster},
            {.id = kIdMaster2, .kind = K::Float, .field = KOR_M22(master2), .apply = &amp_m22::onMaster},
            {.id = kIdOutput, .kind = K::Float, .field = KOR_M22(outputLevelDb), .apply = &amp_m22::onOutput,
             .alias = kIdOutputAlias, .smooth = korSmooth::Decibel},
            {.id = kIdBass1, .kind = K::Float, .field = kTone1, .apply = &amp_m22::onTone},
            {.id = kIdMid1, .kind = K::Float, .field = kTone1 + 4, .apply = &amp_m22::onTone},
            {.id = kIdTreble1, .kind = K::Float, .field = kTone1 + 8, .apply = &amp_m22::onTone},
            {.id = kIdBass2, .kind = K::Float, .field = kTone2, .apply = &amp_m22::onTone},
            {.id = kIdMid2, .kind = K::Float, .field = kTone2 + 4, .apply = &amp_m22::onTone},
            {.id = kIdTreble2, .kind = K::Float, .field = kTone2 + 8, .apply = &amp_m22::onTone},
        };
        return k;
    }

    void onPrepare() {
        korM22Record& r = this->record();
        const T fs = this->rate();
        const float f = static_cast<float>(this->getSampleRate());
        signalIO.prepare(fs, &r.signal);
        supply.setStruct(fs, &r.supply);
        const float share = static_cast<float>(supply.getDirectShare());
        for (int n : {0, 1, 2, 3, 4, 5, 7, 8, 10}) r.tube[n].secondSupplyFactor = share;
        this->seedStage(tubeV1a, kV1a);
        this->seedStage(tubeV1b, kV1b);
        this->seedStage(tubeV2a, kV2a);
        this->seedStage(tubeV2b, kV2b);
        this->seedStage(pi1, kPi1);
        this->seedStage(pi1Partner, kPi1Partner);
        this->seedStage(pi2, kPi2);
        this->seedStage(pi2Partner, kPi2Partner);
        this->seedStage(output, kOutput);
        tubeV1a.setup(f, &r.tube[0]);
        tubeV1b.setup(f, &r.tube[1]);
        tubeV2a.setup(f, &r.tube[2]);
        tubeV2b.setup(f, &r.tube[3]);
        pi1.setup(f, &r.tube[4]);
        pi1Partner.setup(f, &r.tube[5]);
        pi1.setPartner(&pi1Partner, T(16000));
        pi2.setup(f, &r.tube[7]);
        pi2Partner.setup(f, &r.tube[8]);
        pi2.setPartner(&pi2Partner, T(16000));
        output.setup(f, &r.tube[10]);
        transformer.prepare(fs, &r.transformer, r.tube[10].configuration == 3,
                            static_cast<float>(supply.getInfluence()));
        tonestack1.setStruct(fs, &r.tone1);
        tonestack2.setStruct(fs, &r.tone2);
        korAmpApplySections<T, B>(filters, fs, kShelves);
        gainPot1.setup(fs, T(kPotOhms), T(kPotFarads), T(0.5), T(kPotLoadOhms), true, 0);
        gainPot2.setup(fs, T(kPotOhms), T(kPotFarads), T(0.5), T(kPotLoadOhms), true, 0);
        this->replayControls({kIdGain1, kIdGain2, kIdMaster1, kIdMaster2, kIdOutputAlias, kIdChannel});
    }

    // A piece of channel c in place: the preamp stages run at full supply
    // and nothing feeds back into them, so the two triodes run over the
    // piece one stage after another, and the tone stack and the shelves
    // after them sample by sample one sample ahead inside the supply's loop
    // (power); the phase inverter and the output stage on the sagging
    // supply run sample by sample in that loop, and the transformer and the
    // output bands, which feed nothing back, over the piece after it.
    void processPiece(T* x, int32_t n, int c) {
        preamp(x, n, c);
        T level[korAmpPiece];
        power(x, level, n, c);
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
            const T z = step(x[i] * T(0.25), i);
            // A transformer built from a damaged record gives silence, never
            // a value that is not finite.
            x[i] = signalIO.tickOutput(std::fabs(z) < T(1e30) ? korFlush(z) : T(0), c);
        }
    }

    // The input bands and the selected channel's two triodes over n values,
    // the input bands in the first triode's pass;
    // the first triode held over the piece (korcTube35Plain), so that its
    // state stays in registers through the loop, in the step that skips its
    // cathode sections while they are muted (the defaults' unbypassed
    // cathodes).
    [[gnu::flatten]] void preamp(T* v, int32_t n, int c) {
        auto each = [v, n](auto&& g) { korAmpEach(v, n, g); };
        auto firstStage = [&](auto& stage, auto&& after) {
            korcTube35Plain first(stage, c);
            auto in = [&](T y) { return static_cast<double>(signalIO.tickInput(y, c)); };
            // In the step that takes the stage's settled answers as given
            // where its settings allow (korcTube35Plain::settled).
            const auto run = [&](auto muted, auto settled) {
                each([&](T y) {
                    return after(static_cast<T>(
                        first.template tick<decltype(muted)::value, decltype(settled)::value>(in(y))));
                });
            };
            using Yes = std::true_type;
            using No = std::false_type;
            if (first.muted()) {
                if (first.settled()) run(Yes{}, Yes{});
                else run(Yes{}, No{});
            } else {
                if (first.settled()) run(No{}, Yes{});
                else run(No{}, No{});
            }
            first.store();
        };
        if (channel1) {
            // The gain pot's section held on the channel in locals over the
            // piece (its own step and blend on a copy), written back after it.
            korcTubeCommon::ChannelFirstOrder<T> pot(gainPot1.filter, c);
            const T mix = gainPot1.mix;
            firstStage(tubeV1a, [&](T a) {
                const T y = pot.tickFirstOrder(a, c);
                return y + (a - y) * mix;
            });
            pot.storeTo(gainPot1.filter, c);
            tubeV1b.tickPiece(v, n, T(1), c);
        } else {
            firstStage(tubeV2a, [&](T a) { return a * gainPot2.mix; });
            tubeV2b.tickPiece(v, n, T(1), c);
        }
    }

    // The tone stack's step `stack` and the shelves a, b and d after it, in
    // that order, one value at a time: the shelves held on channel c in
    // locals over the piece (korcTubeCommon::ChannelFirstOrder: the
    // sections' own step on copies, the same output bit for bit), so that
    // their states stay in registers instead of going through the filters
    // each sample, and written back after it (storeTo).
    template <typename Stack>
    struct Shelves {
        using Held = korcTubeCommon::ChannelFirstOrder<T>;
        [[gnu::always_inline]] Shelves(korcGenfilter<T, B>* f, int c, int32_t a, int32_t b, int32_t d, Stack& stack)
            : ha(f[a], c), hb(f[b], c), hd(f[d], c), stack(stack), c(c) {}
        [[gnu::always_inline]] void storeTo(korcGenfilter<T, B>* f, int32_t a, int32_t b, int32_t d) const {
            ha.storeTo(f[a], c);
            hb.storeTo(f[b], c);
            hd.storeTo(f[d], c);
        }
        [[gnu::always_inline]] T operator()(T y) {
            return hd.tickFirstOrder(hb.tickFirstOrder(ha.tickFirstOrder(stack(y), c), c), c);
        }
        Held ha, hb, hd;
        Stack& stack;
        int c;
    };

    // The selected channel's phase inverter and the output stage in the
    // supply's loop over the piece in place; the supply's reservoir level
    // of each sample into `level`. The single-precision engine runs the
    // pair's two halves side by side (korPhaseInverterLanes) once both have
    // latched their start level; the output stage is held on the channel
    // over the piece (korcTube3::PushPullHeld, written back when the piece
    // ends). The step is inlined into the loop (a call per sample would save
    // and restore its registers every sample).
    // The loop runs in its body built for AVX2 where the processor has it
    // (korcWithAvx2Bodies, powerRunAvx2): the same output bit for bit.
    // Nothing in the loop feeds back into the tone stack and the shelves
    // (`voicing`): each next sample's run through them (voicing(x[i + 1]))
    // steps inside the loop's sample before it, after the output stage's
    // step, where the supply's chain waits for it, and there it waits only
    // for its own recursions (as a pass of its own over the piece, the loop
    // ran behind it). The same steps in the same order.
    void power(T* x, T* level, int32_t n, int c) {
        korPhaseInverterLanes lanes;
        OutputPair out(output, c);
        const auto run = [&](auto& tone, int32_t a, int32_t b, int32_t d) {
            korToneStackLanes::withStackStep(tone, c, [&](auto&& stack) {
                using St = std::remove_reference_t<decltype(stack)>;
                Shelves<St> voicing(filters, c, a, b, d, stack);
                korRunInverterLanes(lanes, channel1 ? pi1 : pi2, c, [&](auto* pair) {
                    korcWithAvx2Bodies([&](auto wide) {
                        if constexpr (wide) powerRunAvx2(x, level, n, c, pair, out, voicing);
                        else powerRun(x, level, n, c, pair, out, voicing);
                    });
                });
                voicing.storeTo(filters, a, b, d);
            });
        };
        if (channel1) run(tonestack1, kShelf1400, kShelf200, kShelf16000);
        else run(tonestack2, kShelf20, kShelf900, kShelf320);
    }

    // The selected channel's phase inverter and the output stage on the
    // sagging supply for one value y of the preamp: the output stage's
    // value, the supply's reservoir level the transformer takes in `level`.
    // beside() runs after the output stage's step, before the supply's:
    // work that nothing here feeds steps there while the supply waits.
    // The pair's halves in `lanes` (taken for channel c) unless Lanes is
    // void; the output stage through `out`, held on channel c.
    using OutputPair = typename korcTube3<T, B>::PushPullHeld;
    template <typename Lanes, bool Known = false, bool Wide = false, typename Beside = korAmpNothing>
    [[gnu::always_inline]] inline T powerStep(T y, T& level, int c, Lanes* lanes, OutputPair& out, T master,
                                              Beside&& beside = korAmpNothing{}) {
        const T s0 = supply.stageOutput(0, c);
        const T s1 = supply.stageOutput(1, c);
        T p = T(0), n = T(0);
        if constexpr (std::is_same_v<Lanes, void>) {
            if (channel1) pairStep(pi1, pi1Partner, y, s1, p, n, c);
            else pairStep(pi2, pi2Partner, y, s1, p, n, c);
        } else {
            lanes->template tick<Known, true>(y, T(0), s1, &p, &n);
        }
        p = korAmpSeries(p, c, filters[kLtpShelf]) * master;
        n *= master;
        const T o = korcStepsOn<Wide>(out).tickPushPull(p, n, s0, c);
        beside();
        supply.tick(o, c);
        level = s0;
        return o;
    }

    // The supply's loop itself, on its arguments and the channel's master
    // level by value: the loop keeps them in registers across the output
    // stage's call instead of reading them back every sample. A function of
    // its own, so that its registers are planned for the loop alone (inlined
    // into power it took 13 more instructions a sample).
    // The lanes' run in the shape most pieces show (korPhaseInverterLanes::
    // known) steps without asking the shape each sample.
    // powerRunAvx2 is its copy built for AVX2, stepping the output stage
    // through its copy for it (tickPushPullAvx2).
    template <typename Lanes, typename Voicing>
    [[gnu::noinline]] void powerRun(T* x, T* level, int32_t n, int c, Lanes* lanes, OutputPair& out,
                                    Voicing& voicing) {
        powerLoop<false>(x, level, n, c, lanes, out, voicing);
    }
    template <typename Lanes, typename Voicing>
    [[gnu::noinline, KORC_AVX2_BODY]] void powerRunAvx2(T* x, T* level, int32_t n, int c, Lanes* lanes,
                                                         OutputPair& out, Voicing& voicing) {
        powerLoop<true>(x, level, n, c, lanes, out, voicing);
    }
    template <bool Wide, typename Lanes, typename Voicing>
    [[gnu::always_inline]] inline void powerLoop(T* x, T* level, int32_t n, int c, Lanes* lanes, OutputPair& out,
                                                 Voicing& voicing) {
        const T master = channel1 ? masterLevel1 : masterLevel2;
        korInverterLanesLoop(lanes, [this, x, level, n, c, lanes, &out, master, &voicing](auto known) {
            korFrontInsideEach(x, n, voicing, [&](T in, int32_t i, auto&& ahead) __attribute__((always_inline)) {
                return this->template powerStep<Lanes, decltype(known)::value, Wide>(in, level[i], c, lanes, out,
                                                                                     master, ahead);
            });
        });
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1a: return korTweakLive(tubeV1a);
            case kV1b: return korTweakLive(tubeV1b);
            case kV2a: return korTweakLive(tubeV2a);
            case kV2b: return korTweakLive(tubeV2b);
            case kPi1: return korTweakLive(pi1);
            case kPi1Partner: return korTweakLive(pi1Partner);
            case kPi2: return korTweakLive(pi2);
            case kPi2Partner: return korTweakLive(pi2Partner);
            case kOutput: return korTweakLive(output);
            case kSupply: return korTweakLive(supply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return 0.0; }
    double ampValue(std::string_view name) const override {
        if (name == "channel1") return channel1 ? 1.0 : 0.0;
        if (name == "gainPosition1") return static_cast<double>(gainPosition[0]);
        if (name == "gainPosition2") return static_cast<double>(gainPosition[1]);
        if (name == "gainMix1") return static_cast<double>(gainPot1.mix);
        if (name == "gainMix2") return static_cast<double>(gainPot2.mix);
        if (name == "gainCorner1") return static_cast<double>(gainPot1.filter.frequency);
        if (name == "master1") return static_cast<double>(masterLevel1);
        if (name == "master2") return static_cast<double>(masterLevel2);
        if (name == "bass1") return static_cast<double>(tonestack1.settings.bass);
        if (name == "treble2") return static_cast<double>(tonestack2.settings.treble);
        if (name == "transformerBypass") return transformer.bBypass ? 1.0 : 0.0;
        if (name == "hash:channel1")
            return korAmpStateHash(tubeV1a, tubeV1b, gainPot1, tonestack1, filters[kShelf1400], filters[kShelf200],
                                   filters[kShelf16000], pi1, pi1Partner);
        if (name == "hash:channel2")
            return korAmpStateHash(tubeV2a, tubeV2b, tonestack2, filters[kShelf20], filters[kShelf900],
                                   filters[kShelf320], pi2, pi2Partner);
        if (name == "hash:shared") return korAmpStateHash(filters[kLtpShelf], output, supply, transformer, signalIO);
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    bool channel1 = true;
    korcSignalIO<T, B> signalIO;
    korAmpTube35<T, B, true> tubeV1a;  // computed in double in both instances
    korcSignalSplit<T, B> gainPot1;
    korcTube35<T, B> tubeV1b;
    korcTonestack<T, B> tonestack1;
    korcTube3<T, B> pi1, pi1Partner;
    T masterLevel1 = T(1);
    korcGenfilter<T, B> filters[kFilterCount];
    korAmpTube35<T, B, true> tubeV2a;  // computed in double in both instances
    korcSignalSplit<T, B> gainPot2;
    korcTube35<T, B> tubeV2b;
    korcTonestack<T, B> tonestack2;
    T masterLevel2 = T(1);
    korcTube3<T, B> pi2, pi2Partner;
    korcTube3<T, B> output;
    korcPowerSupply<T, B> supply;
    T outputGain = T(0);
    korcTransformer<T, B> transformer;
    T gainPosition[2] = {T(0), T(0)};

private:
    inline T f(int32_t k, T x, int c) { return filters[k].tickFirstOrder(x, c); }

    // The long-tailed pair's two halves on drive y with no feedback, half by
    // half as the pair's phase-inverter step runs them (the first on the
    // scaled drive, its output scaled; the partner on the drive's opposite).
    static inline void pairStep(korcTube3<T, B>& first, korcTube3<T, B>& second, T y, T w, T& p, T& n, int c) {
        p = first.tick(y * static_cast<T>(0.157f), w, c) * static_cast<T>(6.35f);
        n = second.tick(T(0) - y, w, c);
    }

    void onChannel(int32_t) { channel1 = this->record().channel1 == KOR_TRUE; }
    // Wiper (0.99 v + 0.1) x 0.1 on the pot's log taper: 0.01 at 0, 1 at 10.
    // A move takes the wiper's share in a straight line.
    static double gainShare(float v) { return korLogPotShare((0.99 * static_cast<double>(v) + 0.1) * 0.1); }
    void onGain(int32_t id) {
        const int k = id == kIdGain1 ? 0 : 1;
        const T v = T(this->usedFloat(id));
        gainPosition[k] = (T(0.99f) * v + T(0.1f)) * T(0.1f);
        (k == 0 ? gainPot1 : gainPot2).setMix(gainPosition[k]);
        onOutput(kIdOutput);
    }
    // 0.3^(2 (1 - v / 10)), v held to 0..10: 0.09 at 0, 1 at 10.
    void onMaster(int32_t id) {
        const T m = static_cast<T>(korAmpTaper(this->storedFloat(id), static_cast<double>(0.3f)));
        (id == kIdMaster1 ? masterLevel1 : masterLevel2) = m;
        onOutput(kIdOutput);
    }
    void onOutput(int32_t) { outputGain = amp_m22_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    void onTone(int32_t id) {
        const T v = T(this->usedFloat(id));
        korcTonestack<T, B>& s = id < kIdBass2 ? tonestack1 : tonestack2;
        if (id == kIdBass1 || id == kIdBass2) s.setBass(v);
        else if (id == kIdMid1 || id == kIdMid2) s.setMid(v);
        else s.setTreble(v);
    }
};

#undef KOR_M22
KOR_MODULE_REGISTER(amp_m22);
