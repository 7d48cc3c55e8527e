// The cabinet modules convolver and speaker_01: their records, controls and
// queries, the convolver's impulse names (relative, full, renamed), its load
// outside the engine lock, the convolution against direct convolution, the
// half-rate block lengths; the conformance suite for both.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kit/korModuleConformance.h"
#include "kit/korTestKit.h"
#include "modules/cabinet/korConvolverModule.h"
#include "modules/frame/korModuleServices.h"
#include "primitives/korTextFile/korTextCodec.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// The installation and data folders of the run (impulses, speaker models).
class Folders : public ::testing::Environment {
public:
    // Googletest calls this before the first test runs. Both results are dropped, so the calls
    // count only for their side effects.
    void SetUp() override {
        korGetInstallDir("Kestrune", "Kestrune");
        korJoinInstallPath("");
    }
};
const ::testing::Environment* const g_folders = ::testing::AddGlobalTestEnvironment(new Folders);

std::vector<korGoldenField> convolverGolden() {
    std::vector<korGoldenField> g;
    const std::string name = "Default 4x12.ewav";
    // Each character becomes one 32-bit unit with its code in the top byte: 'D' is 0x44, so offset
    // 0 expects 0x44000000, and the last of the 17 characters sits at offset 64. The shift is done
    // unsigned to keep it clear of the sign bit.
    for (size_t i = 0; i < name.size(); ++i)
        g.push_back({static_cast<int32_t>(4 * i), korGolden::Int,
                     static_cast<double>(static_cast<int32_t>(static_cast<uint32_t>(name[i]) << 24))});
    g.push_back({1024, korGolden::Int, 2006.0});
    for (auto [at, v] : {std::pair{1044, 0.6}, {1048, 2.4}, {1076, 80.0}, {1080, 4150.0}, {1084, 7000.0},
                         {1088, 80.0}})
        g.push_back({at, korGolden::Float, v});
    return g;
}

}  // namespace

// The stress stage's leaky integrators and its 20 / 30 Hz high passes let a
// burst die away over seconds far below -300 dB rather than to exact zeros
// within the suite's tail; silence from a prepared module is exact zeros
// (SilenceFromPreparedModulesIsExactZeros below). speaker_01's right
// channel hears the microphone 0.22 m beside the left one.
KOR_MODULE_CONFORMANCE(Convolver, .name = "convolver", .golden = convolverGolden(), .settlesToZero = false);
// The 0.55, 0.4 and 0.22 at offsets 20, 24 and 28 are read back times 100 in
// SpeakerQueriesAndDamagedRecords. That test also overwrites these offsets, 32 and 68 by number,
// so a change of layout touches both places.
KOR_MODULE_CONFORMANCE(Speaker01, .name = "speaker_01",
                       .golden = {{0, korGolden::Int, 4.0},
                                  {20, korGolden::Float, 0.55},
                                  {24, korGolden::Float, 0.4},
                                  {28, korGolden::Float, 0.22},
                                  {32, korGolden::Int, 1.0},
                                  {52, korGolden::Float, 0.15},
                                  {56, korGolden::Float, 0.05},
                                  {64, korGolden::Int, 1.0},
                                  {68, korGolden::Int, 1.0},
                                  {96, korGolden::Float, 1.2},
                                  {100, korGolden::Float, 2.4}},
                       .settlesToZero = false, .channelsMirror = false);

namespace {

template <typename T>
using Conv = convolver<T, std::is_same_v<T, double> ? 1 : 0>;

// Posted module messages, recorded.
class Sink : public Ux_korModuleMessageSink {
public:
    Sink() { korSetModuleMessageSink(this); }
    // Clears the pointer before the object goes, or a later message would be delivered to a dead
    // sink. Tests declare the sink ahead of the module, so what a module posts while it is
    // destroyed still arrives here.
    ~Sink() override { korSetModuleMessageSink(nullptr); }
    void postModuleMessage(const std::string& module, const std::string& text) override {
        std::lock_guard<std::mutex> l(m);
        texts.push_back(module + ": " + text);
    }
    size_t count() {
        std::lock_guard<std::mutex> l(m);
        return texts.size();
    }
    std::mutex m;
    std::vector<std::string> texts;
};

std::string storedName(Ux_miscCoreAccess& m) {
    std::string s;
    m.getParameterText(kConvolverIdImpulse, s);
    return s;
}

template <typename T>
class Cabinets : public ::testing::Test {};
using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Cabinets, Precisions);

TYPED_TEST(Cabinets, ConvolverLoadsTheDefaultAndRepairsKnobFrequencies) {
    using T = TypeParam;
    korTestEngine engine(44100.0f);
    Conv<T> m(&engine);
    EXPECT_TRUE(m.acceptsDefaultCabinet());
    EXPECT_EQ(m.getPresetSize(), 1132);
    // Written straight into the record, past the setters; prepare() then has to put both right in
    // the record itself, 5 Hz to 80 and the NaN to 4150, values that also stand in
    // convolverGolden().
    m.record().bassHz = 5.0f;
    m.record().trebleHz = std::numeric_limits<float>::quiet_NaN();
    m.prepare();
    EXPECT_EQ(m.record().bassHz, 80.0f);
    EXPECT_EQ(m.record().trebleHz, 4150.0f);
    ASSERT_NE(m.impulseConvolver(), nullptr);
    EXPECT_GT(m.impulseConvolver()->m_iTapCount, 0) << "Default 4x12.ewav from the installation";
    // Reads: 150 answers 1, 154/155 write the value and answer 0.
    float f = -1;
    EXPECT_TRUE(m.getParameterFloat(kConvolverIdBass, &f));
    m.setParameterFloat(kConvolverIdBrilliance, 10.0f);
    m.setParameterFloat(kConvolverIdBottom, 5.0f);
    EXPECT_FALSE(m.getParameterFloat(kConvolverIdBrilliance, &f));
    EXPECT_EQ(f, 10.0f);
    EXPECT_NEAR(m.brillianceGain(), 0.05, 1e-6);
    EXPECT_NEAR(m.bottomGain(), 0.75, 1e-6);
    m.setParameterFloat(kConvolverIdBottom, 0.05f);
    EXPECT_EQ(m.bottomGain(), T(0));
}

TYPED_TEST(Cabinets, ConvolverNoImpulsePassesHalfTheInputAndSingleTapConvolves) {
    using T = TypeParam;
    korTestEngine engine(44100.0f);
    Sink sink;
    Conv<T> m(&engine);
    // Relative mode goes off first, because setting the text loads at once and the path must by
    // then be taken as a full one.
    m.setParameterBool(kConvolverIdRelative, false);
    m.setParameterText(kConvolverIdImpulse, "/nonexistent/cab.wav");
    EXPECT_EQ(sink.count(), 1u) << "a failed load is posted, never shown";
    m.record().relative = 0;
    m.prepare();
    ASSERT_NE(m.impulseConvolver(), nullptr);
    // A missing impulse is told by a tap count of zero, not by a null convolver: the object exists
    // after prepare() even when nothing was loaded.
    EXPECT_EQ(m.impulseConvolver()->m_iTapCount, 0);
    std::vector<T> ones(64, T(1));
    T* x[1] = {ones.data()};
    m.convolveStage(x, 64, 1);
    for (T v : ones) EXPECT_EQ(v, T(0.5));
}

TYPED_TEST(Cabinets, ConvolverOutputIsDirectConvolutionOfTheHalvedInput) {
    using T = TypeParam;
    // The rate each engine runs its modules at for a 48 kHz host.
    korTestEngine engine(std::is_same_v<T, double> ? 192000.0f : 48000.0f);
    Conv<T> m(&engine);
    m.prepare();
    const auto* c = m.impulseConvolver();
    ASSERT_TRUE(c && c->m_iTapCount > 0);
    const int32_t L = c->m_iTapCount;
    // The 64-bit module sums a long impulse in partitions, the 32-bit one directly.
    EXPECT_EQ(m.impulsePartitions() != nullptr, (std::is_same_v<T, double>)) << L << " taps";
    std::vector<double> h(static_cast<size_t>(L));
    // The taps are stored back to front, so h[0] comes from m_pTaps[0][L - 1]. Turning them round
    // here lets the reference sum below run in natural order.
    for (int32_t i = 0; i < L; ++i) h[static_cast<size_t>(i)] = static_cast<double>(c->m_pTaps[0][L - 1 - i]);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-0.5, 0.5);
    const int32_t n = L + 300;
    std::vector<T> in(static_cast<size_t>(n)), out;
    for (T& v : in) v = static_cast<T>(u(rng));
    out = in;
    // The last block is shorter: with 1000 taps n is 1300, giving 13 full blocks and one of 39.
    // The stage works in place and has to carry its history from call to call.
    for (int32_t at = 0; at < n; at += 97) {
        T* p[1] = {out.data() + at};
        m.convolveStage(p, std::min(97, n - at), 1);
    }
    double err = 0, ref = 0;
    for (int32_t k = 0; k < n; ++k) {
        double y = 0;
        // The factor 0.5 is the halving that a missing impulse shows by itself in the test above.
        // Stopping at j <= k counts the samples before the start as zeros, which matches a module
        // that has just been prepared.
        for (int32_t j = 0; j <= k && j < L; ++j) y += h[static_cast<size_t>(j)] * 0.5 * static_cast<double>(in[static_cast<size_t>(k - j)]);
        err = std::max(err, std::fabs(y - static_cast<double>(out[static_cast<size_t>(k)])));
        ref = std::max(ref, std::fabs(y));
    }
    EXPECT_LT(err, (std::is_same_v<T, float> ? 1e-5 : 1e-12) * std::max(ref, 1.0));
}

TYPED_TEST(Cabinets, HalfRateBlocksKeepTheirLengthAndAreContinuous) {
    using T = TypeParam;
    korTestEngine engine(44100.0f);
    // No impulse: what comes back is the half-band path alone, so blocks of
    // any length must give the same samples as one long block.
    const auto run = [&](const std::vector<int32_t>& sizes, std::vector<T>& signal) {
        Conv<T> m(&engine);
        m.record().relative = 0;
        korStringToUtf32("/nonexistent.wav", m.record().name, 1024);
        m.record().halfRate = KOR_TRUE;
        m.prepare();
        // Without this check a module that fell back to the full rate would pass the comparison
        // too.
        EXPECT_TRUE(m.halfRateRunning());
        size_t at = 0;
        for (size_t k = 0; at < signal.size(); ++k) {
            // The lengths are used in turn and the last is cut to what is left: 63, 1, 2048, 64,
            // 63 and 2 add up to 2241, so two rounds cover 4482 of the 5000 samples, and the third
            // ends with 63, 1 and 454.
            const int32_t n = std::min<int32_t>(sizes[k % sizes.size()], static_cast<int32_t>(signal.size() - at));
            std::vector<T> block(signal.begin() + static_cast<std::ptrdiff_t>(at),
                                 signal.begin() + static_cast<std::ptrdiff_t>(at + static_cast<size_t>(n)));
            block.push_back(T(123));  // a guard behind the block
            T* p[1] = {block.data()};
            m.convolveStage(p, n, 1);
            EXPECT_EQ(block.back(), T(123)) << "nothing written outside the block";
            std::copy(block.begin(), block.end() - 1, signal.begin() + static_cast<std::ptrdiff_t>(at));
            at += static_cast<size_t>(n);
        }
    };
    std::vector<T> src(5000);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<T>(std::sin(0.01 * static_cast<double>(i)));
    std::vector<T> whole = src, pieces = src;
    run({64}, whole);
    // An odd block cannot be split into whole pairs for the half rate, so the path has to bridge
    // the left-over sample to the next call; 63 followed by 1 asks for this at the very start.
    run({63, 1, 2048, 64, 63, 2}, pieces);
    // After the first block (where the odd blocks first differ), the same
    // path: exactly N samples every block, continuous across blocks.
    double worst = 0;
    for (size_t i = 200; i < src.size(); ++i) worst = std::max(worst, std::fabs(double(whole[i] - pieces[i])));
    // Neighbouring input samples differ by at most 0.01, so the bound leaves room for a small
    // delay difference between even and odd blocks.
    EXPECT_LT(worst, 0.02);
}

TEST(CabinetsLoad, RenamedRelativeNameIsFoundAndStored) {
    korTestEngine engine(44100.0f);
    // Static because the setter gets only a pointer and a count. The first pair does not match, so
    // the search has to go on to the second; the pairs carry no extension, yet Old 4x12.ewav
    // becomes Default 4x12.ewav.
    static const korImpulseRename pairs[] = {{"Nope", "Dunmor"}, {"Old 4x12", "Default 4x12"}};
    korConvolverSetRenames(pairs, 2);
    korLogCapture log;
    Conv<float> m(&engine);
    m.loadDefaultCabinet("Old 4x12.ewav");
    // The table is shared by the whole program, so it is taken away again before other tests load
    // impulses.
    korConvolverSetRenames(nullptr, 0);
    EXPECT_EQ(storedName(m), "Default 4x12.ewav");
    ASSERT_NE(m.impulseConvolver(), nullptr);
    EXPECT_GT(m.impulseConvolver()->m_iTapCount, 0);
    EXPECT_EQ(log.countText("Speaker IR file does not exist"), 1);
    EXPECT_EQ(log.countText("Found file"), 1);
    // A relative name never leaves the impulses folder; an unterminated
    // name field is read bounded.
    std::memset(m.record().name, 0x41, 1024);
    // Each unit is 0x41414141, beyond the last Unicode code point 0x10FFFF, and none is a
    // terminator. Each of the 256 units comes back as a replacement character of three UTF-8
    // bytes, hence 768. Reading on into the fields behind the name would make the text longer.
    EXPECT_EQ(storedName(m), std::string(256 * 3, ' ').replace(0, 768, [] {
        std::string r;
        for (int i = 0; i < 256; ++i) r += "\xEF\xBF\xBD";  // no character: U+FFFD
        return r;
    }())) << "256 units read, no further";
    m.loadDefaultCabinet("../../etc/passwd");
    EXPECT_GT(m.impulseConvolver()->m_iTapCount, 0) << "the default impulse instead";
    std::string longName(400, 'a');
    m.setParameterText(kConvolverIdImpulse, longName);
    // Of 400 characters 255 are kept: the field has 256 units and the last is left for the
    // terminator.
    EXPECT_EQ(storedName(m).size(), 255u);
}

// A FIFO named as the impulse is not waited on: the load gives up at once,
// the lock stays free, and one message says it is not a regular file.
TEST(CabinetsLoad, AFifoAsImpulseIsRefusedAtOnce) {
    korTestEngine engine(44100.0f);
    Sink sink;
    Conv<float> m(&engine);
    m.prepare();
    // Opening a FIFO for reading normally blocks until a writer turns up, and none does here. A
    // leftover from a broken-off run is removed first, since mkfifo fails if the name exists.
    const std::string fifo = korModuleDataPath("stalled.wav");
    ::unlink(fifo.c_str());
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    m.setParameterBool(kConvolverIdRelative, false);
    const auto t0 = std::chrono::steady_clock::now();
    // The load runs on a thread of its own so that the lock is tried from a different one below: a
    // re-entrant lock would let the thread that still holds it in again and hide that it was not
    // released.
    std::thread loader([&] { m.setParameterText(kConvolverIdImpulse, fifo); });
    loader.join();
    const auto took = std::chrono::steady_clock::now() - t0;
    ::unlink(fifo.c_str());
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1000);
    ASSERT_TRUE(engine.getLock()->TryEnter());
    engine.getLock()->Leave();
    EXPECT_EQ(sink.count(), 1u);
}

TYPED_TEST(Cabinets, SilenceFromPreparedModulesIsExactZeros) {
    using T = TypeParam;
    for (const char* name : {"convolver", "speaker_01"}) {
        for (bool half : {false, true}) {
            korTestEngine engine(48000.0f);
            auto m = korCreateRegisteredModule<T>(name, &engine);
            ASSERT_TRUE(m);
            m->resetPreset();
            m->setChannelMode(KOR_CHANNEL_MODE_STEREO);
            if (half) m->setParameterBool(kConvolverIdHalfRate, true);
            m->prepare();
            korcChannelBuffers buf;
            buf.grow<T>(512);
            // 20 blocks of 512 and 20 of 511 make 20460 samples, about 0.43 s at 48 kHz. The
            // buffer is not refilled, so each output is the next input. All 512 positions are
            // checked even after a block of 511, which also catches a write behind the block.
            for (int k = 0; k < 40; ++k) {
                m->process(&buf, k % 2 ? 511 : 512, 2);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 512; ++i) ASSERT_EQ(buf.channel<T>(c)[i], T(0)) << name;
            }
        }
    }
}

TYPED_TEST(Cabinets, SpeakerQueriesAndDamagedRecords) {
    using T = TypeParam;
    korTestEngine engine(44100.0f);
    auto m = korCreateRegisteredModule<T>("speaker_01", &engine);
    ASSERT_TRUE(m);
    m->resetPreset();
    struct Q {
        int32_t id;
        float value;
    };
    for (Q q : {Q{254, 40.0f}, Q{255, 55.0f}, Q{256, 22.0f}}) {
        float f = 0;
        EXPECT_FALSE(m->getParameterFloat(q.id, &f));
        EXPECT_FLOAT_EQ(f, q.value) << q.id;
    }
    int32_t i = 0;
    EXPECT_FALSE(m->getParameterInt(251, &i));
    EXPECT_EQ(i, 1);
    bool b = false;
    EXPECT_FALSE(m->getParameterBool(253, &b));
    EXPECT_TRUE(b);
    EXPECT_FALSE(m->setParameterInt(251, 3)) << "queries cannot be set";
    // Damaged counts, models and sizes prepare and process finitely.
    std::unique_ptr<uint8_t[]> p = m->OnGetPreset();
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), 1e30f, -3.0f};
    for (float v : bad) {
        // Copied bytewise because the preset is a plain byte array. Each damaged field is
        // overwritten in each round, so the nine combinations do not build on each other.
        for (int at : {20, 24, 28}) std::memcpy(p.get() + at, &v, 4);
        for (int32_t n : {3, 0, 9}) {
            std::memcpy(p.get() + 32, &n, 4);
            const int32_t model = n * 100;
            std::memcpy(p.get() + 68, &model, 4);
            m->unprepare();
            m->OnSetPreset(p.get(), 248);
            m->prepare();
            korcChannelBuffers buf;
            buf.grow<T>(256);
            buf.channel<T>(0)[0] = T(1);
            m->process(&buf, 256, 2);
            for (int k = 0; k < 256; ++k) ASSERT_TRUE(std::isfinite(static_cast<double>(buf.channel<T>(0)[k])));
        }
    }
}

}  // namespace
