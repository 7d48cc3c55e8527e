// The generated data assets: every impulse the modules name loads through the
// reader with the layout its loader accepts and a plausible response; the
// speaker model files have their 384-byte form.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "mmTestUtil.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/kormmFileHandling/kormmKeyTable.h"
#include "primitives/sessionlog/korBytes.h"

using namespace mmtest;

namespace {

// The installation folder of the build tree; the key table's default path is
// found through the same variable.
std::string installDir() {
    const char* p = std::getenv("KESTRUNE_INSTALL_DIR");
    if (p && *p) return p;
#ifdef KOR_TEST_ASSET_DIR
    setenv("KESTRUNE_INSTALL_DIR", KOR_TEST_ASSET_DIR, 1);
    return KOR_TEST_ASSET_DIR;
#else
    return "";
#endif
}

struct Impulse {
    int channels = 0, rate = 0, frames = 0, marker = 0;
    std::vector<float> s;
};

Impulse loadImpulse(const std::string& path, int maxFrames) {
    Impulse im;
    kormmFileHandling f(path, KORMM_KIND_RIFF, false);
    if (!f.isOpen()) return im;
    im.channels = f.getChannelCount();
    im.rate = f.getSampleRate();
    im.marker = f.getMarkerInteger();
    std::unique_ptr<float[]> p(f.readSamples(maxFrames, im.frames, KORMM_CHUNK_DATA));
    if (p) im.s.assign(p.get(), p.get() + static_cast<size_t>(im.frames) * im.channels);
    return im;
}

// Magnitude of channel 0's response at f Hz.
double magnitudeAt(const Impulse& im, double f) {
    std::complex<double> sum = 0;
    const double w = 2 * M_PI * f / im.rate;
    for (int i = 0; i < im.frames; ++i) sum += static_cast<double>(im.s[static_cast<size_t>(i) * im.channels]) *
                                               std::polar(1.0, -w * i);
    return std::abs(sum);
}

double rms(const Impulse& im, int channel, double from, double to) {
    const int a = static_cast<int>(from * im.frames), b = static_cast<int>(to * im.frames);
    double e = 0;
    for (int i = a; i < b; ++i) {
        const double v = im.s[static_cast<size_t>(i) * im.channels + channel];
        e += v * v;
    }
    return std::sqrt(e / std::max(1, b - a));
}

class Assets : public ::testing::Test {
protected:
    void SetUp() override {
        dir = installDir();
        if (dir.empty()) GTEST_SKIP() << "no installation folder is known";
        kormmSetKeyTableFile("");  // the installed table, found through the installation folder
    }
    std::string dir;
};

}  // namespace

TEST_F(Assets, ReverbImpulses) {
    // Loaded by the FFT convolvers: one or two channels, at most 1,000,000 frames.
    const char* names[] = {"Default.ewav", "Amps/M13 spring.ewav", "Amps/M15 spring.ewav", "Amps/M16 spring.ewav",
                           "Amps/M18.ewav"};
    for (const char* name : names) {
        const Impulse im = loadImpulse(dir + "/reverbs/" + name, 1000000);
        ASSERT_FALSE(im.s.empty()) << name;
        EXPECT_GT(im.marker, 0) << name << " is not scrambled";
        EXPECT_TRUE(im.channels == 1 || im.channels == 2) << name;
        EXPECT_EQ(im.rate, 44100) << name;
        EXPECT_GT(im.frames, 44100) << name;
        EXPECT_LT(im.frames, 1000000) << name;
        for (int c = 0; c < im.channels; ++c) {
            // A reverb tail: at least 40 dB down by its last tenth.
            EXPECT_LT(rms(im, c, 0.9, 1.0), rms(im, c, 0.0, 0.1) / 100) << name;
        }
        double peak = 0;
        for (float v : im.s) peak = std::max(peak, static_cast<double>(std::fabs(v)));
        EXPECT_GT(peak, 0.3) << name;
        EXPECT_LT(peak, 1.0) << name;
    }
    // The default room is stereo with decorrelated channels.
    const Impulse room = loadImpulse(dir + "/reverbs/Default.ewav", 1000000);
    ASSERT_EQ(room.channels, 2);
    double xy = 0, xx = 0, yy = 0;
    for (int i = 0; i < room.frames; ++i) {
        const double x = room.s[2 * i], y = room.s[2 * i + 1];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    EXPECT_LT(std::fabs(xy / std::sqrt(xx * yy)), 0.3);
}

TEST_F(Assets, CabinetImpulses) {
    // The default cabinets the amplifier modules name, below "/impulses/";
    // loaded by the cabinet convolver: one or two channels, at most 100,000 frames.
    const char* names[] = {
        "Default 4x12.ewav",
        "Ambrel Collection/Halden 4x12/ormel (off axis).ewav",
        "Dunmor Collection/M11 4x12/Dynel (a).ewav",
        "Dunmor Collection/M11 4x12/Mic D (a).ewav",
        "Dunmor Collection/M11 4x12/talby (b).ewav",
        "Dunmor Collection/M13 2x12/Mic A.ewav",
        "Dunmor Collection/M13 2x12/dorrel.ewav",
        "Dunmor Collection/M14 4x12/quenna (b).ewav",
        "Dunmor Collection/M16 1x12 combo/Mic B 2ft/Cone (b).ewav",
        "Dunmor Collection/M17 4x12/Dynel (a).ewav",
        "Dunmor Collection/M18 4x12/Mic C (b).ewav",
        "Dunmor Collection/M24 4x12/Cardia 7in/Cone (d).ewav",
        "Second Collection/Ember 1x12/Mic A 7in/Cone (a).ewav",
    };
    for (const char* name : names) {
        const Impulse im = loadImpulse(dir + "/impulses/" + name, 100000);
        ASSERT_FALSE(im.s.empty()) << name;
        EXPECT_GT(im.marker, 0) << name << " is not scrambled";
        EXPECT_TRUE(im.channels == 1 || im.channels == 2) << name;
        EXPECT_EQ(im.rate, 44100) << name;
        EXPECT_GE(im.frames, 512) << name;
        EXPECT_LE(im.frames, 10000) << name;
        // A guitar cabinet: strong in the mids, far down at the extremes.
        const double mid = std::max(magnitudeAt(im, 1000), magnitudeAt(im, 2500));
        EXPECT_GT(mid, 10 * magnitudeAt(im, 12000)) << name;
        EXPECT_GT(mid, 10 * magnitudeAt(im, 18000)) << name;
        EXPECT_GT(mid, 3 * magnitudeAt(im, 25)) << name;
    }
}

TEST_F(Assets, SpeakerModelsAndKeyTable) {
    for (int m = 0; m <= 8; ++m) {
        const std::string path = dir + "/speakers/model_" + std::to_string(m) + ".eq8";
        const auto f = readFile(path);
        ASSERT_EQ(f.size(), 384u) << path;
        EXPECT_EQ(korGetLE<int32_t>(&f[0]), 2006);
        EXPECT_EQ(korGetLE<int32_t>(&f[4]), 2006);
        int on = 0;
        for (int i = 0; i < 8; ++i) {
            const int32_t flag = korGetLE<int32_t>(&f[8 + 4 * i]);
            const int32_t order = korGetLE<int32_t>(&f[40 + 4 * i]);
            EXPECT_TRUE(flag == 2006 || flag == 0) << path;
            EXPECT_TRUE(order == 2006 || order == 0) << path;
            on += flag == 2006;
            const uint8_t* r = &f[72 + 36 * i];
            const float freq = korGetLE<float>(r), gain = korGetLE<float>(r + 4), q = korGetLE<float>(r + 8);
            const int32_t kind = korGetLE<int32_t>(r + 16);
            EXPECT_TRUE(freq > 10 && freq < 20000) << path << " band " << i;
            EXPECT_TRUE(std::fabs(gain) <= 24 && q > 0.05f && kind >= 0 && kind <= 7) << path << " band " << i;
        }
        EXPECT_EQ(on > 0, m > 0) << path;
        for (size_t i = 360; i < 384; ++i) EXPECT_EQ(f[i], 0) << path;
    }
    std::vector<uint8_t> keys;
    std::string error;
    EXPECT_EQ(kormmGetKeyTableFile(), dir + "/" KORMM_KEY_TABLE_NAME);
    EXPECT_TRUE(kormmLoadKeyTable(keys, error)) << error;
    EXPECT_GE(keys.size(), 1u);
}
