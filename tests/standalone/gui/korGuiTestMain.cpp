// Entry of the GUI tests: a real toolkit application on a display (the one
// DISPLAY names when it takes clients on, else a virtual one of the run's
// own, stopped at the end). Listing the tests needs no display.
#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtk/gtk.h>
#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>

#include "kit/display/korTestDisplay.h"
#include "standalone/gui/korGuiTest.h"

// Leaks of the display's system libraries (font cache, desktop bus, GLib
// type system) that outlive every test; added to any suppressions file.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig\nleak:libdbus-1\nleak:libglib-2.0\nleak:libgobject-2.0\nleak:libgtk-3\n"
           "leak:libgdk-3\nleak:libX11\nleak:libpango\nleak:libcairo\nleak:libportmidi\nleak:libasound\n"
           "leak:libjack\nleak:libportaudio\n";
}

namespace {
// Collects the toolkit's own messages while it starts, for the report when
// it does not. The toolkit may delete the active log target while it
// starts, so the text lives outside it.
std::string g_startText;

class StartLog : public wxLog {
protected:
    void DoLogTextAtLevel(wxLogLevel, const wxString& msg) override {
        if (!g_startText.empty()) g_startText += "; ";
        g_startText += msg.utf8_str().data();
    }
};

// One toolkit start on the display DISPLAY names; the toolkit's messages
// go to `log` while it starts.
bool startToolkit(char* argv0, std::string& log) {
    g_startText.clear();
    auto* capture = new StartLog;
    wxLog* previous = wxLog::SetActiveTarget(capture);
    wxApp::SetInstance(new wxApp());
    int wxArgc = 1;
    char* wxArgv[] = {argv0, nullptr};
    const bool started = wxEntryStart(wxArgc, wxArgv);  // on failure it releases the application itself
    if (wxLog::GetActiveTarget() == capture) {
        wxLog::SetActiveTarget(previous);
        delete capture;
    }
    log = g_startText.empty() ? "no message from the toolkit" : g_startText;
    return started;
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
    korTestDisplay display;
    std::string why;
    if (!display.open(why)) {
        std::fprintf(stderr, "no display could be used: %s\n", why.c_str());
        return 1;
    }
    // The held connection keeps the server from resetting while the
    // toolkit connects; a refusal all the same is retried, then the test
    // moves to a virtual display of its own.
    std::string log;
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        started = startToolkit(argv[0], log);
    }
    if (!started) {
        std::string first = "the toolkit could not start on the display " + display.name() + " (" + log + ")";
        if (display.switchToOwn(why)) {
            // The toolkit keeps the display name it read first: hand it the
            // new display as its default one.
            if (GdkDisplay* own = gdk_display_open(display.name().c_str()))
                gdk_display_manager_set_default_display(gdk_display_manager_get(), own);
            started = startToolkit(argv[0], log);
            if (!started) first += "; nor on our own display " + display.name() + " (" + log + ")";
        } else {
            first += "; " + why;
        }
        if (!started) {
            std::fprintf(stderr, "%s\n", first.c_str());
            return 1;
        }
        std::fprintf(stderr, "%s; running on our own display %s\n", first.c_str(), display.name().c_str());
    }
    display.releaseHold();
    int result = 1;
    {
        wxTheApp->CallOnInit();
        // The toolkit's own messages go to the error stream: its message
        // box would wait for a click that no test gives.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxImage::AddHandler(new wxJPEGHandler);
        wxImage::AddHandler(new wxPNGHandler);
        {
            wxEventLoop loop;
            wxEventLoopActivator active(&loop);
            result = RUN_ALL_TESTS();
        }
        wxEntryCleanup();
    }
    return result;
}
