/*
 * Works a program's editor with real pointer input, sent through the XTest extension at places
 * drawn from a seeded generator. The skin's resource file supplies the rectangles of the controls,
 * and the current module chain says how the panels are stacked, so a gesture can be aimed at a
 * control. Each turn first deals with a window that is open beside the editor and makes a gesture
 * only when there is none. Positions are relative to the editor's origin until the pointer is
 * moved.
 */
#include "kit/display/korXHand.h"

#include "kit/display/korXWindows.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

namespace {

// Windows come and go under the hand: a query of one just gone is no fault.
int ignoreXErrors(Display*, XErrorEvent*) { return 0; }

bool isValueClass(const std::string& c) {
    return c == "korKnob" || c == "korSlider" || c == "korFilmStripControl" || c == "korFilmStripControl2";
}
bool isButtonClass(const std::string& c) { return c == "korPushButton" || c == "korPerspectiveButton"; }

}  // namespace

// Scans line by line and is no XML parser: the class and the name of a panel must stand on one
// line, and a control's pos must come before its size. A pos of 10,20 followed by a size of 24,80
// is stored as {10, 20, 24, 80}. A size without a pos since the last object or stored control is
// ignored, and a file that cannot be opened gives an empty map.
std::map<std::string, korSkinPanelLayout> korReadSkinLayouts(const std::string& xrcFile) {
    std::ifstream in(xrcFile);
    std::map<std::string, korSkinPanelLayout> out;
    std::string line, panel, cls;
    korXRect pending;
    bool havePos = false;
    auto pair = [](const std::string& l, const char* tag, int& a, int& b) {
        const std::string open = std::string("<") + tag + ">";
        const size_t at = l.find(open);
        return at != std::string::npos && std::sscanf(l.c_str() + at + open.size(), "%d,%d", &a, &b) == 2;
    };
    while (std::getline(in, line)) {
        const size_t obj = line.find("<object class=\"");
        if (obj != std::string::npos) {
            const size_t start = obj + 15;
            cls = line.substr(start, line.find('"', start) - start);
            havePos = false;
            if (cls == "wxPanel") {
                const size_t n = line.find("name=\"");
                panel = n == std::string::npos ? std::string() : line.substr(n + 6, line.find('"', n + 6) - n - 6);
                // Makes the entry even when the panel has no controls, so that a lookup still
                // finds its layout.
                out[panel];
            }
            continue;
        }
        int a = 0, b = 0;
        if (panel.empty()) continue;
        if (pair(line, "pos", a, b)) {
            pending.x = a;
            pending.y = b;
            havePos = true;
        } else if (pair(line, "size", a, b)) {
            if (cls == "wxPanel") {
                out[panel].height = b;
            } else if (havePos) {
                pending.w = a;
                pending.h = b;
                if (isValueClass(cls)) out[panel].values.push_back(pending);
                if (isButtonClass(cls)) out[panel].buttons.push_back(pending);
                havePos = false;
            }
        }
    }
    return out;
}

// "Reverb" becomes "IDS_REVERB_GUI", the key the layouts are stored under. The cast to unsigned
// char is needed because toupper is undefined for negative values.
std::string korFacePanelName(const std::string& module) {
    std::string p = "IDS_";
    for (char c : module) p += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return p + "_GUI";
}

std::vector<korXTopWindow> korProgramTopWindows(Display* d, const std::string& wmClass, Window skip) {
    std::vector<korXTopWindow> out;
    for (Window w : korXChildrenOf(d, DefaultRootWindow(d))) {
        if (w == skip) continue;
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable || a.width < 30 || a.height < 16) continue;
        XClassHint hint{};
        bool ours = false;
        if (XGetClassHint(d, w, &hint)) {
            ours = hint.res_class && wmClass == hint.res_class;
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
        // An override-redirect window, such as a menu or a tip, passes whatever its class; any
        // other window must carry wmClass.
        if (!ours && !a.override_redirect) continue;
        out.push_back({w, {a.x, a.y, a.width, a.height}, a.override_redirect != 0});
    }
    return out;
}

// This asks and does not force: the program receives the message and decides itself whether the
// window goes, so a caller has to look again later.
void korCloseLikeAWindowManager(Display* d, Window w) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// ---------------------------------------------------------------- the hand

korXHand::korXHand(korXRect editor, std::string wmClass, Window skip, uint32_t seed)
    : m_editor(editor), m_class(std::move(wmClass)), m_skip(skip), m_rng(seed) {
    m_display = XOpenDisplay(nullptr);
    // The handler applies to the whole process, not just this connection. Xlib's default one would
    // end the program when a window vanishes between being listed and being queried.
    if (m_display) XSetErrorHandler(ignoreXErrors);
    int ev = 0, er = 0, major = 0, minor = 0;
    // Without a display or XTest m_ok stays false, and park, clickAt and act do nothing.
    m_ok = m_display && XTestQueryExtension(m_display, &ev, &er, &major, &minor);
    if (const char* install = std::getenv("KESTRUNE_INSTALL_DIR"))
        m_layouts = korReadSkinLayouts(std::string(install) + "/skins/KestruneOrdo.xrc");
}

korXHand::~korXHand() {
    if (!m_display) return;
    // Lets go of the buttons the hand may have pressed, so none stays down on the server after it
    // is gone.
    for (unsigned b = 1; b <= 3; ++b) XTestFakeButtonEvent(m_display, b, False, CurrentTime);
    XFlush(m_display);
    XCloseDisplay(m_display);
}

void korXHand::setChain(const std::vector<std::string>& chain) {
    // The chain may be replaced while another thread is making gestures; pickControl copies it
    // under the same lock.
    std::lock_guard<std::mutex> g(m_lock);
    m_chain = chain;
}

// Both ends are included. When b is below a, as for a very small window, the result is a, since
// the distribution requires an ordered range.
int korXHand::pick(int a, int b) { return std::uniform_int_distribution<int>(a, std::max(a, b))(m_rng); }

void korXHand::pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void korXHand::move(int x, int y) {
    XTestFakeMotionEvent(m_display, DefaultScreen(m_display), m_editor.x + x, m_editor.y + y, CurrentTime);
    // Without the flush the request could sit in Xlib's buffer during the pause, and the program
    // would see no separate steps.
    XFlush(m_display);
    pause(8);
}

void korXHand::click(unsigned button, int holdMs) {
    XTestFakeButtonEvent(m_display, button, True, CurrentTime);
    XFlush(m_display);
    pause(holdMs);
    XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    XFlush(m_display);
    pause(15);
}

void korXHand::drag(int x, int y, int dy) {
    move(x, y);
    XTestFakeButtonEvent(m_display, 1, True, CurrentTime);
    XFlush(m_display);
    pause(15);
    const int steps = pick(4, 12);
    // The sideways jitter imitates a hand, while the last step always ends at y + dy. With dy =
    // -90 and 4 steps the offsets are -22, -45, -67 and -90.
    for (int s = 1; s <= steps; ++s) move(x + pick(-2, 2), y + dy * s / steps);
    XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
    XFlush(m_display);
    pause(10);
}

void korXHand::park() {
    if (!m_ok) return;
    const int screen = DefaultScreen(m_display);
    XTestFakeMotionEvent(m_display, screen, DisplayWidth(m_display, screen) / 2, DisplayHeight(m_display, screen) / 2,
                         CurrentTime);
    // Waits until the server has handled the motion, so the pointer has left its old place when
    // this returns.
    XSync(m_display, False);
}

void korXHand::clickAt(int x, int y, unsigned button, int holdMs) {
    if (!m_ok) return;
    move(x, y);
    click(button, holdMs);
}

// Stacks the panels of the chain below the header to turn panel coordinates into editor
// coordinates. If the first panel is 100 high, a control at y 20 of the second lies at
// kHeaderHeight + 120. A module without a layout counts as 64 high.
korXRect korXHand::pickControl(bool withButtons) {
    std::vector<std::string> chain;
    {
        std::lock_guard<std::mutex> g(m_lock);
        chain = m_chain;
    }
    const korXRect anywhere{0, kHeaderHeight, kRackWidth, std::max(1, m_editor.h - kHeaderHeight)};
    int y = kHeaderHeight;
    std::vector<korXRect> candidates;
    for (const std::string& module : chain) {
        if (y >= m_editor.h) break;
        auto it = m_layouts.find(korFacePanelName(module));
        const korSkinPanelLayout* layout = it == m_layouts.end() ? nullptr : &it->second;
        if (layout) {
            for (const korXRect& r : layout->values) candidates.push_back({r.x, y + r.y, r.w, r.h});
            if (withButtons)
                for (const korXRect& r : layout->buttons) candidates.push_back({r.x, y + r.y, r.w, r.h});
        }
        if (withButtons)
            for (int b = 0; b < 6; ++b)  // the standard button group
                candidates.push_back({674 + 18 * (b / 3), y + 5 + 18 * (b % 3), 16, 16});
        y += layout ? layout->height : 64;
    }
    // About one gesture in ten ignores the controls and may land anywhere in the rack below the
    // header.
    if (candidates.empty() || pick(0, 9) == 0) return anywhere;
    korXRect r = candidates[static_cast<size_t>(pick(0, static_cast<int>(candidates.size()) - 1))];
    // Cuts off what hangs below the editor: a control at y 590, 40 high, in an editor 600 high
    // keeps 10. One that starts below the edge falls back to the whole area.
    r.h = std::min(r.h, m_editor.h - r.y);
    return r.h > 0 ? r : anywhere;
}

// Returns true when a window took the turn. m_openFor counts the turns in a row that the same
// window was met: a popup is clicked each time and from the fourth turn also gets a click outside,
// while a dialog gets four random clicks and is then asked to close on every further turn.
bool korXHand::handleOpenWindows() {
    const std::vector<korXTopWindow> open = korProgramTopWindows(m_display, m_class, m_skip);
    if (open.empty()) {
        m_openFor = 0;
        return false;
    }
    const korXTopWindow top = open.back();
    if (top.id != m_openWindow) {
        m_openWindow = top.id;
        m_openFor = 0;
    }
    ++m_openFor;
    // In screen coordinates: the editor's origin taken off again.
    const int ox = top.r.x - m_editor.x, oy = top.r.y - m_editor.y;
    if (top.popup) {
        // A menu row (or a tip, which the next move takes away); then a
        // click outside, which closes a menu.
        move(ox + pick(4, top.r.w - 4), oy + pick(2, top.r.h - 2));
        click(1);
        if (m_openFor > 3) {
            move(m_editor.w / 2, m_editor.h - 2);
            click(1);
        }
        return true;
    }
    if (m_openFor <= 4) {
        move(ox + pick(2, top.r.w - 2), oy + pick(2, top.r.h - 2));
        click(1);
        ++m_dialogClicks;
        pause(40);
    } else {
        korCloseLikeAWindowManager(m_display, top.id);
        ++m_closed;
        pause(60);
    }
    return true;
}

bool korXHand::closeDialogs() {
    // Needs only the connection and not XTest, because closing goes by client message. True means
    // that a dialog was asked to close, not that it has gone.
    if (!m_display) return false;
    bool any = false;
    for (const korXTopWindow& w : korProgramTopWindows(m_display, m_class, m_skip))
        if (!w.popup) {
            korCloseLikeAWindowManager(m_display, w.id);
            any = true;
        }
    return any;
}

void korXHand::act(Gesture gesture) {
    if (!m_ok) return;
    // A turn spent on an open window is not counted in m_gestures.
    if (handleOpenWindows()) return;
    const korXRect target = pickControl(gesture == Gesture::clicks);
    const int x = target.x + pick(0, target.w - 1);
    const int y = target.y + pick(0, target.h - 1);
    ++m_gestures;
    switch (gesture) {
        case Gesture::wheelAndDrag:
            if (pick(0, 1) == 0) {
                move(x, y);
                // X reports the wheel as buttons 4 (up) and 5 (down), so each notch is a press and
                // a release.
                const unsigned button = pick(0, 1) ? 4 : 5;
                for (int i = pick(1, 4); i > 0; --i) click(button);
            } else {
                drag(x, y, pick(-90, 90));
            }
            break;
        case Gesture::drags: drag(x, y, pick(-90, 90)); break;
        case Gesture::clicks:
            // A right press opens the face's menu; a left one presses the
            // control (a tweak, load or save button opens its dialog).
            move(x, y);
            click(pick(0, 2) == 0 ? 3 : 1);
            break;
    }
}
