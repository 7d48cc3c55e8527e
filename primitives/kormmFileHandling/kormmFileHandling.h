// Reader and writer of RIFF/WAVE and Wave64 audio files.
//
// One object serves one load or one save: construct it on the stack with a file
// name, a kind and a create flag, ask isOpen, use it, let it go. A loader:
//
//     kormmFileHandling file(path, KORMM_KIND_RIFF, false);
//     if (!file.isOpen()) ...;
//     int channels = file.getChannelCount(), rate = file.getSampleRate();
//     int frames = 0;
//     float* samples = file.readSamples(1000000, frames, KORMM_CHUNK_DATA);
//     ...            // frames x channels interleaved floats, or null
//     delete[] samples;
//
// Files are outside input: every size is checked against the file before
// anything is allocated or read, and a bad file gives a clear log line and a
// null / 0 / false result, never a crash. A reader given kind 1 or 3 also
// reads a Wave64 file (recognised by its first 16 bytes). Nothing throws; no
// operation may be used from the audio thread.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

// File kinds (constructor's kind argument).
#define KORMM_KIND_RIFF 1    // RIFF/WAVE: 4-byte ids, 32-bit sizes, 2-byte alignment
#define KORMM_KIND_WAVE64 2  // Wave64: GUID ids, 64-bit sizes, 8-byte alignment
#define KORMM_KIND_RIFF_ALT 3  // handled exactly as KORMM_KIND_RIFF

// Format tags of the "fmt " chunk (the 16-bit field read as signed).
#define KORMM_FORMAT_PCM 1
#define KORMM_FORMAT_IEEE_FLOAT 3
#define KORMM_FORMAT_EXTENSIBLE (-2)

// Limits of what a "fmt " chunk may declare; anything outside is refused.
#define KORMM_MAX_CHANNELS 256
#define KORMM_MIN_SAMPLE_RATE 1000
#define KORMM_MAX_SAMPLE_RATE 768000

// Size of the text field of the "kore" marker chunk.
#define KORMM_KORE_TEXT_SIZE 128

// Indexes of the known chunk ids (readSamples' chunk index).
enum : int32_t {
    KORMM_CHUNK_RIFF = 0,
    KORMM_CHUNK_WAVE = 1,
    KORMM_CHUNK_FMT = 2,
    KORMM_CHUNK_FACT = 3,
    KORMM_CHUNK_DATA = 4,
    KORMM_CHUNK_CART = 5,
    KORMM_CHUNK_PSMK = 6,
    KORMM_CHUNK_MEXT = 7,
    KORMM_CHUNK_BEXT = 8,
    KORMM_CHUNK_LIST = 9,
    KORMM_CHUNK_BLANK = 10,
    KORMM_CHUNK_EDAT = 11,
    KORMM_CHUNK_EKEY = 12,
    KORMM_CHUNK_KORE = 13,
    KORMM_CHUNK_COUNT = 14,
};

// A chunk id: 4 characters (RIFF) or a 16-byte GUID (Wave64); RIFF ids use the
// first 4 bytes only.
struct kormmID {
    uint8_t bytes[16];
};

// Header of a chunk as the object holds it: the size is always a payload size
// (Wave64's stored size minus its 24-byte header).
struct MMSUBCHUNKHEADER {
    kormmID id;
    uint64_t size;
};

class kormmFile;

class kormmFileHandling {
public:
    // create false: opens for reading (and reads the "kore" marker); create
    // true: creates the file (emptying an existing one) and writes the outer
    // chunk. Reports nothing: ask isOpen.
    kormmFileHandling(const std::string& fileName, int32_t kind, bool create);
    // Closes the file; a writer's outer size is completed here.
    ~kormmFileHandling();
    kormmFileHandling(const kormmFileHandling&) = delete;
    kormmFileHandling& operator=(const kormmFileHandling&) = delete;

    // Not failed and holding an open file.
    bool isOpen() const;

    // From the "fmt " and "data" chunks; 0 when failed or not present.
    int32_t getChannelCount();
    int32_t getSampleRate();
    int64_t getFrameCount();
    // Format tag and bits per sample of "fmt " (0 until read).
    int32_t getFormatTag();
    int32_t getBitsPerSample();

    // A new array of framesRead x channels interleaved floats (frames of the
    // "data" chunk, at most maxFrames) that the caller frees with delete[]; or
    // null. Accepted: PCM of 8 (unsigned), 16, 20, 22, 24 (20 and 22 in 3-byte
    // containers) and 32 bits, IEEE float of 32 and 64 bits. Scrambled
    // ".ewav" data is unscrambled with the key table (kormmKeyTable.h).
    float* readSamples(int32_t maxFrames, int32_t& framesRead, int32_t chunkIndex);

    // Writes "fmt " (IEEE float, 32 bits, 18 bytes with an extension size of
    // 0), "fact" (the frame count) and "data" from interleaved floats; true
    // when every sample byte was written. The reader takes this form and the
    // older one with a 16-byte "fmt " and no "fact".
    bool writeFloatWave(const float* samples, int32_t frames, int32_t channels, int32_t sampleRate);
    // Writes "fmt " for (formatTag, bitsPerSample), a "kore" marker chunk when
    // marker is positive, and "data" from frames x channels little-endian
    // samples of (bitsPerSample + 7) / 8 bytes each. With a marker the data
    // bytes are scrambled with the key table's byte for it (false when the
    // table has none). True when every chunk was written completely.
    bool writeSampleWave(const void* sampleBytes, int32_t frames, int32_t channels, int32_t sampleRate,
                         int32_t formatTag, int32_t bitsPerSample, int32_t marker = 0);

    // The "kore" marker read at construction: integer (0 without a usable
    // marker) and text (empty unless the marker holds a text).
    int32_t getMarkerInteger() const { return m_iMarkerInteger; }
    const std::string& getMarkerText() const { return m_sMarkerText; }
    int32_t getKind() const { return m_iKind; }
    const std::string& getFileName() const { return m_sFileName; }

    // Chunk level. Reading: move forward to the next chunk with an id and stay
    // inside it (the file positioned at its payload); step into the next
    // chunk; leave the current one. Only chunks directly inside the outer
    // chunk are visited.
    bool findChunk(const kormmID& id);
    bool findChunkByIndex(int32_t index);
    bool enterNextChunk();
    bool leaveChunk();
    const MMSUBCHUNKHEADER& getCurrentChunkHeader() const { return m_currentChunk; }
    // Writing: a header at the (aligned) current position, payload bytes, the
    // closing pad and real size; or all three at once.
    bool writeChunkHeader(const kormmID& id, int64_t size);
    bool writeChunkData(const void* data, int64_t size);
    bool finishChunk();
    bool writeCompleteChunk(const kormmID& id, const void* data, int64_t size);

    // Pad bytes written (writer) or skipped (reader) to reach the kind's
    // alignment; 0 when aligned or on failure.
    int32_t alignFilePointer();

    // The id of a known-chunk index in this object's kind (4 characters, or
    // the Wave64 GUID); a 4-character id for any other name.
    kormmID getKnownID(int32_t index) const;
    kormmID makeID(const char fourcc[4]) const;
    // First four bytes of an id as text, "Unknown!" when the first is 0;
    // without an id, the current chunk's.
    std::string getChunkName(const kormmID* id = nullptr) const;

    int32_t getSizeofMMSUBCHUNKHEADER() const;
    int32_t getSizeofMMID() const;
    // Value of the decimal digits at the start of bytes (no sign, no blanks);
    // -1 when the digits exceed what 32 bits hold.
    static int32_t parseLeadingDigits(const uint8_t* bytes, size_t size);

private:
    bool Open(const std::string& fileName, bool readMarker);
    bool Create(const std::string& fileName);
    bool readKoreChunk(int32_t& integer, std::string& text);
    void close();
    void parseFormat();
    bool reopen();
    bool idEquals(const kormmID& a, const kormmID& b) const;
    bool writeHeaderAt(const kormmID& id, int64_t size);

    int64_t m_iFileLength = 0;
    std::string m_sFileName;
    std::unique_ptr<kormmFile> m_pFile;
    int32_t m_iKind = KORMM_KIND_RIFF;
    bool m_bWriter = false;
    int32_t m_iMarkerInteger = 0;
    std::string m_sMarkerText;
    bool m_bFailed = true;
    MMSUBCHUNKHEADER m_currentChunk{};
    int64_t m_iCurrentChunkEnd = 0;
    int64_t m_iCurrentHeaderPos = 0;
    int64_t m_iCurrentPayloadPos = 0;
    MMSUBCHUNKHEADER m_outerChunk{};
    kormmID m_formType{};
    int64_t m_iOuterEnd = 0;
    int32_t m_iChannels = 0;
    int32_t m_iSampleRate = 0;
    int64_t m_iFrameCount = 0;
    int32_t m_iBitsPerSample = 0;
    int32_t m_iFormatTag = 0;
};
