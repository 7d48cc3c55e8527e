/*
 * Keeps the settings record of a clipping stage and turns it into a sampled curve. setStruct
 * cleans the parameters, has the table build sample transfer through this object, then optionally
 * smooths the entries in a scratch buffer and copies them back. lookupSymmetric reads only that
 * table and its edge slopes.
 */
#include "primitives/korModeling/korcDiode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "primitives/sessionlog/korBytes.h"

namespace {

struct DiodeKind {
    float threshold;
    float hardness;
};

const DiodeKind kKinds[11] = {
    {0.48f, 25.0f}, {0.07f, 25.0f}, {2.8f, 10.0f}, {0.1f, 2.5f}, {0.8f, 0.1f}, {0.4f, 0.02f},
    {0.8f, 0.4f},   {1.6f, 25.0f},  {0.5f, 2.5f},  {0.5f, 10.0f}, {1.6f, 25.0f},
};

}  // namespace

void korcDiodeSettings::setDefaults(int32_t kind, korcDiodeSettings* record) {
    if (!record) return;
    record->normalise = 0;
    record->diodeKind = kind;
    if (kind >= 1 && kind <= 11) {
        record->threshold = kKinds[kind - 1].threshold;
        record->hardness = kKinds[kind - 1].hardness;
    }
}

void korcDiodeSettings::store(void* out) const {
    uint8_t* b = static_cast<uint8_t*>(out);
    korPutLE<float>(b, threshold);
    korPutLE<float>(b + 4, hardness);
    korPutLE<int32_t>(b + 8, normalise);
    korPutLE<int32_t>(b + 12, diodeKind);
    for (int i = 0; i < 16; ++i) korPutLE<int32_t>(b + 16 + 4 * i, reserved[i]);
}

bool korcDiodeSettings::load(const void* in, size_t size) {
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    threshold = korGetLE<float>(b);
    hardness = korGetLE<float>(b + 4);
    normalise = korGetLE<int32_t>(b + 8);
    diodeKind = korGetLE<int32_t>(b + 12);
    for (int i = 0; i < 16; ++i) reserved[i] = korGetLE<int32_t>(b + 16 + 4 * i);
    return true;
}

// Above the knee the slope is 1 / (1 + (x - threshold) * hardness), so it starts at 1 and joins
// the identity without a corner. With threshold 0.48 and hardness 25, x = 1.48 gives 0.48 + ln(26)
// / 25, about 0.61.
template <typename T, int B>
T korcDiode<T, B>::transfer(T x) {
    const double a = static_cast<double>(threshold);
    const double v = static_cast<double>(x);
    if (v <= a) return x;
    return static_cast<T>(a + std::log(1.0 + (v - a) * static_cast<double>(hardness)) *
                                  static_cast<double>(invHardness));
}

template <typename T, int B>
void korcDiode<T, B>::setStruct(T /*sampleRate*/, const korcDiodeSettings& record, bool smooth) {
    std::memcpy(static_cast<void*>(&settings), &record, sizeof settings);
    hardness = static_cast<T>(sanitizeSample(record.hardness));
    // At hardness 0 the logarithm in transfer is 0, and a factor of 1 avoids multiplying it by
    // infinity.
    invHardness = (hardness == T(0) || std::isnan(hardness)) ? T(1) : T(1) / hardness;
    threshold = static_cast<T>(sanitizeSample(record.threshold));
    inputRange = T(30);
    const bool normalise = record.normalise == KOR_TRUE;
    if (!transferTable.build(T(0), inputRange, *this, normalise, 0)) return;
    if (!smooth) return;

    constexpr int N = 8192;
    constexpr int W = 10;
    T* t = transferTable.table[0];
    if (!smoothScratch.template grow<T>(N)) return;
    T* s = smoothScratch.template data<T>();
    // The window shrinks to stay centred at the low end: j = 3 averages entries 0 to 6, and entry
    // 0 keeps its value.
    for (int j = 0; j < N - 1; ++j) {
        const int h = std::min(j, W);
        const int top = std::min(j + h, N - 1);
        T sum = T(0);
        for (int i = j - h; i <= top; ++i) sum += t[i];
        s[j] = sum / static_cast<T>(top - (j - h) + 1);
    }
    // From entry 8182 up a centred window no longer fits, so the last ten entries continue the
    // step s[8181] - s[8180] in a straight line.
    const T d = s[N - 1 - W] - s[N - 2 - W];
    for (int m = N - W; m < N; ++m) s[m] = s[m - 1] + d;
    std::copy(s, s + N, t);
    // The slopes must follow the smoothed entries, or lookupSymmetric would bend at the table
    // ends.
    transferTable.slopeHigh = t[N - 1] - t[N - 2];
    transferTable.slopeLow = t[1] - t[0];
}

template class korcDiode<double, 1>;
template class korcDiode<float, 0>;
