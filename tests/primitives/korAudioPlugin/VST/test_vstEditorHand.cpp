// The built plug-in's editor in a host window of our own test host, clicked
// through the X server (XTEST) as a player's hand clicks it: the chain
// header's ABOUT shows the about box over the editor, above the host's
// window, and a click on the box closes it, again and again.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/display/korTestDisplay.h"
#include "kit/display/korXHand.h"
#include "kit/display/korXWindows.h"
#include "korVstTestHost.h"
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

korTestDisplay* g_display = nullptr;
korTestPluginLibrary* g_library = nullptr;

class VstEditorHand : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_display = new korTestDisplay;
        std::string why;
        ASSERT_TRUE(g_display->open(why)) << why;
        g_library = new korTestPluginLibrary(KOR_VST_PLUGIN_FILE);
    }
    static void TearDownTestSuite() {
        delete g_library;
        g_library = nullptr;
        delete g_display;
        g_display = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(g_library->handle, nullptr) << dlerror();
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        host = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 900, 0, 0, 0x303030);
        XMapWindow(dpy, host);
        XSync(dpy, False);
        fx = g_library->instantiate();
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
}
