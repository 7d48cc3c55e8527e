// Output transformer model: primary high pass, leaky integration into a core
// flux, saturation Y atan(F / Y) from a table, differentiation back, a small
// direct share of the primary signal and a secondary low pass. A level
// argument lets the supply sag modulate the drive.
#pragma once

#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcDiffint.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"

// Stored layout (76 bytes, little-endian):
//   0  int32   matching              Y = 3000 x matching when the coefficient is not positive; 0 = bypass
//   4  float32 primaryHighPass       Hz
//   8  float32 secondaryLowPass      Hz
//   12 float32 directContribution    share of the primary reaching the output
//   16 float32 matchingCoefficient   0..1, 0.5 matched; above 0: Y = 9000 e^(6 (c - 0.5))
//   20 float32 fluxLeakage           flux lost per sample at 44100 Hz; 0 means 0.0003
//   24 52 bytes reserved             carried along, never read
struct korcTransformerSettings {
    int32_t matching = 0;
    float primaryHighPass = 0.0f;
    float secondaryLowPass = 0.0f;
    float directContribution = 0.0f;
    float matchingCoefficient = 0.0f;
    float fluxLeakage = 0.0f;
    uint8_t reserved[52] = {};

    static constexpr size_t kStoredSize = 76;
    // Writes the six defaults (leaves the reserved bytes) and returns matching.
    static int32_t setDefaults(int32_t matchingValue, korcTransformerSettings* out);
    void store(void* out) const;
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcTransformerSettings) == 76, "korcTransformerSettings is a stored record");

template <typename T, int B>
class korcTransformer : public korcLutTransferFunction<T, B> {
public:
    korcTransformer() = default;
    korcTransformer(const korcTransformer&) = delete;
    korcTransformer& operator=(const korcTransformer&) = delete;
    virtual ~korcTransformer() = default;

    // Y atan(x / Y), the core curve the table samples.
    T transfer(T x) override;

    // Configures everything from the record; times20 makes the core almost
    // linear; supplyWeight weighs the step's level argument.
    void prepare(T rate, const korcTransformerSettings* settings, bool times20, float supplyWeight);

    // One sample for channel 0 or 1 at supply level `level` (1 = no sag).
    // out (when given) receives the signal before the secondary low pass; it
    // is left alone in bypass.
    inline T tick(T x, int c, T level, T* out) {
        if (bBypass) return lowCutFilter.tickFirstOrder(x, c);
        const T xp = x * (T(1) - (T(1) - level) * supplyWeight);
        const T u = primaryFilter.tickFirstOrder(xp, c);
        const T flux = coreIntegrator.integrate(c, u);
        const T sign = flux > T(0) ? T(1) : T(-1);
        const T h = sign * coreTable.lookup(std::fabs(flux), 0);
        const T o = directContribution * u + coreIntegrator.differentiate(c, h);
        if (out) *out = o;
        return secondaryFilter.tickBiquad(o, c);
    }

    // ---- members, in declaration order ----
    korcAutoLut<2048, 1, T, B> coreTable;
    korcDiffint<T, B> coreIntegrator;
    korcGenfilter<T, B> lowCutFilter;
    korcGenfilter<T, B> primaryFilter;
    korcGenfilter<T, B> secondaryFilter;
    T directContribution = T(0);
    T supplyWeight = T(0);
    bool bBypass = true;
    T outputScale = T(0);
    T drive = T(1);
};

extern template class korcTransformer<double, 1>;
extern template class korcTransformer<float, 0>;
