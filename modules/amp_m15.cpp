// amp_m15: a two-channel (clean and lead) valve amplifier with a boost and a
// bright switch. A double-precision input triode, the tone stack, the boost,
// volume and channel voicing and a second triode feed the channel fork: the
// lead channel adds two gain triodes between pot networks; after the merge
// come the master volume, the built-in spring reverb (added to the dry
// signal), a long-tailed-pair phase inverter with the feedback input, a
// push-pull pentode pair on a sectioned sagging supply, the output
// transformer and the feedback loop through the presence network.
//
// The pot networks (volume/bright, gain trim, gain, lead presence) are
// measured curves: each section parameter is a four-point table over the
// pot's curve value, read at the knob's taper.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "modules/amp/korAmpFirstOrderHeld.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/amp/korM15Record.h"
#include "modules/amp/korToneStackLanes.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35Held.h"
#include "primitives/korModeling/korcTube35Plain.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {
using S = korAmpSection;
using Dz = korAmpDesign;
using P = korTablePair;

// ---- pot networks ----
// One section of a pot network: each parameter is a curve over the pot's
// curve value t (four points, t falling from 1); a curve without points
// keeps the level (level) or passes 0.5 (q).
struct PotSection {
    int32_t section;
    Dz design;
    std::array<P, 4> hz, gain, level, q;
    bool hasLevel, hasQ;
};
constexpr std::array<P, 4> curve(float x3, float a, float b, float c, float d) {
    return {P{1.0f, a}, P{0.1f, b}, P{x3, c}, P{0.001f, d}};
}
constexpr std::array<P, 4> flat(float v) { return curve(0.01f, v, v, v, v); }
constexpr std::array<P, 4> kNone{};

// Volume and bright (volumeFilters), on the 0.1 taper; bright on / off.
constexpr float kVol = 0.03f;
constexpr PotSection kVolumeBright[] = {
    {0, Dz::HighShelf, curve(kVol, 1379.922f, 1379.922f, 1242.169f, 1074.242f), curve(kVol, 0, 10.213f, 9.915f, 9.915f),
     curve(kVol, 0, -20.136f, -30.574f, -60.474f), kNone, true, false},
    {1, Dz::HighShelf, flat(10707.214f), curve(kVol, 0, 9.312f, 15.514f, 17.794f), kNone, kNone, false, false},
};
constexpr PotSection kVolumeDark[] = {
    {0, Dz::Flat, kNone, kNone, curve(kVol, 0, -20.116f, -30.515f, -60.115f), kNone, true, false},
    {1, Dz::Flat, kNone, kNone, kNone, kNone, false, false},
};
// Gain trim (filters 5..7), on the 0.3 taper.
constexpr float kTrim = 0.01f;
constexpr PotSection kGainTrim[] = {
    {5, Dz::LowShelf, flat(540.437f), curve(kTrim, -1.002f, -1.449f, -1.449f, -1.449f),
     curve(kTrim, -14.203f, -33.95f, -53.963f, -73.963f), kNone, true, false},
    {6, Dz::Peaking, curve(kTrim, 45.618f, 34.838f, 32.842f, 32.842f), curve(kTrim, 5.348f, 6.573f, 6.349f, 6.349f),
     kNone, curve(kTrim, 0.7f, 0.589f, 0.589f, 0.589f), false, true},
    {7, Dz::HighPass, curve(kTrim, 11.735f, 9.624f, 6.931f, 6.931f), kNone, kNone, kNone, false, false},
};
// Gain (filters 8..10), on the 0.3 taper.
constexpr PotSection kGain[] = {
    {8, Dz::HighShelf, flat(9917.65f), flat(-8.72f), curve(kTrim, -11.344f, -31.249f, -51.18f, -71.48f), kNone, true,
     false},
    {9, Dz::LowShelf, curve(kTrim, 34.838f, 30.896f, 30.896f, 30.896f), curve(kTrim, 4.595f, 6.98f, 6.98f, 6.98f),
     kNone, kNone, false, false},
    {10, Dz::LowShelf, curve(kTrim, 636.86f, 490.62f, 381.138f, 381.138f),
     curve(kTrim, -0.591f, -1.262f, -1.485f, -1.485f), kNone, kNone, false, false},
};
// Lead presence (filter 14), on the 0.1 taper.
constexpr float kPres = 0.05f;
constexpr PotSection kLeadPresence[] = {
    {14, Dz::HighShelf, curve(kPres, 547.922f, 1912.862f, 3251.873f, 11858.161f),
     curve(kPres, -1.262f, -6.852f, -10.54f, -27.12f), curve(kPres, -9.459f, -9.459f, -9.658f, -9.658f), kNone, true,
     false},
};

float at(const std::array<P, 4>& c, float t) { return interpolateTable(c.data(), 4, t); }

template <typename T, int B>
void designPotNetwork(std::span<korcGenfilter<T, B>> filters, T rate, std::span<const PotSection> rows, double t) {
    const float x = static_cast<float>(t);
    for (const PotSection& s : rows) {
        if (s.section < 0 || static_cast<size_t>(s.section) >= filters.size()) continue;
        korAmpDesignSection(filters[static_cast<size_t>(s.section)], rate, s.design, at(s.hz, x), at(s.gain, x),
                            s.hasLevel ? at(s.level, x) : korAmpKeepLevel, s.hasQ ? at(s.q, x) : 0.5f);
    }
}

// ---- switch voicings and fixed sections ----
constexpr S kBoostOn[] = {{0, Dz::HighShelf, 17833.1f, 3.652f}, {1, Dz::HighShelf, 257.4f, -1.863f, -0.708f}};
constexpr S kBoostOff[] = {{0, Dz::HighShelf, 51.5f, -2.236f}, {1, Dz::HighShelf, 834.2f, 3.429f}};
constexpr S kCleanVoicing[] = {{2, Dz::LowShelf, 44.5f, 0.894f, -5.282f},
                               {3, Dz::HighShelf, 403.3f, 0.969f},
                               {4, Dz::HighShelf, 4099.4f, -2.758f}};
constexpr S kLeadVoicing[] = {{2, Dz::HighShelf, 2235.5f, -2.381f, -4.677f},
                              {3, Dz::Peaking, 33.8f, -6.147f, korAmpKeepLevel, 0.612f},
                              {4, Dz::HighPass, 6.9f}};
constexpr S kFixedSections[] = {
    {11, Dz::HighShelf, 2577.7f, -4.317f, 0.0f},
    {12, Dz::Peaking, 47.9f, -5.217f, korAmpKeepLevel, 0.869f},
    {13, Dz::Peaking, 672.4f, -0.969f, korAmpKeepLevel, 0.7f},
    {15, Dz::LowPass, 10437.3f, 0.0f, korAmpKeepLevel, 0.744f},
    {16, Dz::LowPass, 11707.8f, 0.0f, korAmpKeepLevel, 0.697f},
    {17, Dz::HighPass, 29.0f},
};

constexpr int32_t kIdVolume = 0, kIdClean = 4, kIdBoost = 19, kIdBright = 20, kIdMaster = 23, kIdGainTrim = 106,
                  kIdGain = 107, kIdGainLevel = 108, kIdReverb = 162, kIdBass = 244, kIdMid = 245, kIdTreble = 246,
                  kIdPresence = 247, kIdLeadPresence = 266;

constexpr const char* kSpringImpulse = "Amps/M15 spring.ewav";
constexpr double kReverbSend = 0.33 * 0.25;

enum Stage : int32_t { kV1, kV2, kV3, kV4, kPiP, kPiN, kPentodes, kSupply, kSignal };
#define KOR_M15(field) static_cast<int32_t>(offsetof(korM15Record, field))
constexpr int32_t kTubeAt(int n) { return KOR_M15(tubes) + n * static_cast<int32_t>(sizeof(korcTubeSettings)); }
constexpr int32_t kTone(int32_t field) { return KOR_M15(tonestack) + field; }
}  // namespace

struct amp_m15_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m15";
    static constexpr const char* kPanel = "amp_m15_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m15");
    using Record = korM15Record;

    static void writeDefaults(Record& r) {
        korWriteSignalDefaults(r.signalIO, 1.0f);
        r.transformer.matching = 5;
        r.transformer.primaryHighPass = 10.0f;
        r.transformer.secondaryLowPass = 18000.0f;
        r.transformer.directContribution = 0.05f;
        r.transformer.matchingCoefficient = 0.5f;
        r.transformer.fluxLeakage = 0.0003f;
        korcPowerSupply35Settings::setDefaults(4, &r.powerSupply, 4);
        r.powerSupply.consumption = 0.35f;
        r.feedback = 1.0f;
        r.tonestack.bass = r.tonestack.mid = r.tonestack.treble = 7.0f;
        r.tonestack.circuitId = 30;
        r.tonestack.spare1 = 5.0f;  // the presence
        r.boost = KOR_TRUE;
        struct Triode {
            float coupling, vpp, rk, ck, rp, rg;
        };
        constexpr Triode triodes[4] = {
            {1.0f, 390.0f, 1.5f, 4.7f, 220.0f, 78.0f},
            {1.0f, 390.0f, 2.2f, 4.7f, 150.0f, 1.0f},
            {50.0f, 390.0f, 2.7f, 4.7f, 180.0f, 68.0f},
            {128.0f, 390.0f, 2.2f, 4.7f, 150.0f, 180.0f},
        };
        for (int n = 0; n < 4; ++n) {
            korcTubeSettings& t = r.tubes[n];
            korcTubeSettings::setDefaults35(1, &t);
            t.couplingFrequency = triodes[n].coupling;
            t.vpp = triodes[n].vpp;
            t.cathodeResistor = triodes[n].rk;
            t.cathodeCapacitor = triodes[n].ck;
            t.plateLoad = triodes[n].rp;
            t.gridResistor = triodes[n].rg;
        }
        r.cleanChannel = KOR_TRUE;
        r.bright = KOR_TRUE;
        r.volume = 7.0f;
        r.gainTrim = 5.0f;
        r.gain = 8.0f;
        r.gainLevel = 9.0f;
        r.masterVolume = 7.0f;
        r.leadPresence = 10.0f;
        {
            korcTubeSettings& t = r.tubes[4];
            korcTubeSettings::setDefaults35(1, &t);
            t.vpp = 450.0f; t.plateLoad = 82.0f; t.cathodeResistor = 0.94f; t.unbypassedCathode = KOR_TRUE;
            t.gridResistor = 115.0f; t.couplingFrequency = 7.0f; t.attenuation = -1.57f;
        }
        // PI (n) is PI (p) as it stands here, with its own plate load; PI (p)
        // then takes its grid resistor.
        r.tubes[5] = r.tubes[4];
        r.tubes[5].plateLoad = 100.0f;
        r.tubes[4].gridResistor = 1.0f;
        {
            korcTubeSettings& t = r.tubes[6];
            korcTubeSettings::setDefaults(10, &t);
            t.vpp = 380.0f; t.configuration = 2; t.cathodeResistor = 0.0f; t.plateLoad = 4.0f; t.classAB = 0.99f;
        }
        korWriteSpringImpulse(r.reverbImpulse, kSpringImpulse);
    }

    using Tw = korAmpTweak;
    static constexpr korAmpTweakKind kTube = korAmpTweakKind::Tube;
    static constexpr korAmpTweakKind kPicture = korAmpTweakKind::Picture;
    static constexpr const char* kArrow = "tweak_arrow_right.png";
    static constexpr korAmpTweak kTweaks[] = {
        {kTube, kTubeAt(0), kV1, "V1", "", 1},
        {korAmpTweakKind::Tonestack, KOR_M15(tonestack), -1, "Tonestack", "", 1},
        {kTube, kTubeAt(1), kV2, "V2", "", 1},
        {kPicture, -1, -1, "Channel fork", "tweak_split_2.png", 1},
        {kPicture, -1, -1, nullptr, kArrow, 0},
        {kTube, kTubeAt(2), kV3, "V3 (Lead channel)", "", 1},
        {kPicture, -1, -1, nullptr, kArrow, 0},
        {kTube, kTubeAt(3), kV4, "V4 (Lead channel)", "", 1},
        {kPicture, -1, -1, "Channel merge", "tweak_add_2.png", 1},
        {kTube, kTubeAt(4), kPiP, "PI (p)", "", 0},
        {kTube, kTubeAt(5), kPiN, "PI (n)", "", 1},
        {kTube, kTubeAt(6), kPentodes, "Pentode pair", "", 1},
        {korAmpTweakKind::PowerSupply35, KOR_M15(powerSupply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_M15(transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, KOR_M15(feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_M15(signalIO), kSignal, "", "", 0},
    };
    // No output-level control: a fixed output scale.
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 0.0, .finalFactor = 0.01103515625};
};

template <typename T, int B>
class amp_m15 : public korAmp<amp_m15<T, B>, amp_m15_traits, T, B> {
    using Base = korAmp<amp_m15<T, B>, amp_m15_traits, T, B>;
    using C = korFrame::Control<amp_m15>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = kIdVolume, .kind = K::Float, .field = KOR_M15(volume), .apply = &amp_m15::onVolume},
            {.id = kIdClean, .kind = K::Switch, .field = KOR_M15(cleanChannel), .apply = &amp_m15::onChannel},
            {.id = kIdBoost, .kind = K::Switch, .field = KOR_M15(boost), .apply = &amp_m15::onBoost},
            {.id = kIdBright, .kind = K::Switch, .field = KOR_M15(bright), .apply = &amp_m15::onVolume},
            {.id = kIdMaster, .kind = K::Float, .field = KOR_M15(masterVolume), .apply = &amp_m15::onLevels},
            {.id = kIdGainTrim, .kind = K::Float, .field = KOR_M15(gainTrim), .apply = &amp_m15::onGainTrim},
            {.id = kIdGain, .kind = K::Float, .field = KOR_M15(gain), .apply = &amp_m15::onGain},
            {.id = kIdGainLevel, .kind = K::Float, .field = KOR_M15(gainLevel), .apply = &amp_m15::onLevels},
            {.id = kIdReverb, .kind = K::Float,
             .field = KOR_M15(reverbImpulse) + static_cast<int32_t>(offsetof(korcImpulseSettings, fMix)),
             .apply = &amp_m15::onReverb, .store = &korSpringMixStore, .read = &korSpringMixRead, .smooth = korSmooth::Linear},
            {.id = kIdBass, .kind = K::Float, .field = kTone(0), .apply = &amp_m15::onTone},
            {.id = kIdMid, .kind = K::Float, .field = kTone(4), .apply = &amp_m15::onTone},
            {.id = kIdTreble, .kind = K::Float, .field = kTone(8), .apply = &amp_m15::onTone},
            {.id = kIdPresence, .kind = K::Float, .field = kTone(12), .apply = &amp_m15::onPresence},
            {.id = kIdLeadPresence, .kind = K::Float, .field = KOR_M15(leadPresence), .apply = &amp_m15::onLeadPresence},
        };
        return k;
    }

    void onPrepare() {
        korM15Record& r = this->record();
        const T fs = this->rate();
        const float f = static_cast<float>(this->getSampleRate());
        signalIO.prepare(fs, &r.signalIO);
        transformer.prepare(fs, &r.transformer, r.tubes[6].configuration == 3, 1.0f);
        powerSupply.setStruct(fs, &r.powerSupply);
        this->seedStage(tubeV1, 0);
        this->seedStage(tubeV2, 1);
        this->seedStage(tubeV3, 2);
        this->seedStage(tubeV4, 3);
        this->seedStage(piP, 4);
        this->seedStage(piN, 5);
        this->seedStage(pentodePair, 6);
        tubeV1.setup(f, &r.tubes[0]);
        tubeV2.setup(f, &r.tubes[1]);
        tubeV3.setup(f, &r.tubes[2]);
        tubeV4.setup(f, &r.tubes[3]);
        piP.setup(f, &r.tubes[4]);
        piN.setup(f, &r.tubes[5]);
        piP.setPartner(&piN, T(19000));
        pentodePair.setup(f, &r.tubes[6]);
        tonestack.setStruct(fs, &r.tonestack);
        tonestack.bSwitch = r.boost == KOR_TRUE;
        tonestack.recompute();
        designBoostVoicing();
        korAmpApplySections<T, B>(filters, fs, kFixedSections);
        designVolumeNetwork();
        designChannelVoicing();
        designGainTrimNetwork();
        designGainNetwork();
        designLeadPresenceNetwork();
        onLevels(kIdMaster);

        reverb.prepare(f, r.reverbImpulse, kSpringImpulse, amp_m15_traits::kName);

        presenceNetwork.setup(fs, T(326), T(0.000001f), T(0.5), T(-1), false, 5);
        double v = static_cast<double>(pentodePair.getOutputScale()) *
                   (static_cast<double>(piP.getOutputScale()) + static_cast<double>(piN.getOutputScale()));
        if (v == 0.0 || !std::isfinite(v)) v = 1.0;
        const double g = static_cast<double>(0.9f) / v * static_cast<double>(korStored(r.feedback));
        feedbackGain = std::isfinite(g) ? static_cast<T>(g) : T(0);
        feedbackSignal[0] = feedbackSignal[1] = T(0);

        this->replayControls({kIdReverb, kIdPresence});
    }

    // The path splits at the second triode, the first stage on the sagging
    // supply: the input triode, the tone stack and the voicing up to it read
    // no supply and nothing feeds back into them, so each piece runs them
    // over the whole piece first, one pass each for the input triode (held
    // over the piece, korcTube35Plain) and for the rest (`stack` the tone
    // stack's step), where each sample waits only for each part's own
    // recursion. This is the rest after the input triode.
    // Its first-order sections are held in locals over the pass
    // (korAmpFirstOrderOn); the lead channel's voicing section is second-order.
    struct Voicing {
        korAmpFirstOrderOn<T, B> f0, f1, v0, v1, f2, f4, f3;
        template <bool Lead>
        void store() {
            f0.store(), f1.store(), v0.store(), v1.store(), f2.store(), f4.store();
            if constexpr (!Lead) f3.store();
        }
    };
    template <bool Lead, typename Stack>
    [[gnu::always_inline]] inline T voiced(Stack&& stack, Voicing& v, T x, int k) {
        x = stack(x * T(1.01162));
        x = v.f1.tick(v.f0.tick(x));
        x = v.v1.tick(v.v0.tick(x));
        x = v.f4.tick(v.f2.tick(x));
        if constexpr (Lead) return filters[3].tickBiquad(x, k);
        else return v.f3.tick(x);
    }

    // The one-table stages inside the supply's and the feedback's loops,
    // each held for a piece (korcTube35::Held): the second triode and the
    // phase inverter's halves (its partner is stepped only when there is
    // one), with the pentode pair held the same way (korcTube3::PushPullHeld,
    // written back when the piece ends); the lead channel's two gain triodes
    // are held only while that channel is on.
    using Held = typename korcTube35<T, B>::Held;
    struct HeldStages {
        Held v2, piP, piN;
        typename korcTube3<T, B>::PushPullHeld pair;
        void store() {
            v2.store();
            piP.store();
            piN.store();
        }
    };
    struct LeadStages {
        Held v3, v4;
        void store() {
            v3.store();
            v4.store();
        }
    };
    // The second-order sections after the phase inverter's halves and the
    // transformer's secondary section, held over the piece with their
    // weights and history widened once (korcTubeCommon::ChannelBiquad: the
    // values the double sums take, exactly), in the single-precision engine
    // (the 64-bit engine steps the sections, the supply and the pentode pair
    // as they stand). The secondary section is held only where the
    // transformer steps it after its tap (not in bypass); the loops then
    // step it on the tap themselves.
    struct Tail {
        korcTubeCommon::ChannelBiquad<T> f15, f16, secondary;
        bool heldSecondary;
        void store(amp_m15& a, int c) const {
            if constexpr (!std::is_same_v<T, float>) return;
            f15.storeTo(a.filters[15], c);
            f16.storeTo(a.filters[16], c);
            if (heldSecondary) secondary.storeTo(a.transformer.secondaryFilter, c);
        }
    };
    // A piece of channel k, its channel's path chosen once for the piece,
    // in the body compiled for AVX2 where the processor has it
    // (korcWithAvx2Bodies), the pentode pair's step too.
    void processPiece(T* x, int32_t n, int k) {
        korcWithAvx2Bodies<true>([&](auto wide) {
            constexpr bool Wide = decltype(wide)::value;
            if (clean) channelPiece<false, Wide>(x, n, k);
            else channelPiece<true, Wide>(x, n, k);
        });
    }
    // The input triode's pass over the piece, then the loops' part sample
    // by sample, with the voicing up to the second triode (`stack` the tone
    // stack's step) run for the next sample beside each sample of the loops
    // (after the pentode pair, where the loops' chains wait for it): nothing
    // in the loops feeds back into it, so it waits only for its own
    // recursion, and there it overlaps them (as its own pass over the piece,
    // it ran behind them). Every step the amp owns is inlined. In the
    // single-precision engine a parallel tone stack of one to four stages
    // steps on its lanes (korToneStackLanes, the tone stack's own sums). In
    // the AVX2 body the piece runs in a function of its own built for AVX2
    // (`wide`), which the body calls: flattened into the body with
    // everything else, the same loops ran slower.
    template <bool Lead, bool Wide>
    [[gnu::always_inline]] inline void channelPiece(T* x, int32_t n, int k) {
        auto input = [&]() __attribute__((always_inline)) {
            korcTube35Plain<double, B> first(tubeV1, k);
            const auto triode = [&](T v) { return static_cast<T>(first.tick(static_cast<double>(korFlush(v)))); };
            // With no input band on, the input stage is its level.
            const bool* bands = signalIO.inputEnabled;
            if (!bands[0] && !bands[1] && !bands[2]) {
                const T level = signalIO.level;
                korAmpEach(x, n, [&](T v) { return triode(v * level); });
            } else {
                korAmpEach(x, n, [&](T v) { return triode(signalIO.tickInput(v, k)); });
            }
            first.store();
        };
        korcGenfilter<T, B>* F = filters;
        // The lead channel steps its F[3] as it stands (f3 is then held but
        // neither stepped nor stored).
        Voicing vh{{F[0], k}, {F[1], k}, {volumeFilters[0], k}, {volumeFilters[1], k},
                   {F[2], k}, {F[4], k}, {F[3], k}};
        HeldStages held{{tubeV2, k}, {piP, k}, {piP.partner ? *piP.partner : piN, k}, {pentodePair, k}};
        Tail tail{{filters[15], k}, {filters[16], k}, {transformer.secondaryFilter, k},
                  std::is_same_v<T, float> && !transformer.bBypass};
        auto run = [&](auto&& stack) __attribute__((always_inline)) {
            auto voicing = [&](T v) __attribute__((always_inline)) { return voiced<Lead>(stack, vh, v, k); };
            if constexpr (Lead) {
                LeadStages lead{{tubeV3, k}, {tubeV4, k}};
                loops<true, Wide>(x, n, k, held, tail, &lead, voicing);
                lead.store();
            } else {
                loops<false, Wide>(x, n, k, held, tail, nullptr, voicing);
            }
        };
#if defined(__x86_64__) || defined(__i386__)
        if constexpr (Wide) {
            auto wide = [&](auto&& stack) __attribute__((noinline, target("avx2"))) {
                input();
                run(stack);
            };
            korToneStackLanes::withStackStep(tonestack, k, wide);
        } else
#endif
        {
            input();
            korToneStackLanes::withStackStep(tonestack, k, run);
        }
        vh.template store<Lead>();
        held.store();
        tail.store(*this, k);
        // The output stage, which nothing in the loops reads; a value that
        // is no longer finite (a damaged record) is dropped. With no output
        // band on it gives its input.
        const auto finite = [](T m) { return std::fabs(m) < T(1e30) ? m : T(0); };
        if (signalIO.outputFlat()) korAmpEach(x, n, [&](T m) { return korFlush(finite(m)); });
        else korAmpEach(x, n, [&](T m) { return korFlush(signalIO.tickOutput(finite(m), k)); });
    }

    // The second triode and the phase inverter's halves at the shapes they
    // take at the amp's records (the second triode at the held step's known
    // shape, the halves muted with their second character and top sections
    // passing), their steps inline (korcTube35::Held::Known).
    using Tube = korcTube35<T, B>;
    using PiShape = typename Tube::template StepShape<Tube::kPasses, Tube::kSums, Tube::kSums, false, true>;
    struct KnownStages {
        typename Held::template Known<1> v2;
        typename Held::template Known<2, PiShape> piP, piN;
        typename korcTube3<T, B>::PushPullHeld& pair;
        bool reshaped() const { return v2.reshaped || piP.reshaped || piN.reshaped; }
    };
    // The loops' part of the piece: while the stages hold to KnownStages'
    // shapes, through them (until one takes another shape), else through
    // the held steps to the piece's end; each sample on its voiced input
    // (voicing(x[i]), the first before the loops, each next one in the
    // sample before it).
    template <bool Lead, bool Wide, typename Voiced>
    [[gnu::always_inline]] inline void loops(T* x, int32_t n, int k, HeldStages& held, Tail& tail, LeadStages* lead,
                                             Voiced& voicing) {
        // The reverb is switched between pieces only.
        const bool wet = reverb.active();
        Owed owed;
        T in = voicing(x[0]);
        for (int32_t i = 0; i < n;) {
            if (held.v2.knownForm() == 1 && held.piP.template steps<PiShape, 2>() &&
                (!piP.partner || held.piN.template steps<PiShape, 2>())) {
                KnownStages known{{held.v2}, {held.piP}, {held.piN}, held.pair};
                while (i < n) {
                    in = afterFront<Lead, Wide>(x + i, in, i + 1 < n, voicing, k, known, tail, wet, owed, lead);
                    ++i;
                    if (known.reshaped()) break;
                }
            } else {
                for (; i < n; ++i) in = afterFront<Lead, Wide>(x + i, in, i + 1 < n, voicing, k, held, tail, wet, owed, lead);
            }
        }
        if (owed.at) *owed.at = tail.secondary.tickBiquad(owed.tap, k);
    }
    // A sample's output still owed where the loops step the transformer's
    // secondary section themselves: its tap and where it goes. The section
    // steps on it in the next sample, after the second triode, where it
    // waits for nothing (or after the piece's last sample): its own steps in
    // their own order, so the same values.
    struct Owed {
        T tap = T(0);
        T* at = nullptr;
    };

    // From the second triode to the transformer, sample by sample in the
    // supply's and the feedback's loops. In the single-precision engine the
    // sections between the stages run in the carried form of korAmpSeries
    // and the second-order ones add their input's term last.
    // x is the sample's voiced input; where there is a next sample (more)
    // the step returns its voiced input (voicing(at[1])), else 0.
    template <bool Lead, bool Wide, typename Voiced, typename H>
    [[gnu::always_inline]] inline T afterFront(T* at, T x, bool more, Voiced& voicing, int k, H& held, Tail& tail,
                                               bool wet, Owed& owed, LeadStages* lead) {
        korcGenfilter<T, B>* F = filters;
        T next = T(0);
        const T s0 = powerSupply.sectionFactor(0, k);
        const T s1 = powerSupply.sectionFactor(1, k);
        const T s2 = powerSupply.sectionFactor(2, k);
        const T s3 = powerSupply.sectionFactor(3, k);
        x = held.v2.tick(x, s3);
        if (owed.at) *owed.at = tail.secondary.tickBiquad(owed.tap, k);
        if constexpr (Lead) {
            x = korAmpSeries(bq(F[6], korAmpSeries(x, k, F[5]), k), k, F[7]);
            x = korAmpSeries(lead->v3.tick(x, s2), k, F[8], F[9], F[10]);
            x = korAmpSeries(lead->v4.tick(x, s2), k, F[11]);
            x = korAmpSeries(bq(F[13], bq(F[12], x, k), k), k, F[14]);
            x *= gainLevelFactor;
        } else {
            (void)s2;
            (void)lead;
        }
        const T w = x * masterFactor;
        // The reverb returns 0 and keeps its state while it is off: its
        // step is called only while it is on (wet).
        x = wet ? withReverb(w, k) : w + T(0);
        // The phase inverter's halves as its own step takes them (the
        // positive half on the drive less the loop value, its partner on the
        // opposite): at their known shapes side by side (Known::tickPair),
        // else one after the other.
        const T fb = feedbackSignal[k];
        T p, n = T(0);
        if constexpr (requires { decltype(held.piP)::tickPair(held.piP, held.piN, x, x, s1, p, n); }) {
            if (piP.partner) decltype(held.piP)::tickPair(held.piP, held.piN, x - fb, fb - x, s1, p, n);
            else p = held.piP.tick(x - fb, s1);
        } else {
            p = held.piP.tick(x - fb, s1);
            if (piP.partner) n = held.piN.tick(fb - x, s1);
        }
        if constexpr (std::is_same_v<T, float>) {
            p = bq(tail.f15, p, k);
            n = korAmpSeries(bq(tail.f16, n, k), k, F[17]);
        } else {
            p = bq(F[15], p, k);
            n = korAmpSeries(bq(F[16], n, k), k, F[17]);
        }
        // The pentode pair's step inline in the single-precision engine.
        T y;
        if constexpr (std::is_same_v<T, float>) y = korcStepsInlineOn<Wide>(held.pair).tickPushPull(p, n, s0, k);
        else y = korcStepsOn<Wide>(held.pair).tickPushPull(p, n, s0, k);
        // In the single-precision engine the supply's tick
        // (korcPowerSupply35::tick) runs on the drawn value as it is already
        // flushed and taken as its magnitude, which the tick's own flush and
        // magnitude leave as it is (the same steps without them), with the
        // transformer's step to its tap after the supply's first section: the
        // two chains wait for the pair alone, and side by side neither waits
        // behind the other. The next sample's voicing runs beside them.
        if (more) next = voicing(at[1]);
        T e = T(0);
        if constexpr (std::is_same_v<T, float>) {
            korcPowerSupply35<T, B>& ps = powerSupply;
            const T d = ps.consumptionFilter.tickFirstOrder(std::fabs(korFlush(y * T(4.0 / 25.0))), k);
            T sv = ps.sectionFilters[0].tickFirstOrder(T(1) - d, k);
            if (__builtin_expect(!tail.heldSecondary, 0)) {
                *at = transformer.tick(y, k, s0, &e);
            } else {
                e = transformer.tickShortToTap(y, k, s0);
                owed.tap = e;
                owed.at = at;
            }
            for (int32_t j = 1; j < ps.sectionCount; ++j) sv = ps.sectionFilters[j].tickFirstOrder(sv, k);
        } else {
            powerSupply.tick(std::fabs(korFlush(y * T(4.0 / 25.0))), k);
            *at = transformer.tick(y, k, s0, &e);
        }
        // The presence pot leaves the loop's low pass alone and feeds the
        // rest of the tap back by its other leg (1 - the wiper): turned up,
        // less of the band above the corner is fed back, so more of it is
        // heard. A loop value that is no longer finite (a damaged record) is
        // dropped.
        const T lows = presenceNetwork.filter.tickFirstOrder(e, k);
        const T loop = (lows + (e - lows) * presenceNetwork.gainB) * feedbackGain;
        feedbackSignal[k] = std::fabs(loop) < T(1e30) ? korFlush(loop) : T(0);
        return next;
    }

    // The signal w and the reverb's return on it, out of the loop's line:
    // w then waits across no call on the way to the phase inverter.
    [[gnu::noinline]] T withReverb(T w, int k) { return w + reverb.tick(w * T(kReverbSend), k, this->blockChannels); }

    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1: return korTweakLive(tubeV1);
            case kV2: return korTweakLive(tubeV2);
            case kV3: return korTweakLive(tubeV3);
            case kV4: return korTweakLive(tubeV4);
            case kPiP: return korTweakLive(piP);
            case kPiN: return korTweakLive(piN);
            case kPentodes: return korTweakLive(pentodePair);
            case kSupply: return korTweakLive(powerSupply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    auto& firstStage() { return tubeV1; }
    double ampFeedbackAmount() const override { return static_cast<double>(feedbackGain); }
    double ampValue(std::string_view name) const override {
        if (name == "hash:lead")
            return korAmpStateHash(tubeV3, tubeV4, filters[5], filters[6], filters[7], filters[8], filters[9],
                                   filters[10], filters[11], filters[12], filters[13], filters[14]);
        if (name == "feedback0") return static_cast<double>(feedbackSignal[0]);
        if (name == "transformerBypass") return transformer.bBypass ? 1.0 : 0.0;
        if (name == "gainLevelFactor") return static_cast<double>(gainLevelFactor);
        if (name == "masterFactor") return static_cast<double>(masterFactor);
        if (name == "presenceMix") return static_cast<double>(presenceNetwork.mix);
        if (name == "presenceOff") return presenceNetwork.isOff ? 1.0 : 0.0;
        if (name == "tonestackSwitch") return tonestack.bSwitch ? 1.0 : 0.0;
        if (name == "tonestackBass") return static_cast<double>(tonestack.settings.bass);
        if (name == "reverbActive") return reverb.active() ? 1.0 : 0.0;
        if (name == "reverbWet") return reverb.wet();
        if (name == "reverbLoaded") return reverb.hasImpulse() ? 1.0 : 0.0;
        if (name == "reverbReads") return static_cast<double>(reverb.reads());
        if (name == "reverbObject") return static_cast<double>(reinterpret_cast<uintptr_t>(reverb.convolver()));
        if (name.size() > 1 && name[0] == 'V')
            return korAmpFilterValue<T, B>(volumeFilters, name.substr(1));
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    korcTonestack<T, B> tonestack;
    korcSignalIO<T, B> signalIO;
    korcTransformer<T, B> transformer;
    korcPowerSupply35<T, B> powerSupply;
    korcSignalSplit<T, B> presenceNetwork;
    korAmpTube35<T, B, true> tubeV1;  // computed in double in both instances
    korcTube35<T, B> tubeV2, tubeV3, tubeV4, piP, piN;
    korcTube3<T, B> pentodePair;
    T feedbackSignal[2] = {T(0), T(0)};
    T feedbackGain = T(0);
    korcGenfilter<T, B> filters[18];
    korAmpSpringReverb<T, B> reverb;
    T gainLevelFactor = T(1);
    T masterFactor = T(1);
    korcGenfilter<T, B> volumeFilters[2];
    bool clean = true;
    T outputGain = T(1);

private:
    // A second-order section inside the loops: the single-precision engine
    // adds the input's term last (the input is what arrives last there).
    template <typename F>
    static inline T bq(F& f, T x, int k) {
        if constexpr (std::is_same_v<T, float>) return f.tickBiquadInputLast(x, k);
        else return f.tickBiquad(x, k);
    }

    void designBoostVoicing() {
        korAmpApplySections<T, B>(filters, this->rate(),
                                  this->record().boost == KOR_TRUE ? std::span<const S>(kBoostOn) : kBoostOff);
    }
    void designChannelVoicing() {
        clean = this->record().cleanChannel == KOR_TRUE;
        korAmpApplySections<T, B>(filters, this->rate(), clean ? std::span<const S>(kCleanVoicing) : kLeadVoicing);
    }
    void designVolumeNetwork() {
        const korM15Record& r = this->record();
        designPotNetwork<T, B>(volumeFilters, this->rate(), r.bright == KOR_TRUE ? std::span<const PotSection>(kVolumeBright) : kVolumeDark,
                               korAmpTaper(r.volume, static_cast<double>(0.1f)));
    }
    void designGainTrimNetwork() {
        designPotNetwork<T, B>(filters, this->rate(), kGainTrim, korAmpTaper(this->record().gainTrim, static_cast<double>(0.3f)));
    }
    void designGainNetwork() {
        designPotNetwork<T, B>(filters, this->rate(), kGain, korAmpTaper(this->record().gain, static_cast<double>(0.3f)));
    }
    void designLeadPresenceNetwork() {
        designPotNetwork<T, B>(filters, this->rate(), kLeadPresence,
                               korAmpTaper(this->record().leadPresence, static_cast<double>(0.1f)));
    }

    void onVolume(int32_t) { designVolumeNetwork(); }
    void onGainTrim(int32_t) { designGainTrimNetwork(); }
    void onGain(int32_t) { designGainNetwork(); }
    void onLeadPresence(int32_t) { designLeadPresenceNetwork(); }
    void onChannel(int32_t) { designChannelVoicing(); }
    void onBoost(int32_t) {
        tonestack.bSwitch = this->record().boost == KOR_TRUE;
        tonestack.recompute();
        designBoostVoicing();
    }
    // Lead level 0.01^(1 - x); master 0.7937 of the same law.
    void onLevels(int32_t) {
        const korM15Record& r = this->record();
        gainLevelFactor = static_cast<T>(korAmpTaper(r.gainLevel, 0.1));
        masterFactor = static_cast<T>(0.7937 * korAmpTaper(r.masterVolume, 0.1));
    }
    void onTone(int32_t id) {
        const T v = T(this->usedFloat(id));
        if (id == kIdBass) tonestack.setBass(v);
        else if (id == kIdMid) tonestack.setMid(v);
        else tonestack.setTreble(v);
    }
    void onPresence(int32_t id) { presenceNetwork.setMix(T(0.1f) * T(this->usedFloat(id))); }
    // Wet 0.01^(1 - x) of the stored knob x (0..10); on above 0.02.
    void onReverb(int32_t) {
        const float mix = this->record().reverbImpulse.fMix;
        reverb.setLevel(mix, korAmpTaper(mix, 0.1));
    }
};

#undef KOR_M15
KOR_MODULE_REGISTER(amp_m15);
