#include "primitives/korAudioPlugin/VST/korVstToolkit.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <wx/app.h>
#include <wx/init.h>

#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "product/gui/FerroGUI.h"
#include "primitives/sessionlog/korLog.h"

// After the toolkit's own headers: the native ones define short macros.
#include <gdk/gdk.h>
#include <gtk/gtk.h>

static void korVstToolkitAtExit();

namespace {

// The plug-in library's application object: it owns no window; the editor
// makes its window the top window while it is open.
class MyDllApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

struct korToolkitState {
    std::mutex lock;
    bool bRunning = false;
    bool bOwnsApp = false;  // we started it and clean it up at unload
    std::thread::id thread;
    std::string argv0;
    char* argv[2] = {nullptr, nullptr};
};

korToolkitState& state() {
    static korToolkitState* s = new korToolkitState;  // lives as long as the library
    return *s;
}

std::string libraryFile() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&korVstToolkitStart), &info) && info.dli_fname) return info.dli_fname;
    return "kestrune_vst.so";
}

// Bounds one pump so that a busy toolkit never holds the host's thread.
constexpr int kMaxEventsPerPump = 200;

}  // namespace

bool korVstHostRunsGtk2() {
    bool found = false;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            const char* name = info->dlpi_name ? info->dlpi_name : "";
            const char* base = std::strrchr(name, '/');
            base = base ? base + 1 : name;
            if (std::strncmp(base, "libgtk-x11-2.0.so", 17) == 0 || std::strncmp(base, "libgdk-x11-2.0.so", 17) == 0) {
                *static_cast<bool*>(data) = true;
                return 1;
            }
            return 0;
        },
        &found);
    return found;
}

bool korVstToolkitStart() {
    korToolkitState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.bRunning) return true;
    KOR_LOG_SCOPE("korVstToolkitStart");
    if (!wxTheApp && korVstHostRunsGtk2()) {
        // Starting GTK 3 beside it would break the host's own windows.
        KOR_LOG(KOR_LOG_ERROR, "The host runs GTK 2: the GUI toolkit is not started");
        return false;
    }
    if (wxTheApp) {
        // The host runs the toolkit already: share it, never stop it.
        s.bRunning = true;
        s.bOwnsApp = false;
        s.thread = std::this_thread::get_id();
        KOR_LOG(KOR_LOG_STATUS, "Using the host's toolkit application");
        return true;
    }
    // Our windows are reparented into X11 host windows; the host's locale
    // stays as it is.
    gdk_set_allowed_backends("x11");
    gtk_disable_setlocale();
    s.argv0 = libraryFile();
    s.argv[0] = s.argv0.data();
    s.argv[1] = nullptr;
    int argc = 1;
    wxApp::SetInstance(new MyDllApp);
    if (!wxEntryStart(argc, s.argv)) {
        // wxEntryStart has already released what it made.
        KOR_LOG(KOR_LOG_ERROR, "The GUI toolkit could not be started (no display?)");
        return false;
    }
    if (!wxTheApp || !wxTheApp->CallOnInit()) {
        KOR_LOG(KOR_LOG_ERROR, "The GUI toolkit's application did not initialise");
        wxEntryCleanup();
        return false;
    }
    wxTheApp->SetExitOnFrameDelete(false);
    korGuiBaseInstall();
    korInstallProductEditor();
    std::atexit(korVstToolkitAtExit);
    s.bRunning = true;
    s.bOwnsApp = true;
    s.thread = std::this_thread::get_id();
    KOR_LOG(KOR_LOG_STATUS, "GUI toolkit started");
    return true;
}

bool korVstToolkitRunning() {
    korToolkitState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.bRunning;
}

bool korVstOnToolkitThread() {
    korToolkitState& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.bRunning && s.thread == std::this_thread::get_id();
}

void korVstToolkitPump() {
    if (!korVstOnToolkitThread()) return;
    for (int i = 0; i < kMaxEventsPerPump && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    if (wxTheApp) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();  // also deletes windows whose destruction is pending
    }
}

// The library stays loaded until the process ends (it is linked so that it
// is never unloaded: the toolkit's types stay registered with the native
// toolkit). The toolkit we started is stopped at exit, before the toolkit
// library's own static objects go, and only on its own thread.
static void korVstToolkitAtExit() {
    korToolkitState& s = state();
    if (!s.bRunning || !s.bOwnsApp || s.thread != std::this_thread::get_id()) return;
    korUninstallProductEditor();
    korGuiBaseUninstall();
    if (wxTheApp) wxTheApp->OnExit();
    wxEntryCleanup();
    s.bRunning = false;
    s.bOwnsApp = false;
}
