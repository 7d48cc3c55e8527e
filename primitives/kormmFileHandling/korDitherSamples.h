// Sample format conversion through 32-bit float.
//
// Twenty interleaved sample formats (odd codes little-endian, every even code
// from 4 to 20 the big-endian twin of the code below it) convert to each other
// by way of 32-bit float, in blocks, through a small fixed scratch on the
// stack: a conversion of any length allocates nothing.
#pragma once
#include <cstdint>

typedef int32_t korSampleFormat;

enum : int32_t {
    KOR_SAMPLE_UINT8 = 1,              // unsigned 8-bit, zero at 128 (0x80 is digital silence)
    KOR_SAMPLE_INT8 = 2,               // signed 8-bit
    KOR_SAMPLE_INT16 = 3,
    KOR_SAMPLE_INT16_BE = 4,
    KOR_SAMPLE_INT20 = 5,              // 20-bit in 3 bytes, converted as 24-bit
    KOR_SAMPLE_INT20_BE = 6,
    KOR_SAMPLE_INT22 = 7,              // 22-bit in 3 bytes, converted as 24-bit
    KOR_SAMPLE_INT22_BE = 8,
    KOR_SAMPLE_INT24 = 9,
    KOR_SAMPLE_INT24_BE = 10,
    KOR_SAMPLE_INT32 = 11,
    KOR_SAMPLE_INT32_BE = 12,
    KOR_SAMPLE_FLOAT32 = 13,           // full scale 1.0: the hub format
    KOR_SAMPLE_FLOAT32_BE = 14,
    KOR_SAMPLE_FLOAT32_24BIT = 15,     // float holding 24-bit-range values
    KOR_SAMPLE_FLOAT32_24BIT_BE = 16,
    KOR_SAMPLE_FLOAT32_16BIT = 17,     // float holding 16-bit-range values
    KOR_SAMPLE_FLOAT32_16BIT_BE = 18,
    KOR_SAMPLE_FLOAT64 = 19,
    KOR_SAMPLE_FLOAT64_BE = 20,
};

// Channels whose quantisation error the 8- and 16-bit targets carry from one
// call to the next; a conversion never takes more channels than this.
#define KOR_DITHER_MAX_CHANNELS 256

class korDitherSamples {
public:
    korDitherSamples(korSampleFormat sourceFormat, korSampleFormat targetFormat);
    virtual ~korDitherSamples();

    // Converts frames x channels samples from source to destination (no
    // overlap, except that a same-format call may pass one buffer as both).
    // 1 on success, 0 when a block cannot be converted (unknown code on either
    // side, or more channels than KOR_DITHER_MAX_CHANNELS); blocks before the
    // failing one stay written. The source bytes are never modified.
    int32_t convert(const void* source, void* destination, int32_t frames, int32_t channels);
    int32_t convertBlocks(const void* source, void* destination, int32_t frames, int32_t channels);

    // Source samples in native (little-endian) order to floats: 1, or 0 for a
    // source code outside 1-20.
    int32_t toFloat(const void* source, float* destination, int32_t frames, int32_t channels);
    // Floats to target samples in native order: false for a target without a
    // from-float step. 8- and 16-bit targets use first-order error feedback.
    bool fromFloat(const float* source, void* destination, int32_t frames, int32_t channels);

    // 1, 2, 3, 4 or 8; 1 for an unknown code.
    static int32_t bytesPerSample(korSampleFormat format);
    static bool isKnownFormat(korSampleFormat format) { return format >= 1 && format <= 20; }
    // Reverses the bytes of every sample in place when the code is big-endian.
    static void swapIfBigEndian(void* buffer, korSampleFormat format, int32_t frames, int32_t channels);
    static void swapBytes(void* buffer, korSampleFormat format, int32_t frames, int32_t channels);

    // The loops run in a version for the processor's features (AVX2) when it
    // has them; the values are the same as the baseline version's. Tests turn
    // the processor-specific versions off to compare.
    static void allowVectorPaths(bool allow);
    static bool usesVectorPaths();

    korSampleFormat m_iSourceFormat;
    korSampleFormat m_iTargetFormat;
};
