// A small VST 2.4 host for the plug-in tests: loads the built library with
// dlopen, answers the host callback and records what the plug-in asked.
#pragma once
#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst/korVstAbi.h"

// Plays the host's side of the interface: callback records each request as one of these entries,
// then answers it with a fixed value. The record and the version are statics shared by all effects
// in the process, so a test that counts requests has to clear what earlier ones left. An effect
// comes from korTestPluginLibrary or is built directly on the callback, and korDispatch then
// drives it.
struct korTestHostCall {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};

struct korTestHost {
    static std::mutex& lock() {
        static std::mutex m;
        return m;
    }
    static std::vector<korTestHostCall>& calls() {
        static std::vector<korTestHostCall> c;
        return c;
    }
    // Returned by reference so that a test can change the answer; set it before the plug-in is
    // made if its entry point is to see it.
    static int32_t& version() {
        static int32_t v = kVstVersion;
        return v;
    }
    static void clear() {
        std::lock_guard<std::mutex> g(lock());
        calls().clear();
    }
    // Gives a copy in order of arrival, so the caller can walk it while other threads go on
    // recording.
    static std::vector<korTestHostCall> callsOf(int32_t opcode) {
        std::lock_guard<std::mutex> g(lock());
        std::vector<korTestHostCall> out;
        for (const auto& c : calls())
            if (c.opcode == opcode) out.push_back(c);
        return out;
    }
    static intptr_t callback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        {
            // Held only for the recording, since requests may come from several threads at once.
            std::lock_guard<std::mutex> g(lock());
            calls().push_back({opcode, index, value, opt});
        }
        switch (opcode) {
            case audioMasterVersion: return version();
            case audioMasterGetSampleRate: return 48000;
            case audioMasterGetBlockSize: return 256;
            case audioMasterWantMidi: return 1;
            case audioMasterGetVendorString: std::strcpy(static_cast<char*>(ptr), "Test Vendor"); return 1;
            case audioMasterGetProductString: std::strcpy(static_cast<char*>(ptr), "Test Host"); return 1;
            case audioMasterGetVendorVersion: return 7;
            default: return 0;
        }
    }
};

// The plug-in library, loaded like a host loads it.
struct korTestPluginLibrary {
    void* handle = nullptr;
    // A failed load does not throw: handle stays null, and symbol() and instantiate() then return
    // null too.
    explicit korTestPluginLibrary(const char* path) { handle = dlopen(path, RTLD_NOW | RTLD_LOCAL); }
    // Close every effect first, since its code goes away here.
    ~korTestPluginLibrary() {
        if (handle) dlclose(handle);
    }
    korVstPluginMainProc symbol(const char* name) const {
        return handle ? reinterpret_cast<korVstPluginMainProc>(dlsym(handle, name)) : nullptr;
    }
    // Null also when the plug-in refuses the host. The caller ends the effect with effClose.
    AEffect* instantiate(audioMasterCallback host = &korTestHost::callback) const {
        korVstPluginMainProc entry = symbol("VSTPluginMain");
        return entry ? entry(host) : nullptr;
    }
};

inline intptr_t korDispatch(AEffect* fx, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                            void* ptr = nullptr, float opt = 0.0f) {
    return fx->dispatcher(fx, opcode, index, value, ptr, opt);
}

// A three-byte MIDI event as a host hands it over.
inline VstMidiEvent korMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) {
    // The braces zero every field that is not set below.
    VstMidiEvent ev{};
    ev.type = kVstMidiType;
    ev.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
    ev.midiData[0] = static_cast<char>(status);
    ev.midiData[1] = static_cast<char>(data1);
    ev.midiData[2] = static_cast<char>(data2);
    return ev;
}
