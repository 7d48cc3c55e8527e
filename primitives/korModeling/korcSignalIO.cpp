// Signal input and output stage: defaults, record layout and set-up.
#include "primitives/korModeling/korcSignalIO.h"

#include <cmath>
#include <cstring>

#include "primitives/sessionlog/korBytes.h"

void korcSignalIOSettings::store(void* out) const {
    uint8_t* b = static_cast<uint8_t*>(out);
    korPutLE<float>(b, level);
    for (int i = 0; i < 6; ++i) {
        uint8_t* band = b + 4 + 36 * i;
        bands[i].filter.store(band);
        std::memcpy(band + 20, bands[i].reserved, 16);
    }
    for (int i = 0; i < 6; ++i) korPutLE<int32_t>(b + 220 + 4 * i, enabled[i]);
}

bool korcSignalIOSettings::load(const void* in, size_t size) {
    if (!in || size < kStoredSize) return false;
    const uint8_t* b = static_cast<const uint8_t*>(in);
    level = korGetLE<float>(b);
    for (int i = 0; i < 6; ++i) {
        const uint8_t* band = b + 4 + 36 * i;
        bands[i].filter.load(band, 20);
        std::memcpy(bands[i].reserved, band + 20, 16);
    }
    for (int i = 0; i < 6; ++i) enabled[i] = korGetLE<int32_t>(b + 220 + 4 * i);
    return true;
}

template <typename T, int B>
void korcSignalIO<T, B>::getDefaultSettings(korcSignalIOSettings& out) {
    struct Row {
        float hz, q;
        int32_t kind;
    };
    static const Row rows[6] = {{160.0f, 0.5f, 2}, {550.0f, 0.4f, 1},  {4250.0f, 0.5f, 3},
                                {50.0f, 0.5f, 2},  {750.0f, 0.4f, 1}, {4250.0f, 0.5f, 3}};
    out.level = static_cast<float>(std::exp(-20.0 / static_cast<double>(8.656f)));
    for (int i = 0; i < 6; ++i) {
        korcFilterSettings& f = out.bands[i].filter;
        f.frequency = rows[i].hz;
        f.gain = 0.0f;
        f.Q = rows[i].q;
        f.levelDb = 0.0f;
        f.kind = rows[i].kind;
        out.enabled[i] = 0;
    }
}

template <typename T, int B>
void korcSignalIO<T, B>::prepare(T rate, const korcSignalIOSettings* settings) {
    sampleRate = rate;
    setSettings(settings);
}

template <typename T, int B>
bool korcSignalIO<T, B>::setSettings(const korcSignalIOSettings* settings) {
    if (!settings) return false;
    level = static_cast<T>(sanitizeSample(settings->level));
    for (int i = 0; i < 3; ++i) {
        inputBank[i].sampleRate = sampleRate;
        inputBank[i].setStruct(settings->bands[i].filter);
        outputBank[i].sampleRate = sampleRate;
        outputBank[i].setStruct(settings->bands[i + 3].filter);
        inputEnabled[i] = (settings->enabled[i] == KOR_TRUE);
        outputEnabled[i] = (settings->enabled[i + 3] == KOR_TRUE);
    }
    return true;
}

template class korcSignalIO<double, 1>;
template class korcSignalIO<float, 0>;
