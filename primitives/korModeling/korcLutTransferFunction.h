// The curve interface through which a look-up table samples a memoryless
// transfer curve, and the level conversions the valve code shares.
#pragma once
#include <cmath>

template <typename T, int B>
class korcLutTransferFunction {
public:
    // The curve value at input x. Only called while a table is being built.
    virtual T transfer(T x) = 0;

protected:
    korcLutTransferFunction() = default;
    korcLutTransferFunction(const korcLutTransferFunction&) = default;
    korcLutTransferFunction& operator=(const korcLutTransferFunction&) = default;
    ~korcLutTransferFunction() = default;
};

// The lowest float stands for "no level at all".
inline constexpr float korcNoLevelDb = -3.4028235e38f;

// dB to a linear factor with the system's divisor 8.656 (not 20 / ln 10):
// +6 dB gives 2.00003. The no-level value gives 0.
inline float dbToLinear(float levelDb) {
    if (levelDb == korcNoLevelDb) return 0.0f;
    return static_cast<float>(std::exp(static_cast<double>(levelDb) / static_cast<double>(8.656f)));
}

// A factor to dB, 8.656 ln x computed as ln x * 4.328 * 2; the no-level value
// for a level that is not above 0 (NaN included).
inline float linearToDb(float level) {
    if (!(level > 0.0f)) return korcNoLevelDb;
    return static_cast<float>(std::log(static_cast<double>(level)) * static_cast<double>(4.328f) * 2.0);
}
