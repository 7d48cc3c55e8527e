#include "primitives/korPopupMenu/korPopupMenu.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/eventfilter.h>
#include <wx/weakref.h>

#include "primitives/korControl/korControl.h"
#include "primitives/sessionlog/korLog.h"

namespace {
std::vector<korPopupMenu*>& openRoots() {
    static std::vector<korPopupMenu*> roots;
    return roots;
}
}  // namespace

// A button pressed on any window outside the chain closes it: GTK popups
// take no focus, so no focus loss would tell. For the same reason the keys
// the menu uses are taken here, from whichever window has the focus (the
// char hook comes first; a dialog would otherwise close on Escape).
class korPopupMenu::ClickFilter : public wxEventFilter {
public:
    explicit ClickFilter(korPopupMenu* rootPopup) : m_pRoot(rootPopup) {}
    int FilterEvent(wxEvent& event) override {
        const wxEventType t = event.GetEventType();
        if (t == wxEVT_CHAR_HOOK || t == wxEVT_KEY_DOWN)
            return m_pRoot->handleKey(static_cast<wxKeyEvent&>(event).GetKeyCode()) ? Event_Processed : Event_Skip;
        if (t == wxEVT_LEFT_DOWN || t == wxEVT_RIGHT_DOWN || t == wxEVT_MIDDLE_DOWN || t == wxEVT_LEFT_DCLICK ||
            t == wxEVT_RIGHT_DCLICK) {
            auto* window = wxDynamicCast(event.GetEventObject(), wxWindow);
            if (!window || !m_pRoot->inChain(window)) m_pRoot->closeAll();
        }
        return Event_Skip;
    }

private:
    korPopupMenu* m_pRoot;
};

wxIMPLEMENT_DYNAMIC_CLASS(korPopupMenu, wxPopupWindow);

wxBEGIN_EVENT_TABLE(korPopupMenu, wxPopupWindow)
    EVT_MOTION(korPopupMenu::OnMotion)
    EVT_LEFT_UP(korPopupMenu::OnButtonUp)
    EVT_RIGHT_UP(korPopupMenu::OnButtonUp)
    EVT_CLOSE(korPopupMenu::OnClose)
    EVT_TIMER(korPopupMenu::kTimerId, korPopupMenu::OnTimer)
    EVT_PAINT(korPopupMenu::OnPaint)
    EVT_ERASE_BACKGROUND(korPopupMenu::OnEraseBackground)
    EVT_RIGHT_DOWN(korPopupMenu::OnButtonDown)
    EVT_LEFT_DOWN(korPopupMenu::OnButtonDown)
    EVT_KILL_FOCUS(korPopupMenu::OnKillFocus)
    EVT_ACTIVATE(korPopupMenu::OnActivate)
wxEND_EVENT_TABLE()

void korPopupMenu::showPopupMenu(wxWindow* owner, wxMenu* menu) {
    if (!menu) return;
    auto* popup = new korPopupMenu;
    if (!popup->setup(owner, owner, nullptr, menu)) {
        delete menu;
        delete popup;
    }
}

korPopupMenu::korPopupMenu() { KOR_LOG_SCOPE("korPopupMenu::korPopupMenu"); }

korPopupMenu::~korPopupMenu() {
    KOR_LOG_SCOPE("korPopupMenu::~korPopupMenu");
    timer.Stop();
    if (m_pFilter) {
        wxEvtHandler::RemoveFilter(m_pFilter);
        delete m_pFilter;
        m_pFilter = nullptr;
    }
    auto& roots = openRoots();
    roots.erase(std::remove(roots.begin(), roots.end(), this), roots.end());
    // The root owns the menu; a submenu popup's menu belongs to it.
    if (root == this) delete menu;
    menu = nullptr;
}

korPopupMenu* korPopupMenu::openRoot() { return openRoots().empty() ? nullptr : openRoots().back(); }

wxString korPopupMenu::rowLabel(const wxMenuItem* item) {
    if (!item) return wxString();
    // The toolkit drops mnemonic markers and everything from the tab on.
    return item->GetItemLabelText();
}

int32_t korPopupMenu::rowHeight(const wxMenuItem* item) {
    if (!item) return 0;
    switch (item->GetKind()) {
        case wxITEM_SEPARATOR:
            return kSeparatorHeight;
        case wxITEM_NORMAL:
        case wxITEM_CHECK:
            return kRowHeight;
        default:
            return 0;
    }
}

bool korPopupMenu::setup(wxWindow* parent, wxWindow* ownerWindow, korPopupMenu* rootPopup, wxMenu* m) {
    if (!m || !Create(parent, wxBORDER_NONE)) return false;
    menu = m;
    owner = ownerWindow;
    root = rootPopup ? rootPopup : this;
    pressedIndex = mouseX = mouseY = openIndex = -1;
    child = nullptr;

    // Measure.
    korBitmap scratch(1, 1);
    scratch.fontHeight = kFontHeight;
    scratch.fontBold = false;
    const wxMenuItemList& items = menu->GetMenuItems();
    int32_t widest = 0, height = 0;
    bool anySubmenu = false, anyCheck = false;
    for (const wxMenuItem* item : items) {
        int32_t w = 0;
        scratch.getTextExtent(rowLabel(item), w, nullptr);
        widest = std::max(widest, w);
        height += rowHeight(item);
        if (item->GetSubMenu()) anySubmenu = true;
        if (item->GetKind() == wxITEM_CHECK) anyCheck = true;
    }
    int32_t gw = 0, gh = 0;
    scratch.getTextExtent(">", gw, &gh);
    if (anySubmenu) widest += gw;
    // The tick column keeps the labels of a menu with check entries aligned.
    const int32_t column = anyCheck ? kCheckColumn : 0;
    widest += column;
    const int32_t W = widest + 12;
    const int32_t H = std::max<int32_t>(height, 1);

    // Render both pictures once; hover only copies rectangles from them.
    normalBitmap = std::make_shared<korBitmap>(W, H);
    normalBitmap->fillRectBlended(kFaceColour, 0, 0, 10000, 10000, 1.0f);
    normalBitmap->fontHeight = kFontHeight;
    normalBitmap->fontBold = false;
    normalBitmap->textColour = kTextColour;
    normalBitmap->drawBorder(kBorderColour);
    highlightBitmap = std::make_shared<korBitmap>(W, H);
    highlightBitmap->fillRectBlended(kHighlightColour, 0, 0, 10000, 10000, 1.0f);
    highlightBitmap->fontHeight = kFontHeight;
    highlightBitmap->fontBold = false;
    highlightBitmap->textColour = kHighlightTextColour;
    itemRects.clear();
    int32_t y = 0;
    for (const wxMenuItem* item : items) {
        const int32_t h = rowHeight(item);
        if (h > 0) {  // a radio item has no row, so its label is not drawn either
            const wxString label = rowLabel(item);
            const bool enabled = item->IsEnabled();
            const bool ticked = item->GetKind() == wxITEM_CHECK && item->IsChecked();
            for (korBitmap* b : {normalBitmap.get(), highlightBitmap.get()}) {
                // A disabled row is never lit: its grey is the face's.
                const wxColour ink = b->textColour;
                if (!enabled) b->textColour = kDisabledTextColour;
                b->drawText(label, 6 + column, y + 6, 1.0f);
                if (item->GetSubMenu()) b->drawText(">", widest - gw, y + h / 2 - gh / 2, 1.0f);
                if (item->IsSeparator()) b->drawBevel(wxRect(3, y + h - 1, W - 5, 2), wxColour(128, 128, 128), true);
                if (ticked) {
                    // A two-pixel tick in the text colour, centred in the column.
                    const float cy = static_cast<float>(y + h / 2);
                    for (const float dy : {0.0f, 1.0f}) {
                        b->drawAntialiasedLine(6.0f, cy + dy, 9.5f, cy + 3.5f + dy, b->textColour, 1.0f);
                        b->drawAntialiasedLine(9.5f, cy + 3.5f + dy, 15.0f, cy - 4.0f + dy, b->textColour, 1.0f);
                    }
                }
                b->textColour = ink;
            }
        }
        itemRects.emplace_back(0, y, W, h);
        y += h;
    }
    m_normal = normalBitmap->toWxBitmap();
    m_highlight = highlightBitmap->toWxBitmap();

    // At the pointer; a submenu flush against its parent's right edge.
    wxPoint p = korInputState().mousePosition();
    if (parent != owner && parent) p.x = parent->GetScreenPosition().x + parent->GetSize().x;
    SetSize(p.x - 2, p.y - 6, W, H);

    if (root == this) {
        openRoots().push_back(this);
        m_pFilter = new ClickFilter(this);
        wxEvtHandler::AddFilter(m_pFilter);
        timer.SetOwner(this, kTimerId);
        timer.Start(500);
    }
    // GTK popups take no keyboard focus: the chain closes by the timer and
    // by clicks elsewhere.
    Show();
    return true;
}

bool korPopupMenu::inChain(const wxWindow* window) const {
    for (const korPopupMenu* p = root; p; p = p->child)
        if (p == window) return true;
    return false;
}

int korPopupMenu::itemAt(int32_t x, int32_t y) const {
    for (size_t i = 0; i < itemRects.size(); ++i)
        if (itemRects[i].height > 2 && itemRects[i].Contains(x, y)) return static_cast<int>(i);
    return -1;
}

bool korPopupMenu::isSelectable(int index) const {
    if (!menu || index < 0 || index >= static_cast<int>(itemRects.size()) ||
        index >= static_cast<int>(menu->GetMenuItemCount()))
        return false;
    if (itemRects[static_cast<size_t>(index)].height <= 2) return false;
    const wxMenuItem* item = menu->FindItemByPosition(static_cast<size_t>(index));
    return item && !item->IsSeparator() && item->IsEnabled();
}

int korPopupMenu::hotIndex() const {
    const int at = itemAt(mouseX, mouseY);
    return isSelectable(at) ? at : -1;
}

void korPopupMenu::setHot(int index) {
    if (index < 0 || index >= static_cast<int>(itemRects.size())) return;
    const wxRect& r = itemRects[static_cast<size_t>(index)];
    mouseX = r.x + r.width / 2;
    mouseY = r.y + r.height / 2;
    // Moving off the entry whose submenu is open closes that submenu.
    if (child && openIndex != index) openSubmenu(-1);
    Refresh(false);
}

int korPopupMenu::nextSelectable(int from, int step) const {
    const int n = static_cast<int>(itemRects.size());
    if (n == 0) return -1;
    int i = from < 0 ? (step > 0 ? -1 : n) : from;
    for (int k = 0; k < n; ++k) {
        i = ((i + step) % n + n) % n;
        if (isSelectable(i)) return i;
    }
    return -1;
}

bool korPopupMenu::choose(int index) {
    if (!isSelectable(index)) return false;
    wxMenuItem* item = menu->FindItemByPosition(static_cast<size_t>(index));
    if (!item || item->GetSubMenu()) return false;  // an entry that opens a submenu is not a choice
    if (owner) {
        wxCommandEvent chosen(wxEVT_MENU, item->GetId());
        owner->GetEventHandler()->AddPendingEvent(chosen);
    }
    closeAll();
    return true;
}

// The keys act in the innermost popup that has a highlighted row (the root
// when none has).
bool korPopupMenu::handleKey(int keyCode) {
    korPopupMenu* active = root ? root : this;
    for (korPopupMenu* p = active->child; p; p = p->child)
        if (p->hotIndex() >= 0) active = p;
    auto enter = [active] {
        const int at = active->hotIndex();
        if (at < 0 || !active->menu) return;
        const wxMenuItem* item = active->menu->FindItemByPosition(static_cast<size_t>(at));
        if (!item || !item->GetSubMenu()) return;
        active->openSubmenu(at);
        if (active->child) active->child->setHot(active->child->nextSelectable(-1, 1));
    };
    switch (keyCode) {
        case WXK_DOWN:
        case WXK_NUMPAD_DOWN:
            active->setHot(active->nextSelectable(active->hotIndex(), 1));
            return true;
        case WXK_UP:
        case WXK_NUMPAD_UP:
            active->setHot(active->nextSelectable(active->hotIndex(), -1));
            return true;
        case WXK_RIGHT:
        case WXK_NUMPAD_RIGHT:
            enter();
            return true;
        case WXK_LEFT:
        case WXK_NUMPAD_LEFT:
            for (korPopupMenu* p = active->root; p; p = p->child)
                if (p->child == active) {
                    p->openSubmenu(-1);
                    break;
                }
            return true;
        case WXK_RETURN:
        case WXK_NUMPAD_ENTER:
        case WXK_SPACE:
            if (!active->choose(active->hotIndex())) enter();
            return true;
        case WXK_ESCAPE:
            closeAll();
            return true;
        default:
            return false;
    }
}

void korPopupMenu::closeAll() {
    korPopupMenu* top = root ? root : this;
    wxWeakRef<korPopupMenu> weak(top);
    if (wxTheApp)
        wxTheApp->CallAfter([weak] {
            if (weak) weak->closeNow();
        });
    else
        top->closeNow();
}

void korPopupMenu::closeNow() {
    KOR_LOG_SCOPE("korPopupMenu::OnClose");
    (root ? root : this)->destroyChain();
}

// Children first; runs only outside the chain's own handlers.
void korPopupMenu::destroyChain() {
    if (child) {
        korPopupMenu* c = child;
        child = nullptr;
        openIndex = -1;
        c->destroyChain();
    }
    Hide();
    Destroy();
}

bool korPopupMenu::isPointerInside() {
    const wxPoint p = korInputState().mousePosition();
    for (korPopupMenu* pm = root; pm; pm = pm->child) {
        const wxRect r(pm->ClientToScreen(wxPoint(0, 0)), pm->GetSize());
        if (r.Contains(p)) return true;
    }
    return false;
}

void korPopupMenu::openSubmenu(int index) {
    if (index == openIndex) return;
    if (child) {
        korPopupMenu* c = child;
        child = nullptr;
        c->destroyChain();
    }
    openIndex = -1;
    if (!menu || index < 0 || index >= static_cast<int>(menu->GetMenuItemCount())) return;
    wxMenuItem* item = menu->FindItemByPosition(static_cast<size_t>(index));
    if (!item || !item->GetSubMenu() || !item->IsEnabled()) return;
    openIndex = index;
    child = new korPopupMenu;
    if (!child->setup(this, owner, root, item->GetSubMenu())) {
        delete child;
        child = nullptr;
        openIndex = -1;
    }
}

void korPopupMenu::OnMotion(wxMouseEvent& event) {
    mouseX = event.GetX();
    mouseY = event.GetY();
    const int at = itemAt(mouseX, mouseY);
    if (at >= 0) openSubmenu(at);
    Refresh(false);
}

// A press and its release use the button events' own positions (the same as
// the last motion's, and right when the pointer has not moved since the
// popup opened under it).
void korPopupMenu::OnButtonDown(wxMouseEvent& event) {
    mouseX = event.GetX();
    mouseY = event.GetY();
    pressedIndex = itemAt(mouseX, mouseY);
}

void korPopupMenu::OnButtonUp(wxMouseEvent& event) {
    mouseX = event.GetX();
    mouseY = event.GetY();
    const int at = itemAt(mouseX, mouseY);
    // A release on a disabled entry sends nothing and keeps the menu open.
    if (at >= 0 && at == pressedIndex) choose(at);
}

void korPopupMenu::OnClose(wxCloseEvent&) {
    KOR_LOG_SCOPE("korPopupMenu::OnClose");
    Hide();
    closeAll();
}

void korPopupMenu::OnTimer(wxTimerEvent&) {
    KOR_LOG_SCOPE("korPopupMenu::OnTimer");
    if (!isPointerInside()) closeAll();
}

void korPopupMenu::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!m_normal.IsOk() || !m_highlight.IsOk()) return;
    dc.DrawBitmap(m_normal, 0, 0, false);
    wxMemoryDC source;
    source.SelectObjectAsSource(m_highlight);
    // Only an entry that can be chosen lights up.
    if (const int hot = hotIndex(); hot >= 0) {
        const wxRect& r = itemRects[static_cast<size_t>(hot)];
        dc.Blit(r.x + 2, r.y + 2, r.width - 4, r.height - 4, &source, r.x + 2, r.y + 2);
    }
    source.SelectObject(wxNullBitmap);
}

// Focus moving between popups of the chain (a submenu being set up) is not
// a reason to close.
void korPopupMenu::OnKillFocus(wxFocusEvent& event) {
    wxWindow* to = event.GetWindow();
    if (to && inChain(to)) return;
    closeAll();
}
