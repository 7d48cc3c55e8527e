// power_03: a push-pull power amplifier with drive and presence. A
// long-tailed pair of 12AX7 triodes drives KT66 pentodes in push-pull on a
// stiff valve-rectifier supply; the output transformer's tap returns through
// a log-taper presence network into the pair.
#include <cstddef>
#include <cstdint>

#include "modules/power/korPairPowerAmp.h"

// Describes one power amplifier to the shared korPowerAmp base and holds no audio code itself. The
// traits supply the default settings and compile-time tables: kLayout tells the base where
// settings lie in the record, kSection how the stages are joined, while kTweaks and kReplay list
// tweakable parts and control ids. The class template binds those traits to the base, and the last
// line registers it. Since settings are reached by byte offset, fields, asserts and offset
// comments must change together.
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
// Swapping the floats presence and outputLevelDb would leave the size at 776, so it takes the
// offset check on presence to notice it.
static_assert(offsetof(korPower03Record, presence) == 624 && offsetof(korPower03Record, transformer) == 632);
static_assert(offsetof(korPower03Record, feedback) == 708 && offsetof(korPower03Record, reserved) == 712);

struct power_03_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_03";
    static constexpr const char* kPanel = "power_03_gui";
    using Record = korPower03Record;
    static void writeDefaults(Record& r) {
        r.drive = 10.0f;
        korWritePairTriode(r.ltpPositive,
                           {.type = 1, .share = 0.75f, .vpp = 380.0f, .softness = 1.0f,
                            .rk = 1.0f, .ck = 0.0f, .rp = 82.0f, .rg = 27.0f, .attenuation = 0.0f});
        r.ltpNegative = r.ltpPositive;
        // Must follow the copy, which would otherwise put the positive side's plate load back.
        r.ltpNegative.plateLoad = 100.0f;
        korcTubeSettings& o = r.output;
        // The preset goes in before the single fields, so that the values below are the ones that
        // stay.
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

    static constexpr korPowerAmpLayout kLayout = [] {
        korPowerAmpLayout l = korPairAmpLayout<Record>(40.0);
        l.drive = offsetof(Record, drive);
        l.driveLaw = korPowerDriveLaw::Tenth;
        l.splitPresence = offsetof(Record, presence);
        l.split = {.potOhms = 4700.0, .secondOhms = 4700.0, .farads = 1e-7, .logTaper = true};
        return l;
    }();
    // 0.9f widened to double is about 0.89999998, so the factor is about 1.79999995; writing 0.9 *
    // 2.0 would pass a slightly different number.
    static constexpr korPowerSectionConfig kSection =
        korPairAmpSection(100.0, korPowerFeedback::SplitNetwork, static_cast<double>(0.9f) * 2.0,
                          korPowerScaleProduct::PairSumTimesOutput, korStableLoopRate);
    static constexpr auto kTweaks = korPairAmpTweaks<Record>();
    static constexpr int32_t kReplay[] = {korPowerIdDrive, korPowerIdOutputLevel};
};

template <typename T, int B>
class power_03 : public korPowerAmp<power_03<T, B>, power_03_traits, T, B> {
public:
    using korPowerAmp<power_03, power_03_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_03);
