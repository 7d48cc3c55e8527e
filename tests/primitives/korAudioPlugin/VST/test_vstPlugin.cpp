// The built plug-in library as a host without a display sees it: the record,
// every request the effect routes, audio, MIDI, programs and state chunks.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <thread>
#include <vector>
#include <algorithm>

#include "korVstTestHost.h"
#include "tools/bankgen/korPluckedStrings.h"

namespace {

constexpr int32_t kVendorCode = 0x19742009;
// A program slot the factory bank leaves free.
constexpr int32_t kEmptySlot = 127;

class VstPlugin : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        unsetenv("DISPLAY");  // loading and running must not need one
        unsetenv("WAYLAND_DISPLAY");
        // The installation test points the host at an installed copy.
        const char* other = std::getenv("KOR_VST_PLUGIN_OVERRIDE");
        lib = new korTestPluginLibrary(other && *other ? other : KOR_VST_PLUGIN_FILE);
    }
    static void TearDownTestSuite() {
        delete lib;
        lib = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(lib->handle, nullptr) << dlerror();
        korTestHost::clear();
    }
    // An instance on an empty program: a new instance starts on the factory
    // bank's first program, and these cases want the plain audio path, so
    // they select a free slot (the default program, an empty chain).
    static AEffect* startEffect() {
        AEffect* fx = lib->instantiate();
        if (!fx) return nullptr;
        korDispatch(fx, effOpen);
        korDispatch(fx, effSetProgram, 0, kEmptySlot);
        korDispatch(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
        korDispatch(fx, effSetBlockSize, 0, 256);
        korDispatch(fx, effMainsChanged, 0, 1);
        return fx;
    }
    static void stopEffect(AEffect* fx) {
        korDispatch(fx, effMainsChanged, 0, 0);
        korDispatch(fx, effClose);
    }
    static std::vector<uint8_t> chunkOf(AEffect* fx, bool isPreset) {
        void* data = nullptr;
        const intptr_t size = korDispatch(fx, effGetChunk, isPreset ? 1 : 0, 0, &data);
        if (size <= 0 || !data) return {};
        const auto* bytes = static_cast<const uint8_t*>(data);
        return std::vector<uint8_t>(bytes, bytes + size);
    }
    // Runs blocks of two different sines (left 440 Hz, right 1000 Hz) and
    // gives the largest difference between each output and its input times
    // gain over the last `measured` blocks.
    static double deviationFrom(AEffect* fx, double gain, int blocks = 60, int measured = 20) {
        constexpr int32_t n = 256;
        std::vector<float> inL(n), inR(n), outL(n), outR(n);
        float* in[3] = {inL.data(), inR.data(), nullptr};
        float* out[3] = {outL.data(), outR.data(), nullptr};
        double worst = 0.0;
        for (int b = 0; b < blocks; ++b) {
            for (int32_t i = 0; i < n; ++i) {
                const double t = static_cast<double>(b * n + i) / 48000.0;
                inL[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * 440.0 * t));
                inR[i] = static_cast<float>(0.2 * std::sin(2.0 * M_PI * 1000.0 * t));
            }
            std::fill(outL.begin(), outL.end(), NAN);
            std::fill(outR.begin(), outR.end(), NAN);
            fx->processReplacing(fx, in, out, n);
            if (b < blocks - measured) continue;
            for (int32_t i = 0; i < n; ++i) {
                const double dl = std::fabs(outL[i] - gain * inL[i]);
                const double dr = std::fabs(outR[i] - gain * inR[i]);
                if (!(dl <= worst)) worst = std::isnan(dl) ? INFINITY : std::max(worst, dl);
                if (!(dr <= worst)) worst = std::isnan(dr) ? INFINITY : std::max(worst, dr);
            }
        }
        return worst;
    }
    // A program chunk with other input and output levels (dB) than chunk.
    static std::vector<uint8_t> withLevels(std::vector<uint8_t> chunk, float inDb, float outDb) {
        if (chunk.size() < 20) return {};
        std::memcpy(chunk.data() + 12, &inDb, 4);
        std::memcpy(chunk.data() + 16, &outDb, 4);
        return chunk;
    }
    static float levelOf(const std::vector<uint8_t>& chunk, size_t offset) {
        float v = NAN;
        if (chunk.size() >= offset + 4) std::memcpy(&v, chunk.data() + offset, 4);
        return v;
    }
    static korTestPluginLibrary* lib;
};
korTestPluginLibrary* VstPlugin::lib = nullptr;

// Levels: +3 dB in and -6 dB out give -3 dB, exp(-3 / 8.656).
constexpr float kInDb = 3.0f;
constexpr float kOutDb = -6.0f;
const double kLevelGain = std::exp(-3.0 / 8.656);

// Fills a buffer after the text with a pattern and tells whether it is intact.
struct korCanaryBuffer {
    char bytes[256];
    korCanaryBuffer() { std::memset(bytes, 0x5A, sizeof bytes); }
    bool intactFrom(size_t from) const {
        for (size_t i = from; i < sizeof bytes; ++i)
            if (bytes[i] != 0x5A) return false;
        return true;
    }
};

}  // namespace

TEST_F(VstPlugin, EntryAndRecord) {
    korVstPluginMainProc entry = lib->symbol("VSTPluginMain");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(lib->symbol("main"), entry) << "main is the same function";
    EXPECT_EQ(lib->symbol("_ZN13korVSTWrapperC1EPFlP7AEffectiilPvfE"), nullptr) << "nothing else is exported";

    korTestHost::version() = 0;
    EXPECT_EQ(entry(&korTestHost::callback), nullptr) << "a host answering version 0 gets no effect";
    korTestHost::version() = kVstVersion;

    AEffect* fx = entry(&korTestHost::callback);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->magic, kEffectMagic);
    EXPECT_EQ(fx->uniqueID, 0x32313437);
    EXPECT_EQ(fx->version, 1);
    EXPECT_EQ(fx->numPrograms, 128);
    EXPECT_EQ(fx->numInputs, 2);
    EXPECT_EQ(fx->numOutputs, 2);
    EXPECT_EQ(fx->initialDelay, 0);
    EXPECT_GE(fx->numParams, 0);
    EXPECT_EQ(fx->flags & (effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks),
              effFlagsHasEditor | effFlagsCanReplacing | effFlagsProgramChunks);
    EXPECT_EQ(fx->flags & (effFlagsCanDoubleReplacing | effFlagsIsSynth), 0);
    ASSERT_NE(fx->processReplacing, nullptr);

    const auto midiWish = korTestHost::callsOf(audioMasterWantMidi);
    ASSERT_EQ(midiWish.size(), 1u);
    EXPECT_EQ(midiWish[0].value, 1);

    korDispatch(fx, effOpen);
    EXPECT_FALSE(korTestHost::callsOf(audioMasterGetSampleRate).empty()) << "open asks the host's rate";
    korDispatch(fx, effClose);
}

// The names of the factory bank's programs, read from the bank file the way
// it is laid out (a 1032-byte head, then records of id, UTF-32 big-endian
// name field of 512 bytes, payload size and payload).
std::vector<std::string> factoryProgramNames() {
    const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
    std::ifstream f(std::string(install ? install : "") + "/banks/0.bank", std::ios::binary);
    const std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto le = [&b](size_t at) {
        return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
    };
    std::vector<std::string> names;
    for (size_t at = 1032; at + 520 <= b.size();) {
        std::string name;
        for (size_t c = at + 4; c < at + 516 && b[c + 3] != 0; c += 4) name += static_cast<char>(b[c + 3]);
        names.push_back(name);
        const int32_t size = le(at + 516);
        if (size < 0) break;
        at += 520 + static_cast<size_t>(size);
    }
    return names;
}

TEST_F(VstPlugin, TheProgramListIsTheFactoryBank) {
    const std::vector<std::string> names = factoryProgramNames();
    ASSERT_GE(names.size(), 24u) << "no factory bank in the installation folder";
    AEffect* fx = lib->instantiate();
    ASSERT_NE(fx, nullptr);
    korDispatch(fx, effOpen);
    EXPECT_EQ(fx->numPrograms, 128);
    EXPECT_EQ(korDispatch(fx, effGetProgram), 0) << "a new instance starts on the first program";
    for (int32_t i = 0; i < 128; ++i) {
        korCanaryBuffer b;
        EXPECT_EQ(korDispatch(fx, effGetProgramNameIndexed, i, 0, b.bytes), 1);
        if (i < static_cast<int32_t>(names.size())) EXPECT_EQ(std::string(b.bytes), names[static_cast<size_t>(i)]) << i;
        else EXPECT_STREQ(b.bytes, "<EMPTY>") << i;
    }
    korDispatch(fx, effSetProgram, 0, 3);
    korCanaryBuffer current;
    korDispatch(fx, effGetProgramName, 0, 0, current.bytes);
    EXPECT_EQ(std::string(current.bytes), names[3]);
    korDispatch(fx, effClose);
}

TEST_F(VstPlugin, RequestsAnsweredWithinHostBuffers) {
    AEffect* fx = startEffect();
    ASSERT_NE(fx, nullptr);
    // Effect name 32 characters at most, vendor and product 64; the product
    // is the vendor, a blank and the effect name.
    korCanaryBuffer effect, vendor, product;
    EXPECT_EQ(korDispatch(fx, effGetEffectName, 0, 0, effect.bytes), 1);
    EXPECT_EQ(korDispatch(fx, effGetVendorString, 0, 0, vendor.bytes), 1);
    EXPECT_EQ(korDispatch(fx, effGetProductString, 0, 0, product.bytes), 1);
    EXPECT_STREQ(effect.bytes, "Kestrune Mk Vesk");
    EXPECT_STREQ(vendor.bytes, "Dunmor Electronics");
    EXPECT_EQ(std::string(product.bytes), std::string(vendor.bytes) + " " + effect.bytes);
    EXPECT_TRUE(effect.intactFrom(33));
    EXPECT_TRUE(vendor.intactFrom(65));
    EXPECT_TRUE(product.intactFrom(65));
    EXPECT_EQ(korDispatch(fx, effGetVstVersion), 2400);
    EXPECT_EQ(korDispatch(fx, effGetVendorVersion), 0);
    EXPECT_EQ(korDispatch(fx, effGetPlugCategory), 0);
    // MIDI is taken (hosts that respect the answer send none otherwise);
    // everything else is left unknown.
    const std::pair<const char*, intptr_t> canDos[] = {
        {"receiveVstEvents", 1}, {"receiveVstMidiEvent", 1}, {"sendVstEvents", 0},
        {"sendVstMidiEvent", 0}, {"offline", 0},           {"", 0}};
    for (const auto& [text, answer] : canDos) {
        std::string asked = text;
        EXPECT_EQ(korDispatch(fx, effCanDo, 0, 0, asked.data()), answer) << text;
    }
    EXPECT_EQ(korDispatch(fx, effVendorSpecific, kVendorCode, 0, nullptr, 12.7f), 0);
    char logText[] = "hello from the host";
    EXPECT_EQ(korDispatch(fx, effVendorSpecific, kVendorCode, 3, logText), 0);
    EXPECT_EQ(korDispatch(fx, effVendorSpecific, kVendorCode, 4, nullptr), 0) << "a missing text is no crash";
    EXPECT_EQ(korDispatch(fx, effVendorSpecific, 1234, 0, nullptr, 5.0f), 0);

    // Parameters: names within 8 characters, each shown once (a host lists
    // them by name), values in 0..1 whatever comes in.
    std::map<std::string, int32_t> shown;
    for (int32_t i = 0; i < fx->numParams; ++i) {
        korCanaryBuffer b;
        korDispatch(fx, effGetParamName, i, 0, b.bytes);
        EXPECT_LE(std::strlen(b.bytes), 8u) << "parameter " << i;
        const auto [first, added] = shown.emplace(b.bytes, i);
        EXPECT_TRUE(added) << "parameters " << first->second << " and " << i << " are both \"" << b.bytes << "\"";
        EXPECT_TRUE(b.intactFrom(9));
        EXPECT_EQ(korDispatch(fx, effCanBeAutomated, i), 1);
        for (int32_t op : {effGetParamLabel, effGetParamDisplay}) {
            korCanaryBuffer empty;
            korDispatch(fx, op, i, 0, empty.bytes);
            EXPECT_STREQ(empty.bytes, "") << "labels and display texts are empty";
        }
        for (float v : {0.25f, 7.0f, -3.0f, NAN}) {
            fx->setParameter(fx, i, v);
            const float got = fx->getParameter(fx, i);
            EXPECT_TRUE(got >= 0.0f && got <= 1.0f) << "parameter " << i << " after " << v << ": " << got;
        }
    }
    korCanaryBuffer unknown;
    korDispatch(fx, effGetParamName, fx->numParams + 5, 0, unknown.bytes);
    EXPECT_STREQ(unknown.bytes, "") << "an unknown index gives an empty name";

    // Program names: at most 24 characters into the host's buffer.
    char longName[200];
    std::memset(longName, 'x', sizeof longName);  // not even terminated
    korDispatch(fx, effSetProgramName, 0, 0, longName);
    korCanaryBuffer name;
    korDispatch(fx, effGetProgramName, 0, 0, name.bytes);
    EXPECT_LE(std::strlen(name.bytes), 24u);
    EXPECT_TRUE(name.intactFrom(25));
    for (int32_t index : {0, 5, 127, 400, -1}) {
        korCanaryBuffer b;
        EXPECT_EQ(korDispatch(fx, effGetProgramNameIndexed, index, 0, b.bytes), 1);
        EXPECT_TRUE(b.intactFrom(25)) << index;
    }
    stopEffect(fx);
}

TEST_F(VstPlugin, ProcessesAudioAndMidi) {
    AEffect* fx = startEffect();
    ASSERT_NE(fx, nullptr);
    constexpr int32_t n = 256;
    std::vector<float> inL(n), inR(n), outL(n, NAN), outR(n, NAN);
    for (int32_t i = 0; i < n; ++i) inL[i] = inR[i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
    float* in[3] = {inL.data(), inR.data(), nullptr};
    float* out[3] = {outL.data(), outR.data(), nullptr};

    VstMidiEvent full{};
    full.type = kVstMidiType;
    full.byteSize = 32;
    full.midiData[0] = static_cast<char>(0xB0);
    full.midiData[1] = 7;
    full.midiData[2] = 100;
    VstMidiEvent shortSize = full;
    shortSize.byteSize = 24;  // logged, still used
    VstEvent other{};
    other.type = 6;
    other.byteSize = 32;
    struct {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[4];
    } block{4, 0, {reinterpret_cast<VstEvent*>(&full), reinterpret_cast<VstEvent*>(&shortSize), &other, nullptr}};
    EXPECT_EQ(korDispatch(fx, effProcessEvents, 0, 0, &block), 1);
    block.numEvents = 0;
    EXPECT_EQ(korDispatch(fx, effProcessEvents, 0, 0, &block), 1);

    for (int block_ = 0; block_ < 8; ++block_) fx->processReplacing(fx, in, out, n);
    for (int32_t i = 0; i < n; ++i) {
        ASSERT_TRUE(std::isfinite(outL[i]) && std::isfinite(outR[i])) << "sample " << i;
    }
    // The default program is an empty chain: once the start fade is over,
    // each channel comes out as it went in.
    EXPECT_LT(deviationFrom(fx, 1.0), 1e-6);
    korDispatch(fx, effMainsChanged, 0, 0);
    korDispatch(fx, effSetSampleRate, 0, 0, nullptr, 44100.0f);  // re-prepares
    korDispatch(fx, effMainsChanged, 0, 1);
    // A rate change is a long operation: the engine fades back in slowly.
    EXPECT_LT(deviationFrom(fx, 1.0, 240), 1e-6) << "after a rate change";
    stopEffect(fx);
}

TEST_F(VstPlugin, ChunkRoundTripsIntoASecondInstance) {
    AEffect* a = startEffect();
    AEffect* b = startEffect();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const std::vector<uint8_t> fresh = chunkOf(b, true);
    ASSERT_FALSE(fresh.empty());

    // A non-default state in the first instance: other levels.
    std::vector<uint8_t> levels = withLevels(fresh, kInDb, kOutDb);
    ASSERT_EQ(korDispatch(a, effSetChunk, 1, static_cast<intptr_t>(levels.size()), levels.data()), 0);
    const std::vector<uint8_t> program = chunkOf(a, true);
    ASSERT_FALSE(program.empty());
    ASSERT_NE(program, fresh) << "the setting is part of the chunk";
    EXPECT_FLOAT_EQ(levelOf(program, 12), kInDb);
    EXPECT_FLOAT_EQ(levelOf(program, 16), kOutDb);
    EXPECT_LT(deviationFrom(a, kLevelGain), 1e-5) << "the first instance plays at the new levels";
    EXPECT_EQ(chunkOf(a, true), program) << "a second request frees the first block and gives the same";
    EXPECT_EQ(chunkOf(a, false), program) << "a bank request gives the program chunk";

    // Restored into the second instance: it reads back and sounds the same.
    std::vector<uint8_t> copy = program;
    EXPECT_EQ(korDispatch(b, effSetChunk, 1, static_cast<intptr_t>(copy.size()), copy.data()), 0);
    EXPECT_EQ(chunkOf(b, true), program);
    EXPECT_LT(deviationFrom(b, kLevelGain), 1e-5) << "the second instance plays at the restored levels";
    std::vector<uint8_t> defaults = fresh;
    korDispatch(b, effSetChunk, 0, static_cast<intptr_t>(defaults.size()), defaults.data());
    EXPECT_EQ(chunkOf(b, true), fresh) << "a bank is applied as a program";
    EXPECT_EQ(korDispatch(b, effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data()), 0);
    EXPECT_EQ(chunkOf(b, true), program);

    // Bad blocks are refused and the state stays.
    std::vector<uint8_t> junk(program.size(), 0xEE);
    korDispatch(b, effSetChunk, 1, static_cast<intptr_t>(junk.size()), junk.data());
    korDispatch(b, effSetChunk, 1, 0, nullptr);
    korDispatch(b, effSetChunk, 1, 3, copy.data());
    EXPECT_EQ(chunkOf(b, true), program);

    stopEffect(a);
    stopEffect(b);
}

TEST_F(VstPlugin, ProgramChangeRightAfterAChunkIsIgnored) {
    AEffect* fx = startEffect();
    ASSERT_NE(fx, nullptr);
    const std::vector<uint8_t> fresh = chunkOf(fx, true);
    std::vector<uint8_t> state = withLevels(fresh, kInDb, kOutDb);
    ASSERT_FALSE(state.empty());
    korDispatch(fx, effSetChunk, 1, static_cast<intptr_t>(state.size()), state.data());
    ASSERT_EQ(chunkOf(fx, true), state);
    const intptr_t current = korDispatch(fx, effGetProgram);
    const intptr_t other = current == kEmptySlot - 1 ? kEmptySlot - 2 : kEmptySlot - 1;  // free slots

    // A host that restores a chunk and selects a program right after it:
    // the restored state stays.
    korDispatch(fx, effSetProgram, 0, other);
    EXPECT_EQ(korDispatch(fx, effGetProgram), current) << "too close to the restored state";
    EXPECT_EQ(chunkOf(fx, true), state) << "the program change overwrote the restored state";
    korDispatch(fx, effSetProgram, 0, current);  // the current program: nothing happens
    EXPECT_EQ(chunkOf(fx, true), state);

    // Later the same request is taken: the program loads (an empty bank
    // slot gives the default program) and the restored levels are gone.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    korDispatch(fx, effSetProgram, 0, other);
    const std::vector<uint8_t> after = chunkOf(fx, true);
    EXPECT_NE(after, state) << "a program change long after the chunk was refused";
    EXPECT_FLOAT_EQ(levelOf(after, 16), 0.0f);
    stopEffect(fx);
}

namespace {

// The left channel of a plucked guitar played through in blocks of 512.
std::vector<float> renderGuitar(AEffect* fx, const std::vector<float>& guitar) {
    constexpr size_t n = 512;
    std::vector<float> inL(n), inR(n), outL(n), outR(n), played;
    float* in[3] = {inL.data(), inR.data(), nullptr};
    float* out[3] = {outL.data(), outR.data(), nullptr};
    for (size_t at = 0; at + n <= guitar.size(); at += n) {
        std::copy_n(guitar.data() + at, n, inL.data());
        std::copy_n(guitar.data() + at, n, inR.data());
        fx->processReplacing(fx, in, out, static_cast<int32_t>(n));
        played.insert(played.end(), outL.begin(), outL.end());
    }
    return played;
}

// Host samples a program change takes before the new program plays as in a
// new instance: the change's own time (the old program fading out, 5 ms)
// and the fast fade back in, with room to spare.
constexpr size_t kChangeOver = 441;

// Where two renders part from sample `from` on, or nothing when they are the
// same bit for bit.
std::string partingOf(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0) {
    if (a.size() != b.size()) return "lengths differ";
    for (size_t i = from; i < a.size(); ++i)
        if (a[i] != b[i]) return "part at sample " + std::to_string(i);
    return "";
}

}  // namespace

// A host that restores a saved session gets the program's sound and its
// program back, however the instance got there: a new instance on the
// program, one that played every earlier program first, and one that
// played another program and then took the program's chunk play the same
// samples once the change is over (what played before fades out first),
// and the chunk answers the program's index and name.
TEST_F(VstPlugin, AProgramSoundsAndAnswersTheSameHoweverItWasReached) {
    const char* env = std::getenv("KESTRUNE_DATA_DIR");
    if (!env || !*env) GTEST_SKIP() << "runs under ctest, which gives the data folder";
    const std::string given = env;
    // A data folder of this case's own: the other cases of the suite run
    // beside it with the options file of theirs.
    const std::string data = given + "/reached";
    std::filesystem::create_directories(data);
    setenv("KESTRUNE_DATA_DIR", data.c_str(), 1);
    const std::string options = data + "/options.ini";
    const std::vector<std::string> names = factoryProgramNames();
    ASSERT_GE(names.size(), 24u);
    const int32_t count = static_cast<int32_t>(names.size());
    const std::vector<float> guitar = korPluckedStrings(44100.0, 0.3);
    auto start = [] {
        AEffect* fx = lib->instantiate();
        if (!fx) return fx;
        korDispatch(fx, effOpen);
        korDispatch(fx, effSetSampleRate, 0, 0, nullptr, 44100.0f);
        korDispatch(fx, effSetBlockSize, 0, 512);
        korDispatch(fx, effMainsChanged, 0, 1);
        return fx;
    };
    for (const char* quality : {"no", "yes"}) {
        SCOPED_TRACE(std::string("qualitymode ") + quality);
        std::ofstream(options, std::ios::binary) << "[options]\r\nqualitymode = " << quality << "\r\n";
        AEffect* walker = start();
        ASSERT_NE(walker, nullptr);
        for (int32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(names[static_cast<size_t>(i)]);
            AEffect* fresh = start();
            ASSERT_NE(fresh, nullptr);
            korDispatch(fresh, effSetProgram, 0, i);
            const std::vector<float> want = renderGuitar(fresh, guitar);
            std::vector<uint8_t> chunk = chunkOf(fresh, true);
            stopEffect(fresh);

            korDispatch(walker, effSetProgram, 0, i);
            EXPECT_EQ(partingOf(renderGuitar(walker, guitar), want, kChangeOver), "") << "after every earlier program";

            AEffect* player = start();
            ASSERT_NE(player, nullptr);
            korDispatch(player, effSetProgram, 0, (i + 1) % count);
            renderGuitar(player, guitar);
            korDispatch(player, effSetChunk, 1, static_cast<intptr_t>(chunk.size()), chunk.data());
            EXPECT_EQ(partingOf(renderGuitar(player, guitar), want, kChangeOver), "") << "from its chunk";
            EXPECT_EQ(korDispatch(player, effGetProgram), i);
            korCanaryBuffer shown;
            korDispatch(player, effGetProgramName, 0, 0, shown.bytes);
            EXPECT_EQ(std::string(shown.bytes), names[static_cast<size_t>(i)]);
            EXPECT_EQ(chunkOf(player, true), chunk) << "saved again, the session stores what it restored";
            stopEffect(player);
        }
        stopEffect(walker);
    }
    std::filesystem::remove(options);
    setenv("KESTRUNE_DATA_DIR", given.c_str(), 1);
}

// The engine starts the session log before the toolkit runs; the log's head
// still names the toolkit the library was built with.
TEST_F(VstPlugin, SessionLogHeadNamesTheToolkit) {
    const char* data = std::getenv("KESTRUNE_DATA_DIR");
    if (!data || !*data) GTEST_SKIP() << "runs under ctest, which gives the data folder";
    const std::string folder = data;
    std::filesystem::create_directories(folder);
    std::filesystem::remove(folder + "/Session.htm");
    std::ofstream(folder + "/options.ini", std::ios::binary) << "[options]\r\nlog = true\r\n";
    AEffect* fx = startEffect();
    ASSERT_NE(fx, nullptr);
    stopEffect(fx);
    std::filesystem::remove(folder + "/options.ini");
    std::ifstream in(folder + "/Session.htm", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("wxWidgets 3."), std::string::npos);
    EXPECT_EQ(text.find("No GUI toolkit linked"), std::string::npos);
}
