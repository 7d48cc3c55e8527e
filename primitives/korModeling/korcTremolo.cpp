// Tremolo: record and preparation.
#include "primitives/korModeling/korcTremolo.h"

#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/sessionlog/korBytes.h"

// Writes 40 bytes at fixed little-endian offsets, so out needs room for them; load reads the same
// offsets, and the two must change together.
void korcTremoloSettings::store(void* out) const {
    uint8_t* b = static_cast<uint8_t*>(out);
    korPutLE<float>(b, speedHz);
    korPutLE<float>(b + 4, depth);
    korPutLE<float>(b + 8, speedUp);
    korPutLE<float>(b + 12, speedDown);
    korPutLE<float>(b + 16, reserved4);
    korPutLE<int32_t>(b + 20, valveMode);
    for (int i = 0; i < 4; ++i) korPutLE<float>(b + 24 + 4 * i, reserved[i]);
}

bool korcTremoloSettings::load(const void* in, size_t size) {
    // Tested before any field is assigned, so a null or short record leaves the settings as they
    // were.
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    speedHz = korGetLE<float>(b);
    depth = korGetLE<float>(b + 4);
    speedUp = korGetLE<float>(b + 8);
    speedDown = korGetLE<float>(b + 12);
    reserved4 = korGetLE<float>(b + 16);
    valveMode = korGetLE<int32_t>(b + 20);
    for (int i = 0; i < 4; ++i) reserved[i] = korGetLE<float>(b + 24 + 4 * i);
    return true;
}

template <typename T, int B>
void korcTremolo<T, B>::prepare(T rateHz, const korcTremoloSettings& record) {
    sampleRate = rateHz;
    mainPhase[0] = mainPhase[1] = T(0);
    referencePhase[0] = referencePhase[1] = T(0);
    settings = record;
    windowLow = T(64);
    windowHigh = T(192);
    channelCount = 0;

    outputFilter.setHighPass(rateHz, T(15), T(0.5));

    korcTubeSettings tube;
    korcTubeSettings::setDefaults(1, &tube);
    tube.couplingFrequency = 60.0f;
    tube.dynamicBiasAmount = 0.0f;
    tube.clipLimit = 10.0f;
    tube.cathodeResistor = 1.0f;
    tube.cathodeCapacitor = 25.0f;
    tube.gridResistor = 5.0f;
    tube.unbypassedCathode = KOR_TRUE;
    tube.normaliseGain = KOR_TRUE;
    // Copied before either setup call, so both stages are handed equal values in separate records.
    korcTubeSettings tube2 = tube;
    stage1.setup(static_cast<float>(rateHz), &tube);
    stage2.setup(static_cast<float>(rateHz), &tube2);

    // Phase advance per sample at 256 units a cycle: 5 Hz at 48000 gives 5 * 256 / 48000, about
    // 0.027.
    rate = static_cast<T>(sanitizeSample(settings.speedHz)) * T(256) / rateHz;
    gainTable.setShape(T(1), T(0));
    const T depthFactor = static_cast<T>(sanitizeSample(settings.depth)) * static_cast<T>(0.1f);
    // Remaps in place what setShape left, so it must follow that call: 1 stays 1 and -1 becomes 1
    // - depthFactor, which is 0.5 at depth 5.
    for (T& s : gainTable.table) s = T(1) - depthFactor * (T(1) - (s + T(1)) * T(0.5));
    speedUpFactor = static_cast<T>(sanitizeSample(settings.speedUp)) + static_cast<T>(1.1f);
    speedDownFactor = static_cast<T>(sanitizeSample(settings.speedDown)) + static_cast<T>(1.1f);
    // Any value other than KOR_TRUE, even a nonzero one, leaves the mode off.
    valveModeOn = (settings.valveMode == KOR_TRUE);
}

// The template body is local to this source, so another sample type needs its own line here to
// link.
template void korcTremolo<double, 1>::prepare(double, const korcTremoloSettings&);
template void korcTremolo<float, 0>::prepare(float, const korcTremoloSettings&);
