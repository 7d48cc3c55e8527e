// Random settings records (as a damaged preset may hold them) and rates into
// every valve stage instance; the stages must stay finite and in bounds, and
// every step of a stage set up from them gives finite output.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"

namespace {

template <typename Stage>
void oneTable(const korcTubeSettings& record, float rate, const uint8_t* data, size_t size) {
    using T = decltype(Stage::gain);
    Stage st;
    // Set up, run the samples, set up again over the kept history, run again.
    for (int round = 0; round < 2; ++round) {
        korcTubeSettings s = record;
        st.setup(rate, &s);
        for (size_t i = 0; i + 4 <= size && i < 1024; i += 4) {
            float x;
            std::memcpy(&x, data + i, 4);
            const int ch = static_cast<int>((i / 4) & 1);
            const T y = st.tick(static_cast<T>(x), ch);
            const T z = st.tick(static_cast<T>(x), T(1), ch);
            if (!std::isfinite(static_cast<double>(y)) || !std::isfinite(static_cast<double>(z))) __builtin_trap();
        }
    }
}

template <typename Stage>
void twoTable(const korcTubeSettings& record, float rate, const uint8_t* data, size_t size) {
    using T = decltype(Stage::sampleRate);
    Stage st;
    korcTubeSettings s = record;
    st.setup(rate, &s);
    // Every step on the samples (and on a sine when there are none), both
    // channels: the output stays finite.
    auto finite = [](T y) {
        if (!std::isfinite(static_cast<double>(y))) __builtin_trap();
    };
    const size_t samples = size / 4 > 0 ? size / 4 : 64;
    for (size_t i = 0; i < samples && i < 256; ++i) {
        float x = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
        if (size >= 4 * (i + 1)) std::memcpy(&x, data + 4 * i, 4);
        const int ch = static_cast<int>(i & 1);
        finite(st.tick(static_cast<T>(x), T(1), ch));
        finite(st.tickOversampled(static_cast<T>(x), T(1), ch));
        finite(st.tickPushPull(static_cast<T>(x), static_cast<T>(-x), T(1), ch));
    }
    for (int k = 0; k < 2; ++k) {
        const auto* t = st.transferTables.entries(k);
        if (!t) __builtin_trap();
        for (int i = 0; i < 4096; i += 97) {
            if (!std::isfinite(static_cast<double>(t[i]))) __builtin_trap();
        }
        if (!std::isfinite(static_cast<double>(st.readTable(k, st.gridOffset[k][0])))) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < korcTubeSettings::kStoredSize + 4) return 0;
    korcTubeSettings record;
    if (!record.readFrom(data, korcTubeSettings::kStoredSize)) return 0;
    float rate;
    std::memcpy(&rate, data + korcTubeSettings::kStoredSize, 4);
    const uint8_t* rest = data + korcTubeSettings::kStoredSize + 4;
    const size_t restSize = size - korcTubeSettings::kStoredSize - 4;
    oneTable<korcTube35<double, 1>>(record, rate, rest, restSize);
    oneTable<korcTube35<float, 0>>(record, rate, rest, restSize);
    twoTable<korcTube3<double, 1>>(record, rate, rest, restSize);
    twoTable<korcTube3<float, 0>>(record, rate, rest, restSize);
    return 0;
}
