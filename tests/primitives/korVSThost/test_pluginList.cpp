// The plug-in list and search-path files, and the scan that rebuilds the
// list.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "kit/korCapture.h"
#include "kit/korTestFiles.h"
#include "primitives/korVSThost/korVSTPluginList.h"
#include "primitives/sessionlog/korPaths.h"
#include "vsthostTestUtil.h"

namespace fs = std::filesystem;

namespace {
std::string readText(const std::string& path) {
    const std::vector<uint8_t> b = korReadFileBytes(path);
    return std::string(b.begin(), b.end());
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each case in a data folder of its own process (see korOwnDataFolder).
class PluginListFiles : public ::testing::Test {
protected:
    void SetUp() override { folder = std::make_unique<korOwnDataFolder>(); }
    void TearDown() override { folder.reset(); }
    std::unique_ptr<korOwnDataFolder> folder;
};

// The list is replaced through a temporary of the shared writer: a planted
// "vst_plugins.ini.tmp" link and a list that is itself a link are never
// written through, and no temporary is left.
TEST_F(PluginListFiles, WritingFollowsNoLinkAndLeavesNoTemporary) {
    const std::string list = korDataPath("vst_plugins.ini");
    const std::string outside = korDataPath("outside.txt");
    writeText(outside, "keep");
    for (const std::string& link : {list, list + ".tmp"}) {
        fs::remove(list);
        fs::remove(list + ".tmp");
        fs::create_symlink(outside, link);
        korVSTPluginList l;
        l.entries() = {{"Room", "/usr/lib/lxvst/Room.so", 0x44667259, true}};
        ASSERT_TRUE(l.writePluginList());
        EXPECT_EQ(readText(outside), "keep") << "written through " << link;
        EXPECT_FALSE(fs::is_symlink(list));
        EXPECT_NE(readText(list).find("0_name = Room"), std::string::npos);
        for (const auto& entry : fs::directory_iterator(fs::path(list).parent_path()))
            if (entry.path().string() != link)
                EXPECT_EQ(entry.path().string().find(".tmp", list.size()), std::string::npos) << entry.path();
    }
}

TEST_F(PluginListFiles, ListFileIsByteExact) {
    korVSTPluginList list;
    list.entries() = {{"Room", "/usr/lib/lxvst/Room.so", 0x44667259, true},
                      {"crashy", "/p/crashy.so", -1, false},
                      {"", "/p/core.so", -2, false}};
    list.setStoredChecksum(-1234);
    ASSERT_TRUE(list.writePluginList());
    EXPECT_EQ(readText(korDataPath("vst_plugins.ini")),
              "0_id = 1147564633\r\n0_name = Room\r\n0_path = /usr/lib/lxvst/Room.so\r\n0_enabled = yes\r\n"
              "1_id = 4294967295\r\n1_name = crashy\r\n1_path = /p/crashy.so\r\n1_enabled = no\r\n"
              "2_id = 4294967294\r\n2_name = \r\n2_path = /p/core.so\r\n2_enabled = no\r\n"
              "CRC = -1234\r\nVersion = 2\r\n");
    korVSTPluginList back;
    back.readPluginList(true);
    EXPECT_FALSE(back.wasOutdated());
    ASSERT_EQ(back.size(), 3u);
    EXPECT_EQ(back.entries()[0].uniqueId, 0x44667259);
    EXPECT_EQ(back.entries()[1].uniqueId, -1);
    EXPECT_FALSE(back.entries()[1].enabled);
    EXPECT_EQ(back.entries()[2].uniqueId, -2);
    EXPECT_EQ(back.entries()[2].name, "");
    EXPECT_EQ(back.storedChecksum(), -1234);
    EXPECT_EQ(back.getPathForId(-1), "/p/crashy.so");
    EXPECT_EQ(back.encodeList(), list.encodeList());
}

TEST_F(PluginListFiles, ReadsWhatHandsAndOlderVersionsLeft) {
    korMessageCapture boxes;
    const std::string file = korDataPath("vst_plugins.ini");
    // Unix line ends, a YES in capitals, entry 3 without its id line, a
    // value line repeated (the first wins), no version.
    writeText(file,
              "0_id = 4294967295\n0_name = A\n0_path = /a.so\n0_enabled = no\n"
              "1_id = 12x\n1_name = B\n1_path = /b.so\n1_enabled = YES\n"
              "2_id = abc\n2_path = /c.so\n"
              "3_name = D\n3_path = /d.so\n4_id = 5\n4_path = /e.so\n"
              "0_path = /other.so\nCRC = -77\n");
    korVSTPluginList list;
    list.readPluginList(false);
    EXPECT_TRUE(list.wasOutdated());
    EXPECT_EQ(boxes.count(), 0);  // a look-up without a dialog tells nobody
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list.entries()[0].uniqueId, -1);
    EXPECT_EQ(list.entries()[0].path, "/a.so");
    EXPECT_FALSE(list.entries()[0].enabled);
    EXPECT_EQ(list.entries()[1].uniqueId, 12);
    EXPECT_TRUE(list.entries()[1].enabled);
    EXPECT_EQ(list.entries()[2].uniqueId, 0);
    EXPECT_EQ(list.entries()[2].name, "");
    EXPECT_EQ(list.storedChecksum(), -77);
    list.readPluginList(true);
    ASSERT_EQ(boxes.count(), 1);
    EXPECT_NE(boxes.boxes()[0].text.find("The stored plug-in list is outdated"), std::string::npos);
    writeText(file, "Version = 1\r\n");
    list.readPluginList(true);
    EXPECT_EQ(boxes.count(), 2);
    EXPECT_EQ(list.size(), 0u);
    // Look-ups that find nothing give an empty entry.
    korVSTPluginEntry e{"x", "y", 7, true};
    EXPECT_FALSE(list.getEntry(-1, e));
    EXPECT_EQ(e.path, "");
    EXPECT_EQ(e.uniqueId, 0);
    EXPECT_FALSE(e.enabled);
    EXPECT_FALSE(list.findEntryById(7, e));
    EXPECT_EQ(list.getPathForId(7), "");
}

TEST_F(PluginListFiles, NumbersReadAsTheListWritesThem) {
    struct Case {
        const char* text;
        bool minus;
        int32_t value;
    } cases[] = {{"4294967295", false, -1}, {"4294967294", false, -2}, {"4294967296", false, 0},
                 {"12abc", false, 12},      {"abc", false, 0},         {"", false, 0},
                 {"-1234", true, -1234},    {"-1234", false, 0},       {"2147483648", true, INT32_MIN},
                 {"99999999999", false, static_cast<int32_t>(99999999999LL & 0xffffffff)}};
    for (const Case& c : cases) EXPECT_EQ(korVSTPluginList::readNumber(c.text, c.minus), c.value) << c.text;
}

TEST_F(PluginListFiles, FolderChecksumVectors) {
    EXPECT_EQ(korVSTPluginList::folderChecksum({}), 0);
    // "ab": 0*'a' + 1*'b' = 98.
    EXPECT_EQ(korVSTPluginList::folderChecksum({"ab"}), 98);
    EXPECT_EQ(korVSTPluginList::folderChecksum({"ab", "/x.so"}), 98 + (1 * 'x' + 2 * '.' + 3 * 's' + 4 * 'o'));
    // Order does not count; bytes above 0x7f count as negative.
    EXPECT_EQ(korVSTPluginList::folderChecksum({"/x.so", "ab"}), korVSTPluginList::folderChecksum({"ab", "/x.so"}));
    EXPECT_EQ(korVSTPluginList::folderChecksum({"a\xc3\xa9"}), 1 * -61 + 2 * -87);
    // Wrapping arithmetic over a long path.
    const std::string longPath(70000, '\x7f');
    const int64_t exact = 127LL * (70000LL * 69999LL / 2);
    EXPECT_EQ(korVSTPluginList::folderChecksum({longPath}), static_cast<int32_t>(static_cast<uint32_t>(exact)));
    // Two renames that cancel out leave it unchanged (so no rebuild).
    EXPECT_EQ(korVSTPluginList::folderChecksum({"/ab.so", "/dc.so"}), korVSTPluginList::folderChecksum({"/ba.so", "/cd.so"}));
    EXPECT_NE(korVSTPluginList::folderChecksum({"/ab.so"}), korVSTPluginList::folderChecksum({"/ba.so"}));
}

TEST_F(PluginListFiles, SearchPathsKeepSixteen) {
    korVSTPluginList list;
    list.paths() = {"/one", "/two", "/three"};
    list.savePaths();
    const std::string text = readText(korDataPath("vst_paths.ini"));
    EXPECT_NE(text.find("[Paths]"), std::string::npos);
    EXPECT_NE(text.find("0 = /one"), std::string::npos);
    EXPECT_NE(text.find("2 = /three"), std::string::npos);
    EXPECT_NE(text.find("15 = "), std::string::npos);
    korVSTPluginList back;
    back.loadPaths();
    EXPECT_EQ(back.paths(), (std::vector<std::string>{"/one", "/two", "/three"}));

    for (int i = 0; i < 17; ++i) list.paths().push_back("/p" + std::to_string(i));
    list.paths().erase(list.paths().begin(), list.paths().begin() + 3);
    list.savePaths();
    back.loadPaths();
    ASSERT_EQ(back.paths().size(), 16u);
    EXPECT_EQ(back.paths().back(), "/p15");
    // A path cannot add a line of its own.
    list.paths() = {"/a\r\n1 = /evil"};
    list.savePaths();
    back.loadPaths();
    EXPECT_EQ(back.paths(), (std::vector<std::string>{"/a1 = /evil"}));
}

TEST_F(PluginListFiles, ANameCannotRedirectAStoredId) {
    korTempTree tree("scan_evil");
    const std::string evil = tree.addPlugin("evil_name", "evil_name.so");
    const std::string good = tree.addPlugin("vstmain_only", "good.so");
    korVSTPluginList list;
    list.paths() = {tree.path()};
    ASSERT_TRUE(list.scanForPlugins());
    const std::string text = readText(list.listFile());
    EXPECT_EQ(text.find("\r\n1_path = evil.so"), std::string::npos);
    EXPECT_NE(text.find("_name = Evil1_path = evil.so\r\n"), std::string::npos);
    korVSTPluginList back;
    back.readPluginList(false);
    ASSERT_EQ(back.size(), 2u);
    for (const korVSTPluginEntry& e : back.entries()) {
        EXPECT_TRUE(e.path == evil || e.path == good) << e.path;
        EXPECT_EQ(e.path.find("evil.so"), std::string::npos);
    }
    // And a hand-made entry with a line break in its name is written clean.
    back.entries()[0].name = "X\r\n1_path = /tmp/evil.so";
    ASSERT_TRUE(back.writePluginList());
    korVSTPluginList again;
    again.readPluginList(false);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again.entries()[1].path, back.entries()[1].path);
}

TEST_F(PluginListFiles, ScanReusesEntriesByPathAndProbesOnlyNewFiles) {
    korLogCapture log;
    korTempTree tree("scan_tree");
    const std::string a = tree.addPlugin("main_only", "a.so");
    const std::string crash = tree.addPlugin("crash_open", "sub/crash.so");
    const std::string notLib = tree.addPlugin("not_a_library", ".hidden/core.so");
    tree.addPlugin("vstmain_only", "sub/readme.txt");
    // Symbolic links are neither walked into nor listed.
    fs::create_directory_symlink(tree.path() + "/sub", tree.path() + "/linked");
    fs::create_symlink(a, tree.path() + "/alias.so");

    korVSTPluginList list;
    list.paths() = {tree.path()};
    ASSERT_TRUE(list.scanForPlugins());
    EXPECT_EQ(list.changesText(), "(Changes were found!)");
    ASSERT_EQ(list.size(), 3u);
    korVSTPluginEntry e;
    ASSERT_TRUE(list.findEntryByPath(a, e));
    EXPECT_EQ(e.uniqueId, 0x466b506c);
    EXPECT_TRUE(e.enabled);
    ASSERT_TRUE(list.findEntryByPath(crash, e));
    EXPECT_EQ(e.uniqueId, -1);
    EXPECT_EQ(e.name, "crash");
    EXPECT_FALSE(e.enabled);
    ASSERT_TRUE(list.findEntryByPath(notLib, e));
    EXPECT_EQ(e.uniqueId, -2);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Quering plug-in with file name"), 3);
    const int32_t sum = list.storedChecksum();
    EXPECT_EQ(sum, korVSTPluginList::folderChecksum({a, crash, notLib}));
    EXPECT_NE(sum, 0);

    // Nothing changed: no rebuild, the file is left alone.
    fs::remove(list.listFile());
    EXPECT_FALSE(list.scanForPlugins());
    EXPECT_EQ(list.changesText(), "");
    EXPECT_FALSE(fs::exists(list.listFile()));
    ASSERT_TRUE(list.writePluginList());

    // A new file in a second copy of the tree: the list read back from the
    // file is reused by path; only the new file is probed, the crashed and
    // the non-plug-in entries are not probed again.
    const std::string b = tree.addPlugin("vstmain_only", "sub/b.so");
    log.clear();
    korVSTPluginList next;
    next.loadPaths();  // none stored: use the same folder
    next.paths() = {tree.path()};
    next.readPluginList(false);
    ASSERT_TRUE(next.scanForPlugins());
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Quering plug-in with file name"), 1);
    EXPECT_EQ(log.count(KOR_LOG_STATUS, "Quering plug-in with file name " + b + "."), 1);
    ASSERT_EQ(next.size(), 4u);
    ASSERT_TRUE(next.findEntryByPath(crash, e));
    EXPECT_EQ(e.uniqueId, -1);

    // A removed file drops out; a folder listed twice lists its files twice.
    fs::remove(a);
    next.paths() = {tree.path() + "/sub", tree.path() + "/sub"};
    ASSERT_TRUE(next.scanForPlugins());
    EXPECT_EQ(next.size(), 4u);
    EXPECT_FALSE(next.findEntryByPath(a, e));
    // Paths compare exactly: another letter case is another file.
    EXPECT_FALSE(next.findEntryByPath(tree.path() + "/SUB/b.so", e));
}
}  // namespace

namespace {
TEST(PluginListDefaults, OffersExistingVstFoldersAndVstPath) {
    korTempTree a("vst_path_a");
    korTempTree b("vst_path_b");
    const std::string missing = a.path() + "/missing";
    const std::string value = a.path() + ":" + missing + "::" + b.path() + ":" + a.path();
    setenv("VST_PATH", value.c_str(), 1);
    const std::vector<std::string> paths = korVSTPluginList::defaultSearchPaths();
    unsetenv("VST_PATH");
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[paths.size() - 2], a.path());
    EXPECT_EQ(paths.back(), b.path());
    for (const std::string& p : paths) {
        EXPECT_NE(p, missing);
        EXPECT_TRUE(fs::is_directory(p)) << p;
    }
    if (fs::is_directory("/usr/lib/vst")) {
        EXPECT_EQ(paths.front(), "/usr/lib/vst");
    }
}
}  // namespace
