/*
 * Converts a program chunk to its plain form and back by walking its records. Both directions copy
 * the header, flip the case of its first letter, bound each record with recordEnd and write it
 * again through appendRecord with its new block and stored size. Deciphering gives up with an
 * empty result at the first bad record; the way back carries what it cannot split into records
 * over as raw bytes.
 */
#include "tools/fuzzseeds/korPlainChunk.h"

#include <cstring>
#include <memory>

#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/sessionlog/korBytes.h"

namespace {

// One record: the name field as it stands, the block size, then the block.
void appendRecord(std::vector<uint8_t>& out, const uint8_t* head, const uint8_t* block, size_t size) {
    out.insert(out.end(), head, head + KOR_CHUNK_NAME_SIZE + 4);
    uint8_t storedSize[4];
    korPutLE<int32_t>(storedSize, static_cast<int32_t>(size));
    out.insert(out.end(), storedSize, storedSize + 4);
    out.insert(out.end(), block, block + size);
}

// Where the record at `offset` ends (its head and block); 0 when it does
// not fit in the data.
size_t recordEnd(const uint8_t* data, size_t size, size_t offset) {
    // Needs offset <= size, or the unsigned subtraction wraps; both callers loop only while at <
    // size.
    if (size - offset < static_cast<size_t>(KOR_CHUNK_RECORD_HEAD_SIZE)) return 0;
    const int32_t stored = korGetLE<int32_t>(data + offset + KOR_CHUNK_NAME_SIZE + 4);
    const size_t body = offset + KOR_CHUNK_RECORD_HEAD_SIZE;
    // Compared with the bytes left rather than added to body, so a huge stored size cannot
    // overflow. With 10 bytes left, 10 fits and 11 gives 0.
    if (stored < 0 || static_cast<size_t>(stored) > size - body) return 0;
    return body + static_cast<size_t>(stored);
}

}  // namespace

bool korIsPlainChunk(const uint8_t* data, size_t size) {
    return data && size >= 4 && data[0] >= 'a' && data[0] <= 'z';
}

std::vector<uint8_t> korPlainFromChunk(const uint8_t* data, size_t size, const R_RSA_PUBLIC_KEY& key) {
    korPresetChunkHeader header;
    if (korReadPresetChunkHeader(data, size, header) != korChunkHeaderResult::ok) return {};
    // A chunk already in plain form starts lower case and is refused here, not deciphered a second
    // time.
    if (data[0] < 'A' || data[0] > 'Z') return {};
    std::vector<uint8_t> out(data, data + header.recordsOffset);
    out[0] = static_cast<uint8_t>(data[0] - 'A' + 'a');
    korRSA rsa;
    rsa.setPublicKey(&key);
    for (size_t at = header.recordsOffset; at < size;) {
        const size_t end = recordEnd(data, size, at);
        if (end == 0) return {};
        const int32_t stored = korGetLE<int32_t>(data + at + KOR_CHUNK_NAME_SIZE + 4);
        // Stays 0 for an empty block, which is not deciphered and is written back as a record with
        // stored size 0.
        int32_t plainSize = 0;
        std::unique_ptr<uint8_t[]> plain(
            stored > 0 ? rsa.publicDecryptBlocks(data + at + KOR_CHUNK_RECORD_HEAD_SIZE, stored, &plainSize) : nullptr);
        if (stored > 0 && !plain) return {};
        appendRecord(out, data + at, plain.get(), static_cast<size_t>(plainSize));
        at = end;
    }
    return out;
}

std::vector<uint8_t> korChunkFromPlain(const uint8_t* data, size_t size, const korBlockEncipher& encipher) {
    if (!korIsPlainChunk(data, size)) return std::vector<uint8_t>(data, data + (data ? size : 0));
    std::vector<uint8_t> out(data, data + size);
    out[0] = static_cast<uint8_t>(data[0] - 'a' + 'A');
    korPresetChunkHeader header;
    if (korReadPresetChunkHeader(data, size, header) != korChunkHeaderResult::ok) return out;
    // Until here `out` is the whole input with its letter raised, the answer for an unreadable
    // header. Now only the header stays and the records are rebuilt behind it.
    out.resize(header.recordsOffset);
    std::vector<uint8_t> stored;
    size_t at = header.recordsOffset;
    while (at < size) {
        const size_t end = recordEnd(data, size, at);
        if (end == 0) break;
        const uint8_t* block = data + at + KOR_CHUNK_RECORD_HEAD_SIZE;
        const size_t length = end - (at + KOR_CHUNK_RECORD_HEAD_SIZE);
        stored.clear();
        // A failed encipher may leave partial bytes, so they are dropped: the record stays, with
        // its head and no block.
        if (length > 0 && !encipher(block, static_cast<int32_t>(length), stored)) stored.clear();
        appendRecord(out, data + at, stored.data(), stored.size());
        at = end;
    }
    // After a full walk `at` equals size and this adds nothing; after a break it adds everything
    // from the first record that did not fit.
    out.insert(out.end(), data + at, data + size);
    return out;
}
