// The m11 amplifier's record defaults and control ids, shared by amp_m11 and
// pre_m11 (which keeps the amp's record byte for byte): the m11 record
// (modules/power/korPowerRecords.h) with the three preamp valve records
// (input stage, the two second stages), five more preamp triodes (records
// 0..4 of the valve array), the power section the family shares and the
// signal stage at a nominal input level of 1.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/power/korPowerRecords.h"

// Control ids of the m11 amps (the bool ids are switches).
namespace korM11Id {
inline constexpr int32_t kPad = 4, kLeadPost = 23, kOutput = 28, kLeadGain = 106, kRhythmGain = 107,
                         kRhythm = 180, kBright = 181, kCrunch = 182, kBass = 244, kMid = 245, kTreble = 246,
                         kPresence = 247, kOutputAlias = 248, kRhythmPost = 250, kResonance = 261;
}

// One triode row of the m11 preamp over the two-table 12AX7 defaults: the
// fields a row gives (a NaN cell keeps the default).
struct korM11Triode {
    float vpp, rp, rk, ck, rg, att, co, dynamicBias;
    bool noCathodeCap;
    float headroom;
};
inline void korM11WriteTriode(korcTubeSettings& t, const korM11Triode& d) {
    korcTubeSettings::setDefaults(1, &t);
    const auto put = [](float& field, float v) {
        if (v == v) field = v;
    };
    put(t.vpp, d.vpp);
    put(t.plateLoad, d.rp);
    put(t.cathodeResistor, d.rk);
    put(t.cathodeCapacitor, d.ck);
    put(t.gridResistor, d.rg);
    put(t.attenuation, d.att);
    put(t.couplingFrequency, d.co);
    put(t.dynamicBiasAmount, d.dynamicBias);
    put(t.extraHeadroom, d.headroom);
    if (d.noCathodeCap) t.unbypassedCathode = KOR_TRUE;
}

// The whole default block of amp_m11 (and pre_m11): the fields the defaults
// name, every other byte as it is.
inline void korM11WriteAmpDefaults(korM11Record& r) {
    constexpr float K = __builtin_nanf("");
    korM11WriteCommonDefaults(r);
    korM11WritePowerSectionDefaults(r);
    // The amp's signal stage: nominal input level 1 (the first output band as
    // the family writes it, switched off).
    r.signal.level = 1.0f;

    korcTubeSettings& v1a = r.preValves[0];
    korcTubeSettings::setDefaults35(1, &v1a);
    v1a.vpp = 340.0f;
    v1a.plateLoad = 220.0f;
    v1a.cathodeResistor = 1.82f;
    v1a.cathodeCapacitor = 1.0f;
    v1a.gridResistor = 68.0f;
    v1a.couplingFrequency = 13.0f;

    korM11WriteTriode(r.preValves[1], {340, 100, 1.82f, 1.5f, 470, K, 7, 0, false, K});
    r.preValves[2] = r.preValves[1];
    r.preValves[2].cathodeCapacitor = 23.0f;

    static constexpr korM11Triode kRows[5] = {
        {340, 100, 39, K, 3, K, 10, 3, true, 0},            // V2A
        {380, 220, 1.82f, 1.0f, 220, -21, 6, 0, false, K},  // V2B
        {380, 220, 2.2f, K, 80, -6, 3, 2, true, K},         // V5B
        {380, 100, 2.2f, K, 300, 0, 20, 3, true, K},        // V5A
        {380, 68, 3.3f, 0.0047f, 80, -4.7f, 4, K, false, K},  // V3A
    };
    for (int i = 0; i < 5; ++i) korM11WriteTriode(r.valves[i], kRows[i]);
}
