// power_05: a push-pull power amplifier with master and presence. A
// long-tailed pair of 12AX7 triodes drives EL34 pentodes in push-pull on a
// transparent supply (the output stage weighted by the smoothed level); a
// quarter of the output stage's signal drives the transformer, whose tap
// returns through a linear-taper presence network into the pair.
#include <cstddef>
#include <cstdint>

#include "modules/power/korPairPowerAmp.h"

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
        korWritePairTriode(r.ltpPositive,
                           {.type = 1, .share = 0.25f, .vpp = 340.0f, .softness = 1.0f,
                            .rk = 2.0f, .rp = 100.0f, .rg = 2.0f, .attenuation = -3.0f});
        r.ltpNegative = r.ltpPositive;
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

    static constexpr korPowerAmpLayout kLayout = [] {
        korPowerAmpLayout l = korPairAmpLayout<Record>(39.0);
        l.drive = offsetof(Record, master);
        l.driveLaw = korPowerDriveLaw::Knob;
        l.driveReappliesLevel = true;
        l.splitPresence = offsetof(Record, presence);
        l.split = {.potOhms = 25000.0, .secondOhms = 4700.0, .farads = 1e-7, .logTaper = false};
        return l;
    }();
    static constexpr korPowerSectionConfig kSection = [] {
        // The output stage on the smoothed level; a quarter of its signal
        // into the transformer.
        korPowerSectionConfig c = korPairAmpSection(4.0, korPowerFeedback::SplitNetwork,
                                                    static_cast<double>(0.9f) * 2.0,
                                                    korPowerScaleProduct::FirstTimesOutput, korStableLoopRate);
        c.outputTap = 1;
        c.transformerScale = 0.25;
        return c;
    }();
    static constexpr auto kTweaks = korPairAmpTweaks<Record, true>();
    static constexpr int32_t kReplay[] = {korPowerIdDrive};
};

template <typename T, int B>
class power_05 : public korPowerAmp<power_05<T, B>, power_05_traits, T, B> {
public:
    using korPowerAmp<power_05, power_05_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_05);
