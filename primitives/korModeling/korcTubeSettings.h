// Valve stage settings record: the valve type, its Koren model constants, the
// circuit around it and a few non-physical tweaks. Modules keep one record per
// stage in their property blocks, so the layout below is a stored format:
// 45 four-byte little-endian fields, 180 bytes, no gaps.
#pragma once
#include <cstddef>
#include <cstdint>

// Flag fields hold 2006 for true and 0 for false; readers test for 2006 exactly.
inline constexpr int32_t korcTubeFlagTrue = 2006;

struct korcTubeSettings {
    int32_t valveType = 0;              //   0 valve type id (see korcTubeTypeName)
    float mu = 0.0f;                    //   4 Koren amplification factor
    float ex = 0.0f;                    //   8 Koren exponent
    float kg1 = 0.0f;                   //  12 Koren constant
    float kp = 0.0f;                    //  16 Koren constant
    float kvb = 0.0f;                   //  20 Koren constant (V^2)
    float couplingFrequency = 0.0f;     //  24 output coupling high pass corner, Hz
    int32_t character = 0;              //  28 character preset 0..15
    float biasVoltage = 0.0f;           //  32 grid bias when forceBias is set, V
    float secondSupplyFactor = 0.0f;    //  36 supply factor of the second table
    float vpp = 0.0f;                   //  40 supply voltage, V
    int32_t forceBias = 0;              //  44 flag
    int32_t disabled = 0;               //  48 flag: circuit disabled
    float biasAdjust = 0.0f;            //  52 added to the bias point, V
    float classAB = 0.0f;               //  56 0 class A .. 1 class B
    int32_t configuration = 0;          //  60 0 plate follower, 1, 2 push-pull, 3 single ended
    float decayFactor = 0.0f;           //  64 per-sample decay defined at 44100 Hz (bias-shift step)
    float offsetScale = 0.0f;           //  68 divided by mu by the set-up (bias-shift gain)
    float dynamicBiasAmount = 0.0f;     //  72 1 normal, 0 off
    float trebleBoost = 0.0f;           //  76 cathode biased treble boost
    float clipLimit = 0.0f;             //  80 clip limit factor
    float clipSoftness = 0.0f;          //  84 0..1
    float cathodeResistor = 0.0f;       //  88 Rk, kOhm
    float cathodeCapacitor = 0.0f;      //  92 Ck, uF
    float plateLoad = 0.0f;             //  96 Rp (triodes) or transformer impedance, kOhm
    float plateResistance = 0.0f;       // 100 internal plate resistance, kOhm
    float gridCathodeCapacitance = 0.0f;// 104 F
    float gridPlateCapacitance = 0.0f;  // 108 F
    float gridResistor = 0.0f;          // 112 Rg, kOhm
    float attenuation = 0.0f;           // 116 output level, dB
    int32_t reservedB = 0;              // 120
    int32_t unbypassedCathode = 0;      // 124 flag: no cathode capacitor
    float extraHeadroom = 0.0f;         // 128 dB
    float plateGridFeedback = 0.0f;     // 132 dB
    float reservedC = 0.0f;             // 136 factory value 22
    float biasTimeConstant = 0.0f;      // 140 used as a corner, Hz
    int32_t normaliseGain = 0;          // 144 flag: output level 1/gain
    float highPassFrequency = 0.0f;     // 148 Hz; 0 or less means 125 Hz
    int32_t generation = 0;             // 152 35 for the one-table family
    int32_t reservedD = 0;              // 156
    int32_t reservedE = 0;              // 160
    int32_t reservedF = 0;              // 164
    int32_t reservedG = 0;              // 168
    int32_t reservedH = 0;              // 172
    int32_t reservedI = 0;              // 176

    static constexpr size_t kStoredSize = 180;

    // Factory defaults of the two-table stage family (korcTube3).
    static void setDefaults(int32_t valveTypeId, korcTubeSettings* out);
    // Factory defaults of the one-table stage family (korcTube35).
    static void setDefaults35(int32_t valveTypeId, korcTubeSettings* out);

    // Stored form: 180 little-endian bytes.
    void writeTo(uint8_t* out) const;
    // Reads the stored form; false (record unchanged) when fewer than 180 bytes are given.
    bool readFrom(const void* data, size_t size);
};

static_assert(sizeof(korcTubeSettings) == korcTubeSettings::kStoredSize, "stored record size");
static_assert(offsetof(korcTubeSettings, couplingFrequency) == 24);
static_assert(offsetof(korcTubeSettings, vpp) == 40);
static_assert(offsetof(korcTubeSettings, configuration) == 60);
static_assert(offsetof(korcTubeSettings, clipLimit) == 80);
static_assert(offsetof(korcTubeSettings, plateLoad) == 96);
static_assert(offsetof(korcTubeSettings, gridResistor) == 112);
static_assert(offsetof(korcTubeSettings, unbypassedCathode) == 124);
static_assert(offsetof(korcTubeSettings, biasTimeConstant) == 140);
static_assert(offsetof(korcTubeSettings, normaliseGain) == 144);
static_assert(offsetof(korcTubeSettings, generation) == 152);
static_assert(offsetof(korcTubeSettings, reservedI) == 176);

// True exactly for the triode ids 0, 1, 2, 4, 5, 6, 11, 12, 16, 17.
bool isTriodeType(int32_t valveTypeId);
// A flag field reads true only when it holds 2006.
inline bool isTrue(const int32_t& flag) { return flag == korcTubeFlagTrue; }
// Stores 2006 or 0 and returns the stored value.
inline int32_t setFlag(int32_t& flag, bool value) {
    flag = value ? korcTubeFlagTrue : 0;
    return flag;
}
inline int32_t readInt(const int32_t& field) { return field; }

// Display name of a valve type id as the valve page lists it; "" for ids without one.
const char* korcTubeTypeName(int32_t valveTypeId);
// Number of valve types with a display name (ids 0 .. count-1).
inline constexpr int32_t korcTubeNamedTypeCount = 18;
// Display name of a character preset 0..15; "" otherwise.
const char* korcTubeCharacterName(int32_t index);
