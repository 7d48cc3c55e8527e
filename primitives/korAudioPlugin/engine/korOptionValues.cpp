/*
 * Pure conversions without shared state: option text becomes a number or a switch, and a height
 * setting becomes a clamped unit count.
 */
#include "primitives/korAudioPlugin/engine/korOptionValues.h"

#include <limits>

int32_t korParseOptionInt(const std::string& text, int32_t defaultValue) {
    if (text == KOR_OPTION_MISSING) return defaultValue;
    constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value is at most 2147483647 before the next multiplication
        // and cannot overflow 64 bits.
        if (value > kMax) return static_cast<int32_t>(kMax);
    }
    return static_cast<int32_t>(value);
}

static bool equalsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        char x = a[i], y = b[i];
        // Only a is folded, so b must be lower case.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (x != y) return false;
    }
    return i == a.size() && b[i] == 0;
}

bool korParseOptionBool(const std::string& text, bool defaultValue) {
    if (text == KOR_OPTION_MISSING) return defaultValue;
    return equalsNoCase(text, "true") || equalsNoCase(text, "yes") || equalsNoCase(text, "on");
}

int32_t korModuleHeightUnits(int32_t unitHeightOption, int32_t screenHeightPixels) {
    int32_t h = unitHeightOption;
    // For example 1080 pixels give 880 / 64 = 13.
    if (h == 0) h = (screenHeightPixels - 200) / 64;
    if (h < 2) h = 2;
    if (h > 16) h = 16;
    return h;
}
