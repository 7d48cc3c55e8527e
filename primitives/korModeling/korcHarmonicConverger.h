// Harmonic converger: four filter sections, a level, a drive pair and an
// output-transformer model that the holding module prepares from its stored
// record. It has no per-sample step of its own.
//
// Instances: <double,1> and <float,0>.
#pragma once
#include <cstddef>

#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcTransformer.h"

// The holder's stored record: four 32-bit floats.
struct korcHarmonicConvergerSettings {
    float frequency = 0.0f;    // low-pass corner, Hz
    float q = 0.0f;            // low-pass Q
    float levelDb = 0.0f;      // level in dB; the lowest float means silent
    float driveAmount = 0.0f;  // drive before the factor 15
};
static_assert(sizeof(korcHarmonicConvergerSettings) == 16, "korcHarmonicConvergerSettings is a stored record");

template <typename T, int B>
class korcHarmonicConverger {
public:
    korcHarmonicConverger();
    virtual ~korcHarmonicConverger();
    korcHarmonicConverger(const korcHarmonicConverger&) = delete;
    korcHarmonicConverger& operator=(const korcHarmonicConverger&) = delete;

    // Writes the defaults 6500 Hz, Q 0.7, -5 dB, drive 1.
    void defaultFilterSettings(korcHarmonicConvergerSettings& record);
    // Writes the first six fields of a transformer record (the rest stays).
    static void defaultTransformerSettings(float matchingCoefficient, korcTransformerSettings& record);
    // Redesigns every part from the record at the sample rate (allocates the
    // transformer's table: not for the audio thread).
    void prepare(T sampleRate, const korcHarmonicConvergerSettings& record);

    // ---- members, in declaration order ----
    korcGenfilter<T, B> lowPass{1, T(44100)};
    korcGenfilter<T, B> highPass1{1, T(44100)};
    korcGenfilter<T, B> highPass2{1, T(44100)};
    korcGenfilter<T, B> highPass3{1, T(44100)};
    T levelFactor = 0;
    T drive = 0;
    T inverseDrive = 0;
    korcTransformer<T, B> transformer;
};

extern template class korcHarmonicConverger<double, 1>;
extern template class korcHarmonicConverger<float, 0>;
