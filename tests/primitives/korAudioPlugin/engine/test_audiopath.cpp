// Output safety and the real-time path, measured from the host side in both
// precisions: bad levels and bad samples never reach the host, a 300 ms echo
// comes out the same at every block size, a short lock hold costs one block
// and a fast fade, and the audio thread neither waits, allocates, logs nor
// touches a panel.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <limits>
#include <thread>

#include "kit/korAllocCounter.h"
#include "kit/korCapture.h"
#include "kit/korGuiStandIns.h"
#include "korProcessTestModules.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The stand-in for a delay module: the input delayed by 300 ms, no dry part.
template <typename T, int B>
class korTestDelay : public korTestModule<T, B> {
public:
    explicit korTestDelay(Ux_miscNativeAccess* engine)
        : korTestModule<T, B>(engine, "fx_delay", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0) {}
    void OnPrepare() override {
        m_length = static_cast<size_t>(std::lround(0.3 * this->getSampleRate()));
        for (auto& line : m_lines) line.assign(m_length, T(0));
        m_at = 0;
    }
    void process(korcChannelBuffers* buffers, int32_t frames, int32_t mode) override {
        const int32_t channels = mode >= 2 ? 2 : 1;
        size_t at = m_at;
        for (int32_t c = 0; c < channels; ++c) {
            T* x = buffers->buffers[c].template data<T>();
            at = m_at;
            for (int32_t i = 0; i < frames; ++i) {
                const T delayed = m_lines[c][at];
                m_lines[c][at] = x[i];
                x[i] = delayed;
                if (++at == m_length) at = 0;
            }
        }
        m_at = at;
    }

private:
    std::vector<T> m_lines[2];
    size_t m_length = 1;
    size_t m_at = 0;
};

korHostSignal korSteady(size_t n, float v) {
    korHostSignal s(n);
    std::fill(s.left.begin(), s.left.end(), v);
    std::fill(s.right.begin(), s.right.end(), v);
    return s;
}

bool korAllFinite(const korHostSignal& s, float limit) {
    for (size_t i = 0; i < s.size(); ++i)
        if (!(std::fabs(s.left[i]) <= limit) || !(std::fabs(s.right[i]) <= limit)) return false;
    return true;
}

}  // namespace

template <typename E>
class AudioPath : public ::testing::Test {
protected:
    using T = typename E::sample_type;
    static constexpr int kB = E::precision_flag;
    korTempDataFolder folder;
    korLogCapture log;
};

using Engines = ::testing::Types<korProcessEngine<float, 0>, korProcessEngine<double, 1>>;
TYPED_TEST_SUITE(AudioPath, Engines);

// Levels from a setter, automation or a module's preset block are held to
// the faders' range; bad input samples never leave as anything but finite
// samples, within the limiter's ceiling when it is on; the chain is back to
// normal within a block after a bad one.
TYPED_TEST(AudioPath, BadLevelsAndSamplesNeverReachTheHost) {
    using T = typename TestFixture::T;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {1000.0f, -1e30f, nan, inf}) {
        TypeParam e;
        auto* m = e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::OnePole, 0.5);
        // Output adjust from the setter, and from a long preset block.
        ASSERT_TRUE(m->setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, bad));
        float adjust = 0;
        m->getParameterFloat(KOR_CTRL_OUTPUT_ADJUST, &adjust);
        EXPECT_TRUE(adjust >= -32.0f && adjust <= 32.0f) << bad << " -> " << adjust;
        std::unique_ptr<uint8_t[]> block = m->getPresetBlock(KOR_PRESET_BLOCK_LONG);
        std::memcpy(block.get() + 8, &bad, sizeof bad);
        m->setPresetBlock(block.get(), m->getPresetBlockSize(KOR_PRESET_BLOCK_LONG), KOR_PRESET_BLOCK_LONG);
        EXPECT_TRUE(std::isfinite(m->getOutputGain()) && m->getOutputGain() <= std::exp(32.0 / 8.656) + 1e-3) << bad;
        // Header levels from the setter, which chunks and automation use too.
        for (int32_t id : {KOR_CTRL_INPUT_LEVEL, KOR_CTRL_OUTPUT_LEVEL}) {
            ASSERT_TRUE(e.setHeaderParameterFloat(id, bad));
            float db = 0;
            e.getHeaderParameterFloat(id, &db);
            EXPECT_TRUE(db >= -32.0f && db <= 32.0f) << bad << " -> " << db;
        }
        EXPECT_LE(e.getInputGain(), T(std::exp(32.0 / 8.656) * 1.0001));
        ASSERT_TRUE(e.prepareProcessing());
        korRunBlocks(e, korSteady(kSettleFrames<TestFixture::kB>, 0.01f), 512);
        const korHostSignal out = korRunBlocks(e, korSteady(4096, 0.01f), 512);
        EXPECT_TRUE(korAllFinite(out, FLT_MAX)) << bad;
    }

    // Bad samples, limiter on and off.
    for (const bool limiter : {false, true}) {
        for (float bad : {nan, inf, -inf, 1e30f, 101.0f}) {
            TypeParam e;
            e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::OnePole, 0.5);
            e.add("fx_02", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0)->setParameterFloat(KOR_CTRL_OUTPUT_ADJUST, 32.0f);
            e.setHeaderParameterFloat(KOR_CTRL_OUTPUT_LEVEL, 32.0f);
            e.setOutputLimiter(limiter);
            ASSERT_TRUE(e.prepareProcessing());
            korRunBlocks(e, korSteady(kSettleFrames<TestFixture::kB>, 0.001f), 512);
            korHostSignal in = korSteady(512 * 4, 0.001f);
            for (size_t i = 100; i < 140; ++i) in.left[i] = bad;
            in.right[300] = bad;
            const korHostSignal out = korRunBlocks(e, in, 512);
            const float ceiling = limiter ? 0.75f : FLT_MAX;
            EXPECT_TRUE(korAllFinite(out, ceiling)) << "sample " << bad << " limiter " << limiter;
            // Without the limiter (whose gain recovers at its own pace) the
            // block after the bad one is back to the steady output.
            if (!limiter) {
                const double steady = 0.001 * std::exp(64.0 / 8.656);
                EXPECT_NEAR(out.left[3 * 512], steady, steady * 1e-3) << "sample " << bad;
                EXPECT_NEAR(out.right.back(), steady, steady * 1e-3) << "sample " << bad;
            }
        }
    }
}

// A 300 ms echo plays out the same at every block size: the meters and the
// idle hold are times, and the anti-denormal noise runs on across blocks.
TYPED_TEST(AudioPath, DelayedEchoIsTheSameAtEveryBlockSize) {
    using T = typename TestFixture::T;
    constexpr int B = TestFixture::kB;
    const double rate = 44100.0;
    const size_t prime = 22050, burst = 2205, n = 44100;
    korHostSignal in(n);
    for (size_t i = 0; i < burst; ++i)
        in.left[i] = in.right[i] = static_cast<float>(0.05 * std::sin(2.0 * kPi * 440.0 * i / rate));
    std::vector<korHostSignal> results;
    const int32_t blocks[] = {256, 1, 7, 64, 512, 4096};
    for (int32_t block : blocks) {
        TypeParam e;
        e.setMaxBlockSize(4096);
        e.adopt(new korTestDelay<T, B>(&e));
        ASSERT_TRUE(e.prepareProcessing());
        // The same start for every engine, then the burst and its echo.
        korRunBlocks(e, korSteady(prime, 0.05f), 4096);
        results.push_back(korRunBlocks(e, in, block));
    }
    // The echo of the burst is there (its start is 13230 samples in, minus
    // the steady start's own echo).
    const size_t echo = static_cast<size_t>(0.3 * rate);
    double echoPeak = 0.0;
    for (size_t i = echo + 200; i < echo + burst; ++i) echoPeak = std::max(echoPeak, std::fabs(double(results[0].left[i])));
    EXPECT_GT(echoPeak, 0.04);
    size_t differing = 0;
    for (size_t r = 1; r < results.size(); ++r)
        for (size_t i = 0; i < n; ++i)
            if (results[r].left[i] != results[0].left[i] || results[r].right[i] != results[0].right[i]) ++differing;
    EXPECT_EQ(differing, 0u) << "samples that differ from the 256-frame run";
}

// A 1 ms hold of the engine lock during one block (no skip counter raised):
// that block and a fast fade back in are all that is lost.
TYPED_TEST(AudioPath, AShortHoldLosesOneBlockAndAFastFade) {
    TypeParam e;
    e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0);
    e.setExternalSampleRate(48000.0f);
    ASSERT_TRUE(e.prepareProcessing());
    korRunBlocks(e, korSteady(kSettleFrames<TestFixture::kB> + 4096, 0.5f), 64);
    // The hold lasts 1 ms and at least until the block is done (so a busy
    // machine cannot let the block in late).
    std::promise<void> held, blockDone;
    std::thread holder([&] {
        e.getLock()->Enter();
        held.set_value();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        blockDone.get_future().wait();
        e.getLock()->Leave();
    });
    held.get_future().wait();
    const korHostSignal skipped = korRunBlocks(e, korSteady(64, 0.5f), 64);
    blockDone.set_value();
    holder.join();  // the next block comes after the hold, as in real time
    const korHostSignal after = korRunBlocks(e, korSteady(48000, 0.5f), 64);
    EXPECT_EQ(e.getShortHoldSkips(), 1);
    size_t silent = 0, changed = 0;
    for (float v : skipped.left) {
        silent += std::fabs(v) < 0.05f ? 1 : 0;
        changed += std::fabs(v - 0.5f) > 0.005f ? 1 : 0;
    }
    for (float v : after.left) {
        silent += std::fabs(v) < 0.05f ? 1 : 0;
        changed += std::fabs(v - 0.5f) > 0.005f ? 1 : 0;
    }
    std::printf("[ measured ] %s: silent samples %zu, samples off the signal %zu (48 kHz, 64-frame blocks)\n",
                TestFixture::kB != 0 ? "64-bit engine" : "32-bit engine", silent, changed);
    EXPECT_LE(silent, 64u + 25u);
    EXPECT_LE(changed, 64u + 50u);
}

// MIDI and host automation on the audio thread never wait: behind a 200 ms
// hold they return at once, and are applied at the next block.
TYPED_TEST(AudioPath, MidiOnTheAudioThreadIsQueuedBehindAHeldLock) {
    TypeParam e;
    auto* m = e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0);
    e.makeParameterMappable(0, KOR_CTRL_OUTPUT_ADJUST, 0xB0, 7);
    ASSERT_TRUE(e.prepareProcessing());
    std::promise<void> held, release;
    std::thread holder([&] {
        e.getLock()->Enter();
        held.set_value();
        release.get_future().wait();
        e.getLock()->Leave();
    });
    held.get_future().wait();
    std::chrono::duration<double> took{};
    std::thread audio([&] {
        korAudioThreadScope audioThread;
        const auto start = std::chrono::steady_clock::now();
        for (int k = 0; k < 20; ++k) e.OnMidiIn(0xB0, 7, static_cast<uint8_t>(k));
        e.setHostAutomationFloat_0_1(0, 0.25f);  // a host automating on its audio thread
        took = std::chrono::steady_clock::now() - start;
    });
    audio.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    release.set_value();
    holder.join();
    EXPECT_LT(took.count(), 0.05);
    EXPECT_EQ(e.getQueuedMidiCount(), 20);
    EXPECT_EQ(e.getQueuedAutomationCount(), 1);
    EXPECT_NE(e.getHostAutomationFloat_0_1_Now(0), 0.25f);
    // The next block applies them, in order.
    korRunBlocks(e, korSteady(64, 0.1f), 64);
    EXPECT_FLOAT_EQ(e.getHostAutomationFloat_0_1_Now(0), 0.25f);
    float adjust = 0;
    m->getParameterFloat(KOR_CTRL_OUTPUT_ADJUST, &adjust);
    EXPECT_NE(adjust, 0.0f);
    EXPECT_EQ(e.getDroppedMidiCount(), 0);
}

// With logging on, what the audio thread logs (the skip counter lines, MIDI,
// block lengths) is queued and written off it; nothing is allocated there.
TYPED_TEST(AudioPath, AudioThreadLinesAreQueuedAndAllocateNothing) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    TypeParam e;
    e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0);
    e.setMaxBlockSize(512);
    ASSERT_TRUE(e.prepareProcessing());
    e.getDacLevelDb();
    const int32_t before = this->log.countText("doSkipProcessing = 1");
    std::vector<float> l(512, 0.1f), r(512, 0.1f);
    float* io[2] = {l.data(), r.data()};
    int64_t allocations = -1;
    std::thread audio([&] {
        korAudioThreadScope audioThread;
        korAllocationCounter counter;
        e.processNonInterleaved(io, io, 512);
        e.doSkipProcessing(false, false);
        e.dontSkipProcessing();
        e.OnMidiIn(0xB0, 1, 2);
        e.processNonInterleaved(io, io, 64);
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(this->log.countText("doSkipProcessing = 1"), before) << "written on the audio thread";
    korLogFlushAudioThreadLines();
    EXPECT_EQ(this->log.countText("doSkipProcessing = 1"), before + 1);
    EXPECT_EQ(this->log.countText("Incoming Midi message: Status: 176, A: 1, B: 2"), 1);
}

// A MIDI binding moved on the audio thread asks for the panel refresh; the
// GUI thread runs it, the audio thread touches no panel.
TYPED_TEST(AudioPath, PanelRefreshesFromTheAudioThreadRunOnTheGuiThread) {
    TypeParam e;
    korMessageCapture gui;
    auto* m = e.add("fx_01", KOR_CHANNEL_MODE_STEREO, korTestEffect::Gain, 1.0);
    m->m_bSwitchMappable = true;
    korPanelStandIn panel;
    m->setPanelForTest(&panel);
    e.makeParameterMappable(0, 19, 0xB0, 9);
    e.setEditor(new korCountingEditor);
    std::thread audio([&] {
        korAudioThreadScope audioThread;
        e.OnMidiIn(0xB0, 9, 127);
    });
    audio.join();
    EXPECT_EQ(panel.asyncRefreshes, 0);
    EXPECT_EQ(panel.enableUpdates, 0);
    // The editor's meter poll on the GUI thread runs it.
    e.getOutputLevelDb();
    EXPECT_EQ(panel.asyncRefreshes, 1);
    EXPECT_EQ(panel.enableUpdates, 1);
    // From another thread the refresh is posted to the GUI thread.
    std::thread audio2([&] {
        korAudioThreadScope audioThread;
        e.OnMidiIn(0xB0, 9, 0);
    });
    audio2.join();
    std::thread(&TypeParam::flushAudioThreadLog, &e).join();
    EXPECT_EQ(panel.asyncRefreshes, 1);
    gui.gui().runPosted();
    EXPECT_EQ(panel.asyncRefreshes, 2);
    m->setPanelForTest(nullptr);
}

// No message box is shown, and waited for, while the engine lock is held:
// it is posted and shown once the lock is free.
TYPED_TEST(AudioPath, NoMessageBoxUnderTheEngineLock) {
    TypeParam e;
    korMessageCapture boxes;
    {
        korCriticalSectionLocker lock(e.getLock());
        EXPECT_EQ(korMessage(KOR_MB_OK, "under the lock"), KOR_MB_OK);
        EXPECT_TRUE(boxes.gui().boxes().empty());
    }
    EXPECT_EQ(korMessage(KOR_MB_YES_NO, "free"), KOR_MB_NO);
    ASSERT_EQ(boxes.gui().boxes().size(), 1u) << "shown at once without the lock";
    ASSERT_EQ(boxes.count(), 2);
    EXPECT_EQ(boxes.boxes()[1].text, "under the lock");
}

// Deleting a factory bank: its message is shown by the GUI thread once the
// engine lock is free, so that the audio and MIDI paths never wait behind
// the open box.
TYPED_TEST(AudioPath, TheFactoryBankMessageIsShownWithTheEngineLockFree) {
    struct LockProbe : korHeadlessGui {
        Ux_miscNativeAccess* engine = nullptr;
        int32_t shown = 0;
        bool lockFree = false;
        int32_t showMessageBox(int32_t style, const std::string& caption, const std::string& text) override {
            ++shown;
            std::thread other([this] {
                lockFree = engine->getLock()->TryEnter();
                if (lockFree) engine->getLock()->Leave();
            });
            other.join();
            return korHeadlessGui::showMessageBox(style, caption, text);
        }
    };
    TypeParam e;
    LockProbe gui;
    gui.engine = &e;
    Ux_guiBridge* previous = korGuiGetBridge();
    korGuiInstallBridge(&gui);
    e.deleteBank();  // no current bank: below the first writable id
    EXPECT_EQ(gui.shown, 0) << "shown under the lock";
    gui.runPosted();
    EXPECT_EQ(gui.shown, 1);
    EXPECT_TRUE(gui.lockFree);
    korGuiInstallBridge(previous);
}
