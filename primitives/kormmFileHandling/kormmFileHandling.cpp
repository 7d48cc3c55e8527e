/*
 * Reads and writes RIFF/WAVE and Wave64 audio files as a flat run of chunks inside one outer
 * chunk. A reader checks the outer header in Open and then walks forward with enterNextChunk;
 * going back means reopening, so parseFormat, readKoreChunk and readSamples call reopen before
 * they search. A writer starts in Create, appends one chunk at a time under a header that
 * finishChunk corrects, and gets its outer size in close, so the file is complete only after that.
 * m_iKind selects header size, id width and padding, and m_bFailed marks a file that cannot be
 * used.
 */
#include "primitives/kormmFileHandling/kormmFileHandling.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "primitives/kormmFileHandling/korDitherSamples.h"
#include "primitives/kormmFileHandling/kormmKeyTable.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"

// The binary file under the object (the system's korFile): open for reading,
// or created (emptied) for reading and writing; 64-bit positions and counts.
class kormmFile {
public:
    // Mode 0 opens for reading. A failed open shows through isOpen(); the other methods then
    // return 0 or -1 without touching the file.
    kormmFile(const std::string& name, bool bWrite)
        : m_file(name, bWrite ? kWriteCode : static_cast<int32_t>(0)) {}
    // Not copyable, so that one object owns the open file and its position.
    kormmFile(const kormmFile&) = delete;
    kormmFile& operator=(const kormmFile&) = delete;

    bool isOpen() const { return m_file.IsOpened(); }
    // Bytes read, 0 on an error.
    int64_t read(void* buffer, int64_t count) {
        if (!isOpen() || count <= 0) return 0;
        uint8_t* p = static_cast<uint8_t*>(buffer);
        int64_t iDone = 0;
        while (iDone < count) {
            // The system's read takes a 32-bit count, so a larger request goes in steps of at most
            // 1 GiB: 2.5 GiB takes two full steps and a half one.
            const int32_t iStep = static_cast<int32_t>(std::min<int64_t>(count - iDone, 1 << 30));
            const int32_t iGot = m_file.Read(p + iDone, iStep);
            // The end of the file or an error ends the loop; what was read before it still counts,
            // so callers compare the result with the count they wanted.
            if (iGot <= 0) break;
            iDone += iGot;
        }
        return iDone;
    }
    int64_t write(const void* buffer, int64_t count) {
        if (!isOpen() || count <= 0) return 0;
        return static_cast<int64_t>(m_file.Write(buffer, static_cast<size_t>(count)));
    }
    // New position, -1 on failure.
    int64_t seek(int64_t position) {
        if (!isOpen() || position < 0) return -1;
        return m_file.Seek(position, korFile::SeekFrom::start);
    }
    int64_t seekCurrent(int64_t delta) {
        if (!isOpen()) return -1;
        return m_file.Seek(delta, korFile::SeekFrom::current);
    }
    int64_t tell() const { return isOpen() ? m_file.Tell() : -1; }
    int64_t length() const {
        if (!isOpen()) return 0;
        const int64_t iLength = m_file.Length();
        // A length that cannot be determined counts as 0, so sizes computed from it start from a
        // non-negative number.
        return iLength < 0 ? 0 : iLength;
    }

private:
    // The system's file-mode code that creates or empties a file and keeps it
    // open for reading and writing.
    static constexpr int32_t kWriteCode = 5;
    korFile m_file;
};

namespace {

// Known chunk ids in file order; the Wave64 GUID of each is its four
// characters followed by kGuidTail (kRiffGuidTail for the outer chunk).
const char kKnownIds[KORMM_CHUNK_COUNT][5] = {"RIFF", "WAVE", "fmt ", "fact", "data", "cart", "PSMK",
                                              "MEXT", "bext", "LIST", "    ", "edat", "ekey", "kore"};
const uint8_t kGuidTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
// Held whole, since its last twelve bytes differ from kGuidTail; makeID and getKnownID therefore
// treat the outer chunk separately, and Open recognises a Wave64 file by all 16 bytes.
const uint8_t kRiffGuid[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11,
                               0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

// Bytes of "fmt " that parseFormat reads; an extension after them is skipped when the walk moves
// to the next chunk.
constexpr int32_t kFmtSize = 16;
// The float form's "fmt ": the common 16 bytes and a zero extension size.
constexpr int32_t kFloatFmtSize = 18;

// Turns 64-bit numbers into text so that the log calls can print them with %s. The longest value,
// with its sign, takes 20 characters and fits the buffer.
std::string decimal(int64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%" PRId64, v);
    return buf;
}

// The unsigned parameter matters: std::isalnum is undefined for negative values, which a plain
// char above 0x7F could give.
bool isIdByte(uint8_t c) { return c == ' ' || std::isalnum(c); }

// Container bytes of one sample of a "fmt " bit depth: 20 and 22 bits take 3.
int32_t containerBytes(int32_t bits) { return (bits + 7) / 8; }

}  // namespace

// Reports no result: after an unknown kind or a failed open or creation the object exists, but
// isOpen() is false. The name is kept because every reopen() needs it.
kormmFileHandling::kormmFileHandling(const std::string& fileName, int32_t kind, bool create)
    : m_sFileName(fileName), m_iKind(kind), m_bWriter(create) {
    if (kind != KORMM_KIND_RIFF && kind != KORMM_KIND_WAVE64 && kind != KORMM_KIND_RIFF_ALT) {
        KOR_LOG(KOR_LOG_ERROR, "Unknown file kind %d for %s", kind, fileName.c_str());
        return;
    }
    if (create)
        Create(fileName);
    else
        Open(fileName, true);
}

// A written file that was not closed explicitly gets its final outer size here.
kormmFileHandling::~kormmFileHandling() { close(); }

// Wave64 has a 16-byte GUID and a 64-bit size, RIFF a 4-character id and a 32-bit size.
int32_t kormmFileHandling::getSizeofMMSUBCHUNKHEADER() const { return m_iKind == KORMM_KIND_WAVE64 ? 24 : 8; }
int32_t kormmFileHandling::getSizeofMMID() const { return m_iKind == KORMM_KIND_WAVE64 ? 16 : 4; }

// Builds an id from any four characters; no terminator is needed. For RIFF the bytes after the
// fourth stay zero. For Wave64 "RIFF" and "WAVE" are recognised in either case and take their
// lower-case forms, while other ids keep the case given and get the common tail.
kormmID kormmFileHandling::makeID(const char fourcc[4]) const {
    kormmID id{};
    std::memcpy(id.bytes, fourcc, 4);
    if (m_iKind == KORMM_KIND_WAVE64) {
        char upper[4];
        for (int i = 0; i < 4; ++i) upper[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(fourcc[i])));
        if (std::memcmp(upper, "RIFF", 4) == 0) {
            std::memcpy(id.bytes, kRiffGuid, 16);
        } else {
            if (std::memcmp(upper, "WAVE", 4) == 0) std::memcpy(id.bytes, "wave", 4);
            std::memcpy(id.bytes + 4, kGuidTail, 12);
        }
    }
    return id;
}

// An index outside the table gives an all-zero id, which getChunkName shows as "Unknown!".
kormmID kormmFileHandling::getKnownID(int32_t index) const {
    if (index < 0 || index >= KORMM_CHUNK_COUNT) return kormmID{};
    kormmID id{};
    std::memcpy(id.bytes, kKnownIds[index], 4);
    if (m_iKind == KORMM_KIND_WAVE64) {
        if (index == KORMM_CHUNK_RIFF) {
            std::memcpy(id.bytes, kRiffGuid, 16);
        } else {
            if (index == KORMM_CHUNK_WAVE) std::memcpy(id.bytes, "wave", 4);
            std::memcpy(id.bytes + 4, kGuidTail, 12);
        }
    }
    return id;
}

// A null id means the current chunk. Only the first four bytes are shown, with '?' for unprintable
// ones, so the tail of a Wave64 GUID stays out of the log.
std::string kormmFileHandling::getChunkName(const kormmID* id) const {
    const kormmID& which = id ? *id : m_currentChunk.id;
    if (which.bytes[0] == 0) return "Unknown!";
    std::string s;
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = which.bytes[i];
        s += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return s;
}

// Stops at the first byte that is not a digit, so "12ab" gives 12 and a field without leading
// digits gives 0. A number above the int32 range, such as 2147483648, gives -1; the check inside
// the loop keeps the 64-bit sum from overflowing, however many digits follow.
int32_t kormmFileHandling::parseLeadingDigits(const uint8_t* bytes, size_t size) {
    int64_t v = 0;
    for (size_t i = 0; i < size && bytes[i] >= '0' && bytes[i] <= '9'; ++i) {
        v = v * 10 + (bytes[i] - '0');
        if (v > std::numeric_limits<int32_t>::max()) return -1;
    }
    return static_cast<int32_t>(v);
}

// Letter case is ignored in the four name characters only, so "DATA" finds "data". For Wave64 the
// twelve tail bytes must still match exactly.
bool kormmFileHandling::idEquals(const kormmID& a, const kormmID& b) const {
    const size_t n = static_cast<size_t>(getSizeofMMID());
    if (std::memcmp(a.bytes, b.bytes, n) == 0) return true;
    kormmID ua = a, ub = b;
    for (int i = 0; i < 4; ++i) {
        ua.bytes[i] = static_cast<uint8_t>(std::toupper(ua.bytes[i]));
        ub.bytes[i] = static_cast<uint8_t>(std::toupper(ub.bytes[i]));
    }
    return std::memcmp(ua.bytes, ub.bytes, n) == 0;
}

bool kormmFileHandling::isOpen() const { return !m_bFailed && m_pFile && m_pFile->isOpen(); }

// ---------------------------------------------------------------------------
// Opening and closing

bool kormmFileHandling::Open(const std::string& fileName, bool readMarker) {
    // Set first, so that each early return below leaves the object marked as failed; it is cleared
    // once the outer header has been accepted.
    m_bFailed = true;
    m_pFile = std::make_unique<kormmFile>(fileName, false);
    if (!m_pFile->isOpen()) {
        korFile::checkReadable(fileName);
        KOR_LOG(KOR_LOG_ERROR, "Could not open file %s", fileName.c_str());
        m_pFile.reset();
        return false;
    }
    // A Wave64 file handed over as RIFF/WAVE is read as what it is.
    if (m_iKind != KORMM_KIND_WAVE64) {
        uint8_t head[16];
        if (m_pFile->read(head, 16) == 16 && std::memcmp(head, kRiffGuid, 16) == 0) {
            KOR_LOG(KOR_LOG_STATUS, "File %s is a Wave64 file", fileName.c_str());
            // The changed kind stays for later reopens. It has to be settled before the header and
            // id sizes are taken below, since both depend on it.
            m_iKind = KORMM_KIND_WAVE64;
        }
        // The probe moved the position, and the header is read again from the start.
        m_pFile->seek(0);
    }
    const int32_t iHeader = getSizeofMMSUBCHUNKHEADER();
    const int32_t iIdSize = getSizeofMMID();
    uint8_t header[24];
    if (m_pFile->read(header, iHeader) != iHeader) {
        KOR_LOG(KOR_LOG_ERROR, "kormmFileHandling::Open iReadBytes != getSizeofMMSUBCHUNKHEADER()");
        return false;
    }
    m_outerChunk = MMSUBCHUNKHEADER{};
    std::memcpy(m_outerChunk.id.bytes, header, iIdSize);
    if (m_iKind == KORMM_KIND_WAVE64) {
        const uint64_t iStored = korGetLE<uint64_t>(header + 16);
        // Wave64 sizes count their own 24-byte header, while the sizes kept in memory cover the
        // payload only: a stored 40 becomes 16. A stored value below 24 would wrap around to a
        // huge unsigned number in the subtraction.
        if (iStored < 24) {
            KOR_LOG(KOR_LOG_ERROR, "Invalid chunk length");
            return false;
        }
        m_outerChunk.size = iStored - 24;
    } else {
        m_outerChunk.size = korGetLE<uint32_t>(header + 4);
    }
    if (!idEquals(m_outerChunk.id, getKnownID(KORMM_CHUNK_RIFF))) {
        KOR_LOG(KOR_LOG_WARNING, "File %s is not a riff file...", fileName.c_str());
        return false;
    }
    m_currentChunk = MMSUBCHUNKHEADER{};
    m_iCurrentChunkEnd = m_iCurrentHeaderPos = m_iCurrentPayloadPos = 0;
    m_formType = kormmID{};
    if (m_pFile->read(m_formType.bytes, iIdSize) != iIdSize) {
        KOR_LOG(KOR_LOG_ERROR, "kormmFileHandling::Open iReadBytes != getSizeofMMID()");
        return false;
    }
    m_iFileLength = m_pFile->length();
    // The outer size is compared with what is left instead of being added, so
    // that no stored size can overflow a position.
    const uint64_t iLeft = static_cast<uint64_t>(m_iFileLength - iHeader);
    if (m_outerChunk.size > iLeft) {
        KOR_LOG(KOR_LOG_WARNING,
                "Riff chunk is 'bigger' than total size of file. File is definitly corrupt! Patching internal "
                "data to match");
        // In a 1000-byte RIFF file that claims 2000 bytes the size becomes 992, and the outer end
        // falls on byte 1000, the end of the file.
        m_outerChunk.size = iLeft;
    }
    // First position after the outer chunk; enterNextChunk stops there, even if the file goes on.
    m_iOuterEnd = iHeader + static_cast<int64_t>(m_outerChunk.size);
    m_bFailed = false;
    // Replaces m_pFile by reopening the file twice. Those reopens pass false for readMarker, which
    // keeps Open and readKoreChunk from calling each other without end.
    if (readMarker) readKoreChunk(m_iMarkerInteger, m_sMarkerText);
    // Tested again because the last reopen inside readKoreChunk may have failed.
    return !m_bFailed;
}

// Serves as the rewind of the reader: the position is again just after the form type, no chunk is
// current, and a failure left by an earlier chunk walk is cleared if the outer header is still
// accepted. The marker read at construction is kept.
bool kormmFileHandling::reopen() {
    close();
    return Open(m_sFileName, false);
}

// May be called repeatedly; without an open file it only resets the current chunk.
void kormmFileHandling::close() {
    if (m_bWriter && m_pFile && m_pFile->isOpen()) {
        const int64_t iLength = m_pFile->length();
        // The outer chunk spans the whole file, so its size follows from the file length. For 1040
        // bytes a RIFF header stores 1032; a Wave64 header stores 1040, since writeHeaderAt adds
        // the 24 header bytes back.
        const int64_t iSize = iLength - getSizeofMMSUBCHUNKHEADER();
        if (m_pFile->seek(0) == 0) writeHeaderAt(getKnownID(KORMM_CHUNK_RIFF), iSize);
    }
    m_pFile.reset();
    m_currentChunk = MMSUBCHUNKHEADER{};
}

// Returns whether the chunk exists, whatever it holds. A field with a positive number sets only
// the integer; otherwise the text up to the first zero byte is returned, next to an integer of 0,
// or -1 for a number too large.
bool kormmFileHandling::readKoreChunk(int32_t& integer, std::string& text) {
    integer = 0;
    text.clear();
    // The search goes forward only, so it has to start at the first chunk.
    if (!reopen()) return false;
    bool bFound = false;
    if (findChunkByIndex(KORMM_CHUNK_KORE)) {
        // Only the text field matters; a larger payload is not read.
        uint8_t field[KORMM_KORE_TEXT_SIZE];
        const int64_t iWant = static_cast<int64_t>(std::min<uint64_t>(m_currentChunk.size, sizeof field));
        const int64_t iGot = m_pFile->read(field, iWant);
        integer = parseLeadingDigits(field, static_cast<size_t>(iGot));
        if (integer <= 0) {
            const uint8_t* pEnd = static_cast<const uint8_t*>(std::memchr(field, 0, static_cast<size_t>(iGot)));
            const size_t n = pEnd ? static_cast<size_t>(pEnd - field) : static_cast<size_t>(iGot);
            text.assign(reinterpret_cast<const char*>(field), n);
        }
        KOR_LOG(KOR_LOG_STATUS, "The file is using kor data encoding: Integer = %d, String = %s", integer,
                text.c_str());
        bFound = true;
    } else {
        KOR_LOG(KOR_LOG_STATUS, "The file is not using kor data encoding");
    }
    // Puts the reader back at the first chunk. This also clears a failure met while walking, so a
    // damaged chunk found during this search does not by itself make the file unusable.
    reopen();
    return bFound;
}

// ---------------------------------------------------------------------------
// Chunk navigation

int32_t kormmFileHandling::alignFilePointer() {
    // Moves to the next 2-byte (RIFF) or 8-byte (Wave64) boundary and returns the number of bytes
    // passed, 0 if there were none. A writer fills the gap with zeros, a reader jumps over it.
    if (!m_pFile) return 0;
    const int64_t iAlign = m_iKind == KORMM_KIND_WAVE64 ? 8 : 2;
    const int64_t iPos = m_pFile->tell();
    if (iPos < 0) return 0;
    const int64_t iRem = iPos % iAlign;
    if (iRem == 0) return 0;
    // From position 45 a RIFF file needs 1 byte, and a Wave64 file 3, as 45 % 8 is 5.
    const int32_t iPad = static_cast<int32_t>(iAlign - iRem);
    if (m_bWriter) {
        static const uint8_t zeros[8] = {};
        const int64_t iWritten = m_pFile->write(zeros, iPad);
        if (iWritten != iPad) {
            KOR_LOG(KOR_LOG_ERROR, "Could not pad with zeroes, rewinding...");
            // Takes back a partial pad, so that the position is again where it was before the
            // call.
            m_pFile->seekCurrent(-iWritten);
            return 0;
        }
        return iPad;
    }
    KOR_LOG(KOR_LOG_WARNING, "File pointer is not aligned. Jumping forward %d bytes", iPad);
    m_pFile->seekCurrent(iPad);
    return iPad;
}

bool kormmFileHandling::leaveChunk() {
    if (m_bFailed || !m_pFile) return false;
    // Without a current chunk, as right after Open, the position already stands where the next
    // header is expected.
    if (m_currentChunk.id.bytes[0] == 0 && m_currentChunk.size == 0) return true;
    // Seeks from the recorded end, so it does not matter how much of the payload was read.
    if (m_pFile->seek(m_iCurrentChunkEnd) != m_iCurrentChunkEnd) {
        KOR_LOG(KOR_LOG_ERROR, "Could not seek to end of chunk");
        m_bFailed = true;
    }
    m_currentChunk = MMSUBCHUNKHEADER{};
    return !m_bFailed;
}

// Steps to the chunk after the current one and leaves the position at its payload. False with
// m_bFailed unset means that the chunks have run out or a header was cut short; an invalid size or
// id sets m_bFailed as well, and then the walk cannot go on until a reopen.
bool kormmFileHandling::enterNextChunk() {
    if (!leaveChunk()) return false;
    if (m_bFailed) return false;
    // Chunk sizes leave out the padding, so the next header may begin a few bytes after the
    // recorded end.
    alignFilePointer();
    const int64_t iPos = m_pFile->tell();
    // The normal end of the walk, not a failure.
    if (iPos < 0 || iPos >= m_iOuterEnd) {
        KOR_LOG(KOR_LOG_STATUS, "Reached end of parent chunk");
        if (iPos >= 0 && iPos < m_iFileLength)
            KOR_LOG(KOR_LOG_STATUS, "We have NOT reached the end of FILE so there lies data unread");
        else
            KOR_LOG(KOR_LOG_STATUS, "We have read all data in the file");
        return false;
    }
    m_currentChunk = MMSUBCHUNKHEADER{};
    const int32_t iHeader = getSizeofMMSUBCHUNKHEADER();
    const int32_t iIdSize = getSizeofMMID();
    uint8_t header[24];
    if (m_pFile->read(header, iHeader) != iHeader) {
        KOR_LOG(KOR_LOG_ERROR, "Could not enter chunk. May have reached end of file");
        return false;
    }
    kormmID id{};
    std::memcpy(id.bytes, header, iIdSize);
    uint64_t iSize;
    if (m_iKind == KORMM_KIND_WAVE64) {
        const uint64_t iStored = korGetLE<uint64_t>(header + 16);
        if (iStored < 24) {
            m_bFailed = true;
            KOR_LOG(KOR_LOG_ERROR, "Invalid chunk length");
            return false;
        }
        iSize = iStored - 24;
    } else {
        iSize = korGetLE<uint32_t>(header + 4);
    }
    // An id has to consist of letters, digits and spaces. Other bytes suggest that the position is
    // not at a real header, and the size read with them would lead the walk astray.
    for (int i = 0; i < 4; ++i) {
        if (!isIdByte(id.bytes[i])) {
            m_bFailed = true;
            KOR_LOG(KOR_LOG_ERROR, "Invalid chunk id");
            return false;
        }
    }
    const int64_t iPayload = iPos + iHeader;
    // A chunk never reaches past its parent (which never reaches past the
    // file): a truncated chunk is cut to what the file holds.
    const uint64_t iLeft = iPayload < m_iOuterEnd ? static_cast<uint64_t>(m_iOuterEnd - iPayload) : 0;
    if (iSize > iLeft) {
        KOR_LOG(KOR_LOG_WARNING, "Chunk \"%s\" is bigger than the rest of the file (%s of %s bytes). Cutting it to match",
                getChunkName(&id).c_str(), decimal(static_cast<int64_t>(std::min<uint64_t>(iSize, INT64_MAX))).c_str(),
                decimal(static_cast<int64_t>(iLeft)).c_str());
        // With 1000 bytes left, a chunk that claims 5000 is taken as 1000 bytes long, so a
        // recording that was cut off can still be read up to its end.
        iSize = iLeft;
    }
    // The fields are set together after all checks, so a rejected header does not become the
    // current chunk.
    m_currentChunk.id = id;
    m_currentChunk.size = iSize;
    m_iCurrentPayloadPos = iPayload;
    m_iCurrentHeaderPos = iPos;
    m_iCurrentChunkEnd = iPayload + static_cast<int64_t>(iSize);
    return true;
}

// Begins with the chunk after the current one and does not rewind: an earlier chunk is found only
// after reopen(). On success the position is at the first payload byte.
bool kormmFileHandling::findChunk(const kormmID& id) {
    KOR_LOG(KOR_LOG_VERBOSE, "Trying to find chunk \"%s\"", getChunkName(&id).c_str());
    while (enterNextChunk()) {
        if (idEquals(m_currentChunk.id, id)) {
            KOR_LOG(KOR_LOG_STATUS, "Chunk found!");
            return true;
        }
    }
    KOR_LOG(KOR_LOG_WARNING, "Chunk not found...");
    return false;
}

bool kormmFileHandling::findChunkByIndex(int32_t index) {
    if (index < 0 || index >= KORMM_CHUNK_COUNT) {
        KOR_LOG(KOR_LOG_ERROR, "Unknown chunk index %d", index);
        return false;
    }
    return findChunk(getKnownID(index));
}

// ---------------------------------------------------------------------------
// Format and samples

void kormmFileHandling::parseFormat() {
    if (m_bFailed || m_bWriter) return;
    // Results are kept once all three are non-zero, so repeated getter calls do not read the file
    // again. A file with no frames is parsed anew on each call.
    if (m_iChannels != 0 && m_iSampleRate != 0 && m_iFrameCount != 0) return;
    m_iChannels = m_iSampleRate = 0;
    m_iFrameCount = 0;
    if (!reopen()) return;
    if (!findChunkByIndex(KORMM_CHUNK_FMT)) return;
    uint8_t fmt[kFmtSize];
    if (m_currentChunk.size < static_cast<uint64_t>(kFmtSize) || m_pFile->read(fmt, kFmtSize) != kFmtSize) {
        KOR_LOG(KOR_LOG_ERROR, "The \"fmt \" chunk of %s is too short (%s bytes)", m_sFileName.c_str(),
                decimal(static_cast<int64_t>(m_currentChunk.size)).c_str());
        m_bFailed = true;
        return;
    }
    // The order of these calls is the layout of the chunk: tag 2 bytes, channels 2, rate 4, six
    // skipped bytes, bits 2, together 16.
    korByteReader r(fmt, sizeof fmt);
    const int32_t iTag = r.get<int16_t>();
    // Read as signed, so a stored 0xFFFF becomes -1 and is refused by the range check below.
    const int32_t iChannels = r.get<int16_t>();
    const uint32_t iRate = r.get<uint32_t>();
    r.skip(4 + 2);  // byte rate and block align are not used
    const int32_t iBits = r.get<int16_t>();
    m_iFormatTag = iTag;
    m_iBitsPerSample = iBits;
    // A file is outside input: counts that no audio file holds are refused
    // here, so that nothing below divides by them or sizes a buffer from them.
    if (iChannels < 1 || iChannels > KORMM_MAX_CHANNELS) {
        KOR_LOG(KOR_LOG_ERROR, "The file %s declares %d channels (1 to %d are accepted)", m_sFileName.c_str(),
                iChannels, KORMM_MAX_CHANNELS);
        m_bFailed = true;
        return;
    }
    if (iRate < KORMM_MIN_SAMPLE_RATE || iRate > KORMM_MAX_SAMPLE_RATE) {
        KOR_LOG(KOR_LOG_ERROR, "The file %s declares a sample rate of %u Hz (%d to %d are accepted)",
                m_sFileName.c_str(), iRate, KORMM_MIN_SAMPLE_RATE, KORMM_MAX_SAMPLE_RATE);
        m_bFailed = true;
        return;
    }
    if (iBits < 1 || iBits > 64) {
        KOR_LOG(KOR_LOG_ERROR, "The file %s declares %d bits per sample (1 to 64 are accepted)", m_sFileName.c_str(),
                iBits);
        m_bFailed = true;
        return;
    }
    m_iChannels = iChannels;
    m_iSampleRate = static_cast<int32_t>(iRate);
    // The search goes on from "fmt ", so the samples must come after it. If the walk simply ends
    // without "data", channels and rate stay valid and the frame count stays 0.
    if (!findChunkByIndex(KORMM_CHUNK_DATA)) return;
    // Whole frames only: 605 bytes of 24-bit stereo are 605 / (3 * 2) = 100 frames, and the last 5
    // bytes are not counted. The range checks above keep the divisor from being zero.
    m_iFrameCount = static_cast<int64_t>(m_currentChunk.size /
                                         (static_cast<uint64_t>(containerBytes(iBits)) * static_cast<uint64_t>(iChannels)));
}

// The getters parse on demand. The flag is tested again after parsing, since parseFormat may have
// set it.
int32_t kormmFileHandling::getChannelCount() {
    if (m_bFailed) return 0;
    parseFormat();
    return m_bFailed ? 0 : m_iChannels;
}

int32_t kormmFileHandling::getSampleRate() {
    if (m_bFailed) return 0;
    parseFormat();
    return m_bFailed ? 0 : m_iSampleRate;
}

int64_t kormmFileHandling::getFrameCount() {
    if (m_bFailed) return 0;
    parseFormat();
    return m_bFailed ? 0 : m_iFrameCount;
}

int32_t kormmFileHandling::getFormatTag() {
    if (m_bFailed) return 0;
    parseFormat();
    return m_iFormatTag;
}

int32_t kormmFileHandling::getBitsPerSample() {
    if (m_bFailed) return 0;
    parseFormat();
    return m_iBitsPerSample;
}

// Reads from the first frame on every call, at most maxFrames frames, as interleaved floats. The
// caller owns the array and frees it with delete[]. On null framesRead is 0; a file without frames
// and a maxFrames below 1 also give null.
float* kormmFileHandling::readSamples(int32_t maxFrames, int32_t& framesRead, int32_t chunkIndex) {
    framesRead = 0;
    if (m_bFailed || m_bWriter) return nullptr;
    parseFormat();
    if (m_bFailed || m_iFrameCount == 0 || maxFrames <= 0) return nullptr;
    if (!reopen()) return nullptr;
    if (!findChunkByIndex(chunkIndex)) {
        KOR_LOG(KOR_LOG_ERROR, "Could not find chunk");
        return nullptr;
    }
    // 0 is no sample format code and stands for a combination of tag and bit depth that is not
    // handled, such as 12-bit PCM.
    korSampleFormat iFormat = 0;
    if (m_iFormatTag == KORMM_FORMAT_PCM) {
        switch (m_iBitsPerSample) {
            case 8: iFormat = KOR_SAMPLE_UINT8; break;
            case 16: iFormat = KOR_SAMPLE_INT16; break;
            case 20: iFormat = KOR_SAMPLE_INT20; break;
            case 22: iFormat = KOR_SAMPLE_INT22; break;
            case 24: iFormat = KOR_SAMPLE_INT24; break;
            case 32: iFormat = KOR_SAMPLE_INT32; break;
            default: break;
        }
    } else if (m_iFormatTag == KORMM_FORMAT_IEEE_FLOAT) {
        if (m_iBitsPerSample == 32) iFormat = KOR_SAMPLE_FLOAT32;
        if (m_iBitsPerSample == 64) iFormat = KOR_SAMPLE_FLOAT64;
    }
    if (iFormat == 0) {
        KOR_LOG(KOR_LOG_ERROR, "Wrong m_iFormatTag, %d, %d bps", m_iFormatTag, m_iBitsPerSample);
        return nullptr;
    }
    const int64_t n = std::min<int64_t>(m_iFrameCount, maxFrames);
    // Bytes per sample are the container's (3 for 20 and 22 bits), so that the
    // converter never reads a byte that was not read from the file.
    const int64_t iFrameBytes = static_cast<int64_t>(korDitherSamples::bytesPerSample(iFormat)) * m_iChannels;
    // For 1000 frames of 20-bit stereo this is 3 * 2 * 1000 = 6000 bytes.
    const int64_t iByteCount = iFrameBytes * n;
    // The chunk looked for may be smaller than "data": never read past it.
    if (static_cast<uint64_t>(iByteCount) > m_currentChunk.size) {
        KOR_LOG(KOR_LOG_ERROR, "Read %s of %s bytes of data", decimal(static_cast<int64_t>(m_currentChunk.size)).c_str(),
                decimal(iByteCount).c_str());
        return nullptr;
    }
    // These sizes follow from the file, so running out of memory is logged and answered with null
    // instead of an exception.
    std::unique_ptr<uint8_t[]> raw(new (std::nothrow) uint8_t[static_cast<size_t>(iByteCount)]);
    std::unique_ptr<float[]> result(new (std::nothrow) float[static_cast<size_t>(n * m_iChannels)]);
    if (!raw || !result) {
        KOR_LOG(KOR_LOG_ERROR, "Out of memory reading %s bytes of %s", decimal(iByteCount).c_str(),
                m_sFileName.c_str());
        return nullptr;
    }
    const int64_t iRead = m_pFile->read(raw.get(), iByteCount);
    if (iRead != iByteCount) {
        KOR_LOG(KOR_LOG_ERROR, "Read %s of %s bytes of data", decimal(iRead).c_str(), decimal(iByteCount).c_str());
        return nullptr;
    }
    // 0 means plain samples. Any other value needs a key, including the -1 of a number too large;
    // without one the call fails rather than returning scrambled audio.
    if (m_iMarkerInteger != 0) {
        uint8_t key = 0;
        if (!kormmKeyForMarker(m_iMarkerInteger, key)) {
            KOR_LOG(KOR_LOG_ERROR, "No key for the kor data encoding %d of %s", m_iMarkerInteger,
                    m_sFileName.c_str());
            return nullptr;
        }
        // The key applies to the bytes as stored, so it has to be undone before the conversion to
        // float. XOR is its own inverse: with a key of 0x0F, 0x12 is stored as 0x1D and comes back
        // as 0x12.
        for (int64_t i = 0; i < iByteCount; ++i) raw[i] ^= key;
    }
    korDitherSamples converter(iFormat, KOR_SAMPLE_FLOAT32);
    // The cast keeps the value, because n is no larger than maxFrames, which is an int32.
    if (!converter.convert(raw.get(), result.get(), static_cast<int32_t>(n), m_iChannels)) {
        KOR_LOG(KOR_LOG_ERROR, "Could not convert the samples of %s", m_sFileName.c_str());
        return nullptr;
    }
    framesRead = static_cast<int32_t>(n);
    return result.release();
}

// ---------------------------------------------------------------------------
// Writing

bool kormmFileHandling::Create(const std::string& fileName) {
    m_iMarkerInteger = 0;
    m_sMarkerText.clear();
    // Stays set until the outer header and form type are written, so a creation that stops halfway
    // leaves isOpen() false.
    m_bFailed = true;
    KOR_LOG(KOR_LOG_VERBOSE, "Creating file %s", fileName.c_str());
    m_pFile = std::make_unique<kormmFile>(fileName, true);
    if (!m_pFile->isOpen()) {
        KOR_LOG(KOR_LOG_ERROR, "Could not create %s", fileName.c_str());
        m_pFile.reset();
        return false;
    }
    const kormmID wave = getKnownID(KORMM_CHUNK_WAVE);
    // The form type is written as the payload of the outer chunk, which makes the file 12 bytes
    // long for RIFF and 40 for Wave64. The size stored now covers only that; close() replaces it.
    if (!writeCompleteChunk(getKnownID(KORMM_CHUNK_RIFF), wave.bytes, getSizeofMMID())) {
        m_pFile.reset();
        return false;
    }
    m_bFailed = false;
    return true;
}

// Writes at the current position and takes the payload size without the header. A RIFF size has to
// fit 32 bits; a larger one is refused before anything is written.
bool kormmFileHandling::writeHeaderAt(const kormmID& id, int64_t size) {
    uint8_t header[24] = {};
    const int32_t iHeader = getSizeofMMSUBCHUNKHEADER();
    if (m_iKind == KORMM_KIND_WAVE64) {
        std::memcpy(header, id.bytes, 16);
        korPutLE<uint64_t>(header + 16, static_cast<uint64_t>(size) + 24);
    } else {
        if (size < 0 || size > static_cast<int64_t>(UINT32_MAX)) {
            KOR_LOG(KOR_LOG_ERROR, "Chunk \"%s\" is too big for a RIFF file (%s bytes)", getChunkName(&id).c_str(),
                    decimal(size).c_str());
            return false;
        }
        std::memcpy(header, id.bytes, 4);
        korPutLE<uint32_t>(header + 4, static_cast<uint32_t>(size));
    }
    const int64_t iWritten = m_pFile->write(header, iHeader);
    if (iWritten != iHeader) {
        // Goes back over a partial header, so that the position is the same as before the attempt.
        m_pFile->seekCurrent(-iWritten);
        return false;
    }
    return true;
}

bool kormmFileHandling::writeChunkHeader(const kormmID& id, int64_t size) {
    if (!m_pFile) {
        m_bFailed = true;
        return false;
    }
    // Has to come before the position is noted, since finishChunk returns to exactly that byte to
    // write the header again.
    alignFilePointer();
    const int64_t iPos = m_pFile->tell();
    if (!writeHeaderAt(id, size)) return false;
    // One chunk is tracked at a time, so chunks cannot be nested through these fields; the outer
    // size is therefore taken from the file length in close().
    m_iCurrentHeaderPos = iPos;
    m_iCurrentPayloadPos = m_pFile->tell();
    m_currentChunk.id = id;
    m_currentChunk.size = static_cast<uint64_t>(size);
    return true;
}

// An empty payload counts as success. After a short write the position goes back to where the data
// began.
bool kormmFileHandling::writeChunkData(const void* data, int64_t size) {
    if (!m_pFile) return false;
    if (size <= 0) return true;
    const int64_t iWritten = m_pFile->write(data, size);
    if (iWritten != size) {
        m_pFile->seekCurrent(-iWritten);
        return false;
    }
    return true;
}

bool kormmFileHandling::finishChunk() {
    if (!m_pFile) return true;
    // Measured before padding, so that the stored size covers the payload alone. Five bytes in a
    // RIFF file are stored as size 5, followed by one zero byte, and the next header starts six
    // bytes after the payload began.
    const int64_t iSize = m_pFile->tell() - m_iCurrentPayloadPos;
    alignFilePointer();
    const int64_t iEnd = m_pFile->tell();
    m_pFile->seek(m_iCurrentHeaderPos);
    // The header position is already aligned, so the alignment inside this call adds nothing. It
    // also sets the payload position again to the same value.
    writeChunkHeader(m_currentChunk.id, iSize);
    // Without this the next chunk would overwrite the payload of this one.
    m_pFile->seek(iEnd);
    KOR_LOG(KOR_LOG_VERBOSE, "Done with chunk \"%s\" (%s bytes)", getChunkName().c_str(), decimal(iSize).c_str());
    return true;
}

bool kormmFileHandling::writeCompleteChunk(const kormmID& id, const void* data, int64_t size) {
    KOR_LOG(KOR_LOG_VERBOSE, "Writing complete chunk \"%s\" (%s bytes)", getChunkName(&id).c_str(),
            decimal(size).c_str());
    if (!writeChunkHeader(id, size)) return false;
    const bool bData = writeChunkData(data, size);
    // Runs even if the data could not be written: the position is then back at the start of the
    // payload, and the header is corrected to size 0 instead of claiming bytes that are not there.
    finishChunk();
    return bData;
}

bool kormmFileHandling::writeFloatWave(const float* samples, int32_t frames, int32_t channels, int32_t sampleRate) {
    if (!m_pFile || !m_pFile->isOpen()) return false;
    if (frames < 0 || channels < 1 || channels > KORMM_MAX_CHANNELS || sampleRate < 1 ||
        (frames > 0 && !samples))
        return false;
    // The format of a non-PCM file as common readers expect it: the size
    // of its (empty) extension after the 16 common bytes, and a "fact"
    // chunk with the frame count.
    uint8_t fmt[kFloatFmtSize];
    korPutLE<uint16_t>(fmt + 0, KORMM_FORMAT_IEEE_FLOAT);
    korPutLE<uint16_t>(fmt + 2, static_cast<uint16_t>(channels));
    korPutLE<uint32_t>(fmt + 4, static_cast<uint32_t>(sampleRate));
    // Bytes per second: 48000 Hz stereo gives 48000 * 2 * 4 = 384000. The block align below is the
    // size of one frame, here 8.
    korPutLE<uint32_t>(fmt + 8, static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(channels) * 4u);
    korPutLE<uint16_t>(fmt + 12, static_cast<uint16_t>(channels * 4));
    korPutLE<uint16_t>(fmt + 14, 32);
    korPutLE<uint16_t>(fmt + 16, 0);
    writeCompleteChunk(getKnownID(KORMM_CHUNK_FMT), fmt, kFloatFmtSize);
    uint8_t fact[4];
    korPutLE<uint32_t>(fact, static_cast<uint32_t>(frames));
    writeCompleteChunk(getKnownID(KORMM_CHUNK_FACT), fact, sizeof fact);
    // Widened before multiplying, since frames times channels times 4 can exceed 32 bits.
    const int64_t iBytes = static_cast<int64_t>(frames) * channels * 4;
    writeChunkHeader(getKnownID(KORMM_CHUNK_DATA), iBytes);
    // Little-endian floats as they lie in memory.
    const int64_t iWritten = iBytes > 0 ? m_pFile->write(samples, iBytes) : 0;
    // Takes the size from the file position, so after a short write the header states what was
    // really written.
    finishChunk();
    return iWritten == iBytes;
}

bool kormmFileHandling::writeSampleWave(const void* sampleBytes, int32_t frames, int32_t channels,
                                        int32_t sampleRate, int32_t formatTag, int32_t bitsPerSample,
                                        int32_t marker) {
    // Stores the samples without converting them: sampleBytes must hold frames * channels
    // containers, interleaved and already in the byte order of the file. A marker above 0
    // scrambles the data and adds the chunk that readKoreChunk looks for; 0 or less writes them
    // plain.
    if (!m_pFile || !m_pFile->isOpen()) return false;
    if (frames < 0 || channels < 1 || channels > KORMM_MAX_CHANNELS || sampleRate < 1 || bitsPerSample < 1 ||
        bitsPerSample > 64 || (frames > 0 && !sampleBytes))
        return false;
    // 20-bit samples take 3 bytes each, so a stereo frame is 6 bytes, while the header still
    // states 20 bits.
    const int32_t iContainer = containerBytes(bitsPerSample);
    const int32_t iBlockAlign = iContainer * channels;
    uint8_t fmt[kFmtSize];
    korPutLE<uint16_t>(fmt + 0, static_cast<uint16_t>(formatTag));
    korPutLE<uint16_t>(fmt + 2, static_cast<uint16_t>(channels));
    korPutLE<uint32_t>(fmt + 4, static_cast<uint32_t>(sampleRate));
    korPutLE<uint32_t>(fmt + 8, static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(iBlockAlign));
    korPutLE<uint16_t>(fmt + 12, static_cast<uint16_t>(iBlockAlign));
    korPutLE<uint16_t>(fmt + 14, static_cast<uint16_t>(bitsPerSample));
    bool bOk = writeCompleteChunk(getKnownID(KORMM_CHUNK_FMT), fmt, kFmtSize);
    const int64_t iBytes = static_cast<int64_t>(frames) * iBlockAlign;
    if (marker > 0) {
        uint8_t key = 0;
        // Checked before the marker and the data are written, so no samples go out under a marker
        // that has no key.
        if (!kormmKeyForMarker(marker, key)) return false;
        // Zero-filled and written at its full size; the zero after the digits is where
        // parseLeadingDigits stops on reading.
        char text[KORMM_KORE_TEXT_SIZE] = {};
        std::snprintf(text, sizeof text, "%d", marker);
        // The write stands before bOk in the expression, so it is carried out even if an earlier
        // chunk failed, while the failure is still reported.
        bOk = writeCompleteChunk(getKnownID(KORMM_CHUNK_KORE), text, sizeof text) && bOk;
        // Works on a copy, because the caller's samples must stay unchanged.
        std::vector<uint8_t> scrambled(static_cast<const uint8_t*>(sampleBytes),
                                       static_cast<const uint8_t*>(sampleBytes) + iBytes);
        for (uint8_t& b : scrambled) b ^= key;
        bOk = writeCompleteChunk(getKnownID(KORMM_CHUNK_DATA), scrambled.data(), iBytes) && bOk;
    } else {
        bOk = writeCompleteChunk(getKnownID(KORMM_CHUNK_DATA), sampleBytes, iBytes) && bOk;
    }
    return bOk;
}
