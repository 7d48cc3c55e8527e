// Scanning the Linux VST 2.4 plug-ins Debian ships (installed by
// scripts/install-deps.sh). Locally a machine without them skips; CI never
// does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "primitives/korVSThost/korVSTPluginList.h"
#include "primitives/sessionlog/korPaths.h"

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
