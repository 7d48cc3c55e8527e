// power_m11: the power section of a high-gain valve amplifier. A long-tailed
// pair of 12AX7 triodes drives a push-pull pair of 6L6 pentodes on a sagging
// type-4 supply; the output transformer's tap feeds the negative feedback
// back into the pair through the presence and resonance network.
#include <cstddef>

#include "modules/power/korPowerAmpFrame.h"

namespace {
constexpr int32_t kValve(int32_t n) {
    return static_cast<int32_t>(offsetof(korM11Record, valves)) + n * static_cast<int32_t>(sizeof(korcTubeSettings));
}
}  // namespace

struct power_m11_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_m11";
    static constexpr const char* kPanel = "power_m11_gui";
    using Record = korM11Record;
    static void writeDefaults(Record& r) {
        korM11WriteCommonDefaults(r);
        korM11WritePowerSectionDefaults(r);
    }

    static constexpr korPowerAmpLayout kLayout{
        .supply = offsetof(korM11Record, supply),
        .signal = offsetof(korM11Record, signal),
        .transformer = offsetof(korM11Record, transformer),
        .stageA = kValve(5),
        .stageB = kValve(6),
        .output = kValve(7),
        .feedback = offsetof(korM11Record, feedback),
        .outputLevel = offsetof(korM11Record, outputLevelDb),
        .outputOffsetDb = 30.0,
        .presence = offsetof(korM11Record, presence),
        .resonance = offsetof(korM11Record, resonance),
    };
    static constexpr korPowerSectionConfig kSection{
        .front = korPowerFront::PhaseInverter,
        .drive = 3.0,
        .frontTap = 1,
        .partnerHz = 16000.0,
        .outputScale = 0.25,
        .feedback = korPowerFeedback::Presence,
        .presence = {.r1 = 4700.0, .r2 = 39000.0, .presencePot = 10000.0, .c1 = 1.33e-7,
                     .resonancePot = 1000000.0, .c2 = 1e-8},
        .feedbackNumerator = 0.9 * 4.02,
        .scaleProduct = korPowerScaleProduct::PairSumTimesOutput,
        // With the presence at 0 the loop keeps its full upper band and
        // rings at the top of the band at 44.1 and 48 kHz.
        .loopRate = korStableLoopRate,
    };
    static constexpr korPowerTweak kTweaks[] = {
        {korPowerTweakKind::Tube, kValve(5), korPowerStageRef::A, "LTP (Positive input)", "", 0},
        {korPowerTweakKind::Tube, kValve(6), korPowerStageRef::B, "LTP (Negative input)", "", 1},
        {korPowerTweakKind::Tube, kValve(7), korPowerStageRef::Output, "Output stage", "", 1},
        {korPowerTweakKind::PowerSupply, offsetof(korM11Record, supply), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Transformer, offsetof(korM11Record, transformer), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Feedback, offsetof(korM11Record, feedback), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::SignalIO, offsetof(korM11Record, signal), korPowerStageRef::None, "", "", 0},
    };
    static constexpr int32_t kReplay[] = {korPowerIdPresence, korPowerIdResonance, korPowerIdOutputLevel};
};

template <typename T, int B>
class power_m11 : public korPowerAmp<power_m11<T, B>, power_m11_traits, T, B> {
public:
    using korPowerAmp<power_m11, power_m11_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_m11);
