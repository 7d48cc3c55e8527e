#include "primitives/korAudioPlugin/presets/korBankFile.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "primitives/korAudioPlugin/presets/korBankSource.h"
#include "primitives/sessionlog/korBytes.h"

// ---- Records ----

void korBankHeaderFromBytes(korBankHeader& header, const uint8_t* bytes) {
    header.version = korGetLE<int32_t>(bytes);
    header.bankId = korGetLE<int32_t>(bytes + 4);
    std::memcpy(header.name, bytes + 8, KOR_BANK_NAME_SIZE);
    std::memcpy(header.reserved, bytes + 8 + KOR_BANK_NAME_SIZE, KOR_BANK_NAME_SIZE);
}

void korBankHeaderToBytes(uint8_t* bytes, const korBankHeader& header) {
    korPutLE<int32_t>(bytes, header.version);
    korPutLE<int32_t>(bytes + 4, header.bankId);
    std::memcpy(bytes + 8, header.name, KOR_BANK_NAME_SIZE);
    std::memcpy(bytes + 8 + KOR_BANK_NAME_SIZE, header.reserved, KOR_BANK_NAME_SIZE);
}

void korBankRecordFromBytes(korBankRecord& record, const uint8_t* bytes) {
    record.presetId = korGetLE<int32_t>(bytes);
    std::memcpy(record.name, bytes + 4, KOR_BANK_NAME_SIZE);
    record.payloadSize = korGetLE<int32_t>(bytes + 4 + KOR_BANK_NAME_SIZE);
}

void korBankRecordToBytes(uint8_t* bytes, const korBankRecord& record) {
    korPutLE<int32_t>(bytes, record.presetId);
    std::memcpy(bytes + 4, record.name, KOR_BANK_NAME_SIZE);
    korPutLE<int32_t>(bytes + 4 + KOR_BANK_NAME_SIZE, record.payloadSize);
}

// ---- Names: UTF-8 text <-> UTF-32 big-endian field ----

namespace {

// Next code point of UTF-8 text; malformed bytes give U+FFFD one byte at a time.
uint32_t nextCodePoint(const std::string& s, size_t& i) {
    const auto byte = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    uint32_t cp = 0, min = 0;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else { ++i; return 0xFFFD; }
    if (i + extra >= s.size()) { ++i; return 0xFFFD; }
    for (int k = 1; k <= extra; ++k) {
        const uint8_t b = byte(i + k);
        if ((b & 0xC0) != 0x80) { ++i; return 0xFFFD; }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { ++i; return 0xFFFD; }
    i += static_cast<size_t>(extra) + 1;
    return cp;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

void korBankNameToField(uint8_t* field, const std::string& text) {
    std::memset(field, 0, KOR_BANK_NAME_SIZE);
    size_t i = 0;
    for (int unit = 0; unit < KOR_BANK_NAME_SIZE / 4 - 1 && i < text.size(); ++unit) {
        const uint32_t cp = nextCodePoint(text, i);
        if (cp == 0) break;
        uint8_t* p = field + 4 * unit;
        p[0] = static_cast<uint8_t>(cp >> 24);
        p[1] = static_cast<uint8_t>(cp >> 16);
        p[2] = static_cast<uint8_t>(cp >> 8);
        p[3] = static_cast<uint8_t>(cp);
    }
}

std::string korBankNameFromField(const uint8_t* field) {
    std::string out;
    if (!field) return out;
    for (int unit = 0; unit < KOR_BANK_NAME_SIZE / 4; ++unit) {
        const uint8_t* p = field + 4 * unit;
        const uint32_t cp = (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                            (static_cast<uint32_t>(p[2]) << 8) | p[3];
        if (cp == 0) break;
        appendUtf8(out, cp);
    }
    return out;
}

// ---- Sources ----

size_t korMemorySource::read(void* out, size_t n) {
    if (iPos >= iSize) return 0;
    const int64_t left = iSize - iPos;
    const size_t take = static_cast<int64_t>(n) < left ? n : static_cast<size_t>(left);
    if (take) std::memcpy(out, m_p + iPos, take);
    iPos += static_cast<int64_t>(take);
    return take;
}

bool korMemorySource::seekTo(int64_t pos) {
    if (pos < 0) return false;
    iPos = pos;
    return true;
}

bool korFileSource::open(const std::string& path) {
    close();
    m_pFile = std::fopen(path.c_str(), "rb");
    if (!m_pFile) return false;
    struct stat st;
    if (fstat(fileno(m_pFile), &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    iLength = static_cast<int64_t>(st.st_size);
    iPos = 0;
    return true;
}

void korFileSource::close() {
    if (m_pFile) std::fclose(m_pFile);
    m_pFile = nullptr;
    iLength = iPos = 0;
}

size_t korFileSource::read(void* out, size_t n) {
    if (!m_pFile || n == 0) return 0;
    const size_t got = std::fread(out, 1, n, m_pFile);
    iPos += static_cast<int64_t>(got);
    return got;
}

bool korFileSource::seekTo(int64_t pos) {
    if (!m_pFile || pos < 0) return false;
    if (fseeko(m_pFile, static_cast<off_t>(pos), SEEK_SET) != 0) return false;
    iPos = pos;
    return true;
}

// ---- Readers ----

korBankRead korReadBank(korBankSource& source, korBankHeader& header, std::vector<korLoadedRecord>* records) {
    uint8_t head[KOR_BANK_HEADER_SIZE] = {};
    const size_t got = source.read(head, sizeof head);
    korBankHeaderFromBytes(header, head);
    if (got < sizeof head || header.version != KOR_BANK_VERSION) return korBankRead::notABank;
    if (!records) return korBankRead::ok;
    records->clear();
    for (int i = 0; i < KOR_BANK_MAX_RECORDS; ++i) {
        uint8_t rec[KOR_BANK_RECORD_SIZE] = {};
        if (source.read(rec, sizeof rec) < sizeof rec) break;
        korLoadedRecord loaded;
        korBankRecordFromBytes(loaded.head, rec);
        const int32_t size = loaded.head.payloadSize;
        if (size < 0 || size > source.remaining()) return korBankRead::damaged;
        try {
            loaded.payload.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            return korBankRead::damaged;
        }
        if (size && source.read(loaded.payload.data(), static_cast<size_t>(size)) < static_cast<size_t>(size))
            return korBankRead::damaged;
        records->push_back(std::move(loaded));
    }
    return korBankRead::ok;
}

korBankRead korParseBankImage(const uint8_t* data, size_t size, korBankHeader& header,
                              std::vector<korLoadedRecord>* records) {
    korMemorySource source(data, size);
    return korReadBank(source, header, records);
}

korPresetFileRead korParsePresetFile(const uint8_t* data, size_t size, korBankRecord& head,
                                     std::vector<uint8_t>& chunk) {
    chunk.clear();
    std::memset(&head, 0, sizeof head);
    if (!data || size < static_cast<size_t>(KOR_BANK_RECORD_SIZE)) return korPresetFileRead::shortHead;
    korBankRecordFromBytes(head, data);
    if (head.presetId != KOR_PRESET_FILE_VERSION) return korPresetFileRead::wrongVersion;
    const size_t left = size - KOR_BANK_RECORD_SIZE;
    if (head.payloadSize < 0 || static_cast<size_t>(head.payloadSize) > left) return korPresetFileRead::corrupt;
    chunk.assign(data + KOR_BANK_RECORD_SIZE, data + KOR_BANK_RECORD_SIZE + head.payloadSize);
    return korPresetFileRead::ok;
}

std::vector<uint8_t> korMakePresetFile(const uint8_t* nameField, const uint8_t* chunk, int32_t size) {
    if (size < 0 || (size > 0 && !chunk)) size = 0;
    std::vector<uint8_t> out(static_cast<size_t>(KOR_BANK_RECORD_SIZE) + static_cast<size_t>(size));
    korBankRecord head{};
    head.presetId = KOR_PRESET_FILE_VERSION;
    if (nameField) std::memcpy(head.name, nameField, KOR_BANK_NAME_SIZE);
    head.payloadSize = size;
    korBankRecordToBytes(out.data(), head);
    if (size) std::memcpy(out.data() + KOR_BANK_RECORD_SIZE, chunk, static_cast<size_t>(size));
    return out;
}

// ---- Whole files ----

bool korFileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool korReadWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxSize) {
    out.clear();
    korFileSource f;
    if (!f.open(path)) return false;
    const int64_t len = f.length();
    if (len < 0 || len > maxSize) return false;
    try {
        out.resize(static_cast<size_t>(len));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (len && f.read(out.data(), out.size()) < out.size()) {
        out.clear();
        return false;
    }
    return true;
}

bool korWriteFileReplacing(const std::string& path, const std::vector<const void*>& parts,
                           const std::vector<size_t>& sizes) {
    const std::string temp = path + "." + std::to_string(static_cast<long>(getpid())) + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    bool ok = true;
    for (size_t i = 0; ok && i < parts.size(); ++i)
        if (sizes[i] && std::fwrite(parts[i], 1, sizes[i], f) != sizes[i]) ok = false;
    if (std::fflush(f) != 0) ok = false;
    if (ok && fsync(fileno(f)) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) std::remove(temp.c_str());
    return ok;
}
