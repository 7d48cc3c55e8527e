// A call-recording fake plug-in for the processing, MIDI and state tests:
// it writes down every dispatcher call its host makes, checks the channel
// arrays it is handed, keeps a program chunk or a parameter list the test
// chooses, and remembers the MIDI it got. REC_INPUTS / REC_OUTPUTS give its
// channels, REC_PARAMS its parameter count, REC_NO_CHUNKS turns chunks off.
#include <cstring>

#include "platform/vst/korVstAbi.h"
#include "recplugState.h"

#ifndef REC_INPUTS
#define REC_INPUTS 2
#endif
#ifndef REC_OUTPUTS
#define REC_OUTPUTS 2
#endif
#ifndef REC_PARAMS
#define REC_PARAMS 4
#endif


namespace {
AEffect g_effect;
// Starts zeroed and lives as long as the library stays mapped. The test writes its settings into
// the same record that it reads the results from.
RecState g_state;

void note(int32_t opcode, int32_t index, intptr_t value, float opt) {
    // Calls after the 4096th are dropped, so callCount never passes the end of the array.
    if (g_state.callCount < 4096) g_state.calls[g_state.callCount++] = {opcode, index, value, opt};
}

// The name queries, effCanDo and effEditIdle are answered without a note, so they do not show up
// in the recorded calls.
intptr_t dispatcher(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    switch (opcode) {
        case effGetEffectName:
        case effGetProductString:
            std::strcpy(static_cast<char*>(ptr), "Recorder");
            return 1;
        case effCanDo:
            return ptr && std::strcmp(static_cast<const char*>(ptr), "receiveVstMidiEvent") == 0 ? 1 : 0;
        case effProcessEvents: {
            const VstEvents* ev = static_cast<const VstEvents*>(ptr);
            // A null list is skipped, yet the call itself is still noted below.
            for (int32_t k = 0; ev && k < ev->numEvents; ++k) {
                // Each entry is read as a MIDI event without a look at its type, so the host under
                // test must send only such events.
                const VstMidiEvent* m = reinterpret_cast<const VstMidiEvent*>(ev->events[k]);
                if (g_state.midiCount >= 2048) break;
                RecMidi& r = g_state.midi[g_state.midiCount++];
                r.byteSize = m->byteSize;
                r.deltaFrames = m->deltaFrames;
                r.numEvents = ev->numEvents;
                for (int i = 0; i < 3; ++i) r.data[i] = static_cast<uint8_t>(m->midiData[i]);
                // Ties the event to a block: one that arrives after two processed blocks gets 2
                // and belongs to the third.
                r.processCallsBefore = g_state.processCalls;
            }
            note(opcode, index, value, opt);
            return 1;
        }
        case effGetChunk:
            note(opcode, index, value, opt);
            *static_cast<void**>(ptr) = g_state.chunkNullData ? nullptr : g_state.chunk;
            // The size is answered even if the pointer handed out is null. The buffer remains the
            // plug-in's own, and the caller must not free it.
            return g_state.chunkSize;
        case effSetChunk:
            note(opcode, index, value, opt);
            ++g_state.setChunkCalls;
            // Data that does not fit is counted and answered with 1 but not stored; received and
            // receivedSize then keep their earlier content.
            if (value >= 0 && value <= static_cast<intptr_t>(sizeof g_state.received)) {
                std::memcpy(g_state.received, ptr, static_cast<size_t>(value));
                g_state.receivedSize = value;
            }
            return 1;
        case effGetProgramNameIndexed:
            note(opcode, index, value, opt);
            // Text is written for index 3 alone, while the answer is whatever the test set. Text
            // with a refusal, or consent without text, can both be played.
            if (index == 3) std::strcpy(static_cast<char*>(ptr), "Third Program");
            return g_state.programNameAnswer;
        case effEditIdle:
            return 0;
        default:
            note(opcode, index, value, opt);
            return 0;
    }
}

void processReplacing(AEffect*, float** in, float** out, int32_t n) {
    ++g_state.processCalls;
    g_state.lastFrames = n;
    for (int c = 0; c < REC_INPUTS; ++c)
        if (!in[c]) ++g_state.nullChannels;
    for (int c = 0; c < REC_OUTPUTS; ++c)
        if (!out[c]) ++g_state.nullChannels;
    // The count is never reset here, so after one null channel later blocks are counted but give
    // no output until the test clears it.
    if (g_state.nullChannels) return;
    // Read every input before writing any output (they may be the same
    // buffers).
    static float temp[REC_OUTPUTS][8192];
    // At most 8192 frames are copied; what lies beyond them in the output stays as the host left
    // it.
    for (int c = 0; c < REC_OUTPUTS; ++c)
        for (int32_t i = 0; i < n && i < 8192; ++i) {
            float v = c < REC_INPUTS ? in[c][i] : 0.0f;
            // With 0.25 and 0.5 on the inputs, output 0 becomes 0.75. Other outputs still copy
            // their own input, and a build with one input ignores the mode.
            if (g_state.sumMode && c == 0 && REC_INPUTS > 1) v = in[0][i] + in[1][i];
            temp[c][i] = v;
        }
    for (int c = 0; c < REC_OUTPUTS; ++c)
        for (int32_t i = 0; i < n && i < 8192; ++i) out[c][i] = temp[c][i];
}

void setParameter(AEffect*, int32_t index, float value) {
    ++g_state.setParameterCalls;
    // Calls with an index out of range are counted but change nothing. REC_PARAMS may not exceed
    // the 4096 places of the array.
    if (index >= 0 && index < REC_PARAMS) g_state.params[index] = value;
}
float getParameter(AEffect*, int32_t index) {
    return index >= 0 && index < REC_PARAMS ? g_state.params[index] : 0.0f;
}
}  // namespace

extern "C" {
__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback) {
    // Only the effect is cleared on a new load; g_state keeps its settings and records.
    std::memset(&g_effect, 0, sizeof g_effect);
    g_effect.magic = kEffectMagic;
    g_effect.dispatcher = &dispatcher;
    g_effect.setParameter = &setParameter;
    g_effect.getParameter = &getParameter;
    g_effect.numParams = REC_PARAMS;
    g_effect.numInputs = REC_INPUTS;
    g_effect.numOutputs = REC_OUTPUTS;
    g_effect.flags = effFlagsCanReplacing;
#ifndef REC_NO_CHUNKS
    g_effect.flags |= effFlagsProgramChunks;
#endif
    // REC_ID gets no default in this source, so each build has to define it.
    g_effect.uniqueID = REC_ID;
    g_effect.processReplacing = &processReplacing;
    return &g_effect;
}
__attribute__((visibility("default"))) RecState* recState() { return &g_state; }
}
