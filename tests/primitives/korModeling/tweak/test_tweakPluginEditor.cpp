// The detail dialog inside the plug-in's editor: the plug-in (in process,
// sharing the test's toolkit) opens its editor in a host window, a face's
// detail dialog opens through the engine, and the host closes the editor
// while the dialog is open: the editor's window stays (hidden) until the
// dialog has closed and goes at the next idle call. The player's ways in:
// the face's wrench and its menu's "Tweak..." open the dialog, again after
// it has closed by Done or Escape; editors opened and closed over and over
// with a dialog in each leave no window behind, and an editor reopened
// while a dialog of the closed one still runs is the same editor, whole.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <thread>
#include <type_traits>

#include <wx/button.h>
#include <wx/timer.h>

#include "kit/display/korXHand.h"
#include "kit/display/korXWindows.h"
#include "kit/korCapture.h"
#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korAudioPlugin/VST/wxVstEditor.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korModeling/tweak/tweakModuleDialog.h"
#include "primitives/korPopupMenu/korPopupMenu.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korAudioPlugin/VST/korVstTestHost.h"

namespace {

unsigned long xidOf(wxWindow* window) {
    GtkWidget* widget = window->GetHandle();
    gtk_widget_realize(widget);
    GdkWindow* gdk = gtk_widget_get_window(widget);
    return gdk ? gdk_x11_window_get_xid(gdk) : 0;
}

bool xWindowExists(unsigned long id) {
    GdkDisplay* display = gdk_display_get_default();
    gdk_x11_display_error_trap_push(display);
    XWindowAttributes a{};
    const bool exists = XGetWindowAttributes(GDK_DISPLAY_XDISPLAY(display), id, &a) != 0;
    return gdk_x11_display_error_trap_pop(display) == 0 && exists;
}

// A call as the host makes it, through the effect record.
intptr_t dispatch(AEffect* fx, int32_t opcode, void* ptr = nullptr) { return fx->dispatcher(fx, opcode, 0, 0, ptr, 0.0f); }

class TweakInPluginEditor : public korGuiAppFixture {};

TEST_F(TweakInPluginEditor, EditorRefusesToCloseWhileTheDialogIsOpen) {
    frame->SetClientSize(1000, 700);
    korGuiRunUntilIdle();
    const unsigned long host = xidOf(frame);
    ASSERT_NE(host, 0u);
    korLogCapture log;
    auto* plugin = new korVSTWrapper(&korTestHost::callback);  // the host's effClose deletes it
    AEffect* fx = plugin->getAeffect();
    dispatch(fx, effOpen);
    Ux_miscNativeAccess* engine = plugin->getCurrentEngine();
    ASSERT_NE(engine, nullptr);
    ASSERT_EQ(dispatch(fx, effEditOpen, reinterpret_cast<void*>(host)), 1);
    korGuiRunUntilIdle();
    wxVstEditor* editor = plugin->getVstEditor();
    ASSERT_NE(editor, nullptr);
    const unsigned long ours = editor->getWrapperWindowId();
    ASSERT_NE(ours, 0u);
    auto* chain = dynamic_cast<korGenericGUI*>(engine->getMainGUI());
    ASSERT_NE(chain, nullptr);
    // The first face whose module has stages of its own.
    korModulePanel* face = nullptr;
    for (int32_t i = 0; i < engine->getModuleCount() && !face; ++i)
        if (auto* f = dynamic_cast<korModulePanel*>(engine->getModuleGUI(i, chain)))
            if (f->getModule() && f->getModule()->getCategory() == KOR_CATEGORY_AMPS) face = f;
    ASSERT_NE(face, nullptr) << "the first factory program has an amp";

    bool dialogSeen = false, stillOpenAfterClose = false, windowKept = false;
    int32_t modal = -1, secondDialogs = 0;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        tweakModuleDialog* d = nullptr;
        for (wxWindow* top : wxTopLevelWindows)
            if (auto* t = dynamic_cast<tweakModuleDialog*>(top)) d = t;
        if (!d) return;
        dialogSeen = true;
        modal = chain->getModalWindowCount();
        // A second request while one is open returns at once (a second
        // dialog, were one opened, is closed again by this timer).
        wxTimer second;
        second.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* t = dynamic_cast<tweakModuleDialog*>(top))
                    if (t != d && t->IsModal()) {
                        ++secondDialogs;
                        t->EndModal(0);
                    }
        });
        second.Start(50);
        engine->openModuleTweak(face);
        second.Stop();
        // The host closes the editor now.
        dispatch(fx, effEditClose);
        korGuiRunUntilIdle();
        stillOpenAfterClose = d->IsShown() && d->IsModal();
        windowKept = xWindowExists(ours);
        EXPECT_TRUE(korScreenshotWindow(d, korGuiArtifactPath("tweak_dialog_in_plugin.png")));
        d->EndModal(0);
    });
    timer.StartOnce(150);
    engine->openModuleTweak(face);
    EXPECT_TRUE(dialogSeen);
    EXPECT_EQ(modal, 1);
    EXPECT_EQ(secondDialogs, 0);
    EXPECT_TRUE(stillOpenAfterClose) << "the dialog outlives the host's close request";
    EXPECT_TRUE(windowKept) << "the editor's window is kept while the dialog runs";
    EXPECT_EQ(log.count(KOR_LOG_WARNING, "A dialog window is still opened."), 1);
    // The next idle call takes the kept window away.
    dispatch(fx, effEditIdle);
    korGuiRunUntilIdle();
    EXPECT_FALSE(xWindowExists(ours));
    dispatch(fx, effClose);
    korGuiRunUntilIdle();
}

// The plug-in with its editor open in the test's frame, as a host has it.
class PluginEditorFlows : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(1000, 700);
        korGuiRunUntilIdle();
        host = xidOf(frame);
        ASSERT_NE(host, 0u);
        topLevelsAtStart = static_cast<int32_t>(wxTopLevelWindows.GetCount());
        xWindowsAtStart = korCountXWindows();
        plugin = new korVSTWrapper(&korTestHost::callback);  // the host's effClose deletes it
        fx = plugin->getAeffect();
        dispatch(fx, effOpen);
        engine = plugin->getCurrentEngine();
        ASSERT_NE(engine, nullptr);
    }
    void TearDown() override {
        if (fx) {
            dispatch(fx, effEditClose);
            dispatch(fx, effEditIdle);
            dispatch(fx, effClose);
        }
        korGuiRunUntilIdle();
        korGuiAppFixture::TearDown();
    }
    bool openEditor() {
        if (dispatch(fx, effEditOpen, reinterpret_cast<void*>(host)) != 1) return false;
        korGuiRunUntilIdle();
        return editor() != nullptr;
    }
    void closeEditor() {
        dispatch(fx, effEditClose);
        dispatch(fx, effEditIdle);
        korGuiRunUntilIdle();
    }
    korGenericGUI* editor() { return dynamic_cast<korGenericGUI*>(engine->getMainGUI()); }
    // The first amp's face (the first factory program has one).
    korModulePanel* ampFace() {
        korGenericGUI* chain = editor();
        for (int32_t i = 0; chain && i < engine->getModuleCount(); ++i)
            if (auto* f = dynamic_cast<korModulePanel*>(engine->getModuleGUI(i, chain)))
                if (f->getModule() && f->getModule()->getCategory() == KOR_CATEGORY_AMPS) return f;
        return nullptr;
    }
    // The wrench clicked as a player does; press and release reach the
    // button before the toolkit hands on the click (as a host's idle call
    // pumps the events).
    static void clickWrench(korModulePanel* face) {
        korControl* wrench = face->getTweakButton();
        ASSERT_NE(wrench, nullptr);
        korSendMouse(wrench, wxEVT_LEFT_DOWN, 6, 6, true);
        korSendMouse(wrench, wxEVT_LEFT_UP, 6, 6, false);
    }
    // "Tweak..." chosen in the face's menu, opened by a right click in the
    // middle of the face.
    void chooseTweakInMenu(korModulePanel* face) {
        input.pointer = face->ClientToScreen(wxPoint(400, 20));
        korSendMouse(face, wxEVT_RIGHT_DOWN, 400, 20, false);
        korPopupMenu* menu = korPopupMenu::openRoot();
        ASSERT_NE(menu, nullptr) << "the face's menu";
        const int tweak = wxXmlResource::GetXRCID("IDS_TWEAK");
        int row = -1;
        for (size_t i = 0; i < menu->menu->GetMenuItemCount(); ++i)
            if (menu->menu->FindItemByPosition(i)->GetId() == tweak) row = static_cast<int>(i);
        ASSERT_GE(row, 0) << "a Tweak... entry";
        ASSERT_TRUE(menu->menu->FindItemByPosition(static_cast<size_t>(row))->IsEnabled());
        const wxRect& r = menu->itemRects.at(static_cast<size_t>(row));
        const wxPoint at(r.x + r.width / 2, r.y + r.height / 2);
        korSendMouse(menu, wxEVT_MOTION, at.x, at.y, false);
        if (!menuShot) {
            // The skin's face menu as the player sees it, "Tweak..." lit.
            menu->Update();
            korGuiRunUntilIdle();
            menuShot = korScreenshotWindow(menu, korGuiArtifactPath("face_popup_menu.png"));
        }
        korSendMouse(menu, wxEVT_LEFT_DOWN, at.x, at.y, true);
        korSendMouse(menu, wxEVT_LEFT_UP, at.x, at.y, false);
    }
    // Runs `open`, then the host's idle call, which hands the click on: the
    // dialog's modal loop runs inside it, as in a host; `inside` runs in that
    // loop and closes the dialog (the detail dialog, or any of type D). Then
    // the loop until it has gone. False when none came.
    template <typename D = tweakModuleDialog>
    bool runDialog(const std::function<void()>& open, const std::function<void(std::type_identity_t<D>&)>& inside) {
        bool seen = false, done = false;
        wxTimer poll;
        poll.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (seen) return;
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<D*>(top))
                    if (d->IsModal()) {
                        seen = true;
                        korGuiRunUntilIdle();
                        inside(*d);
                        return;
                    }
        });
        poll.Start(30);
        korModalWatchdog watchdog(8000);
        open();
        dispatch(fx, effEditIdle);
        const bool ended = korGuiRunUntil([&] {
            if (!seen) return false;
            for (wxWindow* top : wxTopLevelWindows)
                if (auto* d = dynamic_cast<D*>(top))
                    if (d->IsModal()) return false;
            return true;
        }, 3000);
        poll.Stop();
        done = ended && !watchdog.fired;
        korGuiRunUntilIdle();
        return seen && done;
    }
    static void closeByDone(tweakModuleDialog& d) { EXPECT_TRUE(korClickButton(&d, tweakModuleDialog::kDoneId)); }
    // The host chooses a program and the editor shows it.
    bool chooseProgram(int32_t program) {
        const int32_t rebuilds = editor()->getRebuildCount();
        korDispatch(fx, effSetProgram, 0, program);
        return korGuiRunUntil([&] { return editor()->getRebuildCount() != rebuilds; }, 3000);
    }
    // Every skinned control of the chain's faces: enabled or not, and
    // whether its last picture was drawn in the disabled style.
    struct ControlState {
        std::string where;
        bool enabled = false;
        bool drawnDisabled = false;
    };
    std::vector<ControlState> controlStates() {
        std::vector<ControlState> out;
        korGenericGUI* chain = editor();
        for (int32_t i = 0; chain && i < engine->getModuleCount(); ++i) {
            auto* face = dynamic_cast<korModulePanel*>(engine->getModuleGUI(i, chain));
            if (!face) continue;
            for (wxWindow* child : face->GetChildren())
                if (auto* c = dynamic_cast<korControl*>(child))
                    out.push_back({std::string(face->getModule()->getName()) + "/" + c->GetName().utf8_string() + "#" +
                                       std::to_string(c->GetId()),
                                   c->IsEnabled(), !c->stale && c->opacity < 1.0f});
        }
        return out;
    }
    // The rack as the X server shows it (the header, the faces and the
    // insert panels, without the scroll bar beside them, whose look follows
    // the window's focus), every control drawn first.
    wxImage editorPicture(const std::string& name) {
        editor()->Refresh(true);
        editor()->Update();
        korGuiRunUntilIdle();
        EXPECT_TRUE(korScreenshotWindow(editor(), korGuiArtifactPath(name)));
        const wxImage shown = korGrabWindow(editor());
        constexpr int kRackWidth = 750;
        return shown.IsOk() ? shown.GetSubImage(wxRect(0, 0, std::min(kRackWidth, shown.GetWidth()), shown.GetHeight()))
                            : shown;
    }
    // Pixels of two pictures of the same size that differ visibly (-1: not
    // comparable), and the rectangle round them.
    static int32_t differingPixels(const wxImage& a, const wxImage& b, wxRect* where = nullptr) {
        if (!a.IsOk() || !b.IsOk() || a.GetSize() != b.GetSize()) return -1;
        int32_t n = 0;
        wxRect box;
        for (int32_t y = 0; y < a.GetHeight(); ++y)
            for (int32_t x = 0; x < a.GetWidth(); ++x) {
                const int32_t d = std::abs(a.GetRed(x, y) - b.GetRed(x, y)) +
                                  std::abs(a.GetGreen(x, y) - b.GetGreen(x, y)) +
                                  std::abs(a.GetBlue(x, y) - b.GetBlue(x, y));
                if (d <= 24) continue;
                box = n++ ? box.Union(wxRect(x, y, 1, 1)) : wxRect(x, y, 1, 1);
            }
        if (where) *where = box;
        return n;
    }
    static void closeByEscape(tweakModuleDialog& d) { korPressEscape(&d); }

    korFakeInput input;
    bool menuShot = false;
    unsigned long host = 0;
    int32_t topLevelsAtStart = 0, xWindowsAtStart = 0;
    korVSTWrapper* plugin = nullptr;
    AEffect* fx = nullptr;
    Ux_miscNativeAccess* engine = nullptr;
};

// The wrench and the menu's "Tweak..." each open the dialog, and again after
// it closed by Done and by Escape: nothing stays disabled or counted.
TEST_F(PluginEditorFlows, WrenchAndMenuOpenTheDialogAgainAfterItClosed) {
    ASSERT_TRUE(openEditor());
    korModulePanel* face = ampFace();
    ASSERT_NE(face, nullptr);
    struct Way {
        const char* name;
        bool menu;
        bool escape;
    };
    for (const Way& way : {Way{"wrench, Done", false, false}, Way{"wrench again, Escape", false, true},
                           Way{"menu, Done", true, false}, Way{"menu again, Escape", true, true},
                           Way{"wrench after the menu", false, false}}) {
        SCOPED_TRACE(way.name);
        const bool ran = runDialog([&] { way.menu ? chooseTweakInMenu(face) : clickWrench(face); },
                                   way.escape ? closeByEscape : closeByDone);
        EXPECT_TRUE(ran) << "the detail dialog came up and closed";
        EXPECT_EQ(editor()->getModalWindowCount(), 0);
        EXPECT_TRUE(face->IsThisEnabled()) << "the faces are back";
        EXPECT_EQ(korPopupMenu::openRoot(), nullptr);
    }
}

// Twenty times: the host opens the editor, the player opens the detail
// dialog (wrench and menu in turn) and closes it (Done and Escape in turn),
// the host closes the editor, every other time while the dialog is still
// open. No top-level window and no X window is left over.
TEST_F(PluginEditorFlows, TwentyEditorCyclesWithADialogLeaveNoWindow) {
    int32_t opened = 0;
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(openEditor());
        korModulePanel* face = ampFace();
        ASSERT_NE(face, nullptr);
        const bool closeFirst = (i / 2) % 2 == 1;
        opened += runDialog([&] { i % 2 ? chooseTweakInMenu(face) : clickWrench(face); },
                            [&](tweakModuleDialog& d) {
                                if (closeFirst) dispatch(fx, effEditClose);
                                (i % 3 ? closeByDone : closeByEscape)(d);
                            })
                      ? 1
                      : 0;
        if (!closeFirst) {
            EXPECT_EQ(editor()->getModalWindowCount(), 0);
            closeEditor();
        }
        EXPECT_EQ(engine->getMainGUI(), nullptr) << "the editor went with its window";
        EXPECT_EQ(static_cast<int32_t>(wxTopLevelWindows.GetCount()), topLevelsAtStart) << "an orphaned window";
    }
    EXPECT_EQ(opened, 20);
    EXPECT_EQ(korCountXWindows(), xWindowsAtStart);
}

// The host closes the editor while the dialog runs and opens it again before
// the dialog has closed: the new window shows the same editor, whole; once
// the dialog closes the wrench opens it again, and the host's last close
// leaves nothing behind.
TEST_F(PluginEditorFlows, ReopenedWhileADialogRunsTheEditorIsWholeAndNoWindowIsLeft) {
    ASSERT_TRUE(openEditor());
    korModulePanel* face = ampFace();
    ASSERT_NE(face, nullptr);
    korGenericGUI* before = editor();
    bool reopened = false, sameEditor = false, shown = false;
    const bool ran = runDialog([&] { clickWrench(face); }, [&](tweakModuleDialog& d) {
        dispatch(fx, effEditClose);
        korGuiRunUntilIdle();
        reopened = dispatch(fx, effEditOpen, reinterpret_cast<void*>(host)) == 1;
        dispatch(fx, effEditIdle);
        korGuiRunUntilIdle();
        sameEditor = editor() == before;
        wxWindow* top = editor() ? wxGetTopLevelParent(editor()) : nullptr;
        shown = top && top->IsShown() && editor()->IsShownOnScreen();
        closeByDone(d);
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(reopened);
    EXPECT_TRUE(sameEditor) << "the reopened window holds the editor the dialog belongs to";
    EXPECT_TRUE(shown) << "and shows it";
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->getModalWindowCount(), 0);
    face = ampFace();
    ASSERT_NE(face, nullptr);
    EXPECT_TRUE(runDialog([&] { clickWrench(face); }, closeByDone)) << "the wrench works in the reopened editor";
    closeEditor();
    EXPECT_EQ(engine->getMainGUI(), nullptr);
    EXPECT_EQ(static_cast<int32_t>(wxTopLevelWindows.GetCount()), topLevelsAtStart) << "an orphaned window";
}

// The host chooses a program while a face's detail dialog is open (from a
// thread of its own, and from its GUI thread inside the dialog's loop, as a
// host on the same main loop does); once the dialog closed by Done, every
// control of the new chain's faces is enabled and drawn so: each control's
// state, and the editor's pixels, are those of the same program chosen with
// no dialog open.
TEST_F(PluginEditorFlows, FacesOfAProgramChosenUnderTheDialogAreEnabledAfterIt) {
    // Work the host's other threads ask of the editor reaches it as in a
    // host: posted through the toolkit.
    korGuiBaseInstall();
    struct Uninstall {
        ~Uninstall() { korGuiBaseUninstall(); }
    } uninstall;
    ASSERT_TRUE(openEditor());
    struct Case {
        int32_t program;
        bool hostThread;
    };
    for (const Case c : {Case{2, true}, Case{23, false}}) {
        SCOPED_TRACE(c.program);
        ASSERT_TRUE(chooseProgram(c.program));
        const std::vector<ControlState> plain = controlStates();
        const std::string stem = "program_" + std::to_string(c.program);
        const wxImage reference = editorPicture(stem + "_no_dialog.png");
        ASSERT_TRUE(chooseProgram(0));
        korModulePanel* face = ampFace();
        ASSERT_NE(face, nullptr);
        int32_t enabledDuring = -1;
        const bool ran = runDialog([&] { clickWrench(face); }, [&](tweakModuleDialog& d) {
            const int32_t rebuilds = editor()->getRebuildCount();
            if (c.hostThread)
                std::thread([&] { korDispatch(fx, effSetProgram, 0, c.program); }).join();
            else
                korDispatch(fx, effSetProgram, 0, c.program);
            EXPECT_TRUE(korGuiRunUntil([&] { return editor()->getRebuildCount() != rebuilds; }, 3000));
            korGuiRunUntilIdle();
            enabledDuring = 0;
            for (const ControlState& s : controlStates()) enabledDuring += s.enabled ? 1 : 0;
            closeByDone(d);
        });
        ASSERT_TRUE(ran);
        EXPECT_EQ(enabledDuring, 0) << "the new faces are disabled while the dialog stands";
        EXPECT_EQ(editor()->getModalWindowCount(), 0);
        const wxImage after = editorPicture(stem + "_after_dialog.png");
        const std::vector<ControlState> now = controlStates();
        ASSERT_EQ(now.size(), plain.size());
        for (size_t i = 0; i < now.size(); ++i) {
            SCOPED_TRACE(now[i].where);
            EXPECT_EQ(now[i].where, plain[i].where);
            EXPECT_EQ(now[i].enabled, plain[i].enabled);
            EXPECT_FALSE(now[i].drawnDisabled && now[i].enabled) << "drawn disabled while enabled";
        }
        wxRect where;
        EXPECT_EQ(differingPixels(after, reference, &where), 0)
            << "the editor looks as with no dialog; differing in " << where.x << "," << where.y << " "
            << where.width << "x" << where.height;
    }
}

// The wrench clicked through the X server as a player's hand does, the
// button held a moment: the dialog opens on the press, the release finds the
// faces disabled and the wrench lets go by its own timer, redrawn while the
// dialog stands. Once the dialog closed (by Done and by Escape, after a
// while) the wrench is enabled and shows the pixels it showed before.
TEST_F(PluginEditorFlows, TheWrenchIsDrawnEnabledAfterItsDialog) {
    ASSERT_TRUE(openEditor());
    korModulePanel* face = ampFace();
    ASSERT_NE(face, nullptr);
    korControl* wrench = face->getTweakButton();
    ASSERT_NE(wrench, nullptr);
    // The hand's connection of its own; the toolkit keeps its error handler.
    const XErrorHandler toolkitHandler = XSetErrorHandler(nullptr);
    korXHand hand({0, 0, 0, 0}, "", 0, 1);
    XSetErrorHandler(toolkitHandler);
    ASSERT_TRUE(hand.display() != nullptr);
    // The pointer rests away from the editor for every picture.
    const auto pointerAway = [&] {
        hand.park();
        korGuiRunFor(50);
        korGuiRunUntilIdle();
    };
    const auto picture = [&] {
        wrench->Refresh();
        wrench->Update();
        korGuiRunUntilIdle();
        return korGrabWindow(wrench);
    };
    pointerAway();
    const wxImage before = picture();
    ASSERT_TRUE(before.IsOk());
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i ? "Escape" : "Done");
        const wxPoint at = wrench->GetScreenPosition() + wxPoint(wrench->GetSize().x / 2, wrench->GetSize().y / 2);
        std::thread player;
        const bool ran = runDialog([&] { player = std::thread([&] { hand.clickAt(at.x, at.y, 1, 150); }); },
                                   [&](tweakModuleDialog& d) {
                                       korGuiRunFor(800);
                                       (i ? closeByEscape : closeByDone)(d);
                                   });
        player.join();
        ASSERT_TRUE(ran);
        pointerAway();
        EXPECT_TRUE(wrench->IsEnabled());
        const wxImage after = picture();
        EXPECT_FALSE(!wrench->stale && wrench->opacity < 1.0f) << "drawn disabled";
        EXPECT_TRUE(korScreenshotWindow(face, korGuiArtifactPath(std::string("wrench_after_dialog_") +
                                                                 (i ? "escape" : "done") + ".png")));
        wxRect where;
        EXPECT_EQ(differingPixels(after, before, &where), 0)
            << "differing in " << where.x << "," << where.y << " " << where.width << "x" << where.height;
    }
}

}  // namespace

namespace {

// The top-level X windows of this process's toolkit connection.
std::vector<std::string> topLevelWindows(unsigned long sample) {
    return korXClientTopWindows(GDK_DISPLAY_XDISPLAY(gdk_display_get_default()), sample);
}

}  // namespace

// Twenty times each, through the X server, on the cabinet's face: a knob's
// context menu opened and closed by a click beside it, the detail dialog
// opened by the wrench and closed by Done, and a page (the speakers) opened
// by its button and closed by Escape. Afterwards the process has the top-level
// windows it had before, mapped or not.
TEST_F(PluginEditorFlows, MenusDialogsAndPagesLeaveNoTopLevelWindow) {
    ASSERT_TRUE(openEditor());
    engine->insertModuleLast(engine->findModuleCore("speaker_01"));
    korGuiRunUntilIdle();
    korModulePanel* cabinet = nullptr;
    for (int32_t i = 0; i < engine->getModuleCount(); ++i)
        if (auto* f = dynamic_cast<korModulePanel*>(engine->getModuleGUI(i, editor())))
            if (f->getModule() && std::string(f->getModule()->getName()) == "speaker_01") cabinet = f;
    ASSERT_NE(cabinet, nullptr);
    // Scrolled so that the cabinet's face is in view, at the top.
    editor()->setScrollPosition(editor()->getScrollOffset() - cabinet->GetPosition().y + korXHand::kHeaderHeight,
                                true, true);
    korGuiRunUntilIdle();
    korModulePanel* face = cabinet;
    ASSERT_NE(face->getTweakButton(), nullptr);
    korControl* knob = nullptr;
    for (wxWindow* child : face->GetChildren())
        if (auto* c = dynamic_cast<korControl*>(child); c && c->midiAware && c->midiLearnEnabled && !knob) knob = c;
    ASSERT_NE(knob, nullptr) << "a knob with its MIDI menu";
    wxWindow* speakers = cabinet->FindWindow(wxXmlResource::GetXRCID("IDS_SPEAKERS"));
    ASSERT_NE(speakers, nullptr);
    const XErrorHandler toolkitHandler = XSetErrorHandler(nullptr);
    korXHand hand({0, 0, 0, 0}, "", 0, 3);
    XSetErrorHandler(toolkitHandler);
    const auto centre = [](wxWindow* w) { return w->GetScreenPosition() + wxPoint(w->GetSize().x / 2, w->GetSize().y / 2); };
    // The hand acts on a thread of its own while this one runs the toolkit.
    const auto withHand = [&](const std::function<void()>& act, int ms) {
        std::thread player(act);
        korGuiRunFor(ms);
        player.join();
        korGuiRunUntilIdle();
    };
    // The hand clicks on a thread of its own while this one runs the dialog.
    const auto runModal = [&](const std::function<void()>& click, const std::function<void(wxDialog&)>& close) {
        std::thread player;
        const bool ran = runDialog<wxDialog>([&] { player = std::thread(click); }, close);
        player.join();
        return ran;
    };
    const unsigned long sample = xidOf(frame);
    const std::vector<std::string> atStart = topLevelWindows(sample);
    struct Way {
        const char* name;
        std::function<bool()> cycle;
    };
    const Way ways[] = {
        {"context menu",
         [&] {
             const wxPoint at = centre(knob);
             withHand([&] { hand.clickAt(at.x, at.y, 3); }, 150);
             const bool opened = korPopupMenu::openRoot() != nullptr;
             // A click on the face beside the menu closes it.
             const wxPoint beside = face->GetScreenPosition() + wxPoint(40, face->GetSize().y - 8);
             withHand([&] { hand.clickAt(beside.x, beside.y); }, 150);
             korGuiRunUntil([] { return korPopupMenu::openRoot() == nullptr; }, 2000);
             EXPECT_TRUE(opened) << "no menu";
             return opened && korPopupMenu::openRoot() == nullptr;
         }},
        {"detail dialog",
         [&] {
             const wxPoint at = centre(face->getTweakButton());
             return runModal([&] { hand.clickAt(at.x, at.y); },
                             [](wxDialog& d) { EXPECT_TRUE(korClickButton(&d, tweakModuleDialog::kDoneId)); });
         }},
        {"page",
         [&] {
             const wxPoint at = centre(speakers);
             return runModal([&] { hand.clickAt(at.x, at.y); }, [](wxDialog& d) { korPressEscape(&d); });
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(way.cycle()) << "it did not open and close";
        const std::vector<std::string> before = topLevelWindows(sample);
        for (int i = 0; i < 20; ++i) ASSERT_TRUE(way.cycle()) << i;
        const std::vector<std::string> after = topLevelWindows(sample);
        EXPECT_EQ(after.size(), before.size()) << "before: " << korXListed(before) << "; after: " << korXListed(after);
    }
    EXPECT_EQ(topLevelWindows(sample).size(), atStart.size())
        << "at start: " << korXListed(atStart) << "; now: " << korXListed(topLevelWindows(sample));
    hand.park();
}
