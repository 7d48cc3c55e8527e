// Shared pieces of the hosting GUI tests: a GUI bridge that posts through the
// toolkit's loop and answers message boxes from a script, the fake editor
// plug-in's state, the X window tree under a window id, a dispatcher shim
// that counts a real plug-in's editor calls, and the Debian plug-ins' paths.
#pragma once
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <dlfcn.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <wx/app.h>

#include "guiplugState.h"
#include "platform/vst/korVstAbi.h"
#include "primitives/korMessage/korGuiBridge.h"

// Posts with CallAfter; boxes are recorded and answered from the script,
// else with OK (or No for a question).
class korTestWxBridge : public Ux_guiBridge {
public:
    korTestWxBridge() : m_gui(std::this_thread::get_id()), m_previous(korGuiGetBridge()) { korGuiInstallBridge(this); }
    ~korTestWxBridge() override { korGuiInstallBridge(m_previous == this ? nullptr : m_previous); }
    bool isGuiThread() override { return std::this_thread::get_id() == m_gui; }
    void post(std::function<void()> task) override { wxTheApp->CallAfter(std::move(task)); }
    bool isShiftDown() override { return false; }
    int32_t showMessageBox(int32_t style, const std::string&, const std::string& text) override {
        texts.push_back(text);
        if (!answers.empty()) {
            const int32_t a = answers.front();
            answers.pop_front();
            return a;
        }
        return (style & 0x2) ? 0x8 : 0x4;
    }
    std::vector<std::string> texts;
    std::deque<int32_t> answers;

private:
    std::thread::id m_gui;
    Ux_guiBridge* m_previous;
};

inline std::string guiFake(const std::string& name) { return std::string(KOR_GUI_FAKE_DIR) + "/" + name + ".so"; }

// The fake's state (the library loaded when it is not yet).
inline GuiState* guiStateOf(const std::string& name) {
    void* h = dlopen(guiFake(name).c_str(), RTLD_NOW | RTLD_NODELETE);
    if (!h) return nullptr;
    auto fn = reinterpret_cast<GuiState* (*)()>(dlsym(h, "guiState"));
    return fn ? fn() : nullptr;
}

// The X children of a window, and the size of one.
std::vector<unsigned long> korXChildren(unsigned long window);
bool korXSize(unsigned long window, int32_t& width, int32_t& height);

// Counts the editor calls the host makes into a plug-in, for plug-ins whose
// own code cannot tell (one shim at a time).
class korEditorCallCounter {
public:
    explicit korEditorCallCounter(AEffect* effect);
    ~korEditorCallCounter();
    static int32_t opens, closes, idles, idlesWhileClosed;

private:
    AEffect* m_pEffect;
};

// A Debian plug-in's path; empty when it is not installed (CI installs
// them: a missing one fails there).
inline std::string debianPlugin(const std::string& file) {
    for (const char* folder : {"/usr/lib/vst/", "/usr/lib/vst/lsp-plugins/", "/usr/lib/lxvst/"}) {
        const std::string p = std::string(folder) + file;
        if (std::filesystem::exists(p)) return p;
    }
    return {};
}
#define KOR_NEED_DEBIAN_PLUGIN(path, file)                                                      \
    const std::string path = debianPlugin(file);                                                \
    if (path.empty()) {                                                                         \
        if (std::getenv("KESTRUNE_CI")) FAIL() << file << " is not installed (scripts/install-deps.sh)"; \
        GTEST_SKIP() << file << " is not installed";                                           \
    }

// Debian's plug-ins draw their editors through the system's OpenGL, whose
// software driver (loaded and unloaded by the GL library itself, so its
// frames have no module) keeps a few small blocks per open for good. Those
// are not this program's leaks: the leak check skips what this thread
// allocates while such an editor is in use.
class korForeignEditorAllocations {
public:
    korForeignEditorAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_disable();
#endif
    }
    ~korForeignEditorAllocations() {
#if defined(__SANITIZE_ADDRESS__)
        __lsan_enable();
#endif
    }
    korForeignEditorAllocations(const korForeignEditorAllocations&) = delete;
    korForeignEditorAllocations& operator=(const korForeignEditorAllocations&) = delete;
};
