// amp_m12: a two-channel valve amplifier. A shared input triode (computed in
// double in both instances) feeds either the lead channel (five oversampled
// triodes between fixed voicing sections, a loaded gain pot, the lead tone
// stack) or the rhythm channel (crunch or clean voicing, a gain-pot network,
// two triodes, bright switch, the rhythm tone stack); a common triode, a
// long-tailed-pair phase inverter, a push-pull 6L6 output stage on a sagging
// supply, the output transformer and a negative-feedback loop through the
// presence and resonance network follow. One set of panel knobs serves the
// selected channel.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>

#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korM12Record.h"
#include "modules/power/korPhaseInverterLanes.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcCpu.h"
#include "primitives/korModeling/korcPresence.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube3PlainStep.h"
#include "primitives/korModeling/korcTube3PushPull.h"

namespace {
using S = korAmpSection;
using Dz = korAmpDesign;

// Sections OnPrepare designs, in its order (F12 first, so that a path that
// no knob designs yet is still a defined section).
constexpr S kSectionsA[] = {
    {12, Dz::HighPass, 677.2551f},
    {8, Dz::LowShelf, 680.0f, -3.2f, -2.8f},    {24, Dz::LowShelf, 30.0f, 7.0f},
    {25, Dz::LowShelf, 220.0f, 5.2f},           {26, Dz::HighShelf, 3000.0f, 4.0f, -30.7f},
    {1, Dz::HighShelf, 3800.0f, -4.0f},         {13, Dz::HighShelf, 4300.0f, -1.7f},
    {14, Dz::LowShelf, 300.0f, -0.7f, 0.2f},    {15, Dz::HighShelf, 470.0f, -3.8f},
    {19, Dz::LowShelf, 600.0f, 1.2f},           {27, Dz::HighPass, 20.0f},
};
// The four section tables share no filter number, and together they leave out F9, F10 and F11.
// Those three depend on the bright and crunch switches and the rhythm gain, so onVoicing designs
// them when onPrepare replays the stored controls.
constexpr S kSectionsB[] = {
    {2, Dz::HighShelf, 180.0f, -10.2f, -14.5f}, {3, Dz::HighPassGain, 4600.0f, -15.0f},
    {4, Dz::HighPass, 170.0f},                  {5, Dz::HighShelf, 200.0f, -1.5f, 0.2f},
    {6, Dz::HighShelf, 5600.0f, -1.3f},         {7, Dz::LowPass, 11500.0f},
};
// Both sections sit between V1B and V2A on the lead path; afterFrontOn runs them in this order.
constexpr S kSectionsC[] = {{16, Dz::HighShelf, 240.0f, 1.2f}, {17, Dz::HighShelf, 2740.0f, -1.0f}};
// Applied last in onPrepare. All five serve the lead channel: F18 follows V2A, and F20 to F23
// stand in a row between V5B and V5A.
constexpr S kSectionsD[] = {
    {18, Dz::LowPass, 2000.0f, 0.0f, -2.5f},    {20, Dz::LowShelf, 19300.0f, -15.3f},
    {21, Dz::LowShelf, 2.0f, 23.3f},            {22, Dz::HighShelf, 2700.0f, -1.5f, -1.05f},
    {23, Dz::HighShelf, 620.0f, 0.9f},
};

// The lead gain pot: 1 MOhm with 470 pF, its upper leg and the whole network
// loaded by 1 MOhm.
constexpr korAmpLoadedPot kLeadGainPot{};

// Bass, mid, treble and output answer to a second number too, given as alias in controlTable (244,
// 245, 246 and 248). Handlers receive an id as a plain number, so code that tests for a tone
// control has to accept both.
constexpr int32_t kIdBass = 1, kIdMid = 2, kIdTreble = 3, kIdMaster = 23, kIdOutput = 28, kIdGain = 106,
                  kIdChannel = 180, kIdBright = 181, kIdCrunch = 182, kIdPresence = 247, kIdResonance = 261;

// Numbers that tie a row of kTweaks to the live object tweakObject returns for it. A new stage
// needs an entry here, a row there and a case in the switch.
enum Stage : int32_t {
    kV1a, kV1b, kV2a, kV2b, kV5b, kV5a, kRhythmTriode, kV6b, kV3a, kLtpPositive, kLtpNegative, kOutput, kSupply,
    kSignal,
};
// Byte offset of a record field, signed so that -1 can stand for "no field" in the tables and in
// channelField.
#define KOR_M12(field) static_cast<int32_t>(offsetof(korM12Record, field))
}  // namespace

// What the amplifier frame needs to know without an instance: the names, the default record, the
// rows of the tweak page and the output level law. Everything here is static; the running state
// lives in amp_m12.
struct amp_m12_traits : korAmpTraits {
    static constexpr const char* kName = "amp_m12";
    static constexpr const char* kPanel = "amp_m12_gui";
    static constexpr const char* kDefaultCabinet = korAmpCabinet("amp_m12");
    using Record = korM12Record;

    // Writes the whole type 1 default set and hands the same record back, so a block below lists
    // only what differs. It has to run before those assignments, as it would overwrite them.
    static korcTubeSettings& triode(korcTubeSettings& t) {
        korcTubeSettings::setDefaults(1, &t);
        return t;
    }
    // Fills a record with the factory setting: lead channel, tone knobs and gains at 5, post
    // levels and resonance at 10. Stage values set here reach the sound only through setup in
    // onPrepare.
    static void writeDefaults(Record& r) {
        korWriteSignalDefaults(r.signal, 0.25f);
        r.outputLevelDb = 0.0f;
        {
            // The input triode takes its defaults from setDefaults35, not from the helper the
            // other triodes use, matching its own stage class korAmpTube35.
            korcTubeSettings& t = r.tubeV1a;
            korcTubeSettings::setDefaults35(1, &t);
            t.plateLoad = 210; t.cathodeResistor = 1.82f; t.cathodeCapacitor = 1.0f; t.gridResistor = 34;
            t.vpp = 340; t.couplingFrequency = 18; t.trebleBoost = 0.83f;
        }
        {
            korcTubeSettings& t = triode(r.tubeV1b);
            t.plateLoad = 100; t.cathodeResistor = 1.82f; t.cathodeCapacitor = 2.0f; t.gridResistor = 470;
            t.dynamicBiasAmount = 0; t.vpp = 340; t.couplingFrequency = 100;
            // A voltage ratio written as decibels: with 20/ln 10 as the divisor, 2/3 gives about
            // -3.5 dB.
            t.attenuation = static_cast<float>(KOR_DB_DIVISOR * std::log(2.0 / 3.0)); t.trebleBoost = 1.17f;
        }
        {
            korcTubeSettings& t = triode(r.tubeV2a);
            // The cathode resistor is 39 where the other triodes have 1 to 3.3, and it is not
            // bypassed. That biases the stage far colder, so it runs into cutoff early and clips
            // one half of the wave well before the other.
            t.plateLoad = 100; t.cathodeResistor = 39; t.unbypassedCathode = KOR_TRUE; t.gridResistor = 0;
            t.dynamicBiasAmount = 2.0f; t.vpp = 340; t.couplingFrequency = 30;
        }
        {
            korcTubeSettings& t = triode(r.tubeV2b);
            t.plateLoad = 220; t.cathodeResistor = 1.82f; t.cathodeCapacitor = 1.0f; t.gridResistor = 220;
            t.attenuation = -21; t.dynamicBiasAmount = 0; t.vpp = 380; t.couplingFrequency = 20;
        }
        {
            korcTubeSettings& t = triode(r.tubeV5b);
            t.plateLoad = 220; t.cathodeResistor = 2.2f; t.unbypassedCathode = KOR_TRUE; t.gridResistor = 0;
            t.attenuation = -8; t.vpp = 380; t.couplingFrequency = 6; t.dynamicBiasAmount = 2.0f;
        }
        {
            korcTubeSettings& t = triode(r.tubeV5a);
            t.plateLoad = 100; t.cathodeResistor = 2.2f; t.unbypassedCathode = KOR_TRUE; t.gridResistor = 300;
            t.attenuation = -6; t.vpp = 380; t.dynamicBiasAmount = 2.0f; t.couplingFrequency = 5.5f;
        }
        {
            korcTubeSettings& t = triode(r.tubeRhythmTriode);
            t.plateLoad = 220; t.cathodeResistor = 2.2f; t.cathodeCapacitor = 0.5f; t.gridResistor = 1.0f;
            // The same ratio-to-decibel form as in V1B: 22/69 comes to about -9.9 dB.
            t.attenuation = static_cast<float>(KOR_DB_DIVISOR * std::log(22.0 / 69.0)); t.vpp = 340;
            t.couplingFrequency = 12;
        }
        {
            korcTubeSettings& t = triode(r.tubeV6b);
            t.plateLoad = 220; t.cathodeResistor = 2.2f; t.cathodeCapacitor = 2.2f; t.gridResistor = 100;
            t.attenuation = 0; t.vpp = 340; t.couplingFrequency = 12; t.clipSoftness = 0.4f;
            t.dynamicBiasAmount = 0; t.trebleBoost = 0.55f;
        }
        {
            korcTubeSettings& t = triode(r.tubeV3a);
            t.plateLoad = 68; t.cathodeResistor = 3.3f; t.cathodeCapacitor = 0.01f; t.gridResistor = 0;
            t.vpp = 380; t.attenuation = -8.3f; t.couplingFrequency = 4.5f; t.trebleBoost = 0.25f;
        }
        // The knobs run from 0 to 10. The drive fields belong to the master control: channelField
        // maps id 23 to one of them, and onMaster turns it into the post gain of that channel.
        r.gainLead = 5; r.driveLead = 10; r.gainRhythm = 5; r.driveRhythm = 10;
        // The two stacks start with equal knobs and differ in circuitId alone, which is what makes
        // their response different.
        r.tonestackLead.bass = 5; r.tonestackLead.mid = 5; r.tonestackLead.treble = 5; r.tonestackLead.circuitId = 13;
        r.tonestackRhythm.bass = 5; r.tonestackRhythm.mid = 5; r.tonestackRhythm.treble = 5;
        r.tonestackRhythm.circuitId = 14;
        {
            // The halves get unequal plate loads, 82 here and 100 on the other side. In a
            // long-tailed pair the directly driven valve has slightly more gain, and the smaller
            // load evens the two outputs out.
            korcTubeSettings& t = triode(r.tubeLtpPositive);
            t.plateLoad = 82; t.clipSoftness = 1.0f; t.cathodeResistor = 1.0f; t.gridResistor = 27;
            t.unbypassedCathode = KOR_TRUE; t.dynamicBiasAmount = 2.0f; t.vpp = 480; t.couplingFrequency = 19.5f;
        }
        {
            korcTubeSettings& t = triode(r.tubeLtpNegative);
            t.plateLoad = 100; t.clipSoftness = 1.0f; t.cathodeResistor = 1.0f; t.unbypassedCathode = KOR_TRUE;
            t.gridResistor = 27; t.couplingFrequency = 10.5f; t.dynamicBiasAmount = 2.0f; t.vpp = 480;
        }
        {
            // The output valves start from type 10, not type 1, so the triode helper must not be
            // used for this block.
            korcTubeSettings& t = r.tubeOutput;
            korcTubeSettings::setDefaults(10, &t);
            t.configuration = 2; t.plateLoad = 6.0f; t.cathodeCapacitor = 0.01f; t.cathodeResistor = 0;
            t.classAB = 0.99f; t.vpp = 480;
        }
        korWriteSagSupply(r.supply);
        korcTransformerSettings::setDefaults(5, &r.transformer);
        r.rhythmChannel = 0;
        // Presence and resonance are stored once per channel although a single network serves
        // both; onChannel reloads that network from the pair of the channel switched to.
        r.presenceLead = 5; r.resonanceLead = 10; r.presenceRhythm = 5; r.resonanceRhythm = 10;
        // A plain factor on the loop gain: onPrepare multiplies it into nfbAmount, so 0 opens the
        // loop.
        r.feedback = 1.0f;
    }

    using Tw = korAmpTweak;
    static constexpr korAmpTweakKind kTube = korAmpTweakKind::Tube;
    static constexpr korAmpTweakKind kPicture = korAmpTweakKind::Picture;
    static constexpr const char* kArrow = "tweak_arrow_right.png";
    // Each row names its record field by offset and its live object by Stage number. Rows with -1
    // as the Stage number have no live object, and tweakObject answers nullptr for that number.
    // Picture rows have no record field either.
    static constexpr korAmpTweak kTweaks[] = {
        {kTube, KOR_M12(tubeV1a), kV1a, "Input stage (V1A)", "", 1},
        {kTube, KOR_M12(tubeV1b), kV1b, "Triode (V1B)", "", 0},
        {kTube, KOR_M12(tubeRhythmTriode), kRhythmTriode, "Triode", "", 1},
        {kTube, KOR_M12(tubeV2a), kV2a, "Triode (V2A)", "", 0},
        {kTube, KOR_M12(tubeV6b), kV6b, "Triode (V6B)", "", 1},
        {kTube, KOR_M12(tubeV2b), kV2b, "Triode (V2B)", "", 0},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {kTube, KOR_M12(tubeV5b), kV5b, "Triode (V5B)", "", 0},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {kTube, KOR_M12(tubeV5a), kV5a, "Triode (V5A)", "", 0},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {korAmpTweakKind::Tonestack, KOR_M12(tonestackLead), -1, "Tonestack (Lead)", "", 0},
        {korAmpTweakKind::Tonestack, KOR_M12(tonestackRhythm), -1, "Tonestack (Rythm)", "", 1},
        {kPicture, -1, -1, nullptr, kArrow, 1},
        {kTube, KOR_M12(tubeV3a), kV3a, "Triode (V3A)", "", 1},
        {kTube, KOR_M12(tubeLtpPositive), kLtpPositive, "LTP (Positive input)", "", 0},
        {kTube, KOR_M12(tubeLtpNegative), kLtpNegative, "LTP (Negative input)", "", 1},
        {kTube, KOR_M12(tubeOutput), kOutput, "Output stage", "", 1},
        {korAmpTweakKind::PowerSupply, KOR_M12(supply), kSupply, "", "", 0},
        {korAmpTweakKind::Transformer, KOR_M12(transformer), -1, "", "", 0},
        {korAmpTweakKind::Feedback, KOR_M12(feedback), -1, "", "", 0},
        {korAmpTweakKind::SignalIO, KOR_M12(signal), kSignal, "", "", 0},
    };
    // onOutput puts the stored decibels through this law to get outputGain. The value afterFrontOn
    // returns does not contain that gain yet.
    static constexpr korAmpOutputLevel kOutputLevel{.offsetDb = 40.0, .finalFactor = 3.17};
};

// The running amplifier. onPrepare builds every stage from the record and replays the stored
// controls, after which processPiece runs one channel k at a time. Control handlers decide by the
// record's channel flag, while the audio path reads the cached rhythmSelected and crunchSelected,
// so a change of the record reaches the sound only through onChannel or onVoicing. The unselected
// channel's stages are not stepped and keep their state.
template <typename T, int B>
class amp_m12 : public korAmp<amp_m12<T, B>, amp_m12_traits, T, B> {
    using Base = korAmp<amp_m12<T, B>, amp_m12_traits, T, B>;
    using C = korFrame::Control<amp_m12>;
    using K = korControlKind;

public:
    using Base::Base;

    // Controls with locate have no fixed field: channelField picks it on access from the channel
    // stored in the record, so one knob reads and writes the lead or the rhythm value. Output and
    // the three switches belong to the whole amplifier and name their field directly.
    static std::span<const C> controlTable() {
        constexpr int32_t (amp_m12::*ch)(int32_t) const = &amp_m12::channelField;
        static constexpr C k[] = {
            {.id = kIdBass, .kind = K::Float, .apply = &amp_m12::onTone, .alias = 244, .locate = ch},
            {.id = kIdMid, .kind = K::Float, .apply = &amp_m12::onTone, .alias = 245, .locate = ch},
            {.id = kIdTreble, .kind = K::Float, .apply = &amp_m12::onTone, .alias = 246, .locate = ch},
            {.id = kIdMaster, .kind = K::Float, .apply = &amp_m12::onMaster, .locate = ch},
            {.id = kIdOutput, .kind = K::Float, .field = KOR_M12(outputLevelDb), .apply = &amp_m12::onOutput, .alias = 248, .smooth = korSmooth::Decibel},
            {.id = kIdGain, .kind = K::Float, .apply = &amp_m12::onGain, .locate = ch},
            {.id = kIdChannel, .kind = K::Switch, .field = KOR_M12(rhythmChannel), .apply = &amp_m12::onChannel},
            {.id = kIdBright, .kind = K::Switch, .field = KOR_M12(bright), .apply = &amp_m12::onVoicing},
            {.id = kIdCrunch, .kind = K::Switch, .field = KOR_M12(crunch), .apply = &amp_m12::onVoicing},
            {.id = kIdPresence, .kind = K::Float, .apply = &amp_m12::onPresence, .locate = ch},
            {.id = kIdResonance, .kind = K::Float, .apply = &amp_m12::onPresence, .locate = ch},
        };
        return k;
    }

    // The order matters. The supply comes first because its share goes into the valve records,
    // which each setup then reads; the feedback amount needs the output scales of stages already
    // set up; the replay comes last because its handlers redesign filters and networks built
    // before it.
    void onPrepare() {
        korM12Record& r = this->record();
        const T fs = this->rate();
        supply.setStruct(fs, &r.supply);
        signalIO.prepare(fs, &r.signal);
        presence.sampleRate = fs;
        // Part values of the network in ohms and farads: 4.7 k and 39 k, a 10 k presence pot with
        // 133 nF, and a 1 M resonance pot with 10 nF.
        presence.r1 = T(4700);
        presence.r2 = T(39000);
        presence.presencePot = T(10000);
        presence.c1 = T(1.33e-7);
        presence.resonancePot = T(1000000);
        presence.c2 = T(1e-8);
        // These zeros hold only until the replay at the end, where onPresence enters the stored
        // knobs and recomputes the network.
        presence.presenceKnob = T(0);
        presence.resonanceKnob = T(0);
        const float share = static_cast<float>(supply.getDirectShare());
        // Goes into all twelve valve records, and has to be there before the setup calls below are
        // handed those records.
        for (korcTubeSettings* t : valveRecords()) t->secondSupplyFactor = share;

        const float f = static_cast<float>(this->getSampleRate());
        // V1A has a type of its own and cannot join the pointer list, so it takes number 0 by hand
        // and the eleven others follow as 1 to 11. The number comes from the place in the list:
        // moving an entry gives that stage another one.
        this->seedStage(tubeV1a, 0);
        korcTube3<T, B>* stages[] = {&tubeV1b, &tubeV2a, &tubeV2b, &tubeV5b, &tubeV5a, &rhythmTriode,
                                     &tubeV6b, &tubeV3a, &ltpPositive, &ltpNegative, &output};
        for (size_t i = 0; i < std::size(stages); ++i) this->seedStage(*stages[i], i + 1);
        tubeV1a.setup(f, &r.tubeV1a);
        tubeV1b.setup(f, &r.tubeV1b);
        tubeV2a.setup(f, &r.tubeV2a);
        tubeV2b.setup(f, &r.tubeV2b);
        tubeV5b.setup(f, &r.tubeV5b);
        tubeV5a.setup(f, &r.tubeV5a);
        rhythmTriode.setup(f, &r.tubeRhythmTriode);
        tubeV6b.setup(f, &r.tubeV6b);
        tubeV3a.setup(f, &r.tubeV3a);
        ltpPositive.setup(f, &r.tubeLtpPositive);
        ltpNegative.setup(f, &r.tubeLtpNegative);
        // Links the halves once both are set up. The link is made on the positive half only, which
        // is why afterFrontOn calls tickPhaseInverter on that half and gets both outputs from it.
        ltpPositive.setPartner(&ltpNegative, T(16000));
        output.setup(f, &r.tubeOutput);

        korAmpApplySections<T, B>(filters, fs, kSectionsA);
        tonestackLead.setStruct(fs, &r.tonestackLead);
        tonestackRhythm.setStruct(fs, &r.tonestackRhythm);
        korAmpApplySections<T, B>(filters, fs, kSectionsB);
        // Needs the supply prepared above, since its influence is passed in here.
        transformer.prepare(fs, &r.transformer, false, static_cast<float>(supply.getInfluence()));
        korAmpApplySections<T, B>(filters, fs, kSectionsC);

        // The scale of the path from the phase inverter to the output pair. Dividing by it keeps
        // the loop gain from changing when the valve settings change that scale.
        double p = static_cast<double>(output.getOutputScale()) *
                   (static_cast<double>(ltpPositive.getOutputScale()) + static_cast<double>(ltpNegative.getOutputScale()));
        // A zero or non-finite scale would make the division below useless, so it counts as 1.
        if (p == 0.0 || !std::isfinite(p)) p = 1.0;
        // The constants multiply to 2.43. With feedback at 1 and p at 100, nfbAmount becomes
        // 0.0243.
        const double amount = (1.0 / p) * static_cast<double>(0.9f) * 6.0 * 0.45 * static_cast<double>(korStored(r.feedback));
        // A feedback value that is not finite opens the loop instead of spreading through it.
        nfbAmount = std::isfinite(amount) ? static_cast<T>(amount) : T(0);
        // Clears both channels, so the first sample after a prepare does not receive feedback from
        // before it.
        nfbSignal[0] = nfbSignal[1] = T(0);

        // This linear mix, 0.5 at gain 5, is provisional: the replay below reaches onVoicing,
        // which sets the network up again with the tapered knob and the resistance of the chosen
        // voicing.
        rhythmGain.setup(fs, T(1000000), T(6.8e-11), T(korStored(r.gainRhythm) * 0.1f), T(-1), false, 0);
        korAmpApplySections<T, B>(filters, fs, kSectionsD);

        // The stored controls; channel 180 re-applies the selected channel's
        // knobs, the lead gain network among them, which stays in place (no
        // fixed corner is put over it afterwards).
        this->replayControls({248, kIdBright, kIdCrunch, kIdChannel});
    }

    // A piece of channel k in place. The path splits at the first triode:
    // the input triode and the channel's voicing up to it (front) read no
    // supply and nothing feeds back into them; from the first triode on
    // every stage reads the sagging supply and runs sample by sample in its
    // loop (afterFront), the next sample's front beside each. The
    // single-precision engine holds the loop's valve stages on the channel
    // over the piece (korcTube3::OversampledHeld, PlainHeld, PushPullHeld,
    // the phase inverter's halves side by side in korPhaseInverterLanes once
    // both have latched their start level) and runs the loop in the body
    // built for AVX2 where the processor has it (korcWithAvx2Bodies): the
    // same output bit for bit.
    void processPiece(T* x, int32_t n, int k) {
        // The tone stack and the supply channel are worked on as copies for the length of the
        // piece. Nothing else may step or retune them until they are written back at the end.
        korAmpTonestackLanesHeld<T, B> tone;
        tone.take(rhythmSelected ? tonestackRhythm : tonestackLead, k);
        typename korcPowerSupply<T, B>::Piece power(supply, k);
        // Single precision runs on held stages. Double precision steps the stages themselves, and
        // its void pointer makes afterFrontOn choose the plain phase inverter step at compile
        // time.
        if constexpr (std::is_same_v<T, float>) {
            korPhaseInverterLanes lanes;
            korRunInverterLanes(lanes, ltpPositive, k, [&](auto* inverter) {
                korcWithAvx2Bodies<true>(
                    [&](auto wide) { heldPiece<decltype(wide)::value>(x, n, k, tone, power, inverter); });
            });
        } else {
            korFrontBesideEach(
                x, n, [&](T v) { return front(v, k); },
                [&](T a) {
                    return afterFrontOn<false>(a, k, tubeV1b, tubeV2a, tubeV2b, tubeV5b, tubeV5a, rhythmTriode,
                                               tubeV6b, tubeV3a, output, tone, power, static_cast<void*>(nullptr));
                });
        }
        // Writes the copies back. Without these two calls the next piece would start from the
        // supply charge and filter state this one began with.
        power.storeTo(supply, k);
        tone.store();
    }

    // The piece with the selected channel's stages, V3A and the output pair
    // held on channel k (the other channel's stages are not stepped), their
    // steps the holders' copies for the AVX2 body where Wide; the tone stack
    // and the supply's channel as processPiece took them.
    template <bool Wide, typename Tone, typename Supply, typename Lanes>
    [[gnu::always_inline]] inline void heldPiece(T* x, int32_t n, int k, Tone& tone, Supply& power,
                                                 Lanes* inverter) {
        using Plain = typename korcTube3<T, B>::PlainHeld;
        using Oversampled = typename korcTube3<T, B>::OversampledHeld;
        // The output pair and V3A serve both channels, so they are held whichever one is selected.
        typename korcTube3<T, B>::PushPullHeld pair(output, k);
        Plain v3a(tubeV3a, k);
        auto&& pairSteps = korcStepsInlineOn<Wide>(pair);
        auto&& v3aSteps = korcStepsInlineOn<Wide>(v3a);
        // afterFrontOn takes the stages of both channels. The branch below passes holders for the
        // selected one and the bare stages for the other, which are there only to complete the
        // argument list and are not ticked.
        const auto run = [&](auto& v1b, auto& v2a, auto& v2b, auto& v5b, auto& v5a, auto& rt, auto& v6b) {
            korFrontBesideEach(
                x, n, [&](T v) { return front(v, k); },
                [&](T a) {
                    return afterFrontOn<Wide>(a, k, v1b, v2a, v2b, v5b, v5a, rt, v6b, v3aSteps, pairSteps, tone,
                                              power, inverter);
                });
        };
        // The flag is read here once, but again for each sample in front and afterFrontOn. It must
        // not change within a piece: the loop would then step bare stages and run the wrong
        // channel's tone stack.
        if (rhythmSelected) {
            Plain rt(rhythmTriode, k), v6b(tubeV6b, k);
            auto&& rtSteps = korcStepsInlineOn<Wide>(rt);
            auto&& v6bSteps = korcStepsInlineOn<Wide>(v6b);
            run(tubeV1b, tubeV2a, tubeV2b, tubeV5b, tubeV5a, rtSteps, v6bSteps);
        } else {
            // The lead triodes are held for oversampled steps, the two rhythm triodes above for
            // plain ones. The holder has to match the tick that afterFrontOn calls on it.
            Oversampled v1b(tubeV1b, k), v2a(tubeV2a, k), v2b(tubeV2b, k), v5b(tubeV5b, k), v5a(tubeV5a, k);
            auto&& v1bSteps = korcStepsInlineOn<Wide>(v1b);
            auto&& v2aSteps = korcStepsInlineOn<Wide>(v2a);
            auto&& v2bSteps = korcStepsInlineOn<Wide>(v2b);
            auto&& v5bSteps = korcStepsInlineOn<Wide>(v5b);
            auto&& v5aSteps = korcStepsInlineOn<Wide>(v5a);
            run(v1bSteps, v2aSteps, v2bSteps, v5bSteps, v5aSteps, rhythmTriode, tubeV6b);
        }
    }

    // The input triode and the selected channel's voicing before its first triode.
    inline T front(T in, int k) {
        // May touch only state the loop does not, because the next sample's front runs beside the
        // current sample's loop. Today the split is F1 to F8 and F12 to F15 here, F9 to F11 and
        // F16 to F27 in afterFrontOn.
        korcGenfilter<T, B>* F = filters;
        const T u = signalIO.tickInput(in, k) * T(0.98f);
        T v = static_cast<T>(tubeV1a.tick(static_cast<double>(u), k));
        // Rhythm order: F1, then F2 and F3 for clean or F4 to F7 for crunch, then the gain pot,
        // then F8. F3 is designed as a HighPassGain section and needs its matching tick.
        if (rhythmSelected) {
            v = F[1].tickFirstOrder(v, k);
            if (!crunchSelected) v = F[3].tickHighPassGain(F[2].tickFirstOrder(v, k), k);
            else v = F[7].tickFirstOrder(F[6].tickFirstOrder(F[5].tickFirstOrder(F[4].tickFirstOrder(v, k), k), k), k);
            // The gain knob acts here, through the mix set by onGain or onVoicing.
            v = rhythmGain.tickFirstOrderMix(v, k);
            return F[8].tickFirstOrder(v, k);
        }
        // F7 also ends the crunch voicing. Retuning it changes both sounds, and its state carries
        // over when the channel is switched.
        v = F[7].tickFirstOrder(v, k);
        for (int i = 12; i <= 15; ++i) v = F[i].tickFirstOrder(v, k);
        // The loaded gain pot is modelled in two parts, the high-pass corner in F12 and this level
        // ratio. onGain sets both from the same knob position.
        return v * leadGainRatio;
    }

    // The loop's part for one value v of the front: the stages step through
    // the holders (or the stages themselves) passed, the oversampled ones
    // through their copies for the AVX2 body where Wide; the selected
    // channel's tone stack through `tone` (korAmpTonestackLanesHeld, taken
    // for the piece: the carried step of korAmpTonestack, bit for bit), the
    // supply's channel through `power` (korcPowerSupply::Piece: its own
    // steps on copies); the phase inverter through `inverter` unless Lanes
    // is void.
    template <bool Wide, typename V1b, typename V2a, typename V2b, typename V5b, typename V5a, typename Rt,
              typename V6b, typename V3a, typename Pair, typename Tone, typename Supply, typename Lanes>
    [[gnu::always_inline]] inline T afterFrontOn(T v, int k, V1b& v1b, V2a& v2a, V2b& v2b, V5b& v5b, V5a& v5a, Rt& rt,
                                                 V6b& v6b, V3a& v3a, Pair& pair, Tone& tone, Supply& power,
                                                 Lanes* inverter) {
        korcGenfilter<T, B>* F = filters;
        // All four levels are read before any stage runs, so the whole sample sees the supply as
        // the previous sample left it. Level 0 feeds the output pair and transformer, 1 the phase
        // inverter, 2 V3A and the later lead triodes, 3 the first two triodes of either channel.
        const T L0 = power.stageOutput(0);
        const T L1 = power.stageOutput(1);
        const T L2 = power.stageOutput(2);
        const T L3 = power.stageOutput(3);
        if (rhythmSelected) {
            v = rt.tick(v, L3, k) * T(0.954841f);
            v = v6b.tick(v, L3, k);
            // These three are the sections onVoicing designs: F9 carries the bright switch, F10
            // and F11 the clean or crunch shaping.
            v = korAmpSeries(v, k, F[9], F[10], F[11]);
            v = tone.step(v, k) * postGainRhythm;
        } else {
            // V1B takes the same oversampled step in both precisions. The four lead triodes after
            // it go through oversampled(), which uses the flushing step in double.
            v = v1b.template tickOversampledOn<Wide>(v, L3, k);
            v = korAmpSeries(v, k, F[16], F[17]);
            v = korAmpSeries(oversampled<Wide>(v2a, v, L3, k), k, F[18]);
            v = korAmpSeries(oversampled<Wide>(v2b, v, L2, k), k, F[19]);
            v = oversampled<Wide>(v5b, v, L2, k);
            v = korAmpSeries(v, k, F[20], F[21], F[22], F[23]);
            v = oversampled<Wide>(v5a, v, L2, k);
            v = korAmpSeries(v, k, F[24], F[25], F[26]);
            v = tone.step(v, k) * postGainLead;
        }
        // From here on both channels share one path, starting with the 20 Hz high-pass F27.
        const T t = v3a.tick(korAmpSeries(v, k, F[27]), L2, k);
        // nfbSignal still holds what the transformer gave for the previous sample, already scaled
        // by nfbAmount, so the loop closes with one sample of delay. This read must stay ahead of
        // transformer.tick, which is handed the same variable.
        const T f = presence.tick(nfbSignal[k], k);
        nfbSignal[k] = f;
        T a = T(0), b = T(0);
        if constexpr (std::is_same_v<Lanes, void>) ltpPositive.tickPhaseInverter(t, f, &a, &b, L1, k);
        else inverter->tick(t, f, L1, &a, &b);
        const T A = korFlush(pair.tickPushPull(a, b, L0, k) * T(0.25f));
        // The supply is loaded with the output current only after all stages have run; the sag
        // shows in the levels read for the next sample.
        power.drain(A);
        power.recharge();
        T y = transformer.tick(A, k, L0, &nfbSignal[k]);
        // A loop value that is no longer finite (a damaged record) is dropped.
        const T fb = nfbSignal[k] * nfbAmount;
        // The comparison is false for NaN as well as for infinity, so both turn into 0 and the
        // loop recovers with the next sample.
        nfbSignal[k] = std::fabs(fb) < T(1e30) ? korFlush(fb) : T(0);
        // Written as a negated "less than" on purpose of the NaN case: a plain ">=" test is false
        // for NaN and would let it out.
        if (!(std::fabs(y) < T(1e30))) y = T(0);
        return korFlush(signalIO.tickOutput(y, k));
    }

    // Finds the live object for a Stage number from kTweaks. The result is untyped, so the caller
    // has to know from the row's kind what it points to.
    void* tweakObject(int32_t i) {
        switch (i) {
            case kV1a: return korTweakLive(tubeV1a);
            case kV1b: return korTweakLive(tubeV1b);
            case kV2a: return korTweakLive(tubeV2a);
            case kV2b: return korTweakLive(tubeV2b);
            case kV5b: return korTweakLive(tubeV5b);
            case kV5a: return korTweakLive(tubeV5a);
            case kRhythmTriode: return korTweakLive(rhythmTriode);
            case kV6b: return korTweakLive(tubeV6b);
            case kV3a: return korTweakLive(tubeV3a);
            case kLtpPositive: return korTweakLive(ltpPositive);
            case kLtpNegative: return korTweakLive(ltpNegative);
            case kOutput: return korTweakLive(output);
            case kSupply: return korTweakLive(supply);
            case kSignal: return korTweakLive(signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(nfbAmount); }
    // Looks internal values up by name; a name not listed here is passed on to the filter lookup.
    double ampValue(std::string_view name) const override {
        // Covers state that only the lead channel steps, so playing the rhythm channel must leave
        // this value unchanged. F7 is left out because crunch steps it too.
        if (name == "hash:lead")
            return korAmpStateHash(tubeV1b, tubeV2a, tubeV2b, tubeV5b, tubeV5a, filters[12], filters[13], filters[14],
                                   filters[15], filters[16], filters[17], filters[18], filters[19], filters[20],
                                   filters[21], filters[22], filters[23], filters[24], filters[25], filters[26],
                                   tonestackLead);
        // The counterpart for the rhythm channel, over its clean voicing; the crunch sections F4
        // to F7 are not part of it.
        if (name == "hash:rhythm")
            return korAmpStateHash(filters[1], filters[2], filters[3], filters[8], filters[9], filters[10],
                                   filters[11], rhythmTriode, tubeV6b, rhythmGain, tonestackRhythm);
        if (name == "nfb0") return static_cast<double>(nfbSignal[0]);
        if (name == "leadGainRatio") return static_cast<double>(leadGainRatio);
        if (name == "postGainLead") return static_cast<double>(postGainLead);
        if (name == "postGainRhythm") return static_cast<double>(postGainRhythm);
        if (name == "rhythmSelected") return rhythmSelected ? 1.0 : 0.0;
        if (name == "rhythmMix") return static_cast<double>(rhythmGain.mix);
        if (name == "presenceKnob") return static_cast<double>(presence.presenceKnob);
        if (name == "resonanceKnob") return static_cast<double>(presence.resonanceKnob);
        if (name == "leadBass") return static_cast<double>(tonestackLead.settings.bass);
        if (name == "rhythmBass") return static_cast<double>(tonestackRhythm.settings.bass);
        return korAmpFilterValue<T, B>(filters, name);
    }

    // ---- members ----
    korcPowerSupply<T, B> supply;
    korAmpTube35<T, B, true> tubeV1a;  // computed in double in both instances
    korcTube3<T, B> tubeV1b, tubeV2a, tubeV2b, tubeV5b, tubeV5a;
    korcTube3<T, B> rhythmTriode, tubeV6b;
    korcTube3<T, B> tubeV3a, ltpPositive, ltpNegative, output;
    korcSignalSplit<T, B> rhythmGain;
    T leadGainRatio = T(1);
    // One entry more than there are sections, so that a section's number in the tables is its
    // index here. Entry 0 is not used.
    korcGenfilter<T, B> filters[28];  // F1..F27
    korcTonestack<T, B> tonestackLead, tonestackRhythm;
    korcSignalIO<T, B> signalIO;
    T postGainLead = T(1), postGainRhythm = T(1);
    // Copies of the record's switches for the audio path, written by onChannel and onVoicing.
    bool rhythmSelected = false;
    bool crunchSelected = false;
    T outputGain = T(0);
    korcTransformer<T, B> transformer;
    // One feedback value per audio channel k, carried from each sample to the next.
    T nfbSignal[2] = {T(0), T(0)};
    T nfbAmount = T(0);
    korcPresence<T, B> presence;

private:
    // Reads the record, not rhythmSelected, so it is already right while a channel change is being
    // applied. Any stored value other than KOR_TRUE counts as lead.
    bool rhythm() const { return this->record().rhythmChannel == KOR_TRUE; }
    // The field of a channel-dependent control on the selected channel.
    int32_t channelField(int32_t id) const {
        // Adds the field's offset inside the tone stack settings to the offset of the selected
        // stack. Both numbers of a tone control lead to the same field; an id that does not depend
        // on the channel gives -1.
        const bool rh = rhythm();
        const int32_t ts = rh ? KOR_M12(tonestackRhythm) : KOR_M12(tonestackLead);
        switch (id) {
            case kIdBass: case 244: return ts + static_cast<int32_t>(offsetof(korcTonestackSettings, bass));
            case kIdMid: case 245: return ts + static_cast<int32_t>(offsetof(korcTonestackSettings, mid));
            case kIdTreble: case 246: return ts + static_cast<int32_t>(offsetof(korcTonestackSettings, treble));
            case kIdMaster: return rh ? KOR_M12(driveRhythm) : KOR_M12(driveLead);
            case kIdGain: return rh ? KOR_M12(gainRhythm) : KOR_M12(gainLead);
            case kIdPresence: return rh ? KOR_M12(presenceRhythm) : KOR_M12(presenceLead);
            case kIdResonance: return rh ? KOR_M12(resonanceRhythm) : KOR_M12(resonanceLead);
            default: return -1;
        }
    }
    // Goes by the record as channelField does, so a handler changes the stack whose field was just
    // written.
    korcTonestack<T, B>& selectedTonestack() { return rhythm() ? tonestackRhythm : tonestackLead; }
    // Pointers into the record, used to give every valve the same supply share. A further valve
    // needs an entry here and a larger array size.
    std::array<korcTubeSettings*, 12> valveRecords() {
        korM12Record& r = this->record();
        return {&r.tubeV1a, &r.tubeV1b, &r.tubeV2a, &r.tubeV2b, &r.tubeV5b, &r.tubeV5a,
                &r.tubeRhythmTriode, &r.tubeV6b, &r.tubeV3a, &r.tubeLtpPositive, &r.tubeLtpNegative, &r.tubeOutput};
    }
    // The parameter S hides the file's section alias of the same name inside this function.
    template <bool Wide, typename S>
    [[gnu::always_inline]] static inline T oversampled(S& s, T v, T level, int k) {
        if constexpr (std::is_same_v<T, double>) return s.tickOversampledFlushed(v, level, k);
        else return s.template tickOversampledOn<Wide>(v, level, k);
    }

    // Changes the selected stack only. The other one keeps its setting until a channel switch
    // sends its own knobs through here.
    void onTone(int32_t id) {
        const T v = T(this->usedFloat(id));
        korcTonestack<T, B>& ts = selectedTonestack();
        if (id == kIdBass || id == 244) ts.setBass(v);
        else if (id == kIdMid || id == 245) ts.setMid(v);
        else ts.setTreble(v);
    }
    // Each channel has its own post gain and taper, 0.1 for rhythm and 0.3 for lead, so the same
    // knob position gives different levels.
    void onMaster(int32_t id) {
        const float v = this->usedFloat(id);
        if (rhythm()) postGainRhythm = static_cast<T>(korAmpTaper(v, 0.1));
        else postGainLead = static_cast<T>(korAmpTaper(v, 0.3));
    }
    void onOutput(int32_t) { outputGain = amp_m12_traits::kOutputLevel.gain<T>(this->record().outputLevelDb); }
    void onGain(int32_t id) {
        const float v = this->usedFloat(id);
        // In the clean voicing F10 depends on the gain knob, so a new rhythm gain has to go
        // through onVoicing as well. That call takes the gain from the record, not from v.
        if (rhythm()) {
            rhythmGain.setMix(static_cast<T>(korAmpTaper(v, 0.3) * 10.0 * 0.1));
            onVoicing(kIdGain);
            return;
        }
        // The knob moves corner and level together, as the pot is loaded and bridged by a
        // capacitor. Setting one without the other would leave the lead channel between two knob
        // positions.
        const korAmpPotResult pot = kLeadGainPot.at(korAmpTaper(v, 0.05));
        filters[12].setFrequency(static_cast<T>(pot.cornerHz));
        leadGainRatio = static_cast<T>(pot.ratio);
    }
    // Reads each channel-dependent control and sets it to the value just read. The ids now resolve
    // to the new channel's fields, so after a switch to rhythm id 23 reads driveRhythm and
    // onMaster updates postGainRhythm. The shared presence network depends on this, since it still
    // holds the other channel's knobs.
    void onChannel(int32_t) {
        rhythmSelected = rhythm();
        for (int32_t id : {kIdMaster, kIdGain, 244, 245, 246, kIdPresence, kIdResonance}) {
            float v = 0.0f;
            this->getParameterFloat(id, &v);
            this->setParameterFloat(id, v);
        }
    }
    // The presence network takes the knob sanitised, as every control does:
    // a NaN would otherwise sit in the feedback filter until the next prepare.
    void onPresence(int32_t id) {
        const T v = T(this->usedFloat(id));
        if (id == kIdPresence) presence.presenceKnob = v;
        else presence.resonanceKnob = v;
        presence.recompute();
    }
    // Redesigns everything that depends on crunch, bright or the rhythm gain, always from the
    // record, so it can be called for any of the three and in any order.
    void onVoicing(int32_t) {
        const korM12Record& r = this->record();
        crunchSelected = r.crunch == KOR_TRUE;
        const T fs = this->rate();
        const double q = korAmpTaper(r.gainRhythm, 0.3);
        if (crunchSelected) {
            // Crunch and clean use the same 68 pF but a pot of 1 MOhm here against 22 kOhm below,
            // which moves the network's corner.
            rhythmGain.setup(fs, T(1000000), T(6.8e-11), T(q), T(-1), false, 0);
            // With 20/ln 10 as the divisor the last argument is about -24.3 - 4.6 = -28.9 dB.
            korAmpDesignSection(filters[10], fs, Dz::HighShelf, 930.0f, 2.2f,
                                static_cast<float>(KOR_DB_DIVISOR * std::log(0.06125696) - 4.6));
            korAmpDesignSection(filters[11], fs, Dz::HighShelf, 5750.0f, -1.0f, korAmpKeepLevel);
        } else {
            rhythmGain.setup(fs, T(22000), T(6.8e-11), T(q), T(-1), false, 0);
            // The logarithm of 0 is not finite, so a closed gain pot takes the lowest float
            // instead; the next line then limits it to 0.
            double d = q > 0.0 ? KOR_DB_DIVISOR * std::log(q) : -static_cast<double>(std::numeric_limits<float>::max());
            // The lower the gain, the stronger the shelf in F10. For q = 1, d is 10 and the shelf
            // gets 1.5 dB; for q = 0.5, d is about 4 and it gets about 7.5 dB. From about q = 0.32
            // downwards d stays 0 and the shelf stays at 11.5 dB.
            d = std::max(d + 10.0, 0.0);
            korAmpDesignSection(filters[10], fs, Dz::HighShelf, 430.0f, static_cast<float>((10.0 - d) + 1.5), -26.0f);
            // Only crunch shapes F11; it has to be flattened here, or the crunch shelf would
            // remain after switching back.
            filters[11].setFlat(false);
        }
        // Bright on means no filtering. Off, F9 lowers the range above 1500 Hz by about 5 dB, the
        // decibel value of 0.56.
        if (r.bright == KOR_TRUE) filters[9].setFlat(false);
        else
            korAmpDesignSection(filters[9], fs, Dz::HighShelf, 1500.0f,
                                static_cast<float>(KOR_DB_DIVISOR * std::log(0.56)), korAmpKeepLevel);
    }
};

#undef KOR_M12
KOR_MODULE_REGISTER(amp_m12);
