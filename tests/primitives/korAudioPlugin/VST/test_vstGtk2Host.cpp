// A host whose own window runs GTK 2 (as some DAWs do): it loads GTK 2
// first, then the plug-in, and asks for the editor. The plug-in must refuse
// it cleanly (no editor flag, open answers 0) without starting its own
// toolkit, so that no GLib message comes up, and keep processing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "korVstTestHost.h"

namespace {

// What this host needs of GTK 2 and GLib, looked up at run time (no
// development files of GTK 2 are needed).
struct korGtk2 {
    void* lib = nullptr;
    int (*init_check)(int*, char***) = nullptr;
    void* (*window_new)(int) = nullptr;
    void (*widget_set_size_request)(void*, int, int) = nullptr;
    void (*widget_show)(void*) = nullptr;
    void* (*widget_get_window)(void*) = nullptr;
    unsigned long (*drawable_get_xid)(void*) = nullptr;
    int (*events_pending)() = nullptr;
    int (*main_iteration_do)(int) = nullptr;
    using LogFunc = void (*)(const char*, int, const char*, void*);
    LogFunc (*log_set_default_handler)(LogFunc, void*) = nullptr;

    bool load() {
        lib = dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
        if (!lib) return false;
        auto get = [this](auto& f, const char* name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(dlsym(lib, name));
            return f != nullptr;
        };
        return get(init_check, "gtk_init_check") && get(window_new, "gtk_window_new") &&
               get(widget_set_size_request, "gtk_widget_set_size_request") && get(widget_show, "gtk_widget_show") &&
               get(widget_get_window, "gtk_widget_get_window") && get(drawable_get_xid, "gdk_x11_drawable_get_xid") &&
               get(events_pending, "gtk_events_pending") && get(main_iteration_do, "gtk_main_iteration_do") &&
               get(log_set_default_handler, "g_log_set_default_handler");
    }
    void pump() {
        for (int i = 0; i < 200 && events_pending(); ++i) main_iteration_do(0);
    }
};

std::vector<std::string>& glibMessages() {
    static std::vector<std::string> m;
    return m;
}

void recordGlibMessage(const char* domain, int, const char* message, void*) {
    glibMessages().push_back(std::string(domain ? domain : "") + ": " + (message ? message : ""));
}

// Everything written to stderr while it lives.
struct korStderrCapture {
    std::string file;
    int saved = -1;
    korStderrCapture() {
        char name[] = "/tmp/korgtk2errXXXXXX";
        const int fd = mkstemp(name);
        file = name;
        std::fflush(stderr);
        saved = dup(2);
        dup2(fd, 2);
        close(fd);
    }
    std::string finish() {
        std::fflush(stderr);
        if (saved >= 0) {
            dup2(saved, 2);
            close(saved);
            saved = -1;
        }
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::remove(file.c_str());
        return text.str();
    }
    ~korStderrCapture() { finish(); }
};

}  // namespace

TEST(VstGtk2Host, EditorIsRefusedCleanlyAndSoundGoesOn) {
    korGtk2 gtk;
    if (!gtk.load()) GTEST_SKIP() << "GTK 2 is not installed: " << dlerror();
    gtk.log_set_default_handler(recordGlibMessage, nullptr);
    ASSERT_TRUE(gtk.init_check(nullptr, nullptr)) << "GTK 2 needs a display";

    // The host's own window, as a GTK 2 host gives it to plug-in editors.
    void* window = gtk.window_new(0);
    gtk.widget_set_size_request(window, 400, 300);
    gtk.widget_show(window);
    gtk.pump();
    void* gdkWindow = gtk.widget_get_window(window);
    ASSERT_NE(gdkWindow, nullptr);
    const unsigned long xid = gtk.drawable_get_xid(gdkWindow);
    ASSERT_NE(xid, 0ul);

    korStderrCapture err;
    korTestPluginLibrary lib(KOR_VST_PLUGIN_FILE);
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    AEffect* fx = lib.instantiate();
    ASSERT_NE(fx, nullptr);
    EXPECT_EQ(fx->flags & effFlagsHasEditor, 0) << "a GTK 2 host is not offered our editor";
    korDispatch(fx, effOpen);
    korDispatch(fx, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    korDispatch(fx, effSetBlockSize, 0, 256);
    korDispatch(fx, effMainsChanged, 0, 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(korDispatch(fx, effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(xid))), 0)
            << "attempt " << attempt;
        korDispatch(fx, effEditIdle);
        korDispatch(fx, effEditClose);
    }
    gtk.pump();

    // Sound is not affected: the default program (a free slot; a new
    // instance starts on the factory bank's first program) passes the signal.
    korDispatch(fx, effSetProgram, 0, 127);
    constexpr int32_t n = 256;
    std::vector<float> inL(n), inR(n), outL(n), outR(n);
    float* in[3] = {inL.data(), inR.data(), nullptr};
    float* out[3] = {outL.data(), outR.data(), nullptr};
    double worst = 0.0;
    for (int b = 0; b < 40; ++b) {
        for (int32_t i = 0; i < n; ++i) inL[i] = inR[i] = 0.25f * std::sin(0.03f * static_cast<float>(b * n + i));
        fx->processReplacing(fx, in, out, n);
        if (b >= 20)
            for (int32_t i = 0; i < n; ++i) worst = std::max(worst, static_cast<double>(std::fabs(outL[i] - inL[i])));
    }
    EXPECT_LT(worst, 1e-6);
    korDispatch(fx, effMainsChanged, 0, 0);
    korDispatch(fx, effClose);
    const std::string written = err.finish();

    for (const auto& m : glibMessages()) ADD_FAILURE() << "GLib message: " << m;
    for (const char* word : {"GLib", "Gtk-", "Gdk-", "GObject", "CRITICAL"})
        EXPECT_EQ(written.find(word), std::string::npos) << word << " in the host's error output:\n" << written;
}
