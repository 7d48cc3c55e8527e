// The amps' shared spring reverb, measured in both precisions: a unit
// impulse file gives one spike at the reverb's latency scaled by the wet
// gain; the stored level switches it on above 0.02 and switching off clears
// what it holds; the convolver object survives prepares while the file is
// read at each; a missing file posts one message and leaves the reverb
// silent; names from programs stay inside the reverbs folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/amp/korAmpFrame.h"
#include "tests/modules/korModuleMessageRecorder.h"
#include "modules/amp/korAmpSpringReverb.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"

namespace {

constexpr float kMarker = 0.05f;
constexpr double kAudible = 1e-4;  // a normalised click is well above this

using Sink = korModuleMessageRecorder;

template <typename T>
class SpringReverb : public ::testing::Test {
protected:
    static constexpr int B = std::is_same_v<T, double> ? 1 : 0;
    using Reverb = korAmpSpringReverb<T, B>;

    void SetUp() override {
        char tmpl[] = "/tmp/kor_spring_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = std::string(tmpl) + "/";
        korAmpReverbFolderOverride() = dir;
    }
    void TearDown() override {
        korAmpReverbFolderOverride().clear();
        for (const auto& f : files) std::remove(f.c_str());
        rmdir(dir.c_str());
    }
    // A mono file of two clicks: 1.0 at `at` and a marker of 0.05 at 0 (so
    // the loader's trim keeps the lead-in). The loader normalises the level.
    void writeSpike(const std::string& name, int at) {
        std::vector<float> s(static_cast<size_t>(at) + 400, 0.0f);
        s[0] = kMarker;
        s[static_cast<size_t>(at)] = 1.0f;
        const std::string path = dir + name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        {
            kormmFileHandling f(path, KORMM_KIND_RIFF, true);
            ASSERT_TRUE(f.writeFloatWave(s.data(), static_cast<int32_t>(s.size()), 1, 48000));
        }
        files.push_back(path);
    }
    static korcImpulseSettings record(const char* name, bool halfRate = false) {
        korcImpulseSettings r;
        korWriteSpringImpulse(r, name);
        r.iHalfRate = halfRate ? KOR_TRUE : 0;
        return r;
    }
    // Reverbs of record r, prepared and on at full level.
    static void prepareOn(korcImpulseSettings& r, std::initializer_list<Reverb*> reverbs) {
        for (Reverb* rv : reverbs) {
            ASSERT_TRUE(rv->prepare(48000.0f, r, "none.ewav", "amp_test"));
            rv->setLevel(10.0f, 1.0);
        }
    }
    // Response to a unit impulse after the fade-in has settled.
    static std::vector<double> response(Reverb& rv, int length, int c = 0) {
        for (int i = 0; i < 2000; ++i) rv.tick(T(0), c, 1);  // past the fade-in
        std::vector<double> y(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i) y[static_cast<size_t>(i)] = static_cast<double>(rv.tick(i == 0 ? T(1) : T(0), c, 1));
        return y;
    }
    static int peakAt(const std::vector<double>& y) {
        int at = 0;
        for (size_t i = 1; i < y.size(); ++i)
            if (std::fabs(y[i]) > std::fabs(y[static_cast<size_t>(at)])) at = static_cast<int>(i);
        return at;
    }
    std::string dir;
    std::vector<std::string> files;
};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(SpringReverb, Precisions);

TYPED_TEST(SpringReverb, UnitImpulseGivesOneSpikeScaledByTheWetGain) {
    this->writeSpike("spike.ewav", 40);
    korcImpulseSettings r = TestFixture::record("spike.ewav");
    typename TestFixture::Reverb rv;
    ASSERT_TRUE(rv.prepare(48000.0f, r, "none.ewav", "amp_test"));
    ASSERT_TRUE(rv.hasImpulse());
    EXPECT_EQ(rv.convolver()->m_iLog2N, 9);
    // The wet gain the owner hands over, on the two owners' laws.
    const struct {
        float stored;
        double wet;
    } cases[] = {{10.0f, 1.0}, {5.0f, korAmpTaper(5.0f, 0.1)}, {0.03f, korAmpTaper(0.03f, 0.1)},
                 {5.0f, korAmpTaper(5.0f, 0.3)}};
    double unit = 0.0;
    int latency = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wet);
        rv.setLevel(c.stored, c.wet);
        ASSERT_TRUE(rv.active());
        EXPECT_NEAR(rv.wet(), c.wet, 1e-7);
        const std::vector<double> y = TestFixture::response(rv, 2048);
        const int at = TestFixture::peakAt(y);
        if (latency < 0) {
            latency = at;
            unit = y[static_cast<size_t>(at)];
            ASSERT_GT(unit, kAudible);
            std::printf("spring reverb: spike of the file at 40 comes out at %d (latency %d samples)\n", at,
                        at - 40);
        }
        EXPECT_EQ(at, latency);
        const double peak = y[static_cast<size_t>(at)];
        EXPECT_NEAR(peak / unit, c.wet / cases[0].wet, 1e-5);
        // The marker 40 samples earlier, nothing else.
        EXPECT_NEAR(y[static_cast<size_t>(at - 40)] / peak, kMarker, 1e-4);
        double rest = 0.0;
        for (size_t i = 0; i < y.size(); ++i)
            if (static_cast<int>(i) != at && static_cast<int>(i) != at - 40) rest = std::max(rest, std::fabs(y[i]));
        EXPECT_LT(rest, 1e-3 * std::fabs(peak));
    }
    // The per-sample path's delay: three half-blocks of 256 (3N/2).
    EXPECT_EQ(latency - 40, 768) << "the reverb's latency moved";
}

// A long spring file goes into the convolver's longer partitions: a spike
// far into it still comes out at its place plus the latency (3N/2), with
// nothing else but the marker at the start.
TYPED_TEST(SpringReverb, AFarSpikeComesThroughTheLongPartitionsOnTime) {
    using T = TypeParam;
    constexpr int kFar = 30011;
    this->writeSpike("far.ewav", kFar);
    korcImpulseSettings r = TestFixture::record("far.ewav");
    typename TestFixture::Reverb rv;
    ASSERT_TRUE(rv.prepare(48000.0f, r, "none.ewav", "amp_test"));
    const auto* conv = dynamic_cast<const korcFFTConvolver<T, TestFixture::B, 9, 512>*>(rv.convolver());
    ASSERT_NE(conv, nullptr);
    EXPECT_GT(conv->stages().size(), 1u) << "the file is long enough for longer partitions";
    rv.setLevel(10.0f, 1.0);
    const std::vector<double> y = TestFixture::response(rv, kFar + 2048);
    const int at = TestFixture::peakAt(y);
    EXPECT_EQ(at, kFar + 768);
    const double peak = y[static_cast<size_t>(at)];
    EXPECT_NEAR(y[768] / peak, kMarker, 1e-4);
    double rest = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
        if (static_cast<int>(i) != at && i != 768) rest = std::max(rest, std::fabs(y[i]));
    EXPECT_LT(rest, 1e-5 * std::fabs(peak));
}

TYPED_TEST(SpringReverb, StoredLevelSwitchesAndOffClears) {
    using T = TypeParam;
    this->writeSpike("spike.ewav", 40);
    korcImpulseSettings r = TestFixture::record("spike.ewav");
    typename TestFixture::Reverb rv;
    rv.setLevel(10.0f, 1.0);  // before the first prepare: nothing to switch
    EXPECT_FALSE(rv.active());
    ASSERT_TRUE(rv.prepare(48000.0f, r, "none.ewav", "amp_test"));
    EXPECT_FALSE(rv.active());  // off until the owner sets its level
    const struct {
        float stored;
        bool on;
    } levels[] = {{0.0f, false}, {0.02f, false}, {0.2f / 10.0f, false}, {0.03f, true},
                  {std::nanf(""), true}, {15.0f, true}, {-1.0f, false}};
    for (const auto& l : levels) {
        SCOPED_TRACE(l.stored);
        rv.setLevel(l.stored, 1.0);
        EXPECT_EQ(rv.active(), l.on);
        const std::vector<double> y = TestFixture::response(rv, 2048);
        double peak = 0.0;
        for (double v : y) peak = std::max(peak, std::fabs(v));
        if (l.on) EXPECT_GT(peak, kAudible);
        else EXPECT_EQ(peak, 0.0);  // exactly silent
    }
    // A send taken in, then the reverb set off before it comes out: switched
    // on again, the held tail is gone.
    rv.setLevel(10.0f, 1.0);
    for (int i = 0; i < 2000; ++i) rv.tick(T(0), 0, 1);
    double before = 0.0;
    for (int i = 0; i < 100; ++i) before = std::max(before, std::fabs(static_cast<double>(rv.tick(i == 0 ? T(1) : T(0), 0, 1))));
    EXPECT_EQ(before, 0.0);  // still in flight
    rv.setLevel(0.0f, 1.0);
    rv.setLevel(10.0f, 1.0);
    double after = 0.0;
    for (int i = 0; i < 2000; ++i) after = std::max(after, std::fabs(static_cast<double>(rv.tick(T(0), 0, 1))));
    EXPECT_EQ(after, 0.0);
}

// Switched off, the reverb forgets what it holds, in its partitions and in
// the half-rate path's filters, and switched on again it answers as one
// that never took a send (switched off and on as well): the same sends give
// the same returns. What a long file held of the sends before does not
// come back.
TYPED_TEST(SpringReverb, SwitchedOnAgainItAnswersAsAFreshOne) {
    using T = TypeParam;
    constexpr int kFar = 30011;
    this->writeSpike("far.ewav", kFar);
    for (bool halfRate : {false, true}) {
        SCOPED_TRACE(halfRate ? "half rate" : "full rate");
        korcImpulseSettings r = TestFixture::record("far.ewav", halfRate);
        typename TestFixture::Reverb fresh, used;
        TestFixture::prepareOn(r, {&fresh, &used});
        for (int i = 0; i < 20077; ++i) {
            fresh.tick(T(0), 0, 1);
            used.tick(static_cast<T>(0.5 * std::sin(0.13 * i)), 0, 1);
        }
        for (typename TestFixture::Reverb* rv : {&fresh, &used}) {
            rv->setLevel(0.0f, 1.0);
            rv->setLevel(10.0f, 1.0);
        }
        double peak = 0.0, apart = 0.0;
        for (int i = 0; i < kFar + 2048; ++i) {
            const T x = i < 4000 ? static_cast<T>(0.5 * std::sin(0.07 * i)) : T(0);
            const double u = static_cast<double>(fresh.tick(x, 0, 1)), v = static_cast<double>(used.tick(x, 0, 1));
            peak = std::max(peak, std::fabs(u));
            apart = std::max(apart, std::fabs(u - v));
        }
        ASSERT_GT(peak, kAudible);
        EXPECT_LT(apart, 1e-6 * peak);
    }
}

TYPED_TEST(SpringReverb, ConvolverKeptAcrossPreparesWhileTheFileIsReadEachTime) {
    this->writeSpike("spike.ewav", 40);
    korcImpulseSettings r = TestFixture::record("spike.ewav");
    typename TestFixture::Reverb rv;
    ASSERT_TRUE(rv.prepare(48000.0f, r, "none.ewav", "amp_test"));
    const void* first = rv.convolver();
    rv.setLevel(10.0f, 1.0);
    const int at1 = TestFixture::peakAt(TestFixture::response(rv, 2048));
    // The file changes between prepares: the second prepare reads the new one
    // into the same object.
    this->writeSpike("spike.ewav", 140);
    ASSERT_TRUE(rv.prepare(48000.0f, r, "none.ewav", "amp_test"));
    EXPECT_EQ(rv.convolver(), first);
    EXPECT_EQ(rv.reads(), 2);
    rv.setLevel(10.0f, 1.0);
    const int at2 = TestFixture::peakAt(TestFixture::response(rv, 2048));
    EXPECT_EQ(at2 - at1, 100);
    // Another rate keeps the object too.
    ASSERT_TRUE(rv.prepare(44100.0f, r, "none.ewav", "amp_test"));
    EXPECT_EQ(rv.convolver(), first);
    EXPECT_EQ(rv.reads(), 3);
}

TYPED_TEST(SpringReverb, MissingFilePostsOneMessageAndStaysSilent) {
    Sink sink;
    korcImpulseSettings r = TestFixture::record("Amps/absent.ewav", true);
    typename TestFixture::Reverb rv;
    EXPECT_FALSE(rv.prepare(48000.0f, r, "none.ewav", "amp_test"));
    ASSERT_EQ(sink.texts.size(), 1u);
    EXPECT_EQ(sink.texts[0], "amp_test: Could not load file " + this->dir + "Amps/absent.ewav");
    rv.setLevel(10.0f, 1.0);
    EXPECT_TRUE(rv.active());
    const std::vector<double> y = TestFixture::response(rv, 2048);
    for (double v : y) ASSERT_EQ(v, 0.0);

    // A later failure keeps the impulse held before.
    this->writeSpike("Amps/absent.ewav", 40);
    ASSERT_TRUE(rv.prepare(48000.0f, r, "none.ewav", "amp_test"));
    std::remove((this->dir + "Amps/absent.ewav").c_str());
    EXPECT_FALSE(rv.prepare(48000.0f, r, "none.ewav", "amp_test"));
    EXPECT_EQ(sink.texts.size(), 2u);
    rv.setLevel(10.0f, 1.0);
    const std::vector<double> kept = TestFixture::response(rv, 2048);
    EXPECT_GT(std::fabs(kept[static_cast<size_t>(TestFixture::peakAt(kept))]), kAudible);
    rmdir((this->dir + "Amps").c_str());
}

TYPED_TEST(SpringReverb, NamesFromProgramsStayInsideTheReverbsFolder) {
    Sink sink;
    const struct {
        const char* stored;
        bool joined;
        const char* read;
    } cases[] = {
        {"Amps/x.ewav", true, "Amps/x.ewav"},
        {"Amps\\x.ewav", true, "Amps/x.ewav"},
        {"Amps/x.ewav", false, "Amps/x.ewav"},  // always joined to the folder
        {"../x.ewav", true, "fallback.ewav"},
        {"Amps/../../x.ewav", true, "fallback.ewav"},
        {"/etc/passwd", false, "fallback.ewav"},
        {"C:/x.ewav", false, "fallback.ewav"},
        {"", true, "fallback.ewav"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        korcImpulseSettings r = TestFixture::record(c.stored);
        r.iUseFolder = c.joined ? KOR_TRUE : 0;
        typename TestFixture::Reverb rv;
        sink.texts.clear();
        rv.prepare(48000.0f, r, "fallback.ewav", "amp_test");
        ASSERT_EQ(sink.texts.size(), 1u);
        EXPECT_EQ(sink.texts[0], std::string("amp_test: Could not load file ") + this->dir + c.read);
        EXPECT_STREQ(r.szFileName, c.stored);  // the record keeps what it holds
    }
}

// An owner whose send follows from the sample's return takes the reverb in
// runs (returns, then sends of as many samples): the returns are tick's bit
// for bit, from a fresh prepare (through the fade-in) across a change from
// one channel to two (which restarts it), at full and half rate, with the
// block work spread or done at each block's end, over runs that end inside
// the convolver's pieces, on them and at its blocks' ends.
TYPED_TEST(SpringReverb, ReturnsAndSendsInRunsAreTickBitForBit) {
    using T = TypeParam;
    this->writeSpike("runs.ewav", 600);
    const int32_t kRuns[] = {1, 5, 64, 31, 256, 300, 2, 33};
    uint32_t seed = 7u;
    std::vector<double> in(7000);
    for (double& v : in) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<double>(seed >> 8) / 16777216.0 - 0.5;
    }
    for (const bool half : {false, true})
        for (const bool spread : {true, false}) {
            SCOPED_TRACE(::testing::Message() << (half ? "half rate" : "full rate") << (spread ? ", spread" : ""));
            korConvolverSpreadWork(spread);
            korcImpulseSettings r = TestFixture::record("runs.ewav", half);
            typename TestFixture::Reverb bySample, inRuns;
            TestFixture::prepareOn(r, {&bySample, &inRuns});
            std::vector<T> back(300), sends(300);
            int32_t at = 0, run = 0;
            double heard = 0.0;
            while (at < static_cast<int32_t>(in.size())) {
                const int32_t channels = at >= 3500 ? 2 : 1;
                const int c = channels == 2 ? run % 2 : 0;
                const int32_t n = std::min<int32_t>(kRuns[run % 8], static_cast<int32_t>(in.size()) - at);
                const int32_t m = inRuns.returns(back.data(), n, c);
                ASSERT_GE(m, 1);
                ASSERT_LE(m, n);
                for (int32_t i = 0; i < m; ++i) {
                    sends[static_cast<size_t>(i)] = static_cast<T>(in[static_cast<size_t>(at + i)]) + T(0.5) * back[static_cast<size_t>(i)];
                    const T y = bySample.tick(sends[static_cast<size_t>(i)], c, channels);
                    ASSERT_EQ(0, std::memcmp(&y, &back[static_cast<size_t>(i)], sizeof(T)))
                        << "sample " << at + i << " channel " << c;
                    heard = std::max(heard, std::fabs(static_cast<double>(y)));
                }
                inRuns.sends(sends.data(), m, c, channels);
                at += m;
                ++run;
            }
            EXPECT_GT(heard, kAudible) << "the returns stayed silent";
        }
    korConvolverSpreadWork(true);
}

}  // namespace
