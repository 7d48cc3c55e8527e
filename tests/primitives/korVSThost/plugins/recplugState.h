// What the call-recording fake plug-in (recplug.cpp) writes down, as the
// tests read it through its exported recState().
#pragma once
#include <cstdint>

extern "C" {
struct RecCall {
    int32_t opcode;
    int32_t index;
    intptr_t value;
    float opt;
};
struct RecMidi {
    int32_t byteSize;
    int32_t deltaFrames;
    int32_t numEvents;
    uint8_t data[3];
    int32_t processCallsBefore;  // blocks processed before this event came
};
struct RecState {
    RecCall calls[4096];
    int32_t callCount;
    RecMidi midi[2048];
    int32_t midiCount;
    int32_t processCalls;
    int32_t lastFrames;
    int32_t nullChannels;  // null entries seen in the channel arrays
    // 1: output 0 = input 0 + input 1 (shows what the second input holds);
    // 0: each output copies its input (outputs beyond the inputs: 0).
    int32_t sumMode;
    float params[4096];
    int32_t setParameterCalls;
    uint8_t chunk[65536];
    intptr_t chunkSize;
    int32_t chunkNullData;  // answers a size with a null pointer
    uint8_t received[65536];
    intptr_t receivedSize;
    int32_t setChunkCalls;
    int32_t programNameAnswer;
};
}
