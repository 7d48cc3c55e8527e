/*
 * Holds a text file as two parallel lists, the UTF-8 text of each line and the kind of line end it
 * had. Loading guesses the encoding from the first bytes, decodes in pieces and splits at CR, LF
 * or CR LF; saving encodes the lines again with the remembered encoding, mark and line ends.
 * Editing changes only memory until Write runs, except that setSectionValue saves by itself. The
 * section and key lookups scan the lines afresh on each call, so direct edits to a line take
 * effect at once.
 */
#include "primitives/korTextFile/korTextFile.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPBlog.h"

namespace {
constexpr size_t kPiece = 1024;

const char* lineEnd(korLineType t) {
    switch (t) {
        case korLineType::unix: return "\n";
        case korLineType::dos: return "\r\n";
        case korLineType::mac: return "\r";
        default: return "";
    }
}

// Plain comparisons don't depend on the locale and accept the negative char values that UTF-8
// bytes can have, which isspace does not.
bool isTrimmed(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

// For text of blanks only, a reaches b in the first loop, the second loop does nothing and the
// result is empty.
std::string korTrim(const std::string& text) {
    size_t a = 0, b = text.size();
    while (a < b && isTrimmed(text[a])) ++a;
    while (b > a && isTrimmed(text[b - 1])) --b;
    return text.substr(a, b - a);
}

korTextFile::korTextFile(const std::string& name) : m_name(name) {}

bool korTextFile::Exists() const { return korFile::Exists(m_name); }

bool korTextFile::Open(const std::string& name) {
    m_name = name;
    return Open();
}

bool korTextFile::Create(const std::string& name) {
    m_name = name;
    return Create();
}

bool korTextFile::Create() {
    if (m_name.empty() || Exists()) return false;
    korFile f;
    if (!f.Create(m_name, false)) return false;
    f.Close();
    // Clear leaves encoding alone, so a value the caller set before Create is the one Write uses.
    Clear();
    bWriteMark = true;
    bLatin1 = false;
    bOpened = true;
    return true;
}

bool korTextFile::Open() {
    // Clearing first means a failed open leaves no lines of an earlier file behind.
    Clear();
    korFile f(m_name, korFile::Mode::read);
    if (!f.IsOpened()) return false;
    std::vector<uint8_t> bytes;
    if (!f.readWhole(bytes)) return false;
    f.Close();
    readBytes(bytes.data(), bytes.size());
    bOpened = true;
    return true;
}

void korTextFile::readBytes(const uint8_t* data, size_t size) {
    m_lines.clear();
    m_types.clear();
    if (!data) size = 0;
    // Shorter input is padded with zeros so that the tests below can look at all four bytes: "abc"
    // is seen as 61 62 63 00.
    uint8_t b[4] = {0, 0, 0, 0};
    for (size_t i = 0; i < 4 && i < size; ++i) b[i] = data[i];
    KOR_LOG(KOR_LOG_VERBOSE, "First 4 bytes in file: 0x%02x 0x%02x 0x%02x 0x%02x", b[0], b[1], b[2], b[3]);
    size_t start = 0;
    bWriteMark = true;
    bLatin1 = false;
    const char* said;
    // The four-byte marks must be tested first. FF FE 00 00 also begins with the UTF-16LE mark FF
    // FE and would otherwise be taken for that.
    if (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF) {
        encoding = KOR_TEXT_UTF32BE, start = 4, said = "File is aparently UTF32BE";
    } else if (b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) {
        encoding = KOR_TEXT_UTF32LE, start = 4, said = "File is aparently UTF32LE";
    } else if (b[0] == 0xFE && b[1] == 0xFF) {
        encoding = KOR_TEXT_UTF16BE, start = 2, said = "File is aparently UTF16BE";
    } else if (b[0] == 0 && b[1] != 0 && b[2] == 0 && b[3] != 0) {
        // Without a mark, zeros in alternate bytes give UTF-16 away: "Hi" is 00 48 00 69 in
        // big-endian order and 48 00 69 00 in little-endian. start stays 0 because these bytes are
        // already text.
        encoding = KOR_TEXT_UTF16BE, said = "File is aparently UTF16BE (no header!)", bWriteMark = false;
    } else if (b[0] == 0xFF && b[1] == 0xFE) {
        encoding = KOR_TEXT_UTF16LE, start = 2, said = "File is aparently UTF16LE";
    } else if (b[0] != 0 && b[1] == 0 && b[2] != 0 && b[3] == 0) {
        encoding = KOR_TEXT_UTF16LE, said = "File is aparently UTF16LE (no header!)", bWriteMark = false;
    } else if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding = KOR_TEXT_UTF8, start = 3, said = "File is aparently UTF8";
    } else {
        encoding = KOR_TEXT_8BIT, said = "File is aparently ANSI";
    }
    KOR_LOG(KOR_LOG_VERBOSE, "%s", said);
    // start can exceed size: a file of just FF FE is padded to FF FE 00 00 and gets start 4 with
    // size 2. Uncapped, size - start would wrap around to a huge length.
    if (start > size) start = size;

    // 8-bit text is this platform's 8-bit text (UTF-8) when it is valid as
    // such, otherwise ISO-8859-1.
    int32_t decodeAs = encoding;
    // encoding stays KOR_TEXT_8BIT in both cases; bLatin1 records which decoding was used so that
    // encodeBytes can reverse it. Plain ASCII is valid UTF-8 and leaves bLatin1 false.
    if (encoding == KOR_TEXT_8BIT) {
        bLatin1 = !korIsValidUtf8(data + start, size - start);
        decodeAs = bLatin1 ? KOR_TEXT_8BIT : KOR_TEXT_UTF8;
    }
    korTextDecoder decoder(decodeAs);
    std::u32string chars;
    std::u32string pending;
    // A CR is held back until the next character shows whether it belongs to a CR LF pair. This
    // flag and pending live outside split, so a pair or a line may straddle two pieces.
    bool lastWasCR = false;
    auto addLine = [&](korLineType t) {
        m_lines.push_back(korUtf32ToUtf8(pending));
        m_types.push_back(t);
        pending.clear();
    };
    // For "a\r\nb\rc" the LF after the held CR stores "a" as dos, the "c" after the second CR
    // stores "b" as mac, and "c" stays in pending until the end of the data.
    auto split = [&] {
        for (char32_t c : chars) {
            if (c == U'\n') {
                addLine(lastWasCR ? korLineType::dos : korLineType::unix);
                lastWasCR = false;
            } else if (c == U'\r') {
                if (lastWasCR) addLine(korLineType::mac);
                lastWasCR = true;
            } else {
                if (lastWasCR) addLine(korLineType::mac);
                lastWasCR = false;
                pending += c;
            }
        }
        chars.clear();
    };
    for (size_t pos = start; pos < size; pos += kPiece) {
        decoder.feed(data + pos, size - pos < kPiece ? size - pos : kPiece, chars);
        split();
    }
    // finish may still add a U+FFFD for a character cut off at the end, so split has to run once
    // more before the last line is settled.
    decoder.finish(chars);
    split();
    // Text that ends in LF leaves pending empty here, so no extra blank line is added.
    if (lastWasCR)
        addLine(korLineType::mac);  // a final CR is kept as a Mac line end
    else if (!pending.empty())
        addLine(korLineType::none);
}

std::string korTextFile::encodeBytes(korLineType lineType) const {
    std::string out;
    if (bWriteMark) out += korByteOrderMark(encoding);
    // Text that was read as UTF-8 without a mark goes back as UTF-8; ISO-8859-1 is written only if
    // the file was read that way.
    const int32_t writeAs = encoding == KOR_TEXT_8BIT && !bLatin1 ? KOR_TEXT_UTF8 : encoding;
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::u32string line = korUtf8ToUtf32(m_lines[i]);
        // The line end is added before encoding so that it gets the same unit width as the text:
        // CR LF in UTF-16LE becomes 0D 00 0A 00. A lineType other than none also gives an end to a
        // last line that had none.
        for (const char* e = lineEnd(lineType != korLineType::none ? lineType : m_types[i]); *e; ++e)
            line += static_cast<char32_t>(*e);
        out += korEncodeText(writeAs, line);
    }
    return out;
}

bool korTextFile::Write(korLineType lineType) {
    const std::string path = korLogNormalisePath(m_name);
    const std::string bytes = encodeBytes(lineType);
    bool tempMade = false;
    if (korFile::Replace(path, {bytes.data()}, {bytes.size()}, &tempMade)) return true;
    if (!tempMade) {
        char msg[4200];
        std::snprintf(msg, sizeof msg, "can't write buffer '%s' to disk.", path.c_str());
        korLogToolkitMessage(KOR_LOG_TK_ERROR, msg);
    }
    return false;
}

// Drops the lines without saving; changes not yet passed to Write are lost.
bool korTextFile::Close() {
    Clear();
    bOpened = false;
    return true;
}

void korTextFile::AddLine(const std::string& line, korLineType type) {
    // A last line without a line end gets one before a line follows it.
    if (!m_types.empty() && m_types.back() == korLineType::none) m_types.back() = typeDefault;
    m_lines.push_back(line);
    m_types.push_back(type);
}

void korTextFile::InsertLine(const std::string& line, size_t n, korLineType type) {
    if (n >= m_lines.size()) {
        AddLine(line, type);
        return;
    }
    // Both lists must change at the same index, since encodeBytes pairs them by position.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(n), line);
    m_types.insert(m_types.begin() + static_cast<std::ptrdiff_t>(n), type);
}

void korTextFile::RemoveLine(size_t n) {
    if (n >= m_lines.size()) return;
    m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(n));
    m_types.erase(m_types.begin() + static_cast<std::ptrdiff_t>(n));
}

void korTextFile::Clear() {
    m_lines.clear();
    m_types.clear();
}

// Splits at the first '=', so "a = b=c" gives "a" and "b=c". A line with nothing before or after
// the '=' is no value line, so getValue returns its default for "key =". key and value may be
// overwritten even when the result is false.
bool korTextFile::parseLine(size_t index, std::string& key, std::string& value) const {
    if (index >= m_lines.size()) return false;
    const std::string& line = m_lines[index];
    const size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    key = korTrim(line.substr(0, eq));
    value = korTrim(line.substr(eq + 1));
    return !key.empty() && !value.empty();
}

bool korTextFile::getSectionValue(const std::string& section, const std::string& key, std::string& value,
                                  bool stripQuotes) {
    value.clear();
    bool inSection = false;
    const std::string header = "[" + section + "]";
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string k, v;
        if ((inSection || section.empty()) && parseLine(i, k, v) && k == key) {
            if (stripQuotes) {
                v = korTrim(v);
                // The emptiness is checked again after the closing quote goes: a value of a single
                // '"' is empty by then, and front() on it would be undefined.
                if (!v.empty() && v.back() == '"') v.pop_back();
                if (!v.empty() && v.front() == '"') v.erase(0, 1);
            }
            value = v;
            return true;
        }
        if (!section.empty()) {
            const std::string t = korTrim(m_lines[i]);
            if (!t.empty() && t.front() == '[' && t.back() == ']') {
                if (m_lines[i] == header) {
                    KOR_LOG(KOR_LOG_VERBOSE, "Found our section %s", section.c_str());
                    inSection = true;
                } else {
                    KOR_LOG(KOR_LOG_VERBOSE, "Found other section %s", section.c_str());
                    inSection = false;
                }
            }
        }
    }
    return false;
}

bool korTextFile::setSectionValue(const std::string& section, const std::string& key, const std::string& value,
                                  bool remove) {
    const std::string header = "[" + section + "]";
    size_t from = 0;  // first line searched for an old line of the key
    // An empty section name counts as found with from at 0, so the new line goes to the top of the
    // file.
    bool found = section.empty();
    if (!section.empty()) {
        for (size_t i = 0; i < m_lines.size(); ++i)
            if (m_lines[i] == header) {
                KOR_LOG(KOR_LOG_VERBOSE, "Found section %s", section.c_str());
                from = i + 1;
                found = true;
                break;
            }
    }
    const std::string line = key + " = " + value;
    if (!remove) {
        if (found) {
            InsertLine(line, from, korLineType::dos);
            // Steps past the line just inserted; otherwise the search below would find that one
            // first and remove it instead of the older line.
            ++from;
        } else {
            KOR_LOG(KOR_LOG_VERBOSE, "Inserting Section %s", header.c_str());
            AddLine(header, korLineType::dos);
            AddLine(line, korLineType::dos);
            found = false;  // nothing older to remove
        }
    }
    if (found) {
        for (size_t i = from; i < m_lines.size(); ++i) {
            std::string k, v;
            if (parseLine(i, k, v) && k == key) {
                RemoveLine(i);
                break;
            }
        }
    }
    Write();
    return true;
}

std::string korTextFile::getValue(const std::string& key, const std::string& defaultValue) {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        std::string k, v;
        if (parseLine(i, k, v) && k == key) return v;
    }
    return defaultValue;
}
