// Entry of the GUI tests: a real toolkit application on a display. Without
// DISPLAY a virtual one is started for the run and stopped at the end.
// Listing the tests needs no display.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>

#include "standalone/gui/korGuiTest.h"

extern char** environ;

// Leaks of the display's system libraries (font cache, desktop bus, GLib
// type system) that outlive every test; added to any suppressions file.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgtk-3\n"
           "leak:libgdk-3\nleak:libX11\nleak:libpango\nleak:libcairo\nleak:libportmidi\nleak:libasound\n"
           "leak:libjack\nleak:libportaudio\n";
}

namespace {
pid_t g_xvfb = -1;

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A display number of its own: free lock file and socket, and the server
// refuses a number that another one took first. (Letting the server pick
// with -displayfd is not safe while several start at once.)
bool startVirtualDisplay() {
    for (int attempt = 0; attempt < 40; ++attempt) {
        const int n = 200 + static_cast<int>((getpid() * 7 + attempt * 131) % 700);
        const std::string number = std::to_string(n);
        if (exists("/tmp/.X" + number + "-lock") || exists("/tmp/.X11-unix/X" + number)) continue;
        const std::string display = ":" + number;
        const char* argv[] = {"Xvfb", display.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int rc = posix_spawnp(&g_xvfb, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        bool up = false;
        for (int i = 0; i < 500 && !up; ++i) {
            if (waitpid(g_xvfb, nullptr, WNOHANG) == g_xvfb) break;  // lost the number to another server
            up = exists("/tmp/.X11-unix/X" + number);
            if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (up) {
            setenv("DISPLAY", display.c_str(), 1);
            return true;
        }
        kill(g_xvfb, SIGTERM);
        waitpid(g_xvfb, nullptr, 0);
        g_xvfb = -1;
    }
    return false;
}

void stopVirtualDisplay() {
    if (g_xvfb <= 0) return;
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    g_xvfb = -1;
}
}  // namespace

void korGuiRunFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    while (std::chrono::steady_clock::now() < end) {
        if (loop) {
            while (loop->Pending()) loop->Dispatch();
            loop->ProcessIdle();
        }
        if (wxTheApp) wxTheApp->ProcessPendingEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

bool korGuiRunUntil(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        korGuiRunFor(5);
    }
    return done();
}

std::string korGuiArtifactPath(const std::string& name) {
    const char* data = std::getenv("KESTRUNE_DATA_DIR");
    std::string folder = data ? std::string(data) + "/../../test-artifacts" : "test-artifacts";
    std::string command = "mkdir -p '" + folder + "'";
    if (std::system(command.c_str()) != 0) return name;
    return folder + "/" + name;
}

bool korGuiScreenshot(const std::string& path) {
    const std::string command = "import -window root '" + path + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const char* display = std::getenv("DISPLAY");
    // A display that is named but does not answer is as good as none.
    const bool usable = display && *display &&
                        (std::system("command -v xdpyinfo >/dev/null 2>&1") != 0 ||
                         std::system("xdpyinfo >/dev/null 2>&1") == 0);
    if (!usable && !startVirtualDisplay()) {
        std::fprintf(stderr, "no display and no virtual display could be started\n");
        return 1;
    }
    int result = 1;
    {
        wxApp::SetInstance(new wxApp());
        int wxArgc = 1;
        char* wxArgv[] = {argv[0], nullptr};
        if (!wxEntryStart(wxArgc, wxArgv)) {
            std::fprintf(stderr, "the toolkit could not start on the display %s\n", std::getenv("DISPLAY"));
            stopVirtualDisplay();
            return 1;
        }
        wxTheApp->CallOnInit();
        wxImage::AddHandler(new wxJPEGHandler);
        wxImage::AddHandler(new wxPNGHandler);
        {
            wxEventLoop loop;
            wxEventLoopActivator active(&loop);
            result = RUN_ALL_TESTS();
        }
        wxEntryCleanup();
    }
    stopVirtualDisplay();
    return result;
}
