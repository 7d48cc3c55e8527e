// power_05: a push-pull power amplifier with master and presence. A
// long-tailed pair of 12AX7 triodes drives EL34 pentodes in push-pull on a
// transparent supply (the output stage weighted by the smoothed level); a
// quarter of the output stage's signal drives the transformer, whose tap
// returns through a linear-taper presence network into the pair.
#include <cstddef>
#include <cstdint>

#include "modules/power/korPowerAmpFrame.h"

struct korPower05Record {
    float master;                         //   0 0..10
    korcTubeSettings ltpPositive;         //   4
    korcTubeSettings ltpNegative;         // 184
    korcTubeSettings output;              // 364
    float outputLevelDb;                  // 544
    korcPowerSupplySettings supply;       // 548
    korcTransformerSettings transformer;  // 628
    // A tone-stack-sized record of which only the presence knob (its byte
    // 12) is read; the defaults leave all of it as it is.
    uint8_t presenceRecord[12];           // 704
    float presence;                       // 716 0..10
    uint8_t presenceRecordRest[132];      // 720
    float feedback;                       // 852 feedback coefficient
    uint8_t reserved[124];                // 856
};
static_assert(sizeof(korPower05Record) == 980, "the power_05 record is 980 bytes");
static_assert(offsetof(korPower05Record, outputLevelDb) == 544 && offsetof(korPower05Record, supply) == 548);
static_assert(offsetof(korPower05Record, transformer) == 628 && offsetof(korPower05Record, presence) == 716);
static_assert(offsetof(korPower05Record, feedback) == 852 && offsetof(korPower05Record, reserved) == 856);
static_assert(sizeof(korcTonestackSettings) == 148, "the presence record has a tone stack's size");

struct power_05_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_05";
    static constexpr const char* kPanel = "power_05_gui";
    using Record = korPower05Record;
    static void writeDefaults(Record& r) {
        r.master = 5.0f;
        korcTubeSettings& p = r.ltpPositive;
        korcTubeSettings::setDefaults(1, &p);
        p.secondSupplyFactor = 0.25f;
        p.vpp = 340.0f;
        p.clipSoftness = 1.0f;
        p.cathodeResistor = 2.0f;
        p.plateLoad = 100.0f;
        p.gridResistor = 2.0f;
        p.attenuation = -3.0f;
        p.unbypassedCathode = KOR_TRUE;
        r.ltpNegative = p;
        korcTubeSettings& o = r.output;
        korcTubeSettings::setDefaults(15, &o);
        o.character = 5;
        o.vpp = 350.0f;
        o.configuration = 2;
        o.cathodeResistor = 0.0f;
        o.gridResistor = 2.0f;
        o.unbypassedCathode = KOR_TRUE;
        r.outputLevelDb = 0.0f;
        korcPowerSupplySettings::setDefaults(5, &r.supply);
        r.supply.tapCapacitance = 25.0f;
        korcTransformerSettings::setDefaults(3, &r.transformer);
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
        .outputOffsetDb = 39.0,
        .drive = offsetof(Record, master),
        .driveLaw = korPowerDriveLaw::Knob,
        .driveReappliesLevel = true,
        .splitPresence = offsetof(Record, presence),
        .split = {.potOhms = 25000.0, .secondOhms = 4700.0, .farads = 1e-7, .logTaper = false},
    };
    static constexpr korPowerSectionConfig kSection{
        .front = korPowerFront::PhaseInverter,
        .drive = 4.0,
        .frontTap = 1,
        .partnerHz = 16000.0,
        .outputScale = 1.0,
        .outputTap = 1,
        .transformerScale = 0.25,
        .directShare = false,
        .singleEndedFromStage = true,
        .feedback = korPowerFeedback::SplitNetwork,
        .feedbackNumerator = static_cast<double>(0.9f) * 2.0,
        .scaleProduct = korPowerScaleProduct::FirstTimesOutput,
    };
    static constexpr korPowerTweak kTweaks[] = {
        {korPowerTweakKind::Tube, offsetof(Record, ltpPositive), korPowerStageRef::A, "LTP (Positive input)", "", 0},
        {korPowerTweakKind::Tube, offsetof(Record, ltpNegative), korPowerStageRef::B, "LTP (Negative input)", "", 1},
        {korPowerTweakKind::Picture, -1, korPowerStageRef::None, "", "tweak_arrow_right.png", 1},
        {korPowerTweakKind::Tube, offsetof(Record, output), korPowerStageRef::Output, "Output stage", "", 1},
        {korPowerTweakKind::PowerSupply, offsetof(Record, supply), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Transformer, offsetof(Record, transformer), korPowerStageRef::None, "", "", 0},
        {korPowerTweakKind::Feedback, offsetof(Record, feedback), korPowerStageRef::None, "", "", 0},
    };
    static constexpr int32_t kReplay[] = {korPowerIdDrive};
};

template <typename T, int B>
class power_05 : public korPowerAmp<power_05<T, B>, power_05_traits, T, B> {
public:
    using korPowerAmp<power_05, power_05_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_05);
