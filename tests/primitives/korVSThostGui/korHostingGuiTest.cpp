/*
 * Counts the editor opcodes sent to an effect by swapping its dispatcher for a shim that forwards
 * each call, and queries X windows over GDK's own connection. The shim is a plain function, so the
 * saved dispatcher, open flag and counters are shared by the whole process.
 */
#include "korHostingGuiTest.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>

namespace {
Display* display() {
    GdkDisplay* d = gdk_display_get_default();
    // Null on a non-X11 backend; the queries below then report no children or false.
    return d && GDK_IS_X11_DISPLAY(d) ? GDK_DISPLAY_XDISPLAY(d) : nullptr;
}
korVstDispatcherProc g_original = nullptr;
bool g_open = false;

intptr_t countingDispatcher(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    if (opcode == effEditOpen) {
        ++korEditorCallCounter::opens;
        // Set before forwarding, so an idle sent while the plug-in is still opening is not counted
        // as one to a closed editor.
        g_open = true;
    } else if (opcode == effEditClose) {
        ++korEditorCallCounter::closes;
        g_open = false;
    } else if (opcode == effEditIdle) {
        ++korEditorCallCounter::idles;
        if (!g_open) ++korEditorCallCounter::idlesWhileClosed;
    }
    return g_original(e, opcode, index, value, ptr, opt);
}
}  // namespace

int32_t korEditorCallCounter::opens = 0;
int32_t korEditorCallCounter::closes = 0;
int32_t korEditorCallCounter::idles = 0;
int32_t korEditorCallCounter::idlesWhileClosed = 0;

korEditorCallCounter::korEditorCallCounter(AEffect* effect) : m_pEffect(effect) {
    opens = closes = idles = idlesWhileClosed = 0;
    g_open = false;
    g_original = effect->dispatcher;
    effect->dispatcher = &countingDispatcher;
}

korEditorCallCounter::~korEditorCallCounter() {
    // Puts the dispatcher back only if the shim is still in place. The effect must still exist
    // here, so destroy the counter before unloading the plug-in.
    if (m_pEffect && m_pEffect->dispatcher == &countingDispatcher) m_pEffect->dispatcher = g_original;
}

std::vector<unsigned long> korXChildren(unsigned long window) {
    std::vector<unsigned long> out;
    Display* d = display();
    if (!d || !window) return out;
    XSync(d, False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int n = 0;
    if (XQueryTree(d, window, &root, &parent, &children, &n)) {
        // Xlib lists children bottom to top, so back() is the topmost.
        for (unsigned int i = 0; i < n; ++i) out.push_back(children[i]);
        if (children) XFree(children);
    }
    return out;
}

bool korXSize(unsigned long window, int32_t& width, int32_t& height) {
    Display* d = display();
    XWindowAttributes a;
    if (!d || !XGetWindowAttributes(d, window, &a)) return false;
    width = a.width;
    height = a.height;
    return true;
}
