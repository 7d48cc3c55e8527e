// Host automation: the call sequence of a knob drag and of a double click,
// refusals, host reads and writes with the cache, reads on the host's audio
// thread behind a held engine lock, and the automation switch, in both
// precisions.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <limits>
#include <thread>

#include "kit/korAllocCounter.h"
#include "kit/korCapture.h"
#include "korProgramTestSupport.h"

template <typename E>
class Automation : public ::testing::Test {
protected:
    Automation() { engine.setHost(&host); }
    korTempDataFolder folder;
    korLogCapture log;
    korRecordingHost host;
    E engine;
};

using Engines = ::testing::Types<korProgramTestEngine<float, 0>, korProgramTestEngine<double, 1>>;
TYPED_TEST_SUITE(Automation, Engines);

// Control id 244 is automation index 12 ("Amp Bass (tone control)", 0..10).
TYPED_TEST(Automation, KnobDragBracketsItsValuesWithOneEditGesture) {
    auto& e = this->engine;
    korControlCallback* control = e.getControlCallback();
    control->OnControlDown();
    EXPECT_TRUE(e.sendAutomationFloat(244, 1.0f));
    EXPECT_TRUE(e.sendAutomationFloat(244, 2.5f));
    EXPECT_TRUE(e.sendAutomationFloat(244, 3.0f));
    control->OnControlUp();
    const std::vector<std::string> expected = {"begin 12 0 0 0", "float 12 1 0 10", "float 12 2.5 0 10",
                                               "float 12 3 0 10", "end 12 0 0 0"};
    EXPECT_EQ(this->host.calls, expected);

    // Int and bool values never open a gesture.
    this->host.calls.clear();
    EXPECT_TRUE(e.sendAutomationBool(4, true));   // index 16
    EXPECT_TRUE(e.sendAutomationInt(244, 7));
    control->OnControlUp();
    EXPECT_EQ(this->host.calls, (std::vector<std::string>{"bool 16 1 0 0", "int 12 7 0 10"}));
}

TYPED_TEST(Automation, DoubleClickDropsTheSecondGestureWithoutEndEdit) {
    auto& e = this->engine;
    korControlCallback* control = e.getControlCallback();
    control->OnControlDown();
    e.sendAutomationFloat(244, 1.0f);
    control->OnControlUp();
    e.sendAutomationFloat(244, 0.0f);  // the control resets its value
    control->OnControlDown();
    EXPECT_EQ(this->log.count(KOR_LOG_BUG, "Forcing... Probably double click."), 1);
    control->OnControlUp();
    const std::vector<std::string> expected = {"begin 12 0 0 0", "float 12 1 0 10", "end 12 0 0 0", "begin 12 0 0 0",
                                               "float 12 0 0 10"};
    EXPECT_EQ(this->host.calls, expected);
}

TYPED_TEST(Automation, RefusedSends) {
    auto& e = this->engine;
    EXPECT_FALSE(e.sendAutomationFloat(202, 1.0f));  // the input level is not automatable
    EXPECT_EQ(this->log.count(KOR_LOG_ERROR, "iStockParameterIndex 202 not automatable."), 1);
    e.setHost(nullptr);
    EXPECT_FALSE(e.sendAutomationFloat(244, 1.0f));
    EXPECT_TRUE(this->host.calls.empty());
}

TYPED_TEST(Automation, HostWritesReachTheFirstModuleThatTakesThem) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    auto* b = e.add(KOR_TEST_SMALL);
    // Index 8 is control id 0 ("Preamp Gain", 0..10).
    EXPECT_TRUE(e.setHostAutomationFloat_0_1(8, 0.25f));
    EXPECT_FLOAT_EQ(a->gain, 2.5f);
    EXPECT_FLOAT_EQ(b->gain, 5.0f);
    EXPECT_FLOAT_EQ(e.getHostAutomationFloat_0_1_Now(8), 0.25f);
    EXPECT_TRUE(e.setHostAutomationFloat(8, 7.5f));
    EXPECT_FLOAT_EQ(e.getHostAutomationFloat_Now(8), 7.5f);
    // Index 16 is the switch "Clean" (id 4): 0.5 is off, above it on.
    EXPECT_TRUE(e.setHostAutomationFloat_0_1(16, 0.5000001f));
    EXPECT_TRUE(a->on);
    EXPECT_FLOAT_EQ(e.getHostAutomationFloat_0_1_Now(16), 1.0f);
    EXPECT_TRUE(e.setHostAutomationFloat_0_1(16, 0.5f));
    EXPECT_FALSE(a->on);
}

TYPED_TEST(Automation, WithoutAModuleTheValueIsCached) {
    auto& e = this->engine;
    EXPECT_FLOAT_EQ(e.getHostAutomationFloat_0_1_Now(18), 0.0f);  // cache starts at the minimum, -32
    EXPECT_FALSE(e.setHostAutomationFloat_0_1(26, 0.7f));        // "Reverb amount": no module has it
    EXPECT_EQ(this->log.count(KOR_LOG_WARNING, "Caching instead"), 1);
    EXPECT_FLOAT_EQ(e.getHostAutomationFloat_0_1_Now(26), 0.7f);
    EXPECT_FLOAT_EQ(e.getHostAutomationFloat_Now(26), 0.7f);
}

TYPED_TEST(Automation, InvalidNumbersAndIndicesAreRefused) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    EXPECT_FALSE(e.setHostAutomationFloat_0_1(26, 0.3f));  // cached
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        EXPECT_FALSE(e.setHostAutomationFloat_0_1(26, bad));
        EXPECT_FALSE(e.setHostAutomationFloat(8, bad));
    }
    EXPECT_EQ(this->log.count(KOR_LOG_ERROR, "Tried to feed invalid number through automation."), 6);
    EXPECT_FLOAT_EQ(e.getHostAutomationFloat_0_1_Now(26), 0.3f);
    EXPECT_FLOAT_EQ(a->gain, 5.0f);

    EXPECT_TRUE(e.setHostAutomationFloat(8, std::numeric_limits<float>::denorm_min()));
    EXPECT_EQ(a->gain, 0.0f);

    for (int32_t index : {-1, 37, 1000}) {
        EXPECT_FALSE(e.setHostAutomationFloat_0_1(index, 0.5f));
        EXPECT_EQ(e.getHostAutomationFloat_0_1_Now(index), 0.0f);
        EXPECT_EQ(e.getHostAutomationFloat_Now(index), 0.0f);
    }
    EXPECT_EQ(this->log.count(KOR_LOG_ERROR, "iAutoParameterIndex out of range"), 9);
}

// While another thread holds the engine lock (a chain edit, a program
// load), a read on the host's audio thread is answered at once, without an
// allocation, with the value set last: by the host before the hold, by the
// host's audio thread itself during it (queued for the next block), or by a
// panel knob sent to the host during it.
TYPED_TEST(Automation, AudioThreadReadsNeverWaitForTheEngineLock) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    auto& e = this->engine;
    e.add(KOR_TEST_SMALL);
    ASSERT_TRUE(e.setHostAutomationFloat_0_1(8, 0.25f));  // "Preamp Gain" on the module
    ASSERT_FLOAT_EQ(e.getHostAutomationFloat_0_1_Now(16), 0.0f);

    std::atomic<bool> done{false}, released{false};
    std::promise<void> held;
    std::thread holder([&] {
        e.getLock()->Enter();
        held.set_value();
        const auto start = std::chrono::steady_clock::now();
        auto since = [&] { return std::chrono::steady_clock::now() - start; };
        // At least 50 ms; longer while the reader is not done (a reader
        // that waits for the lock shows as a read after the release).
        while ((since() < std::chrono::milliseconds(50) || !done) && since() < std::chrono::seconds(5))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        released = true;
        e.getLock()->Leave();
    });
    held.get_future().wait();
    EXPECT_TRUE(e.sendAutomationFloat(244, 2.5f));  // index 12, 0..10; the panel takes no lock

    float reads[3] = {-1.0f, -1.0f, -1.0f};
    int64_t allocations = -1;
    bool beforeRelease = false;
    std::thread audio([&] {
        korAudioThreadScope audioThread;
        korAllocationCounter counter;
        reads[0] = e.getHostAutomationFloat_0_1_Now(8);
        e.setHostAutomationFloat_0_1(16, 1.0f);  // the switch, queued behind the lock
        reads[1] = e.getHostAutomationFloat_0_1_Now(16);
        reads[2] = e.getHostAutomationFloat_0_1_Now(12);
        allocations = counter.count();
        beforeRelease = !released;
        done = true;
    });
    audio.join();
    holder.join();
    EXPECT_TRUE(beforeRelease) << "the reads waited for the lock";
    EXPECT_FLOAT_EQ(reads[0], 0.25f);
    EXPECT_FLOAT_EQ(reads[1], 1.0f);
    EXPECT_FLOAT_EQ(reads[2], 0.25f);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(e.getAudioLockWaits(), 0);
    EXPECT_EQ(e.getQueuedAutomationCount(), 1);
}

TYPED_TEST(Automation, SwitchedOffAutomationDoesNothing) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    e.setAutomationEnabled(false);
    EXPECT_TRUE(e.sendAutomationFloat(244, 1.0f));
    EXPECT_TRUE(e.sendAutomationFloat(202, 1.0f));
    EXPECT_TRUE(e.setHostAutomationFloat_0_1(8, 1.0f));
    EXPECT_EQ(e.getHostAutomationFloat_0_1_Now(8), 0.0f);
    EXPECT_FLOAT_EQ(a->gain, 5.0f);
    EXPECT_TRUE(this->host.calls.empty());
}
