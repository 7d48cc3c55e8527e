// The audio thread processes (and takes MIDI, program changes and host
// automation) while other threads edit the chain, set parameters, switch
// the limiter and the normalisers, change the rate and the channel count,
// poll the meters, look modules up and read their switches as the faces do,
// send MIDI and write and read host automation. Run under
// ThreadSanitizer in CI (scripts/test.sh), where any data race fails it; in
// the other builds it checks that nothing deadlocks and the output stays
// finite.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "korProcessTestModules.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korLog.h"

template <typename E>
class Stress : public ::testing::Test {};

using Engines = ::testing::Types<korProcessEngine<float, 0>, korProcessEngine<double, 1>>;
TYPED_TEST_SUITE(Stress, Engines);

TYPED_TEST(Stress, AudioThreadAgainstEveryOtherThread) {
    korTempDataFolder folder;
    TypeParam e;
    using T = typename TypeParam::sample_type;
    constexpr int B = TypeParam::precision_flag;
    auto newModule = [&e] { return new korTestModule<T, B>(&e, "fx_stress", KOR_CHANNEL_MODE_STEREO, korTestEffect::OnePole, 0.7); };
    e.insertModuleAt(newModule(), 0);
    e.setMaxBlockSize(256);
    ASSERT_TRUE(e.prepareProcessing());
    e.makeParameterMappable(-1, KOR_CTRL_OUTPUT_LEVEL, 0xB0, 7);

    Ux_miscCoreAccess* const first = e.getModules().front();  // the edits below keep it first

    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    std::atomic<bool> finite{true};
    std::atomic<bool> foundFirst{true};
    std::atomic<int64_t> drawnOn{0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);

    std::thread audio([&] {
        std::vector<float> l(256), r(256);
        float* io[2] = {l.data(), r.data()};
        for (int64_t k = 0; !stop; ++k) {
            for (size_t i = 0; i < l.size(); ++i) l[i] = r[i] = static_cast<float>(0.3 * std::sin(0.01 * (k * 256 + i)));
            const int32_t frames = (k % 3 == 0) ? 64 : 256;
            e.processNonInterleaved(io, io, frames);
            for (int32_t i = 0; i < frames; ++i)
                if (!std::isfinite(l[i])) finite = false;
            {
                korAudioThreadScope audioThread;
                e.OnMidiIn(0xB0, 7, static_cast<uint8_t>(k & 127));
                if (k % 97 == 0) e.OnMidiIn(0xC0, static_cast<uint8_t>(k % 5), 0);  // to the program-change worker
                e.setHostAutomationFloat_0_1(static_cast<int32_t>(k % 37), 0.5f);
                const float read = e.getHostAutomationFloat_0_1_Now(static_cast<int32_t>((k + 5) % 37));
                if (!std::isfinite(read)) finite = false;
            }
            ++blocks;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::thread> others;
    others.emplace_back([&] {  // chain edits
        for (int k = 0; !stop; ++k) {
            if (k % 2 == 0) {
                e.insertModuleAt(newModule(), INT32_MAX);  // at the end
            } else {
                korCriticalSectionLocker lock(e.getLock());
                if (e.getModuleCount() > 1) e.deleteModule(e.getModules().back());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
    });
    others.emplace_back([&] {  // parameters, switches
        for (int k = 0; !stop; ++k) {
            e.setHeaderParameterFloat(KOR_CTRL_INPUT_LEVEL, static_cast<float>(k % 12) - 6.0f);
            e.setHeaderParameterFloat(KOR_CTRL_OUTPUT_LEVEL, static_cast<float>(k % 7) - 3.0f);
            e.setOutputLimiter(k % 2 == 0);
            e.setNormalizeInput(k % 3 == 0);
            e.setNormalizeOutput(k % 5 == 0);
            if (k % 11 == 0) e.resetInputNormalizer();
            if (k % 13 == 0) e.resetOutputNormalizer();
            first->setEnabled(k % 4 != 0);  // the power switch, as a MIDI binding sets it
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    others.emplace_back([&] {  // rate and channels
        for (int k = 0; !stop; ++k) {
            e.setExternalSampleRate(k % 2 == 0 ? 48000.0f : 44100.0f);
            e.setChannels(k % 2 == 0 ? 1 : 2);
            std::this_thread::sleep_for(std::chrono::milliseconds(7));
        }
    });
    others.emplace_back([&] {  // MIDI from a host thread, meters and module lookups from the editor
        for (int k = 0; !stop; ++k) {
            // What a face draws of it.
            if (first->isActive()) ++drawnOn;
            if (first->getChannelMode() < 1) foundFirst = false;
            if (e.getModuleIndex(first) != 0 || e.findModule("fx_stress") != first) foundFirst = false;
            e.OnMidiIn(0xB0, 7, static_cast<uint8_t>((k * 5) & 127));
            e.setHostAutomationFloat_0_1(static_cast<int32_t>(k % 37), 0.25f);
            e.getHostAutomationFloat_0_1_Now(static_cast<int32_t>((k + 11) % 37));
            e.getOutputLevelDb();
            e.getInputLevelDb();
            e.getDacLevelDb();
            e.getLimitLampValue();
            std::this_thread::sleep_for(std::chrono::microseconds(700));
        }
    });
    while (std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop = true;
    audio.join();
    for (auto& t : others) t.join();
    e.waitForProgramChanges();
    korGuiRunPosted();
    EXPECT_GT(blocks.load(), 100);
    EXPECT_TRUE(finite.load());
    EXPECT_TRUE(foundFirst.load()) << "the first module was looked up elsewhere or not at all";
    EXPECT_GT(drawnOn.load(), 0) << "the first module, switched on three times in four, never read as on";
}
