/*
 * Lets zero and ordinary values through unchanged and tests NaN, infinity and denormal in turn, so
 * one call makes at most one repair.
 */
#include "primitives/korCrackers/korCrackers.h"

#include <cmath>

#include "primitives/sessionlog/korLog.h"

namespace {
const char* const kSource = "primitives/korCrackers";
}

float korCheckNumber(float value) {
    // Zero leaves first, and negative zero keeps its sign.
    if (value == 0.0f) return value;
    if (std::isnan(value)) {
        korLogPrintf(kSource, 476, KOR_LOG_BUG, "Number was NAN");
        return 0.5f;
    }
    if (std::isinf(value)) {
        korLogPrintf(kSource, 467, KOR_LOG_BUG, "Number was not finite");
        return 0.5f;
    }
    if (std::fpclassify(value) == FP_SUBNORMAL) {
        korLogPrintf(kSource, 458, KOR_LOG_BUG, "Number was denormal");
        return 0.0f;
    }
    return value;
}
