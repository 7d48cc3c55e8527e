// The m14 family (pre_m14, amp_m14): one 2720-byte record and the routines
// both modules run on it unchanged:
//
//   korM14Record          the record (marker, nine valve records, three tone
//                         stacks, eight knobs, supply, feedback, output level,
//                         transformer, channel and "Type D" flags, converger
//                         values, diode gate, signal stage, 128 reserved)
//   korM14Clear           zeroes it (what a new module does first)
//   korM14WriteDefaults   the factory defaults; only the first triode's
//                         record differs between the modules (pre_m14 runs a
//                         two-table stage there, amp_m14 a one-table one)
//   korM14Channels        the live parts the channel controls move (three
//                         tone stacks, the clean gain network, the coupling
//                         high pass and gain network of the crunch/ultra
//                         path, the channel volume) with the channel
//                         selection and applyProperties
//   korM14Module          the family layer on the amp frame: the control
//                         table (1/244 .. 3/246, 23, 28/248, 106, 107, 180 ..
//                         183, 205, 247, 261), the tweak list, preparation
//                         and the signal path. The modules' traits say where
//                         they differ: the first triode (two-table stage at
//                         the supply's third tap, or a one-table stage in
//                         double), plain or oversampled middle triodes
//                         (V2A, V2B, V3A), the feedback numerator and the
//                         output's final factor.
//
// Channels: three flags in the record, 2006 for the selected one. Selecting
// a channel (180 Ultra, 181 Crunch, 182 Clean) clears the other two; a
// selection with false leaves none selected, which plays, reads and stores
// as Crunch (the crunch/ultra path with the Crunch tone stack, gain, volume
// and "Type D" flag). The live flags are derived from the record at every
// prepare, so a program whose record selects no channel never keeps the
// previous program's channel.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>

#include "modules/amp/korAmpFirstOrderHeld.h"
#include "modules/amp/korAmpFrame.h"
#include "modules/amp/korAmpSeries.h"
#include "modules/power/korPowerRecords.h"
#include "modules/power/korPowerSection.h"
#include "primitives/korModeling/korcDiodeGate.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcHarmonicConverger.h"
#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcSignalSplit.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/korcTube35Plain.h"
#include "primitives/korModeling/korcTubeSettings.h"

// Valve records of the family, in record order.
enum korM14Valve : int32_t {
    korM14V1A, korM14V1B, korM14V2A, korM14V2B, korM14V3A, korM14V3B,
    korM14LtpPositive, korM14LtpNegative, korM14Output, korM14ValveCount
};
enum korM14Tonestack : int32_t { korM14Clean, korM14Crunch, korM14Ultra };

struct korM14Record {
    int32_t marker;                            //    0 2006, read by nothing
    korcTubeSettings valves[korM14ValveCount]; //    4 V1A .. V3B, LTP +, LTP -, output
    korcTonestackSettings tonestacks[3];       // 1624 Clean, Crunch, Ultra
    float cleanGain;                           // 2068 106 on Clean
    float crunchGain;                          // 2072 106 on Crunch
    float ultraGain;                           // 2076 106 on Ultra
    float crunchVolume;                        // 2080 107 on Crunch
    float ultraVolume;                         // 2084 107 on Ultra
    float drive;                               // 2088 master (23)
    float presence;                            // 2092 (247)
    float resonance;                           // 2096 (261)
    korcPowerSupplySettings supply;            // 2100
    float feedbackCoefficient;                 // 2180 "Feedback loop (NFB)"
    float outputLevelDb;                       // 2184 (28, 248)
    korcTransformerSettings transformer;       // 2188
    int32_t ultraSelected;                     // 2264 (180)
    int32_t crunchSelected;                    // 2268 (181)
    int32_t cleanSelected;                     // 2272 (182)
    int32_t ultraTypeD;                        // 2276 (183 on Ultra)
    int32_t crunchTypeD;                       // 2280 (183 on Crunch)
    korcHarmonicConvergerSettings converger;   // 2284 kept, played by no stage
    korcDiodeGateSettings gate;                // 2300 its control is 205
    korcSignalIOSettings signal;               // 2348
    uint8_t reserved[128];                     // 2592
};
static_assert(sizeof(korM14Record) == 2720, "the m14 record is 2720 bytes");
static_assert(offsetof(korM14Record, valves) == 4 && offsetof(korM14Record, tonestacks) == 1624);
static_assert(offsetof(korM14Record, cleanGain) == 2068 && offsetof(korM14Record, resonance) == 2096);
static_assert(offsetof(korM14Record, supply) == 2100 && offsetof(korM14Record, feedbackCoefficient) == 2180);
static_assert(offsetof(korM14Record, outputLevelDb) == 2184 && offsetof(korM14Record, transformer) == 2188);
static_assert(offsetof(korM14Record, ultraSelected) == 2264 && offsetof(korM14Record, crunchTypeD) == 2280);
static_assert(offsetof(korM14Record, converger) == 2284 && offsetof(korM14Record, gate) == 2300);
static_assert(offsetof(korM14Record, signal) == 2348 && offsetof(korM14Record, reserved) == 2592);

// Every byte 0; returns the record.
inline korM14Record& korM14Clear(korM14Record& r) {
    korClearRecord(r);
    return r;
}

// The first triode's record: two-table family (pre_m14) or one-table (amp_m14).
enum class korM14FirstStage : uint8_t { TwoTable, OneTable };

// The factory defaults: every field the family names; the other bytes keep
// their contents.
inline void korM14WriteDefaults(korM14Record& r, korM14FirstStage first) {
    r.marker = KOR_TRUE;
    struct Triode {
        float vpp, rp, rk, rg, ck, co, attenuation;
    };
    constexpr float kKeep = -1000.0f;  // the valve type's own value stays
    constexpr Triode kPre[6] = {
        {340.0f, 150.0f, 1.5f, 50.0f, 22.0f, 15.0f, kKeep},   // V1A
        {340.0f, 100.0f, 1.5f, 50.0f, 0.47f, 140.0f, kKeep},  // V1B
        {340.0f, 150.0f, 1.5f, 1.0f, 22.0f, 20.0f, kKeep},    // V2A
        {340.0f, 100.0f, 1.5f, 260.0f, 22.0f, 80.0f, -4.0f},  // V2B
        {340.0f, 100.0f, 1.5f, 1.0f, 22.0f, 5.0f, kKeep},     // V3A
        {340.0f, 100.0f, 1.5f, 1.0f, 0.01f, 30.0f, 0.0f},     // V3B
    };
    for (int32_t n = 0; n < 6; ++n) {
        korcTubeSettings& t = r.valves[n];
        if (n == korM14V1A && first == korM14FirstStage::OneTable)
            korcTubeSettings::setDefaults35(1, &t);
        else
            korcTubeSettings::setDefaults(1, &t);
        const Triode& d = kPre[n];
        t.vpp = d.vpp;
        t.plateLoad = d.rp;
        t.cathodeResistor = d.rk;
        t.gridResistor = d.rg;
        t.cathodeCapacitor = d.ck;
        t.couplingFrequency = d.co;
        if (d.attenuation != kKeep) t.attenuation = d.attenuation;
    }
    korcTubeSettings& p = r.valves[korM14LtpPositive];
    korcTubeSettings::setDefaults(1, &p);
    p.vpp = 480.0f;
    p.plateLoad = 82.0f;
    p.clipSoftness = 1.0f;
    p.cathodeResistor = 1.0f;
    p.gridResistor = 27.0f;
    p.unbypassedCathode = KOR_TRUE;
    p.dynamicBiasAmount = 0.0f;
    p.couplingFrequency = 19.5f;
    p.attenuation = -12.0f;
    korcTubeSettings& q = r.valves[korM14LtpNegative];
    korcTubeSettings::setDefaults(1, &q);
    q.vpp = 480.0f;
    q.plateLoad = 100.0f;
    q.clipSoftness = 1.0f;
    q.cathodeResistor = 1.0f;
    q.unbypassedCathode = KOR_TRUE;
    q.gridResistor = 27.0f;
    q.couplingFrequency = 10.5f;
    q.attenuation = -12.0f;
    korcTubeSettings& o = r.valves[korM14Output];
    korcTubeSettings::setDefaults(15, &o);
    o.vpp = 480.0f;
    o.configuration = 2;
    o.plateLoad = 4.0f;
    o.cathodeCapacitor = 0.01f;
    o.cathodeResistor = 0.0f;
    o.classAB = 0.25f;

    struct Stack {
        float bass, mid, treble;
        int32_t circuit;
    };
    constexpr Stack kStacks[3] = {{10.0f, 7.0f, 10.0f, 17}, {10.0f, 6.0f, 10.0f, 16}, {10.0f, 6.0f, 10.0f, 15}};
    for (int32_t n = 0; n < 3; ++n) {
        r.tonestacks[n].bass = kStacks[n].bass;
        r.tonestacks[n].mid = kStacks[n].mid;
        r.tonestacks[n].treble = kStacks[n].treble;
        r.tonestacks[n].circuitId = kStacks[n].circuit;
    }
    r.cleanGain = 10.0f;
    r.crunchGain = 5.0f;
    r.ultraGain = 5.0f;
    r.crunchVolume = 5.0f;
    r.ultraVolume = 5.0f;
    r.drive = 10.0f;
    r.presence = 5.0f;
    r.resonance = 10.0f;
    korWriteSagSupply(r.supply);
    r.feedbackCoefficient = 1.0f;
    r.outputLevelDb = 0.0f;
    korcHarmonicConverger<float, 0>::defaultTransformerSettings(0.5f, r.transformer);
    r.ultraSelected = KOR_TRUE;
    r.crunchSelected = 0;
    r.cleanSelected = 0;
    r.ultraTypeD = KOR_TRUE;
    r.crunchTypeD = KOR_TRUE;
    r.converger.frequency = 6500.0f;
    r.converger.q = 0.7f;
    r.converger.levelDb = -5.0f;
    r.converger.driveAmount = 1.0f;
    korcDiodeGateSettings::setDefaults(&r.gate);
    r.gate.control = 3.0f;
    korWriteSignalDefaults(r.signal, 0.2f);
}

// ---- control laws ----
// t^(2 (1 - p)), p = knob x 0.1 (single precision) held to 0..1, in long double.
inline long double korM14Taper(float knob, float t) {
    float p = sanitizeSample(knob) * 0.1f;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    return std::exp(2.0L * std::log(static_cast<long double>(t)) * (1.0L - static_cast<long double>(p)));
}
// The master in front of the power section (23): 0.3^(2 (1 - p)).
inline long double korM14Master(float knob) { return korM14Taper(knob, 0.3f); }
// The output gain (28, 248): exp((level - 55) / 8.656); the lowest float gives 0.
template <typename T>
inline T korM14OutputGain(float levelDb) {
    return korLevelToGain<T>(T(sanitizeSample(levelDb)) - T(55));
}
// The presence network's wiper (247): (1 - 0.1^(2p)) x 10 x 0.1.
inline long double korM14PresenceWiper(float knob) {
    float p = sanitizeSample(knob) * 0.1f;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    const long double t = std::exp(2.0L * std::log(static_cast<long double>(0.1f)) * static_cast<long double>(p));
    return (1.0L - t) * 10.0L * static_cast<long double>(0.1f);
}
// The resonance shelf (261): the pot K = 0.05^(2 (1 - p)) of 1 Mohm in
// parallel with 39 kohm against 6.8 nF sets the corner, K the cut.
struct korM14Resonance {
    double hz = 0.0;
    double db = 0.0;
};
inline korM14Resonance korM14ResonanceOf(float knob) {
    const long double k = korM14Taper(knob, 0.05f);
    const long double r = k * 1000000.0L;
    long double n = r > 0.0L ? 1.0L / (1.0L / r + 2.5641026e-5L) : 1.0L;
    if (!(n >= 1e-12L)) n = 1e-12L;
    static constexpr float kKeys[] = {1.0f, 0.5f, 0.25f, 0.0f};
    static constexpr float kDb[] = {-17.0f, -12.0f, -6.5f, 0.0f};
    const double hz = static_cast<double>(static_cast<long double>(0.1f) * static_cast<long double>(0.7f) /
                                          (n * 6.283185L * static_cast<long double>(6.8e-9f)));
    return {hz, korFallingCurve<double>(kKeys, kDb, 4, static_cast<double>(k))};
}
template <typename T, int B>
inline void korM14ApplyResonance(korcGenfilter<T, B>& shelf, float knob) {
    const korM14Resonance r = korM14ResonanceOf(knob);
    shelf.setFrequency(T(r.hz));
    shelf.setGain(T(r.db));
}

// The gain pot of the crunch/ultra path loaded by 220 kohm and 270 pF:
// divider ratio and low-pass corner.
struct korM14GainPot {
    double ohms = 0.0, ratio = 0.0, cornerHz = 0.0;
};
inline korM14GainPot korM14GainPotOf(const korM14Record& r, bool ultra) {
    float p = sanitizeSample(ultra ? r.ultraGain : r.crunchGain) / 10.0f;
    p = p < 0.0f ? 0.0f : (p > 1.0f ? 1.0f : p);
    const float t = ultra ? 0.05f : 0.2f;
    const double scale = ultra ? 1000000.0 : 50000.0;
    const double r1 = scale * static_cast<double>(std::exp(2.0L * std::log(static_cast<long double>(t)) *
                                                           (1.0L - static_cast<long double>(p))));
    const double k = r1 / (r1 + 220000.0);
    const double rp = r1 > 0.0 ? 1.0 / (1.0 / r1 + 4.5454544e-6) : 1.0;
    return {r1, k, 1.0 / ((rp >= 1e-12 ? rp : 1e-12) * 1.6964600e-9)};
}

// The crunch/ultra tone stack's step over a piece in the shape its circuits
// (15 and 16) give it: a serial stack of four bands of one section each. In
// the single-precision engine take() holds the four sections' weights and
// channel c's history in locals when the stack has that shape (and says
// so); step(x) is then korAmpTonestackHeld's step (the walk of
// korAmpTonestack with the weights taken once) unrolled on the held values,
// the same sums in the same order, bit for bit; store() writes the history
// back. Any other stack (and the 64-bit engine) is not taken.
template <typename T, int B>
class korM14FourBandStack {
public:
    [[gnu::always_inline]] bool take(korcTonestack<T, B>& ts, int c) {
        held = false;
        if constexpr (std::is_same_v<T, float>) {
            if (ts.bParallel || ts.iSections != kBands) return false;
            for (int i = 0; i < kBands; ++i)
                if (ts.stages[i].bUseA == ts.stages[i].bUseB) return false;
            channel = c;
            T eg = T(1), sumG = T(0);
            for (int i = 0; i < kBands; ++i) {
                korcTonestackStage<T, B>& st = ts.stages[i];
                korcGenfilter<T, B>* f = st.bUseB ? &st.filterB : &st.filterA;
                Section& q = section[i];
                q.filter = f;
                q.J = f->J;
                q.K = f->K;
                q.p = f->p;
                q.x1 = f->x1[c];
                q.y1 = f->y1[c];
                q.inG = eg;
                const T ug = f->J * eg;
                q.outG = ug;
                q.band = ts.bandGain[i];
                sumG = sumG + ts.bandGain[i] * ug;
                eg = eg - ug;
            }
            lastBand = ts.bandGain[4];
            outG = sumG + eg * lastBand;
            held = true;
        }
        return held;
    }
    [[gnu::always_inline]] T step(T x) {
        T eh = T(0), sumH = T(0);
        for (int i = 0; i < kBands; ++i) {
            Section& q = section[i];
            const T uh = eh;
            const T oh = q.J * uh + (q.K * q.x1 + q.p * q.y1);
            q.x1 = q.inG * x + uh;
            q.y1 = korFlushState(q.outG * x + oh);
            sumH = sumH + q.band * oh;
            eh = eh - oh;
        }
        sumH = sumH + eh * lastBand;
        return outG * x + sumH;
    }
    [[gnu::always_inline]] void store() const {
        if (!held) return;
        for (int i = 0; i < kBands; ++i) {
            section[i].filter->x1[channel] = section[i].x1;
            section[i].filter->y1[channel] = section[i].y1;
        }
    }

private:
    static constexpr int kBands = 4;
    struct Section {
        korcGenfilter<T, B>* filter;
        T J, K, p, x1, y1, inG, outG, band;
    };
    bool held = false;
    int channel = 0;
    T lastBand = T(0), outG = T(0);
    Section section[kBands];
};

// ---- channels ----
enum class korM14Channel : uint8_t { Clean, Crunch, Ultra };

// The channel whose fields the controls serve: the selected one (with
// several selected, as a damaged record can hold, the last of Clean, Crunch,
// Ultra), Crunch when none is.
inline korM14Channel korM14ServedChannel(const korM14Record& r) {
    if (r.ultraSelected == KOR_TRUE) return korM14Channel::Ultra;
    if (r.crunchSelected == KOR_TRUE) return korM14Channel::Crunch;
    if (r.cleanSelected == KOR_TRUE) return korM14Channel::Clean;
    return korM14Channel::Crunch;
}

// Selection by control id (180 Ultra, 181 Crunch, 182 Clean): the other two
// cleared, the chosen one set from `on`.
inline void korM14Select(korM14Record& r, int32_t id, bool on) {
    r.ultraSelected = r.crunchSelected = r.cleanSelected = 0;
    int32_t* f = id == 180 ? &r.ultraSelected : (id == 181 ? &r.crunchSelected : &r.cleanSelected);
    *f = on ? KOR_TRUE : 0;
}

template <typename T, int B>
struct korM14Channels {
    korcTonestack<T, B> tonestacks[3];     // Clean, Crunch, Ultra
    korcSignalSplit<T, B> cleanGainNetwork;
    korcGenfilter<T, B> couplingHighPass;  // 714 or 1480 Hz by "Type D"
    korcGenfilter<T, B> gainNetwork;       // the loaded gain pot
    T driveVolume = T(0);
    bool cleanActive = false, crunchActive = false, ultraActive = false;

    // The live flags from the record.
    void follow(const korM14Record& r) {
        cleanActive = r.cleanSelected == KOR_TRUE;
        crunchActive = r.crunchSelected == KOR_TRUE;
        ultraActive = r.ultraSelected == KOR_TRUE;
    }
    // The tone stack the crunch/ultra path runs (Crunch unless Ultra is active).
    korcTonestack<T, B>& driveTonestack() { return tonestacks[ultraActive ? korM14Ultra : korM14Crunch]; }

    // Every tone stack from its record at `rate`, the clean gain network
    // (1 Mohm, 100 pF, linear) and the coupling high pass.
    void prepare(korM14Record& r, T rate) {
        for (int32_t n = 0; n < 3; ++n) tonestacks[n].setStruct(rate, &r.tonestacks[n]);
        cleanGainNetwork.setup(rate, T(1000000), T(1e-10f), T(1), T(-1), false, 0);
        couplingHighPass.setHighPass(rate, T(1000), T(0.5));
    }

    // The knobs of the active channel onto its parts.
    void apply(const korM14Record& r, T rate) {
        if (cleanActive) {
            korAmpToneKnobs(tonestacks[korM14Clean], r.tonestacks[korM14Clean]);
            cleanGainNetwork.setMix(static_cast<T>(korM14Taper(r.cleanGain, 0.2f)));
            return;
        }
        const bool ultra = r.ultraSelected == KOR_TRUE;
        couplingHighPass.setFrequency(T((ultra ? r.ultraTypeD : r.crunchTypeD) == KOR_TRUE ? 714.0f : 1480.0f));
        driveVolume = static_cast<T>(korM14Taper(ultra ? r.ultraVolume : r.crunchVolume, 0.2f));
        korAmpToneKnobs(tonestacks[ultra ? korM14Ultra : korM14Crunch], r.tonestacks[ultra ? korM14Ultra : korM14Crunch]);
        const korM14GainPot g = korM14GainPotOf(r, ultra);
        gainNetwork.setLowPass(rate, T(g.cornerHz), T(0.5));
        gainNetwork.setLevel(T(g.ratio));
    }
};

// Control ids of the family.
inline constexpr int32_t korM14IdBass = 1, korM14IdMid = 2, korM14IdTreble = 3, korM14IdMaster = 23,
                         korM14IdOutput = 28, korM14IdGain = 106, korM14IdVolume = 107, korM14IdUltra = 180,
                         korM14IdCrunch = 181, korM14IdClean = 182, korM14IdTypeD = 183, korM14IdNoise = 205,
                         korM14IdPresence = 247, korM14IdOutputAlias = 248, korM14IdResonance = 261;

// Live objects of the tweak list.
enum korM14Stage : int32_t {
    korM14StageV1A, korM14StageV1B, korM14StageV2A, korM14StageV2B, korM14StageV3A, korM14StageV3B,
    korM14StageLtpPositive, korM14StageLtpNegative, korM14StageOutput, korM14StageSupply, korM14StageSignal
};

inline constexpr int32_t korM14Valve(int32_t n) {
    return static_cast<int32_t>(offsetof(korM14Record, valves) + static_cast<size_t>(n) * sizeof(korcTubeSettings));
}
inline constexpr int32_t korM14Stack(int32_t n) {
    return static_cast<int32_t>(offsetof(korM14Record, tonestacks) +
                                static_cast<size_t>(n) * sizeof(korcTonestackSettings));
}

// The tweak list of both modules, column by column.
inline constexpr korAmpTweak korM14Tweaks[] = {
    {korAmpTweakKind::Tube, korM14Valve(korM14V1A), korM14StageV1A, "Triode (V1A)", "", 1},
    {korAmpTweakKind::Tonestack, korM14Stack(korM14Clean), -1, "Tonestack Clean", "", 0},
    {korAmpTweakKind::Picture, -1, -1, "Crunch & Ultra Gain", "tweak_gain.png", 1},
    {korAmpTweakKind::Picture, -1, -1, "Clean Gain", "tweak_gain.png", 0},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
    {korAmpTweakKind::Tube, korM14Valve(korM14V1B), korM14StageV1B, "Triode (V1B)", "", 1},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
    {korAmpTweakKind::Tube, korM14Valve(korM14V2A), korM14StageV2A, "Triode (V2A)", "", 1},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 1},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
    {korAmpTweakKind::Tube, korM14Valve(korM14V2B), korM14StageV2B, "Triode (V2B)", "", 1},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
    {korAmpTweakKind::Tonestack, korM14Stack(korM14Ultra), -1, "Tonestack Ultra", "", 1},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
    {korAmpTweakKind::Tonestack, korM14Stack(korM14Crunch), -1, "Tonestack Crunch", "", 1},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
    {korAmpTweakKind::Picture, -1, -1, "Ultra & Crunch Volume", "tweak_gain.png", 1},
    {korAmpTweakKind::Picture, -1, -1, "", "tweak_arrow_right.png", 0},
    {korAmpTweakKind::Tube, korM14Valve(korM14V3A), korM14StageV3A, "Triode (V3A)", "", 1},
    {korAmpTweakKind::Picture, -1, -1, "Channel merge", "tweak_add_2.png", 1},
    {korAmpTweakKind::Tube, korM14Valve(korM14V3B), korM14StageV3B, "Triode (V3B)", "", 1},
    {korAmpTweakKind::Picture, -1, -1, "Master Volume", "tweak_gain.png", 1},
    {korAmpTweakKind::Tube, korM14Valve(korM14LtpPositive), korM14StageLtpPositive, "LTP (Positive input)", "", 0},
    {korAmpTweakKind::Tube, korM14Valve(korM14LtpNegative), korM14StageLtpNegative, "LTP (Negative input)", "", 1},
    {korAmpTweakKind::Tube, korM14Valve(korM14Output), korM14StageOutput, "Output stage", "", 1},
    {korAmpTweakKind::PowerSupply, offsetof(korM14Record, supply), korM14StageSupply, "", "", 0},
    {korAmpTweakKind::Transformer, offsetof(korM14Record, transformer), -1, "", "", 0},
    {korAmpTweakKind::Feedback, offsetof(korM14Record, feedbackCoefficient), -1, "", "", 0},
    {korAmpTweakKind::SignalIO, offsetof(korM14Record, signal), korM14StageSignal, "", "", 0},
};

// Fixed voicing: sections 0..4 the Clean path, 5..19 the crunch/ultra path
// (korM14DriveShelf(1) .. (15)), designed in this order.
constexpr int32_t korM14CleanShelf(int32_t n) { return n - 1; }
constexpr int32_t korM14DriveShelf(int32_t n) { return 4 + n; }
inline constexpr korAmpSection korM14Sections[] = {
    {korM14CleanShelf(1), korAmpDesign::HighShelf, 580.0f, -4.4f, -1.3f},
    {korM14CleanShelf(2), korAmpDesign::HighShelf, 18000.0f, -1.5f},
    {korM14CleanShelf(4), korAmpDesign::HighShelf, 10000.0f, -0.3f},
    {korM14CleanShelf(3), korAmpDesign::LowShelf, 50.0f, 1.0f},
    {korM14DriveShelf(1), korAmpDesign::LowShelf, 30.0f, -1.8f},
    {korM14DriveShelf(2), korAmpDesign::LowShelf, 450.0f, -0.4f, -1.8f},
    {korM14DriveShelf(3), korAmpDesign::HighShelf, 70.0f, -1.2f, -1.6f},
    {korM14DriveShelf(4), korAmpDesign::HighShelf, 550.0f, -2.5f},
    {korM14DriveShelf(5), korAmpDesign::HighShelf, 2000.0f, -1.6f},
    {korM14DriveShelf(9), korAmpDesign::HighShelf, 40.0f, -3.9f},
    {korM14DriveShelf(14), korAmpDesign::HighShelf, 160.0f, 5.4f, -1.8f},
    {korM14DriveShelf(15), korAmpDesign::HighShelf, 9700.0f, 2.7f},
    {korM14DriveShelf(6), korAmpDesign::LowShelf, 13000.0f, -3.0f, -1.4f},
    {korM14DriveShelf(7), korAmpDesign::LowShelf, 1200.0f, -2.2f},
    {korM14DriveShelf(8), korAmpDesign::LowShelf, 270.0f, -2.0f},
    {korM14DriveShelf(10), korAmpDesign::HighShelf, 200.0f, -7.4f},
    {korM14DriveShelf(11), korAmpDesign::HighShelf, 4000.0f, -0.9f},
    {korM14DriveShelf(12), korAmpDesign::HighShelf, 25.0f, -3.0f},
    {korM14DriveShelf(13), korAmpDesign::LowShelf, 25.0f, 6.0f, -0.5f},
    {korM14CleanShelf(5), korAmpDesign::HighShelf, 90.0f, -0.3f, -1.1f},
};

// The power section: pair on tap 1 with its 16 kHz partner, push-pull on
// the reservoir, feedback numerator / ((sA + sB) x sOut) through the
// presence network and the resonance shelf.
constexpr korPowerSectionConfig korM14PowerSection(double feedbackNumerator) {
    korPowerSectionConfig c;
    c.front = korPowerFront::PhaseInverter;
    c.frontTap = 1;
    c.partnerHz = 16000.0;
    c.outputScale = 1.0;
    c.outputTap = 0;
    c.feedback = korPowerFeedback::SplitNetwork;
    c.feedbackNumerator = feedbackNumerator;
    c.scaleProduct = korPowerScaleProduct::PairSumTimesOutput;
    return c;
}

// The family layer on the amp frame. Traits give, besides the amp frame's
// entries: kFirstStage (korM14FirstStage), kOversampleMiddle (V2A, V2B and
// V3A run oversampled) and kFeedbackNumerator.
template <typename D, typename Traits, typename T, int B>
class korM14Module : public korAmp<D, Traits, T, B> {
    using Base = korAmp<D, Traits, T, B>;
    using C = korFrame::Control<D>;
    using K = korControlKind;

public:
    using Base::Base;

    static std::span<const C> controlTable() {
        static constexpr C k[] = {
            {.id = korM14IdBass, .kind = K::Float, .apply = &korM14Module::onChannelKnob, .alias = 244,
             .locate = &korM14Module::channelField},
            {.id = korM14IdMid, .kind = K::Float, .apply = &korM14Module::onChannelKnob, .alias = 245,
             .locate = &korM14Module::channelField},
            {.id = korM14IdTreble, .kind = K::Float, .apply = &korM14Module::onChannelKnob, .alias = 246,
             .locate = &korM14Module::channelField},
            {.id = korM14IdGain, .kind = K::Float, .apply = &korM14Module::onChannelKnob,
             .locate = &korM14Module::channelField},
            {.id = korM14IdVolume, .kind = K::Float, .apply = &korM14Module::onChannelKnob,
             .locate = &korM14Module::channelField},
            {.id = korM14IdMaster, .kind = K::Float, .field = offsetof(korM14Record, drive),
             .apply = &korM14Module::onMaster},
            {.id = korM14IdOutputAlias, .kind = K::Float, .field = offsetof(korM14Record, outputLevelDb),
             .apply = &korM14Module::onOutput, .alias = korM14IdOutput, .smooth = korSmooth::Decibel},
            {.id = korM14IdUltra, .kind = K::Switch, .field = offsetof(korM14Record, ultraSelected),
             .apply = &korM14Module::onSelect},
            {.id = korM14IdCrunch, .kind = K::Switch, .field = offsetof(korM14Record, crunchSelected),
             .apply = &korM14Module::onSelect},
            {.id = korM14IdClean, .kind = K::Switch, .field = offsetof(korM14Record, cleanSelected),
             .apply = &korM14Module::onSelect},
            {.id = korM14IdTypeD, .kind = K::Switch, .apply = &korM14Module::onChannelKnob,
             .locate = &korM14Module::channelField, .getter = &korM14Module::getTypeD},
            // The gate's 500 coefficient sets are rebuilt at each step: its
            // moves step every 2 ms.
            {.id = korM14IdNoise, .kind = K::Float, .field = offsetof(korM14Record, gate) + 8,
             .apply = &korM14Module::onNoise, .stepEvery = 96},
            {.id = korM14IdPresence, .kind = K::Float, .field = offsetof(korM14Record, presence),
             .apply = &korM14Module::onPresence},
            {.id = korM14IdResonance, .kind = K::Float, .field = offsetof(korM14Record, resonance),
             .apply = &korM14Module::onResonance},
        };
        return k;
    }

    // Channel flags from the record, then the stored selection, output,
    // master, presence and resonance replayed through the module's own
    // entry, then the channel controls applied.
    void replayM14Controls() {
        korM14Record& r = this->record();
        channels.follow(r);
        if (r.cleanSelected == KOR_TRUE) this->setParameterBool(korM14IdClean, true);
        if (r.crunchSelected == KOR_TRUE) this->setParameterBool(korM14IdCrunch, true);
        if (r.ultraSelected == KOR_TRUE) this->setParameterBool(korM14IdUltra, true);
        this->setParameterFloat(korM14IdOutputAlias, sanitizeSample(r.outputLevelDb));
        this->setParameterFloat(korM14IdMaster, sanitizeSample(r.drive));
        this->setParameterFloat(korM14IdPresence, sanitizeSample(r.presence));
        this->setParameterFloat(korM14IdResonance, sanitizeSample(r.resonance));
        applyProperties();
    }

    void applyProperties() { channels.apply(this->record(), this->rate()); }

    void onPrepare() {
        korM14Record& r = this->record();
        const T fs = this->rate();
        diodeGate.setStruct(static_cast<float>(fs), &r.gate);
        korPreparePowerSection(*this, section, fs, &r.supply, &r.signal, &r.transformer, &r.valves[korM14LtpPositive],
                               &r.valves[korM14LtpNegative], &r.valves[korM14Output], r.valves, 6,
                               r.feedbackCoefficient, 6);

        const float f = static_cast<float>(fs);
        this->seedStage(tubeV1a, 0);
        tubeV1a.setup(f, &r.valves[korM14V1A]);
        korcTube3<T, B>* triodes[5] = {&tubeV1b, &tubeV2a, &tubeV2b, &tubeV3a, &tubeV3b};
        for (int32_t n = 0; n < 5; ++n) {
            this->seedStage(*triodes[n], static_cast<uint64_t>(n + 1));
            triodes[n]->setup(f, &r.valves[n + 1]);
        }
        channels.prepare(r, fs);
        korAmpApplySections<T, B>(shelves, fs, korM14Sections);
        section.splitNetwork.setup(fs, T(39000), T(1.33e-7f), T(0.5), T(4700), false, 1);
        section.resonanceShelf.setLowShelf(fs, T(1000), T(0), T(0.5));
        section.resonanceShelfOn = true;
        replayM14Controls();
    }

    // The path splits at the first stage that reads the sagging supply (the
    // piece runs each sample's front beside the previous sample's rest).
    // With a one-table first triode (computed in double, at no supply tap), it
    // and the channel's voicing up to the second triode read no supply and
    // nothing feeds back into them: they are the front.
    //
    // The input, and with a one-table first triode that triode and the
    // voicing before the second one.
    inline T front(T in, int c) {
        const T x = frontInput(in, c);
        if constexpr (kOneTableFirst) return beforeSecond(static_cast<T>(tubeV1a.tick(static_cast<double>(korFlush(x)), c)), c);
        else return x;
    }
    // The signal stage's input and the path's input level, before the first
    // triode.
    inline T frontInput(T in, int c) {
        T x = section.signalIO.tickInput(in, c);
        x = static_cast<T>(x * 0.95);
        if (channels.cleanActive) x *= T(1.9f);
        return x;
    }

    // The voicing between the first and the second triode.
    inline T beforeSecond(T y, int c) {
        korM14Channels<T, B>& ch = channels;
        if (ch.cleanActive) {
            y = shelf(korM14CleanShelf(1), y, c);
            y = shelves[korM14CleanShelf(2)].tickBiquad(y, c);
            y = shelf(korM14CleanShelf(4), shelf(korM14CleanShelf(3), y, c), c);
            y = ch.tonestacks[korM14Clean].tick(y, c);
            return ch.cleanGainNetwork.tickFirstOrderMix(T(0.8f) * y, c);
        }
        y = shelf(korM14DriveShelf(2), shelf(korM14DriveShelf(1), y, c), c);
        y = ch.gainNetwork.tickFirstOrder(ch.couplingHighPass.tickFirstOrder(y, c), c);
        for (int32_t n = 3; n <= 5; ++n) y = shelf(korM14DriveShelf(n), y, c);
        return y;
    }

    // A piece of channel c in place: front and the loop's part sample by
    // sample, the next sample's front beside each, as the frame runs them;
    // the single-precision engine runs the phase inverter's two halves side
    // by side over the piece. The piece runs in the body built for AVX2
    // where the processor has it (korcWithAvx2Bodies), with the valve stages
    // of the selected path and the output pair held on the channel over the
    // piece (korcTube3::PlainHeld, OversampledHeld, PushPullHeld; the plain
    // and push-pull steps inlined into the AVX2 body, the oversampled ones
    // through their copies for it) and the one-table first triode held in
    // the front (korcTube35Plain): the same output bit for bit.
    void processPiece(T* x, int32_t n, int c) {
        korRunInverterLanes(section.inverterLanes, section.stageA, c, [&](auto* lanes) {
            korcWithAvx2Bodies([&](auto wide) { heldPiece<decltype(wide)::value>(x, n, c, lanes); });
        });
    }

    // The piece with the first triode held (a two-table one; the one-table
    // first triode is held in the front, see heldLoop), then the selected
    // path's valve stages.
    template <bool Wide, typename Lanes>
    [[gnu::always_inline]] inline void heldPiece(T* x, int32_t n, int c, Lanes* lanes) {
        typename korcTube3<T, B>::PushPullHeld pair(section.output, c);
        auto&& out = korcStepsInlineOn<Wide>(pair);
        if constexpr (kOneTableFirst || !std::is_same_v<T, float>) {
            heldPath<Wide>(x, n, c, lanes, tubeV1a, out);
        } else {
            typename korcTube3<T, B>::PlainHeld v1a(tubeV1a, c);
            auto&& first = korcStepsInlineOn<Wide>(v1a);
            heldPath<Wide>(x, n, c, lanes, first, out);
        }
    }
    template <bool Wide, typename Lanes, typename V1, typename Out>
    [[gnu::always_inline]] inline void heldPath(T* x, int32_t n, int c, Lanes* lanes, V1& first, Out& out) {
        if constexpr (!std::is_same_v<T, float>) {
            // The 64-bit engine steps its valve stages themselves (held,
            // their steps take more instructions there).
            if (channels.cleanActive) {
                CleanParts parts(*this, c);
                heldLoop<Wide>(x, n, c, lanes, parts, first, tubeV1b, tubeV2a, tubeV2b, tubeV3a, tubeV3b, out);
                parts.store();
            } else {
                DriveParts parts(*this, c);
                heldLoop<Wide>(x, n, c, lanes, parts, first, tubeV1b, tubeV2a, tubeV2b, tubeV3a, tubeV3b, out);
                parts.store();
            }
            return;
        }
        using Plain = typename korcTube3<T, B>::PlainHeld;
        Plain v1b(tubeV1b, c), v3b(tubeV3b, c);
        auto&& s1b = korcStepsInlineOn<Wide>(v1b);
        auto&& s3b = korcStepsInlineOn<Wide>(v3b);
        if (channels.cleanActive) {
            CleanParts parts(*this, c);
            heldLoop<Wide>(x, n, c, lanes, parts, first, s1b, tubeV2a, tubeV2b, tubeV3a, s3b, out);
            parts.store();
        } else if constexpr (Traits::kOversampleMiddle) {
            DriveParts parts(*this, c);
            typename korcTube3<T, B>::OversampledHeld v2a(tubeV2a, c), v2b(tubeV2b, c), v3a(tubeV3a, c);
            heldLoop<Wide>(x, n, c, lanes, parts, first, s1b, v2a, v2b, v3a, s3b, out);
            parts.store();
        } else {
            DriveParts parts(*this, c);
            Plain v2a(tubeV2a, c), v2b(tubeV2b, c), v3a(tubeV3a, c);
            auto&& s2a = korcStepsInlineOn<Wide>(v2a);
            auto&& s2b = korcStepsInlineOn<Wide>(v2b);
            auto&& s3a = korcStepsInlineOn<Wide>(v3a);
            heldLoop<Wide>(x, n, c, lanes, parts, first, s1b, s2a, s2b, s3a, s3b, out);
            parts.store();
        }
    }
    template <bool Wide, typename Lanes, typename Parts, typename V1, typename V1b, typename V2a, typename V2b,
              typename V3a, typename V3b, typename Out>
    [[gnu::always_inline]] inline void heldLoop(T* x, int32_t n, int c, Lanes* lanes, Parts& parts, V1& v1a,
                                                V1b& v1b, V2a& v2a, V2b& v2b, V3a& v3a, V3b& v3b, Out& out) {
        if constexpr (kOneTableFirst) {
            korcTube35Plain<double, B> first(tubeV1a, c);
            T next = frontHeld(x[0], c, first);
            for (int32_t i = 0; i < n; ++i) {
                const T a = next;
                if (i + 1 < n) next = frontHeld(x[i + 1], c, first);
                x[i] = inLoop<Wide>(a, c, lanes, parts, v1a, v1b, v2a, v2b, v3a, v3b, out);
            }
            first.store();
        } else {
            T next = front(x[0], c);
            for (int32_t i = 0; i < n; ++i) {
                const T a = next;
                if (i + 1 < n) next = front(x[i + 1], c);
                x[i] = inLoop<Wide>(a, c, lanes, parts, v1a, v1b, v2a, v2b, v3a, v3b, out);
            }
        }
    }

    // front with the one-table first triode held in v1a.
    [[gnu::always_inline]] inline T frontHeld(T in, int c, korcTube35Plain<double, B>& v1a) {
        return beforeSecond(static_cast<T>(v1a.tick(static_cast<double>(korFlush(frontInput(in, c))))), c);
    }

    // The sections of the clean path and of the crunch/ultra path that run
    // in the supply loop after the second triode, held on channel c over a
    // piece (korAmpHeldSeries, korAmpTonestackLanesHeld: the steps of
    // korAmpSeries and korAmpTonestack on copies, bit for bit), written
    // back by store().
    struct CleanParts {
        static constexpr bool kClean = true;
        CleanParts(korM14Module& m, int c) : afterV1b(c, m.shelves[korM14CleanShelf(5)]) {}
        void store() { afterV1b.store(); }
        korAmpHeldSeries<T, B, 1> afterV1b;
    };
    struct DriveParts {
        static constexpr bool kClean = false;
        DriveParts(korM14Module& m, int c)
            : afterV1b(c, m.shelves[korM14DriveShelf(6)], m.shelves[korM14DriveShelf(7)],
                       m.shelves[korM14DriveShelf(8)]),
              afterV2a(c, m.shelves[korM14DriveShelf(9)]),
              afterV2b(c, m.shelves[korM14DriveShelf(10)], m.shelves[korM14DriveShelf(11)],
                       m.shelves[korM14DriveShelf(12)], m.shelves[korM14DriveShelf(13)]),
              afterStack(c, m.shelves[korM14DriveShelf(14)], m.shelves[korM14DriveShelf(15)]),
              volume(m.channels.driveVolume) {
            stack.take(m.channels.driveTonestack(), c);
            four = bands.take(m.channels.driveTonestack(), c);
        }
        void store() {
            afterV1b.store();
            afterV2a.store();
            afterV2b.store();
            afterStack.store();
            stack.store();
            bands.store();
        }
        korAmpHeldSeries<T, B, 3> afterV1b;
        korAmpHeldSeries<T, B, 1> afterV2a;
        korAmpHeldSeries<T, B, 4> afterV2b;
        korAmpHeldSeries<T, B, 2> afterStack;
        korAmpTonestackLanesHeld<T, B> stack;
        korM14FourBandStack<T, B> bands;
        bool four = false;
        const T volume;
    };

    // The stages from the first one on the supply to the output, one sample,
    // the phase inverter's halves in `lanes` unless Lanes is void; the valve
    // stages through the steps given (held holders or their steps for the
    // AVX2 body; the stages themselves where the path does not run them),
    // the sections after the second triode through `parts` (the path's
    // CleanParts or DriveParts), the output pair through `out`.
    template <bool Wide, typename Lanes, typename Parts, typename V1, typename V1b, typename V2a, typename V2b,
              typename V3a, typename V3b, typename Out>
    [[gnu::always_inline]] inline T inLoop(T y, int c, Lanes* lanes, Parts& parts, V1& v1a, V1b& v1b, V2a& v2a,
                                           V2b& v2b, V3a& v3a, V3b& v3b, Out& out) {
        T q[4];
        section.readSupply(q, c);
        const T n3 = q[3];
        if constexpr (!kOneTableFirst) y = beforeSecond(v1a.tick(korFlush(y), n3, c), c);
        if constexpr (Parts::kClean) {
            y = parts.afterV1b.step(v1b.tick(y, n3, c));
        } else {
            y = v1b.tick(y, n3, c);
            y = parts.afterV1b.step(y);
            y = parts.afterV2a.step(middleOn<Wide>(v2a, korFlush(y), n3, c));
            y = middleOn<Wide>(v2b, korFlush(diodeGate.tick(y, y, c)), n3, c);
            y = parts.afterV2b.step(y);
            y = middleOn<Wide>(v3a, korFlush(y * parts.volume * T(0.08f)), n3, c);
            y = (parts.four ? parts.bands.step(y) : parts.stack.step(y, c)) * T(0.31f);
            y = parts.afterStack.step(y);
        }
        y = v3b.tick(y * T(0.0374f), n3, c);
        y = y * T(0.8f) * masterGain;
        return section.signalIO.tickOutput(
            section.template tickWithSupplyInline<korPowerConfigOwn>(y, q, c, lanes, out, section.stageA,
                                                                     section.stageB),
            c);
    }

    void* tweakObject(int32_t i) {
        switch (i) {
            case korM14StageV1A: return korTweakLive(tubeV1a);
            case korM14StageV1B: return korTweakLive(tubeV1b);
            case korM14StageV2A: return korTweakLive(tubeV2a);
            case korM14StageV2B: return korTweakLive(tubeV2b);
            case korM14StageV3A: return korTweakLive(tubeV3a);
            case korM14StageV3B: return korTweakLive(tubeV3b);
            case korM14StageLtpPositive: return korTweakLive(section.stageA);
            case korM14StageLtpNegative: return korTweakLive(section.stageB);
            case korM14StageOutput: return korTweakLive(section.output);
            case korM14StageSupply: return korTweakLive(section.supply);
            case korM14StageSignal: return korTweakLive(section.signalIO);
            default: return nullptr;
        }
    }

    // ---- korAmpInfo ----
    double ampFeedbackAmount() const override { return static_cast<double>(section.feedbackAmount); }
    double ampValue(std::string_view name) const override {
        const korM14Channels<T, B>& ch = channels;
        if (name == "master") return static_cast<double>(masterGain);
        if (name == "driveVolume") return static_cast<double>(ch.driveVolume);
        if (name == "coupling.hz") return static_cast<double>(ch.couplingHighPass.frequency);
        if (name == "gain.hz") return static_cast<double>(ch.gainNetwork.frequency);
        if (name == "gain.level") return static_cast<double>(ch.gainNetwork.level);
        if (name == "clean.mix") return static_cast<double>(ch.cleanGainNetwork.mix);
        if (name == "presence.mix") return static_cast<double>(presenceWiper);
        if (name == "resonance.hz") return static_cast<double>(section.resonanceShelf.frequency);
        if (name == "resonance.gain") return static_cast<double>(section.resonanceShelf.gain);
        if (name == "gate.control") return static_cast<double>(diodeGate.settings.control);
        if (name == "path") return ch.cleanActive ? 0.0 : (ch.ultraActive ? 2.0 : 1.0);
        if (name == "feedback0") return static_cast<double>(section.feedbackState[0]);
        if (name == "share") return const_cast<korcPowerSupply<T, B>&>(section.supply).getDirectShare();
        // The parts only the crunch/ultra path runs.
        if (name == "hash:drive")
            return korAmpStateHash(tubeV2a, tubeV2b, tubeV3a, diodeGate, ch.tonestacks[korM14Crunch],
                                   ch.tonestacks[korM14Ultra]);
        return korAmpFilterValue<T, B>(shelves, name);
    }

    // ---- members ----
    static constexpr bool kOneTableFirst = Traits::kFirstStage == korM14FirstStage::OneTable;
    std::conditional_t<kOneTableFirst, korAmpTube35<T, B, true>, korcTube3<T, B>> tubeV1a;
    korM14Channels<T, B> channels;
    korcDiodeGate<T, B> diodeGate;
    korcTube3<T, B> tubeV1b, tubeV2a, tubeV2b, tubeV3a, tubeV3b;
    korcGenfilter<T, B> shelves[20];
    korPowerSection<T, B> section{korM14PowerSection(Traits::kFeedbackNumerator)};
    T masterGain = T(0);
    T outputGain = T(0);
    T presenceWiper = T(0);  // the presence network's wiper (247)

protected:
    inline T shelf(int32_t n, T y, int c) { return shelves[n].tickFirstOrder(y, c); }
    template <bool Wide, typename S>
    [[gnu::always_inline]] inline T middleOn(S& stage, T x, T n3, int c) {
        if constexpr (Traits::kOversampleMiddle)
            return stage.template tickOversampledOn<Wide>(x, n3, c);
        else
            return stage.tick(x, n3, c);
    }

    int32_t channelField(int32_t id) const {
        const korM14Record& r = this->record();
        const korM14Channel ch = korM14ServedChannel(r);
        const int32_t stack = ch == korM14Channel::Clean ? korM14Clean
                              : (ch == korM14Channel::Ultra ? korM14Ultra : korM14Crunch);
        switch (id) {
            case korM14IdBass: case 244: return korM14Stack(stack) + 0;
            case korM14IdMid: case 245: return korM14Stack(stack) + 4;
            case korM14IdTreble: case 246: return korM14Stack(stack) + 8;
            case korM14IdGain:
                return ch == korM14Channel::Clean ? offsetof(korM14Record, cleanGain)
                       : ch == korM14Channel::Ultra ? offsetof(korM14Record, ultraGain)
                                                    : offsetof(korM14Record, crunchGain);
            case korM14IdVolume:
                return ch == korM14Channel::Clean ? -1
                       : ch == korM14Channel::Ultra ? offsetof(korM14Record, ultraVolume)
                                                    : offsetof(korM14Record, crunchVolume);
            case korM14IdTypeD:
                return ch == korM14Channel::Clean ? -1
                       : ch == korM14Channel::Ultra ? offsetof(korM14Record, ultraTypeD)
                                                    : offsetof(korM14Record, crunchTypeD);
            default: return -1;
        }
    }
    void onChannelKnob(int32_t) { applyProperties(); }
    // The chosen flag is stored; the other two are cleared.
    void onSelect(int32_t id) {
        korM14Record& r = this->record();
        const int32_t v = id == korM14IdUltra ? r.ultraSelected : (id == korM14IdCrunch ? r.crunchSelected : r.cleanSelected);
        korM14Select(r, id, v == KOR_TRUE);
        channels.follow(r);
        applyProperties();
    }
    // "Type D" reads the Ultra flag on Ultra, the Crunch flag otherwise.
    bool getTypeD(int32_t, float*, int32_t*, bool* b) {
        const korM14Record& r = this->record();
        if (b) *b = (r.ultraSelected == KOR_TRUE ? r.ultraTypeD : r.crunchTypeD) == KOR_TRUE;
        return true;
    }
    void onMaster(int32_t) { masterGain = static_cast<T>(korM14Master(this->record().drive)); }
    void onOutput(int32_t) { outputGain = korM14OutputGain<T>(this->record().outputLevelDb); }
    void onNoise(int32_t) { diodeGate.setControl(sanitizeSample(this->record().gate.control)); }
    void onPresence(int32_t) {
        presenceWiper = static_cast<T>(korM14PresenceWiper(this->record().presence));
        section.splitNetwork.setMix(presenceWiper);
    }
    void onResonance(int32_t) { korM14ApplyResonance(section.resonanceShelf, this->record().resonance); }
};
