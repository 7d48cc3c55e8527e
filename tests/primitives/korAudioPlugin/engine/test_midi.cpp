// MIDI input and the MIDI map: the binding table (any channel, first data
// byte wildcard, switches toggle, Note On with velocity 0, Program Change),
// learning while the dialog is open, and program changes that arrive on the
// audio thread, in both precisions.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

#include "kit/korAllocCounter.h"
#include "kit/korCapture.h"
#include "korProgramTestSupport.h"

namespace {

class RecordingDialog : public Ux_korMidiMapDialog {
public:
    std::vector<uint8_t> learned;
    void populateList(Ux_miscNativeAccess*, int32_t, int32_t) override {}
    bool learnMidiEvent(uint8_t status, uint8_t, uint8_t) override {
        learned.push_back(status);
        return true;
    }
    void showModal() override {}
};

}  // namespace

template <typename E>
class Midi : public ::testing::Test {
protected:
    korTempDataFolder folder;
    korLogCapture log;
    korMessageCapture boxes;
    E engine;
};

using Engines = ::testing::Types<korProgramTestEngine<float, 0>, korProgramTestEngine<double, 1>>;
TYPED_TEST_SUITE(Midi, Engines);

TYPED_TEST(Midi, BindingTable) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    auto* b = e.add(KOR_TEST_SMALL);
    ASSERT_TRUE(a && b);
    e.map().clear();
    // Controller 7 learned on channel 3 moves the gain (0..10) of module 0.
    e.makeParameterMappable(0, KOR_TEST_GAIN_ID, 0xB2, 7);
    // Any controller number moves module 1's gain.
    e.makeParameterMappable(1, KOR_TEST_GAIN_ID, 0xB5, -1);
    // A note toggles module 0's switch; the output level follows controller 1.
    e.makeParameterMappable(0, KOR_TEST_SWITCH_ID, 0x90, 60);
    e.makeParameterMappable(-1, KOR_CTRL_OUTPUT_LEVEL, 0xB0, 1);
    // Unbound entries never apply.
    e.makeParameterMappable(1, KOR_TEST_SWITCH_ID, -1, -1);

    struct Step {
        uint8_t status, data1, data2;
        float gainA, gainB;
        bool onA, onB;
    };
    const float g64 = 10.0f * 64.0f / 127.0f;
    const Step steps[] = {
        {0xB0, 7, 0, 0.0f, 0.0f, false, false},         // channel 1; the wildcard entry also applies
        {0xBF, 7, 127, 10.0f, 10.0f, false, false},     // channel 16
        {0xB2, 7, 64, g64, g64, false, false},
        {0xB2, 8, 0, g64, 0.0f, false, false},          // only the wildcard entry
        {0x93, 60, 100, g64, 0.0f, true, false},        // switch toggles
        {0x90, 60, 0, g64, 0.0f, true, false},          // Note On velocity 0: no binding
        {0x80, 60, 0, g64, 0.0f, true, false},          // Note Off is not bound
        {0x90, 60, 127, g64, 0.0f, false, false},
        {0xF0, 0, 0, g64, 0.0f, false, false},          // system message
        {0xFF, 0, 0, g64, 0.0f, false, false},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(e.OnMidiIn(s.status, s.data1, s.data2));
        EXPECT_FLOAT_EQ(a->gain, s.gainA) << int(s.status) << " " << int(s.data1);
        EXPECT_FLOAT_EQ(b->gain, s.gainB) << int(s.status) << " " << int(s.data1);
        EXPECT_EQ(a->on, s.onA) << int(s.status);
        EXPECT_EQ(b->on, s.onB) << int(s.status);
    }
    // Every message reached every module, Note On with velocity 0 included.
    EXPECT_EQ(a->midiSeen.size(), std::size(steps));
    EXPECT_EQ(b->midiSeen.size(), std::size(steps));

    // The chain header: -32 .. 32 dB.
    e.OnMidiIn(0xB4, 1, 127);
    EXPECT_FLOAT_EQ(static_cast<float>(e.getOutputLevelDbValue()), 32.0f);
    e.OnMidiIn(0xB4, 1, 0);
    EXPECT_FLOAT_EQ(static_cast<float>(e.getOutputLevelDbValue()), -32.0f);
}

TYPED_TEST(Midi, SwitchBoundToAControllerTogglesOnPressAndRelease) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    e.makeParameterMappable(0, KOR_TEST_SWITCH_ID, 0xB0, 64);
    e.OnMidiIn(0xB0, 64, 127);
    EXPECT_TRUE(a->on);
    e.OnMidiIn(0xB0, 64, 0);
    EXPECT_FALSE(a->on);
}

TYPED_TEST(Midi, TwoEntriesOnOneMessageMoveBothAndIntegersFollowTheAutomationRule) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    auto* b = e.add(KOR_TEST_SMALL);
    e.makeParameterMappable(0, KOR_TEST_GAIN_ID, 0xB0, 20);
    e.makeParameterMappable(1, KOR_TEST_INT_ID, 0xB0, 20);
    e.OnMidiIn(0xB1, 20, 127);
    EXPECT_FLOAT_EQ(a->gain, 10.0f);
    EXPECT_EQ(b->selection, 10);
    e.OnMidiIn(0xB1, 20, 38);  // 10 x 38 / 127 = 2.99
    EXPECT_EQ(b->selection, 3);
}

TYPED_TEST(Midi, EntriesThatNameNothingApplyNothing) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    e.map().push_back({5, KOR_TEST_GAIN_ID, 0xB0, -1});
    e.map().push_back({0, 600, 0xB0, -1});
    e.map().push_back({0, -3, 0xB0, -1});
    EXPECT_TRUE(e.OnMidiIn(0xB0, 1, 127));
    EXPECT_FLOAT_EQ(a->gain, 5.0f);
}

TYPED_TEST(Midi, MappingTwiceKeepsOneEntryWithTheSecondBinding) {
    auto& e = this->engine;
    e.map().clear();
    e.makeParameterMappable(2, 11, 0xB0, 3);
    e.makeParameterMappable(2, 11, 0x90, -1);
    ASSERT_EQ(e.map().size(), 1u);
    int32_t status = 0, data1 = 0;
    EXPECT_TRUE(e.getParamMapMidi(e.getParamMap(), 0, &status, &data1));
    EXPECT_EQ(status, 0x90);
    EXPECT_EQ(data1, -1);
    std::string text;
    EXPECT_EQ(*e.getParamMapParameterName(&text, e.getParamMap(), 0), "Frequency (1st)");
    EXPECT_EQ(*e.getParamMapModuleName(&text, e.getParamMap(), 0), "");  // no module 2
    e.map().push_back({-1, 5, -1, -1});
    EXPECT_EQ(*e.getParamMapModuleName(&text, e.getParamMap(), 1), "Chain header");
    EXPECT_EQ(*e.getParamMapParameterName(&text, e.getParamMap(), 1), "");  // id without descriptor
    EXPECT_EQ(e.getParamMapModuleIndex(e.getParamMap(), 9), -1);
    EXPECT_FALSE(e.getParamMapMidi(e.getParamMap(), -1, &status, &data1));
}

TYPED_TEST(Midi, WhileTheDialogIsOpenMessagesAreLearnedOnly) {
    auto& e = this->engine;
    auto* a = e.add(KOR_TEST_SMALL);
    e.makeParameterMappable(0, KOR_TEST_GAIN_ID, 0xB0, 7);
    RecordingDialog dialog;
    e.setMidiMapDialog(&dialog);
    EXPECT_TRUE(e.OnMidiIn(0xB0, 7, 0));
    EXPECT_TRUE(e.OnMidiIn(0xC0, 3, 0));
    e.setMidiMapDialog(nullptr);
    EXPECT_FLOAT_EQ(a->gain, 5.0f);
    EXPECT_TRUE(a->midiSeen.empty());
    EXPECT_EQ(dialog.learned, (std::vector<uint8_t>{0xB0, 0xC0}));
}

TYPED_TEST(Midi, ProgramChangeLoadsThatPositionOfTheCurrentBank) {
    auto& e = this->engine;
    std::filesystem::create_directories(this->folder.path() / "banks");
    const int32_t bank = e.newBank();
    ASSERT_GE(bank, 0);
    auto* m = e.add(KOR_TEST_SMALL);
    m->gain = 1.5f;
    e.makeParameterMappable(0, KOR_TEST_GAIN_ID, 0xC0, -1);  // must not apply
    ASSERT_EQ(e.saveProgramToBank("Bank", bank, "Five", 5), 5);
    e.deleteCurrentModules();
    e.add(KOR_TEST_LARGE);

    EXPECT_TRUE(e.OnMidiIn(0xC9, 5, 0));
    ASSERT_EQ(e.getModuleCount(), 1);
    EXPECT_STREQ(e.getModules()[0]->getName(), KOR_TEST_SMALL);
    EXPECT_FLOAT_EQ(e.module(0)->gain, 1.5f);
    EXPECT_EQ(e.getCurrentProgramId(), 5);
    std::string name;
    EXPECT_EQ(*e.getProgramNameText(&name), "Five");

    // On the audio thread the load is handed to another thread; the old
    // program plays on until that load fades it out.
    e.deleteCurrentModules();
    e.setCriticalThread(korCurrentThreadId());
    EXPECT_TRUE(e.OnMidiIn(0xC0, 5, 0));
    e.waitForProgramChanges();
    ASSERT_EQ(e.getModuleCount(), 1);
    EXPECT_NE(e.module(0)->constructedOnThread, korCurrentThreadId());
    EXPECT_EQ(e.getSkipCounter(), 0);

    // While a long operation holds the lock, the audio thread does not wait:
    // the messages wait for the next block.
    e.deleteCurrentModules();
    std::atomic<bool> held{false}, release{false};
    std::thread holder([&] {
        e.doSkipProcessing(true, false);
        e.getLock()->Enter();
        held = true;
        while (!release) std::this_thread::yield();
        e.getLock()->Leave();
        e.dontSkipProcessing();
    });
    while (!held) std::this_thread::yield();
    EXPECT_TRUE(e.OnMidiIn(0xC0, 5, 0));
    EXPECT_TRUE(e.OnMidiIn(0xB0, 7, 3));
    release = true;
    holder.join();
    std::vector<float> l(64, 0.0f);
    float* io[2] = {l.data(), nullptr};
    e.processNonInterleaved(io, io, 64);
    e.waitForProgramChanges();
    EXPECT_EQ(e.getModuleCount(), 1);
    EXPECT_EQ(e.getSkipCounter(), 0);
}

// On the audio thread, with logging off: a bound controller and a program
// change hand-over allocate nothing.
TEST(MidiAudioThread, BindingsAndHandOverAllocateNothing) {
    korTempDataFolder folder;
    korProgramTestEngine<float, 0> e;
    auto* a = e.add(KOR_TEST_SMALL);
    a->midiSeen.reserve(16);
    e.makeParameterMappable(0, KOR_TEST_GAIN_ID, 0xB0, 7);
    e.makeParameterMappable(0, KOR_TEST_SWITCH_ID, 0x90, -1);
    e.setCriticalThread(korCurrentThreadId());
    KOR_EXPECT_NO_ALLOCATION(e.OnMidiIn(0xB3, 7, 127));
    KOR_EXPECT_NO_ALLOCATION(e.OnMidiIn(0x90, 40, 100));
    EXPECT_FLOAT_EQ(a->gain, 10.0f);
    EXPECT_TRUE(a->on);
    e.getLock()->Enter();  // the program-change thread waits until we are done
    KOR_EXPECT_NO_ALLOCATION(e.OnMidiIn(0xC0, 3, 0));
    EXPECT_EQ(e.getSkipCounter(), 0);  // the old program plays on meanwhile
    e.getLock()->Leave();
    e.waitForProgramChanges();
    EXPECT_EQ(e.getSkipCounter(), 0);
}
