// The built plug-in's editor in a host window of our own test host, clicked
// through the X server (XTEST) as a player's hand clicks it: the chain
// header's ABOUT shows the about box over the editor, above the host's
// window, and a click on the box closes it, again and again (and the host's
// close of the editor takes it away); a knob's
// context menu (closed beside it, and by "Midi learn..." with the dialog it
// opens), the header's options dialog and the about box, each opened and
// closed twenty times, leave no top-level window of the plug-in behind,
// mapped or not.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/display/korXHand.h"
#include "kit/display/korXWindows.h"
#include "korVstEditorSuite.h"
#include "korVstTestHost.h"
#include "primitives/korAudioPlugin/engine/korPresetChunk.h"
#include "primitives/korSplash/korSplashText.h"

extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgtk-3\n"
           "leak:libgdk-3\nleak:libX11\nleak:libpango\nleak:libcairo\n";
}

namespace {

constexpr const char* kPluginClass = "Kestrune_vst";

// Where the skin places a control of the chain header (its "pos" and
// "size"), read from the installation's resource file: the header stands at
// the top of the editor.
korXRect headerControl(const std::string& name) {
    korXRect r;
    const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
    if (!install) return r;
    std::ifstream f(std::string(install) + "/skins/KestruneOrdo.xrc");
    std::stringstream text;
    text << f.rdbuf();
    const std::string xrc = text.str();
    const size_t at = xrc.find("name=\"" + name + "\"");
    if (at == std::string::npos) return r;
    const size_t pos = xrc.find("<pos>", at), size = xrc.find("<size>", at);
    if (pos == std::string::npos || size == std::string::npos) return r;
    std::sscanf(xrc.c_str() + pos, "<pos>%d,%d", &r.x, &r.y);
    std::sscanf(xrc.c_str() + size, "<size>%d,%d", &r.w, &r.h);
    return r;
}

// The plug-in's top-level windows on the screen that are neither menus nor
// tips, in stacking order (topmost last).
std::vector<korXTopWindow> pluginWindows(Display* d, Window host) {
    std::vector<korXTopWindow> out;
    XSync(d, False);
    for (const korXTopWindow& w : korProgramTopWindows(d, kPluginClass, host))
        if (!w.popup) out.push_back(w);
    return out;
}

size_t stackIndex(Display* d, Window w) {
    const std::vector<Window> all = korXChildrenOf(d, DefaultRootWindow(d));
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == w) return i;
    return all.size();
}

// The first module of the chunk's chain.
std::string firstModule(AEffect* fx) {
    void* data = nullptr;
    const intptr_t size = korDispatch(fx, effGetChunk, 1, 0, &data);
    if (size <= 0 || !data) return {};
    const auto* bytes = static_cast<const uint8_t*>(data);
    korPresetChunkHeader header;
    if (korReadPresetChunkHeader(bytes, static_cast<size_t>(size), header) != korChunkHeaderResult::ok) return {};
    korChunkRecordReader records(bytes, static_cast<size_t>(size), header.recordsOffset);
    korChunkRecord r;
    return records.more() && !records.shortHead() && records.next(r) ? std::string(r.name) : std::string();
}

korVstEditorSuite g_suite;

class VstEditorHand : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_suite.open(); }
    static void TearDownTestSuite() { g_suite.close(); }
    void SetUp() override {
        ASSERT_NE(g_suite.library->handle, nullptr) << dlerror();
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 900, 0, 0, 0x303030);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        fx = g_suite.library->instantiate();
        ASSERT_NE(fx, nullptr);
        korDispatch(fx, effOpen);
        ERect* rect = nullptr;
        ASSERT_EQ(korDispatch(fx, effEditGetRect, 0, 0, &rect), 1);
        editor = {0, 0, rect->right - rect->left, rect->bottom - rect->top};
        ASSERT_EQ(korDispatch(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(host))), 1);
        idle(200);
    }
    void TearDown() override {
        if (fx) {
            korDispatch(fx, effEditClose);
            korDispatch(fx, effClose);
        }
        if (dpy) {
            XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }
    // The host's GUI thread idles the editor for a while.
    void idle(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        do {
            korDispatch(fx, effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
    }
    // Idles until `done` holds (at most ms); whether it did.
    template <typename F>
    bool idleUntil(F done, int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (done()) return true;
            idle(20);
        }
        return done();
    }
    // A click of the hand while the host keeps idling the editor (the
    // plug-in reads its events there).
    void clickAt(korXHand& hand, int x, int y) {
        std::thread click([&] { hand.clickAt(x, y); });
        idle(120);
        click.join();
    }

    Display* dpy = nullptr;
    Window host = 0;
    AEffect* fx = nullptr;
    korXRect editor;
};

}  // namespace

TEST_F(VstEditorHand, AboutShowsTheBoxOverTheEditorAndAClickClosesIt) {
    korXHand hand(editor, kPluginClass, host, 5);
    ASSERT_TRUE(hand.ok()) << "the X server offers no XTEST extension, or the skin could not be read";
    const korXRect about = headerControl("IDS_ABOUT");
    ASSERT_GT(about.w, 0) << "the skin places the ABOUT button";
    ASSERT_TRUE(pluginWindows(dpy, host).empty());
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        clickAt(hand, about.x + about.w / 2, about.y + about.h / 2);
        korXTopWindow box;
        const bool shown = idleUntil(
            [&] {
                for (const korXTopWindow& w : pluginWindows(dpy, host))
                    if (w.r.w == korSplashPictureWidth && w.r.h == korSplashPictureHeight) box = w;
                return box.id != 0;
            },
            3000);
        ASSERT_TRUE(shown) << "no about box came up";
        // Over the editor, above the host's window.
        const int cx = box.r.x + box.r.w / 2, cy = box.r.y + box.r.h / 2;
        EXPECT_NEAR(cx, editor.x + editor.w / 2, 2);
        EXPECT_NEAR(cy, editor.y + editor.h / 2, 2);
        EXPECT_GT(stackIndex(dpy, box.id), stackIndex(dpy, host)) << "under the host's window";
        idle(300);  // its lines drawn
        if (round == 0)
            if (const char* dir = std::getenv("KESTRUNE_DATA_DIR")) {
                const std::string mkdir = std::string("mkdir -p '") + dir + "'";
                if (std::system(mkdir.c_str()) == 0) {
                    korSaveWindowPicture(dpy, DefaultRootWindow(dpy), std::string(dir) + "/about_over_editor.ppm");
                    korSaveWindowPicture(dpy, box.id, std::string(dir) + "/about_box_in_host.ppm");
                }
            }
        EXPECT_EQ(pluginWindows(dpy, host).size(), 1u) << "one box";
        // A click on the box closes it.
        clickAt(hand, box.r.x - editor.x + 40, box.r.y - editor.y + 40);
        EXPECT_TRUE(idleUntil([&] { return pluginWindows(dpy, host).empty(); }, 2000)) << "the click left it open";
    }
    // The host closes the editor while the box stands: the box goes with it,
    // and the editor opens again whole.
    clickAt(hand, about.x + about.w / 2, about.y + about.h / 2);
    ASSERT_TRUE(idleUntil([&] { return !pluginWindows(dpy, host).empty(); }, 3000));
    korDispatch(fx, effEditClose);
    EXPECT_TRUE(idleUntil([&] { return pluginWindows(dpy, host).empty(); }, 2000)) << "the box outlived the editor";
    ASSERT_EQ(korDispatch(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(host))), 1);
    idle(300);
    EXPECT_EQ(korXChildrenOf(dpy, host).size(), 1u);
    hand.park();
}

TEST_F(VstEditorHand, MenusDialogsAndTheAboutBoxLeaveNoTopLevelWindow) {
    korXHand hand(editor, kPluginClass, host, 9);
    ASSERT_TRUE(hand.ok()) << "the X server offers no XTEST extension, or the skin could not be read";
    const std::vector<Window> inHost = korXChildrenOf(dpy, host);
    ASSERT_EQ(inHost.size(), 1u);
    const Window sample = inHost[0];
    // A knob of the first face, below the header.
    const std::string module = firstModule(fx);
    ASSERT_FALSE(module.empty());
    const auto layouts = korReadSkinLayouts(std::string(std::getenv("KESTRUNE_INSTALL_DIR")) + "/skins/KestruneOrdo.xrc");
    const auto panel = layouts.find(korFacePanelName(module));
    ASSERT_NE(panel, layouts.end()) << module;
    ASSERT_FALSE(panel->second.values.empty()) << module << " has knobs";
    const korXRect knob = panel->second.values.front();
    const korXRect setup = headerControl("IDS_OPTIONS"), about = headerControl("IDS_ABOUT");
    ASSERT_GT(setup.w, 0);

    // Opens with a click of `button` at (x, y) and closes what came up: a
    // menu by a click beside it (or by its first entry, "Midi learn...",
    // whose dialog then closes), a dialog as a window manager closes it, the
    // about box by a click. The host idles the editor meanwhile (a dialog's
    // loop runs inside one idle call). Whether it came up and went.
    enum class Close { beside, firstEntry, windowManager, click };
    const auto waitFor = [&](bool popup) {
        korXTopWindow up;
        for (int i = 0; i < 150 && !up.id; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // A value tip is a popup too, and no menu has its height.
            for (const korXTopWindow& w : korProgramTopWindows(hand.display(), kPluginClass, host))
                if (w.popup == popup && (!popup || w.r.h > 30)) up = w;
        }
        return up;
    };
    const auto gone = [&](Window id) {
        for (int i = 0; i < 150; ++i) {
            bool still = false;
            for (const korXTopWindow& w : korProgramTopWindows(hand.display(), kPluginClass, host))
                still = still || w.id == id;
            if (!still) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (i % 25 == 24 && id) korCloseLikeAWindowManager(hand.display(), id);
        }
        return false;
    };
    const auto cycle = [&](int x, int y, unsigned button, Close close, const std::string& shot) {
        std::atomic<bool> done{false}, ok{false};
        std::thread player([&] {
            hand.clickAt(x, y, button);
            const bool menu = close == Close::beside || close == Close::firstEntry;
            const korXTopWindow up = waitFor(menu);
            if (up.id) {
                switch (close) {
                    case Close::beside: hand.clickAt(10, editor.h - 10); break;
                    case Close::firstEntry: hand.clickAt(up.r.x - editor.x + 20, up.r.y - editor.y + 13); break;
                    case Close::windowManager: korCloseLikeAWindowManager(hand.display(), up.id); break;
                    case Close::click: hand.clickAt(up.r.x - editor.x + 40, up.r.y - editor.y + 40); break;
                }
                ok = gone(up.id);
                if (ok && close == Close::firstEntry) {
                    const korXTopWindow dialog = waitFor(false);
                    // The dialog's list (header and chosen row) as drawn after
                    // the toolkit's helper window let go of its X window.
                    if (dialog.id && !shot.empty()) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(400));
                        korSaveWindowPicture(hand.display(), dialog.id, shot);
                    }
                    if (dialog.id) korCloseLikeAWindowManager(hand.display(), dialog.id);
                    ok = dialog.id && gone(dialog.id);
                }
            }
            // Nothing may hold the host's idle call: whatever dialog is up
            // now goes as well.
            for (int i = 0; i < 100; ++i) {
                bool any = false;
                for (const korXTopWindow& w : korProgramTopWindows(hand.display(), kPluginClass, host))
                    if (!w.popup) {
                        any = true;
                        if (i % 10 == 0) korCloseLikeAWindowManager(hand.display(), w.id);
                    }
                if (!any) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            }
            done = true;
        });
        while (!done) idle(20);
        player.join();
        idle(100);
        return ok.load();
    };
    struct Way {
        const char* name;
        korXRect at;
        unsigned button;
        Close close;
    };
    const korXRect knobOnScreen{knob.x, korXHand::kHeaderHeight + knob.y, knob.w, knob.h};
    const std::vector<std::string> atStart = korXClientTopWindows(dpy, sample);
    for (const Way& way : {Way{"knob's context menu", knobOnScreen, 3, Close::beside},
                           Way{"knob's context menu, Midi learn...", knobOnScreen, 3, Close::firstEntry},
                           Way{"options dialog", setup, 1, Close::windowManager},
                           Way{"about box", about, 1, Close::click}}) {
        SCOPED_TRACE(way.name);
        int cycles = 0;
        const char* data = std::getenv("KESTRUNE_DATA_DIR");
        for (int i = 0; i < 20; ++i) {
            const std::string shot = i == 19 && data ? std::string(data) + "/midi_map_after_release.ppm" : "";
            cycles += cycle(way.at.x + way.at.w / 2, way.at.y + way.at.h / 2, way.button, way.close, shot) ? 1 : 0;
        }
        EXPECT_EQ(cycles, 20) << "opened and closed";
        const std::vector<std::string> now = korXClientTopWindows(dpy, sample);
        EXPECT_EQ(now.size(), atStart.size()) << "at start: " << korXListed(atStart) << "; now: " << korXListed(now);
    }
    hand.park();
}
