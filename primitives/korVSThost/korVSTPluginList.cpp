/*
 * Turns two line-based files into an in-memory list and back, and rebuilds that list from the
 * disk. Folders loaded by loadPaths feed findPluginFiles, whose result folderChecksum reduces to
 * one number. scanForPlugins compares this with the number stored beside the list and does the
 * slow work, one probe per unknown file, only when they differ. So folders and stored list have to
 * be read before a scan: without the list, no file is known and each one found is probed again.
 * The look-ups read memory only and copy entries out.
 */
#include "primitives/korVSThost/korVSTPluginList.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unordered_map>

#include "primitives/korMessage/korMessage.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/korVSThost/korVSTProbeProtocol.h"
#include "primitives/korVSThost/korVSThost.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace fs = std::filesystem;

namespace {
// The bytes are taken as unsigned: as signed chars, the bytes of a UTF-8 name from 0x80 up would
// be negative and count as below 0x20.
bool hasControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

std::string stripControl(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s)
        if (c >= 0x20 && c != 0x7f) out += static_cast<char>(c);
    return out;
}

// Names as the list stores them; trimmed, as reading trims values.
std::string listName(const std::string& s) { return korTrim(korVSThost::cleanName(s)); }

// Both strings have to end together: "YES" matches "yes", while "ye" and "yes1" do not.
bool equalsNoCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return i == a.size() && !b[i];
}

// The list file's value lines as korTextFile::getValue sees them (first
// line of a key wins; key and value trimmed), read as raw 8-bit text so that
// paths come back byte for byte.
std::unordered_map<std::string, std::string> readValues(const std::string& bytes) {
    std::unordered_map<std::string, std::string> values;
    size_t pos = 0;
    while (pos < bytes.size()) {
        // Either line-end character ends a line, so "\r\n" gives an extra empty line, which the
        // test for '=' drops.
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = bytes.size();
        const std::string line = bytes.substr(pos, end - pos);
        pos = end + 1;
        // Only the first '=' separates, so a path may contain more: "0_path = /a=b.so" gives the
        // key "0_path" and the value "/a=b.so".
        const size_t eq = line.find('=');
        if (eq == std::string::npos || eq == 0) continue;
        const std::string key = korTrim(line.substr(0, eq));
        if (key.empty()) continue;
        // emplace leaves an existing key alone, which is what makes the first line of a key win.
        values.emplace(key, korTrim(line.substr(eq + 1)));
    }
    return values;
}
}  // namespace

korVSTPluginList::korVSTPluginList()
    : korVSTPluginList(korDataPath(pathsFileName), korDataPath(listFileName)) {}

// Only the file names are kept here. Folders and list stay empty, and the checksum 0, until
// loadPaths and readPluginList are called.
korVSTPluginList::korVSTPluginList(std::string pathsFile, std::string listFile)
    : m_pathsFile(std::move(pathsFile)), m_listFile(std::move(listFile)) {}

void korVSTPluginList::loadPaths() {
    m_paths.clear();
    korTextFile file(m_pathsFile);
    if (!file.Open()) return;
    // Folders are numbered from 0 without gaps: the first number that is missing or blank ends the
    // list.
    for (int32_t i = 0; i < maxPaths; ++i) {
        std::string value;
        if (!file.getSectionValue("Paths", std::to_string(i), value, true)) break;
        value = korTrim(value);
        if (value.empty()) break;
        m_paths.push_back(value);
    }
}

void korVSTPluginList::savePaths() {
    korTextFile file(m_pathsFile);
    if (!file.Open()) {
        KOR_LOG(KOR_LOG_WARNING, "Could not open %s. Will try to create", m_pathsFile.c_str());
        if (!file.Create()) {
            KOR_LOG(KOR_LOG_ERROR, "Could create %s", m_pathsFile.c_str());
            return;
        }
    }
    // All sixteen numbers are written, with blanks after the last folder. When five folders shrink
    // to three, numbers 3 and 4 are overwritten and loadPaths stops at 3. Folders past the
    // sixteenth are not stored.
    for (int32_t i = 0; i < maxPaths; ++i) {
        // A folder name cannot break its line.
        const std::string value = i < static_cast<int32_t>(m_paths.size()) ? stripControl(m_paths[i]) : "";
        file.setSectionValue("Paths", std::to_string(i), value, false);
    }
}

std::vector<std::string> korVSTPluginList::defaultSearchPaths() {
    std::vector<std::string> candidates = {"/usr/lib/vst", "/usr/lib/lxvst", "/usr/local/lib/vst"};
    if (const char* home = std::getenv("HOME"); home && *home) {
        candidates.push_back(std::string(home) + "/.vst");
        candidates.push_back(std::string(home) + "/.lxvst");
    }
    if (const char* vp = std::getenv("VST_PATH"); vp && *vp) {
        std::stringstream ss(vp);
        std::string part;
        while (std::getline(ss, part, ':'))
            if (!part.empty()) candidates.push_back(part);
    }
    std::vector<std::string> out;
    for (const std::string& c : candidates) {
        std::error_code ec;
        // With the error code, is_directory returns false instead of throwing for a folder that is
        // absent or cannot be examined.
        if (hasControl(c) || !fs::is_directory(c, ec)) continue;
        bool seen = false;
        // Compared as text, so a VST_PATH part that repeats a standard folder is dropped and the
        // first position is kept.
        for (const std::string& o : out) seen = seen || o == c;
        if (!seen) out.push_back(c);
    }
    return out;
}

// Wrapping lets ids survive the unsigned form encodeList writes: -1 is stored as 4294967295 and
// read back as -1. With allowMinus, "-5" gives -5; without it the minus is no digit and the result
// is 0.
int32_t korVSTPluginList::readNumber(const std::string& text, bool allowMinus) {
    size_t i = 0;
    bool negative = false;
    if (allowMinus && i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    uint32_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) v = v * 10u + static_cast<uint32_t>(text[i] - '0');
    if (negative) v = 0u - v;
    return static_cast<int32_t>(v);
}

void korVSTPluginList::readPluginList(bool showOutdated) {
    m_entries.clear();
    // Reset before the file is tried, so a missing or unreadable list leaves no old entries,
    // checksum or outdated mark behind, and no message appears for it.
    iChecksum = 0;
    bOutdated = false;
    std::vector<uint8_t> bytes;
    korFile in(m_listFile, korFile::Mode::read);
    if (!in.IsOpened() || !in.readWhole(bytes)) return;
    readPluginListBytes(std::string(bytes.begin(), bytes.end()));
    if (bOutdated && showOutdated)
        korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION, "%s",
                   "The stored plug-in list is outdated and some plug-ins may be marked\n"
                   "as \"disabled\". The plug-ins can be used anyway but it is recommended you delete & refresh "
                   "the list.");
}

void korVSTPluginList::readPluginListBytes(const std::string& bytes) {
    m_entries.clear();
    const std::unordered_map<std::string, std::string> values = readValues(bytes);
    auto get = [&](const std::string& key, const std::string& def) {
        auto it = values.find(key);
        return it == values.end() ? def : it->second;
    };
    bOutdated = readNumber(get("Version", "0"), false) != listVersion;
    // Every entry needs an id line of its own, so the count is bounded by the
    // file.
    for (size_t n = 0;; ++n) {
        const std::string prefix = std::to_string(n) + "_";
        const std::string idText = get(prefix + "id", "");
        // The first number without an id ends the list, even if higher numbers follow. encodeList
        // therefore has to number without gaps.
        if (idText.empty()) break;
        korVSTPluginEntry e;
        e.uniqueId = readNumber(idText, false);
        e.name = listName(get(prefix + "name", ""));
        e.path = get(prefix + "path", "");
        e.enabled = equalsNoCase(get(prefix + "enabled", ""), "yes");
        m_entries.push_back(std::move(e));
    }
    // The checksum is written signed, unlike the ids, so the minus has to be accepted here.
    iChecksum = readNumber(get("CRC", "0"), true);
}

std::string korVSTPluginList::encodeList() const {
    std::string out;
    // Only lines made of numbers pass through this buffer, and the longest of them fits. Names and
    // paths have no fixed length and are appended as strings.
    char line[64];
    size_t n = 0;
    for (const korVSTPluginEntry& e : m_entries) {
        // A line break in a name or path would add lines of its own (another
        // path for a stored id): names lose control characters, and a path
        // holding one is never written.
        if (hasControl(e.path)) continue;
        std::snprintf(line, sizeof line, "%zu_id = %u\r\n", n, static_cast<uint32_t>(e.uniqueId));
        out += line;
        out += std::to_string(n) + "_name = " + listName(e.name) + "\r\n";
        out += std::to_string(n) + "_path = " + e.path + "\r\n";
        out += std::to_string(n) + "_enabled = " + (e.enabled ? "yes" : "no") + "\r\n";
        // Counts written entries, not list positions: after a skipped path the next entry takes
        // over its number, since a gap would end the list on reading.
        ++n;
    }
    std::snprintf(line, sizeof line, "CRC = %d\r\nVersion = %d\r\n", iChecksum, listVersion);
    out += line;
    return out;
}

bool korVSTPluginList::writePluginList() {
    // Through the shared replacing writer: a temporary of its own beside the
    // list, put on disk and renamed over it, so a failed write keeps the old
    // list and nothing planted under a temporary's name is followed.
    const std::string bytes = encodeList();
    return korFile::Replace(m_listFile, bytes.data(), bytes.size());
}

std::vector<std::string> korVSTPluginList::findPluginFiles(const std::vector<std::string>& folders) {
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        std::error_code ec;
        if (folder.empty() || fs::is_symlink(folder, ec) || !fs::is_directory(folder, ec)) continue;
        fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
        // An error while stepping on ends the walk of this folder only; files found so far stay
        // and the next folder is tried. Errors about a single entry go to e2, so they do not stop
        // the walk.
        for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code e2;
            if (it->is_symlink(e2)) {
                // Neither walked into nor listed.
                if (it->is_directory(e2)) it.disable_recursion_pending();
                continue;
            }
            if (!it->is_regular_file(e2)) continue;
            const std::string p = it->path().string();
            // The length test comes first because size() - 3 would wrap for shorter paths. The
            // suffix has to be the very end, so "x.so.1" is not listed.
            if (p.size() < 3 || p.compare(p.size() - 3, 3, ".so") != 0) continue;
            if (hasControl(p)) {
                KOR_LOG(KOR_LOG_WARNING, "Skipped a plug-in file whose name holds control characters in %s",
                        folder.c_str());
                continue;
            }
            files.push_back(p);
        }
    }
    return files;
}

// Positions restart at 0 for each path, so the order in which the folders deliver files does not
// matter. "/a" gives 0*47 + 1*97 = 97, and "/a" with "/b" gives 97 + 98 = 195. Contents and dates
// of the files do not enter, and no files at all give 0.
int32_t korVSTPluginList::folderChecksum(const std::vector<std::string>& files) {
    uint32_t sum = 0;
    for (const std::string& f : files)
        for (size_t i = 0; i < f.size(); ++i)
            sum += static_cast<uint32_t>(i) * static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(f[i])));
    return static_cast<int32_t>(sum);
}

bool korVSTPluginList::scanForPlugins() {
    KOR_LOG_SCOPE("VSTpluginsgui::scanForPlugins");
    const std::vector<std::string> files = findPluginFiles(m_paths);
    const int32_t checksum = folderChecksum(files);
    // Equal sums mean the stored list is kept untouched, without a probe or a write.
    if (checksum == iChecksum) {
        m_changes.clear();
        return false;
    }
    // Without the probe no new file can be tried: rather than listing every
    // one of them as crashed for good, the list stays as it is.
    bool needProbe = false;
    korVSTPluginEntry known;
    for (const std::string& file : files) needProbe = needProbe || !findEntryByPath(file, known);
    if (needProbe && korVSThost::probeProgram().empty()) {
        std::string searched;
        for (const std::string& c : korVSThost::probeCandidates(korGetProgramPath(), korInstallFolder()))
            searched += "\n" + c;
        KOR_LOG(KOR_LOG_ERROR, "The plug-in probe %s is missing (searched:%s): the plug-in list is not rebuilt",
                KOR_VST_PROBE_NAME, searched.c_str());
        // Told once: every later scan would only say the same.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            korMessage(KOR_MB_OK | KOR_MB_ICON_EXCLAMATION,
                       "The plug-in scan needs its helper program %s, which is not installed here.\n"
                       "No plug-in can be scanned. It was searched for as:%s",
                       KOR_VST_PROBE_NAME, searched.c_str());
        // iChecksum is left as it was, so the next scan finds the difference again and can rebuild
        // once the probe is there.
        m_changes.clear();
        return false;
    }
    m_changes = "(Changes were found!)";
    // Built from the files found, so entries whose file has gone drop out. The old list has to
    // stay in place until the loop ends, because findEntryByPath searches it.
    std::vector<korVSTPluginEntry> fresh;
    fresh.reserve(files.size());
    for (const std::string& file : files) {
        korVSTPluginEntry e;
        // A known file keeps its id, name and enabled state, also when an earlier probe failed,
        // and is not run again.
        if (findEntryByPath(file, e)) {
            fresh.push_back(e);
            continue;
        }
        KOR_LOG(KOR_LOG_STATUS, "Quering plug-in with file name %s.", file.c_str());
        e.path = file;
        // Runs the file in a child program and waits for it, up to the time-out. Id and name are
        // set on failure too: a crash leaves -1 and a name made from the path, and the entry is
        // listed as not enabled.
        e.enabled = korVSThost::queryFile(file, e.uniqueId, e.name);
        KOR_LOG(KOR_LOG_STATUS, "Scanned %s", e.name.c_str());
        fresh.push_back(std::move(e));
    }
    m_entries = std::move(fresh);
    // Set before writing, because encodeList puts this value on the CRC line; with the old one,
    // the next start would rebuild again.
    iChecksum = checksum;
    writePluginList();
    return true;
}

bool korVSTPluginList::findEntryByPath(const std::string& path, korVSTPluginEntry& entry) const {
    for (const korVSTPluginEntry& e : m_entries)
        if (e.path == path) {
            entry = e;
            return true;
        }
    // Clearing the entry on a miss matters to scanForPlugins, which goes on to fill the same entry
    // for a new file.
    entry = korVSTPluginEntry{};
    return false;
}

bool korVSTPluginList::getEntry(int32_t index, korVSTPluginEntry& entry) const {
    // The negative test has to precede the cast, which would turn -1 into a huge index.
    if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) {
        entry = korVSTPluginEntry{};
        return false;
    }
    entry = m_entries[static_cast<size_t>(index)];
    return true;
}

// The enabled state is not looked at, so a disabled entry can be returned. Failed files share the
// ids -1 and -2, so for those the result is just the first such file.
bool korVSTPluginList::findEntryById(int32_t uniqueId, korVSTPluginEntry& entry) const {
    for (const korVSTPluginEntry& e : m_entries)
        if (e.uniqueId == uniqueId) {
            entry = e;
            return true;
        }
    entry = korVSTPluginEntry{};
    return false;
}

// An empty string stands for an unknown id.
std::string korVSTPluginList::getPathForId(int32_t uniqueId) const {
    korVSTPluginEntry e;
    return findEntryById(uniqueId, e) ? e.path : std::string();
}
