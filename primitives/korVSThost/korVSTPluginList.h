// The plug-in list and the search folders: which folders hold VST plug-ins
// ("vst_paths.ini") and which plug-in files were found there
// ("vst_plugins.ini"), both in the data folder; the scan that rebuilds the
// list when the folder checksum changed, and the look-ups. The plug-in list
// dialog works on one of these; the hosting module looks plug-ins up by id.
// GUI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One known plug-in file.
struct korVSTPluginEntry {
    std::string name;
    std::string path;
    // The VST unique id; -1 the probe crashed, -2 no VST plug-in, 0 the entry
    // gave no plug-in.
    int32_t uniqueId = 0;
    bool enabled = false;
};

class korVSTPluginList {
public:
    static constexpr int32_t maxPaths = 16;
    static constexpr int32_t listVersion = 2;
    static constexpr const char* pathsFileName = "vst_paths.ini";
    static constexpr const char* listFileName = "vst_plugins.ini";

    // The files default to the data folder's.
    korVSTPluginList();
    korVSTPluginList(std::string pathsFile, std::string listFile);

    // Search folders.
    void loadPaths();
    void savePaths();
    std::vector<std::string>& paths() { return m_paths; }
    // The folders offered first, those that exist: /usr/lib/vst,
    // /usr/lib/lxvst, /usr/local/lib/vst, ~/.vst, ~/.lxvst, then $VST_PATH.
    static std::vector<std::string> defaultSearchPaths();

    // The list file. readPluginList tells the player about an outdated file
    // (another version, or none) when showOutdated is set.
    void readPluginList(bool showOutdated);
    // The same from the file's bytes (never tells anybody).
    void readPluginListBytes(const std::string& bytes);
    bool writePluginList();
    // Rebuilds the list when the folder checksum changed (new files are
    // probed, known ones taken over by path) and writes the list file then.
    // True when it found changes.
    bool scanForPlugins();
    // "(Changes were found!)" after a scan that rebuilt the list, else empty.
    const std::string& changesText() const { return m_changes; }
    bool wasOutdated() const { return bOutdated; }

    // Look-ups: the first match wins; false and an empty entry when none.
    // Paths compare exactly (file names on Linux are case-sensitive).
    bool findEntryByPath(const std::string& path, korVSTPluginEntry& entry) const;
    bool getEntry(int32_t index, korVSTPluginEntry& entry) const;
    bool findEntryById(int32_t uniqueId, korVSTPluginEntry& entry) const;
    std::string getPathForId(int32_t uniqueId) const;

    std::vector<korVSTPluginEntry>& entries() { return m_entries; }
    size_t size() const { return m_entries.size(); }
    int32_t storedChecksum() const { return iChecksum; }
    void setStoredChecksum(int32_t c) { iChecksum = c; }
    const std::string& listFile() const { return m_listFile; }
    const std::string& pathsFile() const { return m_pathsFile; }

    // Every "*.so" file under the folders, sub-folders and hidden files
    // included, in folder order; symbolic links are not followed (nor
    // listed), nor files whose path holds control characters.
    static std::vector<std::string> findPluginFiles(const std::vector<std::string>& folders);
    // Sum over the paths of (byte position x signed byte), wrapping.
    static int32_t folderChecksum(const std::vector<std::string>& files);
    // Reads a number as the list does: leading decimal digits in wrapping
    // 32-bit arithmetic (an optional minus with allowMinus), 0 without digits.
    static int32_t readNumber(const std::string& text, bool allowMinus);
    // The list file's bytes for the current list.
    std::string encodeList() const;

private:
    std::string m_pathsFile;
    std::string m_listFile;
    std::vector<std::string> m_paths;
    std::vector<korVSTPluginEntry> m_entries;
    int32_t iChecksum = 0;
    std::string m_changes;
    bool bOutdated = false;
};
