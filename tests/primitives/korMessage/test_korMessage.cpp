/*
 * Checks korMessage from the style and text it is given to the box shown, the answer returned and
 * the rows logged. A fake GUI bridge records boxes and hands back queued answers, while a log
 * target collects the row texts, so both ends of one call can be compared. The bridge, log target
 * and caption are shared by the whole process, so the fixture sets them up and takes them down
 * around each test. Calls from worker threads are queued and appear only once the posted tasks are
 * run.
 */
#include <gtest/gtest.h>

#include <thread>

#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"

namespace {
// Keeps the message text of every row.
struct RowCatcher : korLogTarget {
    std::vector<std::string> texts;
    void DoLog(uint32_t, const char* row, time_t) override {
        std::string r(row);
        // Message text is escaped in the log, so the last "> and the last </a> belong to the row's
        // own markup. The 2 skips the "> itself: with it at 10 and </a> at 15, three characters
        // remain.
        const size_t a = r.rfind("\">");
        const size_t b = r.rfind("</a>");
        texts.push_back(r.substr(a + 2, b - a - 2));
    }
};

// Notes whether the box counts as open while it is shown.
struct WatchingGui : korHeadlessGui {
    bool bShowingSeen = false;
    int32_t showMessageBox(int32_t style, const std::string& caption, const std::string& text) override {
        // Sampled inside the call, the only time the flag can be seen set; the base then records
        // the box and supplies the answer.
        bShowingSeen = isMessageBoxShowing();
        return korHeadlessGui::showMessageBox(style, caption, text);
    }
};

struct MessageTest : ::testing::Test {
    RowCatcher catcher;
    WatchingGui gui;
    void SetUp() override {
        korLogEnableLogging(true);
        korLogSetActiveTarget(&catcher);
        korGuiInstallBridge(&gui);
    }
    void TearDown() override {
        // The bridge and the log target point at members of this fixture, so both are unhooked
        // before those members are destroyed.
        korGuiInstallBridge(nullptr);
        korLogSetActiveTarget(nullptr);
        korMessageSetCaption("No Title");
    }
};
}  // namespace

TEST_F(MessageTest, StylesGetTheirIconAndAnswersAreLogged) {
    struct Case {
        int32_t style, shownStyle, answer, result;
        const char* logged;
    } cases[] = {
        {0x4, 0x804, KOR_MB_OK, 4, "(User clicks OK)"},
        {0x204, 0x204, KOR_MB_OK, 4, "(User clicks OK)"},
        {0xA, 0x80A, KOR_MB_YES, 2, "(User clicks YES)"},
        {0x20A, 0x20A, KOR_MB_NO, 8, "(User clicks NO)"},
        {0x114, 0x114, KOR_MB_CANCEL, 16, "(User clicks CANCEL)"},
        {0x4, 0x804, 77, 0, "(Return zero. Not possible)"},
    };
    korMessageSetCaption("Kestrune Mk Vesk");
    for (const auto& c : cases) {
        // Cleared for each case so that the four rows can be checked by fixed index: enter, text,
        // answer, leave.
        catcher.texts.clear();
        gui.queueAnswer(c.answer);
        EXPECT_EQ(korMessage(c.style, "Bank %d <is> gone", 3), c.result);
        const auto box = gui.boxes().back();
        EXPECT_EQ(box.style, c.shownStyle);
        EXPECT_EQ(box.caption, "Kestrune Mk Vesk");
        // The box gets the text as formatted; only the log row below has its brackets and quotes
        // escaped.
        EXPECT_EQ(box.text, "Bank 3 <is> gone");
        ASSERT_EQ(catcher.texts.size(), 4u);
        EXPECT_EQ(catcher.texts[0], "-&gt; Entering scope &quot;korMessage&quot;");
        EXPECT_EQ(catcher.texts[1], "&quot;Bank 3 &lt;is&gt; gone&quot;");
        EXPECT_EQ(catcher.texts[2], c.logged);
        EXPECT_EQ(catcher.texts[3], "&lt;- Leaving scope &quot;korMessage&quot;");
    }
    EXPECT_TRUE(gui.bShowingSeen);
    EXPECT_FALSE(isMessageBoxShowing());
}

TEST_F(MessageTest, LongTextIsCutTo1023) {
    const std::string text(2000, 'x');
    korMessage(KOR_MB_OK, "%s", text.c_str());
    EXPECT_EQ(gui.boxes().back().text, std::string(1023, 'x'));
    // The cut comes before both uses, so box and log hold the same 1023 characters.
    EXPECT_EQ(catcher.texts[1], "&quot;" + std::string(1023, 'x') + "&quot;");
}

TEST_F(MessageTest, OtherThreadsPostTheBoxAndGoOnWithTheDefault) {
    int32_t fromWorker = -1;
    // Joined at once, so the result can be read without a lock, and the -1 shows whether it was
    // ever assigned.
    std::thread([&] { fromWorker = korMessage(KOR_MB_YES_NO, "Replace bank %s?", "A"); }).join();
    EXPECT_EQ(fromWorker, KOR_MB_NO);
    EXPECT_TRUE(gui.boxes().empty());  // nothing shown off the GUI thread
    ASSERT_EQ(gui.pendingTasks(), 1u);
    // This YES reaches only the log, since the worker already went on with NO.
    gui.queueAnswer(KOR_MB_YES);
    EXPECT_EQ(gui.runPosted(), 1u);
    ASSERT_EQ(gui.boxes().size(), 1u);
    EXPECT_EQ(gui.boxes()[0].text, "Replace bank A?");
    EXPECT_EQ(catcher.texts.back(), "&lt;- Leaving scope &quot;korMessage (posted)&quot;");
    EXPECT_EQ(catcher.texts[catcher.texts.size() - 2], "(User clicks YES)");
}

// A gathering takes the boxes its thread asks for, each text once, nothing
// shown or posted; the innermost one takes them; another thread's boxes are
// not its own; once it ends, boxes show again.
TEST_F(MessageTest, AGatheringTakesTheBoxesOfItsThreadOnce) {
    {
        korMessageGathering outer;
        EXPECT_TRUE(korMessageIsGathering());
        EXPECT_EQ(korMessage(KOR_MB_YES_NO, "Replace bank %s?", "A"), KOR_MB_NO);
        {
            // The inner block ends this gathering before the outer one is checked. Three calls
            // leave two texts, because the repeated x.jpg is kept once though it still gets its
            // answer.
            korMessageGathering inner;
            EXPECT_EQ(korMessage(0x204, "Could not load file: %s", "x.jpg"), KOR_MB_OK);
            EXPECT_EQ(korMessage(0x204, "Could not load file: %s", "x.jpg"), KOR_MB_OK);
            EXPECT_EQ(korMessage(0x204, "Could not load file: %s", "y.jpg"), KOR_MB_OK);
            EXPECT_EQ(inner.texts(), (std::vector<std::string>{"Could not load file: x.jpg", "Could not load file: y.jpg"}));
        }
        std::thread([] { korMessage(KOR_MB_OK, "from a worker"); }).join();
        EXPECT_EQ(outer.texts(), std::vector<std::string>{"Replace bank A?"});
        EXPECT_TRUE(gui.boxes().empty());
        EXPECT_EQ(gui.pendingTasks(), 1u) << "the worker's box is posted as ever";
    }
    EXPECT_FALSE(korMessageIsGathering());
    // Shows the worker's box first, which is why "shown" is found at index 1.
    gui.runPosted();
    korMessage(KOR_MB_OK, "shown");
    ASSERT_EQ(gui.boxes().size(), 2u);
    EXPECT_EQ(gui.boxes()[1].text, "shown");

    // Kept for the next editor: each text once, taken once.
    korMessageKeepForEditor({"a", "b"});
    korMessageKeepForEditor({"b", "c"});
    // Texts keep the order of their first arrival across both calls, and taking them empties the
    // store.
    EXPECT_EQ(korMessageTakeKeptForEditor(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(korMessageTakeKeptForEditor().empty());
}

// Uses no fixture, so no bridge is installed. The default is the most cautious button offered:
// CANCEL before NO, and OK when it stands alone.
TEST(korMessageHeadless, WithoutAGuiTheDefaultAnswerComesBack) {
    EXPECT_EQ(korMessage(0x204, "err"), KOR_MB_OK);
    EXPECT_EQ(korMessage(0xA, "question"), KOR_MB_NO);
    EXPECT_EQ(korMessage(0x1A, "three"), KOR_MB_CANCEL);
    int32_t r = -1;
    std::thread([&] { r = korMessage(0x4, "from a worker"); }).join();
    EXPECT_EQ(r, KOR_MB_OK);
    // A worker's box is queued even without a GUI; running it here leaves nothing behind for later
    // tests.
    EXPECT_EQ(korGuiRunPosted(), 1u);
}
