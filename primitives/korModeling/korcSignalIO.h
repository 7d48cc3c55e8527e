// Signal input and output stage of the amplifier modules: the nominal input
// level and up to three shaping sections on the way in, up to three on the
// way out, configured by a stored settings record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"

// One band of the stage: a filter settings record and reserved bytes.
struct korcSignalIOBand {
    korcFilterSettings filter;
    uint8_t reserved[16] = {};
};
static_assert(sizeof(korcSignalIOBand) == 36, "korcSignalIOBand is a stored record");

// Stored layout (244 bytes, little-endian):
//   0   float32 level       nominal input level (linear)
//   4   6 x 36  bands        0..2 shape the input, 3..5 the output
//   220 6 x int32 enabled    KOR_TRUE switches a band on
struct korcSignalIOSettings {
    float level = 0.0f;
    korcSignalIOBand bands[6];
    int32_t enabled[6] = {};

    static constexpr size_t kStoredSize = 244;
    // Writes the stored form (kStoredSize bytes).
    void store(void* out) const;
    // Reads the stored form; false (record unchanged) when fewer than
    // kStoredSize bytes are given.
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcSignalIOSettings) == 244, "korcSignalIOSettings is a stored record");

class Ux_korcSignalIO {
public:
    virtual bool setSettings(const korcSignalIOSettings* settings) = 0;

protected:
    ~Ux_korcSignalIO() = default;
};

template <typename T, int B>
class korcSignalIO : public Ux_korcSignalIO {
public:
    korcSignalIO() = default;
    virtual ~korcSignalIO() = default;

    // The factory defaults: every band off, level -20 dB.
    static void getDefaultSettings(korcSignalIOSettings& out);

    // Stores the sample rate and applies the record.
    void prepare(T rate, const korcSignalIOSettings* settings);
    // Applies a record (sanitised) to the live stage. The result has no meaning.
    bool setSettings(const korcSignalIOSettings* settings) override;

    // Whether no output band is on: tickOutput then gives its input.
    bool outputFlat() const { return !outputEnabled[0] && !outputEnabled[1] && !outputEnabled[2]; }

    inline T tickInput(T x, int c) {
        T y = x * level;
        for (int i = 0; i < 3; ++i) {
            if (inputEnabled[i]) y = inputBank[i].tickBiquad(y, c);
        }
        return y;
    }
    inline T tickOutput(T x, int c) {
        T y = x;
        for (int i = 0; i < 3; ++i) {
            if (outputEnabled[i]) y = outputBank[i].tickBiquad(y, c);
        }
        return y;
    }

    // ---- members, in declaration order ----
    T level = T(0);
    korcGenfilter<T, B> inputBank[3];
    korcGenfilter<T, B> outputBank[3];
    bool inputEnabled[3] = {false, false, false};
    bool outputEnabled[3] = {false, false, false};
    T sampleRate = T(44100);
};

extern template class korcSignalIO<double, 1>;
extern template class korcSignalIO<float, 0>;
