// Shared constants and small helpers of the module layer: the stored truth
// value, guard words, control ids, the decibel law and the number check used
// on values read from presets and settings records.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Stored "true" in preset headers and settings records; 0 is false and every
// other value reads as false.
#define KOR_TRUE 2006
#define KOR_FALSE 0

// Value held by every intact guard word of a module.
#define KOR_GUARD_BYTES static_cast<int32_t>(0xccfdfefau)

// Control ids: every parameter a panel control changes is addressed by one of
// these; an id means the same kind of control in every module that has it.
#define KOR_CONTROL_ID_COUNT 512
#define KOR_CTRL_OUTPUT_LEVEL 28
#define KOR_CTRL_MODULE_ENABLE 114
#define KOR_CTRL_INPUT_LEVEL 202
#define KOR_CTRL_OUTPUT_ADJUST 275

inline bool korIsControlId(int32_t id) { return id >= 0 && id < KOR_CONTROL_ID_COUNT; }

// Decibel law of the whole system: gain = exp(dB / 8.656) (so 6 dB is a
// factor of 2.0000), dB = 8.656 * ln(gain). The lowest finite float stands
// for minus infinity and gives gain 0.
#define KOR_DB_DIVISOR 8.656
#define KOR_DB_SILENCE (-3.4028235e38f)

inline bool korIsSilenceDb(double db) { return db == static_cast<double>(KOR_DB_SILENCE); }

template <typename T>
inline T korDbToGain(T db) {
    if (korIsSilenceDb(static_cast<double>(db))) return T(0);
    return static_cast<T>(std::exp(static_cast<double>(db) / KOR_DB_DIVISOR));
}

template <typename T>
inline T korGainToDb(T gain) {
    if (!(gain > T(0))) return static_cast<T>(KOR_DB_SILENCE);
    return static_cast<T>(KOR_DB_DIVISOR * std::log(static_cast<double>(gain)));
}

// Range of a module's output adjust in dB: the range of the level faders
// (the chain header's output and input level rows of the descriptor table).
inline constexpr double KOR_OUTPUT_ADJUST_MIN_DB = -32.0;
inline constexpr double KOR_OUTPUT_ADJUST_MAX_DB = 32.0;

// Holds a level in dB, from a stored record, a setter or automation, to the
// range its control offers: the silence value (a fader at its very bottom)
// stays and gives gain 0, NaN becomes 0 dB, anything else is clamped.
inline double korHoldLevelDb(double db, double minimum, double maximum) {
    if (korIsSilenceDb(db)) return db;
    if (db != db) return 0.0;
    return db < minimum ? minimum : (db > maximum ? maximum : db);
}

// Makes a value read from a preset or settings record safe to use: 0 stays 0,
// a denormal becomes 0, plus or minus infinity and NaN become 0.5, every other
// value passes unchanged.
inline float korSanitizeStored(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint32_t exponent = bits & 0x7f800000u;
    if (exponent == 0x7f800000u) return 0.5f;  // infinity or NaN
    if (exponent == 0) return 0.0f;            // zero or denormal
    return v;
}
inline double korSanitizeStored(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const uint64_t exponent = bits & 0x7ff0000000000000ull;
    if (exponent == 0x7ff0000000000000ull) return 0.5;
    if (exponent == 0) return 0.0;
    return v;
}

// Module categories as the registry and the chooser number them.
enum korModuleCategoryId : int32_t {
    KOR_CATEGORY_PREAMPS = 0,
    KOR_CATEGORY_EFFECTS = 1,
    KOR_CATEGORY_POWERAMPS = 2,
    KOR_CATEGORY_SPEAKERS = 3,
    KOR_CATEGORY_AMPS = 4,
    KOR_CATEGORY_STOMPBOXES = 5,
    KOR_CATEGORY_TOOLS = 6,
};

// Channel modes of a module.
#define KOR_CHANNEL_MODE_MONO 1
#define KOR_CHANNEL_MODE_STEREO 2

// Plain position and size records used across the module, engine and editor
// interfaces.
struct korPoint {
    int32_t x = 0;
    int32_t y = 0;
};
struct korSize {
    int32_t width = 0;
    int32_t height = 0;
};
