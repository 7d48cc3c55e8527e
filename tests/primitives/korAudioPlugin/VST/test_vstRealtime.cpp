// The plug-in's real-time path as a host drives it, through the effect's own
// dispatcher and process entries: the host's block size reaches the engine
// before processing, and on the host's audio thread (events before the first
// process call, a Program Change, automation with the session log on, blocks
// of 1 to 4096 frames) nothing is allocated and no lock is waited for. (The
// same output at every block size is measured on the engine, with a 300 ms
// delay in the chain.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

#include "korVstTestHost.h"
#include "kit/korAllocCounter.h"
#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPBlog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

VstMidiEvent korMidi(uint8_t status, uint8_t data1, uint8_t data2) {
    VstMidiEvent ev{};
    ev.type = kVstMidiType;
    ev.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    ev.midiData[0] = static_cast<char>(status);
    ev.midiData[1] = static_cast<char>(data1);
    ev.midiData[2] = static_cast<char>(data2);
    return ev;
}

struct korEventList {
    VstEvents head{};
    VstEvent* more[4] = {};
};

}  // namespace

TEST(VstRealtime, TheHostsAudioThreadAllocatesAndWaitsForNothing) {
    if (!korAllocationCountingWorks()) GTEST_SKIP() << "allocation counting unavailable";
    korLogStartSession("VstRealtime", korDataFolder() + "/Session.htm");
    korLogSetVerbose(true);
    for (int32_t block : {1, 64, 512, 4096}) {
        auto* fx = new korVSTWrapper(&korTestHost::callback);  // effClose deletes it
        AEffect* effect = fx->getAeffect();
        korDispatch(effect, effOpen);
        korDispatch(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        korDispatch(effect, effSetBlockSize, 0, block);
        auto* engine = fx->getFloatEngine(0);
        ASSERT_NE(engine, nullptr);

        const int32_t total = 16384;
        std::vector<float> in(total), out(total);
        for (int32_t i = 0; i < total; ++i) in[static_cast<size_t>(i)] = 0.25f * std::sin(0.01f * static_cast<float>(i));
        int64_t allocations = -1;
        auto hostAudio = [&](int32_t from, int32_t to, bool programChange) {
            VstMidiEvent cc = korMidi(0xB0, 7, 100), pc = korMidi(0xC0, 3, 0);
            VstEvents* events = reinterpret_cast<VstEvents*>(new uint8_t[sizeof(VstEvents) + 2 * sizeof(VstEvent*)]());
            events->numEvents = programChange ? 2 : 1;
            events->events[0] = reinterpret_cast<VstEvent*>(&cc);
            events->events[1] = reinterpret_cast<VstEvent*>(&pc);
            std::vector<float> right(static_cast<size_t>(block));
            std::thread audio([&] {
                korAllocationCounter counter;
                // Events before the first process call of the stream.
                effect->dispatcher(effect, effProcessEvents, 0, 0, events, 0.0f);
                for (int32_t at = from; at < to; at += block) {
                    float* ins[2] = {&in[static_cast<size_t>(at)], &in[static_cast<size_t>(at)]};
                    float* outs[2] = {&out[static_cast<size_t>(at)], right.data()};
                    effect->setParameter(effect, 0, 0.5f);
                    effect->processReplacing(effect, ins, outs, block);
                }
                allocations = counter.count();
            });
            audio.join();
            delete[] reinterpret_cast<uint8_t*>(events);
        };
        korDispatch(effect, effMainsChanged, 0, 1);
        hostAudio(0, total / 2, true);
        EXPECT_EQ(allocations, 0) << "block " << block << ", first stream";
        const int64_t firstStream = allocations;
        engine->waitForProgramChanges();
        // Suspend and resume: the first events after the resume come
        // before the first process call again.
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effMainsChanged, 0, 1);
        hostAudio(total / 2, total, true);
        EXPECT_EQ(allocations, 0) << "block " << block << ", after the resume";
        engine->waitForProgramChanges();
        EXPECT_EQ(engine->getAudioLockWaits(), 0) << "block " << block;
        std::printf("[ measured ] block %d: %lld + %lld allocations (first stream, after the resume), %lld lock "
                    "waits on the audio thread\n",
                    block, static_cast<long long>(firstStream), static_cast<long long>(allocations),
                    static_cast<long long>(engine->getAudioLockWaits()));
        engine->flushAudioThreadLog();
        korDispatch(effect, effMainsChanged, 0, 0);
        korDispatch(effect, effClose);
    }
    korLogSetVerbose(false);
    korLogStopSession();
    korLogCloseSession();
}
