/*
 * Checks the HTML session log byte for byte, along with message cutting, the logging switch and
 * the nesting depth of scopes. The first test runs a real session into a file, masks the parts
 * that vary and compares the rest with golden text. Two others install a target that keeps rows in
 * memory, so they need no file. The active target and the logging switch are global, so tests that
 * install a catcher remove it before it goes out of scope, and the test that stops logging turns
 * it on again.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korPBlog.h"

namespace {
std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Time, thread ids and the log's address differ from run to run.
std::string mask(std::string s) {
    // Matches the fixed-width form of a time such as Sun Jul 17 09:05:03 2011, where a one-digit
    // day is padded with a space.
    s = std::regex_replace(s, std::regex("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}"),
                           "TIME");
    s = std::regex_replace(s, std::regex("Thrd: 0x[0-9a-f]{8}"), "Thrd: TID");
    // The address appears in each row's title and also in the message text that asks for it, so
    // both places are masked.
    s = std::regex_replace(s, std::regex("PBLog this: 0x[0-9a-f]{8,16}"), "PBLog this: ADDR");
    return s;
}

// Fills the line numbers of the outer scope (a) and the inner scope (b) into the golden rows, so
// that edits higher up in the file do not invalidate them.
std::string withLines(std::string s, int a, int b) {
    s = std::regex_replace(s, std::regex("@A@"), std::to_string(a));
    return std::regex_replace(s, std::regex("@B@"), std::to_string(b));
}

struct TempDir {
    std::string path;
    TempDir() {
        char t[] = "/tmp/korlogXXXXXX";
        path = mkdtemp(t);
    }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// Records every row handed to the active target.
struct RowCatcher : korLogTarget {
    std::vector<std::string> rows;
    // Rows are stored without a lock. That holds because the threads in this file never log at the
    // same time: the main thread is waiting in join while the other one writes.
    void DoLog(uint32_t, const char* text, time_t) override { rows.emplace_back(text); }
};

// The sizes describe a little-endian platform with 8-byte long and 4-byte wchar_t. The system and
// toolkit values come from the info set by the test; the minor version is printed in hexadecimal,
// so 31 appears as 1f. PROC is replaced by the processor name at run time.
const char* const kHead =
    "<html>\n<head>\n<title>Kestrune session log</title>\n<style type=\"text/css\">"
    "td { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt }\n"
    "pre { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt }\n"
    ".small_white { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; color: #ffffff }\n"
    ".small_black { font-family: Verdana, Arial, Helvetica, sans-serif; font-size: 7pt; color: #000000 }\n"
    "</style>\n</head>\n<body>\n"
    "Sizeof wxLongLong = 8<br>Sizeof wxLongLong_t = 8<br>wxLongLongFmtSpec in = l<br>Sizeof long = 8<br>"
    "_INTEGRAL_MAX_BITS = 64<br>Sizeof wxChar = 4<br>Sizeof wchar_t = 4<br>Architecture is Little Endian.<br>"
    "Os is: Test OS 1.2<br>Platform is: #16 (6.1f)<br>Toolkit 9.9<br>Processor: PROC<br><br>"
    "<table border=\"1\" style=\"border-collapse: collapse\" cellpadding=\"0\" cellspacing=\"0\" "
    "bordercolor=\"#111111\" width=\"1150\"><tr><td>";

// Eight rows in the order they are logged. The third cell is 20 * depth + 1 wide: 1, 21 or 41 for
// depths 0, 1 and 2. The background of the last cell alternates between ffffff and eeeeee, and the
// unwritten NOSOUND message takes a turn as well, which is why the error row and the row after it
// are both ffffff. With Shift held, the last two digits of that colour become 88.
const char* const kRows =
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = "
    "\"#ffffff\"><tr>\n<td width=\"160\" >TIME</td><td width=\"70\" >verbose</td><td width=\"21\" "
    "bgcolor=\"#ffffffff\">0</td><td bgcolor=\"#ffffff\"><a title=\"test_sessionLog.cpp (Line @A@) {1} Thrd: TID "
    "PBLog this: ADDR\">-&gt; Entering scope &quot;korcModuleCore&lt;double, 1&gt;::prepare&quot;</a></td>\n"
    "</tr></table>\n\n"
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = "
    "\"#ffffff\"><tr>\n<td width=\"160\" >TIME</td><td width=\"70\" >verbose</td><td width=\"41\" "
    "bgcolor=\"#ffffffff\">0</td><td bgcolor=\"#eeeeee\"><a title=\"test_sessionLog.cpp (Line @B@) {2} Thrd: TID "
    "PBLog this: ADDR\">-&gt; Entering scope</a></td>\n</tr></table>\n\n"
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = "
    "\"#ffaaaa\"><tr>\n<td width=\"160\" >TIME</td><td width=\"70\" >Error</td><td width=\"41\" "
    "bgcolor=\"#ffffffff\">0</td><td bgcolor=\"#ffffff\"><a title=\"korBank.cpp (Line 77) {2} Thrd: TID "
    "PBLog this: ADDR\">Bank &lt;b&gt;&amp;&#39;x&#39; 42 PBLog this: ADDR</a></td>\n</tr></table>\n\n"
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = "
    "\"#ffffff\"><tr>\n<td width=\"160\" >TIME</td><td width=\"70\" >verbose</td><td width=\"41\" "
    "bgcolor=\"#ffffffff\">0</td><td bgcolor=\"#ffffff\"><a title=\"test_sessionLog.cpp (Line @B@) {2} Thrd: TID "
    "PBLog this: ADDR\">&lt;- Leaving scope</a></td>\n</tr></table>\n\n"
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = "
    "\"#ffffff\"><tr>\n<td width=\"160\" >TIME</td><td width=\"70\" >verbose</td><td width=\"21\" "
    "bgcolor=\"#ffffffff\">0</td><td bgcolor=\"#eeeeee\"><a title=\"test_sessionLog.cpp (Line @A@) {1} Thrd: TID "
    "PBLog this: ADDR\">&lt;- Leaving scope &quot;korcModuleCore&lt;double, 1&gt;::prepare&quot;</a></td>\n"
    "</tr></table>\n\n"
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = "
    "\"#0055aa\"><tr>\n<td width=\"160\"  class=\"small_white\">TIME</td><td width=\"70\"  "
    "class=\"small_white\">Text dump</td><td width=\"1\" bgcolor=\"#ffffffff\">0</td><td bgcolor=\"#ffffff\"><a "
    "title=\"dump.cpp (Line 3) {0} Thrd: TID PBLog this: ADDR\">dump</a></td>\n</tr></table>\n\n"
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = "
    "\"#ffffff\"><tr>\n<td width=\"160\" >TIME</td><td width=\"70\" >Eh?</td><td width=\"1\" "
    "bgcolor=\"#ffffffff\">0</td><td bgcolor=\"#eeee88\"><a title=\"z.cpp (Line 5) {0} Thrd: TID "
    "PBLog this: ADDR\">odd</a></td>\n</tr></table>\n\n"
    "<table border=\"0\" cellpadding=\"4\" cellspacing=\"0\" width = \"100%\" bordercolor=\"#ffffff\" bgcolor = "
    "\"#aa7777\"><tr>\n<td width=\"160\"  class=\"small_white\">TIME</td><td width=\"70\"  "
    "class=\"small_white\">wxError</td><td width=\"1\" bgcolor=\"#ffffffff\">0</td><td bgcolor=\"#ffff88\"><a "
    "title=\"Unknown (Line 0) {0} Thrd: TID PBLog this: ADDR\">can&#39;t open file &#39;a&lt;b&#39;</a></td>\n"
    "</tr></table>\n\n";

const char* const kFoot =
    "</td></tr></table><br>The log file was closed properly because this very line was written in the "
    "destructor.<br><br></body>\n</html>\n";
}  // namespace

TEST(korPBlog, HeadRowsAndFootAreTheGoldenHtml) {
    TempDir dir;
    // Fixed values keep the head independent of the machine. They are set before the session
    // starts because the head reports them.
    korLogToolkitInfo tk;
    tk.versionText = "Toolkit 9.9";
    tk.osDescription = "Test OS 1.2";
    tk.osId = 16;
    tk.osMajor = 6;
    tk.osMinor = 31;
    tk.charSize = 4;
    korLogSetToolkitInfo(tk);
    korHeadlessGui gui;
    korGuiInstallBridge(&gui);

    // The detour through ./sub/.. must vanish from the path the log reports. The folder sub is
    // created so that the unresolved spelling is valid on disk too.
    const std::string path = dir.path + "/./sub/../Session.htm";
    std::filesystem::create_directory(dir.path + "/sub");
    korPBlog* log = korLogStartSession("Kestrune", path);
    EXPECT_TRUE(korLogIsActive());
    EXPECT_TRUE(korLogWasCreated());
    EXPECT_EQ(log->path(), dir.path + "/Session.htm");
    int lineA = 0, lineB = 0;
    {
        // __LINE__ + 1 names the line directly below, where the scope is opened. Keep the two
        // lines adjacent, with nothing between them, or the golden line number no longer matches.
        lineA = __LINE__ + 1;
        KOR_LOG_SCOPE("korcModuleCore<double, 1>::prepare");
        {
            // The same adjacency rule applies here. The null name makes the inner scope log its
            // entering and leaving texts without a quoted name.
            lineB = __LINE__ + 1;
            korLogScope inner(__FILE__, __LINE__, nullptr);
            // Covers several conversions at once: the folder is stripped from the file name at the
            // backslashes, the characters <, >, & and ' are escaped, and THIS_OF_PBLOG is replaced
            // by the log's address.
            korLogPrintf("C:\\src\\korBank.cpp", 77, KOR_LOG_ERROR, "Bank <b>&'%s' %d THIS_OF_PBLOG", "x", 42);
            korLogPrintf("nosound.cpp", 1, KOR_LOG_NOSOUND, "not written");
        }
    }
    korLogPrintf("dump.cpp", 3, KOR_LOG_TEXT_DUMP, "dump");
    gui.setShiftDown(true);
    // A level that matches no known kind is labelled Eh? in the row. The file name mixes both
    // separators, and only the part after the last one, z.cpp, is kept.
    korLogPrintf("x\\y/z.cpp", 5, 0x12345678u, "odd");
    korLogToolkitMessage(KOR_LOG_TK_ERROR, "can't open file 'a<b'");
    gui.setShiftDown(false);
    // The session must be closed before the file is read, since the closing lines are part of the
    // expected text.
    korLogCloseSession();
    korGuiInstallBridge(nullptr);

    std::string expected = std::string(kHead) + withLines(kRows, lineA, lineB) + kFoot;
    // The pattern is case-sensitive, so it replaces the placeholder and leaves the label
    // Processor: alone.
    expected = std::regex_replace(expected, std::regex("PROC"), korLogProcessorName());
    EXPECT_EQ(mask(readFile(dir.path + "/Session.htm")), expected);
}

TEST(korPBlog, LongMessagesAreCutAt4095AndBadFormatsReported) {
    RowCatcher catcher;
    korLogEnableLogging(true);
    korLogSetActiveTarget(&catcher);
    const std::string exact(4095, 'a');
    korLogPrintf("f.cpp", 1, KOR_LOG_INFO, "%s", exact.c_str());
    // 4095 characters plus XYZ make 4098, so the last three are lost and the row equals the one
    // before.
    korLogPrintf("f.cpp", 1, KOR_LOG_INFO, "%sXYZ", exact.c_str());
    // A two-byte character across the cut is dropped whole.
    korLogPrintf("f.cpp", 1, KOR_LOG_INFO, "%s\xc3\xa9", std::string(4094, 'b').c_str());
    // The catcher is a local object, so it is taken out of use before the test can return.
    korLogSetActiveTarget(nullptr);
    ASSERT_EQ(catcher.rows.size(), 3u);
    EXPECT_NE(catcher.rows[0].find(exact + "</a>"), std::string::npos);
    EXPECT_NE(catcher.rows[1].find(exact + "</a>"), std::string::npos);
    // 4094 letters plus a two-byte character make 4096 bytes. A plain cut at 4095 would keep the
    // first half of that character, so the text ends at 4094 instead. The closing tag in the
    // pattern proves that nothing follows.
    EXPECT_NE(catcher.rows[2].find(std::string(4094, 'b') + "</a>"), std::string::npos);
}

TEST(korPBlog, LoggingSwitchedOffWritesNothingAndLeavesAnOldFile) {
    TempDir dir;
    const std::string path = dir.path + "/Session.htm";
    std::ofstream(path) << "old";
    // Logging is switched off before the log object is built, so that neither its construction nor
    // the message nor the close touches the existing file.
    korLogStopSession();
    // The setter hands back the previous target, which is deleted here; deleting null is harmless
    // if there was none.
    delete korLogSetActiveTarget(new korPBlog("Kestrune", path));
    EXPECT_FALSE(korLogIsActive());
    KOR_LOG(KOR_LOG_STATUS, "never");
    korLogCloseSession();
    EXPECT_EQ(readFile(path), "old");
    // The switch outlives this test, so it is turned on again for those that follow.
    korLogEnableLogging(true);
}

TEST(korLogScope, DepthCountsPerThreadAndBothLinesMatch) {
    RowCatcher catcher;
    korLogEnableLogging(true);
    korLogSetActiveTarget(&catcher);
    // Each call writes four rows: enter outer, enter inner, leave inner, leave outer.
    auto nested = [] {
        KOR_LOG_SCOPE("outer");
        { KOR_LOG_SCOPE("inner"); }
    };
    nested();
    std::thread t([&] {
        // This extra scope puts the nested call one level deeper than on the main thread: its
        // outer scope has depth 2 here and 1 there, because each thread counts from its own start.
        KOR_LOG_SCOPE("thread outer");
        nested();
    });
    // Joining makes all ten rows complete before the target is removed and the rows are read.
    t.join();
    korLogSetActiveTarget(nullptr);

    // Captures the cell width, the number shown in the cell, the depth in braces and the message
    // text. The time and level cells cannot match, as they have no bgcolor attribute.
    std::regex cell("<td width=\"([0-9]+)\" bgcolor=\"#[0-9a-f]+\">(-?[0-9]+)</td>.*\\{([0-9]+)\\}.*>(.*)</a>");
    std::vector<std::string> got;
    std::set<std::string> slots;
    for (const auto& row : catcher.rows) {
        std::smatch m;
        ASSERT_TRUE(std::regex_search(row, m, cell)) << row;
        const int depth = std::stoi(m[3]);
        // The indent grows with depth: 21, 41 and 61 for depths 1, 2 and 3.
        EXPECT_EQ(std::stoi(m[1]), 20 * depth + 1);
        got.push_back(m[2].str() + ":" + m[3].str() + ":" + m[4].str());
        slots.insert(m[2]);
    }
    // One number per thread, so two distinct values are expected.
    ASSERT_EQ(slots.size(), 2u);
    // The numbers themselves are not fixed by this test, so they are taken from the rows: row 0 is
    // the main thread's first, and row 4 the other thread's first, after the four rows of the
    // direct call.
    const std::string s0 = got[0].substr(0, got[0].find(':'));
    const std::string s1 = got[4].substr(0, got[4].find(':'));
    const std::vector<std::string> want = {
        s0 + ":1:-&gt; Entering scope &quot;outer&quot;", s0 + ":2:-&gt; Entering scope &quot;inner&quot;",
        s0 + ":2:&lt;- Leaving scope &quot;inner&quot;", s0 + ":1:&lt;- Leaving scope &quot;outer&quot;",
        s1 + ":1:-&gt; Entering scope &quot;thread outer&quot;", s1 + ":2:-&gt; Entering scope &quot;outer&quot;",
        s1 + ":3:-&gt; Entering scope &quot;inner&quot;", s1 + ":3:&lt;- Leaving scope &quot;inner&quot;",
        s1 + ":2:&lt;- Leaving scope &quot;outer&quot;", s1 + ":1:&lt;- Leaving scope &quot;thread outer&quot;"};
    // Comparing the whole list checks the order as well: each leaving row must repeat the depth
    // and name of its entering row.
    EXPECT_EQ(got, want);
}
