// Diode clipping stage: an odd-symmetric curve that is the identity up to a
// threshold and bends over logarithmically above it, sampled at set-up into
// an 8192-entry table over the input magnitudes 0..30 and read per sample at
// |x| with the sign restored.
//
// Instances: <double,1> and <float,0>.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcAutoLut.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcLutTransferFunction.h"

// Settings of one diode stage. Stored layout: 80 bytes, little-endian.
struct korcDiodeSettings {
    float threshold = 0.0f;    // knee: the curve is the identity up to here
    float hardness = 0.0f;     // compression above the knee; 0 = hard limit
    int32_t normalise = 0;     // KOR_TRUE: last table entry scaled to 10
    int32_t diodeKind = 0;     // the kind whose defaults were written
    int32_t reserved[16] = {};  // not read by the stage, kept with the record

    static constexpr size_t kStoredSize = 80;
    // Kinds 1..11 write threshold and hardness; every kind writes normalise
    // 0 and diodeKind; other kinds leave threshold and hardness alone.
    static void setDefaults(int32_t kind, korcDiodeSettings* record);
    void store(void* out) const;
    // False (record unchanged) when fewer than kStoredSize bytes are given.
    bool load(const void* in, size_t size);
};
static_assert(sizeof(korcDiodeSettings) == 80, "korcDiodeSettings is a stored record");

template <typename T, int B>
class korcDiode : public korcLutTransferFunction<T, B> {
public:
    using Table = korcAutoLut<8192, 1, T, B>;

    korcDiode() = default;
    virtual ~korcDiode() = default;
    korcDiode(const korcDiode&) = delete;
    korcDiode& operator=(const korcDiode&) = delete;

    // The curve at x (evaluated in double precision); used by the table build.
    T transfer(T x) override;

    // Applies a record and rebuilds the table. Only the first call allocates
    // (the table and the smoothing scratch): later ones, from a setter on
    // the audio thread too, rebuild in place. The sample rate is not used
    // by the curve. Threshold and
    // hardness pass sanitizeSample: subnormal 0, infinite or NaN 0.5.
    void setStruct(T sampleRate, const korcDiodeSettings& record, bool smooth);

    // Odd-symmetric table read; the channel is not used. Returns 0 before the
    // first setStruct.
    inline T lookupSymmetric(T x, int32_t /*channel*/) const {
        const T* t = transferTable.table[0];
        if (!t) return T(0);
        const T sign = x < T(0) ? T(-1) : T(1);
        const T a = (sign * x - transferTable.lo) * transferTable.invStep;
        T v;
        if (a < T(0)) {
            v = t[0] + a * transferTable.slopeLow;
        } else if (a < T(8191)) {
            const int i = static_cast<int>(a);
            const T f = a - static_cast<T>(i);
            v = (T(1) - f) * t[i] + f * t[i + 1];
        } else {
            // At or beyond the last entry, or NaN: straight on, no index.
            v = t[8191] + (a - T(8191)) * transferTable.slopeHigh;
        }
        return sign * v;
    }

    // ---- members, in declaration order ----
    korcDiodeSettings settings;
    Table transferTable;
    T hardness = 0;
    T invHardness = 1;
    T threshold = 0;
    T inputRange = 1;
    korAlignedBuffer smoothScratch;  // the smoothed table before it is copied back
};

extern template class korcDiode<double, 1>;
extern template class korcDiode<float, 0>;
