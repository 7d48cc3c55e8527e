/*
 * Connects the core's requests for threads, message boxes, the Shift key and logging to the
 * running wxWidgets application. A box asked for on the GUI thread is built over the window
 * korWxBoxParent picks, and once it is up keepAbove ties it to the X window korWxBoxOwner found. A
 * request from another thread is queued with post and enters showMessageBox again on the GUI
 * thread. An event filter keeps the Shift flag that other threads read. korGuiBaseInstall creates
 * the shared bridge and swaps in the log target; korGuiBaseUninstall takes both out again.
 */
#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"

#include <atomic>
#include <cstdio>
#include <memory>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"

// After the toolkit's own headers: the native ones define short macros.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Null outside tests; atomic because it may be set from a thread other than the one showing the
// box.
std::atomic<korWxBoxHook> g_boxHook{nullptr};

// Null when GDK runs on another backend such as Wayland, where the Xlib calls below have nothing
// to talk to.
Display* boxDisplay() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? GDK_DISPLAY_XDISPLAY(display) : nullptr;
}

// 0 stands for no X window: a null or unrealized widget, or a GDK window of another backend.
Window xidOf(wxWindow* window) {
    GtkWidget* widget = window ? window->GetHandle() : nullptr;
    GdkWindow* gdk = widget ? gtk_widget_get_window(widget) : nullptr;
    return gdk && GDK_IS_X11_WINDOW(gdk) ? gdk_x11_window_get_xid(gdk) : 0;
}

// Keeps the box's X window above the owner's, and tells a test.
void keepAbove(wxDialog& box, Window owner) {
    korWxKeepAbove(&box, owner);
    const Window own = xidOf(&box);
    // The hook runs even when the X window or the owner is 0. If it returns true, the native
    // dialog gets an OK response, which ends ShowModal as a pressed button would.
    if (korWxBoxHook hook = g_boxHook.load())
        if (hook(box, own, owner))
            if (GtkWidget* w = box.GetHandle(); w && GTK_IS_DIALOG(w)) gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
}

}  // namespace

void korWxSetBoxHook(korWxBoxHook hook) { g_boxHook.store(hook); }

// Looks for a popup that is realized but hidden and whose child is exactly a GtkFixed; a class
// derived from GtkFixed does not match. Unrealizing drops the X window but leaves the widgets
// alive.
void korWxReleaseToolkitHelperWindow() {
    bool released = false;
    GList* windows = gtk_window_list_toplevels();
    for (GList* l = windows; l; l = l->next) {
        GtkWidget* window = GTK_WIDGET(l->data);
        if (!GTK_IS_WINDOW(window) || gtk_window_get_window_type(GTK_WINDOW(window)) != GTK_WINDOW_POPUP) continue;
        if (!gtk_widget_get_realized(window) || gtk_widget_get_visible(window)) continue;
        // The helper holds a plain fixed container; every window of the
        // toolkit's own classes holds its derived one (and keeps its X window).
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(window));
        if (!child || G_OBJECT_TYPE(child) != GTK_TYPE_FIXED) continue;
        gtk_widget_unrealize(window);
        released = true;
    }
    // The list belongs to the caller, the windows in it do not, so only the list is freed.
    g_list_free(windows);
    // Sends the queued requests now, since the event loop may not run again soon.
    if (GdkDisplay* display = gdk_display_get_default(); released && display) gdk_display_flush(display);
}

// The window manager keeps a transient over the window it is transient for.
void korWxKeepAbove(wxWindow* window, unsigned long owner) {
    Display* dpy = boxDisplay();
    const Window own = xidOf(window);
    if (!dpy || !own || !owner) return;
    GdkDisplay* gdisplay = gdk_display_get_default();
    // The owner can belong to another process and vanish at any moment. Without the trap the
    // resulting X error would end the program.
    gdk_x11_display_error_trap_push(gdisplay);
    XSetTransientForHint(dpy, own, static_cast<Window>(owner));
    XRaiseWindow(dpy, own);
    // Makes the server handle both requests before the trap is taken off.
    XSync(dpy, False);
    gdk_x11_display_error_trap_pop_ignored(gdisplay);
}

// The active window counts only if its top-level and all that contains it are shown; otherwise the
// application's top window is tried.
wxWindow* korWxBoxParent() {
    if (wxWindow* active = wxGetActiveWindow())
        if (wxWindow* top = wxGetTopLevelParent(active); top && top->IsShownOnScreen()) return top;
    wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    return top && top->IsShown() ? top : nullptr;
}

// Climbs from the parent's X window towards the root and remembers the last window carrying
// WM_STATE, the property a window manager puts on windows it manages. With editor E inside host
// window H inside frame F, and WM_STATE on H alone, the answer is H. If no window has it, F is
// returned as the one directly under the root.
unsigned long korWxBoxOwner(wxWindow* parent) {
    Display* dpy = boxDisplay();
    Window w = xidOf(parent ? wxGetTopLevelParent(parent) : nullptr);
    if (!dpy || !w) return 0;
    GdkDisplay* gdisplay = gdk_display_get_default();
    gdk_x11_display_error_trap_push(gdisplay);
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    Window managed = 0, underRoot = w;
    // The depth bound ends the climb even if windows are being reparented meanwhile. If a query
    // fails, the best window found so far is used, at worst the starting one.
    for (int depth = 0; w && depth < 64; ++depth) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // Only the property's existence matters: a missing one still gives Success, but with type
        // None.
        if (XGetWindowProperty(dpy, w, wmState, 0, 2, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
                Success &&
            type != None)
            managed = w;
        if (data) XFree(data);
        Window root = 0, up = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, w, &root, &up, &children, &count)) break;
        if (children) XFree(children);
        if (!up || up == root) {
            underRoot = w;
            break;
        }
        w = up;
    }
    gdk_x11_display_error_trap_pop_ignored(gdisplay);
    return managed ? managed : underRoot;
}

// The constructing thread counts as the GUI thread from here on.
korWxGuiBridge::korWxGuiBridge() : m_guiThread(std::this_thread::get_id()) {
    wxEvtHandler::AddFilter(this);
    bFilterInstalled = true;
}

korWxGuiBridge::~korWxGuiBridge() {
    // The toolkit holds a bare pointer to the filter, so it must leave the list before the object
    // goes.
    if (bFilterInstalled) wxEvtHandler::RemoveFilter(this);
}

bool korWxGuiBridge::isGuiThread() { return std::this_thread::get_id() == m_guiThread; }

// The task runs later from the event loop, even when posted from the GUI thread itself. An empty
// function is dropped, as calling it would throw.
void korWxGuiBridge::post(std::function<void()> task) {
    if (!task) return;
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app) return;  // the event loop is gone: nobody would run it
    app->CallAfter([task = std::move(task)]() { task(); });
}

// Other threads get the last stored state. Relaxed order is enough because the flag stands alone
// and announces no other data.
bool korWxGuiBridge::isShiftDown() {
    if (isGuiThread()) refreshShift();
    return bShift.load(std::memory_order_relaxed);
}

void korWxGuiBridge::refreshShift() {
    // The keyboard can be read directly only on X11; elsewhere the key and
    // mouse events keep the state.
#if defined(__WXGTK__)
    if (wxGetDisplayInfo().type != wxDisplayX11) return;
#endif
    bShift.store(wxGetKeyState(WXK_SHIFT), std::memory_order_relaxed);
}

// Sees events before their handlers do. The casts hold because these event types come with exactly
// these classes.
int korWxGuiBridge::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
        bShift.store(static_cast<wxKeyEvent&>(event).ShiftDown(), std::memory_order_relaxed);
    } else if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_DOWN ||
               type == wxEVT_MOTION) {
        bShift.store(static_cast<wxMouseEvent&>(event).ShiftDown(), std::memory_order_relaxed);
    }
    // Lets the event go on to its normal handlers; any other result would end its processing here.
    return Event_Skip;
}

// The core's bits are taken as the toolkit's own, and unknown ones are masked off. Cancel alone
// becomes OK and Cancel; Yes alone becomes Yes and No.
long korWxDialogStyle(int32_t style) {
    const long known = wxOK | wxYES | wxNO | wxCANCEL | wxICON_EXCLAMATION | wxICON_ERROR | wxICON_QUESTION |
                       wxICON_INFORMATION;
    long s = static_cast<long>(style) & known;
    // A dialog needs a button to close it.
    if (!(s & (wxOK | wxYES | wxNO))) s |= wxOK;
    // Yes without No (or the reverse) is not a dialog the toolkit builds.
    if ((s & wxYES) || (s & wxNO)) s |= wxYES | wxNO;
    // Asks for no icon outright, since the toolkit may otherwise choose one itself.
    if ((s & (wxICON_EXCLAMATION | wxICON_ERROR | wxICON_QUESTION | wxICON_INFORMATION)) == 0) s |= wxICON_NONE;
    return s;
}

// Results other than these four buttons give 0.
int32_t korWxAnswer(int result) {
    switch (result) {
        case wxID_OK: return KOR_MB_OK;
        case wxID_CANCEL: return KOR_MB_CANCEL;
        case wxID_YES: return KOR_MB_YES;
        case wxID_NO: return KOR_MB_NO;
        default: return 0;
    }
}

int32_t korWxGuiBridge::showMessageBox(int32_t style, const std::string& caption, const std::string& text) {
    if (bUnattended) {
        std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        return korMessageDefaultAnswer(style);
    }
    if (!isGuiThread()) {
        // Only the GUI thread opens windows; the box follows there.
        post([this, style, caption, text]() { showMessageBox(style, caption, text); });
        // The caller is not held up: it gets the default answer at once, and what the user later
        // presses in the queued box is discarded.
        return korMessageDefaultAnswer(style);
    }
    // Over the window the player looks at, never under it: for an editor
    // inside a host's window the toolkit's parent is no window a window
    // manager stacks, so the box is kept above the host's window itself.
    wxWindow* parent = korWxBoxParent();
    wxMessageDialog dialog(parent, wxString::FromUTF8(text.c_str()), wxString::FromUTF8(caption.c_str()),
                           korWxDialogStyle(style));
    const unsigned long owner = korWxBoxOwner(parent);
    // Shared with the queued call, which refers to a dialog on this stack. If that call runs only
    // after ShowModal has returned, it finds false and leaves the dialog alone.
    auto up = std::make_shared<bool>(true);
    // Queued before ShowModal, which blocks until the answer; the modal loop then runs it with the
    // box on the screen.
    if (wxAppConsole* app = wxAppConsole::GetInstance())
        app->CallAfter([up, &dialog, owner] {
            if (*up) keepAbove(dialog, static_cast<Window>(owner));
        });
    const int answer = dialog.ShowModal();
    *up = false;
    return korWxAnswer(answer);
}

uint32_t korWxLogLevel(unsigned long wxLevel) {
    if (wxLevel == 0) return KOR_LOG_TK_ERROR;
    return static_cast<uint32_t>(wxLevel);
}

void korWxLogBridge::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    // The UTF-8 buffer is a temporary, so the pointer is valid only during this call.
    korLogToolkitMessage(korWxLogLevel(level), msg.utf8_str().data());
}

namespace {
std::unique_ptr<korWxGuiBridge> g_bridge;
korWxLogBridge* g_logBridge = nullptr;
wxLog* g_previousLog = nullptr;
}  // namespace

korWxGuiBridge* korGuiBaseInstall() {
    // A second call changes nothing and returns the same bridge, so the saved log target is not
    // overwritten by our own.
    if (g_bridge) return g_bridge.get();
    g_bridge = std::make_unique<korWxGuiBridge>();
    korGuiInstallBridge(g_bridge.get());

    g_logBridge = new korWxLogBridge();
    g_previousLog = wxLog::SetActiveTarget(g_logBridge);

    korGuiBaseDescribeToolkit();
    return g_bridge.get();
}

// The texts are copied into UTF-8 here, and the version is the one of the headers compiled
// against.
void korGuiBaseDescribeToolkit() {
    korLogToolkitInfo info;
    info.versionText = wxString(wxVERSION_STRING).utf8_str().data();
    info.osDescription = wxGetOsDescription().utf8_str().data();
    int major = 0, minor = 0;
    info.osId = static_cast<int32_t>(wxGetOsVersion(&major, &minor));
    info.osMajor = major;
    info.osMinor = minor;
    info.charSize = static_cast<int32_t>(sizeof(wxChar));
    korLogSetToolkitInfo(info);
}

void korGuiBaseUninstall() {
    if (g_logBridge) {
        // Setting a target hands the replaced one back without deleting it. The log bridge must be
        // out of use before it is deleted.
        wxLog* current = wxLog::SetActiveTarget(g_previousLog);
        if (current == g_logBridge) delete g_logBridge;
        g_logBridge = nullptr;
        g_previousLog = nullptr;
    }
    if (g_bridge) {
        // The core lets go of the pointer before the object behind it is destroyed.
        korGuiInstallBridge(nullptr);
        g_bridge.reset();
    }
}

korWxGuiBridge* korGuiBaseBridge() { return g_bridge.get(); }
