// Text files of lines with encoding detection, sections ("[name]") and
// value lines ("key = value"). Lines are UTF-8 in memory; the file keeps the
// encoding it was read with when written back.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korTextFile/korTextCodec.h"

enum class korLineType { none, unix, dos, mac };

class korTextFile {
public:
    // Default line end of added lines.
    static constexpr korLineType typeDefault = korLineType::dos;

    explicit korTextFile(const std::string& name = std::string());
    virtual ~korTextFile() = default;

    // Text encoding (KOR_TEXT_*): set by Open from the file's first bytes,
    // used by Write; a caller may set it before creating a new file.
    int32_t encoding = 0;

    bool Exists() const;
    // Reads the existing file; false when it is missing or cannot be read.
    bool Open();
    bool Open(const std::string& name);
    // Creates an empty file; false when it already exists.
    bool Create();
    bool Create(const std::string& name);
    // Writes every line (with lineType, or each line's own type when none)
    // through a temporary file that replaces the file on success.
    bool Write(korLineType lineType = korLineType::none);
    bool Close();
    bool IsOpened() const { return bOpened; }
    const std::string& GetName() const { return m_name; }

    size_t GetLineCount() const { return m_lines.size(); }
    std::string& GetLine(size_t n) { return m_lines[n]; }
    const std::string& GetLine(size_t n) const { return m_lines[n]; }
    std::string& operator[](size_t n) { return m_lines[n]; }
    korLineType GetLineType(size_t n) const { return m_types[n]; }
    void AddLine(const std::string& line, korLineType type = typeDefault);
    void InsertLine(const std::string& line, size_t n, korLineType type = typeDefault);
    void RemoveLine(size_t n);
    void Clear();

    // Value of key in section (empty section: anywhere); with stripQuotes one
    // leading and one trailing double quote go.
    bool getSectionValue(const std::string& section, const std::string& key, std::string& value,
                         bool stripQuotes);
    // Puts "key = value" first in section (adding the section when missing)
    // and removes the first later line of the key; with remove set only
    // removes. Saves the file at once; returns true.
    bool setSectionValue(const std::string& section, const std::string& key, const std::string& value,
                         bool remove);
    // The first value of key in the file, else defaultValue.
    std::string getValue(const std::string& key, const std::string& defaultValue);
    bool parseLine(size_t index, std::string& key, std::string& value) const;

    // Reads lines from file bytes as Open does (detection, decoding in
    // 1024-byte pieces). Replaces the lines.
    void readBytes(const uint8_t* data, size_t size);
    // The bytes Write puts in the file.
    std::string encodeBytes(korLineType lineType = korLineType::none) const;

private:
    std::string m_name;
    std::vector<std::string> m_lines;
    std::vector<korLineType> m_types;
    bool bOpened = false;
    bool bWriteMark = true;  // false when the file was read without a mark
    bool bLatin1 = false;    // 8-bit text read as ISO-8859-1 (not UTF-8)
};

// Trims blanks, tabs and line-end characters on both sides.
std::string korTrim(const std::string& text);
