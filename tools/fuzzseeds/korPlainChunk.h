// Program chunks with their module blocks in the clear, for the chunk fuzz
// target: a mutation of a stored program then lands inside a module's
// settings instead of breaking its enciphering.
//
// The plain form has the layout of a program chunk (korPresetChunk.h) with
// two differences: the identifier's first letter is lower case ("kS2a" for
// "KS2a"), and each record's stored block is the module block itself, its
// stored size the block's length. The block size field stays as it was
// read, so that a size that disagrees with the block still reaches the
// engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "primitives/korAudioPlugin/presets/korRSA.h"

// True for bytes that start with a plain-form identifier (a lower-case
// letter and three more bytes).
bool korIsPlainChunk(const uint8_t* data, size_t size);

// The plain form of a chunk, each block deciphered with the key; empty when
// the header does not read or a block does not decipher.
std::vector<uint8_t> korPlainFromChunk(const uint8_t* data, size_t size, const R_RSA_PUBLIC_KEY& key);

// Enciphers one block into `stored`; false when it cannot.
using korBlockEncipher = std::function<bool(const uint8_t* block, int32_t size, std::vector<uint8_t>& stored)>;

// The chunk of a plain form: the identifier's first letter upper case again
// and every block enciphered. A header that does not read, the bytes after
// the last whole record head and a record whose block runs past the end are
// copied as they stand, so that the engine meets them as they came.
std::vector<uint8_t> korChunkFromPlain(const uint8_t* data, size_t size, const korBlockEncipher& encipher);
