// The detail dialog inside the plug-in's editor: the plug-in (in process,
// sharing the test's toolkit) opens its editor in a host window, a face's
// detail dialog opens through the engine, and the host closes the editor
// while the dialog is open: the editor's window stays (hidden) until the
// dialog has closed and goes at the next idle call.
#include <gtest/gtest.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <wx/timer.h>

#include "kit/korCapture.h"
#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korAudioPlugin/VST/wxVstEditor.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korModeling/tweak/tweakModuleDialog.h"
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

}  // namespace
