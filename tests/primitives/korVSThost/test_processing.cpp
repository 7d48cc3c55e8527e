// The hosted plug-in's real-time path (format changes, channel arrays, MIDI
// queue) and its programs, chunks and parameters, against the
// call-recording fake plug-ins.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "primitives/korVSThost/korVSThost.h"
#include "primitives/sessionlog/korLog.h"
#include "tests/kit/korAllocCounter.h"
#include "tests/kit/korCapture.h"
#include "plugins/recplugState.h"
#include "vsthostTestUtil.h"

namespace {


// The dispatcher calls about the format, in order.
std::vector<std::pair<int32_t, intptr_t>> formatCalls(const RecState& s, int32_t from = 0) {
    std::vector<std::pair<int32_t, intptr_t>> out;
    // Starting at a remembered callCount limits the result to the calls made since then.
    for (int32_t i = from; i < s.callCount; ++i) {
        const RecCall& c = s.calls[i];
        // The sample rate travels in the float argument opt, the other two in value; both end up
        // as the second member of the pair, so 44100.0f becomes 44100.
        if (c.opcode == effSetSampleRate)
            out.emplace_back(c.opcode, static_cast<intptr_t>(c.opt));
        else if (c.opcode == effSetBlockSize || c.opcode == effMainsChanged)
            out.emplace_back(c.opcode, c.value);
    }
    return out;
}

using Calls = std::vector<std::pair<int32_t, intptr_t>>;

// A stereo test signal with a different curve on each side, so that swapped or mixed channels
// show: sample 0 is 0 on the left and 0.5 on the right.
struct Block {
    std::vector<float> l, r;
    explicit Block(int32_t n) : l(static_cast<size_t>(n)), r(static_cast<size_t>(n)) {
        for (int32_t i = 0; i < n; ++i) {
            l[static_cast<size_t>(i)] = std::sin(0.01f * static_cast<float>(i));
            r[static_cast<size_t>(i)] = 0.5f * std::cos(0.02f * static_cast<float>(i));
        }
    }
    float* ch[2] = {nullptr, nullptr};
    // The pointers are taken anew at each call, so a copied Block never hands out the samples of
    // the one it was copied from.
    float** get() {
        ch[0] = l.data();
        ch[1] = r.data();
        return ch;
    }
};

class HostProcessing : public ::testing::Test {
protected:
    korVSThost host;
    // Loads a recorder and clears what it saw so far.
    RecState* load(const std::string& name) {
        // Loading comes before the clearing, so calls made while the plug-in loads are not counted
        // and callCount starts at 0. Anything a test sets in the state must therefore be set after
        // load().
        if (!host.loadPlugin(fakePlugin(name))) return nullptr;
        RecState* s = recState(name);
        if (s) std::memset(static_cast<void*>(s), 0, sizeof *s);
        return s;
    }
    // One block of the preallocated signal (allocates nothing itself).
    void run(int32_t frames, float rate, int32_t channels = 2) { host.processReplacing(m_block.get(), frames, channels, rate); }
    // Processed in place and never refilled, so its contents depend on the blocks already run. The
    // frames given to run() must not exceed 8192.
    Block m_block{8192};
};

TEST_F(HostProcessing, FormatIsToldAtTheFirstBlockAndAgainOnlyForANewRateOrALargerBlock) {
    auto* s = load("rec");
    ASSERT_NE(s, nullptr);
    host.setMaxBlockSize(256);
    korLogCapture log;
    KOR_EXPECT_NO_ALLOCATION(run(64, 44100.0f));
    EXPECT_EQ(formatCalls(*s), (Calls{{effSetSampleRate, 44100}, {effSetBlockSize, 256}, {effMainsChanged, 1}}));
    // The lines about the format come from the processing call, so they are flushed before being
    // counted.
    korLogFlushAudioThreadLines();
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Samplerate From 0.000000 to 44100.000000"), 1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Blocksize From 0 to 256"), 1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Channels From 0 to 2"), 1);

    // Shorter and odd blocks, a smaller announced size and a mono block
    // leave the plug-in running as it is.
    int32_t mark = s->callCount;
    host.setMaxBlockSize(128);
    for (int32_t n : {37, 64, 256, 1}) KOR_EXPECT_NO_ALLOCATION(run(n, 44100.0f));
    run(64, 44100.0f, 1);
    EXPECT_TRUE(formatCalls(*s, mark).empty());
    // One first block, four in the loop and one mono block make 6. The block of 256 counts once
    // although 128 was announced by then: the plug-in keeps the larger size it was told, and the
    // block is not cut in two.
    EXPECT_EQ(s->processCalls, 6);

    mark = s->callCount;
    KOR_EXPECT_NO_ALLOCATION(run(64, 48000.0f));
    // A running plug-in is switched off before the change and on again after it; at the first
    // block there was nothing to switch off. Rate and size are both sent again even if only one of
    // them changed.
    EXPECT_EQ(formatCalls(*s, mark), (Calls{{effMainsChanged, 0},
                                                  {effSetSampleRate, 48000},
                                                  {effSetBlockSize, 256},
                                                  {effMainsChanged, 1}}));
    mark = s->callCount;
    host.setMaxBlockSize(1024);
    run(64, 48000.0f);
    EXPECT_EQ(formatCalls(*s, mark), (Calls{{effMainsChanged, 0},
                                                  {effSetSampleRate, 48000},
                                                  {effSetBlockSize, 1024},
                                                  {effMainsChanged, 1}}));
    // Unloading suspends before the close.
    mark = s->callCount;
    host.unloadPlugin();
    // Makes sure that the two entries read below were recorded by this unload. The state is read
    // after the plug-in is gone, so it has to outlive the host's use of it.
    ASSERT_GE(s->callCount, mark + 2);
    EXPECT_EQ(s->calls[mark].opcode, effMainsChanged);
    EXPECT_EQ(s->calls[mark].value, 0);
    EXPECT_EQ(s->calls[mark + 1].opcode, effClose);
}

TEST_F(HostProcessing, BlocksLongerThanTheAnnouncedSizeRunInPieces) {
    auto* s = load("rec");
    ASSERT_NE(s, nullptr);
    host.setMaxBlockSize(64);
    Block b(200);
    const std::vector<float> inL = b.l, inR = b.r;
    KOR_EXPECT_NO_ALLOCATION(host.processReplacing(b.get(), 200, 2, 44100.0f));
    // 200 frames at 64 apiece are 64 + 64 + 64 + 8, hence four calls with 8 frames in the last.
    // The recorder passes its input through, so a piece taken at a wrong offset would change the
    // samples compared below.
    EXPECT_EQ(s->processCalls, 4);
    EXPECT_EQ(s->lastFrames, 8);
    EXPECT_EQ(b.l, inL);
    EXPECT_EQ(b.r, inR);
    // The position advances by the frames of all pieces together, not just the last one.
    EXPECT_EQ(host.getSamplePosition(), 200.0);
}

// Every channel the plug-in declares gets a buffer; ours are worked in
// place, the others are silent inputs and discarded outputs (ASan sees any
// access beyond them).
TEST_F(HostProcessing, ChannelArraysCoverEveryDeclaredChannel) {
    struct Case {
        const char* plugin;
        int32_t channels;
        bool sum;
        float left;   // factor of the left input in the left output
        float right;  // factor of the right input in the left output
    };
    // With sum on, the left output adds up the inputs. For two channels that is 1 * left + 1 *
    // right, also with the extra inputs of "rec_quad", which must be silent. For one channel the
    // factor is 2, because the mono signal is fed to both the first and the second input.
    const Case cases[] = {
        {"rec", 2, false, 1, 0},        {"rec", 2, true, 1, 1},        {"rec", 1, true, 2, 0},
        {"rec_wide", 2, false, 1, 0},   {"rec_wide", 1, true, 2, 0},   {"rec_mono_in", 1, false, 1, 0},
        {"rec_mono_in", 2, false, 1, 0}, {"rec_quad", 2, true, 1, 1},  {"rec_quad", 1, true, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " channels " + std::to_string(c.channels));
        auto* s = load(c.plugin);
        ASSERT_NE(s, nullptr);
        // Has to follow load(), which zeroes the whole state.
        s->sumMode = c.sum ? 1 : 0;
        host.setMaxBlockSize(128);
        Block b(128);
        const Block in(128);
        KOR_EXPECT_NO_ALLOCATION(host.processReplacing(b.get(), 128, c.channels, 44100.0f));
        EXPECT_EQ(s->nullChannels, 0);
        EXPECT_EQ(s->processCalls, 1);
        for (size_t i = 0; i < 128; ++i) {
            ASSERT_FLOAT_EQ(b.l[i], c.left * in.l[i] + c.right * in.r[i]) << "sample " << i;
        }
        if (c.channels == 1) {
            EXPECT_EQ(b.r, in.r) << "a mono block never touches channel 1";
        }
        host.unloadPlugin();
    }
}

TEST_F(HostProcessing, NoPluginLeavesTheBuffersAlone) {
    Block b(64);
    const Block in(64);
    KOR_EXPECT_NO_ALLOCATION(host.processReplacing(b.get(), 64, 2, 44100.0f));
    EXPECT_EQ(b.l, in.l);
    EXPECT_EQ(b.r, in.r);
    host.addMidiEvent(0x90, 60, 100);
    EXPECT_EQ(host.queuedMidiCount(), 0);
}

TEST_F(HostProcessing, QueuedMidiArrivesAsSingleEventsAtDeltaZeroBeforeTheBlock) {
    auto* s = load("rec");
    ASSERT_NE(s, nullptr);
    host.addMidiEvent(0x90, 60, 100);
    host.addMidiEvent(0x80, 60, 0);
    KOR_EXPECT_NO_ALLOCATION(run(64, 44100.0f));
    ASSERT_EQ(s->midiCount, 2);
    const uint8_t want[2][3] = {{0x90, 60, 100}, {0x80, 60, 0}};
    for (int k = 0; k < 2; ++k) {
        const RecMidi& m = s->midi[k];
        // Each message comes in an event list of its own, so two queued messages give two records,
        // and both arrive before the first process call.
        EXPECT_EQ(m.numEvents, 1);
        EXPECT_EQ(m.byteSize, 24);
        EXPECT_EQ(m.deltaFrames, 0);
        EXPECT_EQ(m.processCallsBefore, 0);
        EXPECT_EQ(std::memcmp(m.data, want[k], 3), 0);
    }
    EXPECT_EQ(host.queuedMidiCount(), 0);
    run(64, 44100.0f);
    EXPECT_EQ(s->midiCount, 2) << "a message is delivered once";

    // A full queue drops its oldest messages.
    for (int32_t k = 0; k < korVSThost::midiQueueCapacity + 6; ++k)
        host.addMidiEvent(0xb0, static_cast<uint8_t>(k & 0x7f), static_cast<uint8_t>((k >> 7) & 0x7f));
    // Messages 0 to 5 are pushed out by the six that exceed the capacity. Two records exist from
    // the first part of the test, so message 6 is found at index 2 and the newest, capacity + 5,
    // at the last index; its number is compared by its low seven bits.
    EXPECT_EQ(host.queuedMidiCount(), korVSThost::midiQueueCapacity);
    EXPECT_EQ(host.droppedMidiCount(), 6);
    run(64, 44100.0f);
    ASSERT_EQ(s->midiCount, 2 + korVSThost::midiQueueCapacity);
    EXPECT_EQ(s->midi[2].data[1], 6);  // message number 6 is the oldest kept
    EXPECT_EQ(s->midi[2 + korVSThost::midiQueueCapacity - 1].data[1], (korVSThost::midiQueueCapacity + 5) & 0x7f);

    // Unloading empties the queue: nothing reaches the next plug-in.
    host.addMidiEvent(0x90, 1, 2);
    host.unloadPlugin();
    s = load("rec");
    ASSERT_NE(s, nullptr);
    run(64, 44100.0f);
    EXPECT_EQ(s->midiCount, 0);
}

TEST_F(HostProcessing, MidiForAPluginThatTakesNoneIsDropped) {
    ASSERT_TRUE(host.loadPlugin(fakePlugin("midi_two")));
    EXPECT_FALSE(host.acceptsMidi());
    host.addMidiEvent(0x90, 60, 100);
    EXPECT_EQ(host.queuedMidiCount(), 0);
}

TEST_F(HostProcessing, AProducerThreadAndTheAudioThreadShareTheQueue) {
    auto* s = load("rec");
    ASSERT_NE(s, nullptr);
    constexpr int32_t kMessages = 1500;
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (int32_t k = 0; k < kMessages; ++k) host.addMidiEvent(0x90, static_cast<uint8_t>(k & 0x7f), 1);
        done = true;
    });
    int64_t allocations = 0;
    while (!done) allocations += korCountAllocations([&] { run(32, 44100.0f); });
    // The loop can end with messages still queued, as done is set right after the last one is
    // added. One more block after the join collects them.
    producer.join();
    run(32, 44100.0f);
    EXPECT_EQ(allocations, 0);
    // Each message is either delivered or counted as dropped, so the two add up to 1500 however
    // the threads interleave.
    EXPECT_EQ(s->midiCount + host.droppedMidiCount(), kMessages);
    // Drops only ever take the oldest: the delivered messages keep their order.
    int32_t gaps = 0;
    // The first data byte counts up and wraps from 127 to 0, so a neighbour that is not one higher
    // marks a gap. Dropped messages leave such gaps too, which is why the result is checked only
    // when nothing was dropped.
    for (int32_t k = 1; k < s->midiCount; ++k)
        gaps += s->midi[k].data[1] != ((s->midi[k - 1].data[1] + 1) & 0x7f);
    if (host.droppedMidiCount() == 0) {
        EXPECT_EQ(gaps, 0);
    }
}

TEST_F(HostProcessing, ProgramsChunksAndParameters) {
    EXPECT_FALSE(host.loadPreset(1));
    uint32_t size = 77;
    // Without a plug-in getChunk leaves size as it was, while getParams sets count to 0.
    EXPECT_EQ(host.getChunk(size), nullptr);
    EXPECT_EQ(size, 77u);
    int32_t count = 9;
    EXPECT_EQ(host.getParams(count), nullptr);
    EXPECT_EQ(count, 0);

    auto* s = load("rec");
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(host.loadPreset(5));
    EXPECT_EQ(s->calls[s->callCount - 1].opcode, effSetProgram);
    EXPECT_EQ(s->calls[s->callCount - 1].value, 5);
    s->programNameAnswer = 0;
    EXPECT_EQ(host.getProgramName(3), "");
    s->programNameAnswer = 1;
    EXPECT_EQ(host.getProgramName(3), "Third Program");

    // Chunks: copied out; empty; a size without data or a negative size refused.
    for (int i = 0; i < 300; ++i) s->chunk[i] = static_cast<uint8_t>(i * 7);
    s->chunkSize = 300;
    auto chunk = host.getChunk(size);
    ASSERT_NE(chunk, nullptr);
    ASSERT_EQ(size, 300u);
    EXPECT_EQ(std::memcmp(chunk.get(), s->chunk, 300), 0);
    s->chunkSize = 0;
    // An empty chunk is a valid answer: a non-null pointer with size 0. A refused chunk also has
    // size 0, so a caller has to tell them apart by the pointer.
    EXPECT_NE(host.getChunk(size), nullptr);
    EXPECT_EQ(size, 0u);
    for (intptr_t bad : {intptr_t(-5), intptr_t(100)}) {
        s->chunkSize = bad;
        // Only the size of 100 comes without data; -5 is refused for its sign alone.
        s->chunkNullData = bad > 0;
        // Set to 1 so that the 0 below is seen to be written by the refusing call.
        size = 1;
        EXPECT_EQ(host.getChunk(size), nullptr) << bad;
        EXPECT_EQ(size, 0u);
    }
    s->chunkNullData = 0;
    // A size of 0 succeeds without reaching the plug-in, and the two bad calls after it fail
    // without reaching it, so setChunkCalls stays 0.
    EXPECT_TRUE(host.setChunk(chunk.get(), 0));
    EXPECT_FALSE(host.setChunk(chunk.get(), -1));
    EXPECT_FALSE(host.setChunk(nullptr, 10));
    EXPECT_EQ(s->setChunkCalls, 0);
    EXPECT_TRUE(host.setChunk(chunk.get(), 300));
    EXPECT_EQ(s->receivedSize, 300);
    EXPECT_EQ(std::memcmp(s->received, chunk.get(), 300), 0);

    // Parameters: damaged values made safe; more values than parameters
    // set only the plug-in's.
    const float inf = std::numeric_limits<float>::infinity();
    // In order: the denormal becomes 0, infinity and NaN become 0.5, and 0.25 passes unchanged.
    // The plug-in has four parameters, so the last two values are never sent; minus infinity is
    // therefore checked through safeParameter further down.
    const float values[6] = {std::numeric_limits<float>::denorm_min(), inf, std::nanf(""), 0.25f, -inf, 0.75f};
    EXPECT_TRUE(host.setParams(values, 6));
    EXPECT_EQ(s->setParameterCalls, 4);
    EXPECT_EQ(s->params[0], 0.0f);
    EXPECT_EQ(s->params[1], 0.5f);
    EXPECT_EQ(s->params[2], 0.5f);
    EXPECT_EQ(s->params[3], 0.25f);
    EXPECT_FALSE(host.setParams(values, 0));
    auto params = host.getParams(count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(params[3], 0.25f);
    EXPECT_EQ(korVSThost::safeParameter(-inf), 0.5f);
    EXPECT_EQ(korVSThost::safeParameter(-0.0f), 0.0f);

    host.unloadPlugin();
    load("rec_none");
    korLogCapture log;
    params = host.getParams(count);
    // A loaded plug-in without parameters gives a non-null pointer and count 0, unlike the null
    // pointer given when no plug-in is loaded.
    EXPECT_NE(params, nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "korVSThost::getParams gets 0 params"), 1);
}

}  // namespace
