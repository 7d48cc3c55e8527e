/*
 * Converts text between bytes in several encodings and UTF-32. Decoding runs through
 * korTextDecoder, which keeps unfinished sequences between calls: feed it pieces cut at any byte,
 * then call finish once so that a cut-off end is reported. Malformed input never stops the work;
 * it becomes U+FFFD and sets an error flag. Encoding goes the other way, character by character,
 * and the last two functions store text in fixed-size big-endian fields.
 */
#include "primitives/korTextFile/korTextCodec.h"

#include <cstring>

namespace {
constexpr char32_t kReplacement = 0xFFFD;
// Surrogates D800 to DFFF are halves of UTF-16 pairs and not characters, so they are refused along
// with values above 10FFFF.
bool isScalar(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }
}  // namespace

// The lead byte tells the length and each later byte carries six bits: U+20AC becomes E2 82 AC. A
// value that is no character is written as U+FFFD, so the output stays valid UTF-8.
void korAppendUtf8(std::string& out, char32_t c) {
    uint32_t v = static_cast<uint32_t>(c);
    if (!isScalar(v)) v = kReplacement;
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    }
}

std::u32string korUtf8ToUtf32(std::string_view text) {
    std::u32string out;
    korTextDecoder d(KOR_TEXT_UTF8);
    d.feed(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out);
    // Without this a sequence cut off at the end of the text would vanish without a trace.
    d.finish(out);
    return out;
}

std::string korUtf32ToUtf8(std::u32string_view text) {
    std::string out;
    // Each character takes at least one byte, so this is a lower bound; the string grows for the
    // others.
    out.reserve(text.size());
    for (char32_t c : text) korAppendUtf8(out, c);
    return out;
}

// Decodes in pieces and throws the characters away, so memory stays small for large data and the
// first bad piece ends the check. A sequence split between two pieces is carried by the decoder.
// Empty data counts as valid.
bool korIsValidUtf8(const uint8_t* data, size_t size) {
    korTextDecoder d(KOR_TEXT_UTF8);
    std::u32string sink;
    const size_t piece = 4096;
    for (size_t i = 0; i < size; i += piece) {
        d.feed(data + i, size - i < piece ? size - i : piece, sink);
        sink.clear();
        if (d.hadErrors()) return false;
    }
    d.finish(sink);
    return !d.hadErrors();
}

// An encoding number outside the known range is treated as UTF-8, so feed's default case sees the
// UTF-32 encodings alone.
korTextDecoder::korTextDecoder(int32_t encoding)
    : iEncoding(encoding >= KOR_TEXT_8BIT && encoding <= KOR_TEXT_UTF32LE ? encoding : KOR_TEXT_UTF8) {}

// m_pending holds the bytes of the sequence so far, iPending their count and iNeed the full length
// given by the lead byte.
void korTextDecoder::feedUtf8(uint8_t b, std::u32string& out) {
    if (iPending > 0) {
        // The second byte has a narrower range after four lead bytes. E0 and F0 exclude longer
        // spellings of small values, ED excludes surrogates and F4 excludes values above 10FFFF,
        // so the assembled value needs no later check.
        uint8_t lo = 0x80, hi = 0xBF;
        if (iPending == 1) {
            switch (m_pending[0]) {
                case 0xE0: lo = 0xA0; break;
                case 0xED: hi = 0x9F; break;
                case 0xF0: lo = 0x90; break;
                case 0xF4: hi = 0x8F; break;
                default: break;
            }
        }
        if (b >= lo && b <= hi) {
            m_pending[iPending++] = b;
            if (iPending == iNeed) {
                // Strips the length bits from the lead byte, then appends six bits per byte: E2 82
                // AC goes 2, 82, 20AC in hexadecimal.
                uint32_t c = m_pending[0] & (iNeed == 2 ? 0x1F : iNeed == 3 ? 0x0F : 0x07);
                for (size_t i = 1; i < iNeed; ++i) c = (c << 6) | (m_pending[i] & 0x3F);
                out += static_cast<char32_t>(c);
                iPending = 0;
            }
            return;
        }
        // Broken sequence: one replacement, then this byte starts afresh.
        out += kReplacement;
        bErrors = true;
        iPending = 0;
    }
    if (b < 0x80) {
        out += static_cast<char32_t>(b);
    } else if (b >= 0xC2 && b <= 0xDF) {
        iNeed = 2;
        m_pending[iPending++] = b;
    } else if (b >= 0xE0 && b <= 0xEF) {
        iNeed = 3;
        m_pending[iPending++] = b;
    } else if (b >= 0xF0 && b <= 0xF4) {
        iNeed = 4;
        m_pending[iPending++] = b;
    } else {
        out += kReplacement;
        bErrors = true;
    }
}

// Joins surrogate pairs: D83D is held, then DE00 completes it to 10000 + F400 + 200 = 1F600
// (hexadecimal). iHighSurrogate is 0 when none is held. A high half followed by anything else
// yields one replacement, and the new unit is then treated on its own.
void korTextDecoder::unit16(char16_t u, std::u32string& out) {
    if (iHighSurrogate) {
        if (u >= 0xDC00 && u <= 0xDFFF) {
            out += static_cast<char32_t>(0x10000 + ((iHighSurrogate - 0xD800) << 10) + (u - 0xDC00));
            iHighSurrogate = 0;
            return;
        }
        out += kReplacement;
        bErrors = true;
        iHighSurrogate = 0;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
        iHighSurrogate = u;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
        out += kReplacement;
        bErrors = true;
    } else {
        out += static_cast<char32_t>(u);
    }
}

// Appends to out without clearing it, and may be called again with the next bytes. Null data is
// ignored.
void korTextDecoder::feed(const uint8_t* data, size_t size, std::u32string& out) {
    if (!data) return;
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = data[i];
        switch (iEncoding) {
            case KOR_TEXT_8BIT: out += static_cast<char32_t>(b); break;
            case KOR_TEXT_UTF8: feedUtf8(b, out); break;
            case KOR_TEXT_UTF16BE:
            case KOR_TEXT_UTF16LE:
                // Bytes are collected in pairs before the byte order is applied, so an odd-sized
                // piece leaves one byte waiting for the next call.
                m_pending[iPending++] = b;
                if (iPending == 2) {
                    iPending = 0;
                    const char16_t u = iEncoding == KOR_TEXT_UTF16BE
                                           ? static_cast<char16_t>(m_pending[0] << 8 | m_pending[1])
                                           : static_cast<char16_t>(m_pending[1] << 8 | m_pending[0]);
                    unit16(u, out);
                }
                break;
            default:
                m_pending[iPending++] = b;
                if (iPending == 4) {
                    iPending = 0;
                    uint32_t c;
                    if (iEncoding == KOR_TEXT_UTF32BE)
                        c = uint32_t(m_pending[0]) << 24 | uint32_t(m_pending[1]) << 16 | uint32_t(m_pending[2]) << 8 |
                            m_pending[3];
                    else
                        c = uint32_t(m_pending[3]) << 24 | uint32_t(m_pending[2]) << 16 | uint32_t(m_pending[1]) << 8 |
                            m_pending[0];
                    if (isScalar(c)) {
                        out += static_cast<char32_t>(c);
                    } else {
                        out += kReplacement;
                        bErrors = true;
                    }
                }
                break;
        }
    }
}

// An unfinished sequence gives one replacement, even if both a high surrogate and an odd byte are
// left over. Clearing both makes the decoder ready for new text, but the error flag stays set.
void korTextDecoder::finish(std::u32string& out) {
    if (iPending || iHighSurrogate) {
        out += kReplacement;
        bErrors = true;
    }
    iPending = 0;
    iHighSurrogate = 0;
}

// The lengths are given explicitly because the UTF-32 marks contain zero bytes, where a plain
// string would end. The UTF-16LE mark is also the start of the UTF-32LE one, so code comparing
// marks must try the longer first.
std::string_view korByteOrderMark(int32_t encoding) {
    switch (encoding) {
        case KOR_TEXT_UTF8: return std::string_view("\xEF\xBB\xBF", 3);
        case KOR_TEXT_UTF16BE: return std::string_view("\xFE\xFF", 2);
        case KOR_TEXT_UTF16LE: return std::string_view("\xFF\xFE", 2);
        case KOR_TEXT_UTF32BE: return std::string_view("\x00\x00\xFE\xFF", 4);
        case KOR_TEXT_UTF32LE: return std::string_view("\xFF\xFE\x00\x00", 4);
        default: return {};
    }
}

// Writes no byte order mark; korByteOrderMark supplies it separately. An unknown encoding gives
// UTF-8.
std::string korEncodeText(int32_t encoding, std::u32string_view text) {
    std::string out;
    auto put16 = [&](uint32_t u) {
        if (encoding == KOR_TEXT_UTF16BE) {
            out += static_cast<char>(u >> 8);
            out += static_cast<char>(u & 0xFF);
        } else {
            out += static_cast<char>(u & 0xFF);
            out += static_cast<char>(u >> 8);
        }
    };
    for (char32_t ch : text) {
        uint32_t c = static_cast<uint32_t>(ch);
        if (!isScalar(c)) c = kReplacement;
        switch (encoding) {
            // U+FFFD lies above FF as well, so an invalid value also ends up as "?" here.
            case KOR_TEXT_8BIT: out += static_cast<char>(c <= 0xFF ? c : '?'); break;
            case KOR_TEXT_UTF16BE:
            case KOR_TEXT_UTF16LE:
                // Characters above FFFF need two units: 1F600 less 10000 is F600, whose upper bits
                // give D83D and lower ten bits DE00.
                if (c >= 0x10000) {
                    put16(0xD800 + ((c - 0x10000) >> 10));
                    put16(0xDC00 + ((c - 0x10000) & 0x3FF));
                } else {
                    put16(c);
                }
                break;
            case KOR_TEXT_UTF32BE:
                for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((c >> s) & 0xFF);
                break;
            case KOR_TEXT_UTF32LE:
                for (int s = 0; s <= 24; s += 8) out += static_cast<char>((c >> s) & 0xFF);
                break;
            default: korAppendUtf8(out, c); break;
        }
    }
    return out;
}

// length counts bytes, and field must have that many. The text is cut so that one zero unit always
// remains at the end: 16 bytes hold three characters and the terminator.
void korStringToUtf32(const std::string& text, void* field, int32_t length) {
    if (!field || length <= 0) return;
    auto* f = static_cast<uint8_t*>(field);
    // Clearing first supplies the terminator and leaves no old bytes behind a shorter text. A
    // field under 8 bytes has no room for a character and stays all zero.
    std::memset(f, 0, static_cast<size_t>(length));
    if (text.empty() || length < 8) return;
    const std::u32string wide = korUtf8ToUtf32(text);
    const size_t room = static_cast<size_t>((length - 4) / 4);
    const size_t n = wide.size() < room ? wide.size() : room;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = static_cast<uint32_t>(wide[i]);
        f[4 * i] = static_cast<uint8_t>(c >> 24);
        f[4 * i + 1] = static_cast<uint8_t>(c >> 16);
        f[4 * i + 2] = static_cast<uint8_t>(c >> 8);
        f[4 * i + 3] = static_cast<uint8_t>(c);
    }
}

// Stops at the first zero unit or at the end of the field, so a full field without a terminator is
// read correctly. Bytes after the last whole unit are ignored: length 10 reads two units. Reading
// byte by byte makes the result independent of the machine's byte order and the field's alignment.
std::string korStringFromUtf32(const void* field, int32_t length) {
    std::string out;
    if (!field || length < 4) return out;
    const auto* f = static_cast<const uint8_t*>(field);
    const size_t units = static_cast<size_t>(length / 4);
    for (size_t i = 0; i < units; ++i) {
        const uint32_t c = uint32_t(f[4 * i]) << 24 | uint32_t(f[4 * i + 1]) << 16 | uint32_t(f[4 * i + 2]) << 8 |
                           f[4 * i + 3];
        if (c == 0) break;
        korAppendUtf8(out, static_cast<char32_t>(c));
    }
    return out;
}
