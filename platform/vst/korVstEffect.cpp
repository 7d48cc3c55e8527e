/*
 * Connects the C function pointers of an AEffect record to the virtual methods of AudioEffectX.
 * The constructor stores the object's address in the record; the entry functions read it back and
 * forward the call, and dispatcher picks a virtual method by opcode. Audio and parameter calls
 * have pointers of their own and bypass dispatcher. In the other direction, callHost hands
 * requests to the host's callback with the same record. effClose destroys the object, so the
 * record must not be used afterwards.
 */
#include "platform/vst/korVstEffect.h"

#include <cstring>

namespace {
AudioEffectX* self(AEffect* e) { return e ? static_cast<AudioEffectX*>(e->object) : nullptr; }

intptr_t dispatchEntry(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    AudioEffectX* fx = self(e);
    if (!fx) return 0;
    // close() has to run while the whole object still exists, so dispatcher comes before delete.
    // The record e is a member of fx and vanishes with it; the host gets 1 whatever dispatcher
    // answered.
    if (opcode == effClose) {
        fx->dispatcher(opcode, index, value, ptr, opt);
        delete fx;
        return 1;
    }
    return fx->dispatcher(opcode, index, value, ptr, opt);
}
void processReplacingEntry(AEffect* e, float** in, float** out, int32_t frames) {
    if (AudioEffectX* fx = self(e)) fx->processReplacing(in, out, frames);
}
void processDoubleEntry(AEffect* e, double** in, double** out, int32_t frames) {
    if (AudioEffectX* fx = self(e)) fx->processDoubleReplacing(in, out, frames);
}
void setParameterEntry(AEffect* e, int32_t index, float value) {
    if (AudioEffectX* fx = self(e)) fx->setParameter(index, value);
}
float getParameterEntry(AEffect* e, int32_t index) {
    AudioEffectX* fx = self(e);
    return fx ? fx->getParameter(index) : 0.0f;
}
}  // namespace

// strncpy fills the rest with zeros, so all size bytes are written and dest must really hold that
// many. With size 8, a ten-letter text keeps seven letters and dest[7] ends it; a three-letter
// text is followed by five zeros. A null src counts as empty text.
void korVstCopyText(char* dest, const char* src, int32_t size) {
    if (!dest || size <= 0) return;
    if (!src) src = "";
    std::strncpy(dest, src, static_cast<size_t>(size) - 1);
    dest[size - 1] = 0;
}

AudioEffectX::AudioEffectX(audioMasterCallback host, int32_t programs, int32_t params)
    : audioMaster(host), numPrograms(programs), numParams(params) {
    // Zeroing first leaves flags empty, so a product has to announce its abilities through the
    // set-up helpers.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchEntry;
    cEffect.process = nullptr;
    cEffect.setParameter = setParameterEntry;
    cEffect.getParameter = getParameterEntry;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingEntry;
    // Set although flags does not announce double precision yet; canDoubleReplacing changes the
    // flag alone, not this pointer.
    cEffect.processDoubleReplacing = processDoubleEntry;
}

// Runs after the product's own destructor, so the editor is destroyed when the product's members
// are already gone.
AudioEffectX::~AudioEffectX() { delete editor; }

void AudioEffectX::processReplacing(float** inputs, float** outputs, int32_t frames) {
    (void)inputs;
    // The default output is silence. The count comes from the record, so a non-null outputs must
    // have at least numOutputs entries; a null entry is skipped.
    for (int32_t c = 0; c < cEffect.numOutputs; ++c)
        if (outputs && outputs[c] && frames > 0) std::memset(outputs[c], 0, sizeof(float) * static_cast<size_t>(frames));
}
void AudioEffectX::processDoubleReplacing(double** inputs, double** outputs, int32_t frames) {
    (void)inputs;
    for (int32_t c = 0; c < cEffect.numOutputs; ++c)
        if (outputs && outputs[c] && frames > 0) std::memset(outputs[c], 0, sizeof(double) * static_cast<size_t>(frames));
}
void AudioEffectX::setParameter(int32_t, float) {}
float AudioEffectX::getParameter(int32_t) { return 0.0f; }
void AudioEffectX::setProgramName(char*) {}
void AudioEffectX::getProgramName(char* name) { korVstCopyText(name, "", kVstMaxProgNameLen); }
void AudioEffectX::getParameterLabel(int32_t, char* label) { korVstCopyText(label, "", kVstMaxParamStrLen); }
void AudioEffectX::getParameterDisplay(int32_t, char* text) { korVstCopyText(text, "", kVstMaxParamStrLen); }
void AudioEffectX::getParameterName(int32_t, char* text) { korVstCopyText(text, "", kVstMaxParamStrLen); }
int32_t AudioEffectX::getChunk(void** data, bool) {
    if (data) *data = nullptr;
    return 0;
}
int32_t AudioEffectX::setChunk(void*, int32_t, bool) { return 0; }
bool AudioEffectX::getProgramNameIndexed(int32_t, int32_t, char*) { return false; }
int32_t AudioEffectX::processEvents(VstEvents*) { return 0; }
bool AudioEffectX::canParameterBeAutomated(int32_t) { return true; }
bool AudioEffectX::getEffectName(char*) { return false; }
bool AudioEffectX::getVendorString(char*) { return false; }
bool AudioEffectX::getProductString(char*) { return false; }
intptr_t AudioEffectX::vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }
int32_t AudioEffectX::canDo(char*) { return 0; }

void AudioEffectX::canProcessReplacing(bool state) {
    if (state) cEffect.flags |= effFlagsCanReplacing;
    else cEffect.flags &= ~effFlagsCanReplacing;
}
void AudioEffectX::canDoubleReplacing(bool state) {
    if (state) cEffect.flags |= effFlagsCanDoubleReplacing;
    else cEffect.flags &= ~effFlagsCanDoubleReplacing;
}
void AudioEffectX::programsAreChunks(bool state) {
    if (state) cEffect.flags |= effFlagsProgramChunks;
    else cEffect.flags &= ~effFlagsProgramChunks;
}
void AudioEffectX::isSynth(bool state) {
    if (state) cEffect.flags |= effFlagsIsSynth;
    else cEffect.flags &= ~effFlagsIsSynth;
}
// Takes ownership of ed. Registering the same pointer again must not delete it, hence the
// comparison; a different one, or null, destroys the old editor, and null also withdraws the
// editor flag.
void AudioEffectX::setEditor(AEffEditor* ed) {
    if (editor != ed) delete editor;
    editor = ed;
    if (ed) cEffect.flags |= effFlagsHasEditor;
    else cEffect.flags &= ~effFlagsHasEditor;
}

intptr_t AudioEffectX::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}
int32_t AudioEffectX::getMasterVersion() {
    const intptr_t v = callHost(audioMasterVersion);
    return v ? static_cast<int32_t>(v) : 1;
}
float AudioEffectX::updateSampleRate() {
    const intptr_t r = callHost(audioMasterGetSampleRate);
    // A reply of 48000 replaces the stored rate; 0 or a negative reply keeps the old one, at first
    // 44100. The field is written directly, so an overridden setSampleRate is not called.
    if (r > 0) sampleRate = static_cast<float>(r);
    return sampleRate;
}
int32_t AudioEffectX::updateBlockSize() {
    const intptr_t b = callHost(audioMasterGetBlockSize);
    if (b > 0) blockSize = static_cast<int32_t>(b);
    return blockSize;
}
bool AudioEffectX::wantEvents(int32_t filter) { return callHost(audioMasterWantMidi, 0, filter) != 0; }
bool AudioEffectX::beginEdit(int32_t index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffectX::endEdit(int32_t index) { return callHost(audioMasterEndEdit, index) != 0; }
void AudioEffectX::setParameterAutomated(int32_t index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}
bool AudioEffectX::getHostVendorString(char* text) {
    if (!text) return false;
    text[0] = 0;
    // The scratch buffer starts zeroed, so a host that writes nothing yields empty text. Longer
    // text is cut to the limit on its way to the caller, whose buffer needs kVstMaxVendorStrLen +
    // 1 bytes. The copy is made whatever the host answers; only the result tells success.
    char buf[256] = {};
    const bool ok = callHost(audioMasterGetVendorString, 0, 0, buf) != 0;
    korVstCopyText(text, buf, kVstMaxVendorStrLen + 1);
    return ok;
}
bool AudioEffectX::getHostProductString(char* text) {
    if (!text) return false;
    text[0] = 0;
    char buf[256] = {};
    const bool ok = callHost(audioMasterGetProductString, 0, 0, buf) != 0;
    korVstCopyText(text, buf, kVstMaxProductStrLen + 1);
    return ok;
}
int32_t AudioEffectX::getHostVendorVersion() { return static_cast<int32_t>(callHost(audioMasterGetVendorVersion)); }

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effOpen: open(); return 0;
        case effClose: close(); return 0;
        case effSetProgram:
            // With 8 programs, 0 to 7 pass, while 8 and -1 are dropped and still answered with 0.
            // The test uses the full intptr_t, before narrowing could turn a large value into a
            // valid program number.
            if (value >= 0 && value < numPrograms) setProgram(static_cast<int32_t>(value));
            return 0;
        case effGetProgram: return getProgram();
        case effSetProgramName: if (ptr) setProgramName(static_cast<char*>(ptr)); return 0;
        case effGetProgramName: if (ptr) getProgramName(static_cast<char*>(ptr)); return 0;
        case effGetParamLabel: if (ptr) getParameterLabel(index, static_cast<char*>(ptr)); return 0;
        case effGetParamDisplay: if (ptr) getParameterDisplay(index, static_cast<char*>(ptr)); return 0;
        case effGetParamName: if (ptr) getParameterName(index, static_cast<char*>(ptr)); return 0;
        case effSetSampleRate: setSampleRate(opt); return 0;
        case effSetBlockSize: setBlockSize(static_cast<int32_t>(value)); return 0;
        case effMainsChanged:
            if (value) resume();
            else suspend();
            return 0;
        case effEditGetRect:
            if (!editor || !ptr) return 0;
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen: return editor && editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        // A nonzero index asks for a single preset, zero for the bank; the answer is the block's
        // size in bytes.
        case effGetChunk: return ptr ? getChunk(static_cast<void**>(ptr), index != 0) : 0;
        // A null ptr is passed on here, so an overriding setChunk has to test data itself.
        case effSetChunk: return setChunk(ptr, static_cast<int32_t>(value), index != 0);
        case effProcessEvents: return ptr ? processEvents(static_cast<VstEvents*>(ptr)) : 0;
        case effCanBeAutomated: return canParameterBeAutomated(index) ? 1 : 0;
        case effGetProgramNameIndexed:
            // Here value carries the category and index the program.
            return ptr && getProgramNameIndexed(static_cast<int32_t>(value), index, static_cast<char*>(ptr)) ? 1 : 0;
        case effGetPlugCategory: return getPlugCategory();
        case effGetEffectName: return ptr && getEffectName(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorString: return ptr && getVendorString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetProductString: return ptr && getProductString(static_cast<char*>(ptr)) ? 1 : 0;
        case effGetVendorVersion: return getVendorVersion();
        case effVendorSpecific: return vendorSpecific(index, value, ptr, opt);
        case effCanDo: return ptr ? canDo(static_cast<char*>(ptr)) : 0;
        case effGetVstVersion: return getVstVersion();
        default: return 0;
    }
}
