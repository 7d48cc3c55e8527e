#include "primitives/korAudioPlugin/presets/korPresetManager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "primitives/korAudioPlugin/presets/korBankSource.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

korCriticalSection g_presetManagerLock;

namespace {

korPresetManager* g_pPresetManager = nullptr;
int32_t g_presetManagerUsers = 0;

constexpr const char* kEmptyBankName = "Empty bank";
constexpr int64_t kMaxFileBytes = std::numeric_limits<int32_t>::max();

using Lock = std::lock_guard<korCriticalSection>;

korBankHeader freshHeader(int32_t bankId, const std::string& name) {
    korBankHeader h;
    std::memset(&h, 0, sizeof h);
    h.version = KOR_BANK_VERSION;
    h.bankId = bankId;
    korBankNameToField(h.name, name);
    return h;
}

enum class ContentRead { notFound, corrupt, found };

}  // namespace

// ---- Shared manager ----

korPresetManager* createPresetManager(int32_t writeThreshold, const std::string& dataFolder,
                                      const std::string& factoryFolder) {
    KOR_LOG_SCOPE("createPresetManager");
    Lock lock(g_presetManagerLock);
    if (g_pPresetManager) {
        KOR_LOG(KOR_LOG_STATUS, "Returning existing manager");
    } else {
        KOR_LOG(KOR_LOG_STATUS, "Creating new manager");
        g_pPresetManager = new korPresetManager(writeThreshold, dataFolder, factoryFolder);
    }
    ++g_presetManagerUsers;
    return g_pPresetManager;
}

korPresetManager* createPresetManager(int32_t writeThreshold) {
    return createPresetManager(writeThreshold, korDataFolder());
}

void releasePresetManager(korPresetManager*) {
    KOR_LOG_SCOPE("releasePresetManager");
    Lock lock(g_presetManagerLock);
    if (g_presetManagerUsers <= 0) return;
    if (--g_presetManagerUsers == 0) {
        KOR_LOG(KOR_LOG_STATUS, "Deleting preset manager");
        delete g_pPresetManager;
        g_pPresetManager = nullptr;
    }
}

korPresetManager::korPresetManager(int32_t writeThreshold, const std::string& dataFolder,
                                   const std::string& factoryFolder)
    : iWriteThreshold(writeThreshold), m_strDataFolder(dataFolder), m_strFactoryFolder(factoryFolder) {
    KOR_LOG(KOR_LOG_STATUS, "Preset manager ctor");
    KOR_LOG(KOR_LOG_STATUS, "Write permission from Bank ID %d", writeThreshold);
    buildCache();
}

korPresetManager::~korPresetManager() { KOR_LOG(KOR_LOG_STATUS, "Preset manager dtor"); }

// ---- Queries ----

std::vector<korBankListEntry> korPresetManager::getCachedBankNames() {
    KOR_LOG_SCOPE("korPresetManager::getCachedBankNames");
    Lock lock(g_presetManagerLock);
    return m_bankList;
}

std::vector<korPresetListEntry> korPresetManager::getCachedPresetNames(int32_t bankId) {
    KOR_LOG_SCOPE("korPresetManager::getCachedPresetNames");
    Lock lock(g_presetManagerLock);
    std::vector<korPresetListEntry> out;
    for (const auto& e : m_presetCache)
        if (e.bankId == bankId) out.push_back({e.presetName, e.presetId});
    return out;
}

std::string korPresetManager::getPresetName(int32_t bankId, int32_t presetId) {
    KOR_LOG_SCOPE("korPresetManager::getPresetName");
    Lock lock(g_presetManagerLock);
    for (const auto& e : m_presetCache)
        if (e.bankId == bankId && e.presetId == presetId) return e.presetName;
    return "<EMPTY>";
}

int32_t korPresetManager::getPresetsInBank(int32_t bankId) {
    KOR_LOG_SCOPE("korPresetManager::getPresetsInBank");
    Lock lock(g_presetManagerLock);
    int32_t n = 0;
    for (const auto& e : m_presetCache)
        if (e.bankId == bankId) ++n;
    return n;
}

bool korPresetManager::checkBankID(int32_t bankId) {
    KOR_LOG_SCOPE("korPresetManager::checkBankID");
    Lock lock(g_presetManagerLock);
    if (bankId < 0) return false;
    for (const auto& b : m_bankList)
        if (b.bankId == bankId) return true;
    return false;
}

int32_t korPresetManager::getFirstAvailableBankID() {
    KOR_LOG_SCOPE("korPresetManager::getFirstAvailableBankID");
    Lock lock(g_presetManagerLock);
    return m_bankList.empty() ? -1 : m_bankList.front().bankId;
}

int32_t korPresetManager::getPresetIDNextPrev(int32_t bankId, int32_t currentId, bool next) {
    KOR_LOG_SCOPE("korPresetManager::getPresetIDNextPrev");
    Lock lock(g_presetManagerLock);
    const auto list = getCachedPresetNames(bankId);
    const auto held = [&](int32_t id) {
        return std::any_of(list.begin(), list.end(), [id](const korPresetListEntry& e) { return e.presetId == id; });
    };
    if (next) {
        for (int32_t t = std::max(currentId + 1, 0); t <= KOR_PRESET_MAX_ID; ++t)
            if (held(t)) return t;
    } else {
        for (int32_t t = std::min(currentId - 1, KOR_PRESET_MAX_ID); t >= 0; --t)
            if (held(t)) return t;
    }
    return currentId;
}

bool korPresetManager::checkWritePermission(int32_t bankId) {
    if (bankId >= iWriteThreshold) return true;
    korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s", KOR_FACTORY_BANK_MESSAGE);
    return false;
}

// ---- Cache ----

std::string korPresetManager::getBankPath(int32_t bankId) const {
    char name[32];
    std::snprintf(name, sizeof name, "%d", bankId);
    const std::string own = m_strDataFolder + "/banks/" + name + ".bank";
    // A factory bank is read where it was installed, unless the data folder
    // holds one of that id.
    if (bankId >= 0 && bankId < iWriteThreshold && !m_strFactoryFolder.empty() && !korFileExists(own)) {
        std::string shipped = m_strFactoryFolder + "/banks/" + name + ".bank";
        if (korFileExists(shipped)) return shipped;
    }
    return own;
}

void korPresetManager::buildCache() {
    KOR_LOG_SCOPE("korPresetManager::buildCache");
    Lock lock(g_presetManagerLock);
    m_staging.clear();
    m_bankList.clear();
    for (int32_t id = 0; id <= KOR_BANK_MAX_ID; ++id) buildCacheOneBank(id);
    m_presetCache = m_staging;
    m_staging.clear();
}

void korPresetManager::buildCacheOneBank(int32_t bankId) {
    KOR_LOG_SCOPE("korPresetManager::buildCacheOneBank");
    Lock lock(g_presetManagerLock);
    const std::string path = getBankPath(bankId);
    korFileSource f;
    if (!korFileExists(path) || !f.open(path)) {
        KOR_LOG(KOR_LOG_VERBOSE, "No bank numbered \"%d\"", bankId);
        return;
    }
    korBankHeader header;
    if (korReadBank(f, header, nullptr) != korBankRead::ok) {
        KOR_LOG(KOR_LOG_ERROR, "Bank %s corrupt or outdated", path.c_str());
        return;
    }
    const std::string bankName = korBankNameFromField(header.name);
    m_bankList.push_back({bankName, bankId});
    for (int i = 0; i < KOR_BANK_MAX_RECORDS; ++i) {
        uint8_t head[KOR_BANK_RECORD_SIZE] = {};
        if (f.read(head, sizeof head) < sizeof head) break;
        korBankRecord rec;
        korBankRecordFromBytes(rec, head);
        // Payloads are skipped; one that runs past the end shows when it is read.
        const int64_t target = f.position() + static_cast<int64_t>(rec.payloadSize);
        if (rec.payloadSize < 0 || !f.seekTo(target) || f.position() != target) {
            KOR_LOG(KOR_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            break;
        }
        m_staging.push_back({rec.presetId, korBankNameFromField(rec.name), bankId, bankName});
    }
}

bool korPresetManager::readBank(const std::string& path, korBankHeader& header, std::vector<korLoadedRecord>* records) {
    korFileSource f;
    if (!korFileExists(path) || !f.open(path)) {
        KOR_LOG(KOR_LOG_VERBOSE, "No bank called \"%s\"", path.c_str());
        return false;
    }
    switch (korReadBank(f, header, records)) {
        case korBankRead::notABank:
            if (records) records->clear();
            KOR_LOG(KOR_LOG_ERROR, "Bank %s corrupt or outdated", path.c_str());
            return false;
        case korBankRead::damaged:
            KOR_LOG(KOR_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            return true;
        case korBankRead::ok:
            break;
    }
    return true;
}

bool korPresetManager::writeBank(const std::string& path, const korBankHeader& header,
                                 const std::vector<korLoadedRecord>* records) {
    // The new file is written in full beside the old one and then renamed
    // over it: a failed write leaves the old bank as it was.
    static const std::vector<korLoadedRecord> kNoRecords;
    const std::vector<uint8_t> image = korMakeBankImage(header, records ? *records : kNoRecords);
    if (!korWriteFileReplacing(path, {image.data()}, {image.size()})) {
        KOR_LOG(KOR_LOG_ERROR, "Could not write bank %s", path.c_str());
        return false;
    }
    return true;
}

int32_t korPresetManager::firstFreeBankId() const {
    for (int32_t id = std::max(iWriteThreshold, 0); id <= KOR_BANK_MAX_ID; ++id)
        if (!korFileExists(getBankPath(id))) return id;
    return -1;
}

// ---- Changes ----

int32_t korPresetManager::savePresetToBank(const std::string& bankName, int32_t bankId, const std::string& presetName,
                                           int32_t position, const void* data, int32_t size) {
    KOR_LOG_SCOPE("korPresetManager::savePresetToBank");
    if (!checkWritePermission(bankId)) return -1;
    if (position > KOR_PRESET_MAX_ID || (data && size < 0)) return -1;
    Lock lock(g_presetManagerLock);

    const std::string path = getBankPath(bankId);
    korBankHeader header;
    std::vector<korLoadedRecord> records;
    // A bank that cannot be read is left alone rather than replaced.
    if (!readBank(path, header, &records)) return -1;
    if (!bankName.empty()) korBankNameToField(header.name, bankName);

    if (position < 0) {
        for (int32_t t = 0; t <= KOR_PRESET_MAX_ID && position < 0; ++t)
            if (std::none_of(records.begin(), records.end(), [t](const korLoadedRecord& r) { return r.head.presetId == t; }))
                position = t;
        if (position < 0) return -1;
    }

    auto it = std::find_if(records.begin(), records.end(),
                           [position](const korLoadedRecord& r) { return r.head.presetId == position; });
    if (data) {
        if (it != records.end()) {
            korBankNameToField(it->head.name, presetName);
            it->payload.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            it->head.payloadSize = size;
        } else {
            // A bank holds at most 128 records; more could never be read back.
            if (static_cast<int32_t>(records.size()) >= KOR_BANK_MAX_RECORDS) return -1;
            korLoadedRecord r;
            std::memset(&r.head, 0, sizeof r.head);
            r.head.presetId = position;
            korBankNameToField(r.head.name, presetName);
            r.head.payloadSize = size;
            r.payload.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            records.push_back(std::move(r));
        }
    } else if (it != records.end()) {
        records.erase(it);
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const korLoadedRecord& a, const korLoadedRecord& b) { return a.head.presetId < b.head.presetId; });

    const bool written = writeBank(path, header, &records);
    records.clear();
    buildCache();
    return written ? position : -1;
}

int32_t korPresetManager::newBank() {
    KOR_LOG_SCOPE("korPresetManager::newBank");
    Lock lock(g_presetManagerLock);
    const int32_t id = firstFreeBankId();
    if (id < 0) return -1;
    const bool written = writeBank(getBankPath(id), freshHeader(id, kEmptyBankName), nullptr);
    buildCache();
    return written ? id : -1;
}

int32_t korPresetManager::deleteBank(int32_t bankId) {
    KOR_LOG_SCOPE("korPresetManager::deleteBank");
    if (!checkWritePermission(bankId)) return -1;
    Lock lock(g_presetManagerLock);
    std::vector<int32_t> present;
    for (int32_t id = 0; id <= KOR_BANK_MAX_ID; ++id)
        if (korFileExists(getBankPath(id))) present.push_back(id);
    if (present.empty()) return -1;

    const std::string path = getBankPath(bankId);
    if (present.size() == 1 && present.front() == bankId) {
        // The last bank stays, emptied.
        korBankHeader header;
        if (!readBank(path, header, nullptr)) header = freshHeader(bankId, kEmptyBankName);
        korBankNameToField(header.name, kEmptyBankName);
        writeBank(path, header, nullptr);
        buildCache();
        return bankId;
    }
    auto it = std::find(present.begin(), present.end(), bankId);
    if (it != present.end()) {
        if (std::remove(path.c_str()) == 0) present.erase(it);
        else KOR_LOG(KOR_LOG_ERROR, "Could not remove bank %s", path.c_str());
    }
    buildCache();
    return present.front();
}

int32_t korPresetManager::importBank(const std::string& sourcePath) {
    KOR_LOG_SCOPE("korPresetManager::importBank");
    Lock lock(g_presetManagerLock);
    const int32_t id = firstFreeBankId();
    if (id < 0) return -1;
    korBankHeader header;
    std::vector<korLoadedRecord> records;
    // A file that is not a bank is refused; nothing is stored.
    if (!readBank(sourcePath, header, &records)) return -1;
    header.bankId = id;
    const bool written = writeBank(getBankPath(id), header, &records);
    records.clear();
    buildCache();
    return written ? id : -1;
}

bool korPresetManager::exportBank(int32_t bankId, const std::string& destinationPath) {
    KOR_LOG_SCOPE("korPresetManager::exportBank");
    Lock lock(g_presetManagerLock);
    std::vector<uint8_t> bytes;
    if (!korReadWholeFile(getBankPath(bankId), bytes, kMaxFileBytes)) {
        KOR_LOG(KOR_LOG_ERROR, "Could not read bank %s", getBankPath(bankId).c_str());
        return false;
    }
    if (!korWriteFileReplacing(destinationPath, {bytes.data()}, {bytes.size()})) {
        KOR_LOG(KOR_LOG_ERROR, "Could not write %s", destinationPath.c_str());
        return false;
    }
    return true;
}

bool korPresetManager::exportPreset(int32_t bankId, int32_t presetId, const std::string& fileName) {
    KOR_LOG_SCOPE("korPresetManager::exportPreset");
    Lock lock(g_presetManagerLock);
    std::vector<uint8_t> chunk;
    korBankRecord rec;
    std::memset(&rec, 0, sizeof rec);
    if (!getPresetContent(bankId, presetId, chunk, &rec)) return false;
    if (chunk.empty() || static_cast<size_t>(rec.payloadSize) != chunk.size()) return false;
    const std::vector<uint8_t> file = korMakePresetFile(rec.name, chunk.data(), rec.payloadSize);
    return korWriteFileReplacing(fileName, {file.data()}, {file.size()});
}

void korPresetManager::exportPresetsInBank(int32_t bankId, const std::string& prefix, const std::string& extension) {
    KOR_LOG_SCOPE("korPresetManager::exportPresetsInBank");
    Lock lock(g_presetManagerLock);
    for (const auto& e : getCachedPresetNames(bankId)) {
        char id[16];
        std::snprintf(id, sizeof id, "%02d", e.presetId);
        exportPreset(bankId, e.presetId, prefix + id + "_" + korSafeFileNamePart(e.presetName) + "." + extension);
    }
}

namespace {

ContentRead readContent(korPresetManager& m, int32_t bankId, int32_t presetId, std::vector<uint8_t>& chunk,
                        korBankRecord* recordOut) {
    const std::string path = m.getBankPath(bankId);
    korFileSource f;
    if (!korFileExists(path) || !f.open(path)) {
        KOR_LOG(KOR_LOG_VERBOSE, "No bank numbered \"%d\"", bankId);
        return ContentRead::notFound;
    }
    korBankHeader header;
    if (korReadBank(f, header, nullptr) != korBankRead::ok) {
        KOR_LOG(KOR_LOG_ERROR, "Bank %s corrupt or outdated", path.c_str());
        return ContentRead::notFound;
    }
    for (int i = 0; i < KOR_BANK_MAX_RECORDS; ++i) {
        uint8_t head[KOR_BANK_RECORD_SIZE] = {};
        if (f.read(head, sizeof head) < sizeof head) break;
        korBankRecord rec;
        korBankRecordFromBytes(rec, head);
        if (rec.payloadSize < 0 || (rec.presetId == presetId && rec.payloadSize > f.remaining())) {
            KOR_LOG(KOR_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            return ContentRead::corrupt;
        }
        if (rec.presetId != presetId) {
            if (!f.seekTo(f.position() + rec.payloadSize)) break;
            continue;
        }
        std::vector<uint8_t> payload;
        try {
            payload.resize(static_cast<size_t>(rec.payloadSize));
        } catch (const std::bad_alloc&) {
            KOR_LOG(KOR_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            return ContentRead::corrupt;
        }
        if (!payload.empty() && f.read(payload.data(), payload.size()) < payload.size()) {
            KOR_LOG(KOR_LOG_ERROR, "Bank %s may be corrupt", path.c_str());
            return ContentRead::corrupt;
        }
        chunk.swap(payload);
        if (recordOut) *recordOut = rec;
        return ContentRead::found;
    }
    return ContentRead::notFound;
}

}  // namespace

bool korPresetManager::getPresetContent(int32_t bankId, int32_t presetId, std::vector<uint8_t>& chunk,
                                        korBankRecord* recordOut) {
    KOR_LOG_SCOPE("korPresetManager::getPresetContent");
    Lock lock(g_presetManagerLock);
    switch (readContent(*this, bankId, presetId, chunk, recordOut)) {
        case ContentRead::found:
            return !chunk.empty();
        case ContentRead::corrupt:
            chunk.clear();
            return false;
        case ContentRead::notFound:
            break;
    }
    return false;
}

bool korPresetManager::getPresetContent(int32_t bankId, int32_t presetId, korAlignedBuffer& chunk,
                                        korBankRecord* recordOut) {
    KOR_LOG_SCOPE("korPresetManager::getPresetContent");
    Lock lock(g_presetManagerLock);
    std::vector<uint8_t> bytes;
    switch (readContent(*this, bankId, presetId, bytes, recordOut)) {
        case ContentRead::found:
            if (!chunk.grow<uint8_t>(static_cast<int32_t>(bytes.size()))) return false;
            if (!bytes.empty()) std::memcpy(chunk.data<uint8_t>(), bytes.data(), bytes.size());
            return chunk.size() != 0;
        case ContentRead::corrupt:
            chunk.release();
            return false;
        case ContentRead::notFound:
            break;
    }
    return false;
}

bool korPresetManager::readBankFile(int32_t bankId, std::vector<uint8_t>& image) {
    if (!korReadWholeFile(getBankPath(bankId), image, kMaxFileBytes)) {
        image.clear();
        return false;
    }
    return !image.empty();
}

bool korPresetManager::readBankFile(int32_t bankId, korAlignedBuffer& image) {
    image.release();
    std::vector<uint8_t> bytes;
    if (!readBankFile(bankId, bytes)) return false;
    if (!image.grow<uint8_t>(static_cast<int32_t>(bytes.size()))) return false;
    std::memcpy(image.data<uint8_t>(), bytes.data(), bytes.size());
    return true;
}

std::string korSafeFileNamePart(const std::string& name) {
    std::string out = name;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || std::strchr("/\\:*?\"<>|", c)) c = '_';
    }
    if (!out.empty() && out.find_first_not_of('.') == std::string::npos) out.assign(out.size(), '_');
    return out;
}
