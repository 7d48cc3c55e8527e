// The standalone's preferences store: typed, named entries in
// "preferences.dat" (tag "qmbpref", version 6), loaded once and saved whole.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Byte layout of one stored entry (little-endian integers, UTF-32 BE texts).
namespace korPrefLayout {
constexpr size_t kSize = 0;
constexpr size_t kKey = 4, kKeyBytes = 256;
constexpr size_t kAuxText1 = 260, kAuxText1Bytes = 256;
constexpr size_t kAuxText2 = 516, kAuxText2Bytes = 1024;
constexpr size_t kAuxValue = 1540;
constexpr size_t kType = 1544;
constexpr size_t kStorageClass = 1548;
constexpr size_t kAuxText3 = 1552, kAuxText3Bytes = 128;
constexpr size_t kValue = 1680;
constexpr size_t kMinimum = 1684;
constexpr size_t kMaximum = 1688;
constexpr size_t kTextBytes = 2048;
constexpr size_t kIntEntryBytes = 1692;
constexpr size_t kTextEntryBytes = 3728;
// Smallest record that holds the fields up to the storage class.
constexpr size_t kMinEntryBytes = 1552;
constexpr size_t kHeadBytes = 12;
constexpr int32_t kTypeInt = 1;
constexpr int32_t kTypeText = 7;
constexpr int32_t kNotStored = 6;
constexpr int32_t kVersion = 6;
static_assert(kAuxText1 == kKey + kKeyBytes && kAuxText2 == kAuxText1 + kAuxText1Bytes);
static_assert(kAuxValue == kAuxText2 + kAuxText2Bytes && kType == kAuxValue + 4);
static_assert(kStorageClass == kType + 4 && kAuxText3 == kStorageClass + 4);
static_assert(kValue == kAuxText3 + kAuxText3Bytes);
static_assert(kIntEntryBytes == kMaximum + 4 && kIntEntryBytes == 1692);
static_assert(kTextEntryBytes == kValue + kTextBytes && kTextEntryBytes == 3728);
}  // namespace korPrefLayout

// One entry: the same bytes in memory and in the file.
struct korPrefEntry {
    std::vector<uint8_t> bytes;
    int32_t type() const;
    int32_t storageClass() const;
    std::string key() const;
};

class korPref {
public:
    // With a path: stores it and loads the file.
    explicit korPref(const std::string& path = std::string());
    // Saves when a path is set.
    virtual ~korPref();
    korPref(const korPref&) = delete;
    korPref& operator=(const korPref&) = delete;

    void setFile(const std::string& path);
    // False when there is no path or no readable file. A file with another
    // tag or version keeps the entries in memory; a damaged record ends the
    // load, keeping the records before it (both are logged as warnings).
    bool load();
    // Writes the head and every stored entry; false when the file cannot be
    // written.
    bool save();

    int32_t getInt(const std::string& key, int32_t defaultValue);
    bool setInt(const std::string& key, int32_t value);
    std::string getString(const std::string& key, const std::string& defaultValue);
    bool setString(const std::string& key, const std::string& value);

    // The file's bytes as load reads them and save writes them.
    bool loadFromBytes(const uint8_t* data, size_t size);
    std::vector<uint8_t> saveToBytes();
    size_t entryCount();

private:
    korPrefEntry* find(const std::string& key, int32_t type);
    std::recursive_mutex m_lock;
    std::string m_path;
    std::vector<korPrefEntry> m_entries;
};
