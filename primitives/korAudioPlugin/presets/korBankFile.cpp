#include <filesystem>
#include "primitives/korAudioPlugin/presets/korBankFile.h"

#include <climits>
#include <cstring>
#include <string>
#include <new>
#include <cstdio>
#include <unistd.h>

#include "primitives/korAudioPlugin/presets/korBankSource.h"
#include "primitives/korTextFile/korTextCodec.h"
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

// ---- Names ----

void korBankNameToField(uint8_t* field, const std::string& text) { korStringToUtf32(text, field, KOR_BANK_NAME_SIZE); }

std::string korBankNameFromField(const uint8_t* field) {
    return field ? korStringFromUtf32(field, KOR_BANK_NAME_SIZE) : std::string();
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
    if (!m_file.Open(path, korFile::Mode::read)) return false;
    iLength = m_file.Length();
    if (iLength < 0) {
        close();
        return false;
    }
    return true;
}

size_t korFileSource::read(void* out, size_t n) {
    if (!m_file.IsOpened() || n == 0) return 0;
    auto* p = static_cast<uint8_t*>(out);
    size_t got = 0;
    while (got < n) {
        const size_t want = n - got < 0x40000000u ? n - got : 0x40000000u;
        const int32_t r = m_file.Read(p + got, static_cast<int32_t>(want));
        if (r <= 0) break;
        got += static_cast<size_t>(r);
    }
    iPos += static_cast<int64_t>(got);
    return got;
}

bool korFileSource::seekTo(int64_t pos) {
    if (!m_file.IsOpened() || pos < 0) return false;
    if (m_file.Seek(pos, korFile::SeekFrom::start) != pos) return false;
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

korPresetFileRead korLoadPresetFile(const std::string& path, korBankRecord& head, std::vector<uint8_t>& chunk) {
    std::vector<uint8_t> bytes;
    if (!korReadWholeFile(path, bytes, INT32_MAX)) {
        chunk.clear();
        std::memset(&head, 0, sizeof head);
        return korPresetFileRead::shortHead;
    }
    return korParsePresetFile(bytes.data(), bytes.size(), head, chunk);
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

bool korFileExists(const std::string& path) { return korFile::Exists(path); }

bool korReadWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxSize) {
    out.clear();
    korFile f(path, korFile::Mode::read);
    const int64_t len = f.Length();
    if (len < 0 || len > maxSize) return false;
    try {
        return f.readWhole(out);
    } catch (const std::bad_alloc&) {
        out.clear();
        return false;
    }
}

bool korWriteFileReplacing(const std::string& path, const std::vector<const void*>& parts,
                           const std::vector<size_t>& sizes) {
    // A fresh data folder has no "banks" folder yet: make the file's folder.
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
        std::error_code ec;
        std::filesystem::create_directories(path.substr(0, slash), ec);
    }
    return korFile::Replace(path, parts, sizes);
}

std::vector<uint8_t> korMakeBankImage(const korBankHeader& header, const std::vector<korLoadedRecord>& records) {
    size_t total = KOR_BANK_HEADER_SIZE;
    for (const korLoadedRecord& r : records) total += KOR_BANK_RECORD_SIZE + r.payload.size();
    std::vector<uint8_t> out(total);
    korBankHeaderToBytes(out.data(), header);
    size_t at = KOR_BANK_HEADER_SIZE;
    for (const korLoadedRecord& r : records) {
        korBankRecord head = r.head;
        head.payloadSize = static_cast<int32_t>(r.payload.size());
        korBankRecordToBytes(out.data() + at, head);
        at += KOR_BANK_RECORD_SIZE;
        if (!r.payload.empty()) std::memcpy(out.data() + at, r.payload.data(), r.payload.size());
        at += r.payload.size();
    }
    return out;
}
