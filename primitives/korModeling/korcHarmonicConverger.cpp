/*
 * Turns a stored record into the filter designs, linear level and drive pair that the holder runs,
 * and writes default values into such records. The two default writers touch only the record
 * passed in; nothing takes effect until prepare() runs on a record at a given sample rate.
 * Preparing redesigns the filters but does not clear their signal state.
 */
#include "primitives/korModeling/korcHarmonicConverger.h"

#include <cmath>

template <typename T, int B>
korcHarmonicConverger<T, B>::korcHarmonicConverger() = default;

template <typename T, int B>
korcHarmonicConverger<T, B>::~korcHarmonicConverger() = default;

template <typename T, int B>
void korcHarmonicConverger<T, B>::defaultFilterSettings(korcHarmonicConvergerSettings& record) {
    record.frequency = 6500.0f;
    record.q = 0.7f;
    record.levelDb = -5.0f;
    record.driveAmount = 1.0f;
}

template <typename T, int B>
void korcHarmonicConverger<T, B>::defaultTransformerSettings(float matchingCoefficient,
                                                             korcTransformerSettings& record) {
    record.matching = -1;
    record.primaryHighPass = 10.0f;
    record.secondaryLowPass = 12000.0f;
    record.directContribution = 0.05f;
    record.matchingCoefficient = matchingCoefficient;
    record.fluxLeakage = 0.0003f;
}

template <typename T, int B>
void korcHarmonicConverger<T, B>::prepare(T sampleRate, const korcHarmonicConvergerSettings& record) {
    // Subnormal values become 0 and infinite ones 0.5; a NaN is kept here and
    // given its own meaning below (top corner, floored Q, no level, least drive).
    const auto repair = [](float v) { return std::isnan(v) ? v : sanitizeSample(v); };
    const float frequency = repair(record.frequency);
    const float q = repair(record.q);
    const float levelDb = repair(record.levelDb);
    const float driveAmount = repair(record.driveAmount);

    const T corner = std::isnan(frequency) ? T(0.49) * sampleRate : static_cast<T>(frequency);
    lowPass.setLowPass(sampleRate, corner, std::isnan(q) ? static_cast<T>(0.05f) : static_cast<T>(q));
    // The exact compare works because the silent value is finite and passes the repair unchanged.
    // Otherwise -5 dB gives exp(-5 / 8.656), about 0.561.
    if (levelDb == korcNoLevelDb || std::isnan(levelDb)) {
        levelFactor = T(0);
    } else {
        levelFactor = static_cast<T>(std::exp(static_cast<double>(levelDb) / static_cast<double>(8.656f)));
    }
    highPass1.setHighPass(sampleRate, T(400), T(0.5));
    highPass2.setHighPass(sampleRate, T(400), T(0.5));
    highPass3.setHighPass(sampleRate, T(100), T(0.5));

    // A NaN fails this comparison too, so it takes the floor: d = 0.1 gives drive 1.5 and inverse
    // 0.667. The floor also keeps the division below away from zero.
    const T d = (driveAmount >= 0.1f) ? static_cast<T>(driveAmount) : static_cast<T>(0.1f);
    drive = T(15) * d;
    inverseDrive = T(1) / (T(15) * d);

    // Built locally, so nothing from the caller's record reaches the transformer.
    korcTransformerSettings own{};
    own.matching = 3;
    transformer.prepare(sampleRate, &own, false, 0.0f);
}

template class korcHarmonicConverger<double, 1>;
template class korcHarmonicConverger<float, 0>;
