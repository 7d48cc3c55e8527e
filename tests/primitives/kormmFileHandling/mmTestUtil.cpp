/*
 * Builds the input for file tests in memory: seeded sample data, and RIFF and Wave64 images put
 * together byte by byte. An image starts with an outer size of zero, takes its chunks in the order
 * of the calls, and gets the real size when finish() returns a patched copy. Stored sizes can be
 * chosen freely, so damaged files can be made as well as sound ones. Files on disk go into one
 * temporary folder per process, which the key table helper uses too.
 */
#include "mmTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <sys/wait.h>

#include "primitives/kormmFileHandling/kormmKeyTable.h"
#include "tests/kit/korTestFiles.h"

namespace mmtest {

namespace {
struct TempRoot {
    std::string path;
    TempRoot() {
        // mkdtemp() writes the final name over the X's, so this must be a writable array. If it
        // fails, path stays empty and the destructor removes nothing.
        char buf[] = "/tmp/kor_mmtest_XXXXXX";
        if (mkdtemp(buf)) path = buf;
    }
    ~TempRoot() {
        // With an error code remove_all() reports failure without throwing, which a destructor
        // must not do.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};
}  // namespace

std::string tempDir() {
    // Made on the first call and removed at process exit. All callers share it, so their file
    // names must differ.
    static TempRoot root;
    return root.path;
}

std::vector<uint8_t> readFile(const std::string& path) { return korReadFileBytes(path); }

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    // An empty vector still creates an empty file; its data() may be null and is not passed on.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::vector<uint8_t> noiseBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    // Keeps the top 8 of each draw's 32 bits. The generator's sequence is fixed by the C++
    // standard, so a seed gives the same bytes everywhere.
    for (auto& b : v) b = static_cast<uint8_t>(rng() >> 24);
    return v;
}

std::vector<uint8_t> sampleBytes(int tag, int bits, int frames, int channels, uint32_t seed) {
    const size_t n = static_cast<size_t>(frames) * channels;
    // Any bit pattern is a valid integer sample, so noise will do there; 12 bits take (12 + 7) / 8
    // = 2 bytes. For tag 3 random bits could form NaN or infinity, so real values from -1 to 1 are
    // drawn; bits must then be 32 or 64.
    if (tag != 3) return noiseBytes(n * ((bits + 7) / 8), seed);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    std::vector<uint8_t> v(n * (bits / 8));
    for (size_t i = 0; i < n; ++i) {
        if (bits == 32) {
            const float x = static_cast<float>(d(rng));
            std::memcpy(&v[i * 4], &x, 4);
        } else {
            const double x = d(rng);
            std::memcpy(&v[i * 8], &x, 8);
        }
    }
    return v;
}

// Low byte first, whatever the host's order: 0x1234 is stored as 34 12. Higher bits are dropped.
void put16(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 2; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void put64(std::vector<uint8_t>& v, uint64_t x) {
    for (int i = 0; i < 8; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}
void putText(std::vector<uint8_t>& v, const char* s, size_t n) { v.insert(v.end(), s, s + n); }

std::vector<uint8_t> fmtPayload(int tag, int channels, uint32_t rate, int bits) {
    std::vector<uint8_t> v;
    // Bytes per frame: 24-bit stereo gives 2 × 3 = 6, and at 48000 Hz a byte rate of 288000.
    const uint32_t align = static_cast<uint32_t>(channels * ((bits + 7) / 8));
    put16(v, static_cast<uint32_t>(tag));
    put16(v, static_cast<uint32_t>(channels));
    put32(v, rate);
    put32(v, rate * align);
    put16(v, align);
    put16(v, static_cast<uint32_t>(bits));
    return v;
}

RiffImage::RiffImage(const char* outerId, const char* form) {
    putText(bytes, outerId, 4);
    put32(bytes, 0);
    putText(bytes, form, 4);
}

RiffImage& RiffImage::chunk(const char* id, const std::vector<uint8_t>& payload) {
    return chunkWithSize(id, static_cast<uint32_t>(payload.size()), payload);
}

RiffImage& RiffImage::chunkWithSize(const char* id, uint32_t storedSize, const std::vector<uint8_t>& payload) {
    putText(bytes, id, 4);
    put32(bytes, storedSize);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    // The padding follows the real payload, not storedSize, and is not counted: 3 bytes are stored
    // as size 3 but take up 4.
    if (payload.size() & 1) bytes.push_back(0);
    return *this;
}

std::vector<uint8_t> RiffImage::finish(int64_t outerSize) const {
    std::vector<uint8_t> out = bytes;
    // A negative outerSize means the true one, which leaves out the 8 bytes of id and size field;
    // any other value is stored as given.
    const uint32_t size = outerSize < 0 ? static_cast<uint32_t>(out.size() - 8) : static_cast<uint32_t>(outerSize);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

std::vector<uint8_t> w64Guid(const char* id) {
    static const uint8_t tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
    static const uint8_t riffTail[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
    std::vector<uint8_t> g(id, id + 4);
    // Only the lower-case "riff" gets the tail of its own; the other ids share one.
    const bool riff = std::memcmp(id, "riff", 4) == 0;
    g.insert(g.end(), riff ? riffTail : tail, (riff ? riffTail : tail) + 12);
    return g;
}

W64Image::W64Image() {
    bytes = w64Guid("riff");
    put64(bytes, 0);
    const auto wave = w64Guid("wave");
    bytes.insert(bytes.end(), wave.begin(), wave.end());
}

W64Image& W64Image::chunk(const char* id, const std::vector<uint8_t>& payload) {
    // The size counts the chunk's own 16-byte id and 8-byte size field: 10 bytes of payload are
    // stored as 34 and padded to 40.
    return chunkWithSize(id, payload.size() + 24, payload);
}

W64Image& W64Image::chunkWithSize(const char* id, uint64_t storedSize, const std::vector<uint8_t>& payload) {
    const auto g = w64Guid(id);
    bytes.insert(bytes.end(), g.begin(), g.end());
    put64(bytes, storedSize);
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    while (bytes.size() % 8) bytes.push_back(0);
    return *this;
}

std::vector<uint8_t> W64Image::finish() const {
    std::vector<uint8_t> out = bytes;
    const uint64_t size = out.size();
    // The size field follows the 16-byte id and counts the whole file, header included, unlike in
    // RIFF.
    for (int i = 0; i < 8; ++i) out[16 + i] = static_cast<uint8_t>(size >> (8 * i));
    return out;
}

bool haveSox() { return run("sox --version >/dev/null 2>&1") == 0; }

int run(const std::string& command) {
    const int rc = std::system(command.c_str());
    if (rc == -1) return -1;
    // system() returns a wait status, not the exit code. A command ended by a signal gives -1,
    // like one that could not be started.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::vector<uint8_t> installTestKeyTable() {
    std::vector<uint8_t> keys(300);
    // Gives 41, 114, 187, 4 and so on. As 73 is odd, the first 256 values all differ; from entry
    // 256 on they repeat.
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<uint8_t>((i * 73 + 41) & 0xFF);
    const std::string path = tempDir() + "/test.key";
    kormmWriteKeyTable(path, keys);
    kormmSetKeyTableFile(path);
    return keys;
}

}  // namespace mmtest
