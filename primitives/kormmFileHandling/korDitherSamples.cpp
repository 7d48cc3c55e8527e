/*
 * Converts interleaved audio between sample formats, with native 32-bit float as the middle step.
 * convert copies when both formats are equal; otherwise convertBlocks takes small blocks through
 * stack scratch: swap big-endian input, toFloat, fromFloat, swap big-endian output. toFloat and
 * fromFloat therefore work in native byte order only. The converter object holds just its two
 * formats; the error carried by the 8- and 16-bit targets and the switch for the vector path are
 * shared by the whole process.
 */
#include "primitives/kormmFileHandling/korDitherSamples.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

namespace {

// Frames per block and the scratch of one block, on the caller's stack. The raw
// area holds a block of stereo 64-bit samples; wider frames shrink the block.
constexpr int32_t kBlockFrames = 128;
constexpr int32_t kRawBytes = 2048;
// Also the upper limit on channels: with more than 256 not even one frame fits, and convertBlocks
// answers 0.
constexpr int32_t kFloatSamples = 256;

// Quantisation error carried per channel by the 8- and 16-bit targets, shared
// by every converter of the process. Relaxed atomics: converters on two threads
// at once interleave their errors but never tear a value.
std::atomic<float> s_fErrorState[KOR_DITHER_MAX_CHANNELS];

// Copied with memcpy because p may be unaligned; reading through a cast pointer would break
// alignment and aliasing rules.
template <typename V>
inline V loadNative(const uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V>
inline void storeNative(uint8_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

// Error feedback towards a small integer format: y = v * scale + offset + e,
// limited, truncated toward zero; the whole difference is carried on.
template <typename Out>
void errorFeedback(const float* source, uint8_t* destination, int32_t frames, int32_t channels,
                   float scale, float offset, float lower, float upper) {
    // Taking one channel at a time lets the error live in a local and touch the shared atomic only
    // at the start and end of a block. For int8 a steady 0.005 is 0.64 steps: the sums 0.64, 1.28,
    // 0.92 and 1.56 give 0, 1, 0, 1 and carry 0.56 on, so the average follows the input instead of
    // staying 0.
    for (int32_t c = 0; c < channels; ++c) {
        // Channels past the table have no stored error: they start each block from 0 but still
        // feed back within it.
        const bool bKept = c < KOR_DITHER_MAX_CHANNELS;
        float e = bKept ? s_fErrorState[c].load(std::memory_order_relaxed) : 0.0f;
        for (int32_t k = 0; k < frames; ++k) {
            const size_t i = static_cast<size_t>(k) * channels + c;
            float v = source[i];
            // A NaN would pass through y into the carried error, so it is replaced before the sum.
            if (std::isnan(v)) v = 0.0f;
            const float y = v * scale + offset + e;
            float w;
            // Limiting has to come before the cast, since converting a float outside the range of
            // Out is undefined.
            if (y > upper)
                w = upper;
            else if (y < lower)
                w = lower;
            else
                w = std::trunc(y);
            storeNative<Out>(destination + i * sizeof(Out), static_cast<Out>(w));
            e = y - w;
            if (!std::isfinite(e)) e = 0.0f;  // an infinite input must not stick
        }
        if (bKept) s_fErrorState[c].store(e, std::memory_order_relaxed);
    }
}

// v limited to +-0.99 and scaled to the 32-bit range, truncated toward zero.
inline int32_t toInt32Range(float v) {
    // clamp lets a NaN through, and casting one to an integer is undefined, so it is caught first.
    if (std::isnan(v)) return 0;
    const float kLimit = 0.99f;
    v = std::clamp(v, -kLimit, kLimit);
    // 1.0 is limited to 0.99 and gives about 2.126e9, below the int32 maximum of 2147483647. The
    // product is formed in double because a float cannot hold 31 significant bits.
    return static_cast<int32_t>(static_cast<double>(v) * 2147418112.0);
}

// The conversion loops of toFloat, compiled once for the baseline processor and
// once more for processors with AVX2, where the compiler vectorises them. Both
// compute exactly the same values: no step is reassociated or contracted.
#if defined(__GNUC__)
#define KOR_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define KOR_ALWAYS_INLINE inline
#endif

// Inlining is forced so that the loops are compiled with the caller's target options; a real call
// from toFloatAvx2 would end up in baseline code. Big-endian formats share the native cases,
// because their bytes must have been swapped before.
KOR_ALWAYS_INLINE void toFloatLoops(korSampleFormat format, const uint8_t* p, float* destination, size_t n) {
    switch (format) {
        case KOR_SAMPLE_UINT8:
            // 0 becomes -1.0, 128 becomes 0.0 and 255 becomes 0.9921875.
            for (size_t i = 0; i < n; ++i) destination[i] = (static_cast<float>(p[i]) - 128.0f) * 0.0078125f;
            break;
        case KOR_SAMPLE_INT8:
            for (size_t i = 0; i < n; ++i)
                destination[i] = static_cast<float>(static_cast<int8_t>(p[i])) * 0.0078125f;
            break;
        case KOR_SAMPLE_INT16:
        case KOR_SAMPLE_INT16_BE:
            for (size_t i = 0; i < n; ++i)
                destination[i] = static_cast<float>(loadNative<int16_t>(p + 2 * i) / 32767.0);
            break;
        case KOR_SAMPLE_INT20:
        case KOR_SAMPLE_INT20_BE:
        case KOR_SAMPLE_INT22:
        case KOR_SAMPLE_INT22_BE:
        case KOR_SAMPLE_INT24:
        case KOR_SAMPLE_INT24_BE:
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* s = p + 3 * i;
                // The three bytes go to the top of the word, which puts the sample's sign bit at
                // bit 31 with no separate sign extension. FF FF FF becomes 0xFFFFFF00, or -256, a
                // tiny negative value. The shifts are done unsigned so that they cannot overflow a
                // signed int.
                const uint32_t u = (static_cast<uint32_t>(s[0]) << 8) | (static_cast<uint32_t>(s[1]) << 16) |
                                   (static_cast<uint32_t>(s[2]) << 24);
                destination[i] = static_cast<float>(static_cast<int32_t>(u) / 2147418112.0);
            }
            break;
        case KOR_SAMPLE_INT32:
        case KOR_SAMPLE_INT32_BE:
            for (size_t i = 0; i < n; ++i)
                destination[i] = static_cast<float>(loadNative<int32_t>(p + 4 * i) / 2147418112.0);
            break;
        case KOR_SAMPLE_FLOAT32:
        case KOR_SAMPLE_FLOAT32_BE:
            std::memcpy(destination, p, n * sizeof(float));
            break;
        case KOR_SAMPLE_FLOAT32_24BIT:
        case KOR_SAMPLE_FLOAT32_24BIT_BE:
            // The factor is 1 / 8388608, the inverse of the scale in fromFloat.
            for (size_t i = 0; i < n; ++i) destination[i] = loadNative<float>(p + 4 * i) * 1.1920928955078125e-07f;
            break;
        case KOR_SAMPLE_FLOAT32_16BIT:
        case KOR_SAMPLE_FLOAT32_16BIT_BE:
            for (size_t i = 0; i < n; ++i)
                destination[i] = static_cast<float>(loadNative<float>(p + 4 * i) / 32767.0);
            break;
        case KOR_SAMPLE_FLOAT64:
        case KOR_SAMPLE_FLOAT64_BE:
            for (size_t i = 0; i < n; ++i) destination[i] = static_cast<float>(loadNative<double>(p + 8 * i));
            break;
        // Leaves the destination unwritten, so toFloat turns unknown formats away before it comes
        // here.
        default:
            break;
    }
}

void toFloatGeneric(korSampleFormat format, const uint8_t* p, float* destination, size_t n) {
    toFloatLoops(format, p, destination, n);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define KOR_DITHER_AVX2 1
#if defined(__clang__)
#define KOR_DITHER_VECTORISE __attribute__((target("avx2")))
#else
#define KOR_DITHER_VECTORISE __attribute__((target("avx2"), optimize("tree-vectorize", "vect-cost-model=dynamic")))
#endif
// May run only after haveAvx2 has said yes; on a processor without AVX2 its instructions would end
// the process.
KOR_DITHER_VECTORISE void toFloatAvx2(korSampleFormat format, const uint8_t* p, float* destination,
                                                  size_t n) {
    toFloatLoops(format, p, destination, n);
}
#endif

// Relaxed order is enough: the flag guards no other data, and both paths give the same values.
std::atomic<bool> s_bVectorAllowed{true};

bool haveAvx2() {
#ifdef KOR_DITHER_AVX2
    // The processor is asked once; later calls read the stored answer.
    static const bool bHave = __builtin_cpu_supports("avx2");
    return bHave;
#else
    return false;
#endif
}

}  // namespace

korDitherSamples::korDitherSamples(korSampleFormat sourceFormat, korSampleFormat targetFormat)
    : m_iSourceFormat(sourceFormat), m_iTargetFormat(targetFormat) {}

korDitherSamples::~korDitherSamples() = default;

// Works on the numeric values of the enum, so renumbering the formats breaks it. An unknown format
// counts as 1 byte, which is also the width convert uses when both formats are the same unknown
// one.
int32_t korDitherSamples::bytesPerSample(korSampleFormat format) {
    if (format >= 1 && format <= 2) return 1;
    if (format >= 3 && format <= 4) return 2;
    if (format >= 5 && format <= 10) return 3;
    if (format >= 11 && format <= 18) return 4;
    if (format >= 19 && format <= 20) return 8;
    return 1;
}

void korDitherSamples::swapIfBigEndian(void* buffer, korSampleFormat format, int32_t frames,
                                       int32_t channels) {
    // Odd format numbers are native and return here. Even ones go on to swapBytes, where format 2,
    // being one byte wide, is left alone.
    if (format & 1) return;
    swapBytes(buffer, format, frames, channels);
}

void korDitherSamples::swapBytes(void* buffer, korSampleFormat format, int32_t frames, int32_t channels) {
    const int32_t iSize = bytesPerSample(format);
    if (iSize == 1 || frames <= 0 || channels <= 0) return;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    // Reversing is its own inverse, so one routine serves reading and writing: 01 02 03 becomes 03
    // 02 01, and a second pass restores it.
    for (size_t i = 0; i < n; ++i, p += iSize) std::reverse(p, p + iSize);
}

int32_t korDitherSamples::convert(const void* source, void* destination, int32_t frames, int32_t channels) {
    if (m_iSourceFormat == m_iTargetFormat) {
        if (destination != source && frames > 0 && channels > 0) {
            const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels) *
                             static_cast<size_t>(bytesPerSample(m_iSourceFormat));
            // memmove, because the two buffers may overlap.
            std::memmove(destination, source, n);
        }
        return 1;
    }
    return convertBlocks(source, destination, frames, channels);
}

// Answers 1 when there is nothing to convert, even for unknown formats, and 0 for an unknown
// format or too many channels. Each block is read into scratch before its output is written, so
// converting in place works when target samples are no wider than source samples; wider ones would
// overwrite input not yet read.
int32_t korDitherSamples::convertBlocks(const void* source, void* destination, int32_t frames,
                                        int32_t channels) {
    if (frames < 1 || channels < 1) return 1;
    if (!isKnownFormat(m_iSourceFormat) || !isKnownFormat(m_iTargetFormat)) return 0;
    const int32_t iSourceFrame = bytesPerSample(m_iSourceFormat) * channels;
    const int32_t iTargetFrame = bytesPerSample(m_iTargetFormat) * channels;
    // Frames per block: 128, fewer when a frame is too wide for the scratch.
    const int32_t iBlock = std::min({kBlockFrames, kRawBytes / iSourceFrame, kFloatSamples / channels});
    if (iBlock < 1) return 0;

    alignas(16) uint8_t raw[kRawBytes];
    alignas(16) float floats[kFloatSamples];
    const uint8_t* pSource = static_cast<const uint8_t*>(source);
    uint8_t* pDestination = static_cast<uint8_t*>(destination);
    int32_t iLeft = frames;
    while (iLeft > 0) {
        // The last block may be short: 300 stereo frames go as 128, 128 and 44.
        const int32_t n = std::min(iBlock, iLeft);
        const size_t iSourceBytes = static_cast<size_t>(n) * iSourceFrame;
        if (m_iSourceFormat == KOR_SAMPLE_FLOAT32) {
            std::memcpy(floats, pSource, iSourceBytes);
        } else {
            std::memcpy(raw, pSource, iSourceBytes);
            // The swap works on the scratch copy, so the caller's source stays unchanged, and it
            // must come before toFloat.
            swapIfBigEndian(raw, m_iSourceFormat, n, channels);
            toFloat(raw, floats, n, channels);
        }
        if (m_iTargetFormat == KOR_SAMPLE_FLOAT32) {
            std::memcpy(pDestination, floats, static_cast<size_t>(n) * channels * sizeof(float));
        } else {
            if (!fromFloat(floats, pDestination, n, channels)) return 0;
            // The samples were stored in native order just above and are turned round in place.
            swapIfBigEndian(pDestination, m_iTargetFormat, n, channels);
        }
        pSource += iSourceBytes;
        pDestination += static_cast<size_t>(n) * iTargetFrame;
        iLeft -= n;
    }
    return 1;
}

// Does not swap bytes: a caller with big-endian data must call swapIfBigEndian first, as
// convertBlocks does. Answers 0 only for an unknown source format.
int32_t korDitherSamples::toFloat(const void* source, float* destination, int32_t frames, int32_t channels) {
    if (!isKnownFormat(m_iSourceFormat)) return 0;
    if (frames <= 0 || channels <= 0) return 1;
    const uint8_t* p = static_cast<const uint8_t*>(source);
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
#ifdef KOR_DITHER_AVX2
    if (usesVectorPaths()) {
        toFloatAvx2(m_iSourceFormat, p, destination, n);
        return 1;
    }
#endif
    toFloatGeneric(m_iSourceFormat, p, destination, n);
    return 1;
}

// Applies to every converter in the process, not to one object.
void korDitherSamples::allowVectorPaths(bool allow) { s_bVectorAllowed.store(allow, std::memory_order_relaxed); }

bool korDitherSamples::usesVectorPaths() { return s_bVectorAllowed.load(std::memory_order_relaxed) && haveAvx2(); }

// Writes native byte order, so big-endian targets need swapIfBigEndian afterwards. Only the 8- and
// 16-bit targets use error feedback; the other formats are converted sample by sample with no
// state.
bool korDitherSamples::fromFloat(const float* source, void* destination, int32_t frames, int32_t channels) {
    if (!isKnownFormat(m_iTargetFormat)) return false;
    if (frames <= 0 || channels <= 0) return true;
    uint8_t* p = static_cast<uint8_t*>(destination);
    const size_t n = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    switch (m_iTargetFormat) {
        case KOR_SAMPLE_UINT8:
            // The offset puts silence at 128: -1.0 gives 0, and 1.0 gives 256, which is limited to
            // 255.
            errorFeedback<uint8_t>(source, p, frames, channels, 128.0f, 128.0f, 0.0f, 255.0f);
            break;
        case KOR_SAMPLE_INT8:
            errorFeedback<int8_t>(source, p, frames, channels, 128.0f, 0.0f, -127.0f, 127.0f);
            break;
        case KOR_SAMPLE_INT16:
        case KOR_SAMPLE_INT16_BE:
            errorFeedback<int16_t>(source, p, frames, channels, 32767.0f, 0.0f, -32766.0f, 32766.0f);
            break;
        case KOR_SAMPLE_INT20:
        case KOR_SAMPLE_INT20_BE:
        case KOR_SAMPLE_INT22:
        case KOR_SAMPLE_INT22_BE:
        case KOR_SAMPLE_INT24:
        case KOR_SAMPLE_INT24_BE:
            for (size_t i = 0; i < n; ++i) {
                // Mirrors the unpacking in toFloatLoops and drops the lowest 8 bits. 0.5 gives
                // 0x3FFF8000, stored as 80 FF 3F, and reads back as exactly 0.5. Unsigned shifts
                // keep the bytes of negative values well defined.
                const uint32_t w = static_cast<uint32_t>(toInt32Range(source[i]));
                p[3 * i] = static_cast<uint8_t>(w >> 8);
                p[3 * i + 1] = static_cast<uint8_t>(w >> 16);
                p[3 * i + 2] = static_cast<uint8_t>(w >> 24);
            }
            break;
        case KOR_SAMPLE_INT32:
        case KOR_SAMPLE_INT32_BE:
            for (size_t i = 0; i < n; ++i) storeNative<int32_t>(p + 4 * i, toInt32Range(source[i]));
            break;
        case KOR_SAMPLE_FLOAT32:
        case KOR_SAMPLE_FLOAT32_BE:
            std::memcpy(p, source, n * sizeof(float));
            break;
        case KOR_SAMPLE_FLOAT32_24BIT:
        case KOR_SAMPLE_FLOAT32_24BIT_BE:
            // Float targets are scaled but not limited: 0.5 becomes 4194304.0, and values beyond
            // 1.0 keep their overshoot.
            for (size_t i = 0; i < n; ++i) storeNative<float>(p + 4 * i, source[i] * 8388608.0f);
            break;
        case KOR_SAMPLE_FLOAT32_16BIT:
        case KOR_SAMPLE_FLOAT32_16BIT_BE:
            for (size_t i = 0; i < n; ++i) storeNative<float>(p + 4 * i, source[i] * 32767.0f);
            break;
        case KOR_SAMPLE_FLOAT64:
        case KOR_SAMPLE_FLOAT64_BE:
            for (size_t i = 0; i < n; ++i) storeNative<double>(p + 8 * i, static_cast<double>(source[i]));
            break;
        default:
            return false;
    }
    return true;
}
