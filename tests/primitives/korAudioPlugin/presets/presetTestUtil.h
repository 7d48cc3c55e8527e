// Shared helpers of the preset and enciphering tests: scratch folders, files,
// the openssl command-line tool and key records made from its keys.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/presets/korRSA.h"

namespace kortest {

// A fresh folder under the temp folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

std::vector<uint8_t> readFile(const std::string& path);
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);

bool haveOpenssl();
// Runs a shell command; returns its exit code, stdout in out.
int run(const std::string& command, std::string* out = nullptr);

// Generates an RSA key of that many bits with openssl into pemPath and fills
// the record from it; false when openssl fails.
bool opensslKey(int bits, const std::string& pemPath, R_RSA_PRIVATE_KEY& key);
R_RSA_PUBLIC_KEY publicOf(const R_RSA_PRIVATE_KEY& key);

// The key file kept with the tests (key number 7).
std::string testKeyPath();

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed);

}  // namespace kortest
