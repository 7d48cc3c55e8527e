// The program store: numbered bank files under "<data folder>/banks", one
// process-wide manager with a cache of bank and program names, factory banks
// (ids below the write threshold) that are never written, and the operations
// that save, create, delete, import and export banks and programs.
//
// Factory banks ship read-only in "<factory folder>/banks" (the installation
// folder): a factory id is read from there unless the data folder holds a
// bank file of that id itself. Nothing is ever copied between the two.
//
// Locking: every operation but checkWritePermission and readBankFile holds
// g_presetManagerLock (re-entrant) for its whole run. The manager never calls
// the engine, so the engine's lock is always taken first.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korAudioPlugin/core/korCriticalSection.h"
#include "primitives/korAudioPlugin/presets/korBankFile.h"

struct korPresetCacheEntry {
    int32_t presetId;
    std::string presetName;
    int32_t bankId;
    std::string bankName;
};

struct korBankListEntry {
    std::string bankName;
    int32_t bankId;
};

struct korPresetListEntry {
    std::string presetName;
    int32_t presetId;
};

#define KOR_FACTORY_BANK_MESSAGE                                                      \
    "The bank you tried to save to is a factory bank,\nand cannot be overwritten.\n" \
    "Please save to a bank you have created yourself."

extern korCriticalSection g_presetManagerLock;

class korPresetManager {
public:
    korPresetManager(int32_t writeThreshold, const std::string& dataFolder, const std::string& factoryFolder = {});
    virtual ~korPresetManager();
    korPresetManager(const korPresetManager&) = delete;
    korPresetManager& operator=(const korPresetManager&) = delete;

    // ---- Queries, answered from the cache ----
    std::vector<korBankListEntry> getCachedBankNames();
    std::vector<korPresetListEntry> getCachedPresetNames(int32_t bankId);
    // "<EMPTY>" when the bank has no program with that id.
    std::string getPresetName(int32_t bankId, int32_t presetId);
    int32_t getPresetsInBank(int32_t bankId);
    bool checkBankID(int32_t bankId);
    // The lowest readable bank, or -1 when there is none.
    int32_t getFirstAvailableBankID();
    // The next (or previous) id held in the bank from currentId, without
    // wrapping; currentId when there is none.
    int32_t getPresetIDNextPrev(int32_t bankId, int32_t currentId, bool next);

    // True for bankId at or above the threshold; otherwise the factory-bank
    // message box and false.
    bool checkWritePermission(int32_t bankId);
    int32_t getWriteThreshold() const { return iWriteThreshold; }
    const std::string& getDataFolder() const { return m_strDataFolder; }
    const std::string& getFactoryFolder() const { return m_strFactoryFolder; }

    void buildCache();

    // ---- Changes and transfers ----
    // Stores (data given) or clears (data null) the program at position, -1
    // for the lowest free id. Returns the position, or -1 when refused.
    int32_t savePresetToBank(const std::string& bankName, int32_t bankId, const std::string& presetName,
                             int32_t position, const void* data, int32_t size);
    int32_t newBank();
    // The bank to show next; -1 for a factory bank or when there is no bank.
    int32_t deleteBank(int32_t bankId);
    // The id the bank was stored under; -1 when no id is free or the source is
    // not a bank file.
    int32_t importBank(const std::string& sourcePath);
    bool exportBank(int32_t bankId, const std::string& destinationPath);
    bool exportPreset(int32_t bankId, int32_t presetId, const std::string& fileName);
    // Writes "%s%02d_%s.%s" (prefix, id, name, extension) per program; the
    // name's separators and reserved characters become '_'.
    void exportPresetsInBank(int32_t bankId, const std::string& prefix, const std::string& extension);
    bool getPresetContent(int32_t bankId, int32_t presetId, korAlignedBuffer& chunk, korBankRecord* recordOut);
    bool getPresetContent(int32_t bankId, int32_t presetId, std::vector<uint8_t>& chunk, korBankRecord* recordOut);
    // The whole bank file (the bank image for a plug-in host); false and an
    // empty image when it is missing, empty or cannot be read whole.
    bool readBankFile(int32_t bankId, korAlignedBuffer& image);
    bool readBankFile(int32_t bankId, std::vector<uint8_t>& image);

    // ---- Helpers (callers hold the lock) ----
    std::string getBankPath(int32_t bankId) const;
    void buildCacheOneBank(int32_t bankId);
    bool readBank(const std::string& path, korBankHeader& header, std::vector<korLoadedRecord>* records);
    bool writeBank(const std::string& path, const korBankHeader& header, const std::vector<korLoadedRecord>* records);

private:
    int32_t firstFreeBankId() const;

    std::vector<korPresetCacheEntry> m_presetCache;
    std::vector<korPresetCacheEntry> m_staging;
    int32_t iWriteThreshold;
    std::vector<korBankListEntry> m_bankList;
    std::string m_strDataFolder;
    std::string m_strFactoryFolder;
};

// The one shared manager; the threshold and folders of the first call hold.
korPresetManager* createPresetManager(int32_t writeThreshold, const std::string& dataFolder,
                                      const std::string& factoryFolder = {});
// The same with the process's data folder (korDataFolder).
korPresetManager* createPresetManager(int32_t writeThreshold);
void releasePresetManager(korPresetManager* manager);

// A program name as it may stand in a file name: path separators, reserved
// and control characters become '_', and a name of dots only is replaced.
std::string korSafeFileNamePart(const std::string& name);
