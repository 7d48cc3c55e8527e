/*
 * Keeps named integer and text settings as raw byte records and turns them into a file image and
 * back. Getters and setters look a record up by key and type and work on its fields in place, so
 * saving only joins the records behind a 12-byte head. The constructor loads when given a path and
 * the destructor saves when one is set; a setter changes memory alone. The lock is recursive
 * because load and save call the byte conversions while holding it.
 */
#include "primitives/korPref/korPref.h"

#include <cstring>

#include "primitives/korTextFile/korTextCodec.h"
#include "primitives/sessionlog/korBytes.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"

using namespace korPrefLayout;

namespace {
const char kTag[8] = {'q', 'm', 'b', 'p', 'r', 'e', 'f', 0};

// The upper limit is tested last, so it wins if a record's minimum lies above its maximum. With
// limits 0 and 127, 200 becomes 127 and -5 becomes 0.
int32_t clampValue(const korPrefEntry& e, int32_t v) {
    const int32_t lo = korGetLE<int32_t>(&e.bytes[kMinimum]);
    const int32_t hi = korGetLE<int32_t>(&e.bytes[kMaximum]);
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

// The zeroed buffer leaves a new integer record with the limits 0 and 0, so the caller must set
// real ones before clamping. Storage class 1 differs from kNotStored, so the record is saved.
korPrefEntry newEntry(const std::string& key, int32_t type, size_t size) {
    korPrefEntry e;
    e.bytes.assign(size, 0);
    korPutLE<int32_t>(&e.bytes[kSize], static_cast<int32_t>(size));
    korStringToUtf32(key, &e.bytes[kKey], kKeyBytes);
    korStringToUtf32("", &e.bytes[kAuxText1], kAuxText1Bytes);
    korStringToUtf32("", &e.bytes[kAuxText2], kAuxText2Bytes);
    korPutLE<int32_t>(&e.bytes[kAuxValue], 0);
    korPutLE<int32_t>(&e.bytes[kType], type);
    korPutLE<int32_t>(&e.bytes[kStorageClass], 1);
    korStringToUtf32("", &e.bytes[kAuxText3], kAuxText3Bytes);
    return e;
}
}  // namespace

int32_t korPrefEntry::type() const { return korGetLE<int32_t>(&bytes[kType]); }
int32_t korPrefEntry::storageClass() const { return korGetLE<int32_t>(&bytes[kStorageClass]); }
std::string korPrefEntry::key() const { return korStringFromUtf32(&bytes[kKey], kKeyBytes); }

korPref::korPref(const std::string& path) {
    if (!path.empty()) {
        setFile(path);
        load();
    }
}

korPref::~korPref() {
    if (!m_path.empty()) save();
}

void korPref::setFile(const std::string& path) { m_path = path; }

// The caller must hold the lock, and the pointer is good only until m_entries grows or is cleared.
// A key found under another type is logged and the search goes on; setInt on a key held as text
// therefore adds a second record beside it.
korPrefEntry* korPref::find(const std::string& key, int32_t type) {
    for (auto& e : m_entries) {
        if (e.key() != key) continue;
        if (e.type() == type) return &e;
        KOR_LOG(KOR_LOG_ERROR, "Requested preference had wrong type");
    }
    return nullptr;
}

int32_t korPref::getInt(const std::string& key, int32_t defaultValue) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const korPrefEntry* e = find(key, kTypeInt);
    if (!e) return defaultValue;
    // Clamped on reading too, because loading does not check a value against its limits.
    return clampValue(*e, korGetLE<int32_t>(&e->bytes[kValue]));
}

bool korPref::setInt(const std::string& key, int32_t value) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    korPrefEntry* e = find(key, kTypeInt);
    if (!e) {
        m_entries.push_back(newEntry(key, kTypeInt, kIntEntryBytes));
        e = &m_entries.back();
        // The full range goes in before the value: with the zeroed limits clampValue would return
        // 0 whatever was passed.
        korPutLE<int32_t>(&e->bytes[kMinimum], INT32_MIN);
        korPutLE<int32_t>(&e->bytes[kMaximum], INT32_MAX);
    }
    korPutLE<int32_t>(&e->bytes[kValue], clampValue(*e, value));
    return true;
}

std::string korPref::getString(const std::string& key, const std::string& defaultValue) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    const korPrefEntry* e = find(key, kTypeText);
    if (!e) return defaultValue;
    return korStringFromUtf32(&e->bytes[kValue], kTextBytes);
}

bool korPref::setString(const std::string& key, const std::string& value) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    korPrefEntry* e = find(key, kTypeText);
    if (!e) {
        // No limits are set here: the text starts at offset 1680 and runs over the places of the
        // minimum and maximum.
        m_entries.push_back(newEntry(key, kTypeText, kTextEntryBytes));
        e = &m_entries.back();
    }
    korStringToUtf32(value, &e->bytes[kValue], kTextBytes);
    return true;
}

size_t korPref::entryCount() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    return m_entries.size();
}

std::vector<uint8_t> korPref::saveToBytes() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    // One integer and one text entry make 12 + 1692 + 3728 = 5432 bytes.
    std::vector<uint8_t> out(kHeadBytes);
    std::memcpy(out.data(), kTag, sizeof kTag);
    korPutLE<int32_t>(&out[8], kVersion);
    for (const auto& e : m_entries)
        if (e.storageClass() != kNotStored) out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    return out;
}

bool korPref::loadFromBytes(const uint8_t* data, size_t size) {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    korByteReader r(data, size);
    char tag[8];
    r.bytes(tag, sizeof tag);
    const int32_t version = r.get<int32_t>();
    // Checked before m_entries is cleared, so a refused file leaves the current entries alone. The
    // length of exactly 7 also demands the tag's closing zero.
    if (!r.ok() || strnlen(tag, sizeof tag) != 7 || std::memcmp(tag, kTag, 7) != 0 || version != kVersion) {
        KOR_LOG(KOR_LOG_WARNING, "Preferences file wrong version");
        return false;
    }
    m_entries.clear();
    while (r.remaining() >= 4) {
        const size_t at = r.position();
        // The size is read without moving the reader, because it belongs to the record and is
        // copied with it below.
        const int32_t recordSize = korGetLE<int32_t>(r.current());
        const char* damage = nullptr;
        // The comparison is signed, so a negative size counts as too short. A record that passes
        // reaches beyond the type field at 1544, which makes the read below valid.
        if (recordSize < static_cast<int32_t>(kMinEntryBytes))
            damage = "record too short";
        else if (static_cast<size_t>(recordSize) > r.remaining())
            damage = "record cut off";
        if (!damage) {
            const uint8_t* p = r.current();
            const int32_t type = korGetLE<int32_t>(p + kType);
            // Records of other types have no further minimum; they are kept as they are and
            // written back on saving.
            if (type == kTypeInt && static_cast<size_t>(recordSize) < kIntEntryBytes)
                damage = "integer record too short";
            else if (type == kTypeText && static_cast<size_t>(recordSize) < kTextEntryBytes)
                damage = "text record too short";
        }
        if (damage) {
            KOR_LOG(KOR_LOG_WARNING, "Preferences file damaged at byte %zu (%s): the rest is ignored", at, damage);
            break;
        }
        korPrefEntry e;
        e.bytes.resize(static_cast<size_t>(recordSize));
        r.bytes(e.bytes.data(), e.bytes.size());
        if (e.storageClass() != kNotStored) m_entries.push_back(std::move(e));
    }
    if (r.remaining() > 0 && r.remaining() < 4)
        KOR_LOG(KOR_LOG_WARNING, "Preferences file has %zu stray bytes at its end", r.remaining());
    return true;
}

bool korPref::load() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_path.empty()) return false;
    if (!korFile::Exists(m_path)) {
        KOR_LOG(KOR_LOG_WARNING, "No preferences file %s. First run of program?", m_path.c_str());
        return false;
    }
    korFile f(m_path, korFile::Mode::read);
    std::vector<uint8_t> data;
    if (!f.IsOpened() || !f.readWhole(data)) {
        KOR_LOG(KOR_LOG_WARNING, "Could not open preferences file");
        return false;
    }
    f.Close();
    // The result is not passed on: true from load means that the file was read, even if its head
    // was refused.
    loadFromBytes(data.data(), data.size());
    return true;
}

bool korPref::save() {
    std::lock_guard<std::recursive_mutex> g(m_lock);
    if (m_path.empty()) return false;
    // Written beside the old file, put on disk and renamed over it: a full
    // disk or a crash mid-write leaves the old file whole.
    const std::vector<uint8_t> bytes = saveToBytes();
    bool tempMade = false;
    if (korFile::Replace(m_path, {bytes.data()}, {bytes.size()}, &tempMade)) return true;
    if (!tempMade) {
        KOR_LOG(KOR_LOG_VERBOSE, "Could not create preferences file %s", m_path.c_str());
    } else {
        KOR_LOG(KOR_LOG_ERROR, "Could not write preferences file %s", m_path.c_str());
    }
    return false;
}
