// Seeds of the chunk fuzz target from the factory bank as the build made it:
//
//   kor_fuzz_factory_seeds BANK KEY_FOLDER OUTPUT_FOLDER
//
// For every program of the bank its chunk in the plain form, the module
// blocks deciphered ("program_NN"): the fuzzer starts from the real
// catalogue's settings and enciphers them again, so the engine meets the
// bytes of the bank. The output folder is emptied first.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"
#include "tools/fuzzseeds/korPlainChunk.h"

namespace fs = std::filesystem;

namespace {

int fail(const std::string& text) {
    std::fprintf(stderr, "kor_fuzz_factory_seeds: %s\n", text.c_str());
    return 1;
}

bool put(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return fail("usage: kor_fuzz_factory_seeds BANK KEY_FOLDER OUTPUT_FOLDER");
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(in)), {});
    korBankHeader header{};
    std::vector<korLoadedRecord> records;
    if (korParseBankImage(image.data(), image.size(), header, &records) != korBankRead::ok || records.empty())
        return fail(std::string("no bank at ") + argv[1]);
    korRsaKeyTable keys;
    if (korLoadRsaKeyFolder(argv[2], keys) == 0) return fail(std::string("no key files in ") + argv[2]);

    const fs::path out = argv[3];
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out, ec);
    for (size_t i = 0; i < records.size(); ++i) {
        const std::vector<uint8_t>& chunk = records[i].payload;
        korPresetChunkHeader head;
        const R_RSA_PUBLIC_KEY* key =
            korReadPresetChunkHeader(chunk.data(), chunk.size(), head) == korChunkHeaderResult::ok
                ? keys.findPublic(head.keyNumber)
                : nullptr;
        const std::vector<uint8_t> plain = key ? korPlainFromChunk(chunk.data(), chunk.size(), *key) : std::vector<uint8_t>{};
        if (plain.empty()) return fail("program " + std::to_string(i) + " does not decipher");
        char name[32];
        std::snprintf(name, sizeof name, "program_%02zu", i);
        if (!put(out / name, plain))
            return fail("cannot write into " + out.string());
    }
    std::printf("%zu factory programs as fuzz seeds in %s\n", records.size(), out.c_str());
    return 0;
}
