// RIFF/WAVE and Wave64 files: byte-exact round trips of every sample format,
// the capture writer's header, scrambled files, and damaged or hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mmTestUtil.h"
#include "primitives/kormmFileHandling/korDitherSamples.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/kormmFileHandling/kormmKeyTable.h"

using namespace mmtest;

namespace {

// A format as the file states it (tag and bits of the "fmt " chunk) beside the converter code that
// the reader is expected to choose for it.
struct Format {
    int tag;
    int bits;
    korSampleFormat code;
};
// Tag 1 is integer PCM and tag 3 IEEE float. The 20-bit and 22-bit entries occupy three bytes per
// sample, like 24-bit.
const Format kFormats[] = {
    {1, 8, KOR_SAMPLE_UINT8},   {1, 16, KOR_SAMPLE_INT16}, {1, 20, KOR_SAMPLE_INT20},
    {1, 22, KOR_SAMPLE_INT22},  {1, 24, KOR_SAMPLE_INT24}, {1, 32, KOR_SAMPLE_INT32},
    {3, 32, KOR_SAMPLE_FLOAT32}, {3, 64, KOR_SAMPLE_FLOAT64},
};

// What the reader must deliver for these sample bytes.
std::vector<float> expectedFloats(korSampleFormat code, const std::vector<uint8_t>& bytes, int frames, int channels) {
    std::vector<float> out(static_cast<size_t>(frames) * channels);
    // The wanted values come from the same converter the library offers, so these tests check
    // chunk handling, counting and unscrambling; the scaling itself is pinned by the converter's
    // own tests.
    korDitherSamples c(code, KOR_SAMPLE_FLOAT32);
    c.convert(bytes.data(), out.data(), frames, channels);
    return out;
}

// Keeps the frame count the reader reports apart from the number it delivered, since a maximum
// passed to the read can make the second smaller. When no array is returned, samples stays empty
// and gotSamples false.
struct Loaded {
    bool open = false;
    int channels = 0, rate = 0;
    int64_t frames = 0;
    int framesRead = 0;
    std::vector<float> samples;
    bool gotSamples = false;
};

// The default kind is RIFF even for Wave64 files, so most callers also test that the reader
// recognises the real container by itself.
Loaded load(const std::string& path, int maxFrames = 1000000, int kind = KORMM_KIND_RIFF) {
    Loaded l;
    kormmFileHandling f(path, kind, false);
    // Taken before the getters on purpose of order: a faulty chunk is discovered once the layout
    // is asked for, and isOpen can then turn from true to false.
    l.open = f.isOpen();
    l.channels = f.getChannelCount();
    l.rate = f.getSampleRate();
    l.frames = f.getFrameCount();
    // The returned array belongs to the caller and is released with delete[] through the
    // unique_ptr. It holds framesRead * channels interleaved floats, which is the length copied
    // below.
    std::unique_ptr<float[]> p(f.readSamples(maxFrames, l.framesRead, KORMM_CHUNK_DATA));
    l.gotSamples = p != nullptr;
    if (p) l.samples.assign(p.get(), p.get() + static_cast<size_t>(l.framesRead) * l.channels);
    return l;
}

// Calls with the same name must yield the same path, because some tests write a file and open it
// through separate calls. Reusing a name overwrites the earlier file.
std::string pathFor(const std::string& name) { return tempDir() + "/" + name; }

// Compares bit patterns, so 0.0 and -0.0 count as different. The size check has to come first, as
// memcmp would otherwise run past the shorter vector; being an ASSERT, it leaves this helper but
// not the calling test.
void expectSameBits(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << what;
}

}  // namespace

// Runs 8 formats x 2 containers x 2 channel counts x 2 markers = 64 files. Each is compared with
// an image assembled independently of the writer and then read back, so a mistake shared by writer
// and reader cannot cancel itself out.
TEST(kormmFileHandling, RoundTripEveryFormatBothKinds) {
    const std::vector<uint8_t> keys = installTestKeyTable();
    const int frames = 301;  // odd: exercises the pad byte and the conversion blocks
    for (const Format& fm : kFormats) {
        for (int kind : {KORMM_KIND_RIFF, KORMM_KIND_WAVE64}) {
            for (int channels : {1, 2}) {
                for (int marker : {0, 7}) {
                    const std::string what = "tag " + std::to_string(fm.tag) + " bits " + std::to_string(fm.bits) +
                                             " kind " + std::to_string(kind) + " ch " + std::to_string(channels) +
                                             " marker " + std::to_string(marker);
                    const std::string path = pathFor("rt.wav");
                    const auto data = sampleBytes(fm.tag, fm.bits, frames, channels, 1234 + fm.bits);
                    {
                        // The writer lives in its own block so that it is destroyed, and the file
                        // closed, before the file is read below.
                        kormmFileHandling w(path, kind, true);
                        ASSERT_TRUE(w.isOpen()) << what;
                        ASSERT_TRUE(w.writeSampleWave(data.data(), frames, channels, 44100, fm.tag, fm.bits, marker))
                            << what;
                    }
                    // The file, byte for byte.
                    std::vector<uint8_t> stored = data;
                    // Markers count from 1: marker 7 uses keys[6], and that single byte is XORed
                    // over the whole payload. Marker 0 means plain data and must skip this step,
                    // as it would index before the table. Headers and the other chunks are never
                    // scrambled.
                    if (marker)
                        for (auto& b : stored) b ^= keys[marker - 1];
                    std::vector<uint8_t> kore;
                    // The marker is stored as decimal text padded with zeros to a fixed size. The
                    // "7" has to match the non-zero marker of the loop above; change both
                    // together.
                    putText(kore, "7", 1);
                    kore.resize(KORMM_KORE_TEXT_SIZE, 0);
                    std::vector<uint8_t> expected;
                    const auto fmt = fmtPayload(fm.tag, channels, 44100, fm.bits);
                    // The expected order is "fmt ", then "kore" if there is a marker, then "data".
                    // An unmarked file must contain no "kore" chunk at all, not an empty one.
                    if (kind == KORMM_KIND_RIFF) {
                        RiffImage img;
                        img.chunk("fmt ", fmt);
                        if (marker) img.chunk("kore", kore);
                        expected = img.chunk("data", stored).finish();
                    } else {
                        W64Image img;
                        img.chunk("fmt ", fmt);
                        if (marker) img.chunk("kore", kore);
                        expected = img.chunk("data", stored).finish();
                    }
                    EXPECT_EQ(readFile(path), expected) << what;

                    // And back, through a reader told it is RIFF/WAVE whatever it is.
                    const Loaded l = load(path);
                    ASSERT_TRUE(l.open) << what;
                    EXPECT_EQ(l.channels, channels) << what;
                    EXPECT_EQ(l.rate, 44100) << what;
                    EXPECT_EQ(l.frames, frames) << what;
                    ASSERT_TRUE(l.gotSamples) << what;
                    EXPECT_EQ(l.framesRead, frames) << what;
                    // The comparison uses the original data, not the stored bytes, so it fails for
                    // marked files unless the reader undoes the XOR.
                    expectSameBits(l.samples, expectedFloats(fm.code, data, frames, channels), what);
                    // For 32-bit float the samples must equal the input bytes themselves, a check
                    // that does not rely on the converter for its expected values.
                    if (fm.code == KOR_SAMPLE_FLOAT32) {
                        ASSERT_EQ(l.samples.size() * 4, data.size());
                        EXPECT_EQ(std::memcmp(l.samples.data(), data.data(), data.size()), 0) << what;
                    }
                }
            }
        }
    }
}

TEST(kormmFileHandling, CaptureWriterHeaderAndEmptyData) {
    const std::string path = pathFor("capture.wav");
    const std::vector<float> s = {0.5f, -0.5f, 0.25f, 1.0f};
    {
        kormmFileHandling w(path, KORMM_KIND_RIFF, true);
        ASSERT_TRUE(w.isOpen());
        EXPECT_TRUE(w.writeFloatWave(s.data(), 2, 2, 48000));
    }
    // The float form common readers take without a warning: "fmt " with its
    // extension size (0), then "fact" with the frame count.
    std::vector<uint8_t> want;
    putText(want, "RIFF", 4);
    // 4 for "WAVE", 26 for "fmt " (8 + 18), 12 for "fact" (8 + 4), 8 for the "data" header and 16
    // sample bytes make 66. The size leaves out the outer id and the size field itself, so the
    // file is 74 bytes long.
    put32(want, 4 + 26 + 12 + 8 + 16);
    putText(want, "WAVEfmt ", 8);
    // The 16 common bytes plus the 2-byte extension size, which is the zero written last in this
    // chunk.
    put32(want, 18);
    put16(want, 3);
    put16(want, 2);
    put32(want, 48000);
    // Bytes per second: 48000 frames of 2 channels at 4 bytes each, 384000. The 8 that follows is
    // the size of one frame.
    put32(want, 48000 * 2 * 4);
    put16(want, 8);
    put16(want, 32);
    put16(want, 0);
    putText(want, "fact", 4);
    put32(want, 4);
    // Counts frames, not samples: four floats in two channels are 2.
    put32(want, 2);
    putText(want, "data", 4);
    put32(want, 16);
    const uint8_t* raw = reinterpret_cast<const uint8_t*>(s.data());
    want.insert(want.end(), raw, raw + 16);
    EXPECT_EQ(readFile(path), want);
    const Loaded back = load(path);
    EXPECT_EQ(back.channels, 2);
    EXPECT_EQ(back.frames, 2);
    // Exact equality, including the 1.0: float data is written without the 0.99 limit that applies
    // to 32-bit and 24-bit integer targets.
    EXPECT_EQ(back.samples, s);
    // The older form, a 16-byte "fmt " and no "fact", still reads the same.
    const std::string old = pathFor("capture_old.wav");
    writeFile(old, RiffImage().chunk("fmt ", fmtPayload(3, 2, 48000, 32))
                       .chunk("data", std::vector<uint8_t>(raw, raw + 16)).finish());
    const Loaded oldBack = load(old);
    EXPECT_EQ(oldBack.channels, 2);
    EXPECT_EQ(oldBack.rate, 48000);
    EXPECT_EQ(oldBack.frames, 2);
    EXPECT_EQ(oldBack.samples, s);

    // No frames: an empty "data" chunk, still a success; also in Wave64.
    for (int kind : {KORMM_KIND_RIFF, KORMM_KIND_RIFF_ALT, KORMM_KIND_WAVE64}) {
        const std::string p = pathFor("empty.wav");
        {
            kormmFileHandling w(p, kind, true);
            // A null sample pointer is accepted here because there are no frames to read from it.
            EXPECT_TRUE(w.writeFloatWave(nullptr, 0, 1, 44100));
        }
        const auto bytes = readFile(p);
        // Wave64 pads each chunk to 8 bytes.
        EXPECT_EQ(bytes.size(), kind == KORMM_KIND_WAVE64 ? 40u + 48u + 32u + 24u : 12u + 26u + 12u + 8u);
        const Loaded l = load(p);
        EXPECT_TRUE(l.open);
        EXPECT_EQ(l.channels, 1);
        EXPECT_EQ(l.frames, 0);
        // An empty file is open and has a valid layout, yet reading returns null. Callers that
        // treat null as damage need the frame count to tell the two apart.
        EXPECT_FALSE(l.gotSamples);
    }
    // A folder that does not exist.
    kormmFileHandling w(tempDir() + "/no/such/folder/x.wav", KORMM_KIND_RIFF, true);
    EXPECT_FALSE(w.isOpen());
    EXPECT_FALSE(w.writeFloatWave(s.data(), 2, 2, 48000));
}

// Every file in the list deviates from the plain form in some way but still holds the same four
// samples, so one set of wanted values serves them all.
TEST(kormmFileHandling, TolerantReading) {
    const auto fmt = fmtPayload(1, 1, 44100, 16);
    const std::vector<uint8_t> pcm = {1, 0, 2, 0, 3, 0, 4, 0};
    const std::vector<float> want = expectedFloats(KOR_SAMPLE_INT16, pcm, 4, 1);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int64_t frames;
    };
    std::vector<uint8_t> list;
    // 8 + 4 + 3 = 15 bytes, an odd length, with the 3 covering the terminating zero of "ab". A
    // reader that skips only the stated size, without the pad byte, would look for the next chunk
    // id one byte too early.
    putText(list, "INFOISFT", 8);
    put32(list, 3);
    putText(list, "ab", 3);
    // Sizes are bounded by what the file really holds: a "data" chunk claiming 1000 bytes with 8
    // present gives 8 / 2 = 4 frames, and 0xFFFFFFFF is treated alike. The outer size is not
    // relied on either, and chunk ids match in upper or lower case.
    const std::vector<Case> cases = {
        {"lower-case outer id", RiffImage("riff").chunk("fmt ", fmt).chunk("data", pcm).finish(), 4},
        {"other form type", RiffImage("RIFF", "ABCD").chunk("fmt ", fmt).chunk("data", pcm).finish(), 4},
        {"outer size beyond the file", RiffImage().chunk("fmt ", fmt).chunk("data", pcm).finish(1 << 30), 4},
        {"odd chunk, LIST and pad", RiffImage().chunk("junk", {9, 9, 9}).chunk("LIST", list).chunk("fmt ", fmt)
                                        .chunk("data", pcm).finish(), 4},
        {"upper-case data id", RiffImage().chunk("FMT ", fmt).chunk("DATA", pcm).finish(), 4},
        {"truncated data chunk", RiffImage().chunk("fmt ", fmt).chunkWithSize("data", 1000, pcm).finish(), 4},
        {"data chunk of 0xFFFFFFFF", RiffImage().chunk("fmt ", fmt).chunkWithSize("data", 0xFFFFFFFFu, pcm).finish(), 4},
        {"Wave64", W64Image().chunk("fmt ", fmt).chunk("data", pcm).finish(), 4},
    };
    for (const Case& c : cases) {
        const std::string path = pathFor("tolerant.wav");
        writeFile(path, c.file);
        const Loaded l = load(path);
        EXPECT_TRUE(l.open) << c.what;
        EXPECT_EQ(l.channels, 1) << c.what;
        EXPECT_EQ(l.frames, c.frames) << c.what;
        ASSERT_TRUE(l.gotSamples) << c.what;
        expectSameBits(l.samples, want, c.what);
    }
    // A maximum below the frame count gives exactly the first frames.
    const std::string path = pathFor("max.wav");
    writeFile(path, RiffImage().chunk("fmt ", fmt).chunk("data", pcm).finish());
    // Three of the four stored frames are requested, so the read must stop at the maximum and
    // report 3, not the file's count.
    const Loaded l = load(path, 3);
    EXPECT_EQ(l.framesRead, 3);
    expectSameBits(l.samples, std::vector<float>(want.begin(), want.begin() + 3), "max frames");
}

TEST(kormmFileHandling, RefusedFiles) {
    const auto fmt = fmtPayload(1, 2, 44100, 16);
    // 64 bytes are 16 whole frames of 16-bit stereo, so the refusals below come from the altered
    // header or chunk order and not from a lack of data.
    const std::vector<uint8_t> pcm(64, 1);
    auto fmtWith = [](int tag, int channels, uint32_t rate, int bits) { return fmtPayload(tag, channels, rate, bits); };
    std::vector<uint8_t> extensible = fmtWith(0xFFFE, 2, 44100, 24);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        // The outer header is examined by the constructor, hence false for the first three cases.
        // Faults in the chunks inside come to light later, so those files still count as open at
        // this point.
        bool open;  // isOpen right after construction
    };
    // Channel and bit fields are 16 bits wide: 0x8000 is -32768 and 0xFFF0 is -16 when taken as
    // signed, so a check for zero alone would let them through. A Wave64 chunk size includes its
    // own 24-byte header; subtracting that from a stored 8 would give a negative or, unsigned, an
    // enormous payload.
    const std::vector<Case> cases = {
        {"big-endian outer id", RiffImage("RIFX").chunk("fmt ", fmt).chunk("data", pcm).finish(), false},
        {"too short for a header", {'R', 'I', 'F', 'F', 0}, false},
        {"no form type", {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W'}, false},
        {"data before fmt", RiffImage().chunk("data", pcm).chunk("fmt ", fmt).finish(), true},
        {"no fmt", RiffImage().chunk("data", pcm).finish(), true},
        {"no data", RiffImage().chunk("fmt ", fmt).finish(), true},
        {"extensible format", RiffImage().chunk("fmt ", extensible).chunk("data", pcm).finish(), true},
        {"12-bit PCM", RiffImage().chunk("fmt ", fmtWith(1, 2, 44100, 12)).chunk("data", pcm).finish(), true},
        {"16-bit float", RiffImage().chunk("fmt ", fmtWith(3, 2, 44100, 16)).chunk("data", pcm).finish(), true},
        {"invalid chunk id", RiffImage().chunk("fm\x01 ", fmt).chunk("fmt ", fmt).chunk("data", pcm).finish(), true},
        {"fmt too short", RiffImage().chunk("fmt ", std::vector<uint8_t>(fmt.begin(), fmt.begin() + 10))
                              .chunk("data", pcm).finish(), true},
        {"0 channels", RiffImage().chunk("fmt ", fmtWith(1, 0, 44100, 16)).chunk("data", pcm).finish(), true},
        {"negative channels", RiffImage().chunk("fmt ", fmtWith(1, 0x8000, 44100, 16)).chunk("data", pcm).finish(), true},
        {"1000 channels", RiffImage().chunk("fmt ", fmtWith(1, 1000, 44100, 16)).chunk("data", pcm).finish(), true},
        {"rate 0", RiffImage().chunk("fmt ", fmtWith(1, 2, 0, 16)).chunk("data", pcm).finish(), true},
        {"rate 4 GHz", RiffImage().chunk("fmt ", fmtWith(1, 2, 0xFFFFFFF0u, 16)).chunk("data", pcm).finish(), true},
        {"rate 3 Hz", RiffImage().chunk("fmt ", fmtWith(1, 2, 3, 16)).chunk("data", pcm).finish(), true},
        {"0 bits", RiffImage().chunk("fmt ", fmtWith(1, 2, 44100, 0)).chunk("data", pcm).finish(), true},
        {"negative bits", RiffImage().chunk("fmt ", fmtWith(1, 2, 44100, 0xFFF0)).chunk("data", pcm).finish(), true},
        {"Wave64 chunk size below its header",
         W64Image().chunk("fmt ", fmt).chunkWithSize("data", 8, pcm).finish(), true},
    };
    for (const Case& c : cases) {
        const std::string path = pathFor("refused.wav");
        writeFile(path, c.file);
        kormmFileHandling f(path, KORMM_KIND_RIFF, false);
        EXPECT_EQ(f.isOpen(), c.open) << c.what;
        // Starts at -1 so that the check for 0 also proves that a refused read sets the count
        // instead of leaving the caller's value in place.
        int n = -1;
        std::unique_ptr<float[]> p(f.readSamples(1000000, n, KORMM_CHUNK_DATA));
        EXPECT_EQ(p, nullptr) << c.what;
        EXPECT_EQ(n, 0) << c.what;
    }
    // The extensible file still tells its layout; an invalid id tells nothing.
    writeFile(pathFor("ext.wav"), RiffImage().chunk("fmt ", extensible).chunk("data", pcm).finish());
    kormmFileHandling ext(pathFor("ext.wav"), KORMM_KIND_RIFF, false);
    // The layout of a format that cannot be decoded remains available, so a caller can say what
    // the file is even though readSamples returns null.
    EXPECT_EQ(ext.getChannelCount(), 2);
    EXPECT_EQ(ext.getFormatTag(), KORMM_FORMAT_EXTENSIBLE);
    writeFile(pathFor("badid.wav"), RiffImage().chunk("fm\x01 ", fmt).chunk("fmt ", fmt).chunk("data", pcm).finish());
    kormmFileHandling bad(pathFor("badid.wav"), KORMM_KIND_RIFF, false);
    EXPECT_EQ(bad.getChannelCount(), 0);
    EXPECT_EQ(bad.getSampleRate(), 0);
    EXPECT_EQ(bad.getFrameCount(), 0);
    // The same kind of file counted as open right after construction in the list above. Here the
    // getters have already met the invalid id, and the reader is closed from then on.
    EXPECT_FALSE(bad.isOpen());
    // Missing file.
    kormmFileHandling missing(pathFor("does-not-exist.wav"), KORMM_KIND_RIFF, false);
    EXPECT_FALSE(missing.isOpen());
    // The getters may be called on a reader that never opened; they answer 0.
    EXPECT_EQ(missing.getChannelCount(), 0);
}

TEST(kormmFileHandling, TwentyBitCountsWholeContainers) {
    // 10 mono frames of 20-bit PCM in 3-byte containers: 30 bytes. Counting
    // by the nominal depth would claim 12 frames and read beyond the data.
    const auto data = noiseBytes(30, 5);
    // The 30 bytes are 240 bits: 240 / 20 = 12 frames, but 240 / 22 rounds down to 10, the correct
    // count. It is therefore the 20-bit pass that exposes counting by nominal depth.
    for (int bits : {20, 22}) {
        const std::string path = pathFor("b20.wav");
        writeFile(path, RiffImage().chunk("fmt ", fmtPayload(1, 1, 48000, bits)).chunk("data", data).finish());
        const Loaded l = load(path);
        EXPECT_EQ(l.frames, 10) << bits;
        ASSERT_TRUE(l.gotSamples) << bits;
        // The wanted values are those of 24-bit PCM: the low bits of the container take part in
        // the result and are not masked off.
        expectSameBits(l.samples, expectedFloats(KOR_SAMPLE_INT24, data, 10, 1), "20/22 bits");
    }
}

TEST(kormmFileHandling, MarkerChunk) {
    const std::vector<uint8_t> keys = installTestKeyTable();
    // Parsing skips leading zeros and ends at the first byte that is no digit, so "0042" gives 42
    // and "12abc" gives 12. Eleven nines exceed 32 bits and give -1, and a length of 0 gives 0
    // without looking at the bytes.
    const uint8_t d[] = {'0', '0', '4', '2', 0};
    EXPECT_EQ(kormmFileHandling::parseLeadingDigits(d, 5), 42);
    const uint8_t e[] = {'1', '2', 'a', 'b', 'c'};
    EXPECT_EQ(kormmFileHandling::parseLeadingDigits(e, 5), 12);
    const uint8_t g[] = {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'};
    EXPECT_EQ(kormmFileHandling::parseLeadingDigits(g, sizeof g), -1);
    EXPECT_EQ(kormmFileHandling::parseLeadingDigits(e, 0), 0);

    const auto fmt = fmtPayload(1, 1, 44100, 16);
    const std::vector<uint8_t> pcm = {0x10, 0x20, 0x30, 0x40};
    // Pads the text with zeros to the given field size; a size below the text length would cut the
    // text off.
    auto kore = [](const char* text, size_t size) {
        std::vector<uint8_t> v(text, text + std::strlen(text));
        v.resize(size, 0);
        return v;
    };
    // The marker has to lie between 1 and the number of table entries, since it indexes the table
    // without a check.
    auto scrambled = [&](int marker) {
        std::vector<uint8_t> v = pcm;
        for (auto& b : v) b ^= keys[marker - 1];
        return v;
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int marker;
        // Filled only when the field gives no usable integer: "abc" leaves marker 0 with readable
        // plain data, while a number too large gives -1, keeps its text and blocks reading. A
        // normal marker leaves the text empty.
        std::string text;
        bool readable;
    };
    // 300 is accepted and 301 refused, so the test table must have exactly 300 entries. With the
    // marker behind the data, the reader has to walk the remaining chunks before it may deliver
    // samples; otherwise it would return them still scrambled. The huge last chunk claims far more
    // than its 8 bytes, yet its digits still count.
    const std::vector<Case> cases = {
        {"no marker", RiffImage().chunk("fmt ", fmt).chunk("data", pcm).finish(), 0, "", true},
        {"text marker", RiffImage().chunk("kore", kore("abc", 128)).chunk("fmt ", fmt).chunk("data", pcm).finish(), 0,
         "abc", true},
        {"marker 42, short field", RiffImage().chunk("fmt ", fmt).chunk("kore", kore("0042", 5))
                                       .chunk("data", scrambled(42)).finish(), 42, "", true},
        {"marker after data", RiffImage().chunk("fmt ", fmt).chunk("data", scrambled(300))
                                  .chunk("kore", kore("300", 128)).finish(), 300, "", true},
        {"marker without entry", RiffImage().chunk("fmt ", fmt).chunk("kore", kore("301", 128))
                                     .chunk("data", pcm).finish(), 301, "", false},
        {"marker beyond 32 bits", RiffImage().chunk("fmt ", fmt).chunk("kore", kore("99999999999", 128))
                                      .chunk("data", pcm).finish(), -1, "99999999999", false},
        {"huge marker chunk", RiffImage().chunk("fmt ", fmt).chunk("data", scrambled(5))
                                  .chunkWithSize("kore", 0x7FFFFFF0u, kore("5", 8)).finish(), 5, "", true},
    };
    const std::vector<float> want = expectedFloats(KOR_SAMPLE_INT16, pcm, 2, 1);
    for (const Case& c : cases) {
        const std::string path = pathFor("kore.wav");
        writeFile(path, c.file);
        kormmFileHandling f(path, KORMM_KIND_RIFF, false);
        // Even the files whose samples are refused open normally and report their marker, so
        // isOpen does not tell whether the data can be unscrambled.
        ASSERT_TRUE(f.isOpen()) << c.what;
        EXPECT_EQ(f.getMarkerInteger(), c.marker) << c.what;
        EXPECT_EQ(f.getMarkerText(), c.text) << c.what;
        int n = 0;
        std::unique_ptr<float[]> p(f.readSamples(100, n, KORMM_CHUNK_DATA));
        EXPECT_EQ(p != nullptr, c.readable) << c.what;
        if (p) expectSameBits(std::vector<float>(p.get(), p.get() + n), want, c.what);
    }
    // Without a usable key table, scrambled data is refused, never returned raw.
    const std::string path = pathFor("kore.wav");
    writeFile(path, RiffImage().chunk("fmt ", fmt).chunk("kore", kore("1", 128)).chunk("data", pcm).finish());
    writeFile(pathFor("bad.key"), {'K', 'E', 'W', 'K', 1, 0, 0, 0, 5, 0, 0, 0, 1, 2});
    for (const std::string& table : {pathFor("missing.key"), pathFor("bad.key")}) {
        // Set before the reader is created, so that the read has to work with this table. A file
        // that is absent and one that is present but unusable must lead to the same refusal.
        kormmSetKeyTableFile(table);
        kormmFileHandling f(path, KORMM_KIND_RIFF, false);
        int n = 0;
        std::unique_ptr<float[]> p(f.readSamples(100, n, KORMM_CHUNK_DATA));
        EXPECT_EQ(p, nullptr) << table;
    }
    // The setting outlives this test; left as it is, later reads of scrambled files would run into
    // the unusable table.
    kormmSetKeyTableFile("");
}
