// power_03: a push-pull power amplifier with drive and presence. A
// long-tailed pair of 12AX7 triodes drives KT66 pentodes in push-pull on a
// stiff valve-rectifier supply; the output transformer's tap returns through
// a log-taper presence network into the pair.
#include <cstddef>
#include <cstdint>

#include "modules/power/korPowerAmpFrame.h"

struct korPower03Record {
    float drive;                          //   0 0..10
    korcTubeSettings ltpPositive;         //   4
    korcTubeSettings ltpNegative;         // 184
    korcTubeSettings output;              // 364
    korcPowerSupplySettings supply;       // 544
    float presence;                       // 624 0..10
    float outputLevelDb;                  // 628
    korcTransformerSettings transformer;  // 632
    float feedback;                       // 708 feedback coefficient
    uint8_t reserved[64];                 // 712
};
static_assert(sizeof(korPower03Record) == 776, "the power_03 record is 776 bytes");
static_assert(offsetof(korPower03Record, output) == 364 && offsetof(korPower03Record, supply) == 544);
static_assert(offsetof(korPower03Record, presence) == 624 && offsetof(korPower03Record, transformer) == 632);
static_assert(offsetof(korPower03Record, feedback) == 708 && offsetof(korPower03Record, reserved) == 712);

struct power_03_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_03";
    static constexpr const char* kPanel = "power_03_gui";
    using Record = korPower03Record;
    static void writeDefaults(Record& r) {
        r.drive = 10.0f;
        korcTubeSettings& p = r.ltpPositive;
        korcTubeSettings::setDefaults(1, &p);
        p.secondSupplyFactor = 0.75f;
        p.vpp = 380.0f;
        p.clipSoftness = 1.0f;
        p.cathodeResistor = 1.0f;
        p.cathodeCapacitor = 0.0f;
        p.plateLoad = 82.0f;
        p.gridResistor = 27.0f;
        p.attenuation = 0.0f;
        p.unbypassedCathode = KOR_TRUE;
        r.ltpNegative = p;
        r.ltpNegative.plateLoad = 100.0f;
        korcTubeSettings& o = r.output;
        korcTubeSettings::setDefaults(13, &o);
        o.character = 5;
        o.secondSupplyFactor = 0.75f;
        o.vpp = 440.0f;
        o.configuration = 2;
        korcPowerSupplySettings::setDefaults(2, &r.supply);
        r.presence = 5.0f;
        r.outputLevelDb = 0.0f;
        korcTransformerSettings::setDefaults(5, &r.transformer);
        r.feedback = 1.0f;
    }

    static constexpr korPowerAmpLayout kLayout{
        .supply = offsetof(Record, supply),
        .transformer = offsetof(Record, transformer),
        .stageA = offsetof(Record, ltpPositive),
        .stageB = offsetof(Record, ltpNegative),
        .output = offsetof(Record, output),
        .feedback = offsetof(Record, feedback),
        .outputLevel = offsetof(Record, outputLevelDb),
        .outputOffsetDb = 40.0,
        .drive = offsetof(Record, drive),
        .driveLaw = korPowerDriveLaw::Tenth,
        .splitPresence = offsetof(Record, presence),
        .split = {.potOhms = 4700.0, .secondOhms = 4700.0, .farads = 1e-7, .logTaper = true},
    };
    static constexpr korPowerSectionConfig kSection{
        .front = korPowerFront::PhaseInverter,
        .drive = 100.0,
        .frontTap = 1,
        .partnerHz = 16000.0,
        .outputScale = 1.0,
        .directShare = false,
        .singleEndedFromStage = true,
        .feedback = korPowerFeedback::SplitNetwork,
        .feedbackNumerator = static_cast<double>(0.9f) * 2.0,
        .scaleProduct = korPowerScaleProduct::PairSumTimesOutput,
    };
    static constexpr korPowerTweak kTweaks[] = {
        {korPowerTweakKind::Tube, offsetof(Record, ltpPositive), korPowerStageRef::A, "LTP (Positive input)", "", 0},
        {korPowerTweakKind::Tube, offsetof(Record, ltpNegative), korPowerStageRef::B, "LTP (Negative input)", "", 1},
        {korPowerTweakKind::Tube, offsetof(Record, output), korPowerStageRef::Output, "Output stage", "", 1},
        {korPowerTweakKind::PowerSupply, offsetof(Record, supply), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Transformer, offsetof(Record, transformer), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Feedback, offsetof(Record, feedback), korPowerStageRef::None, "", "", 0},
    };
    static constexpr int32_t kReplay[] = {korPowerIdDrive, korPowerIdOutputLevel};
};

template <typename T, int B>
class power_03 : public korPowerAmp<power_03<T, B>, power_03_traits, T, B> {
public:
    using korPowerAmp<power_03, power_03_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_03);
