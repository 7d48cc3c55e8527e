/*
 * Translates between the chunk's bytes and its structs, in both directions. On reading, the header
 * call checks the map count and yields the offset from which the record reader walks, one record
 * per call, until the data ends. On writing, the header call must come first because it replaces
 * the whole buffer; records are then appended behind it. The program tag is written separately
 * into header bytes that already exist, so it can be set or cleared without touching the map or
 * the records.
 */
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "primitives/sessionlog/korBytes.h"

korChunkHeaderResult korReadPresetChunkHeader(const uint8_t* data, size_t size, korPresetChunkHeader& out) {
    if (!data || size < static_cast<size_t>(KOR_CHUNK_HEADER_SIZE)) return korChunkHeaderResult::tooShort;
    korPresetChunkHeader h;
    std::memcpy(h.id, data, 4);
    h.blockType = korGetLE<int32_t>(data + 4);
    h.keyNumber = korGetLE<int32_t>(data + 8);
    h.inputLevelDb = korGetLE<float>(data + 12);
    h.outputLevelDb = korGetLE<float>(data + 16);
    const int32_t count = korGetLE<int32_t>(data + 72);
    // Dividing the room, rather than multiplying the untrusted count, keeps the test free of
    // overflow and also bounds the reserve below. With 100 bytes, (100 - 76) / 16 gives room for 1
    // entry, so a count of 2 is refused.
    const size_t room = (size - static_cast<size_t>(KOR_CHUNK_HEADER_SIZE)) / KOR_CHUNK_MAP_ENTRY_SIZE;
    if (count < 0 || static_cast<size_t>(count) > room) return korChunkHeaderResult::badMapCount;
    h.map.reserve(static_cast<size_t>(count));
    const uint8_t* p = data + KOR_CHUNK_HEADER_SIZE;
    for (int32_t i = 0; i < count; ++i, p += KOR_CHUNK_MAP_ENTRY_SIZE) {
        korParamMapEntry e;
        e.moduleIndex = korGetLE<int32_t>(p);
        e.controlId = korGetLE<int32_t>(p + 4);
        e.midiStatus = korGetLE<int32_t>(p + 8);
        e.midiData1 = korGetLE<int32_t>(p + 12);
        h.map.push_back(e);
    }
    h.recordsOffset = static_cast<size_t>(KOR_CHUNK_HEADER_SIZE) +
                      static_cast<size_t>(count) * static_cast<size_t>(KOR_CHUNK_MAP_ENTRY_SIZE);
    // Assigned only after every check has passed, so on failure the caller's header keeps its
    // former contents.
    out = std::move(h);
    return korChunkHeaderResult::ok;
}

bool korChunkRecordReader::next(korChunkRecord& record) {
    if (!more() || shortHead()) return false;
    const uint8_t* head = m_data + iOffset;
    const size_t nameLength = strnlen(reinterpret_cast<const char*>(head), KOR_CHUNK_NAME_SIZE);
    record.name.assign(reinterpret_cast<const char*>(head), nameLength);
    record.blockSize = korGetLE<int32_t>(head + 32);
    record.storedSize = korGetLE<int32_t>(head + 36);
    const size_t bodyStart = iOffset + KOR_CHUNK_RECORD_HEAD_SIZE;
    // Cannot wrap below zero: shortHead has already ensured that the 40 head bytes are there.
    const size_t left = iSize - bodyStart;
    if (record.storedSize < 0 || static_cast<size_t>(record.storedSize) > left) {
        record.overruns = true;
        record.stored = nullptr;
        // Without a usable size the next head cannot be located, so the walk ends here. The result
        // is still true, so callers must test overruns before using stored.
        iOffset = iSize;
        return true;
    }
    record.overruns = false;
    record.stored = m_data + bodyStart;
    iOffset = bodyStart + static_cast<size_t>(record.storedSize);
    return true;
}

void korWritePresetChunkHeader(std::vector<uint8_t>& out, const char id[4], int32_t blockType, int32_t keyNumber,
                               float inputLevelDb, float outputLevelDb, const korParamMap& map) {
    // The zero fill also supplies the fields not written below, among them the program tag, which
    // therefore reads as none.
    out.assign(static_cast<size_t>(KOR_CHUNK_HEADER_SIZE) + map.size() * KOR_CHUNK_MAP_ENTRY_SIZE, 0);
    uint8_t* d = out.data();
    std::memcpy(d, id, 4);
    korPutLE<int32_t>(d + 4, blockType);
    korPutLE<int32_t>(d + 8, keyNumber);
    korPutLE<float>(d + 12, inputLevelDb);
    korPutLE<float>(d + 16, outputLevelDb);
    korPutLE<int32_t>(d + 20, 0);
    korPutLE<int32_t>(d + 56, 1);
    korPutLE<int32_t>(d + 72, static_cast<int32_t>(map.size()));
    uint8_t* p = d + KOR_CHUNK_HEADER_SIZE;
    for (const korParamMapEntry& e : map) {
        korPutLE<int32_t>(p, e.moduleIndex);
        korPutLE<int32_t>(p + 4, e.controlId);
        korPutLE<int32_t>(p + 8, e.midiStatus);
        korPutLE<int32_t>(p + 12, e.midiData1);
        p += KOR_CHUNK_MAP_ENTRY_SIZE;
    }
}

void korAppendChunkRecord(std::vector<uint8_t>& out, const char* name, int32_t blockSize, const uint8_t* stored,
                          int32_t storedSize) {
    // The head must state the bytes that really follow, or a reader would lose its place at the
    // next record.
    if (storedSize < 0 || !stored) storedSize = 0;
    const size_t at = out.size();
    out.resize(at + KOR_CHUNK_RECORD_HEAD_SIZE + static_cast<size_t>(storedSize), 0);
    // Taken after the resize, which may move the buffer.
    uint8_t* r = out.data() + at;
    if (name) {
        const size_t n = strnlen(name, KOR_CHUNK_NAME_SIZE - 1);
        std::memcpy(r, name, n);
    }
    korPutLE<int32_t>(r + 32, blockSize);
    korPutLE<int32_t>(r + 36, storedSize);
    if (storedSize > 0) std::memcpy(r + KOR_CHUNK_RECORD_HEAD_SIZE, stored, static_cast<size_t>(storedSize));
}

std::string korChunkProgramName(const std::string& name) {
    // If the first dropped byte is a continuation byte, the cut moves back. With 30 ASCII letters
    // and a two-byte character, n starts at 31, steps back to 30 and the whole character is
    // dropped.
    size_t n = std::min(name.size(), static_cast<size_t>(KOR_CHUNK_PROGRAM_NAME_SIZE - 1));
    // Not inside a character: back over continuation bytes.
    while (n > 0 && n < name.size() && (static_cast<uint8_t>(name[n]) & 0xC0u) == 0x80u) --n;
    return name.substr(0, strnlen(name.c_str(), n));
}

korChunkProgramTag korReadChunkProgramTag(const uint8_t* data, size_t size) {
    korChunkProgramTag tag;
    if (!data || size < static_cast<size_t>(KOR_CHUNK_HEADER_SIZE)) return tag;
    const int32_t program = korGetLE<int32_t>(data + 60);
    const int32_t bank = korGetLE<int32_t>(data + 64);
    if (program <= 0 || bank <= 0) return tag;
    tag.program = program - 1;
    tag.bank = bank - 1;
    const char* name = reinterpret_cast<const char*>(data + 24);
    tag.name.assign(name, strnlen(name, KOR_CHUNK_PROGRAM_NAME_SIZE - 1));
    return tag;
}

void korWriteChunkProgramTag(uint8_t* data, size_t size, const korChunkProgramTag& tag) {
    if (!data || size < static_cast<size_t>(KOR_CHUNK_HEADER_SIZE)) return;
    // Cleared before the tag is judged, so neither a rejected tag nor a shorter name leaves old
    // bytes behind.
    std::memset(data + 24, 0, KOR_CHUNK_PROGRAM_NAME_SIZE);
    korPutLE<int32_t>(data + 60, 0);
    korPutLE<int32_t>(data + 64, 0);
    // INT32_MAX is refused because the stored form adds one, which would overflow.
    if (tag.bank < 0 || tag.program < 0 || tag.bank == INT32_MAX || tag.program == INT32_MAX) return;
    const std::string name = korChunkProgramName(tag.name);
    std::memcpy(data + 24, name.data(), name.size());
    korPutLE<int32_t>(data + 60, tag.program + 1);
    korPutLE<int32_t>(data + 64, tag.bank + 1);
}
