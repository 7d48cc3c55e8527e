// power_04: a push-pull power amplifier with a drive control. A long-tailed
// pair of 12AT7 triodes drives 6L6GC pentodes in push-pull on a stiff
// valve-rectifier supply; the output transformer's tap returns straight into
// the pair.
#include <cstddef>
#include <cstdint>

#include "modules/power/korPairPowerAmp.h"

// Supplies the record, defaults and constant tables that configure korPowerAmp as this amplifier;
// no sample is processed here. writeDefaults fills a record, kLayout points the base at its fields
// by byte offset, and kSection selects direct feedback, so the record has no presence field and
// the layout sets no split network. The class adds only inherited constructors, and the macro
// registers it.
struct korPower04Record {
    float drive;                          //   0 0..10
    korcTubeSettings ltpPositive;         //   4
    korcTubeSettings ltpNegative;         // 184
    korcTubeSettings output;              // 364
    float outputLevelDb;                  // 544
    korcTransformerSettings transformer;  // 548
    korcPowerSupplySettings supply;       // 624
    float feedback;                       // 704 feedback coefficient
    uint8_t reserved[128];                // 708
};
static_assert(sizeof(korPower04Record) == 836, "the power_04 record is 836 bytes");
static_assert(offsetof(korPower04Record, output) == 364 && offsetof(korPower04Record, outputLevelDb) == 544);
// The transformer stands ahead of the supply: 548 + 76 = 624, then 624 + 80 = 704. With the two
// exchanged the size would still be 836, but the transformer would start at 628 and this check
// would fail.
static_assert(offsetof(korPower04Record, transformer) == 548 && offsetof(korPower04Record, supply) == 624);
static_assert(offsetof(korPower04Record, feedback) == 704 && offsetof(korPower04Record, reserved) == 708);

struct power_04_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_04";
    static constexpr const char* kPanel = "power_04_gui";
    using Record = korPower04Record;
    static void writeDefaults(Record& r) {
        r.drive = 5.0f;
        korWritePairTriode(r.ltpPositive,
                           {.type = 5, .share = 0.75f, .vpp = 430.0f, .softness = 1.0f,
                            .rk = 0.9f, .rp = 47.0f, .rg = 1.0f, .attenuation = 0.0f});
        // Copied whole once the pair's values are written, so both triodes start out equal; a
        // value meant for one side alone has to be set after this.
        r.ltpNegative = r.ltpPositive;
        korcTubeSettings& o = r.output;
        korcTubeSettings::setDefaults(10, &o);
        o.character = 5;
        o.secondSupplyFactor = 0.75f;
        o.vpp = 470.0f;
        o.classAB = 0.67f;
        o.configuration = 2;
        r.outputLevelDb = 0.0f;
        korcTransformerSettings::setDefaults(5, &r.transformer);
        korcPowerSupplySettings::setDefaults(2, &r.supply);
        r.feedback = 1.0f;
    }

    // The lambda runs at compile time: it extends a local copy of the helper's layout before the
    // result becomes constant.
    static constexpr korPowerAmpLayout kLayout = [] {
        korPowerAmpLayout l = korPairAmpLayout<Record>(36.0);
        l.drive = offsetof(Record, drive);
        l.driveLaw = korPowerDriveLaw::Tenth;
        return l;
    }();
    static constexpr korPowerSectionConfig kSection =
        korPairAmpSection(200.0, korPowerFeedback::Direct, 0.45, korPowerScaleProduct::FirstTimesOutput,
                          korStableLoopRate);
    static constexpr auto kTweaks = korPairAmpTweaks<Record>();
    static constexpr int32_t kReplay[] = {korPowerIdOutputLevel, korPowerIdDrive};
};

template <typename T, int B>
class power_04 : public korPowerAmp<power_04<T, B>, power_04_traits, T, B> {
public:
    using korPowerAmp<power_04, power_04_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_04);
