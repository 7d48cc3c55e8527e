#include "primitives/sessionlog/korPaths.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

#include "primitives/korMessage/korMessage.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korLog.h"

namespace fs = std::filesystem;

namespace {
struct Folders {
    std::mutex lock;
    std::string program, install, data;
};
Folders& folders() {
    static auto* f = new Folders;
    return *f;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string homeFolder() {
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    return home;
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

std::string withoutTrailingSeparator(std::string s) {
    while (s.size() > 1 && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
}

std::string fromConfigFile() {
    std::vector<std::string> files;
    std::string config = env("XDG_CONFIG_HOME");
    if (config.empty() && !homeFolder().empty()) config = homeFolder() + "/.config";
    if (!config.empty()) files.push_back(config + "/kestrune/install.ini");
    files.push_back("/etc/kestrune/install.ini");
    for (const auto& name : files) {
        korTextFile f(name);
        if (!f.Exists() || !f.Open()) continue;
        std::string value;
        if (f.getSectionValue("", "InstallationDir", value, true) && !value.empty()) return value;
    }
    return {};
}
}  // namespace

std::string korJoinPath(const std::string& folder, const std::string& relativePath) {
    std::string s = folder;
    if (!relativePath.empty()) {
        if (relativePath[0] == '/' || relativePath[0] == '\\')
            s += relativePath;
        else
            s += "/" + relativePath;
    }
    if (!s.empty() && (s.back() == '/' || s.back() == '\\')) s.pop_back();
    return s;
}

std::string korGetProgramPath() {
    std::string file;
    Dl_info info;
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&korGetProgramPath), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) != 0 &&
        map && map->l_name && map->l_name[0]) {
        file = map->l_name;
    } else {
        // The main program itself.
        char buf[4096] = {};
        const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
        if (n > 0) file.assign(buf, static_cast<size_t>(n));
    }
    std::error_code ec;
    const fs::path canon = fs::weakly_canonical(file, ec);
    if (!ec && !file.empty()) file = canon.string();
    while (!file.empty() && file.back() != '/' && file.back() != '\\') file.pop_back();
    if (!file.empty()) file.pop_back();
    std::lock_guard<std::mutex> g(folders().lock);
    folders().program = file;
    return file;
}

bool korLooksLikeInstallFolder(const std::string& folder) {
    // Every installation carries the program format's key files.
    return isFolder(folder) && isFolder(folder + "/keys");
}

std::vector<std::string> korInstallFolderCandidates(const std::string& programFolder) {
    std::vector<std::string> out;
    auto add = [&out](const std::string& folder) {
        const std::string f = fs::path(folder).lexically_normal().string();
        for (const auto& o : out)
            if (o == f) return;
        out.push_back(withoutTrailingSeparator(f));
    };
    // Beside the program or library (its real path): bin/../share, lib/vst/../../share.
    if (!programFolder.empty()) {
        add(programFolder + "/../share/kestrune");
        add(programFolder + "/../../share/kestrune");
    }
    // The user's and the system's data folders; relative entries are ignored.
    std::string home = env("XDG_DATA_HOME");
    if (home.empty() || home[0] != '/') home = homeFolder().empty() ? std::string() : homeFolder() + "/.local/share";
    if (!home.empty()) add(home + "/kestrune");
    std::string dirs = env("XDG_DATA_DIRS");
    if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string d = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!d.empty() && d[0] == '/') add(d + "/kestrune");
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string korGetInstallDir(const std::string& product, const std::string& maker) {
    KOR_LOG_SCOPE("korGetInstallDir");
    std::string dir = env("KESTRUNE_INSTALL_DIR");
    const char* from = "KESTRUNE_INSTALL_DIR";
    bool searchedInVain = false;
    if (dir.empty()) {
        dir = fromConfigFile();
        from = "the install configuration";
    }
    if (dir.empty()) {
        // korGetProgramPath resolves symbolic links: a library copied or
        // linked into a plug-in folder still finds the installation.
        const std::vector<std::string> candidates = korInstallFolderCandidates(korGetProgramPath());
        from = "the program's location and the data folders";
        for (const auto& c : candidates) {
            if (korLooksLikeInstallFolder(c)) {
                dir = c;
                break;
            }
        }
        if (dir.empty()) {
            searchedInVain = true;
            std::string searched;
            for (const auto& c : candidates) searched += (searched.empty() ? "" : ", ") + c;
            KOR_LOG(KOR_LOG_ERROR, "No installation of %s found (no keys folder in %s)", product.c_str(),
                    searched.c_str());
            if (!candidates.empty()) dir = candidates.front();
        }
    }
    dir = withoutTrailingSeparator(dir);
    KOR_LOG(KOR_LOG_STATUS, "Installation folder of %s by %s from %s: %s", product.c_str(), maker.c_str(), from,
            dir.c_str());
    {
        std::lock_guard<std::mutex> g(folders().lock);
        folders().install = dir;
    }
    if (searchedInVain || !isFolder(dir)) {
        // Said once per folder: every plug-in instance asks again.
        static std::mutex reportedLock;
        static std::string reported;
        std::lock_guard<std::mutex> g(reportedLock);
        if (reported != dir || dir.empty()) {
            reported = dir;
            korMessage(0x204, "Could not find directory \"%s\"\n%s may not be installed properly.", dir.c_str(),
                       product.c_str());
        }
    }
    return dir;
}

std::string korDataRoot() {
    std::string root = env("KESTRUNE_DATA_DIR");
    if (root.empty()) {
        std::string base = env("XDG_DATA_HOME");
        if (base.empty() || base[0] != '/') {
            const std::string home = homeFolder();
            base = home.empty() ? std::string() : home + "/.local/share";
        }
        if (!base.empty()) root = base + "/kestrune";
    }
    root = withoutTrailingSeparator(root);
    if (!root.empty()) {
        std::error_code ec;
        fs::create_directories(root, ec);
    }
    return root;
}

std::string korJoinInstallPath(const std::string& relativePath) {
    const std::string root = korDataRoot();
    if (root.empty()) return {};
    const std::string data = korJoinPath(root, relativePath);
    std::lock_guard<std::mutex> g(folders().lock);
    folders().data = data;
    return data;
}

std::string korDecodeBuildDate(const char* compileDate) {
    const char* text = compileDate ? compileDate : "";
    KOR_LOG(KOR_LOG_VERBOSE, "__TDATE__ = %s", text);
    char month[16] = {};
    int day = -1, year = -1;
    std::sscanf(text, "%15s %d %d", month, &day, &year);
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    int m = 0;
    for (int i = 0; i < 12; ++i)
        if (std::strcmp(month, months[i]) == 0) m = i + 1;
    if (m && day != -1 && year != -1) {
        char out[64];
        std::snprintf(out, sizeof out, "%02d.%02d.%02d", year - 2000, m, day);
        return out;
    }
    char msg[256];
    std::snprintf(msg, sizeof msg, "Could not decode __DATE__ : %s", text);
    KOR_LOG(KOR_LOG_BUG, "%s", msg);
    korMessage(0x204, "%s", msg);
    return "Unknown build date";
}

std::string korGetBuildDate() { return korDecodeBuildDate(__DATE__); }

std::string korProgramFolder() {
    std::lock_guard<std::mutex> g(folders().lock);
    return folders().program;
}
std::string korInstallFolder() {
    std::lock_guard<std::mutex> g(folders().lock);
    return folders().install;
}
std::string korDataFolder() {
    std::lock_guard<std::mutex> g(folders().lock);
    return folders().data;
}
void korSetInstallFolder(const std::string& folder) {
    std::lock_guard<std::mutex> g(folders().lock);
    folders().install = folder;
}
void korSetDataFolder(const std::string& folder) {
    std::lock_guard<std::mutex> g(folders().lock);
    folders().data = folder;
}
std::string korAssetPath(const std::string& relativePath) { return korJoinPath(korInstallFolder(), relativePath); }
std::string korDataPath(const std::string& relativePath) { return korJoinPath(korDataFolder(), relativePath); }
