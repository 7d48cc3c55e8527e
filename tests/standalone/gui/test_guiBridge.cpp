// The toolkit's GUI bridge and log bridge: posting from other threads,
// message boxes, dialog styles and answers, toolkit log records.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "kit/korCapture.h"
#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "primitives/korMessage/korMessage.h"
#include "standalone/gui/korGuiTest.h"

// After the toolkit's own headers: the native ones define short macros.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Installs the bridge before each test and removes it afterwards, so a setting such as unattended
// mode is made on the bridge of the test that needs it.
class GuiBridge : public ::testing::Test {
protected:
    void SetUp() override { bridge = korGuiBaseInstall(); }
    void TearDown() override { korGuiBaseUninstall(); }
    korWxGuiBridge* bridge = nullptr;
};

TEST_F(GuiBridge, PostedWorkRunsOnTheGuiThread) {
    ASSERT_EQ(korGuiGetBridge(), bridge);
    EXPECT_TRUE(korGuiIsGuiThread());
    // Atomic because the posted work and the waiting test share them. workerSawGui can be a plain
    // bool: join() orders the worker's write before the read.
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
    // The worker has ended, but its posted work runs only when this thread's event loop does.
    // Waiting here also keeps the captured locals alive until the work is done.
    EXPECT_TRUE(korGuiRunUntil([&] { return ran.load() == 1; }, 2000));
    EXPECT_TRUE(onGuiThread.load());
    EXPECT_FALSE(korGuiIsShiftDown());
}

TEST_F(GuiBridge, UnattendedBoxesGetTheDefaultAnswer) {
    // With no one to answer, korMessage must return by itself. The expected answer is the most
    // cautious one offered: Cancel where there is one, otherwise No, and OK for a plain notice.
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
    // The edge cases are a lone Yes, which becomes the Yes/No pair, a style of 0, which still gets
    // an OK button, and a missing icon, which must be asked for as wxICON_NONE.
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
    // A button id without a counterpart gives 0, which is none of the answers above.
    EXPECT_EQ(korWxAnswer(wxID_APPLY), 0);
}

TEST_F(GuiBridge, ToolkitLogRecordsReachTheSessionLog) {
    korLogCapture log;
    wxLogError("toolkit error %d", 7);
    wxLogWarning("toolkit warning");
    wxLogMessage("toolkit message");
    // A log target may hold records back until it is flushed, so this comes before the counting.
    wxLog::FlushActive();
    EXPECT_EQ(log.count(KOR_LOG_TK_ERROR, "toolkit error 7"), 1);
    EXPECT_EQ(log.count(KOR_LOG_TK_WARNING, "toolkit warning"), 1);
    EXPECT_EQ(log.count(KOR_LOG_TK_MESSAGE, "toolkit message"), 1);
    // Checked through the mapping alone, since really logging a fatal error would abort the
    // program.
    EXPECT_EQ(korWxLogLevel(wxLOG_FatalError), KOR_LOG_TK_ERROR);
    EXPECT_EQ(korWxLogLevel(wxLOG_Info), KOR_LOG_TK_INFO);
    const korLogToolkitInfo info = korLogGetToolkitInfo();
    EXPECT_NE(info.versionText.find("wxWidgets"), std::string::npos);
    EXPECT_EQ(info.charSize, static_cast<int32_t>(sizeof(wxChar)));
    EXPECT_FALSE(info.osDescription.empty());
}

// The X11 id of a window, or 0 for a null window or another display system. A GTK widget has no
// native window until it is realized, so that is forced first; this works on a frame not yet
// shown.
Window xidOf(wxWindow* w) {
    GtkWidget* widget = w ? w->GetHandle() : nullptr;
    if (widget) gtk_widget_realize(widget);
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
}

// What the box hook saw of the one box shown.
struct SeenBox {
    int boxes = 0;
    wxWindow* parent = nullptr;
    Window transientFor = 0;
};
SeenBox g_seen;

// Runs in place of a user for each box: it notes the wx parent and the window the box is kept
// above, then answers at once so that korMessage can return. Without a transient hint the field
// keeps its 0.
bool seeBox(wxDialog& box, unsigned long window, unsigned long) {
    ++g_seen.boxes;
    g_seen.parent = box.GetParent();
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    Window tf = 0;
    if (window && XGetTransientForHint(dpy, window, &tf)) g_seen.transientFor = tf;
    return true;  // closed with OK
}

// A box is kept over the window the player looks at: over the application's
// window, and over the host's window when the window it belongs to lives
// inside a host's window (the plug-in's editor), never under it.
TEST_F(GuiBridge, ABoxStaysOverTheWindowThePlayerLooksAt) {
    if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) GTEST_SKIP() << "an X11 display is needed";
    korWxSetBoxHook(&seeBox);
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    // The application's own window.
    auto* main = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(10, 10), wxSize(300, 200));
    main->Show();
    wxTheApp->SetTopWindow(main);
    korGuiRunFor(100);
    // Cleared before each box, so that the counts and windows belong to that box alone.
    g_seen = {};
    EXPECT_EQ(korMessage(KOR_MB_OK, "%s", "The file x\ndoes not seem to exist."), KOR_MB_OK);
    EXPECT_EQ(g_seen.boxes, 1);
    EXPECT_EQ(g_seen.parent, main);
    EXPECT_EQ(g_seen.transientFor, xidOf(main));

    // A window inside another program's window, as a host holds an editor.
    auto* host = new wxFrame(nullptr, wxID_ANY, "host", wxPoint(20, 20), wxSize(400, 300));
    host->Show();
    // Created without a wx parent, so wx knows nothing of the host. The link exists only in the X
    // window tree, and the box has to find the host there.
    auto* inside = new wxFrame(nullptr, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(200, 100),
                               wxBORDER_NONE | wxFRAME_NO_TASKBAR);
    const Window insideXid = xidOf(inside), hostXid = xidOf(host);
    ASSERT_TRUE(insideXid && hostXid);
    // Done while the frame is still hidden, so it is first mapped inside the host. XSync waits
    // until the server has carried out the move.
    XReparentWindow(dpy, insideXid, hostXid, 0, 0);
    XSync(dpy, False);
    inside->Show();
    wxTheApp->SetTopWindow(inside);
    main->Hide();
    korGuiRunFor(100);
    g_seen = {};
    EXPECT_EQ(korMessage(KOR_MB_OK, "%s", "Could not load file y"), KOR_MB_OK);
    EXPECT_EQ(g_seen.boxes, 1);
    EXPECT_EQ(g_seen.parent, inside);
    EXPECT_EQ(g_seen.transientFor, hostXid) << "kept over the host's window, not the one inside it";
    korWxSetBoxHook(nullptr);
    wxTheApp->SetTopWindow(nullptr);
    // Back to the root window before the host goes: destroying an X window destroys its children
    // too, which would take this frame's window away from under GTK.
    XReparentWindow(dpy, insideXid, DefaultRootWindow(dpy), 0, 0);
    XSync(dpy, False);
    inside->Destroy();
    host->Destroy();
    main->Destroy();
    // Destroy() on a frame only queues the deletion; the event loop carries it out.
    korGuiRunFor(50);
}

}  // namespace
