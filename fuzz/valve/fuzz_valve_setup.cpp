// Random settings records (as a damaged preset may hold them) and rates into
// every valve stage instance; the stages must stay finite and in bounds.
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
        for (size_t i = 0; i + 4 <= size && i < 256; i += 4) {
            float x;
            std::memcpy(&x, data + i, 4);
            const T y = st.tick(static_cast<T>(x), static_cast<int>(i / 4));
            if (!std::isfinite(static_cast<double>(y))) __builtin_trap();
        }
    }
}

template <typename Stage>
void twoTable(const korcTubeSettings& record, float rate) {
    Stage st;
    korcTubeSettings s = record;
    st.setup(rate, &s);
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
    twoTable<korcTube3<double, 1>>(record, rate);
    twoTable<korcTube3<float, 0>>(record, rate);
    return 0;
}
