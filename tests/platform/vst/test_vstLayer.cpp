// Loads a plug-in built on our VST layer the way a host does and drives it
// through the raw record only.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/vst/korVstAbi.h"

namespace {
// Takes one gain plug-in through loading, set-up, processing, state, MIDI and closing, calling it
// only through the function pointers of its AEffect record. The entry point queries the host
// callback before it builds anything, so deadHost gets a refusal and testHost an instance. The
// test holds the Library for its whole length, because the record's functions live in the loaded
// code.
std::vector<int32_t> g_hostCalls;
float g_lastAutomated = -1.0f;

intptr_t testHost(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float opt) {
    g_hostCalls.push_back(opcode);
    if (opcode == audioMasterVersion) return kVstVersion;
    if (opcode == audioMasterAutomate) g_lastAutomated = opt;
    if (opcode == audioMasterGetSampleRate) return 48000;
    return 0;
}
intptr_t deadHost(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }

struct Library {
    // RTLD_NOW resolves the symbols at load, so a missing one fails here and not in the middle of
    // the test.
    void* handle = dlopen(KOR_TEST_GAINPLUG, RTLD_NOW | RTLD_LOCAL);
    ~Library() {
        if (handle) dlclose(handle);
    }
    korVstPluginMainProc entry() const {
        // Null stands for a failed load as well as a missing symbol; the test checks the handle
        // first to tell them apart.
        return handle ? reinterpret_cast<korVstPluginMainProc>(dlsym(handle, "VSTPluginMain")) : nullptr;
    }
};
}  // namespace

TEST(VstLayer, HostLoadsProcessesAndClosesAPlugin) {
    Library lib;
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    auto entry = lib.entry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry(deadHost), nullptr) << "a host answering version 0 gets no plug-in";

    AEffect* fx = entry(testHost);
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->magic, kEffectMagic);
    EXPECT_EQ(fx->numInputs, 2);
    EXPECT_EQ(fx->numOutputs, 2);
    EXPECT_EQ(fx->numParams, 1);
    EXPECT_TRUE(fx->flags & effFlagsCanReplacing);
    EXPECT_TRUE(fx->flags & effFlagsProgramChunks);
    EXPECT_FALSE(fx->flags & effFlagsHasEditor);

    fx->dispatcher(fx, effOpen, 0, 0, nullptr, 0.0f);
    fx->dispatcher(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    fx->dispatcher(fx, effSetBlockSize, 0, 64, nullptr, 0.0f);
    fx->dispatcher(fx, effMainsChanged, 0, 1, nullptr, 0.0f);
    EXPECT_EQ(fx->dispatcher(fx, effGetVstVersion, 0, 0, nullptr, 0.0f), 2400);
    EXPECT_EQ(fx->dispatcher(fx, effCanBeAutomated, 0, 0, nullptr, 0.0f), 1);

    char name[64] = {};
    EXPECT_EQ(fx->dispatcher(fx, effGetEffectName, 0, 0, name, 0.0f), 1);
    EXPECT_STREQ(name, "Test Gain");
    fx->dispatcher(fx, effGetParamName, 0, 0, name, 0.0f);
    EXPECT_STREQ(name, "Gain");

    fx->setParameter(fx, 0, 0.5f);
    EXPECT_FLOAT_EQ(fx->getParameter(fx, 0), 0.5f);
    // Opposite signs on the two channels show a swapped or doubled channel: at gain 0.5 the left
    // gives 0.5 and the right -0.5.
    std::vector<float> l(64, 1.0f), r(64, -1.0f), ol(64), orr(64);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    fx->processReplacing(fx, in, out, 64);
    EXPECT_FLOAT_EQ(ol[63], 0.5f);
    EXPECT_FLOAT_EQ(orr[0], -0.5f);

    void* chunk = nullptr;
    const intptr_t size = fx->dispatcher(fx, effGetChunk, 1, 0, &chunk, 0.0f);
    ASSERT_EQ(size, 4);
    // The chunk is the four raw bytes of the gain, so a float can stand as one. 0.25 differs from
    // the 0.5 set before, which proves that the chunk was taken.
    float restored = 0.25f;
    fx->dispatcher(fx, effSetChunk, 1, 4, &restored, 0.0f);
    EXPECT_FLOAT_EQ(fx->getParameter(fx, 0), 0.25f);

    VstMidiEvent midi{};
    midi.type = kVstMidiType;
    midi.byteSize = sizeof midi;
    midi.midiData[0] = static_cast<char>(0xB0);
    // Passed as a VstEvents with room for a single event pointer, so numEvents has to stay 1.
    struct {
        int32_t numEvents;
        intptr_t reserved;
        VstEvent* events[1];
    } block{1, 0, {reinterpret_cast<VstEvent*>(&midi)}};
    EXPECT_EQ(fx->dispatcher(fx, effProcessEvents, 0, 0, &block, 0.0f), 1);
    EXPECT_EQ(fx->dispatcher(fx, effVendorSpecific, 0, 0, nullptr, 0.0f), 0xB0);

    EXPECT_EQ(fx->dispatcher(fx, 9999, 0, 0, nullptr, 0.0f), 0) << "unknown requests answer 0";
    fx->dispatcher(fx, effMainsChanged, 0, 0, nullptr, 0.0f);
    // This comes before lib goes out of scope, as the closing code must still be loaded; fx is not
    // to be used afterwards.
    fx->dispatcher(fx, effClose, 0, 0, nullptr, 0.0f);  // deletes the plug-in
}
