// Fuzz target of the audio-file reader: any bytes, read as RIFF/WAVE and as
// Wave64, must give a clean result: no crash, no hang, and no allocation out
// of proportion to the file (checked by a malloc hook while the reader runs).
//
// The first input byte chooses how the rest is presented: as the whole file,
// or behind a valid RIFF/WAVE or Wave64 header and a "fmt " chunk built from
// the next 16 bytes, so that the search reaches the chunk and sample code fast.
#include <sanitizer/allocator_interface.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/kormmFileHandling/kormmKeyTable.h"

namespace {

int g_iFile = -1;
std::string g_sPath;
volatile size_t g_iAllocationLimit = 0;  // 0: not checking

void mallocHook(const volatile void*, size_t size) {
    if (g_iAllocationLimit != 0 && size > g_iAllocationLimit) {
        static const char msg[] = "fuzz_mmfile: allocation out of proportion to the file\n";
        (void)!write(2, msg, sizeof msg - 1);
        __builtin_trap();
    }
}
void freeHook(const volatile void*) {}

void put(std::vector<uint8_t>& v, uint64_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

const uint8_t kTail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
const uint8_t kRiffTail[12] = {0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

void guid(std::vector<uint8_t>& v, const char* id, const uint8_t* tail) {
    v.insert(v.end(), id, id + 4);
    v.insert(v.end(), tail, tail + 12);
}

std::vector<uint8_t> present(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const int mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0 || size < 16) return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> f;
    if (mode == 1) {
        f.insert(f.end(), {'R', 'I', 'F', 'F'});
        put(f, 4 + 24 + (size - 16), 4);
        f.insert(f.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0});
    } else {
        guid(f, "riff", kRiffTail);
        put(f, 40 + 40 + (size - 16), 8);
        guid(f, "wave", kTail);
        guid(f, "fmt ", kTail);
        put(f, 40, 8);
    }
    f.insert(f.end(), data, data + size);
    return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_iFile = memfd_create("fuzz_mmfile", 0);
    if (g_iFile < 0) return 0;
    g_sPath = "/proc/self/fd/" + std::to_string(g_iFile);
    // A key table, so that scrambled data is exercised too.
    const int keyFile = memfd_create("fuzz_mmfile_keys", 0);
    std::vector<uint8_t> keys(64);
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = static_cast<uint8_t>(i * 37 + 1);
    const std::vector<uint8_t> table = kormmEncodeKeyTable(keys);
    if (keyFile >= 0 && write(keyFile, table.data(), table.size()) == static_cast<ssize_t>(table.size()))
        kormmSetKeyTableFile("/proc/self/fd/" + std::to_string(keyFile));
    __sanitizer_install_malloc_and_free_hooks(mallocHook, freeHook);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_iFile < 0) return 0;
    const std::vector<uint8_t> file = present(data, size);
    if (ftruncate(g_iFile, 0) != 0) return 0;
    if (!file.empty() && pwrite(g_iFile, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) return 0;

    // Samples become floats (4 bytes per 8-bit sample at most), and the key
    // table is read whole: nothing else may be larger.
    g_iAllocationLimit = 4 * file.size() + 128 * 1024;
    for (int kind : {KORMM_KIND_RIFF, KORMM_KIND_WAVE64}) {
        kormmFileHandling f(g_sPath, kind, false);
        if (!f.isOpen()) continue;
        const int32_t channels = f.getChannelCount();
        const int32_t rate = f.getSampleRate();
        const int64_t frames = f.getFrameCount();
        int32_t n = 0;
        float* p = f.readSamples(1000000, n, KORMM_CHUNK_DATA);
        if (p) {
            // Every returned sample is readable, and the count is what the file holds.
            if (n <= 0 || n > frames || channels < 1 || rate < 1) __builtin_trap();
            volatile float sum = 0;
            for (int64_t i = 0; i < static_cast<int64_t>(n) * channels; ++i) sum = sum + p[i];
            delete[] p;
        }
        int32_t m = 0;
        delete[] f.readSamples(1000000, m, KORMM_CHUNK_KORE);
    }
    g_iAllocationLimit = 0;
    return 0;
}
