// The crash-guarded probe: every outcome of a plug-in file, each run in the
// probe's child program.
#include <gtest/gtest.h>

#include <cstring>

#include "kit/korCapture.h"
#include "primitives/korVSThost/korVSThost.h"
#include "vsthostTestUtil.h"

namespace {
// One row of the table: the fake plug-in to probe, then the three things queryFile must give back
// for it, namely the return value, the id and the name.
struct ProbeCase {
    const char* fake;
    bool ok;
    int32_t id;
    const char* name;
};

TEST(VstProbe, AnswersEveryKindOfFile) {
    ASSERT_FALSE(korVSThost::probeProgram().empty());
    // The name falls back step by step: the product name, then the effect name ("no_product"),
    // then the file's own name ("no_names"). The id tells the failures apart: 0 for a null effect,
    // -1 for a crash, -2 for a file that is no usable plug-in. Of the failures, only the crash
    // keeps a name, so it can still be shown in a list.
    const ProbeCase cases[] = {
        {"main_only", true, 0x466b506c, "Fake Product"},
        {"vstmain_only", true, 0x466b506c, "Fake Product"},
        {"no_product", true, 0x466b506c, "Fake Effect"},
        {"no_names", true, 0x466b506c, "no_names"},
        {"null_effect", false, 0, ""},
        {"crash_open", false, -1, "crash_open"},
        {"bad_magic", false, -2, ""},
        {"no_replacing", false, -2, ""},
        {"not_a_library", false, -2, ""},
        {"missing_file", false, -2, ""},
    };
    for (const ProbeCase& c : cases) {
        SCOPED_TRACE(c.fake);
        // Neither 12345 nor "stale" is expected in any row, so an output that queryFile left unset
        // on failure would be noticed.
        int32_t id = 12345;
        std::string name = "stale";
        EXPECT_EQ(korVSThost::queryFile(fakePlugin(c.fake), id, name), c.ok);
        EXPECT_EQ(id, c.id);
        EXPECT_EQ(name, c.name);
    }
}

TEST(VstProbe, LogsTheTestingLineBeforeTheCrashLine) {
    korLogCapture log;
    int32_t id = 0;
    std::string name;
    const std::string path = fakePlugin("crash_open");
    EXPECT_FALSE(korVSThost::queryFile(path, id, name));
    // -1 means not seen. The index i counts all captured lines, so comparing two positions
    // compares the order of logging.
    int testing = -1, crashed = -1, opened = -1, i = 0;
    for (const auto& l : log.lines()) {
        if (l.level == KOR_LOG_TEXT_DUMP && l.text == "Testing file " + path + " for being a VST plug-in...")
            testing = i;
        if (l.level == KOR_LOG_BUG && l.text == "queryFile crashed with file " + path) crashed = i;
        // Keeps the first match only, unlike the two positions above, which a later match would
        // overwrite.
        if (l.text.find("queryFileTry open") != std::string::npos && opened < 0) opened = i;
        ++i;
    }
    ASSERT_GE(testing, 0);
    ASSERT_GE(crashed, 0);
    EXPECT_LT(testing, crashed);
    // The child got as far as opening the plug-in.
    EXPECT_GE(opened, 0);
}

TEST(VstProbe, NamesAreCleanUtf8OfAtMost63Bytes) {
    int32_t id = 0;
    std::string name;
    ASSERT_TRUE(korVSThost::queryFile(fakePlugin("long_name"), id, name));
    // 40 two-byte characters cut at a character boundary: 31 of them.
    EXPECT_EQ(name.size(), 62u);
    // Bytes 0-1 and 60-61 are each a whole character; a cut at 63 bytes would have left half of
    // the 32nd.
    EXPECT_EQ(name.substr(0, 2), "\xc3\xa9");
    EXPECT_EQ(name.substr(60), "\xc3\xa9");
    ASSERT_TRUE(korVSThost::queryFile(fakePlugin("evil_name"), id, name));
    // The name must stay on one line: with a line break before "1_path", the list file would gain
    // a path line for entry 1.
    EXPECT_EQ(name, "Evil1_path = evil.so");
    // A plug-in that fills the whole buffer without a terminating zero.
    ASSERT_TRUE(korVSThost::queryFile(fakePlugin("unterminated"), id, name));
    // One-byte characters can use the limit fully, so this gives 63 bytes where the two-byte name
    // stopped at 62.
    EXPECT_EQ(name, std::string(63, 'x'));
}

TEST(VstProbe, AHangingPluginIsStoppedAfterTheTimeOutAndCountsAsCrashed) {
    korLogCapture log;
    int32_t id = 0;
    std::string name;
    EXPECT_FALSE(korVSThost::queryFile(fakePlugin("hang_entry"), id, name));
    // The same id and name as for "crash_open"; only the extra log line tells a time-out from a
    // crash.
    EXPECT_EQ(id, -1);
    EXPECT_EQ(name, "hang_entry");
    EXPECT_EQ(log.count(KOR_LOG_BUG, "queryFile crashed with file"), 1);
    EXPECT_EQ(log.countText("did not answer in time"), 1);
}

TEST(VstProbe, InProcessProbeGivesTheSameAnswers) {
    // What the child runs; safe here for well-behaved files.
    int32_t id = 0;
    std::string name;
    std::vector<std::string> phases;
    // A lambda without captures cannot reach the local phases but can use a static. The pointer is
    // assigned separately because a static's initialiser runs only once.
    static std::vector<std::string>* seen = nullptr;
    seen = &phases;
    EXPECT_TRUE(korVSThost::queryFileTry(fakePlugin("main_only"), id, name,
                                         [](const char* p) { seen->push_back(p); }));
    EXPECT_EQ(id, 0x466b506c);
    EXPECT_EQ(phases, (std::vector<std::string>{"open", "names", "close"}));
    EXPECT_FALSE(korVSThost::queryFileTry(fakePlugin("not_a_library"), id, name));
    EXPECT_EQ(id, -2);
}
}  // namespace
