// power_m13: the power section of the m13 amplifier family. One driver
// triode (V3B) with a fixed phase split drives a push-pull pair of EL84
// pentodes on a sagging type-4 supply and the output transformer.
//
// The record is the family's whole set (preamp valves, tone stack, spring
// reverb): this module plays only V3B, the output stage, the supply, the
// transformer and the signal stage, and keeps the other fields as stored; it
// loads no reverb. The feedback amount is derived as the family does (from
// V3A, V3B and the output stage) and the transformer's tap is kept, but the
// circuit has no feedback path: the feedback setting does not change the sound.
#include <cstddef>

#include "modules/power/korPowerAmpFrame.h"

struct power_m13_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_m13";
    static constexpr const char* kPanel = "power_m13_gui";
    using Record = korM13Record;
    static void writeDefaults(Record& r) { korM13WriteDefaults(r, 10.0f); }

    static constexpr korPowerAmpLayout kLayout{
        .supply = offsetof(korM13Record, supply),
        .signal = offsetof(korM13Record, signal),
        .transformer = offsetof(korM13Record, transformer),
        .stageA = offsetof(korM13Record, v3b),
        // V3A is set up for its output scale only (the feedback amount).
        .stageB = offsetof(korM13Record, v3a),
        .output = offsetof(korM13Record, output),
        .shareOnly = {offsetof(korM13Record, v1a), offsetof(korM13Record, v1b), offsetof(korM13Record, v2a),
                      offsetof(korM13Record, v2b), -1, -1, -1, -1},
        .shareOnlyCount = 4,
        .feedback = offsetof(korM13Record, feedback),
        .outputLevel = offsetof(korM13Record, outputLevelDb),
        .outputOffsetDb = 20.0,
    };
    static constexpr korPowerSectionConfig kSection{
        .front = korPowerFront::DriverSplit,
        .drive = 10.0,
        .frontTap = 3,
        .splitDirect = 0.068,
        .splitDriver = 0.932,
        .outputScale = 0.25,
        .feedback = korPowerFeedback::None,
        .feedbackNumerator = 0.9 * 0.75,
        .feedbackFactor = 2.0,
        .scaleProduct = korPowerScaleProduct::AllThree,
    };
    static constexpr korPowerTweak kTweaks[] = {
        {korPowerTweakKind::Tube, offsetof(korM13Record, v3b), korPowerStageRef::A, "Driver stage V3B", "", 2},
        {korPowerTweakKind::Tube, offsetof(korM13Record, output), korPowerStageRef::Output, "Output stage", "", 1},
        {korPowerTweakKind::PowerSupply, offsetof(korM13Record, supply), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Transformer, offsetof(korM13Record, transformer), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Feedback, offsetof(korM13Record, feedback), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::SignalIO, offsetof(korM13Record, signal), korPowerStageRef::None, "", "", 0},
    };
    static constexpr int32_t kReplay[] = {korPowerIdOutputLevel};
};

template <typename T, int B>
class power_m13 : public korPowerAmp<power_m13<T, B>, power_m13_traits, T, B> {
public:
    using korPowerAmp<power_m13, power_m13_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_m13);
