// The hosting module with the call-recording fake plug-ins: its stored
// block, the state hand-over at prepare, levels, programs, MIDI, the list
// dialog and both engines' paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "modules/frame/korModuleFrame.h"
#include "plugins/recplugState.h"
#include "primitives/korAudioPlugin/engine/korOversample4.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korVSThost/korVSThost.h"
#include "primitives/korVSThost/korVSTPluginList.h"
#include "primitives/sessionlog/korBytes.h"
#include "tests/kit/korTestKit.h"
#include "vsthostTestUtil.h"

namespace {

constexpr int32_t kRecord = 10452;
constexpr int32_t kRecId = 0x52656331;
constexpr int32_t kParamsId = 0x52656335;
constexpr int32_t kManyId = 0x52656336;

// An engine that counts what is written to its options.
class OptionsEngine : public korTestEngine {
public:
    using korTestEngine::korTestEngine;
    bool stored = true;
    int32_t writes = 0;
    bool readOptionBool(const std::string& key, bool d) override { return key == "Auto Scan VSTs" ? stored : d; }
    void writeOptionBool(const std::string& key, bool value) override {
        if (key == "Auto Scan VSTs") {
            stored = value;
            ++writes;
        }
    }
};

// A stored block of the module's layout.
std::vector<uint8_t> block(int32_t id, const char* name, int32_t dataSize, int32_t count,
                           const std::vector<uint8_t>& data = {}, int32_t compressed = 0, float inDb = 0.0f,
                           float outDb = 0.0f) {
    std::vector<uint8_t> b(kRecord, 0);
    korPutLE<int32_t>(&b[0], id);
    std::strncpy(reinterpret_cast<char*>(&b[4]), name, 63);
    korPutLE<int32_t>(&b[68], dataSize);
    korPutLE<int32_t>(&b[72], count);
    if (!data.empty()) std::memcpy(&b[76], data.data(), std::min<size_t>(data.size(), 10240));
    korPutLE<float>(&b[10316], inDb);
    korPutLE<float>(&b[10320], outDb);
    korPutLE<int32_t>(&b[10324], compressed);
    return b;
}

template <typename T>
using Module = korcModuleCore<T, std::is_same_v<T, double> ? 1 : 0>;

class VsthostModule : public ::testing::Test {
protected:
    korOwnDataFolder folder;
    korMessageCapture boxes;  // installs the headless GUI thread too

    VsthostModule() {
        // The plug-in list names the recorders by their ids.
        korVSTPluginList list;
        for (auto [name, id] : {std::pair<const char*, int32_t>{"rec", kRecId}, {"rec_params", kParamsId},
                                {"rec_many", kManyId}})
            list.entries().push_back({std::string("Recorder ") + name, fakePlugin(name), id, true});
        EXPECT_TRUE(list.writePluginList());
    }
    ~VsthostModule() override {
        korVSThostSetListDialog(nullptr);
    }

    template <typename T>
    std::unique_ptr<Module<T>> make(korTestEngine& engine) {
        auto m = korCreateRegisteredModule<T>("vsthost", &engine);
        if (m) m->resetChannelMode();
        return m;
    }
    // A module of the recorder rec holding the given block, prepared.
    template <typename T>
    std::unique_ptr<Module<T>> withBlock(korTestEngine& engine, const std::vector<uint8_t>& b) {
        auto m = make<T>(engine);
        m->OnSetPreset(b.data(), static_cast<int32_t>(b.size()));
        m->prepare();
        return m;
    }
};


// The module classes are private to their source: the tests read the hosted
// plug-in through the loaded library's own record.
RecState* freshRec(const std::string& name) {
    RecState* s = recState(name);
    if (s) std::memset(static_cast<void*>(s), 0, sizeof *s);
    return s;
}

template <typename T>
std::vector<uint8_t> saved(Module<T>& m) {
    std::unique_ptr<uint8_t[]> b = m.OnGetPreset();
    return std::vector<uint8_t>(b.get(), b.get() + m.getPresetSize());
}

TEST_F(VsthostModule, ANewModuleStoresAnEmptyBlockAndPassesAudioWithoutAPlugin) {
    korTestEngine engine(44100.0f);
    auto m = make<float>(engine);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->getPresetSize(), kRecord);
    EXPECT_EQ(saved(*m), std::vector<uint8_t>(kRecord, 0));
    for (auto [size, ok] : {std::pair{10452, true}, {10722, true}, {10451, false}, {10453, false}, {0, false}})
        EXPECT_EQ(m->acceptsPresetSize(size), ok) << size;

    korLogCapture log;
    m->prepare();
    EXPECT_EQ(log.count(KOR_LOG_VERBOSE, "iID == 0"), 1);
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "vsthost<float, 0>::OnPrepare after all"), 1);
    korTestBuffers<float> buf(256);
    buf.sine(0, 1000.0, 44100.0, 0.5);
    buf.sine(1, 300.0, 44100.0, 0.25);
    const auto l = buf.copy(0), r = buf.copy(1);
    KOR_EXPECT_NO_ALLOCATION(m->process(buf.get(), 256, 2));
    EXPECT_EQ(buf.copy(0), l);
    EXPECT_EQ(buf.copy(1), r);
}

TEST_F(VsthostModule, ChunksAreStoredCompressedWhenSmallerAndComeBackByteForByte) {
    korTestEngine engine(44100.0f);
    for (bool repetitive : {true, false}) {
        SCOPED_TRACE(repetitive ? "repetitive 30000 bytes" : "random 5000 bytes");
        const size_t n = repetitive ? 30000 : 5000;
        std::vector<uint8_t> chunk(n);
        std::mt19937 rng(7);
        for (size_t i = 0; i < n; ++i) chunk[i] = repetitive ? static_cast<uint8_t>("kestrune"[i % 8]) : rng() & 0xff;

        auto a = withBlock<float>(engine, block(kRecId, "Recorder", 0, 0));
        RecState* s = recState("rec");
        ASSERT_NE(s, nullptr);
        std::memcpy(s->chunk, chunk.data(), n);
        s->chunkSize = static_cast<intptr_t>(n);
        const std::vector<uint8_t> b = saved(*a);
        ASSERT_EQ(b.size(), 10452u);
        EXPECT_EQ(korGetLE<int32_t>(&b[0]), kRecId);
        EXPECT_STREQ(reinterpret_cast<const char*>(&b[4]), "Recorder");
        EXPECT_EQ(korGetLE<int32_t>(&b[72]), 0);
        EXPECT_EQ(korGetLE<int32_t>(&b[10324]), repetitive ? 1 : 0);
        const int32_t stored = korGetLE<int32_t>(&b[68]);
        if (repetitive)
            EXPECT_LT(stored, 1000);
        else
            EXPECT_EQ(stored, 5000);
        a.reset();

        s = freshRec("rec");
        auto back = withBlock<double>(engine, b);
        EXPECT_EQ(s->setChunkCalls, 1);
        ASSERT_EQ(s->receivedSize, static_cast<intptr_t>(n));
        EXPECT_EQ(std::memcmp(s->received, chunk.data(), n), 0);
        // Handed over once: another prepare sends nothing again.
        back->unprepare();
        back->prepare();
        EXPECT_EQ(s->setChunkCalls, 1);
    }
}

TEST_F(VsthostModule, ParameterListsAreStoredWhenThereIsNoChunk) {
    korTestEngine engine(44100.0f);
    auto a = withBlock<float>(engine, block(kParamsId, "Recorder rec_params", 0, 0));
    RecState* s = recState("rec_params");
    ASSERT_NE(s, nullptr);
    for (int i = 0; i < 100; ++i) s->params[i] = static_cast<float>(i) / 100.0f;
    const std::vector<uint8_t> b = saved(*a);
    EXPECT_EQ(korGetLE<int32_t>(&b[68]), 400);
    EXPECT_EQ(korGetLE<int32_t>(&b[72]), 100);
    EXPECT_EQ(korGetLE<float>(&b[76 + 4 * 37]), 0.37f);
    a.reset();
    for (int i = 0; i < 100; ++i) s->params[i] = 0.0f;
    auto back = withBlock<float>(engine, b);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(s->params[i], static_cast<float>(i) / 100.0f) << i;

    // 3000 parameters need more than a block holds: the player is told, the
    // block keeps the count without data, and restores nothing.
    auto many = withBlock<float>(engine, block(kManyId, "Recorder rec_many", 0, 0));
    const std::vector<uint8_t> big = saved(*many);
    many.reset();
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_NE(boxes.boxes()[0].text.find("requires a program storage larger than Kestrune"), std::string::npos);
    EXPECT_EQ(korGetLE<int32_t>(&big[68]), 0);
    EXPECT_EQ(korGetLE<int32_t>(&big[72]), 3000);
    RecState* ms = freshRec("rec_many");
    auto none = withBlock<float>(engine, big);
    EXPECT_EQ(ms->setParameterCalls, 0);
    EXPECT_EQ(ms->setChunkCalls, 0);
}

// Damaged blocks keep the module's identity and levels but restore no state.
TEST_F(VsthostModule, DamagedStateFieldsAreRefused) {
    korTestEngine engine(44100.0f);
    const std::vector<uint8_t> garbage(64, 0x5a);
    struct Case {
        const char* what;
        int32_t dataSize, count, compressed;
    };
    const Case cases[] = {
        {"negative size", -1, 0, 0},
        {"size beyond the data field", 10241, 0, 0},
        {"count x 4 overflowing 32 bits", 4, 0x40000001, 0},
        {"count beyond the size", 16, 5, 0},
        {"count short of the size", 400, 99, 0},
        {"a zlib stream that is none", 64, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecState* s = freshRec("rec");
        korLogCapture log;
        auto m = withBlock<float>(engine, block(kRecId, "Recorder", c.dataSize, c.count, garbage, c.compressed, -6.0f));
        EXPECT_EQ(s ? s->setChunkCalls + s->setParameterCalls : -1, 0);
        EXPECT_EQ(log.countText("is not restored"), 1);
        float level = 0.0f;
        EXPECT_TRUE(m->getParameterFloat(202, &level));
        EXPECT_EQ(level, -6.0f);
    }
    // A 10722-byte block is read as the layout in its first 10452 bytes.
    RecState* s = freshRec("rec");
    std::vector<uint8_t> longer = block(kRecId, "Recorder", 3, 0, {1, 2, 3});
    longer.resize(10722, 0xee);
    auto m = make<float>(engine);
    m->OnSetPreset(longer.data(), 10722);
    m->prepare();
    EXPECT_EQ(s->receivedSize, 3);
}

TEST_F(VsthostModule, StateIsOnlyHandedToThePluginItBelongsTo) {
    korTestEngine engine(44100.0f);
    RecState* s = freshRec("rec");
    auto m = withBlock<float>(engine, block(kRecId, "Recorder", 0, 0));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->processCalls, 0);
    // A block of another plug-in arrives while rec is loaded: the module
    // loads that plug-in for it instead of feeding rec its parameters.
    std::vector<uint8_t> values(400);
    for (int i = 0; i < 100; ++i) korPutLE<float>(&values[4 * i], 0.5f);
    RecState* p = freshRec("rec_params");
    m->unprepare();
    m->OnSetPreset(block(kParamsId, "Recorder rec_params", 400, 100, values).data(), kRecord);
    m->prepare();
    EXPECT_EQ(s->setParameterCalls, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->setParameterCalls, 100);
    EXPECT_EQ(korGetLE<int32_t>(saved(*m).data()), kParamsId);
}

TEST_F(VsthostModule, LevelsProgramsAndTexts) {
    korTestEngine engine(44100.0f);
    auto m = withBlock<float>(engine, block(kRecId, "Recorder", 0, 0));
    RecState* s = freshRec("rec");
    korTestBuffers<float> buf(64);
    // Level laws: 8.656 dB per neper; the most negative float silences.
    struct Level {
        float db;
        double gain;
        float readBack;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Level levels[] = {{0.0f, 1.0, 0.0f},
                            {-8.656f, std::exp(-1.0), -8.656f},
                            {6.0f, std::exp(6.0 / 8.656), 6.0f},
                            {-3.4028235e38f, 0.0, -3.4028235e38f},
                            {inf, std::exp(0.5 / 8.656), 0.5f},
                            {std::nanf(""), std::exp(0.5 / 8.656), 0.5f}};
    for (const Level& l : levels) {
        SCOPED_TRACE(l.db);
        m->setParameterFloat(202, l.db);
        m->setParameterFloat(28, 0.0f);
        buf.fill(0, 0.5f);
        buf.fill(1, 0.5f);
        m->process(buf.get(), 64, 2);
        EXPECT_NEAR(buf.at(0, 10), 0.5 * l.gain, 1e-6);
        float back = 1.0f;
        m->getParameterFloat(202, &back);
        EXPECT_EQ(back, l.readBack);
    }
    m->setParameterFloat(202, 0.0f);
    m->setParameterFloat(28, -8.656f);
    buf.fill(0, 1.0f);
    m->process(buf.get(), 64, 1);
    EXPECT_NEAR(buf.at(0, 3), std::exp(-1.0), 1e-6);

    bool loaded = false;
    m->getParameterBool(251, &loaded);
    EXPECT_TRUE(loaded);
    std::string text;
    EXPECT_TRUE(m->getParameterText(252, text));
    EXPECT_EQ(text, "Recorder");
    m->setParameterInt(139, 7);
    EXPECT_EQ(s->calls[s->callCount - 1].opcode, effSetProgram);
    EXPECT_EQ(s->calls[s->callCount - 1].value, 7);
    // 254 names the program 253 asked for, once; then -1 again.
    s->programNameAnswer = 1;
    m->setParameterInt(253, 3);
    m->getParameterText(254, text);
    EXPECT_EQ(text, "Third Program");
    m->getParameterText(254, text);
    EXPECT_EQ(s->calls[s->callCount - 1].opcode, effGetProgramNameIndexed);
    EXPECT_EQ(s->calls[s->callCount - 1].index, -1);
}

TEST_F(VsthostModule, MidiReachesThePluginBeforeTheNextBlock) {
    korTestEngine engine(44100.0f);
    auto m = withBlock<float>(engine, block(kRecId, "Recorder", 0, 0));
    RecState* s = freshRec("rec");
    m->OnMidiMessage(0x90, 64, 99);
    m->OnMidiMessage(0x80, 64, 0);
    korTestBuffers<float> buf(64);
    KOR_EXPECT_NO_ALLOCATION(m->process(buf.get(), 64, 2));
    ASSERT_EQ(s->midiCount, 2);
    EXPECT_EQ(s->midi[0].data[0], 0x90);
    EXPECT_EQ(s->midi[1].data[0], 0x80);
    EXPECT_EQ(s->midi[1].deltaFrames, 0);
    EXPECT_EQ(s->midi[1].processCallsBefore, 0);
}

// The 64-bit engine's chain runs at four times the outer rate; the plug-in
// sees the outer rate and a quarter of the block.
TEST_F(VsthostModule, TheDoubleEngineRunsThePluginAtTheOuterRate) {
    korTestEngine engine(44100.0f, true);
    auto m = withBlock<double>(engine, block(kRecId, "Recorder", 0, 0));
    RecState* s = freshRec("rec");
    korTestBuffers<double> buf(512);
    KOR_EXPECT_NO_ALLOCATION(m->process(buf.get(), 512, 2));
    EXPECT_EQ(s->lastFrames, 128);
    bool rateSeen = false;
    for (int32_t i = 0; i < s->callCount; ++i)
        if (s->calls[i].opcode == effSetSampleRate) rateSeen = s->calls[i].opt == 44100.0f;
    EXPECT_TRUE(rateSeen);

    // The 32-bit engine hands block and rate over unchanged.
    korTestEngine plain(48000.0f);
    auto f = withBlock<float>(plain, block(kRecId, "Recorder", 0, 0));
    s = freshRec("rec");
    korTestBuffers<float> fb(512);
    f->process(fb.get(), 512, 2);
    EXPECT_EQ(s->lastFrames, 512);
    EXPECT_EQ(s->calls[0].opcode, effSetSampleRate);
    EXPECT_EQ(s->calls[0].opt, 48000.0f);
}

// Gain of a steady sine through f (blocks of n samples at rate), in dB.
template <typename F>
double sineGainDb(F&& f, double hz, double rate, int32_t n, int32_t blocks) {
    korTestBuffers<double> buf(n);
    double in = 0.0, out = 0.0;
    for (int32_t b = 0; b < blocks; ++b) {
        buf.sine(0, hz, rate, 0.5, 0.0, static_cast<int64_t>(b) * n);
        buf.sine(1, hz, rate, 0.5, 0.0, static_cast<int64_t>(b) * n);
        if (b >= blocks / 2)
            for (int32_t i = 0; i < n; ++i) in += buf.at(0, i) * buf.at(0, i);
        f(buf);
        if (b >= blocks / 2)
            for (int32_t i = 0; i < n; ++i) out += buf.at(0, i) * buf.at(0, i);
    }
    return 10.0 * std::log10(out / in);
}

TEST_F(VsthostModule, TheDoublePathIsBandLimitedToTheOuterRate) {
    // One decimation section is -3.01 dB at an eighth of its rate.
    korcLowpass8History h{};
    const double section = sineGainDb(
        [&](korTestBuffers<double>& b) { korOversample4::section(h, b.ch(0), b.frames()); }, 176400.0 / 8.0,
        176400.0, 1024, 64);
    EXPECT_NEAR(section, -3.01, 0.05);

    korTestEngine engine(44100.0f, true);
    auto m = make<double>(engine);
    m->prepare();  // no plug-in: the down-and-up path alone
    // Flat within 0.5 dB to a tenth of the outer rate; above, the mean of
    // four and the linear interpolation of the path droop gently (3.7 dB at
    // 0.3 of the outer rate), never a ripple.
    struct Point {
        double hz, lo, hi;
    };
    const Point points[] = {{50.0, -0.5, 0.5},    {1000.0, -0.5, 0.5},  {0.1 * 44100.0, -0.5, 0.5},
                            {10000.0, -2.5, -1.5}, {0.3 * 44100.0, -4.0, -3.4}};
    double previous = 1.0;
    for (const Point& p : points) {
        const double g = sineGainDb([&](korTestBuffers<double>& b) { m->process(b.get(), b.frames(), 2); }, p.hz,
                                    176400.0, 512, 64);
        EXPECT_GE(g, p.lo) << p.hz << " Hz";
        EXPECT_LE(g, p.hi) << p.hz << " Hz";
        EXPECT_LT(g, previous + 0.01) << p.hz << " Hz";
        previous = g;
    }
    // Above the outer Nyquist frequency nothing comes back.
    const double high = sineGainDb([&](korTestBuffers<double>& b) { m->process(b.get(), b.frames(), 2); }, 40000.0,
                                   176400.0, 512, 64);
    EXPECT_LT(high, -60.0);
}

TEST_F(VsthostModule, TheListDialogRunsOnTheGuiThreadWithoutTheLockAndLoadsUnderIt) {
    OptionsEngine engine(44100.0f);
    static OptionsEngine* s_engine;
    static int32_t s_calls;
    static bool s_lockHeld;
    s_engine = &engine;
    s_calls = 0;
    s_lockHeld = true;
    korVSThostSetListDialog([](void*, bool* autoScan) -> std::string {
        ++s_calls;
        s_lockHeld = s_engine->isLockHeld();
        if (autoScan) *autoScan = false;  // the player unticks "Always refresh on open"
        return fakePlugin("rec_params");
    });
    auto m = make<float>(engine);
    m->prepare();
    EXPECT_EQ(s_calls, 0) << "prepare never opens a dialog";
    m->setParameterBool(147, true);
    EXPECT_EQ(s_calls, 0) << "the dialog waits for the GUI thread";
    boxes.gui().runPosted();
    EXPECT_EQ(s_calls, 1);
    EXPECT_FALSE(s_lockHeld);
    bool loaded = false;
    m->getParameterBool(251, &loaded);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(korGetLE<int32_t>(saved(*m).data()), kParamsId);

    // A module gone before the posted call runs is left alone.
    m->setParameterBool(147, true);
    m.reset();
    boxes.gui().runPosted();
    EXPECT_EQ(s_calls, 1);
    // The option changed once: written once, by the module that changed it.
    EXPECT_EQ(engine.writes, 1);
    EXPECT_FALSE(engine.stored);
    { auto other = make<float>(engine); }
    EXPECT_EQ(engine.writes, 1) << "an unchanged option is not written";
}

TEST_F(VsthostModule, AMissingPluginIsReportedWithoutADialogAndKeepsItsBlock) {
    korTestEngine engine(44100.0f);
    static int32_t s_calls = 0;
    korVSThostSetListDialog([](void*, bool*) -> std::string {
        ++s_calls;
        return {};
    });
    const std::vector<uint8_t> b = block(0x7777, "Gone Plug-in", 3, 0, {9, 8, 7}, 0, -4.0f, 2.0f);
    auto m = withBlock<float>(engine, b);
    EXPECT_EQ(s_calls, 0);
    EXPECT_GE(boxes.count(), 1);
    korTestBuffers<float> buf(64);
    buf.fill(0, 0.25f);
    m->process(buf.get(), 64, 1);
    EXPECT_EQ(buf.at(0, 5), 0.25f) << "unity gains without the plug-in";
    EXPECT_EQ(saved(*m), b) << "the program is saved as it came";

    // Its levels read what plays, 0 dB, and a first touch moves from there:
    // the level turned to -12 dB while the module runs starts at unity.
    for (int32_t id : {28, 202}) {
        float level = 1.0f;
        EXPECT_TRUE(m->getParameterFloat(id, &level));
        EXPECT_EQ(level, 0.0f) << id;
    }
    m->processBlock(buf.get(), 64, 1);
    m->setParameterFloat(28, -12.0f);
    buf.fill(0, 0.25f);
    m->processBlock(buf.get(), 64, 1);
    EXPECT_NEAR(buf.at(0, 0), 0.25f, 0.002f) << "the move starts where the sound is";
    EXPECT_LT(buf.at(0, 63), 0.24f);
    // The touched level goes back as set, the other as it came.
    const std::vector<uint8_t> touched = saved(*m);
    EXPECT_EQ(korGetLE<float>(&touched[10316]), -4.0f);
    EXPECT_EQ(korGetLE<float>(&touched[10320]), -12.0f);
    // A prepare that still finds no plug-in keeps the level the player set,
    // and plays it.
    m->unprepare();
    m->prepare();
    float touchedLevel = 0.0f, untouchedLevel = 1.0f;
    m->getParameterFloat(28, &touchedLevel);
    m->getParameterFloat(202, &untouchedLevel);
    EXPECT_EQ(touchedLevel, -12.0f);
    EXPECT_EQ(untouchedLevel, 0.0f);
    buf.fill(0, 0.25f);
    m->process(buf.get(), 64, 1);
    EXPECT_NEAR(buf.at(0, 5), 0.25 * std::exp(-12.0 / 8.656), 1e-6);
    EXPECT_EQ(saved(*m), touched);

    // A later prepare that finds a plug-in for the id plays the level the
    // program came with beside the one the player set.
    korVSTPluginList list;
    list.readPluginList(false);
    list.entries().push_back({"Gone Plug-in", fakePlugin("rec"), 0x7777, true});
    ASSERT_TRUE(list.writePluginList());
    m->unprepare();
    m->prepare();
    bool loaded = false;
    m->getParameterBool(251, &loaded);
    ASSERT_TRUE(loaded);
    float in = 0.0f, out = 0.0f;
    m->getParameterFloat(202, &in);
    m->getParameterFloat(28, &out);
    EXPECT_EQ(in, -4.0f);
    EXPECT_EQ(out, -12.0f);
}

// Without a plug-in the levels the player (or a host) set play as set,
// before the first prepare as after it and across a later one: a render
// held at a level plays what a move to that level ends at. Only the levels
// a stored block came with give way to unity (above). Both engines, live
// block sizes, a 1 kHz sine.
template <typename T, typename Make>
void levelsSetWithoutAPluginPlay(Make&& make) {
    constexpr bool kDouble = std::is_same_v<T, double>;
    const double rate = kDouble ? 4.0 * 48000.0 : 48000.0;
    korTestEngine engine(48000.0f, kDouble);
    // The sine's peak over the last 50 ms of half a second in blocks of n
    // frames; `at` runs before each block with its index.
    const auto peak = [&](Module<T>& m, int32_t n, auto&& at) {
        korTestBuffers<T> buf(n);
        const int32_t blocks = static_cast<int32_t>(0.5 * rate) / n;
        const int32_t from = blocks - static_cast<int32_t>(0.05 * rate) / n;
        double p = 0.0;
        for (int32_t b = 0; b < blocks; ++b) {
            at(b);
            buf.sine(0, 1000.0, rate, 0.25, 0.0, static_cast<int64_t>(b) * n);
            buf.sine(1, 1000.0, rate, 0.25, 0.0, static_cast<int64_t>(b) * n);
            m.processBlock(buf.get(), n, 2);
            for (int32_t i = 0; b >= from && i < n; ++i) p = std::max(p, std::fabs(static_cast<double>(buf.at(0, i))));
        }
        return p;
    };
    const auto none = [](int32_t) {};
    for (int32_t n : {16, 256}) {
        auto plain = make(engine);
        plain->prepare();
        const double unity = peak(*plain, n, none);
        ASSERT_GT(unity, 0.2);
        for (int32_t id : {28, 202})
            for (float db : {-32.0f, 12.0f}) {
                SCOPED_TRACE(::testing::Message() << "id " << id << ", " << db << " dB, blocks of " << n);
                const double want = 20.0 * std::log10(std::exp(static_cast<double>(db) / 8.656));
                auto held = make(engine);
                held->setParameterFloat(id, db);
                held->prepare();
                float back = 0.0f;
                EXPECT_TRUE(held->getParameterFloat(id, &back));
                EXPECT_EQ(back, db) << "the knob shows what plays";
                EXPECT_NEAR(20.0 * std::log10(peak(*held, n, none) / unity), want, 0.1) << "held";
                held->unprepare();
                held->prepare();
                EXPECT_NEAR(20.0 * std::log10(peak(*held, n, none) / unity), want, 0.1) << "prepared again";
                auto moved = make(engine);
                moved->prepare();
                const double end = peak(*moved, n, [&](int32_t b) {
                    if (b == 8) moved->setParameterFloat(id, db);
                });
                EXPECT_NEAR(20.0 * std::log10(end / unity), want, 0.1) << "moved";
            }
    }
}

TEST_F(VsthostModule, LevelsSetWithoutAPluginPlayAsSetHeldOrMoved) {
    levelsSetWithoutAPluginPlay<float>([this](korTestEngine& e) { return make<float>(e); });
    levelsSetWithoutAPluginPlay<double>([this](korTestEngine& e) { return make<double>(e); });
}

}  // namespace
