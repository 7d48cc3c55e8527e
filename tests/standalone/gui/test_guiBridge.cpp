// The toolkit's GUI bridge and log bridge: posting from other threads,
// message boxes, dialog styles and answers, toolkit log records.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <wx/log.h>
#include <wx/msgdlg.h>

#include "kit/korCapture.h"
#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "primitives/korMessage/korMessage.h"
#include "standalone/gui/korGuiTest.h"

namespace {

class GuiBridge : public ::testing::Test {
protected:
    void SetUp() override { bridge = korGuiBaseInstall(); }
    void TearDown() override { korGuiBaseUninstall(); }
    korWxGuiBridge* bridge = nullptr;
};

TEST_F(GuiBridge, PostedWorkRunsOnTheGuiThread) {
    ASSERT_EQ(korGuiGetBridge(), bridge);
    EXPECT_TRUE(korGuiIsGuiThread());
    std::atomic<int> ran{0};
    std::atomic<bool> onGuiThread{false};
    bool workerSawGui = true;
    std::thread worker([&] {
        workerSawGui = korGuiIsGuiThread();
        korGuiPost([&] {
            onGuiThread = korGuiIsGuiThread();
            ++ran;
        });
    });
    worker.join();
    EXPECT_FALSE(workerSawGui);
    EXPECT_TRUE(korGuiRunUntil([&] { return ran.load() == 1; }, 2000));
    EXPECT_TRUE(onGuiThread.load());
    EXPECT_FALSE(korGuiIsShiftDown());
}

TEST_F(GuiBridge, UnattendedBoxesGetTheDefaultAnswer) {
    bridge->setUnattended(true);
    EXPECT_EQ(korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s", "Could not init audio!"), KOR_MB_OK);
    EXPECT_EQ(korMessage(KOR_MB_YES_NO | KOR_MB_CANCEL, "%s", "Save?"), KOR_MB_CANCEL);
    EXPECT_EQ(korMessage(KOR_MB_YES_NO, "%s", "Really?"), KOR_MB_NO);
    EXPECT_FALSE(isMessageBoxShowing());
}

TEST_F(GuiBridge, DialogStylesAndAnswers) {
    struct Case {
        int32_t style;
        long expected;
    };
    const Case cases[] = {
        {KOR_MB_OK | KOR_MB_ICON_ERROR, wxOK | wxICON_ERROR},
        {KOR_MB_OK, wxOK | wxICON_NONE},
        {KOR_MB_YES_NO | KOR_MB_ICON_QUESTION, wxYES_NO | wxICON_QUESTION},
        {KOR_MB_YES, wxYES_NO | wxICON_NONE},
        {KOR_MB_YES_NO | KOR_MB_CANCEL | KOR_MB_ICON_EXCLAMATION, wxYES_NO | wxCANCEL | wxICON_EXCLAMATION},
        {0, wxOK | wxICON_NONE},
        {KOR_MB_ICON_INFORMATION, wxOK | wxICON_INFORMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(korWxDialogStyle(c.style), c.expected);
    }
    EXPECT_EQ(korWxAnswer(wxID_OK), KOR_MB_OK);
    EXPECT_EQ(korWxAnswer(wxID_CANCEL), KOR_MB_CANCEL);
    EXPECT_EQ(korWxAnswer(wxID_YES), KOR_MB_YES);
    EXPECT_EQ(korWxAnswer(wxID_NO), KOR_MB_NO);
    EXPECT_EQ(korWxAnswer(wxID_APPLY), 0);
}

TEST_F(GuiBridge, ToolkitLogRecordsReachTheSessionLog) {
    korLogCapture log;
    wxLogError("toolkit error %d", 7);
    wxLogWarning("toolkit warning");
    wxLogMessage("toolkit message");
    wxLog::FlushActive();
    EXPECT_EQ(log.count(KOR_LOG_TK_ERROR, "toolkit error 7"), 1);
    EXPECT_EQ(log.count(KOR_LOG_TK_WARNING, "toolkit warning"), 1);
    EXPECT_EQ(log.count(KOR_LOG_TK_MESSAGE, "toolkit message"), 1);
    EXPECT_EQ(korWxLogLevel(wxLOG_FatalError), KOR_LOG_TK_ERROR);
    EXPECT_EQ(korWxLogLevel(wxLOG_Info), KOR_LOG_TK_INFO);
    const korLogToolkitInfo info = korLogGetToolkitInfo();
    EXPECT_NE(info.versionText.find("wxWidgets"), std::string::npos);
    EXPECT_EQ(info.charSize, static_cast<int32_t>(sizeof(wxChar)));
    EXPECT_FALSE(info.osDescription.empty());
}

}  // namespace
