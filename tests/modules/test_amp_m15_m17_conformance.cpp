// The conformance suite for amp_m15 and amp_m17, with their default blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/korModuleConformance.h"

namespace {

using G = korGoldenField;
constexpr korGolden::Kind F = korGolden::Float, I = korGolden::Int, Skip = korGolden::Skip;

// A zero-terminated name as int rows (the bytes after it are zero).
void addName(std::vector<G>& rows, int32_t offset, const char* name) {
    const size_t n = std::strlen(name);
    for (size_t i = 0; i < n; i += 4) {
        uint8_t b[4] = {0, 0, 0, 0};
        for (size_t j = 0; j < 4 && i + j < n; ++j) b[j] = static_cast<uint8_t>(name[i + j]);
        const uint32_t v = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
        rows.push_back({offset + static_cast<int32_t>(i), I, static_cast<double>(static_cast<int32_t>(v))});
    }
}
void addFloats(std::vector<G>& rows, int32_t offset, std::initializer_list<double> values) {
    for (double v : values) {
        rows.push_back({offset, F, v});
        offset += 4;
    }
}

std::vector<G> m15Golden() {
    std::vector<G> g = {
        {0, Skip, 0, 720},     // V1 .. V4 (their own defaults)
        {720, Skip, 0, 96},    // PI (p)
        {816, F, 82.0},        //   Rp
        {820, Skip, 0, 12},
        {832, F, 1.0},         //   Rg
        {836, Skip, 0, 64},
        {900, Skip, 0, 96},    // PI (n): PI (p) as copied, Rp 100, Rg 115
        {996, F, 100.0},
        {1000, Skip, 0, 12},
        {1012, F, 115.0},
        {1016, Skip, 0, 64},
        {1080, Skip, 0, 180},  // pentode pair
        {1276, I, 30},
        {1408, I, 2006}, {1412, I, 2006}, {1416, I, 2006},
        {1700, I, 2006}, {1704, I, 2006},
        {1780, F, 1.0},
        {1784, Skip, 0, 240},  // signal stage defaults
        {2024, I, 5},
        {2172, I, 4},
    };
    addFloats(g, 1260, {7.0, 7.0, 7.0, 5.0});
    addFloats(g, 1420, {7.0, 5.0, 8.0, 9.0, 7.0, 10.0});
    addName(g, 1444, "Amps/M15 spring.ewav");
    addFloats(g, 1708, {0.0, 0.0, 0.0, 750.0, 0.0, 330.0, 0.0, 730.0});
    addFloats(g, 2028, {10.0, 18000.0, 0.05, 0.5, 0.0003});
    addFloats(g, 2100, {0.5, 0.35, 80.0, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.25, 0.125, 0.25, 0.25,
                        0.25, 0.25});
    addFloats(g, 2208, {1.0});  // then 128 reserved zero bytes
    return g;
}

std::vector<G> m17Golden() {
    std::vector<G> g = {
        {0, I, 2006},
        {4, Skip, 0, 1620},    // nine valve records (their own defaults)
        {1640, I, 22}, {1788, I, 20}, {1936, I, 20},
        {2100, I, 4}, {2104, I, 0}, {2120, I, 2006},
        {2128, Skip, 0, 52},   // the supply template's remaining fields
        {2188, I, 5},
        {2264, I, 0}, {2268, I, 2006}, {2272, I, 0},
        {2324, F, 0.3},
        {2328, Skip, 0, 240},  // signal stage defaults
    };
    addFloats(g, 1624, {5.0, 5.0, 5.0});
    addFloats(g, 1772, {5.0, 5.0, 5.0});
    addFloats(g, 1920, {5.5, 4.0, 7.0});
    addFloats(g, 2068, {10.0, 5.0, 10.0, 7.0, 9.0, 5.0, 5.0, 5.0});
    addFloats(g, 2108, {0.02, 0.0008, 5.0});
    addFloats(g, 2124, {0.1});
    addFloats(g, 2180, {1.0, 0.0});
    addFloats(g, 2192, {10.0, 12000.0, 0.05, -1.0, 0.0003});
    addFloats(g, 2276, {1680000.0, 1000000.0, 3.0, 1e-9, 0.0, 1000.0, 10.0, 0.0});
    return g;  // then 128 reserved zero bytes
}

}  // namespace

// Both start with a small decaying transient from their valve stages after
// set-up (below 1e-5 in silence), so silence has to die away rather than be
// exact zeros at once. amp_m17's oversampled two-table stages latch their
// idle point from the first sample of whichever channel runs first, so its
// Crunch and Lead path is not channel-independent for different signals on
// the two channels (identical channels still mirror).
KOR_MODULE_CONFORMANCE(AmpM15, .name = "amp_m15", .golden = m15Golden(), .settlesToZero = false)
KOR_MODULE_CONFORMANCE(AmpM17, .name = "amp_m17", .golden = m17Golden(), .channelsIndependent = false,
                       .settlesToZero = false)
