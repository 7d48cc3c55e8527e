// The engine's serialised program (korPresetChunk): the same bytes are a
// plug-in host's program chunk, the standalone's "live_preset.dat" and the
// payload of a bank record.
//
//   offset  width   content
//   0       4       identifier, four characters, no terminator
//   4       int32   block type of every module block: 10 (8-byte module
//                   header) or 11 (44-byte module header)
//   8       int32   key number of the block enciphering
//   12      float32 input level in dB
//   16      float32 output level in dB
//   20      int32   reserved, written 0
//   24      32      name of the program the chain was loaded as, UTF-8,
//                   NUL-terminated (zero when none)
//   56      int32   reserved, written 1
//   60      int32   that program's position in its bank plus one (0 none)
//   64      int32   that bank's id plus one (0 none)
//   68      4       reserved, zero
//   72      int32   N, number of MIDI map entries
//   76      16 x N  MIDI map entries: moduleIndex, controlId, midiStatus,
//                   midiData1 (int32 each)
//   then module records until the end of the data:
//     0     32      registry name, NUL-terminated, zero-padded
//     32    int32   plain block size (module header + payload)
//     36    int32   stored size of the enciphered block that follows
//     40    stored  the enciphered block
// All fields little-endian. There is no module count.
//
// This unit reads and writes the layout only, with every size checked
// against the bytes that are there; the engine does the rest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/engine/korParamMap.h"

inline constexpr int32_t KOR_CHUNK_HEADER_SIZE = 76;
inline constexpr int32_t KOR_CHUNK_MAP_ENTRY_SIZE = 16;
inline constexpr int32_t KOR_CHUNK_RECORD_HEAD_SIZE = 40;
inline constexpr int32_t KOR_CHUNK_NAME_SIZE = 32;
// The key pair the engine enciphers with when it writes.
inline constexpr int32_t KOR_CHUNK_WRITE_KEY = 1;

// The header fields the reader uses.
struct korPresetChunkHeader {
    char id[4] = {};
    int32_t blockType = 0;
    int32_t keyNumber = 0;
    float inputLevelDb = 0.0f;
    float outputLevelDb = 0.0f;
    korParamMap map;
    // Offset of the first module record.
    size_t recordsOffset = 0;
};

enum class korChunkHeaderResult {
    ok,
    tooShort,    // fewer bytes than the header
    badMapCount  // a negative map count, or more entries than the data holds
};

// Reads the header and the MIDI map. The identifier and the block type are
// not judged here.
korChunkHeaderResult korReadPresetChunkHeader(const uint8_t* data, size_t size, korPresetChunkHeader& out);

// One module record as found in the data.
struct korChunkRecord {
    // The name up to its terminator, at most 32 bytes of the field (a field
    // without a terminator gives 32 characters, which names no module).
    std::string name;
    int32_t blockSize = 0;
    int32_t storedSize = 0;
    // The enciphered bytes, inside the data; null when the record overruns.
    const uint8_t* stored = nullptr;
    // The stored size is negative or runs past the end of the data.
    bool overruns = false;
};

// Walks the module records from the header's records offset.
class korChunkRecordReader {
public:
    korChunkRecordReader(const uint8_t* data, size_t size, size_t offset)
        : m_data(data), iSize(data ? size : 0), iOffset(offset) {}

    // True while bytes remain.
    bool more() const { return iOffset < iSize; }
    // Fewer bytes remain than a record head: nothing can be read.
    bool shortHead() const { return more() && iSize - iOffset < static_cast<size_t>(KOR_CHUNK_RECORD_HEAD_SIZE); }
    // Reads the record at the current offset and moves past it. False when
    // no record head fits (shortHead or the end). After a record that
    // overruns, more() is false.
    bool next(korChunkRecord& record);

private:
    const uint8_t* m_data;
    size_t iSize;
    size_t iOffset;
};

// Writes the 76-byte header and the map into a buffer (resized to hold
// them, zero-filled).
void korWritePresetChunkHeader(std::vector<uint8_t>& out, const char id[4], int32_t blockType, int32_t keyNumber,
                               float inputLevelDb, float outputLevelDb, const korParamMap& map);

// The program a chunk was saved from (offsets 24, 60 and 64): readers that
// do not know these fields skip them, and chunks written without them read
// as coming from no program. Bank records never carry them (a record's
// position is its own).
struct korChunkProgramTag {
    int32_t bank = -1;
    int32_t program = -1;
    std::string name;
};
inline constexpr int32_t KOR_CHUNK_PROGRAM_NAME_SIZE = 32;
// None when the data is shorter than the header or names no position.
korChunkProgramTag korReadChunkProgramTag(const uint8_t* data, size_t size);
// A program name as the tag holds it: cut to 31 bytes at a character
// boundary, and at an embedded NUL.
std::string korChunkProgramName(const std::string& name);
// Writes the tag into a chunk of at least the header's size; a tag without
// bank or position (or a shorter chunk) clears the fields. The name is cut
// to 31 bytes at a character boundary.
void korWriteChunkProgramTag(uint8_t* data, size_t size, const korChunkProgramTag& tag);

// Appends one record; the name is cut to 31 characters.
void korAppendChunkRecord(std::vector<uint8_t>& out, const char* name, int32_t blockSize, const uint8_t* stored,
                          int32_t storedSize);
