// Preset records of the model families whose power section the power-amp
// frame plays, shared by the power amps, preamps and amps of one family:
//
//   korM11Record  2704 bytes: power_m11, pre_m11, amp_m11
//   korM13Record  2300 bytes: power_m13, pre_m13, amp_m13
//   korM18Record  2696 bytes: power_m18, pre_m18, amp_m18
//
// Each is a plain record of 32-bit little-endian fields (floats are IEEE
// single in both precisions, so a payload passes between the two instances);
// offsets are fixed by static_assert. Fields a module does not play are kept
// and restored with the rest: they belong to another module of the family.
// The writers set the fields their defaults name and leave every other byte
// as it is (a new module zeroes its record first).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "primitives/korConvolver/korcImpulseSettings.h"
#include "primitives/korModeling/korcDiodeGate.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

// Clears a family record: every byte 0 (what a new module does before it
// writes its defaults).
template <typename Record>
inline void korClearRecord(Record& r) {
    static_assert(std::is_trivially_copyable_v<Record>, "a family record is plain bytes");
    std::memset(static_cast<void*>(&r), 0, sizeof r);
}

// ---- pieces of the family defaults ----
// A type-4 supply with 5 uF filter taps.
inline void korWriteSagSupply(korcPowerSupplySettings& s) {
    korcPowerSupplySettings::setDefaults(4, &s);
    s.tapCapacitance = 5.0f;
}
// The signal stage's defaults (every band off) with a nominal input level.
inline void korWriteSignalDefaults(korcSignalIOSettings& s, float inputLevel) {
    korcSignalIO<float, 0>::getDefaultSettings(s);
    s.level = inputLevel;
}
// A spring-reverb impulse record: the name (joined to the reverbs folder),
// half rate, dry, a flat equaliser at its default frequencies.
inline void korWriteSpringImpulse(korcImpulseSettings& i, const char* name) {
    std::memset(i.szFileName, 0, sizeof i.szFileName);
    std::strncpy(i.szFileName, name, sizeof i.szFileName - 1);
    i.iJoinFolder = KOR_TRUE;
    i.iHalfRate = KOR_TRUE;
    i.fMix = 0.0f;
    i.iReserved = 0;
    i.fLowGainDb = 0.0f;
    i.fLowFrequency = korcImpulseSettings::kDefaultLowFrequency;
    i.fMidGainDb = 0.0f;
    i.fMidFrequency = korcImpulseSettings::kDefaultMidFrequency;
    i.fHighGainDb = 0.0f;
    i.fHighFrequency = korcImpulseSettings::kDefaultHighFrequency;
}

// ---- m11 family ----
struct korM11Record {
    int32_t inputPad;                  //    0 switch (2006 = on)
    korcTubeSettings preValves[3];     //    4 preamp valve records
    float leadGain;                    //  544
    float rhythmGain;                  //  548
    korcTubeSettings valves[8];        //  552 records 0..7; the power section plays 5, 6, 7
    korcTonestackSettings tonestack;   // 1992
    float leadPost;                    // 2140
    float rhythmPost;                  // 2144
    float presence;                    // 2148 0..10
    float resonance;                   // 2152 0..10
    korcPowerSupplySettings supply;    // 2156
    float feedback;                    // 2236 feedback coefficient
    float outputLevelDb;               // 2240
    korcTransformerSettings transformer;  // 2244
    int32_t rhythmChannel;             // 2320 switch
    int32_t bright;                    // 2324 switch
    int32_t crunch;                    // 2328 switch
    korcSignalIOSettings signal;       // 2332
    uint8_t reserved[128];             // 2576
};
static_assert(sizeof(korM11Record) == 2704, "the m11 record is 2704 bytes");
static_assert(offsetof(korM11Record, preValves) == 4 && offsetof(korM11Record, leadGain) == 544);
static_assert(offsetof(korM11Record, valves) == 552 && offsetof(korM11Record, tonestack) == 1992);
static_assert(offsetof(korM11Record, presence) == 2148 && offsetof(korM11Record, resonance) == 2152);
static_assert(offsetof(korM11Record, supply) == 2156 && offsetof(korM11Record, feedback) == 2236);
static_assert(offsetof(korM11Record, outputLevelDb) == 2240 && offsetof(korM11Record, transformer) == 2244);
static_assert(offsetof(korM11Record, rhythmChannel) == 2320 && offsetof(korM11Record, signal) == 2332);
static_assert(offsetof(korM11Record, reserved) == 2576);

// The fields outside the valve records that every m11 module writes alike.
inline void korM11WriteCommonDefaults(korM11Record& r) {
    r.inputPad = KOR_TRUE;
    r.leadGain = 5.0f;
    r.rhythmGain = 5.0f;
    r.tonestack.bass = 5.0f;
    r.tonestack.mid = 5.0f;
    r.tonestack.treble = 5.0f;
    r.tonestack.circuitId = 11;
    r.tonestack.spareFlag = KOR_TRUE;
    r.tonestack.spare2 = 5.0f;
    r.leadPost = 7.0f;
    r.rhythmPost = 10.0f;
    r.presence = 5.0f;
    r.resonance = 10.0f;
    r.feedback = 1.0f;
    r.outputLevelDb = 0.0f;
    r.rhythmChannel = 0;
    r.bright = 0;
    r.crunch = 0;
}

// The m11 power section: long-tailed pair (records 5, 6), 6L6 push-pull
// (record 7), type-4 supply with 5 uF taps, transformer, signal stage.
inline void korM11WritePowerSectionDefaults(korM11Record& r) {
    korcTubeSettings& p = r.valves[5];
    korcTubeSettings::setDefaults(1, &p);
    p.couplingFrequency = 19.5f;
    p.vpp = 480.0f;
    p.dynamicBiasAmount = 2.0f;
    p.clipSoftness = 1.0f;
    p.cathodeResistor = 1.0f;
    p.plateLoad = 82.0f;
    p.gridResistor = 27.0f;
    p.attenuation = -12.0f;
    p.unbypassedCathode = KOR_TRUE;
    r.valves[6] = p;
    r.valves[6].couplingFrequency = 10.5f;
    r.valves[6].plateLoad = 100.0f;

    korcTubeSettings& o = r.valves[7];
    korcTubeSettings::setDefaults(10, &o);
    o.vpp = 480.0f;
    o.classAB = 0.99f;
    o.configuration = 2;
    o.cathodeResistor = 0.0f;
    o.cathodeCapacitor = 0.01f;
    o.plateLoad = 4.0f;

    korWriteSagSupply(r.supply);

    korcTransformerSettings::setDefaults(5, &r.transformer);
    r.transformer.secondaryLowPass = 14000.0f;
    r.transformer.matchingCoefficient = 0.5f;

    korWriteSignalDefaults(r.signal, 10.0f);
    korcFilterSettings& band = r.signal.bands[3].filter;
    band.frequency = 200.0f;
    band.gain = 4.0f;
    band.Q = 0.5f;
    band.levelDb = 0.0f;
    band.kind = 2;
}

// ---- m13 family ----
struct korM13Record {
    int32_t cleanChannel;              //    0 switch
    float gain1;                       //    4
    float gain2;                       //    8
    float drive;                       //   12
    korcTubeSettings v1a;              //   16 "Input stage V1A"
    korcTubeSettings v1b;              //  196
    int32_t typeA;                     //  376 switch
    korcTubeSettings v2a;              //  380
    korcTubeSettings v2b;              //  560
    korcTubeSettings v3a;              //  740
    korcTubeSettings v3b;              //  920 "Driver stage V3B"
    korcTubeSettings output;           // 1100 "Output stage"
    korcTonestackSettings tonestack;   // 1280
    korcPowerSupplySettings supply;    // 1428
    float feedback;                    // 1508 feedback coefficient
    float outputLevelDb;               // 1512
    korcTransformerSettings transformer;  // 1516
    korcImpulseSettings reverbImpulse; // 1592 the spring reverb's impulse
    korcSignalIOSettings signal;       // 1928
    uint8_t reserved[128];             // 2172
};
static_assert(sizeof(korM13Record) == 2300, "the m13 record is 2300 bytes");
static_assert(offsetof(korM13Record, v1a) == 16 && offsetof(korM13Record, typeA) == 376);
static_assert(offsetof(korM13Record, v2a) == 380 && offsetof(korM13Record, v3a) == 740);
static_assert(offsetof(korM13Record, v3b) == 920 && offsetof(korM13Record, output) == 1100);
static_assert(offsetof(korM13Record, tonestack) == 1280 && offsetof(korM13Record, supply) == 1428);
static_assert(offsetof(korM13Record, feedback) == 1508 && offsetof(korM13Record, outputLevelDb) == 1512);
static_assert(offsetof(korM13Record, transformer) == 1516 && offsetof(korM13Record, reverbImpulse) == 1592);
static_assert(offsetof(korM13Record, signal) == 1928 && offsetof(korM13Record, reserved) == 2172);

// The defaults every m13 module writes, in record order; `inputLevel` is the
// signal stage's nominal input level, the one default the modules differ in.
inline void korM13WriteDefaults(korM13Record& r, float inputLevel) {
    r.cleanChannel = KOR_TRUE;
    r.gain1 = 5.0f;
    r.gain2 = 5.0f;
    r.drive = 5.0f;
    struct Triode {
        korcTubeSettings korM13Record::*record;
        float co, vpp, rk, ck, rp, rg;
        bool noCathodeCap, unityOutput;
    };
    // A negative value keeps the valve type's default.
    static constexpr Triode kTriodes[] = {
        {&korM13Record::v1a, 4.0f, 260.0f, 1.5f, 22.0f, 150.0f, 68.0f, false, false},
        {&korM13Record::v1b, -1.0f, 275.0f, 1.5f, 22.0f, 150.0f, 190.0f, false, false},
        {&korM13Record::v2a, 150.0f, 260.0f, 1.5f, 0.47f, 150.0f, 0.0f, false, false},
        {&korM13Record::v2b, -1.0f, 275.0f, 1.0f, 22.0f, 100.0f, 0.0f, false, false},
        {&korM13Record::v3a, -1.0f, 275.0f, 1.5f, 22.0f, 100.0f, 0.0f, true, false},
        {&korM13Record::v3b, 30.0f, 275.0f, 1.5f, -1.0f, 68.0f, 0.0f, true, true},
    };
    for (const Triode& t : kTriodes) {
        korcTubeSettings& s = r.*(t.record);
        korcTubeSettings::setDefaults(16, &s);
        if (t.co >= 0.0f) s.couplingFrequency = t.co;
        s.vpp = t.vpp;
        s.cathodeResistor = t.rk;
        if (t.ck >= 0.0f) s.cathodeCapacitor = t.ck;
        s.plateLoad = t.rp;
        s.gridResistor = t.rg;
        if (t.noCathodeCap) s.unbypassedCathode = KOR_TRUE;
        if (t.unityOutput) s.normaliseGain = KOR_TRUE;
    }
    r.typeA = 0;
    korcTubeSettings& o = r.output;
    korcTubeSettings::setDefaults(8, &o);
    o.secondSupplyFactor = 0.75f;
    o.vpp = 332.0f;
    o.classAB = 0.99f;
    o.configuration = 2;
    o.cathodeResistor = 0.0f;
    o.cathodeCapacitor = 0.01f;
    o.plateLoad = 1.0f;

    r.tonestack.bass = 7.0f;
    r.tonestack.mid = 5.0f;
    r.tonestack.treble = 7.0f;
    r.tonestack.circuitId = 12;
    korWriteSagSupply(r.supply);
    r.feedback = 1.0f;
    r.outputLevelDb = 0.0f;
    korcTransformerSettings::setDefaults(5, &r.transformer);

    korWriteSpringImpulse(r.reverbImpulse, "Amps/M13 spring.ewav");

    korWriteSignalDefaults(r.signal, inputLevel);
}

// The preamp and amp of the m13 family (pre_m13, amp_m13) share these
// routines on their record: the defaults (signal stage at 0.17; nothing is
// cleared first, bytes the defaults do not name keep their content) and the
// read-back of their controls.
inline void korM13WritePreampDefaults(korM13Record& r) { korM13WriteDefaults(r, 0.17f); }

// The controls the m13 preamp and amp keep in the record.
enum class korM13Read : uint8_t { Float, Flag, Mix };
struct korM13Control {
    int32_t id;
    korM13Read read;
    int32_t offset;  // of the float or flag in the record
};
inline constexpr korM13Control korM13Controls[] = {
    {4, korM13Read::Flag, offsetof(korM13Record, cleanChannel)},
    {106, korM13Read::Float, offsetof(korM13Record, gain1)},
    {107, korM13Read::Float, offsetof(korM13Record, gain2)},
    {162, korM13Read::Mix, offsetof(korM13Record, reverbImpulse) + offsetof(korcImpulseSettings, fMix)},
    {180, korM13Read::Flag, offsetof(korM13Record, typeA)},
    {244, korM13Read::Float, offsetof(korM13Record, tonestack) + 0},
    {245, korM13Read::Float, offsetof(korM13Record, tonestack) + 4},
    {246, korM13Read::Float, offsetof(korM13Record, tonestack) + 8},
    {248, korM13Read::Float, offsetof(korM13Record, outputLevelDb)},
    {250, korM13Read::Float, offsetof(korM13Record, drive)},
};
// Reads control `id` from the record: a flag as (field == 2006) into `b`, a
// float sanitised into `f`, the reverb amount as its stored mix x 10 (0..100).
// False for other ids (nothing written).
inline bool korM13GetParameter(const korM13Record& r, int32_t id, float* f, bool* b) {
    for (const korM13Control& c : korM13Controls) {
        if (c.id != id) continue;
        const uint8_t* at = reinterpret_cast<const uint8_t*>(&r) + c.offset;
        if (c.read == korM13Read::Flag) {
            int32_t v = 0;
            std::memcpy(&v, at, 4);
            if (b) *b = v == KOR_TRUE;
        } else {
            float v = 0.0f;
            std::memcpy(&v, at, 4);
            v = sanitizeSample(v);
            if (f) *f = c.read == korM13Read::Mix ? v * 10.0f : v;
        }
        return true;
    }
    return false;
}

// ---- m18 family ----
struct korM18Record {
    korcTubeSettings preValves[5];     //    0 records 0..4
    korcTubeSettings v3a;              //  900 record 5 "Triode (V3A)"
    korcTubeSettings v3b;              // 1080 record 6 "Triode (V3B)"
    korcTubeSettings output;           // 1260 record 7 "Output stage"
    int32_t cleanChannel;              // 1440 switch
    korcTonestackSettings cleanTonestack;  // 1444
    int32_t bright;                    // 1592 switch
    float cleanGain;                   // 1596
    korcTonestackSettings leadTonestack;   // 1600
    float leadGain;                    // 1748
    float leadVolume;                  // 1752
    int32_t switchA;                   // 1756
    int32_t switchB;                   // 1760
    float presence;                    // 1764 0..10
    float resonance;                   // 1768 0..10
    korcPowerSupplySettings supply;    // 1772
    float feedback;                    // 1852 feedback coefficient
    float feedbackDivisor;             // 1856 divisor term d
    float outputLevelDb;               // 1860
    korcTransformerSettings transformer;  // 1864
    korcDiodeGateSettings gate;        // 1940
    korcSignalIOSettings signal;       // 1988
    korcImpulseSettings reverbImpulse; // 2232
    uint8_t reserved[128];             // 2568
};
static_assert(sizeof(korM18Record) == 2696, "the m18 record is 2696 bytes");
static_assert(offsetof(korM18Record, v3a) == 900 && offsetof(korM18Record, output) == 1260);
static_assert(offsetof(korM18Record, cleanChannel) == 1440 && offsetof(korM18Record, bright) == 1592);
static_assert(offsetof(korM18Record, leadTonestack) == 1600 && offsetof(korM18Record, presence) == 1764);
static_assert(offsetof(korM18Record, supply) == 1772 && offsetof(korM18Record, feedbackDivisor) == 1856);
static_assert(offsetof(korM18Record, outputLevelDb) == 1860 && offsetof(korM18Record, transformer) == 1864);
static_assert(offsetof(korM18Record, gate) == 1940 && offsetof(korM18Record, signal) == 1988);
static_assert(offsetof(korM18Record, reverbImpulse) == 2232 && offsetof(korM18Record, reserved) == 2568);

// Clears an m18 record (what pre_m18 and amp_m18 do before their defaults);
// returns it.
inline korM18Record& korM18Clear(korM18Record& r) {
    korClearRecord(r);
    return r;
}

// An output transformer record field by field: matching, a 10 Hz primary
// high pass, the secondary low pass, direct share 0.05, the matching
// coefficient, flux leakage 0.0003 (the reserved bytes stay).
inline void korWriteTransformer(korcTransformerSettings& t, int32_t matching, float secondaryLowPass,
                                float matchingCoefficient) {
    t.matching = matching;
    t.primaryHighPass = 10.0f;
    t.secondaryLowPass = secondaryLowPass;
    t.directContribution = 0.05f;
    t.matchingCoefficient = matchingCoefficient;
    t.fluxLeakage = 0.0003f;
}
// The m18 output transformer.
inline void korM18WriteTransformer(korcTransformerSettings& t) { korWriteTransformer(t, 5, 10000.0f, 0.31f); }

// The fields outside the valve records that every m18 module writes alike.
inline void korM18WriteCommonDefaults(korM18Record& r) {
    r.cleanChannel = KOR_TRUE;
    r.cleanTonestack.bass = 6.0f;
    r.cleanTonestack.mid = 4.0f;
    r.cleanTonestack.treble = 10.0f;
    r.cleanTonestack.circuitId = 18;
    r.bright = KOR_TRUE;
    r.cleanGain = 10.0f;
    r.leadTonestack.bass = 6.0f;
    r.leadTonestack.mid = 4.0f;
    r.leadTonestack.treble = 7.0f;
    r.leadTonestack.circuitId = 19;
    r.leadGain = 5.0f;
    r.leadVolume = 5.0f;
    r.switchA = 0;
    r.switchB = 0;
    r.presence = 5.0f;
    r.resonance = 5.0f;
    korWriteSagSupply(r.supply);
    r.feedback = 1.0f;
    r.feedbackDivisor = 1.0f;
    r.outputLevelDb = 0.0f;
    korM18WriteTransformer(r.transformer);
    korcDiodeGateSettings& g = r.gate;
    g.seriesResistance = 1680000.0f;
    g.potResistance = 1000000.0f;
    g.control = 5.0f;
    g.capacitance = 1e-9f;
    g.sideGainDb = 0.0f;
    g.attackHz = 1000.0f;
    g.releaseHz = 10.0f;
    g.loadDb = -3.5f;
    korWriteSignalDefaults(r.signal, 10.0f);
    korWriteSpringImpulse(r.reverbImpulse, "Amps/M18.ewav");
}

// The m18 power section: triodes V3A and V3B in cascade, 6L6 push-pull.
inline void korM18WritePowerSectionDefaults(korM18Record& r) {
    korcTubeSettings& a = r.v3a;
    korcTubeSettings::setDefaults(1, &a);
    a.couplingFrequency = 2.0f;
    a.vpp = 380.0f;
    a.cathodeResistor = 1.5f;
    a.cathodeCapacitor = 22.0f;
    a.plateLoad = 400.0f;
    a.gridResistor = 1.0f;
    korcTubeSettings& b = r.v3b;
    korcTubeSettings::setDefaults(1, &b);
    b.couplingFrequency = 2.0f;
    b.vpp = 380.0f;
    b.cathodeResistor = 1.5f;
    b.plateLoad = 100.0f;
    b.gridResistor = 1.0f;
    b.unbypassedCathode = KOR_TRUE;
    b.normaliseGain = KOR_TRUE;
    korcTubeSettings& o = r.output;
    korcTubeSettings::setDefaults(10, &o);
    o.vpp = 480.0f;
    o.classAB = 0.25f;
    o.configuration = 2;
    o.cathodeResistor = 0.0f;
    o.cathodeCapacitor = 0.01f;
    o.plateLoad = 4.0f;
}
