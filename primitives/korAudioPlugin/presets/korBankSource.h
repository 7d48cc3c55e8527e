// Sequential byte sources for the bank readers: a file or a block in memory.
// remaining() is what is left to the end, so every size can be checked
// before anything is allocated or read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/sessionlog/korFile.h"

class korBankSource {
public:
    virtual ~korBankSource() = default;
    // Reads up to n bytes; returns how many came.
    virtual size_t read(void* out, size_t n) = 0;
    virtual int64_t position() const = 0;
    virtual int64_t length() const = 0;
    int64_t remaining() const { return length() - position(); }
    // Moves the position to an absolute place from 0 to the length (beyond
    // the end is allowed and leaves nothing to read); false otherwise.
    virtual bool seekTo(int64_t pos) = 0;
};

class korMemorySource final : public korBankSource {
public:
    korMemorySource(const uint8_t* data, size_t size) : m_p(data), iSize(data ? static_cast<int64_t>(size) : 0) {}
    size_t read(void* out, size_t n) override;
    int64_t position() const override { return iPos; }
    int64_t length() const override { return iSize; }
    bool seekTo(int64_t pos) override;

private:
    const uint8_t* m_p;
    int64_t iSize;
    int64_t iPos = 0;
};

class korFileSource final : public korBankSource {
public:
    bool open(const std::string& path);
    void close() { m_file.Close(); iLength = iPos = 0; }
    bool isOpen() const { return m_file.IsOpened(); }
    size_t read(void* out, size_t n) override;
    int64_t position() const override { return iPos; }
    int64_t length() const override { return iLength; }
    bool seekTo(int64_t pos) override;

private:
    korFile m_file;
    int64_t iLength = 0;
    int64_t iPos = 0;
};

// Header then records from the source, as korParseBankImage describes.
korBankRead korReadBank(korBankSource& source, korBankHeader& header, std::vector<korLoadedRecord>* records);

// Whole-file helpers for the manager: a file read into memory (false when it
// cannot be opened, is larger than maxSize or comes short) and a file written
// to a temporary next to it, then renamed over it, so that an existing file
// is only replaced by a complete new one.
bool korReadWholeFile(const std::string& path, std::vector<uint8_t>& out, int64_t maxSize);
bool korWriteFileReplacing(const std::string& path, const std::vector<const void*>& parts,
                           const std::vector<size_t>& sizes);
bool korFileExists(const std::string& path);
