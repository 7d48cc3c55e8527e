// One MIDI binding of the engine's MIDI map.
#pragma once
#include <cstdint>
#include <vector>

struct korParamMapEntry {
    int32_t moduleIndex = -1;  // chain index; negative: the chain header
    int32_t controlId = -1;
    int32_t midiStatus = -1;   // -1: unbound
    int32_t midiData1 = -1;    // -1: any first data byte
};

using korParamMap = std::vector<korParamMapEntry>;
