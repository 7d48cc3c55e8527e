/*
 * Gives the preset tests a scratch folder, whole-file reading and writing, repeatable random bytes
 * and RSA keys made by the openssl command line tool. For a key, run() starts the tool, its text
 * dump is split into named hex numbers, and each number is set right-aligned into a fixed-width
 * field of the key structure. Failures of the tool come back as return values, while a folder or
 * file that cannot be created throws.
 */
#include "presetTestUtil.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cctype>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include "tests/kit/korTestFiles.h"

namespace kortest {

// mkdtemp writes the chosen name over the six X characters, so it needs a writable copy that ends
// in a zero byte.
ScratchDir::ScratchDir() {
    std::string base = std::filesystem::temp_directory_path().string() + "/kor_presets_XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    m_path = buf.data();
}

ScratchDir::~ScratchDir() {
    // With an error code remove_all does not throw for a file it cannot delete, which would end
    // the program from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::vector<uint8_t> readFile(const std::string& path) { return korReadFileBytes(path); }

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write " + path);
    // An empty vector may have a null data pointer, so nothing is written; the file is still
    // created, or cut to zero length.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Returns the exit code, or -1 if the command could not be started or was ended by a signal. Error
// output is dropped, and out is filled even when the command fails.
int run(const std::string& command, std::string* out) {
    std::FILE* p = popen((command + " 2>/dev/null").c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    const int rc = pclose(p);
    if (out) *out = text;
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool haveOpenssl() {
    // The tool is started once per process and the answer kept.
    static const bool have = run("openssl version") == 0;
    return have;
}

namespace {

// Big-endian bytes of a hex text, right-aligned in width bytes.
bool hexToField(std::string hex, uint8_t* field, size_t width) {
    // Two digits make a byte, so an odd count gets a zero in front: "10001" becomes 01 00 01.
    if (hex.size() % 2) hex = "0" + hex;
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    while (!bytes.empty() && bytes.front() == 0) bytes.erase(bytes.begin());
    // Checked after leading zeros are removed: openssl puts a 00 before a number whose top bit is
    // set, so a 1024-bit modulus is dumped as 129 bytes and still fits in 128.
    if (bytes.size() > width) return false;
    std::memset(field, 0, width);
    // For 01 00 01 in a field of 128 the bytes land at offsets 125 to 127.
    std::memcpy(field + width - bytes.size(), bytes.data(), bytes.size());
    return true;
}

}  // namespace

bool opensslKey(int bits, const std::string& pemPath, R_RSA_PRIVATE_KEY& key) {
    if (run("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:" + std::to_string(bits) + " -out " + pemPath) != 0)
        return false;
    std::string text;
    if (run("openssl rsa -in " + pemPath + " -text -noout", &text) != 0) return false;
    // "name:" then indented lines of hex pairs, or "name: 65537 (0x10001)".
    std::map<std::string, std::string> hex;
    std::istringstream in(text);
    std::string line, current;
    // A name must start at the first column, so the indented hex lines do not match. The second
    // pattern takes 10001 from "65537 (0x10001)".
    const std::regex head(R"(^(\w+):\s*(.*)$)"), dec(R"(^\d+\s*\(0x([0-9a-fA-F]+)\)$)");
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, head)) {
            current = m[1];
            std::smatch d;
            const std::string rest = m[2];
            if (std::regex_match(rest, d, dec)) {
                hex[current] = d[1];
                current.clear();
            }
            continue;
        }
        if (!current.empty()) {
            for (char c : line)
                if (std::isxdigit(static_cast<unsigned char>(c))) hex[current] += c;
        }
    }
    std::memset(&key, 0, sizeof key);
    key.bits = static_cast<uint16_t>(bits);
    // Whole-size numbers have 128 bytes and the prime-related ones 64, so a key of more than 1024
    // bits gives false.
    return hexToField(hex["modulus"], key.modulus, 128) && hexToField(hex["publicExponent"], key.publicExponent, 128) &&
           hexToField(hex["privateExponent"], key.exponent, 128) && hexToField(hex["prime1"], key.prime[0], 64) &&
           hexToField(hex["prime2"], key.prime[1], 64) && hexToField(hex["exponent1"], key.primeExponent[0], 64) &&
           hexToField(hex["exponent2"], key.primeExponent[1], 64) && hexToField(hex["coefficient"], key.coefficient, 64);
}

R_RSA_PUBLIC_KEY publicOf(const R_RSA_PRIVATE_KEY& key) {
    R_RSA_PUBLIC_KEY pub;
    pub.bits = key.bits;
    std::memcpy(pub.modulus, key.modulus, sizeof pub.modulus);
    std::memcpy(pub.exponent, key.publicExponent, sizeof pub.exponent);
    return pub;
}

std::string testKeyPath() {
    const char* src = std::getenv("KESTRUNE_SOURCE_DIR");
    return std::string(src ? src : ".") + "/tests/primitives/korAudioPlugin/presets/data/test_key_7.key";
}

// The same seed gives the same bytes everywhere, as the standard fixes this generator's output.
std::vector<uint8_t> randomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint8_t> out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

}  // namespace kortest
