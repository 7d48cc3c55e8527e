// korPopupMenu: the items of an ordinary wxMenu in a borderless popup drawn
// into two korBitmap pictures (normal and highlighted) in the system's menu
// colours with the skin's bitmap font. Submenus open as further popups to
// the right. A choice reaches the owner as a queued wxEVT_MENU with the
// item's id, as from a native menu.
//
// Disabled entries are drawn dimmed and are never highlighted, opened or
// chosen; checked entries show a tick in a column kept at the left of every
// menu with a check entry. The arrow keys move over the entries that can be
// chosen (skipping separators and disabled ones), Right and Left open and
// leave a submenu, Return or Space chooses, Escape closes: GTK popups take
// no focus, so the keys reach the chain through an event filter while it is
// open.
//
// The chain closes when an item is chosen, when the root's 500 ms timer
// finds the pointer outside every popup of the chain, when a mouse button
// goes down on any other window, or when the focus moves to a window outside
// the chain (GTK popups take no focus themselves). Closing is always posted
// and runs after the current event, so no popup is deleted inside its own
// handlers.
//
// Rows: separators 2 pixels, normal and check items 26, radio items none
// (skins use check items).
#pragma once
#include <cstdint>
#include <vector>

#include <wx/event.h>
#include <wx/menu.h>
#include <wx/popupwin.h>
#include <wx/timer.h>

#include "primitives/korBitmap/korBitmap.h"

class korPopupMenu : public wxPopupWindow {
public:
    static constexpr int kTimerId = 501;
    static constexpr int32_t kRowHeight = 26;
    static constexpr int32_t kSeparatorHeight = 2;
    static constexpr int32_t kFontHeight = 14;
    // The tick column of a menu with check entries.
    static constexpr int32_t kCheckColumn = 18;
    // The menu's own colours, the rack's: a host's theme may pair light
    // menu text with a light menu (the toolkit's system colours), so none
    // of them is taken from it. Enabled labels stand out from the face by
    // more than 12:1, disabled ones are a plain grey of about 3.5:1 (still
    // read, plainly not the same); the lit row is amber with dark text.
    static inline const wxColour kFaceColour{30, 32, 36};
    static inline const wxColour kTextColour{250, 248, 242};
    static inline const wxColour kDisabledTextColour{138, 137, 134};
    static inline const wxColour kHighlightColour{214, 160, 72};
    static inline const wxColour kHighlightTextColour{20, 20, 20};
    static inline const wxColour kBorderColour{98, 101, 106};

    // Opens a new chain for the owner; the chain takes over the menu (made
    // on the heap) and deletes it.
    static void showPopupMenu(wxWindow* owner, wxMenu* menu);

    korPopupMenu();
    ~korPopupMenu() override;

    // Creates the window on parent, lays out and renders the rows, places it
    // at the pointer (a submenu flush right of its parent) and shows it.
    bool setup(wxWindow* parent, wxWindow* owner, korPopupMenu* root, wxMenu* menu);
    // Closes the whole chain after the current event.
    void closeAll();
    // Whether the pointer lies over any popup of this popup's chain.
    bool isPointerInside();
    void openSubmenu(int index);

    // The row text of an item: mnemonic markers and accelerator removed.
    static wxString rowLabel(const wxMenuItem* item);
    // The row height of an item's kind.
    static int32_t rowHeight(const wxMenuItem* item);
    // The root of the newest chain still open, or null.
    static korPopupMenu* openRoot();
    // Whether the window is a popup of this popup's chain.
    bool inChain(const wxWindow* window) const;
    // Whether row index is an entry that can be highlighted and chosen:
    // it has a row, is no separator and is enabled.
    bool isSelectable(int index) const;
    // The row that is highlighted (under the pointer, or moved to by the
    // keys), -1 when none.
    int hotIndex() const;
    // A key pressed while the chain is open, handled by its innermost popup;
    // false for keys the menu does not use.
    bool handleKey(int keyCode);

    wxMenu* menu = nullptr;
    std::vector<wxRect> itemRects;
    wxTimer timer;
    korBitmapPtr normalBitmap;
    korBitmapPtr highlightBitmap;
    wxWindow* owner = nullptr;
    int32_t mouseX = -1, mouseY = -1;
    korPopupMenu* child = nullptr;
    int openIndex = -1;
    korPopupMenu* root = nullptr;
    int pressedIndex = -1;

private:
    int itemAt(int32_t x, int32_t y) const;
    // Makes row index the highlighted one (the keys' way of pointing).
    void setHot(int index);
    // The next selectable row from `from` in direction step, wrapping; -1
    // when the menu has none.
    int nextSelectable(int from, int step) const;
    // Chooses row index: queues its command on the owner and closes the
    // chain. A disabled entry, a separator or an entry with a submenu is no
    // choice (false).
    bool choose(int index);
    void closeNow();
    void destroyChain();

    void OnMotion(wxMouseEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnButtonDown(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnKillFocus(wxFocusEvent& event);
    void OnActivate(wxActivateEvent&) {}

    wxBitmap m_normal, m_highlight;  // the pictures as painted
    class ClickFilter;
    ClickFilter* m_pFilter = nullptr;

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korPopupMenu);
    wxDECLARE_EVENT_TABLE();
};
