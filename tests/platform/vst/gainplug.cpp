// A one-parameter gain plug-in: the smallest product of the VST layer.
#include <cstring>

#include "platform/vst/korVstEffect.h"

namespace {
// Scales two channels by one float, which is both the only parameter and the whole saved state.
// VSTPluginMain builds the object once the host has answered with a version and hands out its
// AEffect record, through which the host then reaches these overrides. Incoming MIDI leaves only
// its last status byte behind, for vendorSpecific to report.
class GainPlug : public AudioEffectX {
public:
    explicit GainPlug(audioMasterCallback host) : AudioEffectX(host, 1, 1) {
        setUniqueID(0x4b67706c);
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        programsAreChunks();
    }
    void processReplacing(float** in, float** out, int32_t frames) override {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) out[c][i] = in[c][i] * gain;
    }
    void setParameter(int32_t index, float value) override {
        if (index == 0) gain = value;
    }
    float getParameter(int32_t index) override { return index == 0 ? gain : 0.0f; }
    void getParameterName(int32_t index, char* text) override { korVstCopyText(text, index == 0 ? "Gain" : "", 9); }
    int32_t getChunk(void** data, bool) override {
        // The copy is a member, so the pointer given to the host still holds after the return; the
        // next call overwrites it.
        std::memcpy(chunk, &gain, 4);
        *data = chunk;
        return 4;
    }
    int32_t setChunk(void* data, int32_t size, bool) override {
        if (size == 4) std::memcpy(&gain, data, 4);
        return 0;
    }
    int32_t processEvents(VstEvents* ev) override {
        for (int32_t i = 0; i < ev->numEvents; ++i)
            if (ev->events[i]->type == kVstMidiType) lastStatus = reinterpret_cast<VstMidiEvent*>(ev->events[i])->midiData[0];
        return 1;
    }
    // The cast keeps a status of 0xB0 at 176; as a signed char it would come back as -80.
    intptr_t vendorSpecific(int32_t, intptr_t, void*, float) override { return static_cast<unsigned char>(lastStatus); }
    bool getEffectName(char* name) override {
        korVstCopyText(name, "Test Gain", kVstMaxEffectNameLen);
        return true;
    }

private:
    float gain = 1.0f;
    char chunk[4] = {};
    char lastStatus = 0;
};
}  // namespace

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback host) {
    // Asked before an object exists, hence the null effect.
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    return (new GainPlug(host))->getAeffect();
}
