// Scanning the Linux VST 2.4 plug-ins Debian ships (installed by
// scripts/install-deps.sh). Locally a machine without them skips; CI never
// does.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <map>
#include <set>

#include "primitives/korVSThost/korVSTPluginList.h"
#include "primitives/korVSThost/korVSThost.h"
#include "primitives/sessionlog/korPaths.h"
#include "vsthostTestUtil.h"

namespace {
const char* const kPackages[] = {"dragonfly-reverb-vst", "lsp-plugins-vst", "dpf-plugins-vst", "zam-plugins"};

// The package's VST 2.4 libraries: its "*.so" files in the VST folders.
std::vector<std::string> vstFilesOf(const std::string& package) {
    std::vector<std::string> files;
    const std::string cmd = "dpkg -L " + package + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return files;
    char line[4096];
    while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
        const bool vstFolder = s.rfind("/usr/lib/vst/", 0) == 0 || s.rfind("/usr/lib/lxvst/", 0) == 0;
        if (vstFolder && s.size() > 3 && s.compare(s.size() - 3, 3, ".so") == 0) files.push_back(s);
    }
    pclose(p);
    return files;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

TEST(DebianPlugins, ScanListsEveryShippedPluginWithIdAndName) {
    std::map<std::string, std::string> packageOf;
    for (const char* pkg : kPackages) {
        const std::vector<std::string> files = vstFilesOf(pkg);
        if (files.empty()) {
            if (std::getenv("KESTRUNE_CI")) FAIL() << pkg << " is not installed (scripts/install-deps.sh)";
            GTEST_SKIP() << pkg << " is not installed";
        }
        for (const std::string& f : files) packageOf[f] = pkg;
    }
    // The folders the files lie in, without those inside another one.
    std::set<std::string> folders;
    for (const auto& [f, pkg] : packageOf) folders.insert(folderOf(f));
    korVSTPluginList list(korDataPath("debian_paths.ini"), korDataPath("debian_plugins.ini"));
    for (const std::string& d : folders) {
        bool inner = false;
        for (const std::string& o : folders) inner = inner || (d != o && d.rfind(o + "/", 0) == 0);
        if (!inner) list.paths().push_back(d);
    }
    ASSERT_TRUE(list.scanForPlugins());

    int32_t plugins = 0;
    for (const auto& [file, pkg] : packageOf) {
        SCOPED_TRACE(pkg + ": " + file);
        korVSTPluginEntry e;
        ASSERT_TRUE(list.findEntryByPath(file, e));
        if (file.find("/lsp-plugins-vst2-") != std::string::npos) {
            // LSP's shared core library has no entry of its own.
            EXPECT_EQ(e.uniqueId, -2);
            EXPECT_FALSE(e.enabled);
            continue;
        }
        EXPECT_NE(e.uniqueId, 0);
        EXPECT_NE(e.uniqueId, -1);
        EXPECT_NE(e.uniqueId, -2);
        EXPECT_TRUE(e.enabled);
        EXPECT_FALSE(e.name.empty());
        EXPECT_LE(e.name.size(), 63u);
        ++plugins;
    }
    EXPECT_GT(plugins, 100);

    // The list file gives the same entries back, and a plug-in by its id.
    korVSTPluginList back(list.pathsFile(), list.listFile());
    back.readPluginList(false);
    ASSERT_EQ(back.size(), list.size());
    korVSTPluginEntry room;
    for (const korVSTPluginEntry& e : list.entries())
        if (e.name == "Dragonfly Room Reverb") room = e;
    ASSERT_FALSE(room.path.empty());
    EXPECT_EQ(back.getPathForId(room.uniqueId), room.path);
}
}  // namespace

namespace {
namespace fs = std::filesystem;

// Sets an environment variable (unset for null) for as long as it lives.
class korScopedEnv {
public:
    korScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~korScopedEnv() {
        if (m_had) setenv(m_name.c_str(), m_old.c_str(), 1);
        else unsetenv(m_name.c_str());
    }

private:
    std::string m_name, m_old;
    bool m_had = false;
};

// A stand-in helper that notes each run in a log and runs the real one.
void writeRecordingHelper(const fs::path& at, const std::string& real, const fs::path& log) {
    fs::create_directories(at.parent_path());
    std::ofstream(at) << "#!/bin/sh\necho \"$2\" >>'" << log.string() << "'\nexec '" << real << "' \"$@\"\n";
    fs::permissions(at, fs::perms::owner_all);
}
}  // namespace

// The plug-in copied into ~/.vst (as the README installs it) finds the scan
// helper where the assets were installed: the prefix of the installation
// folder, of $XDG_DATA_HOME or of $XDG_DATA_DIRS; with none it has none.
// The helper found that way is the one the scan of Debian's plug-ins runs.
TEST(DebianPlugins, ACopiedPluginScansThroughTheHelperOfItsInstallation) {
    const std::string real = korVSThost::probeProgram();
    ASSERT_FALSE(real.empty()) << "the build's helper";
    korTempTree tree("copied_home");
    const fs::path home = tree.path();
    fs::create_directories(home / ".vst");
    const fs::path log = home / "helper.log";
    const std::string helper = "kestrune_vstprobe";
    korScopedEnv h("HOME", home.c_str());
    korScopedEnv x("XDG_DATA_HOME", nullptr);
    korScopedEnv d("XDG_DATA_DIRS", (home / "system/share").c_str());

    struct Case {
        const char* what;
        fs::path helperAt;        // empty: none installed
        std::string installFolder;  // the assets' folder as the lookup found it
        std::string dataHome;       // $XDG_DATA_HOME, empty unset
    } cases[] = {
        {"assets in ~/.local/share", home / ".local/lib" / helper, "", ""},
        {"the installation folder found", home / "opt/lib" / helper, (home / "opt/share/kestrune").string(), ""},
        {"$XDG_DATA_HOME", home / "xdg/lib" / helper, "", (home / "xdg/share").string()},
        {"$XDG_DATA_DIRS", home / "system/lib" / helper, "", ""},
        {"none installed", fs::path(), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        korScopedEnv dataHome("XDG_DATA_HOME", c.dataHome.empty() ? nullptr : c.dataHome.c_str());
        if (!c.helperAt.empty()) writeRecordingHelper(c.helperAt, real, log);
        EXPECT_EQ(korVSThost::probeProgramFor((home / ".vst").string(), c.installFolder), c.helperAt.string());
        if (!c.helperAt.empty()) fs::remove(c.helperAt);
    }

    // The scan of Debian's plug-ins through the helper of the installation
    // in ~/.local.
    std::vector<std::string> files;
    for (const char* pkg : kPackages)
        for (const std::string& f : vstFilesOf(pkg)) files.push_back(f);
    if (files.empty()) {
        if (std::getenv("KESTRUNE_CI")) FAIL() << "Debian's plug-ins are not installed (scripts/install-deps.sh)";
        GTEST_SKIP() << "Debian's plug-ins are not installed";
    }
    const std::string previous = korInstallFolder();
    fs::create_directories(home / ".local/share/kestrune/keys");
    writeRecordingHelper(home / ".local/lib" / helper, real, log);
    korSetInstallFolder((home / ".local/share/kestrune").string());
    korVSTPluginList list((home / "paths.ini").string(), (home / "plugins.ini").string());
    list.paths() = {folderOf(files.front())};
    const bool scanned = list.scanForPlugins();
    korSetInstallFolder(previous);
    ASSERT_TRUE(scanned);
    int32_t healthy = 0;
    for (const korVSTPluginEntry& e : list.entries()) healthy += e.uniqueId > 0 ? 1 : 0;
    EXPECT_GT(healthy, 0) << "no plug-in of " << list.paths().front() << " listed";
    std::ifstream runs(log);
    int32_t lines = 0;
    for (std::string line; std::getline(runs, line);) ++lines;
    EXPECT_EQ(lines, static_cast<int32_t>(list.size())) << "every file was probed by the installation's helper";
}
