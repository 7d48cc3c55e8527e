// Small helpers shared by the valve stage tests.
#pragma once
#include <cmath>

namespace tubetest {

constexpr double kPi = 3.14159265358979323846;

inline double db(double ratioValue) { return 20.0 * std::log10(ratioValue); }

// True when a value is subnormal.
inline bool isSubnormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }
inline bool isSubnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

}  // namespace tubetest
