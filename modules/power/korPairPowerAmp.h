// What the long-tailed-pair power amps (power_03 .. power_06) write alike:
// their records name the pair, the output stage, supply, transformer,
// feedback coefficient and output level with the same members, so their
// layout, section, tweak list and pair defaults are written once here and
// each module states only where it differs.
#pragma once
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "modules/power/korPowerAmpFrame.h"

// The layout of a pair record R (members ltpPositive, ltpNegative, output,
// supply, transformer, feedback, outputLevelDb); no signal stage.
template <typename R>
constexpr korPowerAmpLayout korPairAmpLayout(double outputOffsetDb) {
    korPowerAmpLayout l;
    l.supply = offsetof(R, supply);
    l.transformer = offsetof(R, transformer);
    l.stageA = offsetof(R, ltpPositive);
    l.stageB = offsetof(R, ltpNegative);
    l.output = offsetof(R, output);
    l.feedback = offsetof(R, feedback);
    l.outputLevel = offsetof(R, outputLevelDb);
    l.outputOffsetDb = outputOffsetDb;
    return l;
}

// The pair's section: phase inverter on the first supply tap, the pair's
// 16 kHz corner, the output stage's result as it is, single ended where the
// output record says so, the valve records' own supply share.
constexpr korPowerSectionConfig korPairAmpSection(double drive, korPowerFeedback feedback, double numerator,
                                                  korPowerScaleProduct product, double loopRate = 0.0) {
    korPowerSectionConfig c;
    c.front = korPowerFront::PhaseInverter;
    c.drive = drive;
    c.frontTap = 1;
    c.partnerHz = 16000.0;
    c.outputScale = 1.0;
    c.directShare = false;
    c.singleEndedFromStage = true;
    c.feedback = feedback;
    c.feedbackNumerator = numerator;
    c.scaleProduct = product;
    c.loopRate = loopRate;
    return c;
}

// The tweak list: the pair in one column, the output stage in the next
// (after a right arrow where `arrow`), then supply, transformer, feedback.
template <typename R, bool arrow = false>
constexpr auto korPairAmpTweaks() {
    using K = korPowerTweakKind;
    using S = korPowerStageRef;
    std::array<korPowerTweak, arrow ? 7 : 6> t{};
    size_t n = 0;
    t[n++] = {K::Tube, offsetof(R, ltpPositive), S::A, "LTP (Positive input)", "", 0};
    t[n++] = {K::Tube, offsetof(R, ltpNegative), S::B, "LTP (Negative input)", "", 1};
    if (arrow) t[n++] = {K::Picture, -1, S::None, "", "tweak_arrow_right.png", 1};
    t[n++] = {K::Tube, offsetof(R, output), S::Output, "Output stage", "", 1};
    t[n++] = {K::PowerSupply, offsetof(R, supply), S::None, "", "", 0};
    t[n++] = {K::Transformer, offsetof(R, transformer), S::None, "", "", 0};
    t[n++] = {K::Feedback, offsetof(R, feedback), S::None, "", "", 0};
    return t;
}

// A pair triode's defaults: the valve type's, then the fields given (a NaN
// keeps the type's value); no pair triode has a cathode capacitor.
struct korPairTriode {
    static constexpr float kKeep = std::numeric_limits<float>::quiet_NaN();
    int32_t type = 1;
    float share = kKeep, vpp = kKeep, softness = kKeep, rk = kKeep, ck = kKeep, rp = kKeep, rg = kKeep,
          attenuation = kKeep;
};
inline void korWritePairTriode(korcTubeSettings& s, const korPairTriode& t) {
    korcTubeSettings::setDefaults(t.type, &s);
    auto put = [](float& field, float v) {
        if (!std::isnan(v)) field = v;
    };
    put(s.secondSupplyFactor, t.share);
    put(s.vpp, t.vpp);
    put(s.clipSoftness, t.softness);
    put(s.cathodeResistor, t.rk);
    put(s.cathodeCapacitor, t.ck);
    put(s.plateLoad, t.rp);
    put(s.gridResistor, t.rg);
    put(s.attenuation, t.attenuation);
    s.unbypassedCathode = KOR_TRUE;
}
