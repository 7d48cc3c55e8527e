// power_06: a push-pull power amplifier with drive and presence. A log-taper
// drive pot feeds a long-tailed pair of 12AX7 triodes driving EL34 pentodes
// in push-pull on a sagging diode-rectifier supply; the output transformer's
// tap returns through a linear-taper presence network into the pair.
#include <cstddef>
#include <cstdint>

#include "modules/power/korPairPowerAmp.h"

// Gives the shared power amplifier base its settings record, the starting values and the constants
// that configure it. KOR_MODULE_REGISTER names the class template, which derives from korPowerAmp
// and hands it power_06_traits, where everything particular to this amplifier is kept. Drive and
// presence are record fields found through kLayout, while the pot and network values are constants
// that no setting changes. When a field moves, kLayout follows through offsetof, but the asserts
// and offset comments need changing by hand.
struct korPower06Record {
    float presence;                       //   0 0..10
    float drive;                          //   4 0..10
    korcTubeSettings ltpPositive;         //   8
    korcTubeSettings ltpNegative;         // 188
    korcTubeSettings output;              // 368
    korcPowerSupplySettings supply;       // 548
    float outputLevelDb;                  // 628
    korcTransformerSettings transformer;  // 632
    float feedback;                       // 708 feedback coefficient
    uint8_t reserved[128];                // 712
};
static_assert(sizeof(korPower06Record) == 840, "the power_06 record is 840 bytes");
// Two floats lead this record, so the tube blocks start at 8: 8 + 180 + 180 = 368 for the output
// stage, and 368 + 180 = 548 for the supply.
static_assert(offsetof(korPower06Record, ltpPositive) == 8 && offsetof(korPower06Record, output) == 368);
static_assert(offsetof(korPower06Record, supply) == 548 && offsetof(korPower06Record, outputLevelDb) == 628);
static_assert(offsetof(korPower06Record, transformer) == 632 && offsetof(korPower06Record, feedback) == 708);

struct power_06_traits : korPowerAmpTraits {
    static constexpr const char* kName = "power_06";
    static constexpr const char* kPanel = "power_06_gui";
    using Record = korPower06Record;
    static void writeDefaults(Record& r) {
        r.presence = 0.0f;
        r.drive = 7.0f;
        // softness and ck are not named here, so they take their struct's default member values,
        // or zero where it gives none.
        korWritePairTriode(r.ltpPositive,
                           {.type = 1, .share = 0.75f, .vpp = 422.0f,
                            .rk = 2.5f, .rp = 82.0f, .rg = 2.0f, .attenuation = -6.0f});
        r.ltpNegative = r.ltpPositive;
        // Set after the copy, so the two halves differ in plate load alone.
        r.ltpNegative.plateLoad = 90.0f;
        korcTubeSettings& o = r.output;
        korcTubeSettings::setDefaults(15, &o);
        o.character = 4;
        o.secondSupplyFactor = 0.75f;
        o.vpp = 454.0f;
        o.configuration = 2;
        o.cathodeResistor = 0.0f;
        o.attenuation = -8.0f;
        o.unbypassedCathode = KOR_TRUE;
        o.extraHeadroom = 8.0f;
        korcPowerSupplySettings::setDefaults(3, &r.supply);
        r.supply.tapCapacitance = 5.0f;
        r.outputLevelDb = 0.0f;
        korcTransformerSettings::setDefaults(5, &r.transformer);
        r.feedback = 1.0f;
    }

    static constexpr korPowerAmpLayout kLayout = [] {
        korPowerAmpLayout l = korPairAmpLayout<Record>(30.0);
        l.drive = offsetof(Record, drive);
        l.driveLaw = korPowerDriveLaw::LogPot;
        // presence is the record's first field, so this offset is 0, a real position and not a
        // mark for an unused control.
        l.splitPresence = offsetof(Record, presence);
        l.split = {.potOhms = 25000.0, .secondOhms = 4700.0, .farads = 1e-7, .logTaper = false};
        return l;
    }();
    static constexpr korPowerSectionConfig kSection =
        korPairAmpSection(100.0, korPowerFeedback::SplitNetwork, static_cast<double>(0.9f) * 1.5,
                          korPowerScaleProduct::PairSumTimesOutput);
    static constexpr auto kTweaks = korPairAmpTweaks<Record>();
    static constexpr int32_t kReplay[] = {korPowerIdOutputLevel};
};

// Inside the class the bare name power_06 means power_06<T, B>, so the using line names this very
// base and inherits its constructors.
template <typename T, int B>
class power_06 : public korPowerAmp<power_06<T, B>, power_06_traits, T, B> {
public:
    using korPowerAmp<power_06, power_06_traits, T, B>::korPowerAmp;
};

KOR_MODULE_REGISTER(power_06);
