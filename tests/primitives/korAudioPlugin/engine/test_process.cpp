// The process entries measured from the host side, in both precisions: gains
// of an empty chain, mono and stereo paths, block-size independence, the
// engine fades, skipping, the limiter and the meters, preparation, rate and
// channel changes, and the real-time rules (no allocation, no waiting).
#include <gtest/gtest.h>
#include <pthread.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <stdexcept>
#include <thread>

#include "kit/korAllocCounter.h"
#include "kit/korCapture.h"
#include "korProcessTestModules.h"

KOR_PROCESS_TEST_REGISTER(fx_volume, KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 0.5, 0);

namespace {

constexpr double kPi = 3.14159265358979323846;

// Stereo test signal: two sines whose samples keep clear of zero.
korHostSignal korTestSignal(size_t n) {
    korHostSignal s(n);
    for (size_t i = 0; i < n; ++i) {
        s.left[i] = static_cast<float>(0.3 * std::sin(2.0 * kPi * 441.0 * i / 44100.0 + kPi / 100.0));
        s.right[i] = static_cast<float>(0.2 * std::sin(2.0 * kPi * 630.0 * i / 44100.0 + 0.7));
    }
    return s;
}

korHostSignal korConstant(size_t n, float l, float r) {
    korHostSignal s(n);
    std::fill(s.left.begin(), s.left.end(), l);
    std::fill(s.right.begin(), s.right.end(), r);
    return s;
}

}  // namespace

template <typename E>
class Process : public ::testing::Test {
protected:
    void SetUp() override { korProcessStats().reset(); }
    static constexpr int kB = E::precision_flag;
    // Runs a steady block until every engine fade is done.
    void settle(float value = 0.5f) { korRunBlocks(engine, korConstant(kSettleFrames<kB>, value, value), 512); }
    korTempDataFolder folder;
    korLogCapture log;
    E engine;
};

using Engines = ::testing::Types<korProcessEngine<float, 0>, korProcessEngine<double, 1>>;
TYPED_TEST_SUITE(Process, Engines);

TYPED_TEST(Process, EmptyChainIsTheProductOfTheGainsAndStaysStereo) {
    auto& e = this->engine;
    ASSERT_TRUE(e.prepareProcessing());
    e.setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, 6.0f);
    e.setHeaderParameterFloat(KOR_CTRL_OUTPUT_LEVEL, -3.0f);
    const double gain = std::exp(6.0 / 8.656) * std::exp(-3.0 / 8.656);
    const size_t n = kSettleFrames<TestFixture::kB> + 2000;
    // Steady levels, so that the 64-bit engine's filter delay plays no part.
    const korHostSignal in = korConstant(n, 0.3f, -0.2f);
    const korHostSignal out = korRunBlocks(e, in, 256);
    for (size_t i = n - 1500; i < n; ++i) {
        ASSERT_NEAR(out.left[i], 0.3 * gain, 1e-6) << i;
        ASSERT_NEAR(out.right[i], -0.2 * gain, 1e-6) << i;
    }
    // A new engine starts silent.
    EXPECT_EQ(out.left[0], 0.0f);
    EXPECT_EQ(out.left[100], 0.0f);
}

TYPED_TEST(Process, MonoModuleFoldsAndAMonoEndFeedsBothOutputs) {
    auto& e = this->engine;
    e.add("fx_01", KOR_CHANNEL_MODE_MONO, korTestEffect::Gain, 1.0);
    ASSERT_TRUE(e.prepareProcessing());
    const size_t n = kSettleFrames<TestFixture::kB> + 2000;
    const korHostSignal in = korConstant(n, 0.3f, -0.1f);
    const korHostSignal out = korRunBlocks(e, in, 128);
    for (size_t i = n - 1000; i < n; ++i) {
        ASSERT_NEAR(out.left[i], 0.1, 1e-6) << i;
        ASSERT_EQ(out.left[i], out.right[i]) << i;
    }
}

TYPED_TEST(Process, MonoHostAndMissingChannels) {
    auto& e = this->engine;
    e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 2.0);
    ASSERT_TRUE(e.prepareProcessing());
    const size_t n = kSettleFrames<TestFixture::kB> + 512;
    const korHostSignal out = korRunBlocks(e, korConstant(n, 0.2f, 0.3f), 512, false);
    EXPECT_EQ(e.getActiveChannels(), 1);
    EXPECT_NEAR(out.left[n - 1], 0.4, 1e-6);

    // Only the first output is written in mono; with no input at all none.
    std::vector<float> a(64, 0.2f), o0(64, 7.0f), o1(64, 7.0f), o2(64, 7.0f);
    float* ins[3] = {a.data(), nullptr, a.data()};
    float* outs[3] = {o0.data(), o1.data(), o2.data()};
    e.processNonInterleaved(ins, outs, 64);
    EXPECT_NEAR(o0[63], 0.4f, 1e-6);
    EXPECT_EQ(o1[0], 7.0f);
    EXPECT_EQ(o2[0], 7.0f);
    float* none[2] = {nullptr, nullptr};
    std::fill(o0.begin(), o0.end(), 7.0f);
    e.processNonInterleaved(none, outs, 64);
    EXPECT_EQ(e.getActiveChannels(), 0);
    EXPECT_EQ(o0[0], 7.0f);
}

TYPED_TEST(Process, InterleavedBlocksUseAtMostTwoChannels) {
    auto& e = this->engine;
    e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 2.0);
    ASSERT_TRUE(e.prepareProcessing());
    this->settle();
    // Three interleaved channels: the third is left as it was.
    const int32_t frames = 400;
    std::vector<float> buf(static_cast<size_t>(frames) * 3);
    for (int32_t k = 0; k < frames; ++k) {
        buf[k * 3 + 0] = 0.1f;
        buf[k * 3 + 1] = 0.2f;
        buf[k * 3 + 2] = 0.3f;
    }
    e.processInterleaved(buf.data(), frames, 3);
    EXPECT_EQ(e.getActiveChannels(), 2);
    for (int32_t k = 0; k < frames; ++k) {
        if (k >= 200) {
            ASSERT_NEAR(buf[k * 3 + 0], 0.2f, 1e-6);
            ASSERT_NEAR(buf[k * 3 + 1], 0.4f, 1e-6);
        }
        ASSERT_EQ(buf[k * 3 + 2], 0.3f);
    }
    // A count below 1 processes nothing.
    std::vector<float> one(8, 0.1f);
    e.processInterleaved(one.data(), 8, 0);
    EXPECT_EQ(e.getActiveChannels(), 0);
    EXPECT_EQ(one[0], 0.1f);
    e.processInterleaved(one.data(), 8, -3);
    e.processInterleaved(nullptr, 8, 2);
    EXPECT_EQ(one[7], 0.1f);
}

TYPED_TEST(Process, OutputDoesNotDependOnTheHostsBlockLength) {
    const size_t n = kSettleFrames<TestFixture::kB> + 9000;
    const korHostSignal in = korTestSignal(n);
    std::vector<korHostSignal> results;
    for (int32_t block : {1, 64, 96, 100, 512, 4097}) {
        korProcessEngine<typename TypeParam::sample_type, TypeParam::precision_flag> e;
        e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 0.8);
        e.add("fx_02", KOR_CHANNEL_MODE_MONO, korTestEffect::OnePole, 0.9);
        auto* last = e.add("fx_03", KOR_CHANNEL_MODE_STEREO, korTestEffect::OnePole, 0.5);
        last->setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, 6.0f);
        ASSERT_TRUE(e.prepareProcessing());
        results.push_back(korRunBlocks(e, in, block));
    }
    const size_t from = kSettleFrames<TestFixture::kB> + 4000;
    double largest = 0.0;
    for (size_t r = 1; r < results.size(); ++r) {
        for (size_t i = from; i < n; ++i) {
            ASSERT_NEAR(results[r].left[i], results[0].left[i], 1e-6) << "run " << r << " sample " << i;
            ASSERT_NEAR(results[r].right[i], results[0].right[i], 1e-6) << "run " << r << " sample " << i;
            largest = std::max(largest, static_cast<double>(std::fabs(results[0].left[i])));
        }
    }
    EXPECT_GT(largest, 0.1);  // the signal came through
}

TYPED_TEST(Process, NothingIsAllocatedOnceTheMaximumBlockIsKnown) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    auto& e = this->engine;
    e.add("fx_01", KOR_CHANNEL_MODE_MONO, korTestEffect::OnePole, 0.9);
    e.add("fx_02", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 0.5)->setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, 3.0f);
    e.setOutputLimiter(true);
    e.setNormalizeInput(true);
    e.setMaxBlockSize(2048);
    ASSERT_TRUE(e.prepareProcessing());
    std::vector<float> l(2048), r(2048);
    for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = static_cast<float>(0.9 * std::sin(0.05 * i));
    float* ins[2] = {l.data(), r.data()};
    int64_t allocations = 0;
    {
        korAllocationCounter counter;
        for (int32_t frames : {2048, 1, 64, 2048, 333, 0, 2048}) e.processNonInterleaved(ins, ins, frames);
        allocations += counter.count();
    }
    e.doSkipProcessing(false, false);
    {
        korAllocationCounter counter;
        e.processNonInterleaved(ins, ins, 512);
        allocations += counter.count();
    }
    e.dontSkipProcessing();
    {
        korAllocationCounter counter;
        e.processInterleaved(l.data(), 1024, 2);
        e.processNonInterleaved(ins, ins, 2048);
        allocations += counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

// A host that hands over more than it announced: the block runs as pieces
// of the announced length, allocating nothing, and sounds exactly as the
// same signal handed over in blocks of that length.
TYPED_TEST(Process, ABlockLongerThanAnnouncedRunsAsPiecesOfTheAnnouncedLength) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    using E = korProcessEngine<typename TypeParam::sample_type, TypeParam::precision_flag>;
    const korHostSignal in = korTestSignal(8192);
    korHostSignal outs[2];
    int64_t allocations = -1;
    for (int run = 0; run < 2; ++run) {
        E e;
        e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::OnePole, 0.7);
        e.add("fx_02", KOR_CHANNEL_MODE_MONO, korTestEffect::Gain, 3.0);
        e.setOutputLimiter(true);
        e.setMaxBlockSize(512);
        ASSERT_TRUE(e.prepareProcessing());
        korRunBlocks(e, korConstant(kSettleFrames<TestFixture::kB>, 0.2f, 0.2f), 512);
        if (run == 0) {
            outs[run] = korRunBlocks(e, in, 512);
        } else {
            korHostSignal io = in;
            float* ch[2] = {io.left.data(), io.right.data()};
            korAllocationCounter counter;
            e.processNonInterleaved(ch, ch, 8192);
            allocations = counter.count();
            outs[run] = io;
        }
        EXPECT_EQ(e.workCapacity(0), 512 * (TestFixture::kB != 0 ? 4 : 1))
            << "the work buffers kept the announced length";
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(outs[1].left, outs[0].left);
    EXPECT_EQ(outs[1].right, outs[0].right);
    EXPECT_GT(*std::max_element(outs[0].left.begin(), outs[0].left.end()), 0.3f) << "the signal came through";
    // Interleaved, the same.
    E e;
    e.setMaxBlockSize(512);
    ASSERT_TRUE(e.prepareProcessing());
    std::vector<float> inter(2 * 4096, 0.25f);
    KOR_EXPECT_NO_ALLOCATION(e.processInterleaved(inter.data(), 4096, 2));
    EXPECT_EQ(e.workCapacity(1), 512 * (TestFixture::kB != 0 ? 4 : 1));
}

// A module that throws in process: the host's call returns, that block is
// silent, the count rises (logged once), and the blocks after it play.
template <typename T, int B>
class korThrowingModule : public korTestModule<T, B> {
public:
    explicit korThrowingModule(Ux_miscNativeAccess* engine)
        : korTestModule<T, B>(engine, "fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0) {}
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t mode) override {
        if (bThrow) throw std::runtime_error("module fault");
        korTestModule<T, B>::process(buffers, frames, mode);
    }
    bool bThrow = false;
};

TYPED_TEST(Process, AModuleThatThrowsSilencesItsBlockAndTheNextBlocksPlay) {
    auto& e = this->engine;
    auto* m = new korThrowingModule<typename TypeParam::sample_type, TypeParam::precision_flag>(&e);
    m->resetChannelMode();
    e.adopt(m);
    ASSERT_TRUE(e.prepareProcessing());
    this->settle();
    for (int round = 1; round <= 3; ++round) {
        m->bThrow = true;
        korHostSignal out;
        EXPECT_NO_THROW(out = korRunBlocks(e, korConstant(256, 0.5f, 0.5f), 256));
        EXPECT_EQ(e.getChainExceptions(), round);
        // Silent (the 64-bit engine's decimation filter rings out of the
        // block before it for its first samples).
        const size_t from = TestFixture::kB != 0 ? 128 : 0;
        for (size_t i = from; i < out.size(); ++i) {
            ASSERT_LT(std::fabs(out.left[i]), 1e-6f) << "the block that threw is silent, sample " << i;
            ASSERT_LT(std::fabs(out.right[i]), 1e-6f) << "sample " << i;
        }
        m->bThrow = false;
        const korHostSignal after = korRunBlocks(e, korConstant(1024, 0.5f, 0.5f), 256);
        EXPECT_FLOAT_EQ(after.left.back(), 0.5f) << "the next blocks play";
        EXPECT_FLOAT_EQ(after.right.back(), 0.5f);
    }
    EXPECT_EQ(e.getSkipCounter(), 0);
    e.flushAudioThreadLog();
    EXPECT_EQ(this->log.countText("threw an exception"), 1) << "logged once";
}

// A module on a thread the host cancels while the block runs (as JACK ends a
// client's process thread): the cancel is not a module fault, so the thread
// ends instead of the program aborting on a swallowed unwind, the engine lock
// is free again, and the next blocks play.
template <typename T, int B>
class korCancelledModule : public korTestModule<T, B> {
public:
    explicit korCancelledModule(Ux_miscNativeAccess* engine)
        : korTestModule<T, B>(engine, "fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0) {}
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t mode) override {
        if (bCancel.load()) {
            pthread_cancel(pthread_self());
#if defined(__SANITIZE_ADDRESS__)
            // The C library's cancel unwinds without telling AddressSanitizer,
            // whose stack marks of the frames left would then be taken for
            // overflows in the frames that run the cleanups; a throw tells it
            // so.
            __asan_handle_no_return();
#endif
            pthread_testcancel();
        }
        korTestModule<T, B>::process(buffers, frames, mode);
    }
    std::atomic<bool> bCancel{false};
};

TYPED_TEST(Process, AHostCancellingItsAudioThreadInABlockEndsTheThreadAndFreesTheEngine) {
    auto& e = this->engine;
    auto* m = new korCancelledModule<typename TypeParam::sample_type, TypeParam::precision_flag>(&e);
    m->resetChannelMode();
    e.adopt(m);
    ASSERT_TRUE(e.prepareProcessing());
    this->settle();
    m->bCancel = true;
    pthread_t thread;
    auto body = [](void* engine) -> void* {
        korRunBlocks(*static_cast<TypeParam*>(engine), korConstant(256, 0.5f, 0.5f), 256);
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, nullptr, body, &e), 0);
    void* status = nullptr;
    ASSERT_EQ(pthread_join(thread, &status), 0);
    EXPECT_EQ(status, PTHREAD_CANCELED) << "the thread ended by its cancel";
    EXPECT_EQ(e.getChainExceptions(), 0) << "a cancel is no module fault";
    ASSERT_TRUE(e.getLock()->TryEnter()) << "the cancelled thread left the engine lock held";
    e.getLock()->Leave();
    m->bCancel = false;
    const korHostSignal after = korRunBlocks(e, korConstant(4096, 0.5f, 0.5f), 256);
    EXPECT_FLOAT_EQ(after.left.back(), 0.5f) << "the lock is free: the next blocks play";
    EXPECT_FLOAT_EQ(after.right.back(), 0.5f);
    EXPECT_EQ(e.getSkipCounter(), 0);
}

TYPED_TEST(Process, BuffersOnlyGrow) {
    auto& e = this->engine;
    ASSERT_TRUE(e.prepareProcessing());
    const int32_t factor = TestFixture::kB != 0 ? 4 : 1;
    korRunBlocks(e, korConstant(3000, 0.1f, 0.1f), 3000);
    EXPECT_GE(e.workCapacity(0), 3000 * factor);
    EXPECT_GE(e.workCapacity(1), 3000 * factor);
    EXPECT_GE(e.chainCapacity(), 3000 * factor);
    korRunBlocks(e, korConstant(64, 0.1f, 0.1f), 64);
    EXPECT_GE(e.workCapacity(0), 3000 * factor);
    EXPECT_EQ(e.getChunkSize(), 64 * factor);
}

// The fades are specified in engine samples; the float engine shows them
// one to one at the host.
using FloatProcess = Process<korProcessEngine<float, 0>>;

TEST_F(FloatProcess, NewEngineIsSilentThenRisesLinearly) {
    ASSERT_TRUE(engine.prepareProcessing());
    const korHostSignal out = korRunBlocks(engine, korConstant(21000, 0.5f, 0.5f), 500);
    EXPECT_EQ(out.left[9990], 0.0f);
    EXPECT_NEAR(out.left[15000], 0.5 * 0.5, 2e-3);
    EXPECT_NEAR(out.left[12500], 0.5 * 0.25, 2e-3);
    EXPECT_NEAR(out.left[20100], 0.5, 1e-6);
    EXPECT_GT(out.left[10100], 0.0f);
}

TEST_F(FloatProcess, FadeTables) {
    ASSERT_TRUE(engine.prepareProcessing());
    settle();
    struct Case {
        bool fast, fromZero;
        size_t silent, rise;
    };
    const Case cases[] = {{false, false, 10000, 10000}, {false, true, 0, 10000}, {true, false, 20, 20}, {true, true, 0, 20}};
    for (const Case& c : cases) {
        engine.doSkipProcessing(c.fast, c.fromZero);
        const korHostSignal skipped = korRunBlocks(engine, korConstant(256, 0.5f, 0.5f), 256);
        EXPECT_EQ(skipped.left[0], 0.0f);
        EXPECT_EQ(skipped.left[255], 0.0f);
        engine.dontSkipProcessing();
        const korHostSignal out = korRunBlocks(engine, korConstant(c.silent + c.rise + 1200, 0.5f, 0.5f), 200);
        // Input side: the start fade, 1000 samples; output side: the fade back in.
        for (size_t i = 0; i < out.size(); i += 1) {
            const double start = std::min(1.0, i * 0.001);
            const double back = std::clamp((static_cast<double>(i) - c.silent) / c.rise, 0.0, 1.0);
            ASSERT_NEAR(out.left[i], 0.5 * start * back, 2e-3 + (c.rise == 20 ? 0.03 * start : 0.0))
                << "fast " << c.fast << " from zero " << c.fromZero << " sample " << i;
        }
        EXPECT_NEAR(out.left[out.size() - 1], 0.5, 1e-6);
    }
}

TEST_F(FloatProcess, SticksToTheFastFadeUntilAFadeEnds) {
    ASSERT_TRUE(engine.prepareProcessing());
    settle();
    engine.doSkipProcessing(true, false);
    engine.dontSkipProcessing();
    engine.doSkipProcessing(false, false);
    engine.dontSkipProcessing();
    const korHostSignal out = korRunBlocks(engine, korConstant(2000, 0.5f, 0.5f), 100);
    EXPECT_EQ(out.left[15], 0.0f);
    EXPECT_NEAR(out.left[1500], 0.5, 1e-6);  // fast: done after 40 samples (and the 1000-sample start fade)
}

TEST_F(FloatProcess, SwitchFadesShapeOneBlock) {
    ASSERT_TRUE(engine.prepareProcessing());
    settle(1.0f);
    const struct {
        bool in;
        float expected[4];
    } cases[] = {{false, {1.0f, 0.5625f, 0.25f, 0.0625f}}, {true, {0.0f, 0.0625f, 0.25f, 0.5625f}}};
    for (const auto& c : cases) {
        engine.setSwitchFade(c.in);
        const korHostSignal out = korRunBlocks(engine, korConstant(4, 1.0f, 1.0f), 4);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out.left[i], c.expected[i], 1e-6) << c.in << " " << i;
        EXPECT_FALSE(engine.isSwitchFadeInArmed());
        EXPECT_FALSE(engine.isSwitchFadeOutArmed());
    }
    engine.setSwitchFade(true);
    EXPECT_EQ(korRunBlocks(engine, korConstant(1, 1.0f, 1.0f), 1).left[0], 0.0f);
    // A zero-length block consumes an armed fade.
    engine.setSwitchFade(false);
    korRunBlocks(engine, korConstant(0, 1.0f, 1.0f), 1);
    float* none[2] = {nullptr, nullptr};
    engine.processNonInterleaved(none, none, 0);
    EXPECT_FALSE(engine.isSwitchFadeOutArmed());
}

TYPED_TEST(Process, SkipCounterStaysSilentUntilTheLastLowerAndLosesNoUpdate) {
    auto& e = this->engine;
    ASSERT_TRUE(e.prepareProcessing());
    this->settle();
    e.doSkipProcessing(false, false);
    e.doSkipProcessing(false, false);
    e.dontSkipProcessing();
    const korHostSignal out = korRunBlocks(e, korConstant(512, 0.5f, 0.5f), 512);
    if (TestFixture::kB == 0) {
        for (float v : out.left) ASSERT_EQ(v, 0.0f);
    }
    e.dontSkipProcessing();
    EXPECT_EQ(e.getSkipCounter(), 0);

    // Raised and lowered from several threads at once: no update is lost.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&e] {
            for (int i = 0; i < 5000; ++i) e.doSkipProcessing(false, false);
            for (int i = 0; i < 4000; ++i) e.dontSkipProcessing();
        });
    float* buf[2] = {nullptr, nullptr};
    std::vector<float> l(64, 0.1f);
    buf[0] = l.data();
    for (int i = 0; i < 200; ++i) e.processNonInterleaved(buf, buf, 64);
    for (auto& t : threads) t.join();
    EXPECT_EQ(e.getSkipCounter(), 4000);
}

TYPED_TEST(Process, ALongOperationUnderTheLockMakesTheBlockSilentInsteadOfWaiting) {
    auto& e = this->engine;
    e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0);
    ASSERT_TRUE(e.prepareProcessing());
    this->settle();
    // The lock holder raises the skip counter (a long operation) or not (a
    // hold that lasts longer than it should): either way the block ends
    // silent while the lock is still held.
    for (const bool raise : {true, false}) {
        std::promise<void> held, release;
        std::thread holder([&] {
            if (raise) e.doSkipProcessing(false, false);
            e.getLock()->Enter();
            held.set_value();
            release.get_future().wait();
            e.getLock()->Leave();
            if (raise) e.dontSkipProcessing();
        });
        held.get_future().wait();
        auto block = std::async(std::launch::async, [&] { return korRunBlocks(e, korConstant(256, 0.5f, 0.5f), 256); });
        const bool finished = block.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        release.set_value();
        holder.join();
        ASSERT_TRUE(finished) << "the process call waited for the lock, skip raised: " << raise;
        const korHostSignal out = block.get();
        if (TestFixture::kB == 0) {
            EXPECT_EQ(out.left[200], 0.0f);
        }
    }
    // Afterwards the chain runs again and fades back in.
    const korHostSignal after = korRunBlocks(e, korConstant(kSettleFrames<TestFixture::kB>, 0.5f, 0.5f), 256);
    EXPECT_NEAR(after.left.back(), 0.5, 1e-5);
}

TYPED_TEST(Process, LimiterRampsToThePeakAndIsNotHeldByABadSample) {
    auto& e = this->engine;
    e.setOutputLimiter(true);
    ASSERT_TRUE(e.prepareProcessing());
    this->settle(0.1f);
    EXPECT_EQ(e.limiterGain(), 1);
    if (TestFixture::kB == 0) {
        // A block whose peak is 1.5: gain 0.5 exactly at the peak, reached
        // along a raised cosine from 1.
        korHostSignal in = korConstant(512, 0.1f, 0.1f);
        in.left[200] = 1.5f;
        const korHostSignal out = korRunBlocks(e, in, 512);
        EXPECT_NEAR(out.left[200], 0.75, 1e-6);
        EXPECT_NEAR(out.left[0], 0.1, 1e-6);
        EXPECT_NEAR(out.left[100], 0.1 * (0.5 + 0.5 * (std::cos(kPi * 100 / 200) + 1) * 0.5), 1e-4);
        EXPECT_NEAR(out.left[400], 0.05, 1e-6);
        EXPECT_FLOAT_EQ(e.getLimitLampValue(), 1.0f);
        EXPECT_NEAR(e.limiterRelease(), std::pow(0.99, 9), 1e-6);
        korRunBlocks(e, korConstant(64, 0.1f, 0.1f), 64);
        EXPECT_NEAR(e.limiterRelease(), std::pow(0.99, 9.0 / 8.0), 1e-6) << "the same pace per unit of time";
    }
    // A NaN sample and one-frame blocks: the gain comes back, no division by zero.
    korHostSignal bad = korConstant(256, 0.9f, 0.9f);
    bad.left[10] = std::nanf("");
    korRunBlocks(e, bad, 256);
    korRunBlocks(e, korConstant(300, 0.1f, 0.1f), 1);
    const korHostSignal after = korRunBlocks(e, korConstant(30000, 0.5f, 0.5f), 256);
    EXPECT_TRUE(std::isfinite(e.limiterGain()));
    EXPECT_NEAR(after.left[29999], 0.5, 1e-3);
    EXPECT_NEAR(after.right[29999], 0.5, 1e-3);
}

// The limiter recovers at the same pace in time whatever the host's block
// length: 10 ms after a burst it lets a 0.5 sine through as far at blocks of
// 1, 64 and 4096 frames, and all the way a second later.
TYPED_TEST(Process, LimiterReleasesAtThePaceOfTimeAtEveryBlockLength) {
    using E = korProcessEngine<typename TypeParam::sample_type, TypeParam::precision_flag>;
    const size_t settle = kSettleFrames<TestFixture::kB>;
    const size_t burstEnd = ((settle + 8192) / 4096 + 1) * 4096;  // a block boundary at every length
    const size_t n = burstEnd + 44100;
    korHostSignal in(n);
    for (size_t i = 0; i < n; ++i) {
        const float a = i < settle ? 0.1f : (i < burstEnd ? 1.5f : 0.5f);
        in.left[i] = in.right[i] = a * static_cast<float>(std::sin(2.0 * kPi * 441.0 * static_cast<double>(i) / 44100.0));
    }
    auto level = [](const korHostSignal& out, size_t from, size_t count) {
        float p = 0.0f;
        for (size_t i = from; i < from + count; ++i) p = std::max(p, std::fabs(out.left[i]));
        return p;
    };
    std::vector<float> at10ms;
    for (int32_t block : {1, 64, 4096}) {
        E e;
        e.setOutputLimiter(true);
        ASSERT_TRUE(e.prepareProcessing());
        const korHostSignal out = korRunBlocks(e, in, block);
        at10ms.push_back(level(out, burstEnd + 441, 100));  // one period from 10 ms on
        EXPECT_NEAR(level(out, n - 200, 100), 0.5f, 0.005f) << "block " << block << ": recovered after a second";
    }
    for (float v : at10ms) {
        EXPECT_LT(v, 0.45f) << "still held down 10 ms after the burst";
        EXPECT_NEAR(v, at10ms[0], 0.05f * at10ms[0]) << "the same release at every block length";
    }
}

TYPED_TEST(Process, NormalisersConvergeAndRefreshTheHeaderAtABoundedRate) {
    auto& e = this->engine;
    auto* editor = new korCountingEditor;
    e.setEditor(editor);
    ASSERT_TRUE(e.prepareProcessing());
    e.setNormalizeInput(true);
    // One second of a steady 0.25 in blocks of 64: the input level goes to
    // -3 dB minus the peak's level, 9 dB. The editor polls its meters after
    // every block, which runs the refreshes the audio thread asked for.
    const korHostSignal second = korConstant(44100, 0.25f, 0.25f);
    for (size_t at = 0; at + 64 <= second.size(); at += 64) {
        korHostSignal block(64);
        std::copy_n(&second.left[at], 64, block.left.begin());
        std::copy_n(&second.right[at], 64, block.right.begin());
        korRunBlocks(e, block, 64);
        e.getOutputLevelDb();
    }
    EXPECT_NEAR(e.getInputLevelDbValue(), -3.0 - 8.656 * std::log(0.25), 0.01);
    EXPECT_NEAR(e.getInputGain(), std::exp(e.getInputLevelDbValue() / 8.656), 1e-4);
    EXPECT_GE(editor->header.refreshes.load(), 5);
    EXPECT_LE(editor->header.refreshes.load(), 11);  // 689 blocks, about ten refreshes a second
    // An infinite sample does not become the running peak.
    korHostSignal spike = korConstant(512, 0.25f, 0.25f);
    spike.left[100] = std::numeric_limits<float>::infinity();
    korRunBlocks(e, spike, 512);
    korRunBlocks(e, korConstant(512, 0.25f, 0.25f), 512);
    // (the 64-bit engine's filters restart from rest after it: their step
    // overshoot raises the peak a little)
    EXPECT_NEAR(e.getInputLevelDbValue(), -3.0 - 8.656 * std::log(0.25), TestFixture::kB != 0 ? 0.5 : 0.01);
    // Quiet material is lifted at most to +16 dB; switching off keeps the level.
    korRunBlocks(e, korConstant(4096, 0.001f, 0.001f), 512);  // past the filters' tail
    e.resetInputNormalizer();
    korRunBlocks(e, korConstant(44100, 0.001f, 0.001f), 512);
    EXPECT_NEAR(e.getInputLevelDbValue(), 16.0, 1e-3);
    e.setNormalizeInput(false);
    korRunBlocks(e, korConstant(4096, 0.5f, 0.5f), 512);
    EXPECT_NEAR(e.getInputLevelDbValue(), 16.0, 1e-3);
    // The output normaliser works after the chain, before the output gain.
    korRunBlocks(e, korConstant(4096, 0.05f, 0.05f), 512);
    e.resetOutputNormalizer();
    e.setNormalizeOutput(true);
    korRunBlocks(e, korConstant(44100, 0.05f, 0.05f), 256);
    EXPECT_NEAR(e.getOutputLevelDbValue(), -3.0 - 8.656 * std::log(0.05 * std::exp(16.0 / 8.656)), 0.01);
}

TYPED_TEST(Process, AnInputPeakAbove100SkipsTheChain) {
    auto& e = this->engine;
    e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 0.5);
    ASSERT_TRUE(e.prepareProcessing());
    this->settle(0.2f);
    const korHostSignal out = korRunBlocks(e, korConstant(4096, 100.5f, 0.0f), 512);
    if (TestFixture::kB == 0) {
        EXPECT_EQ(out.left.back(), 100.5f);
    }
    const korHostSignal normal = korRunBlocks(e, korConstant(4096, 0.2f, 0.2f), 512);
    EXPECT_NEAR(normal.left.back(), 0.1, 1e-5);
}

TYPED_TEST(Process, LevelReadouts) {
    auto& e = this->engine;
    e.setOutputLevel(5000);
    EXPECT_NEAR(e.getOutputLevelDb(), 59.79, 0.01);
    EXPECT_EQ(e.rawOutputLevel(), 1000);
    e.setOutputLevel(0);
    EXPECT_EQ(e.getOutputLevelDb(), -3.4028235e38f);
    for (float tiny : {1e-21f, -1e-21f}) {
        e.setLimitLamp(tiny);
        EXPECT_EQ(e.getLimitLampValue(), 0.0f);
        EXPECT_EQ(e.rawLimitLamp(), 0);
    }
    e.setLimitLamp(static_cast<typename TypeParam::sample_type>(0.5));
    EXPECT_EQ(e.getLimitLampValue(), 0.5f);
    EXPECT_EQ(e.getDacLevelDb(), -3.4028235e38f);

    // The meters follow the signal: a steady 0.5 reads about -6 dB.
    ASSERT_TRUE(e.prepareProcessing());
    this->settle();
    korRunBlocks(e, korConstant(128000, 0.5f, 0.5f), 64);
    EXPECT_NEAR(e.getInputLevelDb(), 8.656 * std::log(0.5), 0.01);
    EXPECT_NEAR(e.getDacLevelDb(), 8.656 * std::log(0.5), 0.01);
    EXPECT_NEAR(e.getOutputLevelDb(), 8.656 * std::log(0.5), 0.01);
}

TYPED_TEST(Process, CriticalThreadAndBlockLengthAreLoggedOffTheAudioThread) {
    auto& e = this->engine;
    std::vector<float> l(256, 0.1f);
    float* buf[2] = {l.data(), nullptr};
    std::thread audio([&] {
        e.processNonInterleaved(buf, buf, 256);
        e.processNonInterleaved(buf, buf, 256);
        e.processNonInterleaved(buf, buf, 0);
    });
    audio.join();
    EXPECT_EQ(this->log.countText("Our critical thread id"), 0);  // not yet written
    EXPECT_NE(e.getCriticalThreadId(), 0xCDCDCDCDu);
    e.getDacLevelDb();
    const int32_t factor = TestFixture::kB != 0 ? 4 : 1;
    EXPECT_EQ(this->log.count(KOR_LOG_STATUS, "Our critical thread id is"), 1);
    EXPECT_EQ(this->log.count(KOR_LOG_TEXT_DUMP, "Chunk size is now " + std::to_string(256 * factor) + " samples"), 1);
    EXPECT_EQ(this->log.count(KOR_LOG_TEXT_DUMP, "Chunk size is now 0 samples"), 1);
    e.OnStopStream();
    EXPECT_EQ(e.getCriticalThreadId(), 0xCDCDCDCDu);
    e.processNonInterleaved(buf, buf, 256);
    e.OnStartStream();
    EXPECT_EQ(this->log.count(KOR_LOG_STATUS, "Our critical thread id is"), 2);
}

TYPED_TEST(Process, PreparationDefaultsOnlyWhatIsMissing) {
    auto& e = this->engine;
    e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0);
    const float factor = TestFixture::kB != 0 ? 4.0f : 1.0f;
    // A rate set before the channel count stays.
    e.setExternalSampleRate(48000.0f);
    EXPECT_EQ(this->log.count(KOR_LOG_TEXT_DUMP, "Switching samplerate from 44100.000000 Hz to 48000.000000 Hz"), 1);
    EXPECT_EQ(e.getSampleRate(), 48000.0f);
    EXPECT_EQ(e.getActiveChannels(), 2);
    EXPECT_EQ(korProcessStats().lastRate.load(), 48000.0f * factor);
    // Prepared once; a second preparation prepares nothing.
    EXPECT_EQ(korProcessStats().prepares.load(), 1);
    EXPECT_TRUE(e.prepareProcessing());
    EXPECT_EQ(korProcessStats().prepares.load(), 1);
    // The same rate again: nothing; a new rate: unprepared and prepared once.
    e.setExternalSampleRate(48000.0f);
    EXPECT_EQ(korProcessStats().prepares.load(), 1);
    e.setExternalSampleRate(96000.0f);
    EXPECT_EQ(korProcessStats().unprepares.load(), 1);
    EXPECT_EQ(korProcessStats().prepares.load(), 2);
    EXPECT_EQ(korProcessStats().lastRate.load(), 96000.0f * factor);
    e.setExternalSampleRate(std::nanf(""));
    EXPECT_EQ(e.getSampleRate(), 96000.0f);
    // A rate of 0 is replaced by 44100 Hz.
    e.setExternalSampleRate(0.0f);
    EXPECT_EQ(e.getSampleRate(), 44100.0f);
    EXPECT_EQ(korProcessStats().lastRate.load(), 44100.0f * factor);
    // setChannels only records the count; the next block sets it from the host.
    e.setChannels(1);
    EXPECT_EQ(e.getActiveChannels(), 1);
    e.setChannels(0);
    EXPECT_TRUE(e.prepareProcessing());
    EXPECT_EQ(e.getActiveChannels(), 2);
    e.setChannels(1);
    korRunBlocks(e, korConstant(16, 0.1f, 0.1f), 16);
    EXPECT_EQ(e.getActiveChannels(), 2);
    // Unprepared, the module is passed by.
    EXPECT_TRUE(e.unprepareProcessing());
    EXPECT_FALSE(e.getModules()[0]->isPrepared());
    EXPECT_TRUE(e.unprepareProcessing());
}
