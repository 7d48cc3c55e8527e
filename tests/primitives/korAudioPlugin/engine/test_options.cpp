// "options.ini": reading with its defaults and odd values, writing into the
// section, the display options and the session-log switch at construction.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit/korCapture.h"
#include "primitives/korMessage/korMessage.h"
#include "korEngineTestSupport.h"
#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korPBlog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

using Engine = korTestNative<float, 0>;

// The engine is no member here, because its constructor already reads the options: a test writes
// the file and sets the screen height first, then makes its own engine.
class Options : public ::testing::Test {
protected:
    // The screen height is global and outlives the test, so it goes back to 768 for the next one.
    void TearDown() override { korSetEngineScreenHeight(768); }
    korTempDataFolder folder;
    korLogCapture log;
};

}  // namespace

TEST_F(Options, MissingFileGivesEveryDefault) {
    Engine e;
    EXPECT_FALSE(std::filesystem::exists(folder.options()));
    EXPECT_EQ(e.readOptionInt("enable automation", 1), 1);
    EXPECT_EQ(e.readOptionInt("bank write permission from id", 64), 64);
    EXPECT_TRUE(e.readOptionBool("auto select cabs", true));
    EXPECT_FALSE(e.readOptionBool("qualitymode", false));
    EXPECT_TRUE(e.readOptionBool("Auto Scan VSTs", true));
    std::string text;
    // Opening for reading gives a usable object even with no file on disk, and getOption then
    // answers the default. Closing a null file is accepted too.
    korTextFile* file = e.openOptions(false);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(*e.getOption(&text, file, "unit_height", "dflt"), "dflt");
    e.closeOptions(file);
    e.closeOptions(nullptr);
    // Reading never creates the file.
    EXPECT_FALSE(std::filesystem::exists(folder.options()));
    EXPECT_TRUE(e.isAutomationEnabled());
}

// The keys "nanint" and "NaNint" differ only in case and give different results, so keys are
// matched case-sensitively.
TEST_F(Options, IntegerAndBooleanValuesReadByTheirRules) {
    folder.writeOptions(
        "[options]\n"
        "neg = -5\n"
        "trail = 12abc\n"
        "nanint = nan\n"
        "NaNint = NaN\n"
        "big = 99999999999999999999\n"
        "max = 2147483647\n"
        "over = 2147483648\n"
        "lead =  7\n"
        "empty =\n"
        "word = yes\n"
        "b1 = TRUE\n"
        "b2 = On\n"
        "b3 = 1\n"
        "b4 = nan\n"
        "b5 = false\n");
    Engine e;
    struct IntCase { const char* key; int32_t def; int32_t want; };
    // Digits are read up to the first other character, so "12abc" is 12 and "yes" is 0. Negative
    // numbers become 0 and too large ones INT32_MAX. The default comes back for a missing key, an
    // empty value or a lower-case "nan"; "NaN" is just a word without digits, hence 0.
    const IntCase ints[] = {
        {"neg", 9, 0},         {"trail", 9, 12},       {"nanint", 9, 9},       {"NaNint", 9, 0},
        {"big", 9, INT32_MAX}, {"max", 9, INT32_MAX},  {"over", 9, INT32_MAX}, {"lead", 9, 7},
        {"empty", 9, 9},       {"word", 9, 0},         {"missing", -4, -4},
    };
    for (const auto& c : ints) EXPECT_EQ(e.readOptionInt(c.key, c.def), c.want) << c.key;
    struct BoolCase { const char* key; bool def; bool want; };
    // "TRUE", "On" and "yes" are true in these cases, but numbers are not: "1" and "12abc" read as
    // false even when the default is true. "b4" appears with both defaults to show that "nan"
    // returns whichever was passed.
    const BoolCase bools[] = {
        {"word", false, true}, {"b1", false, true}, {"b2", false, true}, {"b3", true, false},
        {"b4", true, true},    {"b4", false, false}, {"b5", true, false}, {"missing", true, true},
        {"trail", true, false},
    };
    for (const auto& c : bools) EXPECT_EQ(e.readOptionBool(c.key, c.def), c.want) << c.key;
}

TEST_F(Options, DisplayOptionsDeriveAndHoldTheModuleHeight) {
    struct Case { const char* options; int32_t screen; int32_t units; bool automation; };
    // Without the option the units follow from the screen height, and either way they are held to
    // 2 to 16: 1 becomes 2 and 40 becomes 16. A value of -3 reads as 0, which counts as not set,
    // so a 1024 screen gives 12 again. Automation is on only for a value of 1 or a missing key;
    // "yes" reads as 0 and turns it off.
    const Case cases[] = {
        {nullptr, 1024, 12, true},
        {nullptr, 768, 8, true},
        {nullptr, 1600, 16, true},
        {nullptr, 250, 2, true},
        {"[options]\nunit_height = 1\n", 1024, 2, true},
        {"[options]\nunit_height = 40\n", 1024, 16, true},
        {"[options]\nunit_height = -3\n", 1024, 12, true},
        {"[options]\nunit_height = 9\nenable automation = 1\n", 1024, 9, true},
        {"[options]\nenable automation = 2\n", 768, 8, false},
        {"[options]\nenable automation = yes\n", 768, 8, false},
        {"[options]\nenable automation = 0\n", 768, 8, false},
    };
    for (const auto& c : cases) {
        // Removes the previous case's file, or the cases without options would read it. File and
        // screen height must both be in place before the engine is constructed.
        std::filesystem::remove(folder.options());
        if (c.options) folder.writeOptions(c.options);
        korSetEngineScreenHeight(c.screen);
        Engine e;  // the constructor reads them
        EXPECT_EQ(e.getModuleHeightUnitsOption(), c.units) << (c.options ? c.options : "(none)") << c.screen;
        EXPECT_EQ(e.isAutomationEnabled(), c.automation) << (c.options ? c.options : "(none)");
        EXPECT_EQ(e.loadDisplayOptions(), c.units);
        EXPECT_EQ(e.getModuleHeightUnits(), 0);  // the editor has not been sized yet
    }
}

TEST_F(Options, WritesGoFirstIntoTheOptionsSection) {
    Engine e;
    // A missing file is created, as UTF-16 little-endian, with the section.
    e.writeOptionBool("auto select cabs", false);
    std::string bytes = folder.readOptionsBytes();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xFE);
    EXPECT_FALSE(e.readOptionBool("auto select cabs", true));

    // A file without the section gets it at the end; a line of the key above
    // the section stays and is the one read.
    folder.writeOptions("[other]\nunit_height = 5\n");
    // Each put goes directly below the section line, so the later "log" ends up above
    // "unit_height".
    korTextFile* file = e.openOptions(true);
    e.putOptionInt(file, "unit_height", 11);
    e.putOption(file, "log", "false");
    e.closeOptions(file);
    korTextFile check(folder.options());
    ASSERT_TRUE(check.Open());
    ASSERT_EQ(check.GetLineCount(), 5u);
    EXPECT_EQ(check.GetLine(0), "[other]");
    EXPECT_EQ(check.GetLine(1), "unit_height = 5");
    EXPECT_EQ(check.GetLine(2), "[options]");
    EXPECT_EQ(check.GetLine(3), "log = false");
    EXPECT_EQ(check.GetLine(4), "unit_height = 11");
    // Reading takes the first matching line in the whole file, so the 5 above the section hides
    // the 11 just written.
    EXPECT_EQ(e.readOptionInt("unit_height", 0), 5);
    EXPECT_EQ(check.encoding, 0);  // an existing file keeps its encoding

    // Rewriting a key replaces its old line.
    file = e.openOptions(true);
    // The old 11 goes and -7 takes the top of the section; "debugbuttons" is then put above it,
    // which pushes "log = false" to the end. The line under [other] is untouched.
    e.putOptionInt(file, "unit_height", -7);
    e.putOptionBool(file, "debugbuttons", true);
    e.closeOptions(file);
    korTextFile again(folder.options());
    ASSERT_TRUE(again.Open());
    std::string all;
    for (size_t i = 0; i < again.GetLineCount(); ++i) all += again.GetLine(i) + "|";
    EXPECT_EQ(all, "[other]|unit_height = 5|[options]|debugbuttons = true|unit_height = -7|log = false|");
    EXPECT_TRUE(e.readOptionBool("debugbuttons", false));
}

TEST_F(Options, UnwritableFolderLogsAndKeepsDefaults) {
    // Points the data folder at a path whose parent does not exist either, so the file cannot be
    // created: one warning for the attempt, one error for the failure, and reads fall back to
    // their defaults.
    korSetDataFolder((folder.path() / "missing" / "deeper").string());
    Engine e;
    e.writeOptionBool("log", true);
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "Will try to create"), 1);
    EXPECT_EQ(log.count(KOR_LOG_ERROR, "Could not create"), 1);
    EXPECT_FALSE(e.readOptionBool("log", false));
}

// The inner folder "keep" shows whether the write replaced or emptied what stands under the
// options file's name.
TEST_F(Options, AnOptionsFileThatCannotBeReadIsNotOverwritten) {
    // Unreadable as a file: a folder under the options file's name.
    std::filesystem::create_directories(folder.path() / "options.ini" / "keep");
    Engine e;
    e.writeOptionBool("log", true);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "options.ini" / "keep"));
    EXPECT_FALSE(e.readOptionBool("log", false));
    EXPECT_EQ(e.readOptionInt("unit_height", 3), 3);
}

// Runs without the fixture, since it tests the real session log and not a capture. That log's
// state outlives an engine, so it is stopped at the start and after each part that switched it on;
// otherwise the next check would see the earlier session.
TEST(OptionsSessionLog, LogOnceSwitchesTheLogOnOnceAndIsClearedInTheFile) {
    korTempDataFolder folder;
    folder.writeOptions("[options]\nlog once = TRUE\n");
    korLogStopSession();
    {
        Engine e;
        EXPECT_TRUE(korLogIsActive());
        EXPECT_TRUE(std::filesystem::exists(folder.path() / "Session.htm"));
        // The default passed is true, so false can only come from the file: the constructor stored
        // an explicit false.
        EXPECT_FALSE(e.readOptionBool("log once", true));
        EXPECT_TRUE(korLogIsTraceMaskOn("korMacTlwHook"));
    }
    korLogCloseSession();
    korLogStopSession();
    {
        Engine e;  // no "log", "log once" now false: logging stays off
        EXPECT_FALSE(korLogIsActive());
    }
    {
        // Shift held at start: the user is asked, and YES switches it on.
        korMessageCapture boxes;
        boxes.gui().setShiftDown(true);
        // The question is asked inside the constructor, so the answer has to be queued before the
        // engine is made. Each engine asks once, which makes two boxes in all, and boxes()[1] is
        // the one answered YES.
        boxes.queueAnswer(KOR_MB_NO);
        { Engine e; }
        EXPECT_FALSE(korLogIsActive());
        boxes.queueAnswer(KOR_MB_YES);
        { Engine e; }
        EXPECT_TRUE(korLogIsActive());
        ASSERT_EQ(boxes.count(), 2);
        EXPECT_NE(boxes.boxes()[1].text.find("Press YES to turn logging ON."), std::string::npos);
        EXPECT_NE(boxes.boxes()[1].text.find(folder.path().string() + "/Session.htm"), std::string::npos);
        korLogCloseSession();
        korLogStopSession();
    }
}

// The options file lives in the data folder; the installation's own copy
// gives the defaults while the data folder has none, and is never written.
TEST_F(Options, TheInstalledCopyGivesTheDefaultsUntilTheDataFolderHasItsOwn) {
    // The install folder is a global setting too, so the old one is kept and put back at the end.
    const std::string previousInstall = korInstallFolder();
    const std::filesystem::path install = folder.path() / "install";
    std::filesystem::create_directories(install);
    const std::string installed = "[options]\r\nunit_height = 6\r\nauto select cabs = false\r\n";
    // The temporary stream closes at the end of this statement, so the file is complete before an
    // engine reads it. Binary mode keeps the bytes equal to the string compared later.
    std::ofstream((install / "options.ini").string(), std::ios::binary) << installed;
    korSetInstallFolder(install.string());
    {
        Engine e;
        EXPECT_EQ(e.readOptionInt("unit_height", 0), 6);
        EXPECT_FALSE(e.readOptionBool("auto select cabs", true));
        EXPECT_FALSE(std::filesystem::exists(folder.options())) << "reading creates nothing";
        // A write makes the data folder's own file, starting from the
        // installed values; the installed file stays as it was.
        korTextFile* file = e.openOptions(true);
        e.putOptionInt(file, "unit_height", 9);
        e.closeOptions(file);
        EXPECT_EQ(e.readOptionInt("unit_height", 0), 9);
        // This key was never written by the test, so false shows that the new file took over the
        // installed values and not just the changed one.
        EXPECT_FALSE(e.readOptionBool("auto select cabs", true));
        std::ifstream in((install / "options.ini").string(), std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, installed);
        // A read-only look at the installed copy cannot be written through.
        std::filesystem::remove(folder.options());
        korTextFile* look = e.openOptions(false);
        e.putOptionInt(look, "unit_height", 3);
        e.closeOptions(look);
        EXPECT_EQ(e.readOptionInt("unit_height", 0), 6);
    }
    korSetInstallFolder(previousInstall);
}
