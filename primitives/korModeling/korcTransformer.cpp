// Output transformer: record and preparation.
#include "primitives/korModeling/korcTransformer.h"

#include <cmath>
#include <cstring>

#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korLog.h"

int32_t korcTransformerSettings::setDefaults(int32_t matchingValue, korcTransformerSettings* out) {
    if (out) {
        out->matching = matchingValue;
        out->primaryHighPass = 10.0f;
        out->secondaryLowPass = 12000.0f;
        out->directContribution = 0.05f;
        out->matchingCoefficient = -1.0f;
        out->fluxLeakage = 0.0003f;
    }
    return matchingValue;
}

void korcTransformerSettings::store(void* out) const {
    uint8_t* b = static_cast<uint8_t*>(out);
    korPutLE<int32_t>(b, matching);
    korPutLE<float>(b + 4, primaryHighPass);
    korPutLE<float>(b + 8, secondaryLowPass);
    korPutLE<float>(b + 12, directContribution);
    korPutLE<float>(b + 16, matchingCoefficient);
    korPutLE<float>(b + 20, fluxLeakage);
    std::memcpy(b + 24, reserved, sizeof reserved);
}

bool korcTransformerSettings::load(const void* in, size_t size) {
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    matching = korGetLE<int32_t>(b);
    primaryHighPass = korGetLE<float>(b + 4);
    secondaryLowPass = korGetLE<float>(b + 8);
    directContribution = korGetLE<float>(b + 12);
    matchingCoefficient = korGetLE<float>(b + 16);
    fluxLeakage = korGetLE<float>(b + 20);
    std::memcpy(reserved, b + 24, sizeof reserved);
    return true;
}

template <typename T, int B>
T korcTransformer<T, B>::transfer(T x) {
    return static_cast<T>(std::atan(static_cast<double>(x * drive))) * outputScale;
}

template <typename T, int B>
void korcTransformer<T, B>::prepare(T rate, const korcTransformerSettings* settings, bool times20,
                                    float weight) {
    korcTransformerSettings zero;
    const korcTransformerSettings& s = settings ? *settings : zero;
    supplyWeight = static_cast<T>(weight);

    // A zero or NaN leakage means the standard 0.0003. A damaged record's
    // leakage below 0 would make the core integrator grow without bound, one
    // above 1 would make its factor NaN: held to 0..1 the same way.
    float c = std::isnan(s.fluxLeakage) ? 0.0f : sanitizeSample(s.fluxLeakage);
    if (!(c > 0.0f)) c = 0.0003f;
    if (c > 1.0f) c = 1.0f;
    coreIntegrator.setup(rate, T(10), T(20000));
    coreIntegrator.leak = static_cast<T>(std::pow(1.0 - static_cast<double>(c), 44100.0 / static_cast<double>(rate)));
    fluxScale = coreIntegrator.leak * coreIntegrator.inverseRateRatio;

    primaryFilter.setHighPass(rate, static_cast<T>(sanitizeSample(s.primaryHighPass)), T(0.5));
    secondaryFilter.setLowPass(rate, static_cast<T>(sanitizeSample(s.secondaryLowPass)), T(1.5));
    bBypass = (s.matching == 0);

    // A NaN coefficient selects the matching integer.
    const float m = std::isnan(s.matchingCoefficient) ? -1.0f : sanitizeSample(s.matchingCoefficient);
    double y;
    if (m > 0.0f) {
        KOR_LOG(KOR_LOG_VERBOSE, "Using new matching coefficient");
        y = 9000.0 * std::exp(6.0 * (static_cast<double>(m) - 0.5));
    } else {
        KOR_LOG(KOR_LOG_VERBOSE, "Using old matching integer");
        y = 3000.0 * static_cast<double>(s.matching);
    }
    if (times20) y *= 20.0;
    // A scale beyond what the sample type holds would turn the table into
    // NaN: it is held to a large finite value.
    const double yMax = std::is_same_v<T, float> ? 1e30 : 1e200;
    if (!(std::fabs(y) <= yMax)) y = std::copysign(yMax, std::isnan(y) ? 1.0 : y);
    outputScale = static_cast<T>(y);
    drive = (outputScale == T(0)) ? T(1) : T(1) / outputScale;

    // On a failed allocation the table stays empty and reads 0.
    coreTable.build(T(0), T(8) * outputScale, *this, false, 0);

    lowCutFilter.setHighPass(rate, T(20), T(0.5));
    // The direct share is a small fraction (0.05 by default); a damaged
    // record's 1e37 would overflow the single-precision sections, so it is
    // held to +-100.
    const float direct = sanitizeSample(s.directContribution);
    directContribution = static_cast<T>(direct > 100.0f ? 100.0f : (direct < -100.0f ? -100.0f : direct));
}

template class korcTransformer<double, 1>;
template class korcTransformer<float, 0>;
