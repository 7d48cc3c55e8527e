// Interchange with sox: sox reads what we write and we read what sox writes,
// sample for sample, for 16/24/32-bit PCM and 32/64-bit float, RIFF/WAVE and
// Wave64. Skipped when sox is not installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "mmTestUtil.h"
#include "primitives/kormmFileHandling/korDitherSamples.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"

using namespace mmtest;

namespace {

struct Format {
    int tag;
    int bits;
    korSampleFormat code;
    const char* soxEncoding;
};
const Format kFormats[] = {
    {1, 16, KOR_SAMPLE_INT16, "-e signed -b 16"},  {1, 24, KOR_SAMPLE_INT24, "-e signed -b 24"},
    {1, 32, KOR_SAMPLE_INT32, "-e signed -b 32"},  {3, 32, KOR_SAMPLE_FLOAT32, "-e float -b 32"},
    {3, 64, KOR_SAMPLE_FLOAT64, "-e float -b 64"},
};

// sox holds samples as 32-bit integers: float samples on a 2^-23 grid inside
// [-1, 1) pass through it unchanged, so they can be compared exactly.
std::vector<uint8_t> testSamples(const Format& f, int frames, int channels, uint32_t seed) {
    if (f.tag == 1) return noiseBytes(static_cast<size_t>(frames) * channels * (f.bits / 8), seed);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> d(-(1 << 23), (1 << 23) - 1);
    const size_t n = static_cast<size_t>(frames) * channels;
    std::vector<uint8_t> v(n * (f.bits / 8));
    for (size_t i = 0; i < n; ++i) {
        const double x = d(rng) / 8388608.0;
        if (f.bits == 32) {
            const float y = static_cast<float>(x);
            std::memcpy(&v[4 * i], &y, 4);
        } else {
            std::memcpy(&v[8 * i], &x, 8);
        }
    }
    return v;
}

std::string capture(const std::string& command) {
    std::string out;
    std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// kSoxW64FloatNote: sox (14.4) scales IEEE float samples of Wave64 files by
// 2^31 both when it writes and when it reads them, so float files are
// exchanged with it as RIFF/WAVE only; Wave64 float is covered by the round
// trips of the reader's own tests.

std::string quote(const std::string& s) { return "'" + s + "'"; }

}  // namespace

class SoxInterchange : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveSox()) GTEST_SKIP() << "sox is not installed";
    }
};

TEST_F(SoxInterchange, SoxReadsWhatWeWrite) {
    const int frames = 1000;
    for (const Format& f : kFormats) {
        for (int kind : {KORMM_KIND_RIFF, KORMM_KIND_WAVE64}) {
            if (kind == KORMM_KIND_WAVE64 && f.tag == 3) continue;  // see kSoxW64FloatNote
            for (int channels : {1, 2}) {
                const std::string what = std::string(f.soxEncoding) + " kind " + std::to_string(kind) + " ch " +
                                         std::to_string(channels);
                const std::string path = tempDir() + (kind == KORMM_KIND_RIFF ? "/ours.wav" : "/ours.w64");
                const std::string raw = tempDir() + "/sox.raw";
                const auto data = testSamples(f, frames, channels, 77 + f.bits);
                {
                    kormmFileHandling w(path, kind, true);
                    ASSERT_TRUE(w.writeSampleWave(data.data(), frames, channels, 96000, f.tag, f.bits)) << what;
                }
                EXPECT_EQ(capture("sox --i -r " + quote(path)), "96000") << what;
                EXPECT_EQ(capture("sox --i -c " + quote(path)), std::to_string(channels)) << what;
                EXPECT_EQ(capture("sox --i -s " + quote(path)), std::to_string(frames)) << what;
                ASSERT_EQ(run("sox -V1 -D " + quote(path) + " -t raw " + std::string(f.soxEncoding) + " " + quote(raw)),
                          0)
                    << what;
                EXPECT_EQ(readFile(raw), data) << what;
            }
        }
    }
}

TEST_F(SoxInterchange, WeReadWhatSoxWrites) {
    const int frames = 1000;
    for (const Format& f : kFormats) {
        // sox's plain "wav" type writes the extensible format above 16 bits,
        // which this reader refuses; its "wavpcm" type writes the plain one.
        for (const char* type : {"wavpcm", "w64"}) {
            if (std::strcmp(type, "w64") == 0 && f.tag == 3) continue;  // see kSoxW64FloatNote
            for (int channels : {1, 2}) {
                const std::string what = std::string(f.soxEncoding) + " " + type + " ch " + std::to_string(channels);
                const std::string raw = tempDir() + "/in.raw";
                const std::string path = tempDir() + "/sox." + type;
                const auto data = testSamples(f, frames, channels, 991 + f.bits);
                writeFile(raw, data);
                ASSERT_EQ(run("sox -V1 -D -t raw -r 44100 -c " + std::to_string(channels) + " " + f.soxEncoding + " " +
                              quote(raw) + " -t " + type + " " + quote(path)),
                          0)
                    << what;
                kormmFileHandling r(path, KORMM_KIND_RIFF, false);
                ASSERT_TRUE(r.isOpen()) << what;
                EXPECT_EQ(r.getChannelCount(), channels) << what;
                EXPECT_EQ(r.getSampleRate(), 44100) << what;
                EXPECT_EQ(r.getFrameCount(), frames) << what;
                int n = 0;
                std::unique_ptr<float[]> p(r.readSamples(1000000, n, KORMM_CHUNK_DATA));
                ASSERT_NE(p, nullptr) << what;
                ASSERT_EQ(n, frames) << what;
                std::vector<float> want(static_cast<size_t>(frames) * channels);
                korDitherSamples c(f.code, KOR_SAMPLE_FLOAT32);
                c.convert(data.data(), want.data(), frames, channels);
                EXPECT_EQ(std::memcmp(p.get(), want.data(), want.size() * sizeof(float)), 0) << what;
            }
        }
    }
}

// Unsigned 8-bit: every byte value reads as sox reads it (0x80, digital
// silence, as 0).
TEST_F(SoxInterchange, EightBitReadsAsSoxReadsIt) {
    const std::string raw = tempDir() + "/u8.raw";
    const std::string path = tempDir() + "/u8.wav";
    const std::string soxFloats = tempDir() + "/u8.f32";
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i) bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    writeFile(raw, bytes);
    ASSERT_EQ(run("sox -V1 -D -t raw -r 44100 -c 1 -e unsigned -b 8 " + quote(raw) + " -t wavpcm " + quote(path)), 0);
    ASSERT_EQ(run("sox -V1 -D " + quote(path) + " -t raw -e float -b 32 " + quote(soxFloats)), 0);
    kormmFileHandling r(path, KORMM_KIND_RIFF, false);
    ASSERT_TRUE(r.isOpen());
    int n = 0;
    std::unique_ptr<float[]> p(r.readSamples(1000000, n, KORMM_CHUNK_DATA));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(n, 256);
    const auto want = readFile(soxFloats);
    ASSERT_EQ(want.size(), 256 * sizeof(float));
    for (int i = 0; i < 256; ++i) {
        float w;
        std::memcpy(&w, &want[static_cast<size_t>(i) * 4], 4);
        EXPECT_EQ(p[i], w) << "byte " << i;
    }
    EXPECT_EQ(p[128], 0.0f);
}
