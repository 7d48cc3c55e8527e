// The standalone host's audio rules: channel codes, device lists, the
// changed-device check and the stream block with its overload guard.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "standalone/korFormatWrapperLive.h"
#include "standalone/korLiveAudio.h"

namespace {

// Code 0 and 0xFFFF both give the default pair 0 and 1. From 1 on, codes run in groups of three
// for two neighbouring channels: first single, second single, both. Code 7 has (7 - 1) / 3 = 2 and
// remainder 0, so it is the single channel 4; code 9 has remainder 2 in the same group, so it is
// the pair 4 and 5.
TEST(LiveAudio, ChannelCodesDecode) {
    struct Case {
        int32_t code;
        int32_t count;
        int32_t first, second;
    };
    const Case cases[] = {{0, 2, 0, 1},      {0xFFFF, 2, 0, 1}, {1, 1, 0, -1}, {2, 1, 1, -1}, {3, 2, 0, 1},
                          {4, 1, 2, -1},     {5, 1, 3, -1},     {6, 2, 2, 3},  {7, 1, 4, -1}, {9, 2, 4, 5},
                          {-1, 0, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int32_t s[2] = {-1, -1};
        ASSERT_EQ(korDecodeChannelCode(c.code, s), c.count);
        // A slot is compared when the returned count covers it, so the -1 entries in the table are
        // placeholders and say nothing about what the decoder leaves in unused slots.
        if (c.count > 0) {
            EXPECT_EQ(s[0], c.first);
        }
        if (c.count > 1) {
            EXPECT_EQ(s[1], c.second);
        }
    }
    // Code 3 decodes to a pair above; with no array to write to, the answer must be 0 channels, so
    // a caller can't take the pair as delivered.
    EXPECT_EQ(korDecodeChannelCode(3, nullptr), 0);
}

// The channel part of a device code decides the stream's width for ASIO: code 1 opens one input,
// code 3 two outputs. The whole-device technologies in the table open a pair in both directions. A
// technology the host doesn't serve gives 0 and 0, not a default pair.
TEST(LiveAudio, StreamChannelsPerTechnology) {
    struct Case {
        int32_t tech, in, out;
        int32_t expectIn, expectOut;
    };
    const Case cases[] = {
        {KOR_TECH_ASIO, korMakeDeviceCode(0, 1), korMakeDeviceCode(0, 3), 1, 2},  // mono in, pair out
        {KOR_TECH_ASIO, 0, 0, 2, 2},
        {KOR_TECH_ALSA, korMakeDeviceCode(3, 0), korMakeDeviceCode(4, 0), 2, 2},
        {KOR_TECH_JACK, 0, 0, 2, 2},
        {KOR_TECH_MME, 0, 0, 2, 2},
        {5, 0, 0, 0, 0},
        {KOR_TECH_OSS, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tech);
        const korStreamChannels ch = korStreamChannelsFor(c.tech, c.in, c.out);
        EXPECT_EQ(ch.input, c.expectIn);
        EXPECT_EQ(ch.output, c.expectOut);
    }
    EXPECT_EQ(korDefaultAudioTech(true), KOR_TECH_JACK);
    EXPECT_EQ(korDefaultAudioTech(false), KOR_TECH_ALSA);
    EXPECT_STREQ(korHostApiName(KOR_TECH_JACK), "JACK");
    EXPECT_STREQ(korHostApiName(KOR_TECH_ALSA), "ALSA");
    // An unlisted technology number still yields a printable string, not a null pointer.
    EXPECT_STREQ(korHostApiName(40), "Unknown");
}

// The record holds no index of its own: a device's position in the vector is its index, and the
// device codes below are built from that position.
korAudioDeviceFacts device(const char* name, int32_t api, int32_t in, int32_t out,
                           std::vector<std::string> inNames = {}, std::vector<std::string> outNames = {}) {
    korAudioDeviceFacts d;
    d.name = name;
    d.hostApiIndex = api;
    d.maxInputChannels = in;
    d.maxOutputChannels = out;
    d.inputChannelNames = std::move(inNames);
    d.outputChannelNames = std::move(outNames);
    return d;
}

struct Expected {
    const char* text;
    int32_t value;
};

// The size check must be fatal and come first, since the loop indexes the list by the expected
// length. ASSERT_EQ leaves this helper but not the calling test, so checks after a failed
// expectList still run.
void expectList(const korDeviceList& list, const std::vector<Expected>& expected) {
    ASSERT_EQ(list.entries.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(list.entries[i].text, expected[i].text);
        EXPECT_EQ(list.entries[i].value, expected[i].value);
    }
}

TEST(LiveAudio, DeviceListsOfTheExampleTables) {
    // Device 0 belongs to another host API and must never appear.
    const std::vector<korAudioDeviceFacts> devices = {
        device("Elsewhere", 0, 2, 2),
        device("Quad", 1, 4, 3, {"In 1", "In 2", "In 3", "In 4"}, {"Out 1", "Out 2", "Out 3"}),
        device("Built-in", 2, 3, 0),
        device("Mic A", 3, 2, 0),
        device("Mic B", 3, 1, 2),
        device("Speakers", 3, 0, 2),
    };
    // These are positions in the devices vector above; inserting or reordering a device there
    // means changing them and the plain indices 3 to 5 used further down.
    const int32_t quad = 1, builtIn = 2;
    const int32_t quadPair = korMakeDeviceCode(quad, 3);
    const int32_t quadSingle = korMakeDeviceCode(quad, 1);

    {
        SCOPED_TRACE("ASIO inputs");
        // The arguments after the technology are the direction (true for inputs), the stored code
        // to select, and the input choice that the ASIO output list depends on.
        const korDeviceList l = korBuildDeviceList(devices, 1, KOR_TECH_ASIO, true, quadPair, quadPair);
        // Four inputs make two groups of singles and pair, codes 1 to 3 and 4 to 6, behind the
        // whole-device entry with code 0. The stored pair has code 3 and stands at position 3.
        expectList(l, {{"Quad", korMakeDeviceCode(quad, 0)},
                       {"In 1", korMakeDeviceCode(quad, 1)},
                       {"In 2", korMakeDeviceCode(quad, 2)},
                       {"In 1 + In 2", korMakeDeviceCode(quad, 3)},
                       {"In 3", korMakeDeviceCode(quad, 4)},
                       {"In 4", korMakeDeviceCode(quad, 5)},
                       {"In 3 + In 4", korMakeDeviceCode(quad, 6)}});
        EXPECT_EQ(l.selected, 3);
        EXPECT_EQ(l.chosenValue(), quadPair);
    }
    {
        SCOPED_TRACE("ASIO outputs after a pair");
        const korDeviceList l = korBuildDeviceList(devices, 1, KOR_TECH_ASIO, false, quadPair, quadPair);
        // With a pair as input, the output list offers no singles. The device has three outputs,
        // so Out 3 has no partner and no entry with code 6 appears.
        expectList(l, {{"Quad", korMakeDeviceCode(quad, 0)}, {"Out 1 + Out 2", korMakeDeviceCode(quad, 3)}});
        EXPECT_EQ(l.chosenValue(), quadPair);
    }
    {
        SCOPED_TRACE("ASIO outputs after a single channel: the old pair is gone, the first single is stored");
        const korDeviceList l = korBuildDeviceList(devices, 1, KOR_TECH_ASIO, false, quadPair, quadSingle);
        // With a single input, the whole-device entry and the pair both go. Out 3 keeps code 4,
        // because code 3 stays reserved for the first pair; the codes therefore have a gap and
        // can't be taken from list positions.
        expectList(l, {{"Out 1", korMakeDeviceCode(quad, 1)},
                       {"Out 2", korMakeDeviceCode(quad, 2)},
                       {"Out 3", korMakeDeviceCode(quad, 4)}});
        EXPECT_EQ(l.selected, 0);
        EXPECT_EQ(l.chosenValue(), korMakeDeviceCode(quad, 1));
    }
    {
        SCOPED_TRACE("CoreAudio inputs");
        const korDeviceList l = korBuildDeviceList(devices, 2, KOR_TECH_COREAUDIO, true, -1, -1);
        // The device has three inputs, yet the list stops at the first two channels and adds a
        // mono entry. Code 4 means mono here, while in the ASIO list it is the third channel, so a
        // code can't be read without its technology.
        expectList(l, {{"Built-in", korMakeDeviceCode(builtIn, 0)},
                       {"Built-in (Ch 1)", korMakeDeviceCode(builtIn, 1)},
                       {"Built-in (Ch 2)", korMakeDeviceCode(builtIn, 2)},
                       {"Built-in (Ch 1 + 2)", korMakeDeviceCode(builtIn, 3)},
                       {"Built-in (Mono)", korMakeDeviceCode(builtIn, 4)}});
        EXPECT_EQ(l.selected, 0);
    }
    {
        SCOPED_TRACE("whole-device technologies: inputs, then outputs");
        for (int32_t tech : {KOR_TECH_MME, KOR_TECH_ALSA, KOR_TECH_JACK}) {
            const korDeviceList in = korBuildDeviceList(devices, 3, tech, true, 4, 4);
            // Values here are plain device indices. Mic B has channels both ways and shows up in
            // both lists; Mic A has no outputs and Speakers no inputs.
            expectList(in, {{"Mic A", 3}, {"Mic B", 4}});
            EXPECT_EQ(in.chosenValue(), 4);
            const korDeviceList out = korBuildDeviceList(devices, 3, tech, false, 99, 4);
            expectList(out, {{"Mic B", 4}, {"Speakers", 5}});
            EXPECT_EQ(out.chosenValue(), 4);  // 99 matches nothing: the first entry
        }
    }
    {
        SCOPED_TRACE("no device of the host API");
        const korDeviceList l = korBuildDeviceList(devices, 7, KOR_TECH_ALSA, true, 5, 5);
        EXPECT_TRUE(l.entries.empty());
        // An empty list answers 0 even though 5 was stored. Since 0 is also a valid device index,
        // callers have to look at entries to tell the two apart.
        EXPECT_EQ(l.chosenValue(), 0);
        EXPECT_TRUE(korBuildDeviceList(devices, -1, KOR_TECH_ALSA, true, 5, 5).entries.empty());
    }
}

TEST(LiveAudio, ChangedDeviceSetAndRates) {
    struct Case {
        const char* digest;
        const char* stored;
        int32_t in, out, count;
        bool changed;
    };
    // A change is reported when the digests differ or when an index isn't below the device count.
    // Only the index part of a code is held against the count: the codes for devices 2 and 1 pass
    // with 3 devices whatever their channel parts. As -1 reads as index 0, it passes with one
    // device and fails with none.
    const Case cases[] = {
        {"abc", "abc", 1, 2, 3, false},
        {"abc", "", -1, -1, 3, true},      // first run
        {"abc", "abd", 1, 2, 3, true},     // another device list
        {"abc", "abc", 3, 0, 3, true},     // index equal to the count
        {"abc", "abc", korMakeDeviceCode(2, 5), korMakeDeviceCode(1, 3), 3, false},
        {"abc", "abc", -1, -1, 1, false},  // -1 counts as index 0
        {"abc", "abc", -1, -1, 0, true},   // no device at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.digest) + "/" + c.stored + " " + std::to_string(c.in));
        EXPECT_EQ(korAudioConfigChanged(c.digest, c.stored, c.in, c.out, c.count), c.changed);
    }
    EXPECT_EQ(korRateIndex(48000), 2);
    EXPECT_EQ(korRateIndex(96000), 4);
    // A rate outside the table gives -1, which must be checked before it is used as an index.
    EXPECT_EQ(korRateIndex(22050), -1);
    EXPECT_STREQ(korStandardRates[1].text, "44100 Hz");
}

// The digest text is the version followed by the device names with no separator. JACK clients come
// and go with other programs, so counting them all would report a changed device set at each start
// of one. The entry named system stays in the text even when another client is chosen.
TEST(LiveAudio, DeviceDigestTextLeavesOtherJackClientsOut) {
    // Host APIs: 0 ALSA, 1 JACK.
    auto dev = [](const char* name, int32_t api) {
        korAudioDeviceFacts d;
        d.name = name;
        d.hostApiIndex = api;
        return d;
    };
    const std::vector<korAudioDeviceFacts> base = {dev("hw:0", 0), dev("default", 0), dev("system", 1)};
    std::vector<korAudioDeviceFacts> withOther = base;
    withOther.push_back(dev("other_program", 1));
    std::vector<korAudioDeviceFacts> newCard = base;
    // The insertion moves system from index 2 to 3, so the code built for index 2 below names
    // another device in this list. The digests differ all the same, because hw:1 has no
    // counterpart in base.
    newCard.insert(newCard.begin() + 1, dev("hw:1", 0));

    const std::string v = "PortAudio V19";
    const int32_t system = korMakeDeviceCode(2, 0);
    EXPECT_EQ(korDeviceDigestText(v, base, 1, system, system), "PortAudio V19hw:0defaultsystem");
    EXPECT_EQ(korDeviceDigestText(v, withOther, 1, system, system), korDeviceDigestText(v, base, 1, system, system))
        << "another JACK client coming changes nothing";
    EXPECT_EQ(korDeviceDigestText(v, withOther, 1, -1, -1), korDeviceDigestText(v, base, 1, -1, -1));
    EXPECT_NE(korDeviceDigestText(v, newCard, 1, system, system), korDeviceDigestText(v, base, 1, system, system))
        << "a new ALSA device still counts";
    // A chosen JACK client counts: it going away is a change.
    const int32_t other = korMakeDeviceCode(3, 0);
    EXPECT_EQ(korDeviceDigestText(v, withOther, 1, other, other), "PortAudio V19hw:0defaultsystemother_program");
    // Index 3 lies past the end of base, which holds indices 0 to 2, so this also covers a stored
    // choice whose device has gone.
    EXPECT_NE(korDeviceDigestText(v, base, 1, other, other), korDeviceDigestText(v, withOther, 1, other, other));
    // Without JACK (index -1) every device counts, as before.
    EXPECT_EQ(korDeviceDigestText(v, withOther, -1, -1, -1), "PortAudio V19hw:0defaultsystemother_program");
}

TEST(LiveAudio, DeadStreamIsToldFromARunningOne) {
    constexpr int64_t s = 1'000'000'000;
    struct Case {
        const char* what;
        // The values in each row are, in order: PortAudio's activity answer (1 active, 0 inactive,
        // negative an error), the finished flag, the time now, the start time and the time of the
        // last callback, in nanoseconds. A last callback of 0 means none came yet, and the silence
        // is then counted from the start: 4 s - 1 s = 3 s is dead, 2 s - 1 s = 1 s is not.
        korStreamHealth h;
        bool dead;
    };
    const Case cases[] = {
        {"runs, callbacks coming", {1, false, 10 * s, 1 * s, 10 * s - s / 100}, false},
        {"inactive (JACK shut down)", {0, false, 10 * s, 1 * s, 10 * s - s / 100}, true},
        {"an error from PortAudio", {-9988, false, 10 * s, 1 * s, 10 * s}, true},
        {"finished callback came", {1, true, 10 * s, 1 * s, 10 * s}, true},
        {"no callback for over 2 s", {1, false, 10 * s, 1 * s, 8 * s - 1}, true},
        {"2 s exactly is not yet dead", {1, false, 10 * s, 1 * s, 8 * s}, false},
        {"no callback yet, just started", {1, false, 2 * s, 1 * s, 0}, false},
        {"no callback since the start", {1, false, 4 * s, 1 * s, 0}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(korStreamLooksDead(c.h), c.dead) << c.what;
}

// Stands in for the engine and keeps the pointers it is handed without touching a sample, so the
// test can tell which buffers reached it and that the outputs were left alone.
class RecordingWrapper : public korFormatWrapperLive {
public:
    void processNonInterleaved(float** inputs, float** outputs, int32_t frames) override {
        ++calls;
        lastFrames = frames;
        // Reads one entry more than the two processed channels, to catch the null that ends each
        // array. A test with more channels needs larger arrays and a higher bound here.
        for (int i = 0; i < 3; ++i) {
            in[i] = inputs[i];
            out[i] = outputs[i];
        }
    }
    int calls = 0;
    int32_t lastFrames = 0;
    float* in[3] = {};
    float* out[3] = {};
};

TEST(LiveAudio, StreamBlockKeepsTheOverloadRule) {
    constexpr int32_t kFrames = 64;
    struct Case {
        double load;
        bool processed;
    };
    // The limit itself still passes: 95.0 is processed and 95.1 is silenced.
    const Case cases[] = {{0.0, true}, {50.0, true}, {95.0, true}, {95.1, false}, {100.0, false}, {400.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.load);
        RecordingWrapper wrapper;
        korAudioStreamSettings s;
        s.wrapper = &wrapper;
        s.processChannels = 2;
        s.streamInputChannels = 4;  // the processed channels are the last ones
        s.streamOutputChannels = 2;
        std::vector<std::vector<float>> inBuf(4, std::vector<float>(kFrames, 0.5f));
        // The outputs start non-zero, so that both silencing and leaving them alone can be seen.
        std::vector<std::vector<float>> outBuf(2, std::vector<float>(kFrames, 0.7f));
        const float* inputs[4] = {inBuf[0].data(), inBuf[1].data(), inBuf[2].data(), inBuf[3].data()};
        float* outputs[2] = {outBuf[0].data(), outBuf[1].data()};
        EXPECT_EQ(korStreamBlock(&s, inputs, outputs, kFrames, c.load), c.processed);
        // Counted for a silenced block too, unlike engineBlocks, which is checked for the
        // processed ones.
        EXPECT_EQ(s.stats.callbacks.load(), 1);
        if (c.processed) {
            EXPECT_EQ(wrapper.calls, 1);
            EXPECT_EQ(wrapper.lastFrames, kFrames);
            // Four stream channels less two processed ones give an offset of 2, so the engine gets
            // channels 2 and 3. Comparing addresses also shows that the samples aren't copied.
            EXPECT_EQ(wrapper.in[0], inBuf[2].data());
            EXPECT_EQ(wrapper.in[1], inBuf[3].data());
            EXPECT_EQ(wrapper.in[2], nullptr);
            EXPECT_EQ(wrapper.out[0], outBuf[0].data());
            EXPECT_EQ(wrapper.out[1], outBuf[1].data());
            EXPECT_EQ(wrapper.out[2], nullptr);
            EXPECT_EQ(s.stats.engineBlocks.load(), 1);
            EXPECT_FLOAT_EQ(outBuf[0][0], 0.7f);  // left to the engine
        } else {
            EXPECT_EQ(wrapper.calls, 0);
            EXPECT_EQ(s.stats.zeroedBlocks.load(), 1);
            EXPECT_EQ(s.stats.lastZeroedFrames.load(), kFrames);
            for (const auto& b : outBuf)
                for (float v : b) ASSERT_EQ(v, 0.0f);
        }
    }
}

// The load the overload guard reads on the program's own JACK client: blocks
// that take longer than their period bring it over the limit within a
// fraction of a second; a single slow block or steady half load does not.
TEST(LiveAudio, BlockLoadCrossesTheGuardOnlyUnderSustainedOverload) {
    constexpr int32_t kRate = 48000, kFrames = 256;
    // 256 frames at 48000 Hz last 5,333,333 ns. The LL suffix is needed because the product, 256
    // thousand million, doesn't fit in 32 bits.
    constexpr int64_t kPeriodNs = 1'000'000'000LL * kFrames / kRate;
    struct Case {
        const char* what;
        std::vector<double> shares;  // of the period, block by block
        bool over;                   // above the guard's limit at the end
        int32_t withinBlocks;        // when over: crossed within this many blocks
    };
    // The block of four periods is a raw load of 400 percent, so the meter has to smooth its
    // figure to stay under the limit. The 40 blocks allowed for sustained overload are about 213
    // ms of sound.
    const Case cases[] = {
        {"steady half load", std::vector<double>(200, 0.5), false, 0},
        {"one block of four periods", {0.3, 0.3, 4.0, 0.3, 0.3}, false, 0},
        {"every block 1.2 periods", std::vector<double>(200, 1.2), true, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korBlockLoad meter;
        int32_t crossed = -1;
        for (size_t i = 0; i < c.shares.size(); ++i) {
            meter.add(static_cast<int64_t>(c.shares[i] * kPeriodNs), kFrames, kRate);
            if (crossed < 0 && meter.percent > KOR_OVERLOAD_PERCENT) crossed = static_cast<int32_t>(i);
        }
        EXPECT_EQ(meter.percent > KOR_OVERLOAD_PERCENT, c.over) << meter.percent;
        if (c.over) {
            EXPECT_GE(crossed, 0);
            EXPECT_LT(crossed, c.withinBlocks);
        } else {
            // The check at the end would miss a brief peak that has already decayed; crossed keeps
            // the first crossing and shows it.
            EXPECT_EQ(crossed, -1) << "crossed at block " << crossed;
        }
    }
    korBlockLoad idle;
    // Zero frames have a period of zero length, so a load can't be computed by division and must
    // come back as 0.
    EXPECT_EQ(idle.add(1000, 0, kRate), 0.0);  // no frames, no figure
}

TEST(LiveAudio, StreamBlockWithoutInputSilencesTheOutputs) {
    RecordingWrapper wrapper;
    korAudioStreamSettings s;
    s.wrapper = &wrapper;
    s.processChannels = 2;
    s.streamInputChannels = 2;
    s.streamOutputChannels = 2;
    std::vector<float> a(16, 1.0f), b(16, 1.0f);
    float* outputs[2] = {a.data(), b.data()};
    // The load of 10 is far below the limit, so it is the missing input that keeps the engine from
    // being called. The outputs must still be cleared, or the old buffer contents would be heard.
    EXPECT_FALSE(korStreamBlock(&s, nullptr, outputs, 16, 10.0));
    EXPECT_EQ(wrapper.calls, 0);
    EXPECT_EQ(a[15], 0.0f);
    EXPECT_EQ(b[0], 0.0f);
    // Missing settings are refused with false; the outputs were already zero, so this line checks
    // nothing about them.
    EXPECT_FALSE(korStreamBlock(nullptr, nullptr, outputs, 16, 10.0));
}

// The bounds are ranges, not exact counts. A double reaches far smaller values than a float before
// it turns denormal, hence its higher range.
TEST(LiveAudio, SystemCheckEnds) {
    const korSystemCheckResult r = korSystemCheck();
    EXPECT_GT(r.floatDenormalAfter, 10);
    EXPECT_LT(r.floatDenormalAfter, 100);
    EXPECT_GT(r.doubleDenormalAfter, 100);
    EXPECT_LT(r.doubleDenormalAfter, 500);
    EXPECT_LE(r.errorSum, 100.0);
}

}  // namespace
