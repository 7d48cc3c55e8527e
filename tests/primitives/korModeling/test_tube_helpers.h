// Small helpers shared by the valve stage tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <memory>

#include "primitives/korModeling/korcTubeSettings.h"

namespace tubetest {

constexpr double kPi = 3.14159265358979323846;

inline double db(double ratioValue) { return 20.0 * std::log10(ratioValue); }

// True when a value is subnormal.
inline bool isSubnormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }
inline bool isSubnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

// A stage of a valve type as its set-up builds it at `rate`, its noise
// seeded.
template <typename Stage>
std::unique_ptr<Stage> setUpStage(int32_t valve, float rate = 44100.0f) {
    auto st = std::make_unique<Stage>();
    st->seedRandom(3);
    korcTubeSettings s;
    st->defaultSettings(valve, &s);
    st->setup(rate, &s);
    return st;
}

}  // namespace tubetest
