// Feeds arbitrary bytes to every reader of outside preset data: the bank image
// parser, the file-backed cache build, program read and bank rewrite, the
// program-file parser, the key-file parser and block deciphering.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korAudioPlugin/presets/korRSA.h"
#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"

namespace {

struct Scratch {
    std::string dir;
    korPresetManager* manager = nullptr;
    korRsaKeyTable keys;
    Scratch() {
        char tmpl[] = "/tmp/kor_fuzz_presets_XXXXXX";
        if (!mkdtemp(tmpl)) std::abort();
        dir = tmpl;
        std::filesystem::create_directories(dir + "/banks");
        manager = new korPresetManager(64, dir);
        korLoadRsaKeyFile(KOR_FUZZ_TEST_KEY, keys);
    }
    ~Scratch() {
        delete manager;
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t inputSize) {
    static Scratch s;

    // An odd first byte puts a valid bank header in front of the rest, so that
    // the record readers are reached at once.
    std::vector<uint8_t> bytes;
    if (inputSize && (input[0] & 1)) {
        bytes.assign(KOR_BANK_HEADER_SIZE, 0);
        bytes[0] = KOR_BANK_VERSION;
        bytes.insert(bytes.end(), input + 1, input + inputSize);
    } else {
        bytes.assign(input, input + inputSize);
    }
    const uint8_t* data = bytes.data();
    const size_t size = bytes.size();

    korBankHeader header;
    std::vector<korLoadedRecord> records;
    korParseBankImage(data, size, header, &records);
    for (const auto& r : records) (void)korBankNameFromField(r.head.name);

    korBankRecord head;
    std::vector<uint8_t> chunk;
    if (korParsePresetFile(data, size, head, chunk) == korPresetFileRead::ok) (void)korBankNameFromField(head.name);

    korRsaKeyTable table;
    korParseRsaKeyFile(data, size, table);

    // The same bytes as bank 64 on disk.
    const std::string path = s.dir + "/banks/64.bank";
    writeBytes(path, data, size);
    if (inputSize % 4 == 0) {
        s.manager->buildCache();
    } else {
        korBankHeader h;
        std::vector<korLoadedRecord> all;
        s.manager->readBank(path, h, &all);
    }
    for (const auto& e : s.manager->getCachedPresetNames(64)) {
        std::vector<uint8_t> content;
        s.manager->getPresetContent(64, e.presetId, content, nullptr);
    }
    (void)s.manager->getPresetIDNextPrev(64, size ? data[0] % 130 : 0, size & 1);
    if (inputSize > 1 && input[1] == 'S') s.manager->savePresetToBank("", 64, "fuzz", -1, data, static_cast<int32_t>(size));

    if (const R_RSA_PUBLIC_KEY* pub = s.keys.findPublic(7)) {
        korRSA rsa;
        rsa.setPublicKey(pub);
        int32_t outSize = 0;
        delete[] rsa.publicDecryptBlocks(data, static_cast<int32_t>(size), &outSize);
    }
    return 0;
}
