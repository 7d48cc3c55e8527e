// A player's hand on the editor, through the X server: pointer moves, wheel
// turns, drags and clicks sent with the XTEST extension on a connection of
// its own, aimed at the controls that the real skin's resource file places
// on the faces of the chain the caller names. The editor runs in another
// process or behind a plug-in's own connection; the hand sees it only as
// the server does. Dialogs and menus the gestures open get clicks inside
// them and are then closed as a window manager closes a window
// (WM_DELETE_WINDOW), so a modal loop never holds the program for long.
#pragma once
#include <X11/Xlib.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

struct korXRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// One panel of the skin: its height and its controls' rectangles.
struct korSkinPanelLayout {
    int height = 64;
    std::vector<korXRect> values;   // knobs and sliders
    std::vector<korXRect> buttons;  // push buttons
};

// The panels of a resource file, by name.
std::map<std::string, korSkinPanelLayout> korReadSkinLayouts(const std::string& xrcFile);
// The resource panel of a module's face ("IDS_<MODULE>_GUI").
std::string korFacePanelName(const std::string& module);

// Top-level windows of a program on the screen (its dialogs, boxes and
// popup menus), topmost last: windows of the given class, and the
// override-redirect ones (menus, tips), except `skip`.
struct korXTopWindow {
    Window id = 0;
    korXRect r;
    bool popup = false;
};
std::vector<korXTopWindow> korProgramTopWindows(Display* d, const std::string& wmClass, Window skip);
// Asks the window to close, as a window manager's close box does.
void korCloseLikeAWindowManager(Display* d, Window w);

class korXHand {
public:
    enum class Gesture { wheelAndDrag, clicks, drags };

    // editor: where the editor lies on the screen; wmClass: the class of the
    // program's dialogs.
    korXHand(korXRect editor, std::string wmClass, Window skip, uint32_t seed);
    ~korXHand();
    korXHand(const korXHand&) = delete;
    korXHand& operator=(const korXHand&) = delete;

    // False without the XTEST extension or without the skin's layouts.
    bool ok() const { return m_ok && !m_layouts.empty(); }
    // The chain whose faces the hand aims at, top to bottom.
    void setChain(const std::vector<std::string>& chain);
    // One gesture (a few tens of ms); whatever the last ones opened is
    // handled first.
    void act(Gesture gesture);
    // Clicks once at a point of the editor, the button held holdMs.
    void clickAt(int x, int y, unsigned button = 1, int holdMs = 15);
    // Rests the pointer where the server starts it, in the screen's centre
    // (the next test on the display finds it there, as on a fresh one).
    void park();
    // Closes every dialog of the program that is open; true when one was.
    bool closeDialogs();

    int64_t gestures() const { return m_gestures; }
    int64_t dialogClicks() const { return m_dialogClicks; }
    int64_t dialogsClosed() const { return m_closed; }
    Display* display() const { return m_display; }

    // The chain header's height above the faces and the rack's width.
    static constexpr int kHeaderHeight = 96;
    static constexpr int kRackWidth = 750;

private:
    int pick(int a, int b);
    void pause(int ms);
    void move(int x, int y);
    void click(unsigned button, int holdMs = 15);
    void drag(int x, int y, int dy);
    korXRect pickControl(bool withButtons);
    bool handleOpenWindows();

    Display* m_display = nullptr;
    korXRect m_editor;
    std::string m_class;
    Window m_skip;
    std::mt19937 m_rng;
    bool m_ok = false;
    std::map<std::string, korSkinPanelLayout> m_layouts;
    std::mutex m_lock;
    std::vector<std::string> m_chain;
    Window m_openWindow = 0;
    int m_openFor = 0;
    int64_t m_gestures = 0, m_closed = 0, m_dialogClicks = 0;
};
