#include "primitives/kormmFileHandling/kormmKeyTable.h"

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

std::mutex& settingLock() {
    static std::mutex m;
    return m;
}

std::string& settingPath() {
    static std::string s;
    return s;
}

// Below the installation folder the program found at start-up, else the one
// the environment names.
std::string defaultPath() {
    std::string dir = korInstallFolder();
    if (dir.empty()) {
        const char* pDir = std::getenv("KESTRUNE_INSTALL_DIR");
        if (pDir) dir = pDir;
    }
    if (dir.empty()) return std::string();
    return korJoinPath(dir, KORMM_KEY_TABLE_NAME);
}

}  // namespace

void kormmSetKeyTableFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(settingLock());
    settingPath() = path;
}

std::string kormmGetKeyTableFile() {
    {
        std::lock_guard<std::mutex> lock(settingLock());
        if (!settingPath().empty()) return settingPath();
    }
    return defaultPath();
}

bool kormmLoadKeyTable(std::vector<uint8_t>& keys, std::string& error) {
    keys.clear();
    const std::string path = kormmGetKeyTableFile();
    if (path.empty()) {
        error = "no key table file is set and no installation folder is known";
        return false;
    }
    korFile f(path, korFile::Mode::read);
    if (!f.IsOpened()) {
        error = "the key table file " + path + " can't be opened";
        return false;
    }
    // Never read more than the largest valid table.
    const int64_t iMax = KORMM_KEY_TABLE_HEADER_SIZE + KORMM_KEY_TABLE_MAX_ENTRIES;
    const int64_t iLength = f.Length();
    if (iLength < KORMM_KEY_TABLE_HEADER_SIZE + 1 || iLength > iMax) {
        error = "the key table file " + path + " has a wrong size";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(iLength));
    if (f.Read(bytes.data(), static_cast<int32_t>(iLength)) != static_cast<int32_t>(iLength)) {
        error = "the key table file " + path + " can't be read";
        return false;
    }
    korByteReader r(bytes.data(), bytes.size());
    char magic[4];
    r.bytes(magic, 4);
    const uint32_t iVersion = r.get<uint32_t>();
    const uint32_t iCount = r.get<uint32_t>();
    if (!r.ok() || std::memcmp(magic, KORMM_KEY_TABLE_MAGIC, 4) != 0 || iVersion != KORMM_KEY_TABLE_VERSION) {
        error = "the key table file " + path + " is not a key table";
        return false;
    }
    if (iCount < 1 || iCount > KORMM_KEY_TABLE_MAX_ENTRIES || r.remaining() != iCount) {
        error = "the key table file " + path + " is damaged";
        return false;
    }
    keys.assign(r.current(), r.current() + iCount);
    return true;
}

bool kormmKeyForMarker(int32_t marker, uint8_t& key) {
    key = 0;
    std::vector<uint8_t> keys;
    std::string error;
    if (!kormmLoadKeyTable(keys, error)) {
        KOR_LOG(KOR_LOG_ERROR, "Scrambled file data can't be read: %s", error.c_str());
        return false;
    }
    if (marker < 1 || static_cast<size_t>(marker) > keys.size()) {
        KOR_LOG(KOR_LOG_ERROR, "The key table has no entry for the kor data encoding %d", marker);
        return false;
    }
    key = keys[static_cast<size_t>(marker) - 1];
    return true;
}

std::vector<uint8_t> kormmEncodeKeyTable(const std::vector<uint8_t>& keys) {
    std::vector<uint8_t> out(KORMM_KEY_TABLE_HEADER_SIZE + keys.size());
    std::memcpy(out.data(), KORMM_KEY_TABLE_MAGIC, 4);
    korPutLE<uint32_t>(out.data() + 4, KORMM_KEY_TABLE_VERSION);
    korPutLE<uint32_t>(out.data() + 8, static_cast<uint32_t>(keys.size()));
    if (!keys.empty()) std::memcpy(out.data() + KORMM_KEY_TABLE_HEADER_SIZE, keys.data(), keys.size());
    return out;
}

bool kormmWriteKeyTable(const std::string& path, const std::vector<uint8_t>& keys) {
    if (keys.empty() || keys.size() > KORMM_KEY_TABLE_MAX_ENTRIES) return false;
    const std::vector<uint8_t> bytes = kormmEncodeKeyTable(keys);
    korFile f(path, korFile::Mode::write);
    if (!f.IsOpened()) return false;
    const bool bOk = f.Write(bytes.data(), bytes.size()) == bytes.size();
    return f.Close() && bOk;
}
