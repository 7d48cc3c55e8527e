// Header of one module's preset block: enable switch, channel mode and, in
// the long form, the output adjust, followed by the module's own payload.
//
//   type 10 (short, 8 bytes):  int32 enabledCode, int32 monoCode
//   type 11 (long, 44 bytes):  int32 enabledCode, int32 monoCode,
//                              float32 outputAdjustDb, 32 reserved zero bytes
//
// All fields little-endian. enabledCode and monoCode hold KOR_TRUE for true;
// any other value reads as false (off, stereo).
#pragma once
#include <cstdint>
#include <cstring>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/sessionlog/korBytes.h"

#define KOR_PRESET_BLOCK_SHORT 10
#define KOR_PRESET_BLOCK_LONG 11
#define KOR_PRESET_HEADER_SHORT_SIZE 8
#define KOR_PRESET_HEADER_LONG_SIZE 44

struct MODULE_PRESET_HEADER {
    int32_t enabledCode = KOR_TRUE;
    int32_t monoCode = KOR_FALSE;
    float outputAdjustDb = 0.0f;  // long form only
    uint8_t reserved[32] = {};    // long form only; written as zeros, never read
};
static_assert(sizeof(MODULE_PRESET_HEADER) == KOR_PRESET_HEADER_LONG_SIZE,
              "MODULE_PRESET_HEADER is a stored record of 44 bytes");

// Header size of a block type: 8, 44, or 0 for a type that is not a module
// preset block.
inline int32_t korPresetHeaderSize(int32_t type) {
    if (type == KOR_PRESET_BLOCK_SHORT) return KOR_PRESET_HEADER_SHORT_SIZE;
    if (type == KOR_PRESET_BLOCK_LONG) return KOR_PRESET_HEADER_LONG_SIZE;
    return 0;
}

// Writes the header of `type` at dst (which has room for it).
inline void korWritePresetHeader(uint8_t* dst, int32_t type, const MODULE_PRESET_HEADER& h) {
    korPutLE<int32_t>(dst + 0, h.enabledCode);
    korPutLE<int32_t>(dst + 4, h.monoCode);
    if (type == KOR_PRESET_BLOCK_LONG) {
        korPutLE<float>(dst + 8, h.outputAdjustDb);
        std::memset(dst + 12, 0, 32);
    }
}

// Reads the header of `type` from a block of `size` bytes. False (and `out`
// untouched) for an unknown type or a block shorter than its header.
inline bool korReadPresetHeader(const uint8_t* block, int32_t size, int32_t type,
                                MODULE_PRESET_HEADER& out) {
    const int32_t headerSize = korPresetHeaderSize(type);
    if (headerSize == 0 || !block || size < headerSize) return false;
    korByteReader r(block, static_cast<size_t>(size));
    MODULE_PRESET_HEADER h;
    h.enabledCode = r.get<int32_t>();
    h.monoCode = r.get<int32_t>();
    if (type == KOR_PRESET_BLOCK_LONG) h.outputAdjustDb = r.get<float>();
    if (!r.ok()) return false;
    out = h;
    return true;
}
