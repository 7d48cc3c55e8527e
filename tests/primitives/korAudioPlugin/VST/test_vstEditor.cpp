// The editor inside a host window on a real X server (the one DISPLAY names
// when it takes clients on, else an Xvfb of our own): placement at the offset, the editor's size, the
// host window left as it was, repeated open and close without leaking windows.
#include <gtest/gtest.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "kit/display/korTestDisplay.h"
#include "kit/display/korXWindows.h"
#include "korVstTestHost.h"
#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"
#include "product/CreateDestroy.h"
#include "tests/kit/korSilentHost.h"

// Leaks of the display's system libraries (font cache, desktop bus, GLib
// type system) that outlive every test, as in the other GUI tests.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgtk-3\n"
           "leak:libgdk-3\nleak:libX11\nleak:libpango\nleak:libcairo\n";
}

namespace {

// A program of five real modules, made by an engine of the test's own.
std::vector<char> fiveModuleProgram() {
    korSilentHost host;
    createOurNativePlug(host);
    std::vector<char> bytes;
    if (Ux_miscNativeAccess* engine = host.getCurrentEngine()) {
        engine->resetPreset();  // from an empty chain, not the first factory program
        for (const char* name : {"compressor2", "chorus", "delay", "flanger", "speaker_01"})
            engine->insertModuleLast(engine->findModuleCore(name));
        if (engine->getModuleCount() == 5) {
            void* data = nullptr;
            int32_t size = 0;
            if (engine->getPreset(&data, &size) && data && size > 0)
                bytes.assign(static_cast<char*>(data), static_cast<char*>(data) + size);
            delete[] static_cast<uint8_t*>(data);
        }
    }
    destroyEngines(host);
    return bytes;
}

constexpr int32_t kVendorCode = 0x19742009;

// The display of the suite; its held connection keeps the server from
// resetting between one test's windows and the next one's.
korTestDisplay* g_display = nullptr;

struct korWindowInfo {
    Window id = 0;
    int x = 0, y = 0, w = 0, h = 0;
    bool viewable = false;
    std::string wmClass;
};

// Windows of one X client share the bits above the server's resource mask.
constexpr unsigned long kClientBits = ~0x1FFFFFUL;

// Counts the windows of the client that made `sample` in the tree below w
// (other programs on a shared display don't disturb the count).
size_t countClientWindows(Display* d, Window w, Window sample) {
    size_t n = (w & kClientBits) == (sample & kClientBits) ? 1 : 0;
    for (Window c : korXChildrenOf(d, w)) n += countClientWindows(d, c, sample);
    return n;
}

korWindowInfo infoOf(Display* d, Window w) {
    korWindowInfo info;
    info.id = w;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a)) {
        info.x = a.x;
        info.y = a.y;
        info.w = a.width;
        info.h = a.height;
        info.viewable = a.map_state == IsViewable;
    }
    XClassHint hint{};
    if (XGetClassHint(d, w, &hint)) {
        info.wmClass = hint.res_class ? hint.res_class : "";
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
    }
    return info;
}

class VstEditor : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        g_display = new korTestDisplay;
        std::string why;
        ASSERT_TRUE(g_display->open(why)) << why;
        lib = new korTestPluginLibrary(KOR_VST_PLUGIN_FILE);
    }
    static void TearDownTestSuite() {
        delete lib;
        lib = nullptr;
        delete g_display;
        g_display = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(lib->handle, nullptr) << dlerror();
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        host = makeHostWindow();
    }
    void TearDown() override {
        if (dpy) {
            XDestroyWindow(dpy, host);
            XCloseDisplay(dpy);
        }
    }
    Window makeHostWindow() {
        const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1000, 900, 0, 0, 0x303030);
        XMapWindow(dpy, w);
        XSync(dpy, False);
        return w;
    }
    static void pump(AEffect* fx, int times = 5) {
        for (int i = 0; i < times; ++i) korDispatch(fx, effEditIdle);
    }
    static ERect rectOf(AEffect* fx) {
        ERect* r = nullptr;
        EXPECT_EQ(korDispatch(fx, effEditGetRect, 0, 0, &r), 1);
        return r ? *r : ERect{};
    }
    static void setOffset(AEffect* fx, float x, float y) {
        korDispatch(fx, effVendorSpecific, kVendorCode, 0, nullptr, x);
        korDispatch(fx, effVendorSpecific, kVendorCode, 1, nullptr, y);
    }
    static bool openEditor(AEffect* fx, Window w) {
        return korDispatch(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(w))) == 1;
    }
    std::vector<Window> hostChildren() {
        XSync(dpy, False);
        return korXChildrenOf(dpy, host);
    }

    static korTestPluginLibrary* lib;
    Display* dpy = nullptr;
    Window host = 0;
};
korTestPluginLibrary* VstEditor::lib = nullptr;

}  // namespace

TEST_F(VstEditor, OpensAtTheOffsetWithTheEditorsSize) {
    AEffect* fx = lib->instantiate();
    ASSERT_NE(fx, nullptr);
    korDispatch(fx, effOpen);
    const ERect r = rectOf(fx);  // before the first open
    const int w = r.right - r.left, h = r.bottom - r.top;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);

    setOffset(fx, 20.0f, 10.0f);
    ASSERT_TRUE(openEditor(fx, host));
    pump(fx);
    std::vector<Window> kids = hostChildren();
    ASSERT_EQ(kids.size(), 1u);
    const korWindowInfo offset = infoOf(dpy, kids[0]);
    EXPECT_EQ(offset.wmClass, "KOR GUI OFFSET");
    EXPECT_EQ(offset.x, 20);
    EXPECT_EQ(offset.y, 10);
    EXPECT_EQ(offset.w, w);
    EXPECT_EQ(offset.h, h);
    EXPECT_TRUE(offset.viewable);
    const std::vector<Window> inner = korXChildrenOf(dpy, offset.id);
    ASSERT_EQ(inner.size(), 1u);
    const korWindowInfo ours = infoOf(dpy, inner[0]);
    EXPECT_EQ(ours.x, 0);
    EXPECT_EQ(ours.y, 0);
    EXPECT_EQ(ours.w, w);
    EXPECT_EQ(ours.h, h);
    EXPECT_TRUE(ours.viewable);
    const ERect again = rectOf(fx);
    EXPECT_EQ(again.right - again.left, w) << "the offset is not part of the rectangle";
    if (const char* dir = std::getenv("KESTRUNE_DATA_DIR")) {
        std::string cmd = std::string("mkdir -p '") + dir + "'";
        if (std::system(cmd.c_str()) == 0) korSaveWindowPicture(dpy, host, std::string(dir) + "/editor_in_host.ppm");
    }

    // An offset changed while open counts from the next open.
    setOffset(fx, 0.0f, 0.0f);
    korDispatch(fx, effEditClose);
    EXPECT_TRUE(hostChildren().empty()) << "close takes our windows out";
    XWindowAttributes a{};
    EXPECT_NE(XGetWindowAttributes(dpy, host, &a), 0) << "the host window stays";
    EXPECT_EQ(a.width, 1000);

    ASSERT_TRUE(openEditor(fx, host));
    pump(fx);
    kids = hostChildren();
    ASSERT_EQ(kids.size(), 1u);
    const korWindowInfo direct = infoOf(dpy, kids[0]);
    EXPECT_NE(direct.wmClass, "KOR GUI OFFSET");
    EXPECT_EQ(direct.x, 0);
    EXPECT_EQ(direct.y, 0);
    EXPECT_EQ(direct.w, w);
    EXPECT_EQ(direct.h, h);
    korDispatch(fx, effEditClose);
    EXPECT_TRUE(hostChildren().empty());

    // Closing the effect with the editor open leaves the host window clean.
    ASSERT_TRUE(openEditor(fx, host));
    pump(fx);
    korDispatch(fx, effClose);
    EXPECT_TRUE(hostChildren().empty());
}

TEST_F(VstEditor, FiftyOpenCloseCyclesLeakNoWindows) {
    AEffect* fx = lib->instantiate();
    ASSERT_NE(fx, nullptr);
    korDispatch(fx, effOpen);
    // With a chain of five modules, each with its face.
    std::vector<char> program = fiveModuleProgram();
    ASSERT_FALSE(program.empty());
    ASSERT_EQ(korDispatch(fx, effSetChunk, 1, static_cast<intptr_t>(program.size()), program.data()), 0);
    void* held = nullptr;
    const intptr_t heldSize = korDispatch(fx, effGetChunk, 1, 0, &held);
    ASSERT_EQ(heldSize, static_cast<intptr_t>(program.size())) << "the plug-in holds the five modules";
    setOffset(fx, 20.0f, 10.0f);
    const Window root = DefaultRootWindow(dpy);
    size_t baseline = 0;
    Window sample = 0;  // one of the plug-in's windows
    for (int cycle = 0; cycle < 50; ++cycle) {
        ASSERT_TRUE(openEditor(fx, host)) << cycle;
        pump(fx, 2);
        const std::vector<Window> kids = hostChildren();
        ASSERT_EQ(kids.size(), 1u) << cycle;
        if (cycle == 0) sample = kids[0];
        korDispatch(fx, effEditClose);
        pump(fx, 2);
        ASSERT_TRUE(hostChildren().empty()) << cycle;
        XSync(dpy, False);
        if (cycle == 0) baseline = countClientWindows(dpy, root, sample);
    }
    EXPECT_EQ(countClientWindows(dpy, root, sample), baseline);
    korDispatch(fx, effClose);
}

TEST_F(VstEditor, TwoInstancesShareTheToolkit) {
    AEffect* a = lib->instantiate();
    AEffect* b = lib->instantiate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    const Window second = makeHostWindow();
    ASSERT_TRUE(openEditor(a, host));
    ASSERT_TRUE(openEditor(b, second));
    pump(a);
    pump(b);
    EXPECT_EQ(hostChildren().size(), 1u);
    EXPECT_EQ(korXChildrenOf(dpy, second).size(), 1u);
    korDispatch(a, effEditClose);
    korDispatch(b, effEditClose);
    XSync(dpy, False);
    EXPECT_TRUE(hostChildren().empty());
    EXPECT_TRUE(korXChildrenOf(dpy, second).empty());
    EXPECT_FALSE(openEditor(a, 0)) << "no host window, no editor";

    // A host that destroys its window before it closes the editor.
    ASSERT_TRUE(openEditor(a, second));
    pump(a);
    XDestroyWindow(dpy, second);
    XSync(dpy, False);
    pump(a);
    korDispatch(a, effEditClose);
    pump(a);
    ASSERT_TRUE(openEditor(a, host)) << "the editor opens again afterwards";
    pump(a);
    EXPECT_EQ(hostChildren().size(), 1u);
    korDispatch(a, effEditClose);
    korDispatch(a, effClose);
    korDispatch(b, effClose);
}

namespace {

namespace fs = std::filesystem;

// Ends the test program when a call into the plug-in has not come back: a
// modal loop inside it would hold the host for as long as nobody answers.
class korCallWatch {
public:
    explicit korCallWatch(std::string what) : m_what(std::move(what)) {
        m_thread = std::thread([this] {
            for (int i = 0; i < 300 && !m_done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (m_done) return;
            std::fprintf(stderr, "%s did not return within 30 s: a modal loop holds the host\n", m_what.c_str());
            std::fflush(stderr);
            _exit(3);
        });
    }
    ~korCallWatch() {
        m_done = true;
        m_thread.join();
    }

private:
    std::string m_what;
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

// The plug-in's top-level windows on the screen: message boxes and dialogs
// (its editor lives inside the host's window).
int countPluginBoxes(Display* d) {
    int n = 0;
    XSync(d, False);
    for (Window w : korXChildrenOf(d, DefaultRootWindow(d))) {
        const korWindowInfo info = infoOf(d, w);
        if (info.viewable && info.wmClass == "Kestrune_vst") ++n;
    }
    return n;
}

std::string readText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// An installation beside the build's: every folder linked but the skin,
// which the case makes as it likes.
fs::path installationWith(const fs::path& real, const fs::path& at, const std::string& skin) {
    fs::remove_all(at);
    fs::create_directories(at);
    for (const auto& e : fs::directory_iterator(real))
        if (e.path().filename() != "skins") fs::create_directory_symlink(e.path(), at / e.path().filename());
    if (skin == "copied" || skin == "damaged" || skin == "unreadable") {
        fs::copy(real / "skins", at / "skins", fs::copy_options::recursive);
        if (skin == "damaged")
            for (const auto& e : fs::directory_iterator(at / "skins")) std::ofstream(e.path(), std::ios::trunc) << "not a picture";
        if (skin == "unreadable") fs::permissions(at / "skins", fs::perms::none);
    }
    return at;
}

}  // namespace

// Whatever the installation lacks, making the plug-in and opening its editor
// come back to the host at once, no box is left on the screen, and the
// editor names what is missing in its own notice.
TEST_F(VstEditor, OpeningOnABrokenInstallationShowsNoBoxAndReturns) {
    const char* realInstall = std::getenv("KESTRUNE_INSTALL_DIR");
    const char* realData = std::getenv("KESTRUNE_DATA_DIR");
    ASSERT_TRUE(realInstall && realData);
    const std::string keepInstall = realInstall, keepData = realData;
    const fs::path base = fs::path(keepData) / "broken_installs";
    fs::remove_all(base);
    struct Case {
        const char* name;
        const char* skin;   // how the installation's skin is
        bool installed;     // the installation folder exists
        const char* named;  // what the notice names ("" for no notice)
    };
    const Case cases[] = {
        {"fresh_data_folder", "copied", true, ""},
        {"skin_missing", "missing", true, "skins\" is missing"},
        {"skin_damaged", "damaged", true, "KestruneOrdo.xrc"},
        {"skin_unreadable", "unreadable", true, geteuid() == 0 ? "" : "cannot be read"},
        {"no_installation", "missing", false, "Could not find directory"},
    };
    std::vector<fs::path> dataFolders;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path install = c.installed ? installationWith(keepInstall, base / c.name / "install", c.skin)
                                             : base / c.name / "nowhere";
        const fs::path data = base / c.name / "data";
        fs::create_directories(data);
        std::ofstream(data / "options.ini") << "[options]\r\nlog = true\r\n";
        dataFolders.push_back(data);
        setenv("KESTRUNE_INSTALL_DIR", install.c_str(), 1);
        setenv("KESTRUNE_DATA_DIR", data.c_str(), 1);
        AEffect* fx = nullptr;
        {
            korCallWatch watch(std::string("making the plug-in (") + c.name + ")");
            fx = lib->instantiate();
            ASSERT_NE(fx, nullptr);
            korDispatch(fx, effOpen);
        }
        {
            korCallWatch watch(std::string("effEditOpen (") + c.name + ")");
            EXPECT_TRUE(openEditor(fx, host)) << "a plain editor opens";
            pump(fx, 20);
        }
        EXPECT_EQ(countPluginBoxes(dpy), 0) << "a box over the host";
        const std::string shot = fs::path(keepData) / (std::string("editor_") + c.name + ".ppm");
        korSaveWindowPicture(dpy, host, shot);
        {
            korCallWatch watch(std::string("closing (") + c.name + ")");
            korDispatch(fx, effEditClose);
            korDispatch(fx, effClose);
            pump(fx, 0);
        }
        if (std::string(c.skin) == "unreadable") fs::permissions(install / "skins", fs::perms::owner_all);
        // What the editor said: the session log of the first instance that
        // turned it on (every case asks for it).
        std::string said;
        for (const fs::path& d : dataFolders) said += readText(d / "Session.htm");
        for (size_t at = said.find("&quot;"); at != std::string::npos; at = said.find("&quot;", at))
            said.replace(at, 6, "\"");
        const std::string line = std::string("Editor notice: ");
        const size_t notices = [&] {
            size_t n = 0;
            for (size_t at = said.find(line); at != std::string::npos; at = said.find(line, at + 1)) ++n;
            return n;
        }();
        static size_t noticesBefore = 0;
        if (*c.named) {
            EXPECT_EQ(notices, noticesBefore + 1) << "one notice";
            const size_t last = said.rfind(line);
            EXPECT_NE(said.find(c.named, last), std::string::npos) << said.substr(last, 600);
        } else {
            EXPECT_EQ(notices, noticesBefore) << "no notice on a sound installation";
        }
        noticesBefore = notices;
    }
    setenv("KESTRUNE_INSTALL_DIR", keepInstall.c_str(), 1);
    setenv("KESTRUNE_DATA_DIR", keepData.c_str(), 1);
}
