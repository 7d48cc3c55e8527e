/*
 * Drives toolkit windows from a test and looks at the result from outside. Synthetic events go
 * straight to a window's event handler, while the work they leave behind is carried out by the
 * idle loop, which the fixture runs before it counts windows. X window counts and pixels are read
 * over a separate connection to the server, so they show what the server holds and not what the
 * toolkit believes.
 */
#include "tests/guikit/korGuiKit.h"

#include "primitives/korMessage/korGuiBridge.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/toplevel.h>

// Each pass drains the active wx loop, the application's pending events, idle work, posted calls
// and GTK's own queue, since one of them can fill another. A quiet first pass is not trusted: it
// takes a later quiet pass, after the 2 ms sleep, to return before the deadline. The deadline is
// looked at only at the end of a pass, so one long handler can overrun timeoutMs.
void korGuiRunUntilIdle(int32_t timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    for (int round = 0;; ++round) {
        bool busy = false;
        if (loop) {
            while (loop->Pending()) {
                loop->Dispatch();
                busy = true;
            }
        }
        if (wxTheApp) {
            if (wxTheApp->HasPendingEvents()) busy = true;
            wxTheApp->ProcessPendingEvents();
        }
        if (loop && loop->ProcessIdle()) busy = true;
        // What other threads handed to the GUI thread through the core's
        // bridge while no toolkit bridge is installed.
        if (korGuiRunPosted() > 0) busy = true;
        while (gtk_events_pending()) {
            gtk_main_iteration_do(FALSE);
            busy = true;
        }
        if ((!busy && round > 0) || std::chrono::steady_clock::now() >= end) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void korSendMouse(wxWindow* window, wxEventType type, int32_t x, int32_t y, bool leftDown, bool ctrl) {
    wxMouseEvent event(type);
    event.SetPosition(wxPoint(x, y));
    event.SetLeftDown(leftDown);
    event.SetControlDown(ctrl);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    window->GetEventHandler()->ProcessEvent(event);
}

void korSendKey(wxWindow* window, wxEventType type, int32_t keyCode, bool ctrl) {
    wxKeyEvent event(type);
    event.m_keyCode = keyCode;
    event.SetControlDown(ctrl);
    event.SetEventObject(window);
    event.SetId(window->GetId());
    window->GetEventHandler()->ProcessEvent(event);
}

double korLuminance(int red, int green, int blue) {
    auto linear = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(red) + 0.7152 * linear(green) + 0.0722 * linear(blue);
}

// The order of the arguments does not matter. White on black gives (1 + 0.05) / (0 + 0.05) = 21,
// and two equal luminances give 1.
double korContrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

void korPressEscape(wxWindow* dialog) {
    wxWindow* target = dialog;
    // Climbs from the focused window to its ancestors; only if the dialog is among them does the
    // key go to the focused window, so focus elsewhere cannot draw the key away.
    for (wxWindow* w = wxWindow::FindFocus(); w; w = w->GetParent())
        if (w == dialog) {
            target = wxWindow::FindFocus();
            break;
        }
    korSendKey(target, wxEVT_CHAR_HOOK, WXK_ESCAPE);
}

bool korClickButton(wxWindow* dialog, int id) {
    auto* button = dialog ? dynamic_cast<wxButton*>(dialog->FindWindow(id)) : nullptr;
    // ProcessEvent would run the handler of a hidden or disabled button too, so the state a user's
    // click depends on is checked here.
    if (!button || !button->IsShown() || !button->IsEnabled()) return false;
    wxCommandEvent click(wxEVT_BUTTON, id);
    click.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(click);
    return true;
}

namespace {
int32_t countTree(wxWindow* w) {
    int32_t n = 1;
    for (wxWindow* child : w->GetChildren()) n += countTree(child);
    return n;
}

// Counts the descendants of w but not w itself, which is why korCountXWindows adds 1. A window
// with two children, one of which has a child, gives 2 + 1 = 3, so 4 with itself.
int32_t countX(Display* d, Window w) {
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    int32_t n = static_cast<int32_t>(count);
    for (unsigned int i = 0; i < count; ++i) n += countX(d, children[i]);
    if (children) XFree(children);
    return n;
}
}  // namespace

int32_t korCountWindows() {
    int32_t n = 0;
    for (wxWindow* tlw : wxTopLevelWindows) n += countTree(tlw);
    return n;
}

// The process that made a top-level X window, as the toolkit records it.
long pidOf(Display* d, Window w, Atom pidAtom) {
    Atom type;
    int format;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long pid = -1;
    // Xlib hands back format 32 items as longs, even where a long has 64 bits, hence the cast
    // below. A window without a usable property keeps -1, which matches no process id.
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data && items == 1 && format == 32)
        pid = *reinterpret_cast<long*>(data);
    if (data) XFree(data);
    return pid;
}

int32_t korCountXWindows() {
    // A connection opened by the toolkit is not needed; without a display the result is -1, which
    // cannot be mistaken for a count.
    Display* d = XOpenDisplay(nullptr);
    if (!d) return -1;
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    int32_t n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            if (pidOf(d, children[i], pidAtom) == static_cast<long>(getpid())) n += 1 + countX(d, children[i]);
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return n;
}

wxImage korGrabWindow(wxWindow* window) {
    if (!window) return wxImage();
    wxWindow* top = wxGetTopLevelParent(window);
    if (!top || !top->GetHandle()) return wxImage();
    GdkWindow* gdk = gtk_widget_get_window(top->GetHandle());
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return wxImage();
    const Window topX = gdk_x11_window_get_xid(gdk);
    Display* d = XOpenDisplay(nullptr);
    if (!d) return wxImage();
    XSync(d, False);
    // The window's rectangle inside its top-level X window.
    int topLeft = 0, topTop = 0;
    Window child;
    // Finds the screen position of the top-level X window, because XGetImage wants coordinates
    // inside it. With that window at (40, 40) and the control at (50, 100) on the screen, the read
    // starts at (10, 60).
    XTranslateCoordinates(d, topX, DefaultRootWindow(d), 0, 0, &topLeft, &topTop, &child);
    const wxPoint at = window->GetScreenPosition();
    const wxSize size = window->GetSize();
    wxImage out;
    XImage* image = XGetImage(d, topX, at.x - topLeft, at.y - topTop, size.x, size.y, AllPlanes, ZPixmap);
    if (image) {
        out.Create(size.x, size.y, false);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                // The shifts expect eight bits per channel with red highest: pixel 0x336699
                // becomes 51, 102, 153.
                out.SetRGB(x, y, (p & image->red_mask) >> 16, (p & image->green_mask) >> 8, p & image->blue_mask);
            }
        XDestroyImage(image);
    }
    XCloseDisplay(d);
    return out;
}

bool korScreenshotWindow(wxWindow* window, const std::string& path) {
    const wxImage out = korGrabWindow(window);
    if (!out.IsOk()) return false;
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    return out.SaveFile(wxString::FromUTF8(path.c_str()), wxBITMAP_TYPE_PNG);
}

void korGuiAppFixture::SetUp() {
    // Lets deletions left by an earlier test finish first, so they do not raise the starting
    // count.
    korGuiRunUntilIdle();
    windowsAtStart = korCountWindows();
    frame = new wxFrame(nullptr, wxID_ANY, "control test", wxPoint(40, 40), wxSize(420, 300));
    frame->Show();
    korGuiRunUntilIdle();
}

void korGuiAppFixture::TearDown() {
    korControl::closeTipWindow();
    // Destroy only schedules the deletion of a top-level window; the idle run below carries it out
    // before the count is compared.
    if (frame) frame->Destroy();
    frame = nullptr;
    korGuiRunUntilIdle();
    EXPECT_EQ(korCountWindows(), windowsAtStart) << "windows of the test left behind";
}
