#include "primitives/korAudioPlugin/presets/korRSAKeyFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "primitives/korAudioPlugin/presets/korBigNum.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

constexpr size_t kMaxKeyFile = KOR_KEY_FILE_HEAD + sizeof(R_RSA_PRIVATE_KEY);

template <typename Key>
void recordFromBytes(Key& key, const uint8_t* p) {
    key.bits = korGetLE<uint16_t>(p);
    std::memcpy(reinterpret_cast<uint8_t*>(&key) + 2, p + 2, sizeof(Key) - 2);
}

template <typename Key>
void recordToBytes(uint8_t* p, const Key& key) {
    korPutLE<uint16_t>(p, key.bits);
    std::memcpy(p + 2, reinterpret_cast<const uint8_t*>(&key) + 2, sizeof(Key) - 2);
}

void putHead(std::vector<uint8_t>& out, int32_t number, int32_t kind) {
    std::memcpy(out.data(), "KRSA", 4);
    korPutLE<int32_t>(out.data() + 4, 1);
    korPutLE<int32_t>(out.data() + 8, number);
    korPutLE<int32_t>(out.data() + 12, kind);
}

}  // namespace

const R_RSA_PUBLIC_KEY* korRsaKeyTable::findPublic(int32_t number) const {
    for (const auto& e : publicKeys)
        if (e.first == number) return &e.second;
    return nullptr;
}

const R_RSA_PRIVATE_KEY* korRsaKeyTable::findPrivate(int32_t number) const {
    for (const auto& e : privateKeys)
        if (e.first == number) return &e.second;
    return nullptr;
}

void korRsaKeyTable::clear() {
    for (auto& e : privateKeys) bigWipe(&e.second, sizeof e.second);
    privateKeys.clear();
    publicKeys.clear();
}

korRsaKeyTable::~korRsaKeyTable() { clear(); }

std::string korDefaultKeyFolder(const std::string& installFolder) { return installFolder + "/keys"; }

std::string korDefaultKeyFolder() { return korAssetPath("keys"); }

bool korParseRsaKeyFile(const uint8_t* data, size_t size, korRsaKeyTable& table) {
    if (!data || size < static_cast<size_t>(KOR_KEY_FILE_HEAD) || std::memcmp(data, "KRSA", 4) != 0) return false;
    korByteReader r(data + 4, size - 4);
    const int32_t version = r.get<int32_t>();
    const int32_t number = r.get<int32_t>();
    const int32_t kind = r.get<int32_t>();
    if (version != 1) return false;
    const uint8_t* body = data + KOR_KEY_FILE_HEAD;
    const size_t bodySize = size - KOR_KEY_FILE_HEAD;
    if (kind == KOR_KEY_KIND_PUBLIC && bodySize == sizeof(R_RSA_PUBLIC_KEY)) {
        R_RSA_PUBLIC_KEY key;
        recordFromBytes(key, body);
        if (korRsaModulusLen(key) <= 11) return false;
        table.publicKeys.emplace_back(number, key);
        return true;
    }
    if (kind == KOR_KEY_KIND_PRIVATE && bodySize == sizeof(R_RSA_PRIVATE_KEY)) {
        R_RSA_PRIVATE_KEY key;
        recordFromBytes(key, body);
        if (korRsaModulusLen(key) <= 11) {
            bigWipe(&key, sizeof key);
            return false;
        }
        R_RSA_PUBLIC_KEY pub;
        pub.bits = key.bits;
        std::memcpy(pub.modulus, key.modulus, sizeof pub.modulus);
        std::memcpy(pub.exponent, key.publicExponent, sizeof pub.exponent);
        table.privateKeys.emplace_back(number, key);
        table.publicKeys.emplace_back(number, pub);
        bigWipe(&key, sizeof key);
        return true;
    }
    return false;
}

bool korLoadRsaKeyFile(const std::string& path, korRsaKeyTable& table) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        KOR_LOG(KOR_LOG_ERROR, "Cannot open key file %s", path.c_str());
        return false;
    }
    uint8_t buf[kMaxKeyFile + 1];
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    std::fclose(f);
    const bool ok = got <= kMaxKeyFile && korParseRsaKeyFile(buf, got, table);
    bigWipe(buf, sizeof buf);
    if (!ok) KOR_LOG(KOR_LOG_ERROR, "Key file %s is not valid", path.c_str());
    return ok;
}

int32_t korLoadRsaKeyFolder(const std::string& folder, korRsaKeyTable& table) {
    std::error_code ec;
    std::vector<std::string> files;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".key" && it->is_regular_file(ec)) files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    int32_t loaded = 0;
    for (const auto& f : files)
        if (korLoadRsaKeyFile(f, table)) ++loaded;
    KOR_LOG(KOR_LOG_STATUS, "Loaded %d key files from %s", loaded, folder.c_str());
    return loaded;
}

int32_t korLoadConfiguredKeys(const std::string& keyFolderOption, korRsaKeyTable& table) {
    return korLoadRsaKeyFolder(keyFolderOption.empty() ? korDefaultKeyFolder() : keyFolderOption, table);
}

std::vector<uint8_t> korMakeRsaKeyFile(int32_t number, const R_RSA_PRIVATE_KEY& key) {
    std::vector<uint8_t> out(KOR_KEY_FILE_HEAD + sizeof key);
    putHead(out, number, KOR_KEY_KIND_PRIVATE);
    recordToBytes(out.data() + KOR_KEY_FILE_HEAD, key);
    return out;
}

std::vector<uint8_t> korMakeRsaKeyFile(int32_t number, const R_RSA_PUBLIC_KEY& key) {
    std::vector<uint8_t> out(KOR_KEY_FILE_HEAD + sizeof key);
    putHead(out, number, KOR_KEY_KIND_PUBLIC);
    recordToBytes(out.data() + KOR_KEY_FILE_HEAD, key);
    return out;
}
