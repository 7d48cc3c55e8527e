// Impulse loading from WAV files: path, mix, equaliser repair, two-channel
// set-up, and failures that keep the previous impulse.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korConvolver/korcFFTConvolver.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/kormmFileHandling/kormmKeyTable.h"

namespace {

// Gives each test its own temporary directory. A file written there must be entered in files,
// since TearDown deletes just those and rmdir fails on a directory that is not empty.
class ImpulseFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/kor_conv_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The slash is part of dir because file names are appended to it directly, here and in the
        // expected path of StagedLoading.
        dir = std::string(tmpl) + "/";
    }
    void TearDown() override {
        for (const auto& f : files) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    std::string writeFloat(const std::string& name, const std::vector<float>& s, int channels, int rate) {
        const std::string path = dir + name;
        {
            // The inner scope destroys the writer before the path is returned, so no test loads a
            // file that is still open for writing.
            kormmFileHandling f(path, KORMM_KIND_RIFF, true);
            EXPECT_TRUE(f.writeFloatWave(s.data(), static_cast<int32_t>(s.size() / channels), channels, rate));
        }
        files.push_back(path);
        return path;
    }
    std::string write16(const std::string& name, int frames, int channels, int bits) {
        const std::string path = dir + name;
        // Bytes per sample are rounded up, so 12 bits take (12 + 7) / 8 = 2 bytes.
        std::vector<uint8_t> bytes(static_cast<size_t>(frames) * channels * ((bits + 7) / 8), 0x40);
        {
            kormmFileHandling f(path, KORMM_KIND_RIFF, true);
            f.writeSampleWave(bytes.data(), frames, channels, 48000, KORMM_FORMAT_PCM, bits);
        }
        files.push_back(path);
        return path;
    }
    static korcImpulseSettings record(const std::string& name, bool useFolder) {
        korcImpulseSettings s;
        std::strncpy(s.szFileName, name.c_str(), 255);
        s.iUseFolder = useFolder ? KOR_TRUE : 0;
        s.fMix = 10.0f;
        // These three frequencies equal the ones that the repair puts in place of unusable values,
        // so a repaired record gives the same equaliser as an untouched one.
        s.fLowFrequency = 750.0f;
        s.fMidFrequency = 330.0f;
        s.fHighFrequency = 730.0f;
        return s;
    }
    std::string dir;
    std::vector<std::string> files;
};

using Conv = korcFFTConvolver<double, 1, 9, 512>;

// Output of processBlock for a click at sample 0.
std::vector<double> clickResponse(Conv& conv, int length) {
    // The run moves the convolver's queues and filters on, so two responses are comparable only if
    // both convolvers have processed the same input before.
    std::vector<double> a(length, 0.0);
    a[0] = 1.0;
    double* ch[1] = {a.data()};
    conv.processBlock(ch, length, 1);
    return a;
}

}  // namespace

TEST_F(ImpulseFiles, LoadsRelativeAndAbsolutePaths) {
    std::vector<float> h(300, 0.0f);
    // Both ends of the impulse are loud, so trimming leaves all 300 frames.
    h[0] = 0.5f;
    h[299] = 0.25f;
    writeFloat("room.wav", h, 1, 48000);
    for (bool relative : {true, false}) {
        Conv conv;
        korcImpulseSettings s = record(relative ? "room.wav" : dir + "room.wav", relative);
        // The absolute case gets a folder that does not exist, which shows that the folder is
        // ignored when the flag is off.
        conv.loadImpulse(48000.0f, &s, relative ? dir : std::string("/nonexistent/"));
        EXPECT_TRUE(conv.hasImpulse());
        EXPECT_EQ(conv.getPreparedFrames(), 300);
        // A partition is half the FFT length, 256 frames, so 300 frames need 300 / 256 + 1 = 2.
        EXPECT_EQ(conv.getPartitionCount(), 300 / 256 + 1);
        EXPECT_EQ(conv.getChannelCount(), 2);
        const auto y = clickResponse(conv, 2000);
        // Target RMS over the RMS of the file, taken across all 300 frames: about 0.00174 / 0.0323
        // = 0.054.
        const double g = std::exp(static_cast<double>(-55.0f / 8.656f)) / std::sqrt((0.25 + 0.0625) / 300.0);
        EXPECT_NEAR(y[512], 0.5 * g * 22050.0 / 48000.0, 1e-9);
        EXPECT_NEAR(y[512 + 299], 0.25 * g * 22050.0 / 48000.0, 1e-9);
    }
    // A flag other than 2006 means the name alone.
    Conv conv;
    korcImpulseSettings s = record("room.wav", false);
    s.iUseFolder = 1;
    conv.loadImpulse(48000.0f, &s, dir);
    EXPECT_FALSE(conv.hasImpulse());
}

TEST_F(ImpulseFiles, RecordIsRepairedAndApplied) {
    std::vector<float> h = {0.5f, 0.1f, 0.05f};
    writeFloat("a.wav", h, 1, 44100);
    struct Case {
        float in;
        float out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // 10 Hz is the lowest frequency kept; smaller, negative and non-finite values fall back to the
    // default. The NaN case is why the convolver's copy is compared by bytes, since NaN never
    // equals itself.
    const Case cases[] = {{9.99f, 750.0f}, {0.0f, 750.0f}, {-50.0f, 750.0f}, {nan, 750.0f},
                          {inf, 750.0f},   {1e-40f, 750.0f}, {10.0f, 10.0f}, {200.0f, 200.0f}};
    for (const Case& c : cases) {
        korcFFTConvolver<float, 0, 9, 512> conv;
        korcImpulseSettings s = record("a.wav", true);
        s.fLowFrequency = c.in;
        s.fMidFrequency = 0.0f;
        s.fHighFrequency = c.in;
        s.iHalfRate = KOR_TRUE;
        s.fMix = inf;
        conv.loadImpulse(44100.0f, &s, dir);
        // The repair is written back to the caller's record, which is why s is passed by pointer
        // and checked after the load.
        EXPECT_EQ(s.fLowFrequency, c.out) << c.in;
        EXPECT_EQ(s.fMidFrequency, 330.0f);
        EXPECT_EQ(s.fHighFrequency, c.in == 10.0f || c.in == 200.0f ? c.in : 730.0f);
        // The convolver's copy keeps what was given.
        EXPECT_TRUE(std::memcmp(&conv.getImpulseSettings().fLowFrequency, &c.in, 4) == 0);
        // Half-rate mode designs the sections for half of 44100.
        EXPECT_EQ(conv.lowAdjust().sampleRate, 22050.0f);
        EXPECT_EQ(conv.lowAdjust().frequency, c.out);
        EXPECT_EQ(conv.lowAdjust().kind, 8);
        EXPECT_EQ(conv.midAdjust().kind, 1);
        EXPECT_EQ(conv.highAdjust().kind, 9);
        // An infinite mix is taken as 0.5.
        EXPECT_FLOAT_EQ(conv.getWet(), 0.05f);
        EXPECT_FLOAT_EQ(conv.getDry(), 0.95f);
    }
}

TEST_F(ImpulseFiles, FailuresKeepThePreviousImpulse) {
    std::vector<float> good(600);
    for (int i = 0; i < 600; ++i) good[i] = 0.6f * std::exp(-i / 80.0f) * (i % 3 == 0 ? 1.0f : -0.5f);
    writeFloat("good.wav", good, 1, 48000);
    // The 300 values make 100 frames of three channels.
    writeFloat("three.wav", std::vector<float>(300, 0.5f), 3, 48000);
    write16("twelvebit.wav", 400, 1, 12);           // a sample format the reader refuses
    writeFloat("empty.wav", std::vector<float>(), 1, 48000);  // no frames at all
    writeFloat("slow.wav", good, 1, 500);                      // a rate no impulse has
    writeFloat("vast.wav", std::vector<float>(1000000, 0.5f), 1, 1000);  // 48 million frames at 48 kHz

    Conv reference;
    korcImpulseSettings s = record("good.wav", true);
    reference.loadImpulse(48000.0f, &s, dir);
    ASSERT_TRUE(reference.hasImpulse());
    const auto expected = clickResponse(reference, 3000);

    for (const char* bad : {"missing.wav", "three.wav", "twelvebit.wav", "empty.wav", "slow.wav", "vast.wav", ""}) {
        SCOPED_TRACE(bad);
        // Every failure gets a new convolver with the good impulse already in it, so one case
        // cannot hide the damage of another.
        Conv conv;
        korcImpulseSettings a = record("good.wav", true);
        conv.loadImpulse(48000.0f, &a, dir);
        const int32_t P = conv.getPartitionCount();
        korcImpulseSettings b = record(bad, true);
        // The failing record differs from the good one in mix and low frequency, to tell a load
        // that stops at the file from one that still applies its settings.
        b.fMix = 5.0f;
        b.fLowFrequency = 3.0f;
        conv.loadImpulse(48000.0f, &b, dir);
        EXPECT_EQ(conv.getPartitionCount(), P);
        // Compared with the reference and not with 600, because trimming may shorten the decaying
        // impulse.
        EXPECT_EQ(conv.getPreparedFrames(), reference.getPreparedFrames());
        // The settings of the failed load apply all the same.
        EXPECT_FLOAT_EQ(conv.getWet(), 0.5f);
        EXPECT_EQ(b.fLowFrequency, 750.0f);
        // The failed load left the mix at 5, so it is set back before the outputs are compared.
        // The low frequency needs no such step: 3 Hz was repaired to 750, the reference's own
        // value.
        conv.setMix(10.0f);
        const auto y = clickResponse(conv, 3000);
        for (int t = 0; t < 3000; ++t) ASSERT_EQ(y[t], expected[t]) << t;
    }

    // A convolver whose loads all failed stays silent.
    Conv never;
    korcImpulseSettings b = record("empty.wav", true);
    never.loadImpulse(48000.0f, &b, dir);
    EXPECT_FALSE(never.hasImpulse());
    never.setMix(10.0f);
    const auto y = clickResponse(never, 1000);
    // Not exactly zero, because the dry gain at mix 10 is -2^-26 and lets about 1.5e-8 of the
    // click through.
    for (double v : y) ASSERT_NEAR(v, 0.0, 1e-7);
}

// Trimming uses one span for both channels, while the level is set for each channel by itself.
TEST_F(ImpulseFiles, StereoFilesAndFadeGains) {
    // Left and right of different levels: each channel ends at the target RMS.
    std::vector<float> st;
    for (int i = 0; i < 200; ++i) {
        st.push_back(i == 0 ? 0.5f : 0.0f);
        st.push_back(i == 7 ? 0.05f : 0.0f);
    }
    // Samples are interleaved, so this is frame 3 of the right channel. The span runs from frame
    // 0, the left click, to frame 7, the last right one, which makes 8 frames.
    st[2 * 3 + 1] = 0.02f;  // right channel below the lead threshold on its own
    writeFloat("st.wav", st, 2, 48000);
    Conv conv;
    korcImpulseSettings s = record("st.wav", true);
    conv.loadImpulse(48000.0f, &s, dir);
    // The span starts at the loud left sample and ends at the last right one.
    EXPECT_EQ(conv.getPreparedFrames(), 8);
    std::vector<double> l(1000, 0.0), r(1000, 0.0);
    l[0] = r[0] = 1.0;
    double* ch[2] = {l.data(), r.data()};
    conv.processBlock(ch, 1000, 2);
    const double target = std::exp(static_cast<double>(-55.0f / 8.656f)) * 22050.0 / 48000.0;
    double el = 0, er = 0;
    // Outputs 512 to 519 are the 8 impulse frames after the latency of N = 512, so their mean
    // square gives the level of the prepared impulse.
    for (int t = 512; t < 520; ++t) {
        el += l[t] * l[t];
        er += r[t] * r[t];
    }
    EXPECT_NEAR(std::sqrt(el / 8), target, 1e-12);
    EXPECT_NEAR(std::sqrt(er / 8), target, 1e-12);
    // Frames 3 and 7 keep their ratio of 0.4: one gain serves the whole channel, and the quiet
    // frame is not cut out.
    EXPECT_NEAR(r[515] / r[519], static_cast<double>(0.02f) / static_cast<double>(0.05f), 1e-12);

    // Loading again while two channels run leaves the fade gains alone.
    for (int i = 0; i < 10; ++i) conv.processSample(0.0, 0, 2);
    const double g = conv.getFadeGain(0);
    // Has to be above zero, or the equality after the reload would also hold if the load had
    // cleared the gain.
    EXPECT_GT(g, 0.0);
    conv.loadImpulse(48000.0f, &s, dir);
    EXPECT_EQ(conv.getFadeGain(0), g);
}

// The file stage touches nothing of the convolver; the install swaps the
// prepared impulse in and restarts the per-sample path. Through the interface,
// as owners hold it.
TEST_F(ImpulseFiles, StagedLoading) {
    std::vector<float> h(400, 0.0f);
    h[0] = 0.5f;
    h[399] = 0.2f;
    writeFloat("staged.wav", h, 1, 48000);
    std::unique_ptr<Ux_fftconv<double, 1>> owner(createFFTConvolver<double, 1>(9));
    // The cast holds only because 9 selects the 512-point convolver; another argument above would
    // need another type here.
    auto& conv = static_cast<Conv&>(*owner);
    korcImpulseSettings s = record("staged.wav", true);
    korcStagedImpulse<double> staged;
    std::string path;
    EXPECT_EQ(owner->stageImpulse(staged, 48000.0f, s, dir, &path), KOR_IMPULSE_LOADED);
    EXPECT_EQ(path, dir + "staged.wav");
    EXPECT_TRUE(staged.bValid);
    EXPECT_EQ(staged.iFrames, 400);
    // Staging succeeded, yet the convolver has no impulse until installImpulse runs.
    EXPECT_FALSE(conv.hasImpulse());
    // Staging and installing leave the settings to the caller; loadImpulse does all three in one
    // call, which is what the comparison with direct relies on.
    owner->applySettings(48000.0f, &s);
    owner->installImpulse(staged);
    EXPECT_TRUE(conv.hasImpulse());
    EXPECT_EQ(conv.getPartitionCount(), 2);
    EXPECT_FALSE(staged.bValid);  // it now holds the old (empty) impulse
    // The same result as a one-step load.
    Conv direct;
    direct.loadImpulse(48000.0f, &s, dir);
    EXPECT_EQ(clickResponse(conv, 1500), clickResponse(direct, 1500));

    korcImpulseSettings missing = record("nothing.wav", true);
    korcStagedImpulse<double> none;
    EXPECT_EQ(owner->stageImpulse(none, 48000.0f, missing, dir, nullptr), KOR_IMPULSE_NOT_OPENED);
    owner->installImpulse(none);  // an incomplete stage changes nothing
    EXPECT_EQ(conv.getPartitionCount(), 2);
    // A stage built for another FFT length is refused.
    korcStagedImpulse<double> other;
    // Staging is static and needs no convolver. It succeeds here, so the refusal has to come from
    // installImpulse. With partitions of 512 the 400 frames would need just one, so an accepted
    // stage would change the count of 2.
    EXPECT_EQ((korcFFTConvolver<double, 1, 10, 1024>::stageImpulseFile(other, 48000.0f, s, dir)), KOR_IMPULSE_LOADED);
    owner->installImpulse(other);
    EXPECT_EQ(conv.getPartitionCount(), 2);
}

// Long files: the first 1,000,000 frames are read.
TEST_F(ImpulseFiles, AtMostAMillionFrames) {
    // The long quiet tail is 1/500 of the peak and still counts as signal, so the limit on reading
    // sets the length here, not the trimming.
    std::vector<float> h(1500000, 0.001f);
    h[0] = 0.5f;
    writeFloat("long.wav", h, 1, 48000);
    korcFFTConvolver<float, 0, 14, 16384> conv;
    korcImpulseSettings s = record("long.wav", true);
    conv.loadImpulse(48000.0f, &s, dir);
    EXPECT_EQ(conv.getPreparedFrames(), 1000000);
    // 1000000 / 8192 + 1 = 123 partitions.
    EXPECT_EQ(conv.getPartitionCount(), 1000000 / 8192 + 1);
}

// A scrambled file with its marker chunk loads as the plain file does.
TEST_F(ImpulseFiles, MarkedFilesLoadAlike) {
    const std::string keys = dir + "ewav.key";
    ASSERT_TRUE(kormmWriteKeyTable(keys, {0x5A, 0xC3}));
    files.push_back(keys);
    // The table path is set by a free function and not on a convolver, so it holds for every file
    // handled after this point; it is set before the marked file is written.
    kormmSetKeyTableFile(keys);
    std::vector<int16_t> pcm(500);
    for (int i = 0; i < 500; ++i) pcm[i] = static_cast<int16_t>(20000 * std::exp(-i / 60.0) * (i % 2 ? -1 : 1));
    for (const char* name : {"plain.wav", "marked.ewav"}) {
        // The writer is local to the loop body, so each file is closed before either is loaded.
        kormmFileHandling f(dir + name, KORMM_KIND_RIFF, true);
        ASSERT_TRUE(f.writeSampleWave(pcm.data(), 500, 1, 48000, KORMM_FORMAT_PCM, 16, name[0] == 'm' ? 2 : 0));
        files.push_back(dir + name);
    }
    Conv plain, marked;
    korcImpulseSettings a = record("plain.wav", true), b = record("marked.ewav", true);
    plain.loadImpulse(48000.0f, &a, dir);
    marked.loadImpulse(48000.0f, &b, dir);
    // Done after both loads, since the marked file needs the table, and before the assertions,
    // which could leave the test early.
    kormmSetKeyTableFile("");
    ASSERT_TRUE(plain.hasImpulse());
    ASSERT_TRUE(marked.hasImpulse());
    // Exact equality: unscrambling has to give back the very same samples, not merely close ones.
    EXPECT_EQ(clickResponse(plain, 1500), clickResponse(marked, 1500));
}
