/*
 * Checks how the install folder and the writable data folder are found, how path parts are joined
 * and how the build date is reformatted. The lookups read environment variables, which are shared
 * by the whole process, so each test sets them through guards that put the old values back.
 * Folders are built under a temporary directory, apart from the program's own build tree, which
 * serves as the last source in the first test. Message boxes go to a headless GUI, where the tests
 * count them to tell a quiet success from a reported failure.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korPaths.h"

namespace fs = std::filesystem;

namespace {
struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/korpathXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { fs::remove_all(path); }
};

// Sets or clears an environment variable for one test, then restores it.
struct EnvVar {
    std::string name, old;
    // Tells a variable that was unset from one that was set but empty; old has a meaning only when
    // this is true.
    bool had;
    EnvVar(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // The value is copied because the pointer from getenv may no longer be valid once setenv
        // or unsetenv has run.
        if (o) old = o;
        if (value)
            setenv(n, value, 1);
        else
            unsetenv(n);
    }
    ~EnvVar() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};

// Gives each test its own GUI with an empty list of boxes. TearDown runs before the members are
// destroyed, so the bridge never keeps a pointer to a dead GUI.
struct PathsTest : ::testing::Test {
    korHeadlessGui gui;
    void SetUp() override { korGuiInstallBridge(&gui); }
    void TearDown() override { korGuiInstallBridge(nullptr); }
};
}  // namespace

TEST_F(PathsTest, InstallFolderFromEnvironmentConfigFileOrProgram) {
    TempDir dir;
    fs::create_directories(dir.path + "/assets");
    {
        // The trailing slash is deliberate: the folder must come back without it, so that joining
        // skins gives a single separator.
        EnvVar e("KESTRUNE_INSTALL_DIR", (dir.path + "/assets/").c_str());
        EXPECT_EQ(korGetInstallDir("Kestrune Mk Vesk", "Maker"), dir.path + "/assets");
        EXPECT_EQ(korInstallFolder(), dir.path + "/assets");
        EXPECT_EQ(korAssetPath("skins"), dir.path + "/assets/skins");
    }
    // These two guards last until the end of the test. The later guard on the same variable is
    // destroyed first and restores the unset state, then this one restores the value from before
    // the test.
    EnvVar noInstall("KESTRUNE_INSTALL_DIR", nullptr);
    EnvVar config("XDG_CONFIG_HOME", (dir.path + "/config").c_str());
    fs::create_directories(dir.path + "/config/kestrune");
    std::ofstream(dir.path + "/config/kestrune/install.ini") << "[install]\nInstallationDir = \"" << dir.path
                                                              << "/assets\"\n";
    EXPECT_EQ(korGetInstallDir("Kestrune Mk Vesk", "Maker"), dir.path + "/assets");
    // With the variable unset and the config file gone, only the locations searched relative to
    // the program can give the expected answer.
    fs::remove(dir.path + "/config/kestrune/install.ini");

    // The test program lives in bin/ of the build tree, which provides its
    // assets in share/kestrune beside it.
    const std::string program = korGetProgramPath();
    EXPECT_EQ(program, fs::canonical("/proc/self/exe").parent_path().string());
    EXPECT_EQ(korProgramFolder(), program);
    const std::string found = korGetInstallDir("Kestrune Mk Vesk", "Maker");
    ASSERT_TRUE(fs::is_directory(program + "/../share/kestrune/keys")) << "the build tree's assets";
    // lexically_normal works on the text alone: a program folder ending in /bin followed by
    // /../share/kestrune becomes /share/kestrune under the same parent.
    EXPECT_EQ(found, fs::path(program + "/../share/kestrune").lexically_normal().string());
    // The earlier lookups must have raised nothing, so the single box counted below comes from the
    // missing folder.
    EXPECT_TRUE(gui.boxes().empty());

    // A folder named by the variable is returned even when it does not exist. The lookup warns
    // once and does not fall back to the build tree, which would have been found.
    EnvVar missing("KESTRUNE_INSTALL_DIR", (dir.path + "/nowhere").c_str());
    EXPECT_EQ(korGetInstallDir("Kestrune Mk Vesk", "Maker"), dir.path + "/nowhere");
    ASSERT_EQ(gui.boxes().size(), 1u);
    EXPECT_EQ(gui.boxes()[0].text,
              "Could not find directory \"" + dir.path + "/nowhere\"\nKestrune Mk Vesk may not be installed properly.");
    EXPECT_EQ(gui.boxes()[0].style, 0x204);
}

TEST_F(PathsTest, InstallFolderSearchOrder) {
    TempDir dir;
    EnvVar home("HOME", (dir.path + "/home").c_str());
    struct Case {
        const char* what;
        const char* dataHome;
        const char* dataDirs;
        // Holds the full candidate paths in search order, without the lib/share entry that the
        // loop checks and removes first.
        std::vector<std::string> expected;  // below dir.path, "" for absolute
    };
    const std::string p = dir.path;
    // In the second case the list /opt/a:relative::/opt/b/ yields only /opt/a/kestrune and
    // /opt/b/kestrune: the relative and empty entries are dropped and the last slash is absorbed.
    // In the third, the relative data home is replaced by the default below HOME.
    const Case cases[] = {
        {"defaults", nullptr, nullptr,
         {p + "/share/kestrune", p + "/home/.local/share/kestrune", "/usr/local/share/kestrune",
          "/usr/share/kestrune"}},
        {"named data folders, relative ones ignored", "/xdg/home", "/opt/a:relative::/opt/b/",
         {p + "/share/kestrune", "/xdg/home/kestrune", "/opt/a/kestrune", "/opt/b/kestrune"}},
        {"a relative data home", "rel", "/opt/a",
         {p + "/share/kestrune", p + "/home/.local/share/kestrune", "/opt/a/kestrune"}},
    };
    for (const Case& c : cases) {
        // A null value unsets the variable, which selects the defaults. Both guards end with the
        // iteration, so no case sees the settings of another.
        EnvVar dataHome("XDG_DATA_HOME", c.dataHome);
        EnvVar dataDirs("XDG_DATA_DIRS", c.dataDirs);
        // A library in <prefix>/lib/vst: ../share is lib/share, ../../share the prefix's.
        fs::create_directories(p + "/lib/vst");
        std::vector<std::string> got = korInstallFolderCandidates(p + "/lib/vst");
        // Must stop the test here when the list is short, because the next lines index and erase
        // the first element.
        ASSERT_GE(got.size(), 2u) << c.what;
        EXPECT_EQ(got[0], p + "/lib/share/kestrune") << c.what;
        got.erase(got.begin());
        EXPECT_EQ(got, c.expected) << c.what;
    }
    // Only a folder with the key files counts as an installation.
    fs::create_directories(p + "/home/.local/share/kestrune");
    EXPECT_FALSE(korLooksLikeInstallFolder(p + "/home/.local/share/kestrune")) << "a data folder alone";
    fs::create_directories(p + "/home/.local/share/kestrune/keys");
    EXPECT_TRUE(korLooksLikeInstallFolder(p + "/home/.local/share/kestrune"));
}

TEST_F(PathsTest, DataFolderIsWritableAndSeparate) {
    TempDir dir;
    {
        EnvVar data("KESTRUNE_DATA_DIR", (dir.path + "/data/").c_str());
        EXPECT_EQ(korJoinInstallPath(""), dir.path + "/data");
        // The lookup itself created the folder; nothing in the test did.
        EXPECT_TRUE(fs::is_directory(dir.path + "/data"));
        EXPECT_EQ(korDataFolder(), dir.path + "/data");
        EXPECT_EQ(korDataPath("options.ini"), dir.path + "/data/options.ini");
        EXPECT_EQ(korJoinInstallPath("skins"), dir.path + "/data/skins");
        EXPECT_EQ(korJoinInstallPath("/skins"), dir.path + "/data/skins");
    }
    EnvVar noData("KESTRUNE_DATA_DIR", nullptr);
    {
        EnvVar xdg("XDG_DATA_HOME", (dir.path + "/xdg").c_str());
        EXPECT_EQ(korJoinInstallPath(""), dir.path + "/xdg/kestrune");
    }
    EnvVar xdg("XDG_DATA_HOME", nullptr);
    EnvVar home("HOME", (dir.path + "/home").c_str());
    EXPECT_EQ(korJoinInstallPath(""), dir.path + "/home/.local/share/kestrune");
    EXPECT_TRUE(fs::is_directory(dir.path + "/home/.local/share/kestrune"));

    // A trailing backslash is removed like a slash, and an empty second part adds no separator. A
    // second part that starts with a backslash keeps it as the separator, so no slash is inserted.
    EXPECT_EQ(korJoinPath("/opt/k\\", ""), "/opt/k");
    EXPECT_EQ(korJoinPath("/opt/k", "skins/"), "/opt/k/skins");
    EXPECT_EQ(korJoinPath("/opt/k", "\\skins"), "/opt/k\\skins");
}

TEST_F(PathsTest, BuildDate) {
    EXPECT_EQ(korDecodeBuildDate("Jul 17 2011"), "11.07.17");
    // __DATE__ pads a one-digit day with a space, while the result pads it with a zero: year 26,
    // month 12, day 09.
    EXPECT_EQ(korDecodeBuildDate("Dec  9 2026"), "26.12.09");
    EXPECT_TRUE(gui.boxes().empty());
    // A four-letter month and a missing day are both rejected, and each adds one box, hence the
    // two counted below.
    EXPECT_EQ(korDecodeBuildDate("Juli 17 2011"), "Unknown build date");
    EXPECT_EQ(korDecodeBuildDate("Jul 2011"), "Unknown build date");
    ASSERT_EQ(gui.boxes().size(), 2u);
    EXPECT_EQ(gui.boxes()[0].text, "Could not decode __DATE__ : Juli 17 2011");
    // The date changes with each build, so only the shape is checked: eight characters with dots
    // at positions 2 and 5.
    const std::string today = korGetBuildDate();
    ASSERT_EQ(today.size(), 8u);
    EXPECT_EQ(today[2], '.');
    EXPECT_EQ(today[5], '.');
}
