// pre_m18: two-channel valve preamp (clean and lead) with a spring reverb
// send, on the m18 record (modules/power/korPowerRecords.h) it shares with
// power_m18 and amp_m18. Clean: V1A, the clean tone stack, the volume pot
// with its bright capacitor, V1B. Lead: V1A, fixed voicing, the gain, V1B
// with or without its cathode capacitor, V2A, the diode gate, V2B, the lead
// tone stack loaded by the volume network, three voicing sections. Both
// end in the reverb send and return, two band limits and the output level.
// The power-section records (V3A, V3B, output, supply, transformer,
// feedback) are set up and shown on the detail pages but not played. The
// reverb is the amps' shared spring reverb (its impulse "Amps/M18.ewav" in
// the installed reverbs folder).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <array>
#include <span>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "modules/amp/korM18Channel.h"
#include "modules/power/korPowerRecords.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3Lanes.h"
#include "primitives/korModeling/korcTubeCommon.h"

namespace {
using Dz = korAmpDesign;

enum : int32_t {
    kClean1 = 0,   // cleanShape1..5: 0..4
    kLead1 = 5,    // leadShape1..13: 5..17
    kBoost = 18,
    kVoicing1 = 19,  // voicing1..3: 19..21
    kOutHighPass = 22,
    kOutLowPass = 23,
    kShapeCount = 24,
};
constexpr int32_t clean(int32_t n) { return kClean1 + n - 1; }
constexpr int32_t lead(int32_t n) { return kLead1 + n - 1; }
constexpr int32_t voicing(int32_t n) { return kVoicing1 + n - 1; }

constexpr korAmpSection kSections[] = {
    {clean(1), Dz::HighShelf, 270.0f, -0.8f, -0.2f},
    {clean(2), Dz::LowShelf, 150.0f, 0.4f},
    {clean(3), Dz::LowShelf, 575.0f, -1.0f},
    {clean(4), Dz::LowShelf, 180.0f, 1.0f},
    {clean(5), Dz::HighShelf, 2800.0f, -1.0f},
    {lead(1), Dz::HighShelf, 400.0f, -2.2f, -2.395f},
    {lead(2), Dz::HighShelf, 750.0f, -0.9f},
    {lead(3), Dz::HighShelf, 9000.0f, 1.8f},
    {lead(4), Dz::HighPass, 480.0f},
    {lead(5), Dz::LowPass, 2000.0f, 0.0f, -3.25f},
    {kBoost, Dz::HighShelf, 130.0f, 2.8f, -0.9f},
    {lead(6), Dz::HighPass, 150.0f},
    {lead(7), Dz::HighShelf, 10.0f, -3.0f},
    {lead(8), Dz::HighShelf, 3600.0f, -0.65f},
    {lead(9), Dz::HighShelf, 950.0f, 4.4f, -6.15f},
    {lead(10), Dz::LowShelf, 120.0f, 0.65f},
    {lead(11), Dz::HighShelf, 6000.0f, -6.0f},
    {lead(12), Dz::HighShelf, 2700.0f, -5.9f, -6.73f},
    {lead(13), Dz::LowShelf, 65.0f, 3.3f},
    {kOutHighPass, Dz::HighPass, 35.0f},
    {kOutLowPass, Dz::LowPass, 7300.0f},
};
// Lead voicing with and without the volume boost.
constexpr korAmpSection kVoicingBoost[] = {
    {voicing(1), Dz::HighShelf, 220.0f, -3.4f},
    {voicing(2), Dz::LowShelf, 50.0f, -2.0f},
    {voicing(3), Dz::HighShelf, 2200.0f, 5.0f, -7.0f},
};
constexpr korAmpSection kVoicingPlain[] = {
    {voicing(1), Dz::HighShelf, 900.0f, 6.5f},
    {voicing(2), Dz::Flat},
    {voicing(3), Dz::LowShelf, 250.0f, 2.3f, -12.2f},
};

constexpr int32_t kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdClean = 4, kIdBright = 19, kIdVolumeBoost = 20,
                  kIdGainBoost = 21, kIdOutput = 248, kIdGain = 106, kIdVolume = 107, kIdReverb = 162;

// Valve stages in record order; the tweak list's live objects after them.
enum Stage : int32_t { kV1a, kV1bNoCap, kV1bCap, kV2a, kV2b, kV3a, kV3b, kOutput, kSupply, kSignal };



constexpr int32_t kValve(int32_t n) { return static_cast<int32_t>(n * sizeof(korcTubeSettings)); }
constexpr int32_t kMix = static_cast<int32_t>(offsetof(korM18Record, reverbImpulse) + offsetof(korcImpulseSettings, fMix));
}  // namespace

struct pre_m18_traits : korAmpTraits {
    static constexpr const char* kName = "pre_m18";
    static constexpr int32_t kCategory = KOR_CATEGORY_PREAMPS;
    static constexpr const char* kPanel = "pre_m18_gui";
    using Record = korM18Record;

    static void writeDefaults(Record& r) {
        struct Triode {
            float co, vpp, rk, ck, rp, rg;
            bool noCathodeCap;
        };
        constexpr float kKeep = -1.0f;  // the valve type's own value stays
        constexpr Triode kTriodes[5] = {
            {17.0f, 340.0f, 1.5f, 22.0f, 150.0f, 50.0f, false},  // V1A
            {12.0f, 340.0f, 2.2f, kKeep, 150.0f, 1.0f, true},    // V1B without its cathode capacitor
            {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false},         // V1B with it: a copy, below
            {5.0f, 340.0f, 1.5f, kKeep, 150.0f, 1.0f, true},     // V2A
            {25.0f, 380.0f, 1.5f, 22.0f, 100.0f, 260.0f, false}, // V2B
        };
        for (int32_t n : {0, 1, 3, 4}) {
            korcTubeSettings& t = r.preValves[n];
            const Triode& d = kTriodes[n];
            korcTubeSettings::setDefaults(1, &t);
            t.couplingFrequency = d.co;
            t.vpp = d.vpp;
            t.cathodeResistor = d.rk;
            if (d.ck != kKeep) t.cathodeCapacitor = d.ck;
            t.plateLoad = d.rp;
            t.gridResistor = d.rg;
            if (d.noCathodeCap) t.unbypassedCathode = KOR_TRUE;
        }
        r.preValves[kV1bCap] = r.preValves[kV1bNoCap];
        r.preValves[kV1bCap].unbypassedCathode = 0;
        r.preValves[kV1bCap].cathodeCapacitor = 0.47f;
        korM18WritePowerSectionDefaults(r);
        korM18WriteCommonDefaults(r);
        r.signal.level = 0.02f;
    }

    static constexpr korAmpTweak kTweaks[] = {
        {korAmpTweakKind::Tube, kValve(kV1a), kV1a, "Triode (V1A)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "Clean Gain", "tweak_gain.png", 0},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tube, kValve(kV1bNoCap), kV1bNoCap, "Triode (V1B No Cap)", "", 0},
        {korAmpTweakKind::Tube, kValve(kV1bCap), kV1bCap, "Triode (V1B Cap)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tube, kValve(kV2a), kV2a, "Triode (V2A)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tube, kValve(kV2b), kV2b, "Triode (V2B)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Picture, -1, -1, "Ultra & Crunch Volume", "tweak_gain.png", 1},
        {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
        {korAmpTweakKind::Tube, offsetof(korM18Record, v3a), kV3a, "Triode (V3A)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "Channel merge", "tweak_add_2.png", 1},
        {korAmpTweakKind::Tube, offsetof(korM18Record, v3b), kV3b, "Triode (V3B)", "", 1},
        {korAmpTweakKind::Picture, -1, -1, "Master Volume", "tweak_gain.png", 1},
        {korAmpTweakKind::Tube, offsetof(korM18Record, output), kOutput, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, offsetof(korM18Record, supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, offsetof(korM18Record, transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, offsetof(korM18Record, feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, offsetof(korM18Record, signal), kSignal, "", "", 0},
    };
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 5.0, .finalFactor = 1.0};
};

template <typename T, int B>
class pre_m18 : public korAmp<pre_m18<T, B>, pre_m18_traits, T, B> {
    using Base = korAmp<pre_m18<T, B>, pre_m18_traits, T, B>;
    using C = korFrame::Control<pre_m18>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .apply = &pre_m18::onTone, .alias = 244, .locate = &pre_m18::channelField},
            {.id = kIdMid, .kind = K::Float, .apply = &pre_m18::onTone, .alias = 245, .locate = &pre_m18::channelField},
            {.id = kIdTreble, .kind = K::Float, .apply = &pre_m18::onTone, .alias = 246, .locate = &pre_m18::channelField},
            {.id = kIdClean, .kind = K::Switch, .field = offsetof(korM18Record, cleanChannel), .apply = &pre_m18::onChannel},
            {.id = kIdBright, .kind = K::Switch, .field = offsetof(korM18Record, bright), .apply = &pre_m18::onChannel},
            {.id = kIdVolumeBoost, .kind = K::Switch, .field = offsetof(korM18Record, switchB), .apply = &pre_m18::onChannel},
            {.id = kIdGainBoost, .kind = K::Switch, .field = offsetof(korM18Record, switchA), .apply = &pre_m18::onChannel},
            {.id = kIdOutput, .kind = K::Float, .field = offsetof(korM18Record, outputLevelDb), .apply = &pre_m18::onOutput, .alias = 28, .smooth = korSmooth::Decibel},
            {.id = kIdGain, .kind = K::Float, .apply = &pre_m18::onChannel, .locate = &pre_m18::channelField},
            {.id = kIdVolume, .kind = K::Float, .field = offsetof(korM18Record, leadVolume), .apply = &pre_m18::onChannel},
            {.id = kIdReverb, .kind = K::Float, .field = kMix, .apply = &pre_m18::onReverb, .store = &korSpringMixStore, .read = &korSpringMixRead, .smooth = korSmooth::Linear},
        };
        return k;
    }

    void onPrepare() {
        korM18Record& r = this->record();
        const T fs = this->rate();
        const float f = static_cast<float>(fs);
        signalIO.prepare(fs, &r.signal);
        supply.setStruct(fs, &r.supply);
        gate.setStruct(f, &r.gate);
        const float share = static_cast<float>(supply.getDirectShare());
        for (korcTubeSettings* t : records(r)) t->secondSupplyFactor = share;
        for (int32_t n = 0; n < 8; ++n) {
            this->seedStage(*stages[n], static_cast<uint64_t>(n));
            stages[n]->setup(f, records(r)[n]);
        }
        reverb.prepare(f, r.reverbImpulse, "Amps/M18.ewav", pre_m18_traits::kName);
        cleanToneStack.setStruct(fs, &r.cleanTonestack);
        leadToneStack.setStruct(fs, &r.leadTonestack);
        brightNetwork.setup(fs, T(1000000), T(2.7e-10f), T(1), T(-1), false, 0);
        korAmpApplySections<T, B>(shapes, fs, kSections);
        this->replayControls({kIdOutput, kIdReverb});
        applyProperties();
    }

    inline T tick(T in, int c) {
        processPiece(&in, 1, c);
        return in;
    }

    // A piece of channel c in place, one stage after another: nothing feeds
    // back from a later stage into an earlier one.
    // The piece runs in the body built for AVX2 where the processor has it
    // (korcWithAvx2Bodies), its valves through their copies for it.
    void processPiece(T* v, int32_t n, int c) {
        korcWithAvx2Bodies<true>([&](auto wide) { piece<decltype(wide)::value>(v, n, c); });
    }
    template <bool Wide>
    [[gnu::always_inline]] inline void piece(T* v, int32_t n, int c) {
        if constexpr (std::is_same_v<T, float>) {
            if (cleanActive && !reverb.active() && n <= korAmpPiece) {
                cleanPiece<Wide>(v, n, c);
                return;
            }
        }
        auto each = [v, n](auto&& f) { korAmpEach(v, n, f); };
        each([&](T y) { return T(0.95f) * signalIO.tickInput(y, c); });
        if (cleanActive) {
            tubeV1a.template tickPieceOn<Wide>(v, n, T(1), c);
            each([&](T y) {
                y = cleanToneStack.tick(T(0.465f) * shape(clean(1), y, c), c);
                y = shape(clean(4), shape(clean(3), shape(clean(2), y, c), c), c);
                return brightActive ? brightNetwork.tickFirstOrderMix(y, c) : y * cleanVolumeGain;
            });
            each([&](T y) { return T(4) * y; });
            v1bNoCap.template tickPieceOn<Wide>(v, n, T(1), c);
            each([&](T y) { return shape(clean(5), y, c) * T(0.855015) * T(0.69095179032); });
        } else if constexpr (std::is_same_v<T, float>) {
            leadTriodesPiece<Wide>(v, n, c);
        } else {
            const std::array<korcTube3<T, B>*, 4> triodes = leadTriodes();
            for (int32_t k = 0; k < 4; ++k) {
                triodes[k]->template tickPieceOn<Wide>(v, n, T(1), c);
                leadSections(k, v, n, c);
            }
        }
        each([&](T y) {
            const T r = reverb.tick(y * T(0.32f) * T(0.66f), c, this->blockChannels);
            y = (y + r) * T(0.242875949283);
            y = shape(kOutLowPass, shape(kOutHighPass, y, c), c);
            return signalIO.tickOutput(y, c);
        });
    }

    // The lead channel's valves in order (V1B as the gain boost picks it)
    // and the sections after the one numbered `after` (0 to 3) over p[0..m)
    // of channel c in place: the fixed voicing and the gain after V1A, the
    // boost and voicing after V1B, the gate after V2A, the tone stack and the
    // voicing after V2B.
    std::array<korcTube3<T, B>*, 4> leadTriodes() {
        return {&tubeV1a, gainBoostActive ? &v1bCap : &v1bNoCap, &v2a, &v2b};
    }
    void leadSections(int32_t after, T* p, int32_t m, int c) {
        auto each = [p, m](auto&& f) { korAmpEach(p, m, f); };
        switch (after) {
            case 0:
                each([&](T y) {
                    for (int32_t k = 1; k <= 5; ++k) y = shape(lead(k), y, c);
                    return y * leadGainFactor;
                });
                break;
            case 1:
                each([&](T y) {
                    if (gainBoostActive) y = shape(kBoost, y, c);
                    for (int32_t k = 6; k <= 10; ++k) y = shape(lead(k), y, c);
                    return y;
                });
                break;
            case 2: each([&](T y) { return shape(lead(11), gate.tick(y, y, c), c); }); break;
            default:
                each([&](T y) {
                    y = leadToneStack.tick(shape(lead(13), shape(lead(12), y, c), c), c);
                    for (int32_t k = 1; k <= 3; ++k) y = shape(voicing(k), y, c);
                    return y * leadVolumeFactor * T(0.66f);
                });
                break;
        }
    }

    // The clean path of the single-precision engine while the reverb is off
    // (its send then adds 0): the same steps in the same order, the chains of
    // shape sections between the valves stepped together a sample apart, the
    // tone stack a stage at a time over the piece.
    // (A member template, so that the 64-bit instance never makes it.)
    template <bool Wide, typename U = T>
        requires std::is_same_v<U, float>
    void cleanPiece(T* v, int32_t n, int c) {
        const bool* inputBands = signalIO.inputEnabled;
        if (inputBands[0] || inputBands[1] || inputBands[2]) {
            korAmpEach(v, n, [&](T y) { return T(0.95f) * signalIO.tickInput(y, c); });
        } else {
            const T level = signalIO.level;
            for (int32_t i = 0; i < n; ++i) v[i] = T(0.95f) * (v[i] * level);
        }
        cleanTriodesPiece<Wide>(v, n, c);
        korcGenfilter<T, B>* const f[3] = {&shapes[clean(5)], &shapes[kOutHighPass], &shapes[kOutLowPass]};
        korSkewedSections chain;
        chain.load(f, 3, c);
        chain.scaleInput(1, T(0.855015), T(0.69095179032), T(0), T(0.242875949283));
        chain.run<3, true, 3>(v, n, [&](int32_t i, T, T y) { v[i] = y; });
        chain.store(f, c);
        const bool* outputBands = signalIO.outputEnabled;
        if (outputBands[0] || outputBands[1] || outputBands[2])
            korAmpEach(v, n, [&](T y) { return signalIO.tickOutput(y, c); });
    }

    // V1A, the clean voicing and V1B over a piece of channel c in place, in
    // runs of kTriodeRun samples: V1A steps a run beside V1B on the run
    // before it (korcTube3Lanes::pairApart), the voicing (as
    // korM18CleanVoicingPiece) on each run once V1A has given it; the first
    // run of V1A and the last of V1B step alone.
    template <bool Wide, typename U = T>
        requires std::is_same_v<U, float>
    void cleanTriodesPiece(T* v, int32_t n, int c) {
        korcGenfilter<T, B>* const voicing[3] = {&shapes[clean(2)], &shapes[clean(3)], &shapes[clean(4)]};
        auto voice = [&](T* p, int32_t m) {
            korM18CleanVoicingPiece(p, m, c, shapes[clean(1)], cleanToneStack, voicing, brightNetwork, brightActive,
                                    cleanVolumeGain, [](T y) { return y; });
        };
        int32_t at = n < kTriodeRun ? n : kTriodeRun;
        tubeV1a.template tickPieceOn<Wide>(v, at, T(1), c);
        voice(v, at);
        int32_t before = 0;
        while (at < n) {
            const int32_t m = n - at < kTriodeRun ? n - at : kTriodeRun;
            korcTube3Lanes::pairApartOn<Wide>(tubeV1a, v + at, m, v1bNoCap, v + before, at - before, c);
            voice(v + at, m);
            before = at;
            at += m;
        }
        v1bNoCap.template tickPieceOn<Wide>(v + before, n - before, T(1), c);
    }
    static constexpr int32_t kTriodeRun = 32;

    // The lead channel's valves and sections (leadTriodes, leadSections)
    // over a piece of channel c in place, in two runs, the first kTriodeRun
    // samples and the rest: each valve steps its second run beside the next
    // valve's first (korcTube3Lanes::pairApart), the sections after a valve
    // on each run once the valve has given it.
    template <bool Wide, typename U = T>
        requires std::is_same_v<U, float>
    void leadTriodesPiece(T* v, int32_t n, int c) {
        const std::array<korcTube3<T, B>*, 4> triodes = leadTriodes();
        const int32_t first = n < kTriodeRun ? n : kTriodeRun, second = n - first;
        T* const later = v + first;
        triodes[0]->template tickPieceOn<Wide>(v, first, T(1), c);
        leadSections(0, v, first, c);
        for (int32_t k = 0; k < 3; ++k) {
            korcTube3Lanes::pairApartOn<Wide>(*triodes[k], later, second, *triodes[k + 1], v, first, c);
            leadSections(k, later, second, c);
            leadSections(k + 1, v, first, c);
        }
        triodes[3]->template tickPieceOn<Wide>(later, second, T(1), c);
        leadSections(3, later, second, c);
    }

    int32_t tweakStages(Ux_tweakModuleDialog& d) { return Base::tweakStages(d); }
    void* tweakObject(int32_t i) {
        if (i >= kV1a && i <= kOutput) return korTweakLive(*stages[i]);
        if (i == kSupply) return korTweakLive(supply);
        if (i == kSignal) return korTweakLive(signalIO);
        return nullptr;
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return 0.0; }
    double ampValue(std::string_view name) const override {
        if (name == "path") return cleanActive ? 0.0 : 1.0;
        if (name == "cleanVolumeGain") return static_cast<double>(cleanVolumeGain);
        if (name == "leadGainFactor") return static_cast<double>(leadGainFactor);
        if (name == "leadVolumeFactor") return static_cast<double>(leadVolumeFactor);
        if (name == "sourceOhms") return static_cast<double>(leadToneStack.rOverride);
        if (name == "bright.mix") return static_cast<double>(brightNetwork.mix);
        if (name == "reverb.active") return reverb.active() ? 1.0 : 0.0;
        if (name == "reverb.wet") return reverb.wet();
        if (name == "reverb.impulse") return reverb.hasImpulse() ? 1.0 : 0.0;
        if (name == "share") return const_cast<korcPowerSupply<T, B>&>(supply).getDirectShare();
        if (name == "hash:lead")
            return korAmpStateHash(v2a, v2b, gate, leadToneStack, shapes[lead(1)], shapes[voicing(3)]);
        if (name == "hash:clean") return korAmpStateHash(cleanToneStack, brightNetwork, shapes[clean(1)]);
        return korAmpFilterValue<T, B>(shapes, name);
    }

    // ---- members ----
    korcSignalIO<T, B> signalIO;
    bool cleanActive = true, brightActive = true, gainBoostActive = false;
    korcPowerSupply<T, B> supply;  // set up for the detail page; never stepped
    korcTube3<T, B> tubeV1a, v1bNoCap, v1bCap, v2a, v2b, v3a, v3b, output;
    korcTube3<T, B>* const stages[8] = {&tubeV1a, &v1bNoCap, &v1bCap, &v2a, &v2b, &v3a, &v3b, &output};
    korcGenfilter<T, B> shapes[kShapeCount];
    T outputGain = T(0);
    korcTonestack<T, B> cleanToneStack;
    korcSignalSplit<T, B> brightNetwork;
    T cleanVolumeGain = T(1);
    korcTonestack<T, B> leadToneStack;
    T leadGainFactor = T(1), leadVolumeFactor = T(1);
    korcDiodeGate<T, B> gate;
    korAmpSpringReverb<T, B> reverb;

private:
    static std::array<korcTubeSettings*, 8> records(korM18Record& r) {
        return {&r.preValves[0], &r.preValves[1], &r.preValves[2], &r.preValves[3], &r.preValves[4], &r.v3a,
                &r.v3b, &r.output};
    }
    inline T shape(int32_t n, T y, int c) { return shapes[n].tickFirstOrder(y, c); }

    int32_t channelField(int32_t id) const { return korM18ChannelField(this->record(), id); }
    void onChannel(int32_t) { applyProperties(); }
    // A tone knob redesigns the tone stack of the channel playing alone: the
    // rest of the channel's design does not follow it (and the stack's
    // source resistance, the lead volume's, stands), so the stack is the one
    // applyProperties gives, at a third of its work or less.
    void onTone(int32_t id) {
        korAmpToneKnob(cleanActive ? cleanToneStack : leadToneStack, id, T(this->usedFloat(id)));
    }
    void onOutput(int32_t) { outputGain = pre_m18_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    // Wet gain 0.3^(2 (1 - p)), p = amount / 100; on above a stored 0.02.
    void onReverb(int32_t) {
        const float mix = this->record().reverbImpulse.fMix;
        reverb.setLevel(mix, korAmpTaper(mix, static_cast<double>(0.3f)));
    }

    void applyProperties() {
        const korM18Record& r = this->record();
        const T fs = this->rate();
        gainBoostActive = r.switchA == KOR_TRUE;
        cleanActive = r.cleanChannel == KOR_TRUE;
        brightActive = r.bright == KOR_TRUE;
        if (cleanActive) {
            korAmpToneKnobs(cleanToneStack, r.cleanTonestack);
            cleanVolumeGain = static_cast<T>(korAmpTaper(r.cleanGain, static_cast<double>(0.15f)));
            brightNetwork.setMix(cleanVolumeGain);
            return;
        }
        korAmpToneKnobs(leadToneStack, r.leadTonestack);
        leadGainFactor = static_cast<T>(korAmpTaper(r.leadGain, static_cast<double>(0.3f)));
        const bool boost = r.switchB == KOR_TRUE;
        const korM18LeadVolume volume = korM18LeadVolumeOf(r);
        leadToneStack.rOverride = T(volume.loadOhms);
        leadToneStack.recompute();
        leadVolumeFactor = T(volume.ratio);
        korAmpApplySections<T, B>(shapes, fs, boost ? std::span<const korAmpSection>(kVoicingBoost)
                                                    : std::span<const korAmpSection>(kVoicingPlain));
    }
};

KOR_MODULE_REGISTER(pre_m18);
