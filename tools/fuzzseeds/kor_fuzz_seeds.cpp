// Seed corpora of the fuzz targets, written by the system's own writers:
// preferences and text files (core parsers), WAV and Wave64 files (audio
// files), bank and program files (presets), program chunks (chunk reader),
// module preset blocks (module base) and valve records (valve set-up).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"
#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/korPref/korPref.h"
#include "primitives/korTextFile/korTextCodec.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "tests/kit/korTestEngine.h"

namespace fs = std::filesystem;

namespace {

// The source folder from the command line. put() builds its paths from it, so main sets it before
// any seeds are written.
std::string g_root;

// A file that cannot be opened gives an empty vector, which is how main notices a missing golden
// file.
std::vector<uint8_t> readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// Writes root/fuzz/<target>/seeds/<name>, making the folder when needed and replacing a seed of
// the same name, so a second run refreshes the corpus in place.
void put(const std::string& target, const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path dir = fs::path(g_root) / "fuzz" / target / "seeds";
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s/%s: %zu bytes\n", target.c_str(), name.c_str(), bytes.size());
}

// Puts one extra byte in front of the data, as the mmfile and modulebase seeds carry it.
std::vector<uint8_t> withByte(uint8_t first, const std::vector<uint8_t>& rest) {
    std::vector<uint8_t> out{first};
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

void coreSeeds() {
    korPref p;
    p.setInt("audio samplerate", 48000);
    p.setString("audio device out", "hw:CARD=PCH,DEV=0");
    put("core", "preferences.dat", p.saveToBytes());
    // The same four lines in both encodings, so the two seeds differ only in how their text is
    // encoded.
    for (int32_t enc : {KOR_TEXT_UTF16LE, KOR_TEXT_UTF8}) {
        korTextFile t;
        t.encoding = enc;
        t.AddLine("[options]");
        t.AddLine("qualitymode = yes");
        t.AddLine("log = true");
        t.AddLine("bank write permission from id = 64");
        const std::string b = t.encodeBytes(korLineType::dos);
        put("core", enc == KOR_TEXT_UTF8 ? "options_utf8.ini" : "options_utf16.ini", std::vector<uint8_t>(b.begin(), b.end()));
    }
}

void audioSeeds() {
    const fs::path tmp = fs::temp_directory_path() / "kor_fuzz_seed.wav";
    // 64 frames of two channels, 128 values. The sine runs over the interleaved index, so the
    // channels differ by 0.2 rad within a frame.
    std::vector<float> samples(2 * 64);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(0.5 * std::sin(0.2 * double(i)));
    std::vector<int16_t> pcm(samples.size());
    // The peak is 0.5 * 32000 = 16000, well inside the 16-bit range, so the cast cannot overflow.
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(samples[i] * 32000.0f);
    for (int kind : {KORMM_KIND_RIFF, KORMM_KIND_WAVE64}) {
        const char* ext = kind == KORMM_KIND_RIFF ? "wav" : "w64";
        {
            // The inner scope destroys the writer before readFile opens the same path. All four
            // seeds pass through this one temporary file, each replacing the one before.
            kormmFileHandling w(tmp.string(), kind, true);
            w.writeFloatWave(samples.data(), 64, 2, 44100);
        }
        put("mmfile", std::string("float.") + ext, withByte(0, readFile(tmp)));
        {
            kormmFileHandling w(tmp.string(), kind, true);
            w.writeSampleWave(pcm.data(), 64, 2, 48000, 1, 16);
        }
        put("mmfile", std::string("pcm16.") + ext, withByte(0, readFile(tmp)));
    }
    fs::remove(tmp);
}

void presetSeeds(const std::vector<uint8_t>& chunk, const std::vector<uint8_t>& bank) {
    put("chunk", "program_chunk.bin", chunk);
    put("presets", "bank_file.bank", bank);  // version 2: an even first byte, read as it is
    uint8_t name[KOR_BANK_NAME_SIZE] = {};
    korBankNameToField(name, "Seed program");
    // Wraps the same golden chunk that the chunk target gets bare, so the presets target has both
    // a bank and a single program.
    put("presets", "program_file.preset", korMakePresetFile(name, chunk.data(), static_cast<int32_t>(chunk.size())));
}

// Nine floats, 36 bytes without padding: the whole payload of SeedModule.
struct SeedRecord {
    float values[9];
};

// The smallest module that can store a preset: it has no panel, and its record goes in and out
// through the base class's helpers. getPresetSize, the copy and the apply must all speak of the
// same record, so a new field belongs in SeedRecord.
class SeedModule : public korcModuleCore<float, 0> {
public:
    SeedRecord rec{};
    explicit SeedModule(Ux_miscNativeAccess* e) : korcModuleCore<float, 0>(e) {}
    const char* getName() override { return "fuzz_module"; }
    int32_t getCategory() override { return KOR_CATEGORY_TOOLS; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t getPresetSize() override { return sizeof(SeedRecord); }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return this->copyPresetRecord(&rec); }
    int32_t OnSetPreset(const void* payload, int32_t size) override {
        return this->applyPresetRecord(&rec, sizeof rec, payload, size);
    }
};

void moduleSeeds() {
    korTestEngine engine(44100.0f);
    // Declared after the engine whose pointer it takes, so it is destroyed first.
    SeedModule m(&engine);
    // Values 0, 0.5 up to 4.0, each different, so that the fields can be told apart in the block.
    for (int i = 0; i < 9; ++i) m.rec.values[i] = 0.5f * float(i);
    m.setParameterFloat(275, -6.0f);
    // First byte: the block type in its low bits (0 type 10, 1 type 11).
    for (int32_t type : {10, 11}) {
        // The block comes back as a bare array without a length, so its size is asked for with the
        // same type.
        const int32_t n = m.getPresetBlockSize(type);
        auto block = m.getPresetBlock(type);
        put("modulebase", "block_type" + std::to_string(type),
            withByte(type == 10 ? 0 : 1, std::vector<uint8_t>(block.get(), block.get() + n)));
    }
}

// Each seed is the stored settings, then a 4-byte sample rate and 32 float samples: 4 + 32 * 4 =
// 132 bytes after the record. Two families by two ids give four files, from two_table_1 to
// one_table_15.
void valveSeeds() {
    for (int family = 0; family < 2; ++family) {
        for (int32_t id : {1, 15}) {
            korcTubeSettings s;
            if (family == 0) korcTubeSettings::setDefaults(id, &s);
            else korcTubeSettings::setDefaults35(id, &s);
            std::vector<uint8_t> bytes(korcTubeSettings::kStoredSize);
            s.writeTo(bytes.data());
            const float rate = 44100.0f;
            // The float's bytes go in as they lie in memory, so the seed has the byte order of the
            // machine that writes it.
            const uint8_t* r = reinterpret_cast<const uint8_t*>(&rate);
            bytes.insert(bytes.end(), r, r + 4);
            for (int i = 0; i < 32; ++i) {
                // 0.3 rad a sample takes the 32 samples through about one and a half cycles, so
                // both signs occur.
                const float x = static_cast<float>(std::sin(0.3 * i));
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&x);
                bytes.insert(bytes.end(), p, p + 4);
            }
            put("valve", std::string(family == 0 ? "two_table_" : "one_table_") + std::to_string(id), bytes);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kor_fuzz_seeds <source folder>\n");
        return 2;
    }
    g_root = argv[1];
    const std::vector<uint8_t> chunk = readFile(fs::path(g_root) / "tests/golden/program_chunk.bin");
    const std::vector<uint8_t> bank = readFile(fs::path(g_root) / "tests/golden/bank_file.bank");
    // Both golden files are checked before the first put, so a wrong source folder ends with 1 and
    // no seed is written. A missing argument ends with 2.
    if (chunk.empty() || bank.empty()) {
        std::fprintf(stderr, "the golden chunk and bank file of tests/golden are missing\n");
        return 1;
    }
    coreSeeds();
    audioSeeds();
    presetSeeds(chunk, bank);
    moduleSeeds();
    valveSeeds();
    return 0;
}
