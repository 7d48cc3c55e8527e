// Text encodings of text files and fixed UTF-32 big-endian text fields.
// Text in the core is UTF-8; characters that cannot be decoded become U+FFFD.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Encoding codes of text files.
#define KOR_TEXT_8BIT 0
#define KOR_TEXT_UTF8 1
#define KOR_TEXT_UTF16BE 2
#define KOR_TEXT_UTF16LE 3
#define KOR_TEXT_UTF32BE 4
#define KOR_TEXT_UTF32LE 5

void korAppendUtf8(std::string& out, char32_t c);
std::u32string korUtf8ToUtf32(std::string_view text);
std::string korUtf32ToUtf8(std::u32string_view text);
bool korIsValidUtf8(const uint8_t* data, size_t size);

// Decodes a byte stream fed in pieces of any size: a character split
// between two pieces is carried over. Codes 0 (ISO-8859-1), 1..5 as above,
// anything else UTF-8.
class korTextDecoder {
public:
    explicit korTextDecoder(int32_t encoding);
    void feed(const uint8_t* data, size_t size, std::u32string& out);
    // Ends the stream: an incomplete character left over becomes U+FFFD.
    void finish(std::u32string& out);
    bool hadErrors() const { return bErrors; }

private:
    void feedUtf8(uint8_t b, std::u32string& out);
    void unit16(char16_t u, std::u32string& out);
    int32_t iEncoding;
    uint8_t m_pending[4] = {};
    size_t iPending = 0;
    size_t iNeed = 0;
    char16_t iHighSurrogate = 0;
    bool bErrors = false;
};

// Encodes text; code 0 writes ISO-8859-1 ('?' for characters above U+00FF).
std::string korEncodeText(int32_t encoding, std::u32string_view text);
// The byte-order mark of an encoding code (empty for 0 and unknown codes).
std::string_view korByteOrderMark(int32_t encoding);

// Fixed text field of length bytes: length/4 UTF-32 big-endian units,
// zero-padded, the text taking at most (length - 4)/4 characters.
void korStringToUtf32(const std::string& text, void* field, int32_t length);
// Reads a field back, never looking past its length bytes.
std::string korStringFromUtf32(const void* field, int32_t length);
