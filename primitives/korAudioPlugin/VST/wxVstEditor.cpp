#include "primitives/korAudioPlugin/VST/wxVstEditor.h"

#include <atomic>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>

#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"
#include "primitives/korAudioPlugin/VST/korVstToolkit.h"
#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/sessionlog/korLog.h"

// After the toolkit's own headers: the native ones define short macros.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int16_t toRectUnit(int32_t v) { return static_cast<int16_t>(v < 0 ? 0 : (v > 32767 ? 32767 : v)); }

// True while a modal dialog runs over that window of ours (one of its
// descendants: the detail dialog over a face, the chooser, a message box).
// A dialog of the host's own (a host on the same toolkit) keeps nothing.
bool modalDialogOver(const wxWindow* window) {
    if (!window) return false;
    for (wxWindowList::compatibility_iterator n = wxTopLevelWindows.GetFirst(); n; n = n->GetNext()) {
        auto* dialog = dynamic_cast<wxDialog*>(n->GetData());
        if (!dialog || !dialog->IsModal()) continue;
        for (const wxWindow* w = dialog->GetParent(); w; w = w->GetParent())
            if (w == window) return true;
    }
    return false;
}

GdkDisplay* x11Display() {
    GdkDisplay* display = gdk_display_get_default();
    return display && GDK_IS_X11_DISPLAY(display) ? display : nullptr;
}

// Keeps the engine silent while the editor is built, whatever way open ends.
struct korSkipDuringBuild {
    Ux_miscNativeAccess* engine;
    explicit korSkipDuringBuild(Ux_miscNativeAccess* e) : engine(e) {
        if (engine) engine->doSkipProcessing(false, false);
    }
    ~korSkipDuringBuild() {
        if (engine) engine->dontSkipProcessing();
    }
};

}  // namespace

wxVstEditor::wxVstEditor(korVSTWrapper* effect, Ux_miscNativeAccess* engine)
    : AEffEditor(effect), m_pVstEffect(effect), m_pEngine(engine) {
    if (effect) effect->setEditor(this);
}

wxVstEditor::~wxVstEditor() {
    // A window kept for a dialog that has ended since goes with the editor.
    destroyOrphans();
}

bool wxVstEditor::getRect(ERect** rect) {
    korSize size;
    if (m_pEngine) m_pEngine->getGUISize(&size);
    m_rect.top = 0;
    m_rect.left = 0;
    m_rect.bottom = toRectUnit(size.height);
    m_rect.right = toRectUnit(size.width);
    if (rect) *rect = &m_rect;
    return true;
}

bool wxVstEditor::open(void* ptr) {
    KOR_LOG_SCOPE("wxVstEditor::open");
    if (korVstHostRunsGtk2() && !korVstToolkitRunning()) {
        // Said once per process; the host falls back to its generic controls.
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            KOR_LOG(KOR_LOG_WARNING, "The host's window runs GTK 2: the editor is not available, use the host's "
                                     "generic controls");
        return false;
    }
    // A second open without a close starts over.
    if (m_pWrapper) close();
    const auto host = static_cast<Window>(reinterpret_cast<uintptr_t>(ptr));
    if (!host) return false;
    systemWindow = ptr;
    korSkipDuringBuild skip(m_pEngine);

    char vendor[70] = {};
    char product[70] = {};
    int32_t productVersion = 0;
    int32_t hostVersion = 0;
    if (m_pVstEffect) {
        m_pVstEffect->getHostVendorString(vendor);
        m_pVstEffect->getHostProductString(product);
        productVersion = m_pVstEffect->getHostVendorVersion();
        hostVersion = m_pVstEffect->getMasterVersion();
    }
    KOR_LOG(KOR_LOG_STATUS, "VST host Vendor: \"%s\"", vendor);
    KOR_LOG(KOR_LOG_STATUS, "VST host Product: \"%s\"", product);
    KOR_LOG(KOR_LOG_STATUS, "VST host Product version: %d", productVersion);
    KOR_LOG(KOR_LOG_STATUS, "VST host version, %d", hostVersion);

    const int32_t ox = m_pVstEffect ? m_pVstEffect->getGuiOffsetX() : 0;
    const int32_t oy = m_pVstEffect ? m_pVstEffect->getGuiOffsetY() : 0;
    KOR_LOG(KOR_LOG_STATUS, "GUI offset (%d, %d)", ox, oy);

    if (!korVstToolkitStart() || !korVstOnToolkitThread()) {
        KOR_LOG(KOR_LOG_ERROR, "No GUI toolkit on this thread: the editor stays closed");
        systemWindow = nullptr;
        return false;
    }
    // A window kept for a dialog that has ended goes now; one whose dialog
    // still runs holds the engine's editor and is shown again below.
    destroyOrphans();
    GdkDisplay* gdisplay = x11Display();
    if (!gdisplay) {
        KOR_LOG(KOR_LOG_ERROR, "The GUI toolkit runs without an X11 display: the editor stays closed");
        systemWindow = nullptr;
        return false;
    }
    Display* dpy = GDK_DISPLAY_XDISPLAY(gdisplay);

    // The host's window must exist on our display.
    gdk_x11_display_error_trap_push(gdisplay);
    XWindowAttributes hostAttributes{};
    const bool hostExists = XGetWindowAttributes(dpy, host, &hostAttributes) != 0;
    if (gdk_x11_display_error_trap_pop(gdisplay) != 0 || !hostExists) {
        KOR_LOG(KOR_LOG_ERROR, "The host's window 0x%lx does not exist", static_cast<unsigned long>(host));
        systemWindow = nullptr;
        return false;
    }

    korSize size;
    if (m_pEngine) m_pEngine->getGUISize(&size);
    const int w = size.width > 0 ? size.width : 1;
    const int h = size.height > 0 ? size.height : 1;

    Window parent = host;
    if (ox != 0 || oy != 0) {
        KOR_LOG(KOR_LOG_STATUS, "GUI offset is not zero. Adjusting...");
        gdk_x11_display_error_trap_push(gdisplay);
        const Window offset = XCreateSimpleWindow(dpy, host, ox, oy, static_cast<unsigned>(w),
                                                  static_cast<unsigned>(h), 0, 0, 0);
        if (offset) {
            XClassHint hint;
            hint.res_name = const_cast<char*>(KOR_GUI_OFFSET_CLASS);
            hint.res_class = const_cast<char*>(KOR_GUI_OFFSET_CLASS);
            XSetClassHint(dpy, offset, &hint);
            XStoreName(dpy, offset, "Window Name");
            XMapWindow(dpy, offset);
        }
        XSync(dpy, False);
        if (gdk_x11_display_error_trap_pop(gdisplay) != 0 || !offset) {
            // Without the child the editor sits at the host window's corner.
            KOR_LOG(KOR_LOG_ERROR, "The offset window could not be created");
        } else {
            m_offsetWindow = offset;
            parent = offset;
        }
    }

    wxTopLevelWindow* frame = m_pOrphan;
    const bool reused = frame != nullptr;
    m_pOrphan = nullptr;
    if (!frame) {
        frame = new wxFrame(nullptr, wxID_ANY, wxEmptyString, wxPoint(0, 0), wxSize(w, h),
                            wxBORDER_NONE | wxFRAME_NO_TASKBAR);
        frame->SetClientSize(w, h);
    } else {
        KOR_LOG(KOR_LOG_STATUS, "A dialog of the editor is still open: its window is shown again");
    }
    GtkWidget* widget = frame->GetHandle();
    gtk_widget_realize(widget);
    GdkWindow* gdkWindow = gtk_widget_get_window(widget);
    const Window ours = gdkWindow ? gdk_x11_window_get_xid(gdkWindow) : 0;
    gdk_x11_display_error_trap_push(gdisplay);
    if (ours) XReparentWindow(dpy, ours, parent, 0, 0);
    XSync(dpy, False);
    const bool adopted = gdk_x11_display_error_trap_pop(gdisplay) == 0 && ours;
    if (!adopted) {
        KOR_LOG(KOR_LOG_ERROR, "Our window could not be put into the host's window");
        if (reused) {
            // Its dialog still needs it: kept hidden as before.
            m_pOrphan = frame;
        } else {
            frame->Destroy();
            wxTheApp->ProcessIdle();
        }
        if (m_offsetWindow) {
            gdk_x11_display_error_trap_push(gdisplay);
            XDestroyWindow(dpy, m_offsetWindow);
            XSync(dpy, False);
            gdk_x11_display_error_trap_pop_ignored(gdisplay);
            m_offsetWindow = 0;
        }
        systemWindow = nullptr;
        return false;
    }
    m_pWrapper = frame;
    m_wrapperXid = ours;
    frame->Show();
    // No window manager places a window inside another: give it the
    // editor's size and the corner of its parent ourselves.
    frame->SetClientSize(w, h);
    gdk_x11_display_error_trap_push(gdisplay);
    XMoveResizeWindow(dpy, ours, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XSync(dpy, False);
    gdk_x11_display_error_trap_pop_ignored(gdisplay);

    const wxSize got = frame->GetSize();
    const wxPoint at = frame->GetPosition();
    KOR_LOG(KOR_LOG_STATUS, "GetSize of parent window %dx%d", got.x, got.y);
    KOR_LOG(KOR_LOG_STATUS, "GetPosition of parent window %dx%d", at.x, at.y);

    // A window shown again holds the editor already.
    if (m_pEngine && !reused) m_pEngine->createGUI(frame);
    wxTheApp->SetTopWindow(frame);
    korVstToolkitPump();
    return true;
}

void wxVstEditor::close() {
    KOR_LOG_SCOPE("wxVstEditor::close");
    wxTopLevelWindow* wrapper = m_pWrapper;
    const Window ours = m_wrapperXid;
    const Window offset = m_offsetWindow;
    m_pWrapper = nullptr;
    m_wrapperXid = 0;
    m_offsetWindow = 0;
    systemWindow = nullptr;
    if (!wrapper || !korVstOnToolkitThread()) return;

    Ux_korEditor* panel = m_pEngine ? m_pEngine->getMainGUI() : nullptr;
    // A dialog of the editor (on its modal stack) or any other modal dialog
    // over our window keeps the window's objects alive.
    const bool dialogRunning = modalDialogOver(wrapper) || (panel && panel->getModalWindowCount() > 0);
    if (panel && dialogRunning) KOR_LOG(KOR_LOG_WARNING, "A dialog window is still opened.");

    GdkDisplay* gdisplay = x11Display();
    Display* dpy = gdisplay ? GDK_DISPLAY_XDISPLAY(gdisplay) : nullptr;
    if (gdisplay) gdk_x11_display_error_trap_push(gdisplay);
    // Take our window out of the host's (which may be gone already): nothing
    // below touches the host's window.
    if (dpy && ours) {
        XUnmapWindow(dpy, ours);
        XReparentWindow(dpy, ours, DefaultRootWindow(dpy), 0, 0);
        XSync(dpy, False);
    }
    if (dialogRunning) {
        // The running dialog keeps its objects; the window goes once it ends.
        // (An earlier one was shown again as this window at the open.)
        wrapper->Hide();
        m_pOrphan = wrapper;
    } else {
        if (wxTheApp && wxTheApp->GetTopWindow() == wrapper) wxTheApp->SetTopWindow(nullptr);
        wrapper->Destroy();
        if (wxTheApp) wxTheApp->ProcessIdle();
    }
    // The offset window is ours: it goes with our window.
    if (dpy && offset) XDestroyWindow(dpy, offset);
    if (dpy) XSync(dpy, False);
    if (gdisplay) gdk_x11_display_error_trap_pop_ignored(gdisplay);
}

void wxVstEditor::idle() {
    destroyOrphans();
    // A host may destroy its window (and ours inside it) before it closes the
    // editor: take our window apart before the toolkit learns of it on its
    // own, which would leave it holding a destroyed window.
    if (m_pWrapper && korVstOnToolkitThread()) {
        GdkDisplay* gdisplay = x11Display();
        if (gdisplay) {
            Display* dpy = GDK_DISPLAY_XDISPLAY(gdisplay);
            gdk_x11_display_error_trap_push(gdisplay);
            XWindowAttributes a{};
            const bool exists = XGetWindowAttributes(dpy, m_wrapperXid, &a) != 0;
            const bool failed = gdk_x11_display_error_trap_pop(gdisplay) != 0;
            if (!exists || failed) {
                KOR_LOG(KOR_LOG_WARNING, "The host's window went before the editor was closed");
                close();
            }
        }
    }
    korVstToolkitPump();
    // A dialog that ended during the pump (its modal loop ran inside it)
    // frees its window now: no idle call may follow a closed editor.
    destroyOrphans();
}

void wxVstEditor::destroyOrphans() {
    // Only a dialog that still runs keeps the window (whatever the modal
    // stack's count says).
    if (!m_pOrphan || !korVstOnToolkitThread() || modalDialogOver(m_pOrphan)) return;
    wxTopLevelWindow* orphan = m_pOrphan;
    m_pOrphan = nullptr;
    orphan->Destroy();
    if (wxTheApp) wxTheApp->ProcessIdle();
}
