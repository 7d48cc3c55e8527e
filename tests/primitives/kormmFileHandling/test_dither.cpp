// Sample format conversion: scaling of every source format, the integer
// targets with their limits and error feedback, byte order and blocking.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "primitives/kormmFileHandling/korDitherSamples.h"

namespace {

// The output starts at -99, a value none of the expected results contain, so a sample the
// converter leaves unwritten shows up as a mismatch. The size check is an EXPECT, so the buffer is
// returned even when convert fails.
std::vector<float> toFloats(korSampleFormat format, const std::vector<uint8_t>& bytes, int frames, int channels) {
    std::vector<float> out(static_cast<size_t>(frames) * channels, -99.0f);
    korDitherSamples c(format, KOR_SAMPLE_FLOAT32);
    EXPECT_EQ(c.convert(bytes.data(), out.data(), frames, channels), 1);
    return out;
}

// Copies the values in the host's own byte order, so the results suit the codes without _BE on a
// little-endian machine. The big-endian cases spell out their bytes instead.
template <typename V>
std::vector<uint8_t> bytesOf(std::initializer_list<V> values) {
    std::vector<uint8_t> b(values.size() * sizeof(V));
    size_t i = 0;
    for (V v : values) std::memcpy(&b[sizeof(V) * i++], &v, sizeof(V));
    return b;
}

}  // namespace

TEST(korDitherSamples, SizesOfEveryCode) {
    // The index is the format code: 1 and 2 take one byte, 3 and 4 two, 5 to 10 three, 11 to 18
    // four, 19 and 20 eight. Entry 0 is no valid source or target, yet it still reports 1.
    const int expected[21] = {1, 1, 1, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 8, 8};
    for (int code = 0; code <= 20; ++code) EXPECT_EQ(korDitherSamples::bytesPerSample(code), expected[code]) << code;
    // Codes outside the table, on either side, also report 1, so a size of 1 does not prove that a
    // code is known. It is convert that rejects them.
    EXPECT_EQ(korDitherSamples::bytesPerSample(21), 1);
    EXPECT_EQ(korDitherSamples::bytesPerSample(-3), 1);
}

TEST(korDitherSamples, SourceScalings) {
    // The number of wanted values is also the frame count passed on, as these cases are mono;
    // bytes must hold at least that many samples.
    struct Case {
        korSampleFormat format;
        std::vector<uint8_t> bytes;
        std::vector<float> want;
    };
    // 8-bit values divide by 128, so 255 gives (255 - 128) / 128 = 0.9921875. Wider integers are
    // scaled as if left-aligned in 32 bits and divided by 32767 * 65536 = 2147418112. That makes
    // 32767 exactly 1.0 and lets -32768 fall slightly below -1.0, so code using these floats must
    // not assume a range of [-1, 1].
    const std::vector<Case> cases = {
        {KOR_SAMPLE_UINT8, {128, 129, 255, 0, 127}, {0.0f, 0.0078125f, 0.9921875f, -1.0f, -0.0078125f}},
        {KOR_SAMPLE_INT8, {0x80, 0x7F}, {-1.0f, 0.9921875f}},
        {KOR_SAMPLE_INT16, bytesOf<int16_t>({-32768, 32767, 0}), {-1.000030517578125f, 1.0f, 0.0f}},
        {KOR_SAMPLE_INT16_BE, {0x12, 0x34}, {static_cast<float>(0x1234 / 32767.0)}},
        {KOR_SAMPLE_INT24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}, {-1.000030517578125f,
                                                                  static_cast<float>(0x7FFFFF00 / 2147418112.0)}},
        {KOR_SAMPLE_INT20, {0x00, 0x00, 0x80}, {-1.000030517578125f}},
        {KOR_SAMPLE_INT24_BE, {0x80, 0x00, 0x00}, {-1.000030517578125f}},
        {KOR_SAMPLE_INT32, bytesOf<int32_t>({2147418112, -2147418112}), {1.0f, -1.0f}},
        {KOR_SAMPLE_INT32_BE, {0x7F, 0xFF, 0x00, 0x00}, {1.0f}},
        {KOR_SAMPLE_FLOAT32_BE, {0x3F, 0x80, 0x00, 0x00}, {1.0f}},
        {KOR_SAMPLE_FLOAT32_24BIT, bytesOf<float>({8388608.0f, -4194304.0f}), {1.0f, -0.5f}},
        {KOR_SAMPLE_FLOAT32_16BIT, bytesOf<float>({32767.0f}), {1.0f}},
        {KOR_SAMPLE_FLOAT64, bytesOf<double>({0.25, -1.0 / 3.0}), {0.25f, static_cast<float>(-1.0 / 3.0)}},
        {KOR_SAMPLE_FLOAT64_BE, {0x3F, 0xD0, 0, 0, 0, 0, 0, 0}, {0.25f}},
    };
    for (const Case& c : cases) {
        // Byte swapping done in place on the caller's buffer would still give correct floats;
        // comparing with this copy is what reveals it.
        const std::vector<uint8_t> before = c.bytes;
        const auto got = toFloats(c.format, c.bytes, static_cast<int>(c.want.size()), 1);
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(got[i], c.want[i]) << "format " << c.format << " #" << i;
        EXPECT_EQ(c.bytes, before) << "source bytes changed, format " << c.format;
    }
}

TEST(korDitherSamples, IntegerTargetsAndErrorFeedback) {
    // 32-bit and 24-bit: limited to 0.99 of full scale.
    std::vector<float> in = {1.0f, 5.0f, -1.0f};
    std::vector<int32_t> w32(3);
    korDitherSamples to32(KOR_SAMPLE_FLOAT32, KOR_SAMPLE_INT32);
    ASSERT_EQ(to32.convert(in.data(), w32.data(), 3, 1), 1);
    // The product is about 2125943951, truncated toward zero by the cast, so the negative limit is
    // exactly -top. The 24-bit target keeps the upper three bytes: 2125943951 / 256 gives 8304468
    // = 0x7EB754, stored low byte first as 54 B7 7E.
    const int32_t top = static_cast<int32_t>(static_cast<double>(0.99f) * 2147418112.0);
    EXPECT_EQ(w32, (std::vector<int32_t>{top, top, -top}));
    uint8_t w24[3];
    korDitherSamples to24(KOR_SAMPLE_FLOAT32, KOR_SAMPLE_INT24);
    ASSERT_EQ(to24.convert(in.data(), w24, 1, 1), 1);
    EXPECT_EQ(std::vector<uint8_t>(w24, w24 + 3), (std::vector<uint8_t>{0x54, 0xB7, 0x7E}));

    // The error is carried per channel through state shared by every
    // converter; each check below uses channels no earlier check touched.
    // 16-bit: 1.0 writes 32766 and carries 1.0 into channel 0's next sample,
    // also across converter objects; channel 1 keeps its own error.
    float a[2] = {1.0f, 0.0f};
    int16_t out[2];
    {
        // This block has to run before the next one, which depends on the error it leaves behind
        // in channel 0.
        korDitherSamples to16(KOR_SAMPLE_FLOAT32, KOR_SAMPLE_INT16);
        to16.convert(a, out, 1, 2);
        EXPECT_EQ(out[0], 32766);
        EXPECT_EQ(out[1], 0);
    }
    {
        korDitherSamples other(KOR_SAMPLE_FLOAT32, KOR_SAMPLE_INT16);
        // Half of one 16-bit step: scaled by 32767 it is 0.5, which alone would truncate to 0. A
        // result of 1 therefore proves that the carried error was added.
        float half[2] = {0.5f / 32767.0f, 0.0f};
        other.convert(half, out, 1, 2);
        EXPECT_EQ(out[0], 1);  // 0.5 + carried 1.0 = 1.5 -> 1
        EXPECT_EQ(out[1], 0);
    }
    // Unsigned 8-bit: 0.0 writes 128, digital silence (channel 2).
    korDitherSamples toU8(KOR_SAMPLE_FLOAT32, KOR_SAMPLE_UINT8);
    // Channels 0 and 1 may still hold error from the 16-bit conversions above, so their outputs
    // are not compared.
    float z3[3] = {0.0f, 0.0f, 0.0f};
    uint8_t b3[3];
    toU8.convert(z3, b3, 1, 3);
    EXPECT_EQ(b3[2], 128);
    // Signed 8-bit: -1.0 writes -127, never -128, and the missing -1.0 comes
    // with the next sample (channel 3).
    korDitherSamples toS8(KOR_SAMPLE_FLOAT32, KOR_SAMPLE_INT8);
    // Two frames of four channels: index 3 is channel 3 in the first frame and index 7 the same
    // channel in the second. The input at index 7 is 0.0, so the -1 written there comes purely
    // from the carried error.
    float m[8] = {0, 0, 0, -1.0f, 0, 0, 0, 0.0f};
    int8_t s8[8];
    toS8.convert(m, s8, 2, 4);
    EXPECT_EQ(s8[3], -127);
    EXPECT_EQ(s8[7], -1);
    // NaN never reaches an integer conversion.
    float nan[1] = {std::nanf("")};
    EXPECT_EQ(to32.convert(nan, w32.data(), 1, 1), 1);
    EXPECT_EQ(w32[0], 0);
}

TEST(korDitherSamples, BlocksByteOrderAndSameFormat) {
    // 300 stereo 64-bit frames: blocks of the scratch, each sample correct.
    const int frames = 300;
    std::vector<double> src(frames * 2);
    // Most of these doubles have no exact float equivalent, so the comparison below also pins the
    // rounding to that of a plain cast.
    for (size_t i = 0; i < src.size(); ++i) src[i] = std::sin(0.01 * static_cast<double>(i));
    std::vector<float> dst(src.size());
    korDitherSamples c(KOR_SAMPLE_FLOAT64, KOR_SAMPLE_FLOAT32);
    ASSERT_EQ(c.convert(src.data(), dst.data(), frames, 2), 1);
    for (size_t i = 0; i < src.size(); ++i) ASSERT_EQ(dst[i], static_cast<float>(src[i])) << i;
    // Many channels of 64-bit samples shrink the block and still convert.
    std::vector<double> wide(5 * 200, 0.5);
    std::vector<float> wideOut(wide.size());
    ASSERT_EQ(c.convert(wide.data(), wideOut.data(), 5, 200), 1);
    for (float v : wideOut) ASSERT_EQ(v, 0.5f);
    // One channel more than the limit is refused with 0, the same result as for an unknown format
    // code.
    EXPECT_EQ(c.convert(wide.data(), wideOut.data(), 1, KOR_DITHER_MAX_CHANNELS + 1), 0);

    // Float to big-endian targets and back again.
    std::vector<float> f = {0.5f, -0.25f, 1.0f};
    std::vector<uint8_t> be(12);
    korDitherSamples toBE(KOR_SAMPLE_FLOAT32, KOR_SAMPLE_FLOAT32_BE);
    ASSERT_EQ(toBE.convert(f.data(), be.data(), 3, 1), 1);
    // 0.5f is 0x3F000000, so the high byte 3F must come first. Reading all three values back
    // unchanged also shows that float targets are not limited to 0.99 as the integer ones are.
    EXPECT_EQ(be[0], 0x3F);
    EXPECT_EQ(be[1], 0x00);
    EXPECT_EQ(toFloats(KOR_SAMPLE_FLOAT32_BE, be, 3, 1), f);
    std::vector<uint8_t> be16(4);
    korDitherSamples to16BE(KOR_SAMPLE_FLOAT32, KOR_SAMPLE_INT16_BE);
    float q[2] = {0.0f, 0.0f};
    // Only the return value is checked: with error state shared between converters, the bytes
    // written for 0.0 need not be zero.
    ASSERT_EQ(to16BE.convert(q, be16.data(), 2, 1), 1);

    // Same format: a plain copy, no swap; same buffer left alone; 0 frames.
    std::vector<uint8_t> s = {0x12, 0x34, 0x56, 0x78};
    std::vector<uint8_t> d(4, 0);
    korDitherSamples same(KOR_SAMPLE_INT16_BE, KOR_SAMPLE_INT16_BE);
    EXPECT_EQ(same.convert(s.data(), d.data(), 2, 1), 1);
    EXPECT_EQ(d, s);
    // Source and destination may be the same pointer when the formats match; the contents must
    // survive.
    EXPECT_EQ(same.convert(s.data(), s.data(), 2, 1), 1);
    EXPECT_EQ(s, (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78}));
    std::vector<float> untouched(2, 7.0f);
    // Zero frames count as success and write nothing, which the 7.0 filler confirms.
    EXPECT_EQ(c.convert(src.data(), untouched.data(), 0, 2), 1);
    EXPECT_EQ(untouched[0], 7.0f);

    // Unknown codes fail instead of delivering undefined samples.
    korDitherSamples badSource(33, KOR_SAMPLE_FLOAT32);
    korDitherSamples badTarget(KOR_SAMPLE_FLOAT32, 0);
    EXPECT_EQ(badSource.convert(s.data(), untouched.data(), 1, 1), 0);
    EXPECT_EQ(badTarget.convert(f.data(), d.data(), 1, 1), 0);
}

TEST(korDitherSamples, ProcessorSpecificVersionsMatchTheBaseline) {
    // Random bytes, odd count so that vector remainders are exercised too.
    std::vector<uint8_t> src(8 * 1001);
    uint32_t x = 12345;
    for (auto& b : src) {
        // The unsigned arithmetic wraps by definition, so every run produces the same bytes. The
        // top byte of the state is the one used.
        x = x * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(x >> 24);
    }
    for (korSampleFormat code = 1; code <= 20; ++code) {
        std::vector<float> fast(1001), base(1001);
        korDitherSamples c(code, KOR_SAMPLE_FLOAT32);
        // The switch is static and affects every converter, so it is set again before each of the
        // two conversions.
        korDitherSamples::allowVectorPaths(true);
        ASSERT_EQ(c.toFloat(src.data(), fast.data(), 1001, 1), 1);
        korDitherSamples::allowVectorPaths(false);
        ASSERT_EQ(c.toFloat(src.data(), base.data(), 1001, 1), 1);
        // Random bytes read as floating point can be NaN, which never compares equal to itself;
        // comparing memory also covers those results.
        EXPECT_EQ(std::memcmp(fast.data(), base.data(), fast.size() * sizeof(float)), 0) << "format " << code;
    }
    // Later conversions in this process would stay on the baseline version without this reset.
    korDitherSamples::allowVectorPaths(true);
    // Reported after the loop because without vector paths the comparison has only set the
    // baseline against itself.
    if (!korDitherSamples::usesVectorPaths()) GTEST_SKIP() << "this processor runs the baseline version only";
}
