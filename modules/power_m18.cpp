// power_m18: the power section of a two-channel valve amplifier. Triodes V3A
// and V3B in cascade, two fixed shelving sections and a push-pull pair of
// 6L6 pentodes on a sagging type-4 supply; the transformer's tap, shaped by
// the presence and resonance network, is added to V3A's input.
//
// The record also names the family's spring-reverb impulse; this module
// plays no reverb, so it loads none and keeps the record's bytes as stored.
#include <cstddef>

#include "modules/power/korPowerAmpFrame.h"

struct power_m18_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_m18";
    static constexpr const char* kPanel = "power_m18_gui";
    using Record = korM18Record;
    static void writeDefaults(Record& r) {
        korM18WritePowerSectionDefaults(r);
        korM18WriteCommonDefaults(r);
    }

    static constexpr korPowerAmpLayout kLayout{
        .supply = offsetof(korM18Record, supply),
        .signal = offsetof(korM18Record, signal),
        .transformer = offsetof(korM18Record, transformer),
        .stageA = offsetof(korM18Record, v3a),
        .stageB = offsetof(korM18Record, v3b),
        .output = offsetof(korM18Record, output),
        .feedback = offsetof(korM18Record, feedback),
        .feedbackDivisor = offsetof(korM18Record, feedbackDivisor),
        .outputLevel = offsetof(korM18Record, outputLevelDb),
        .outputOffsetDb = 16.0,
        .presence = offsetof(korM18Record, presence),
        .resonance = offsetof(korM18Record, resonance),
    };
    static constexpr korPowerSectionConfig kSection{
        .front = korPowerFront::TriodeCascade,
        .drive = 0.17537,
        .frontTap = 2,
        .cascadeGain = 0.98282,
        .shelves = {{.hz = 15.0, .db = 6.5, .slope = 0.5}, {.hz = 4000.0, .db = -0.4, .slope = 0.5}},
        .shelfCount = 2,
        .outputScale = 0.25,
        .feedback = korPowerFeedback::Presence,
        .presence = {.r1 = 1350.0, .r2 = 33000.0, .presencePot = 10000.0, .c1 = 2.2e-7,
                     .resonancePot = 1000000.0, .c2 = 1e-8},
        .feedbackNumerator = 8.0,
        // exp(6.5 / 8.656), the exponent taken in single precision
        .feedbackFactor = 2.118957515187306,
        .scaleProduct = korPowerScaleProduct::AllThree,
    };
    static constexpr korPowerTweak kTweaks[] = {
        {korPowerTweakKind::Tube, offsetof(korM18Record, v3a), korPowerStageRef::A, "Triode (V3A)", "", 1},
        {korPowerTweakKind::Tube, offsetof(korM18Record, v3b), korPowerStageRef::B, "Triode (V3B)", "", 1},
        {korPowerTweakKind::Picture, -1, korPowerStageRef::None, "Master Volume", "tweak_gain.png", 1},
        {korPowerTweakKind::Tube, offsetof(korM18Record, output), korPowerStageRef::Output, "Output stage", "", 1},
        {korPowerTweakKind::PowerSupply, offsetof(korM18Record, supply), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Transformer, offsetof(korM18Record, transformer), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Feedback, offsetof(korM18Record, feedback), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::SignalIO, offsetof(korM18Record, signal), korPowerStageRef::None, "", "", 0},
    };
    static constexpr int32_t kReplay[] = {korPowerIdOutputLevel, korPowerIdPresence, korPowerIdResonance};
};

template <typename T, int B>
class power_m18 : public korPowerAmp<power_m18<T, B>, power_m18_traits, T, B> {
public:
    using korPowerAmp<power_m18, power_m18_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_m18);
