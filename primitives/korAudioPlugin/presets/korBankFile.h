// Bank files "%s/banks/%d.bank", program files and the bank image: their
// records and bounded readers over bytes from outside.
//
// Bank file: korBankHeader (1032 bytes), then up to 128 records, each a
// korBankRecord head (520 bytes) followed by its payload (a program chunk).
// Program file: a korBankRecord whose first field holds the format version 1,
// then the payload. All integers are int32 little-endian; names are 512-byte
// fields of UTF-32 big-endian code units, zero-terminated.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t KOR_BANK_VERSION = 2;
constexpr int32_t KOR_PRESET_FILE_VERSION = 1;
constexpr int32_t KOR_BANK_HEADER_SIZE = 1032;
constexpr int32_t KOR_BANK_RECORD_SIZE = 520;
constexpr int32_t KOR_BANK_NAME_SIZE = 512;
constexpr int32_t KOR_BANK_MAX_RECORDS = 128;
constexpr int32_t KOR_BANK_MAX_ID = 255;
constexpr int32_t KOR_PRESET_MAX_ID = 127;

struct korBankHeader {
    int32_t version;
    int32_t bankId;
    uint8_t name[KOR_BANK_NAME_SIZE];
    uint8_t reserved[KOR_BANK_NAME_SIZE];
};
static_assert(sizeof(korBankHeader) == KOR_BANK_HEADER_SIZE);

struct korBankRecord {
    int32_t presetId;  // the format version in a program file
    uint8_t name[KOR_BANK_NAME_SIZE];
    int32_t payloadSize;
};
static_assert(sizeof(korBankRecord) == KOR_BANK_RECORD_SIZE);

// A record with its payload, as a bank rewrite holds it.
struct korLoadedRecord {
    korBankRecord head;
    std::vector<uint8_t> payload;
};

void korBankHeaderFromBytes(korBankHeader& header, const uint8_t* bytes);
void korBankHeaderToBytes(uint8_t* bytes, const korBankHeader& header);
void korBankRecordFromBytes(korBankRecord& record, const uint8_t* bytes);
void korBankRecordToBytes(uint8_t* bytes, const korBankRecord& record);

// Name fields: at most 127 characters are stored, the field always ends in a
// zero code unit; reading stops at the first zero unit or the field's end.
void korBankNameToField(uint8_t* field, const std::string& text);
std::string korBankNameFromField(const uint8_t* field);

enum class korBankRead {
    ok,         // header and every record read
    notABank,   // shorter than a header, or not version 2: nothing taken
    damaged,    // a record is cut short or its size is impossible: the records before it were taken
};

// Reads a bank image (a bank file's bytes) into header and records (when
// given; at most 128, in file order). Every size is checked against the bytes
// that are there before anything is allocated.
korBankRead korParseBankImage(const uint8_t* data, size_t size, korBankHeader& header,
                              std::vector<korLoadedRecord>* records);

enum class korPresetFileRead {
    ok,
    shortHead,     // fewer than 520 bytes
    wrongVersion,  // format version not 1
    corrupt,       // payload size negative or beyond the file
};

// Reads a program file's bytes: head (name field, payload size) and chunk.
korPresetFileRead korParsePresetFile(const uint8_t* data, size_t size, korBankRecord& head,
                                     std::vector<uint8_t>& chunk);
// The same for a file on disk; a file that cannot be opened or read reads as
// shortHead.
korPresetFileRead korLoadPresetFile(const std::string& path, korBankRecord& head, std::vector<uint8_t>& chunk);
// The bytes of a program file for a name field and chunk.
std::vector<uint8_t> korMakePresetFile(const uint8_t* nameField, const uint8_t* chunk, int32_t size);
// The bytes of a bank file: the header, then each record (its payload size
// taken from its payload) followed by its payload, in the order given.
std::vector<uint8_t> korMakeBankImage(const korBankHeader& header, const std::vector<korLoadedRecord>& records);
