// Plug-in side of the VST 2.4 interface: a base class that owns the AEffect
// record, turns the host's dispatcher requests into virtual calls and wraps
// the host callback. Products derive from AudioEffectX and override what they
// handle; everything else answers as a plain VST 2.4 effect does.
#pragma once
#include <cstdint>

#include "platform/vst/korVstAbi.h"

class AudioEffectX;

// The editor a plug-in hands to its host. On Linux the host window is an X11
// window id passed as a pointer.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffectX* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* ptr) {
        systemWindow = ptr;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}
    virtual AudioEffectX* getEffect() { return effect; }

protected:
    AudioEffectX* effect;
    void* systemWindow = nullptr;
};

class AudioEffectX {
public:
    AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffectX();
    AudioEffectX(const AudioEffectX&) = delete;
    AudioEffectX& operator=(const AudioEffectX&) = delete;

    AEffect* getAeffect() { return &cEffect; }

    // Overridable requests, as the host sends them.
    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }
    virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames);
    virtual void processDoubleReplacing(double** inputs, double** outputs, int32_t sampleFrames);
    virtual void setParameter(int32_t index, float value);
    virtual float getParameter(int32_t index);
    virtual int32_t getProgram() { return curProgram; }
    virtual void setProgram(int32_t program) { curProgram = program; }
    virtual void setProgramName(char* name);
    virtual void getProgramName(char* name);
    virtual void getParameterLabel(int32_t index, char* label);
    virtual void getParameterDisplay(int32_t index, char* text);
    virtual void getParameterName(int32_t index, char* text);
    virtual int32_t getChunk(void** data, bool isPreset);
    virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset);
    virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text);
    virtual int32_t processEvents(VstEvents* events);
    virtual bool canParameterBeAutomated(int32_t index);
    virtual bool getEffectName(char* name);
    virtual bool getVendorString(char* text);
    virtual bool getProductString(char* text);
    virtual int32_t getVendorVersion() { return 0; }
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt);
    virtual int32_t canDo(char* text);
    virtual int32_t getVstVersion() { return kVstVersion; }
    virtual int32_t getPlugCategory() { return kPlugCategUnknown; }

    // Set-up helpers for the constructor of a product.
    void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    void setNumInputs(int32_t n) { cEffect.numInputs = n; }
    void setNumOutputs(int32_t n) { cEffect.numOutputs = n; }
    void setNumParams(int32_t n) {
        numParams = n;
        cEffect.numParams = n;
    }
    void setInitialDelay(int32_t delay) { cEffect.initialDelay = delay; }
    void setEffectVersion(int32_t version) { cEffect.version = version; }
    void canProcessReplacing(bool state = true);
    void canDoubleReplacing(bool state = true);
    void programsAreChunks(bool state = true);
    void isSynth(bool state = true);
    void setEditor(AEffEditor* ed);
    AEffEditor* getEditor() { return editor; }

    // Calls to the host. Each answers 0 when there is no host callback.
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    int32_t getMasterVersion();
    float updateSampleRate();
    int32_t updateBlockSize();
    bool wantEvents(int32_t filter = 1);
    bool beginEdit(int32_t index);
    bool endEdit(int32_t index);
    // Applies the value here first, then tells the host.
    void setParameterAutomated(int32_t index, float value);
    bool getHostVendorString(char* text);  // at most 64 characters and a zero
    bool getHostProductString(char* text);
    int32_t getHostVendorVersion();

    float getSampleRate() const { return sampleRate; }
    int32_t getBlockSize() const { return blockSize; }
    int32_t getNumParams() const { return numParams; }
    int32_t getNumPrograms() const { return numPrograms; }

    // The dispatcher behind AEffect::dispatcher (public for tests and hosts in-process).
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

protected:
    audioMasterCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    int32_t numPrograms;
    int32_t numParams;
    int32_t curProgram = 0;
    AEffect cEffect;
};

// Copies text into a host buffer of the given size (always zero-terminated).
void korVstCopyText(char* dest, const char* src, int32_t size);
