// Helpers of the audio-file tests: temporary folders, whole-file I/O, hand-built
// RIFF/WAVE and Wave64 images, and the sox command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace mmtest {

// A fresh folder under the system's temporary folder, removed at exit.
std::string tempDir();
std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

// Deterministic pseudo-random bytes.
std::vector<uint8_t> noiseBytes(size_t n, uint32_t seed);
// Sample bytes of a format (tag, bits): random integers, or floats/doubles in
// [-1, 1] for IEEE float, frames x channels samples.
std::vector<uint8_t> sampleBytes(int tag, int bits, int frames, int channels, uint32_t seed);

// Appends little-endian fields.
void put16(std::vector<uint8_t>& v, uint32_t x);
void put32(std::vector<uint8_t>& v, uint32_t x);
void put64(std::vector<uint8_t>& v, uint64_t x);
void putText(std::vector<uint8_t>& v, const char* s, size_t n);

// The 16 bytes of a "fmt " payload.
std::vector<uint8_t> fmtPayload(int tag, int channels, uint32_t rate, int bits);

// Builds a RIFF/WAVE image chunk by chunk; outer size = length - 8 unless set.
struct RiffImage {
    std::vector<uint8_t> bytes;
    explicit RiffImage(const char* outerId = "RIFF", const char* form = "WAVE");
    RiffImage& chunk(const char* id, const std::vector<uint8_t>& payload);
    RiffImage& chunkWithSize(const char* id, uint32_t storedSize, const std::vector<uint8_t>& payload);
    std::vector<uint8_t> finish(int64_t outerSize = -1) const;
};

// The Wave64 GUID of a four-character id.
std::vector<uint8_t> w64Guid(const char* id);
struct W64Image {
    std::vector<uint8_t> bytes;
    W64Image();
    W64Image& chunk(const char* id, const std::vector<uint8_t>& payload);
    W64Image& chunkWithSize(const char* id, uint64_t storedSize, const std::vector<uint8_t>& payload);
    std::vector<uint8_t> finish() const;
};

bool haveSox();
// Runs a shell command; its exit code.
int run(const std::string& command);

// A key table for scrambled files written to the temporary folder and made the
// setting; returns the table.
std::vector<uint8_t> installTestKeyTable();

}  // namespace mmtest
