/*
 * Implements a control that shows one chosen item of a list and lets the user step, open a popup
 * list, pick a file or edit the item's text. A press on the list column arms a flag, and the
 * release opens either the popup or, when a folder is set, the file chooser. The popup works on
 * its own copy of the rows and hands a pick back as an index and a key; the owner resolves them
 * after a queued event and a short timer. Keys are used because the list can be refilled
 * meanwhile.
 */
#include "primitives/korDropDown/korDropDown.h"

#include <algorithm>
#include <cmath>

#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korDropDown/korFileChooser.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {
const char* const kSource = "primitives/korDropDown/korDropDown";

// The initialiser does the work: it registers the XML handler while static objects are set up,
// before any resource is loaded from main code. The flag's value is not read here, hence
// maybe_unused.
[[maybe_unused]] const bool g_registered =
    korRegisterControlXmlHandlerClass<korDropDownXmlHandler>(KOR_XRC_DROP_DOWN);

// Brings a path to one spelling for comparison: "C:/ir/a.wav" and "c:\IR\A.wav" both become
// "C:\IR\A.WAV".
wxString unifiedPath(const wxString& path) {
    wxString p = path.Upper();
    p.Replace("/", "\\");
    return p;
}
}  // namespace

// ---------------------------------------------------------------------------
// Pure helpers

bool korDropDownSamePath(const wxString& a, const wxString& b) {
    return unifiedPath(a).CmpNoCase(unifiedPath(b)) == 0;
}

// Shortens by trial: each pass drops one more character until the candidate, dots included,
// measures no wider than maxWidth. keepBeginning picks the end that survives: three characters
// kept of "Hall.wav" give "Hal..." or "...wav".
wxString korDropDownFitText(const wxString& text, int32_t maxWidth, bool keepBeginning,
                            const std::function<int32_t(const wxString&)>& measure) {
    const size_t L = text.length();
    for (size_t n = L + 1; n-- > 0;) {
        wxString candidate;
        if (n == L)
            candidate = text;
        else if (keepBeginning)
            candidate = text.Left(n) + "...";
        else
            candidate = "..." + text.Right(n);
        if (measure(candidate) <= maxWidth) return candidate;
    }
    // Reached when even the bare dots are too wide, so this result can exceed maxWidth.
    return "...";
}

// Shortens text made of parts from the front, so that the last part is cut after the others. "Room
// | Large | Oak" goes through "Roo... | Large | Oak" to "... | Large | Oak"; then "Large" shrinks
// the same way, and at last "Oak" loses its end. Text that fits comes back unchanged.
wxString korDropDownFitPartsText(const wxString& text, int32_t maxWidth,
                                 const std::function<int32_t(const wxString&)>& measure) {
    static const wxString kJoin = " | ";
    if (measure(text) <= maxWidth) return text;
    std::vector<wxString> parts;
    wxString rest = text;
    // Splits at each joiner. What follows the last joiner is pushed after the loop, so parts holds
    // at least one entry and parts.back() is valid below.
    for (int at = rest.Find(kJoin); at != wxNOT_FOUND; at = rest.Find(kJoin)) {
        parts.push_back(rest.Left(static_cast<size_t>(at)));
        rest = rest.Mid(static_cast<size_t>(at) + kJoin.length());
    }
    parts.push_back(rest);
    const auto joined = [&] {
        wxString t;
        for (size_t i = 0; i < parts.size(); ++i) t += (i ? kJoin : wxString()) + parts[i];
        return t;
    };
    // The leading parts, one after the other, down to "..." each.
    for (size_t p = 0; p + 1 < parts.size(); ++p) {
        const wxString whole = parts[p];
        for (size_t n = whole.length(); n-- > 0;) {
            // Trim() removes the space a cut can leave at the end: "Big Hall" cut to four
            // characters gives "Big..." and not "Big ...".
            parts[p] = whole.Left(n).Trim() + "...";
            if (measure(joined()) <= maxWidth) return joined();
        }
    }
    // Then the name itself, keeping its beginning.
    const wxString name = parts.back();
    for (size_t n = name.length(); n-- > 0;) {
        parts.back() = name.Left(n).Trim() + "...";
        if (measure(joined()) <= maxWidth) return joined();
    }
    // No combination tried above fits; this last resort is returned without being measured against
    // the full width again.
    return "...";
}

// Computes the popup's geometry, with the selected row near the middle of the page where the list
// allows it. With a page of 20 out of 100 rows, selected row 50 gives first row 40, row 95 gives
// 80 (not 85, which would leave blank lines), and no selection (-1) gives 0.
korDropDownPopupLayout korDropDownPopupLayout::of(int32_t rows, int32_t selectedRow) {
    korDropDownPopupLayout l;
    l.rows = std::max(rows, 0);
    l.pageRows = std::min(l.rows, kMaxRows);
    l.paged = l.pageRows != l.rows;
    l.scrollBarWidth = l.paged ? kBarWidth : 0;
    l.height = l.pageRows * kRowHeight + 2 * kMargin;
    l.firstRow = std::min(std::max(0, selectedRow - l.pageRows / 2), l.rows - l.pageRows);
    return l;
}

// Keeps the page filled: the greatest first row is rows - pageRows, which is 0 when the list fits
// on one page. of() never makes pageRows larger than rows, so the upper limit is not negative.
int32_t korDropDownPopupLayout::clampFirstRow(int32_t first) const {
    return std::min(std::max(first, 0), rows - pageRows);
}

// Scales list rows to pixels of the track. With 40 rows, a page of 20 and a track of 320 pixels,
// first row 10 gives top 80 and length 160. The divisor is at least 1 so an empty list does not
// divide by zero, and the last line keeps the thumb's end inside the track.
void korDropDownPopupLayout::thumb(int32_t first, int32_t& top, int32_t& length) const {
    const float T = float(pageRows * kRowHeight), n = float(std::max(rows, 1));
    top = static_cast<int32_t>(float(first) / n * T);
    length = static_cast<int32_t>(float(pageRows) / n * T);
    if (top + length > int32_t(T)) top = int32_t(T) - length;
}

// Returns indexes into items and leaves the items themselves in place. The stable sort keeps list
// order among equal ids: ids 7, 3, 7 give the order 1, 0, 2.
std::vector<int32_t> korDropDownRowOrder(const std::vector<korDropDownItem>& items, bool byId) {
    std::vector<int32_t> order(items.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
    if (byId && order.size() >= 2)
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return items[a].id < items[b].id; });
    return order;
}

// ---------------------------------------------------------------------------
// The list model

int32_t korDropDownModel::appendItem(const wxString& text, const wxString& extra, int32_t id) {
    // clear() leaves this counter running, so an item added after a refill does not take over the
    // key of a removed one. Pending picks and the open editor rely on that to recognise their
    // item.
    const int32_t key = nextKey++;
    items.push_back({key, text, id, extra});
    return key;
}

void korDropDownModel::clear() {
    items.clear();
    selection = -1;
}

int32_t korDropDownModel::indexOfKey(int32_t key) const {
    for (int32_t i = 0; i < count(); ++i)
        if (items[i].key == key) return i;
    return -1;
}

// With duplicate ids the first one in list order wins. -1 means not found, as in the other two
// lookups.
int32_t korDropDownModel::indexOfId(int32_t id) const {
    for (int32_t i = 0; i < count(); ++i)
        if (items[i].id == id) return i;
    return -1;
}

int32_t korDropDownModel::indexOfPath(const wxString& path) const {
    for (int32_t i = 0; i < count(); ++i)
        if (korDropDownSamePath(items[i].extra, path)) return i;
    return -1;
}

// Returns the index a step would reach, or -1 if there is none; there is no wrap-around. With
// nothing selected (-1), a step forward reaches item 0 if the list has one, and a step back leads
// nowhere.
int32_t korDropDownModel::stepTarget(int32_t direction) const {
    const int32_t i = selection + direction;
    if (direction < 0) return selection >= 0 && i >= 0 ? i : -1;
    return i < count() ? i : -1;
}

// The two fixed tips tell an empty list from one in which nothing is selected. validIndex() also
// guards the access to items below.
wxString korDropDownModel::selectionTip() const {
    if (items.empty()) return "No items";
    if (!validIndex(selection)) return "Available items";
    return korEscapePercent(items[selection].text);
}

// ---------------------------------------------------------------------------
// korDropDown

wxIMPLEMENT_DYNAMIC_CLASS(korDropDown, korControl);

// The menu event does not come from a menu: korDropDownExpanded2::pick() queues it under this id
// to report a choice. The timer entry is the second half of the same hand-over.
wxBEGIN_EVENT_TABLE(korDropDown, korControl)
    EVT_MENU(XRCID("IDS_SELECTED_ITEM"), korDropDown::OnItemChosen)
    EVT_TIMER(korDropDown::kSelectionTimerId, korDropDown::OnTimerSelectedItem)
wxEND_EVENT_TABLE()

korDropDown::korDropDown() { init(); }

korDropDown::korDropDown(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                         const wxValidator& validator, const wxString& name) {
    // init() comes before Create() so that the timer has its owner and the flags their values
    // before the window exists and can receive events.
    init();
    Create(parent, id, pos, size, style | wxBORDER_NONE | wxWANTS_CHARS, validator, name);
}

void korDropDown::init() {
    selectionTimer.SetOwner(this, kSelectionTimerId);
    captureMouse = false;
    reliefEnabled = true;
    reliefSaturation = 1.0f;
    reliefContrast = 0.5f;
    // The face draws without skin pictures too.
    skinLoaded = true;
}

// The window base class deletes remaining children after the members of this class are gone, while
// a popup's destructor looks at owner->listPopup. Cutting the owner links first keeps it away from
// members that no longer exist.
korDropDown::~korDropDown() {
    selectionTimer.Stop();
    // Popups closed but not yet deleted by the toolkit go with our children.
    for (wxWindow* child : GetChildren())
        if (auto* popup = dynamic_cast<korDropDownExpanded2*>(child)) popup->owner = nullptr;
    if (listPopup) {
        // The popup is our child: it goes now and never looks back at us.
        korDropDownExpanded2* popup = listPopup;
        listPopup = nullptr;
        popup->owner = nullptr;
        delete popup;
    }
}

int32_t korDropDown::appendItem(const wxString& text, int32_t id, bool select) {
    return appendItemWithExtra(text, wxString(), id, select);
}

int32_t korDropDown::appendItemWithExtra(const wxString& text, const wxString& extra, int32_t id, bool select) {
    const int32_t key = korDropDownModel::appendItem(text, extra, id);
    if (select) {
        // The model appends at the end, so the new item's index is count() - 1. Items can be added
        // before the window is created, hence the test of GetHandle() before drawing.
        setSelection(count() - 1, false);
        if (GetHandle()) redraw(true);
    }
    return key;
}

bool korDropDown::clearItems() {
    clear();
    // clear() has already reset the selection; this call is needed for the tip, which now becomes
    // "No items". displayText is kept, so the face falls back to it if it is set.
    setSelection(-1, false);
    if (GetHandle()) redraw(false);
    return true;
}

// 0 is returned both for no selection and for an item whose id is 0. The text and extra getters
// return an empty string when nothing is selected.
int32_t korDropDown::getSelectedId() const { return selectedItem() ? selectedItem()->id : 0; }
wxString korDropDown::getSelectedText() const { return selectedItem() ? selectedItem()->text : wxString(); }
wxString korDropDown::getSelectedExtra() const { return selectedItem() ? selectedItem()->extra : wxString(); }

bool korDropDown::setDisplayText(const wxString& text) {
    // The face prefers a selected item's text to displayText, so the selection has to go for the
    // new text to show. The tip is left as it was, and no event is posted.
    selection = -1;
    displayText = text;
    if (GetHandle()) redraw(true);
    return true;
}

// A failed lookup does not restore the old choice: selection and displayText are cleared first, so
// the face then shows "-". No event is posted here; the handlers for user actions post it
// themselves.
bool korDropDown::selectById(int32_t id) {
    selection = -1;
    displayText.clear();
    const int32_t i = indexOfId(id);
    if (i >= 0) setSelection(i, false);
    if (GetHandle()) redraw(true);
    return i >= 0;
}

bool korDropDown::selectByPath(const wxString& path) {
    selection = -1;
    displayText.clear();
    const int32_t i = indexOfPath(path);
    if (i >= 0) setSelection(i, false);
    if (GetHandle()) redraw(true);
    return i >= 0;
}

// The closing separator matters to chooseFile(), which compares and cuts by the folder's length.
// Without it "C:/IR" would also match the start of "C:/IRold/a.wav". An empty folder stays empty,
// which makes OnLUpControl open the list instead of the chooser.
void korDropDown::setFolder(const wxString& f) {
    folder = f;
    if (!folder.empty() && folder.Last() != '\\' && folder.Last() != '/') folder += "/";
}

void korDropDown::setEditable(bool on) {
    editable = on;
    if (GetHandle()) redraw(false);
}

void korDropDown::setShowIds(bool on) {
    showIds = on;
    if (GetHandle()) redraw(false);
}

// The one place that turns an index outside the list into "nothing selected". The tip is built
// after selection is stored because selectionTip() reads it. Drawing and events are left to the
// caller.
void korDropDown::setSelection(int32_t index, bool clearTip) {
    selection = validIndex(index) ? index : -1;
    setToolTipText(clearTip ? wxString() : selectionTip(), false);
}

// The event is queued, so the parent's handler runs after the current mouse or timer handler has
// returned and finds the new selection in place. It carries the control's id but not the item.
void korDropDown::postSelectionEvent() {
    if (!GetParent()) return;
    wxCommandEvent event(wxEVT_COMMAND_COMBOBOX_SELECTED, GetId());
    GetParent()->GetEventHandler()->AddPendingEvent(event);
}

void korDropDown::postTextChangedEvent() {
    if (!GetParent()) return;
    wxCommandEvent event(wxEVT_COMMAND_TEXT_UPDATED, GetId());
    GetParent()->GetEventHandler()->AddPendingEvent(event);
}

// The area where a click opens the editor: to the right of the number box, if there is one, and to
// the left of the 32 pixels of buttons. The edges themselves do not count.
bool korDropDown::inTextArea(int32_t x, int32_t y) const {
    return x > textLeft && x < faceWidth() - 32 && y > 0 && y < faceHeight();
}

// --- mouse --------------------------------------------------------------------

void korDropDown::OnLDownControl(wxMouseEvent& event) {
    const int32_t x = event.GetX(), y = event.GetY(), W = faceWidth(), H = faceHeight();
    if (inTextArea(x, y)) {
        editSelectedItem();
        return;
    }
    if (x > W - 32 && x < W - 16) {
        if (!items.empty()) {
            // The press just arms the button; OnLUpControl opens the list or the chooser when it
            // finds this flag set.
            pressedAllItems = true;
            redraw(true);
            startTimer(250);
        } else {
            startTimer(25);
        }
        return;
    }
    if (x > W - 16 && x < W) {
        const bool previous = y <= H / 2;
        // The upper half of the column steps back, the lower half forward. At an end of the list
        // the target is -1, and the handler leaves with the selection unchanged and no event
        // posted.
        const int32_t i = stepTarget(previous ? -1 : +1);
        if (i < 0) {
            startTimer(25);
            return;
        }
        (previous ? pressedPrevious : pressedNext) = true;
        setSelection(i, true);
        closeTipWindow();
        redraw(true);
        postSelectionEvent();
        startTimer(250);
        return;
    }
    redraw(true);
}

void korDropDown::OnLUpControl(wxMouseEvent&) {
    // The flag is copied before the reset, because the reset and redraw must happen for any button
    // while just the list button has more to do on release.
    const bool allItems = pressedAllItems;
    pressedAllItems = pressedPrevious = pressedNext = false;
    redraw(true);
    if (!allItems) return;
    KOR_LOG_SCOPE("korDropDown::OnLUpControl");
    closeTipWindow();
    // The popup's Destroy() clears listPopup at once, although the object may live on until the
    // toolkit deletes it. openList() can then store the new popup in its place.
    if (listPopup) listPopup->Destroy();
    if (folder.empty())
        openList();
    else
        chooseFile();
}

void korDropDown::openList() {
    auto* popup = new korDropDownExpanded2;
    listPopup = popup;
    if (!popup->create(this)) {
        // create() fails before it sets the popup's owner, so the popup's destructor would not
        // clear this pointer; it has to be done here before the delete.
        listPopup = nullptr;
        delete popup;
        return;
    }
    popup->Show();
    popup->SetFocus();
}

// Lets the user pick a file and selects the item whose extra holds its path. Without an installed
// chooser, or when the dialog returns an empty path, the selection stays and no event is posted.
void korDropDown::chooseFile() {
    std::unique_ptr<Ux_korFileChooser> chooser = korMakeFileChooser();
    if (!chooser) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_WARNING, "No file selector installed: cannot choose a file in %s",
                     folder.utf8_str().data());
        return;
    }
    korFileChoiceRequest request;
    request.parent = this;
    request.id = kFileSelectorId;
    request.caption = wxGetTranslation("File Selector");
    request.rootFolder = folder;
    request.extensions.Add("wav");
    request.extensions.Add("ewav");
    request.title = "Please pick Impulse Response";
    const wxString chosen = chooser->chooseFile(request);
    if (chosen.empty()) return;
    chosenPath = chosen;
    // The path relative to the folder; a path outside it is matched whole.
    wxString relative = chosenPath;
    // With the folder "C:/IR/", the choice "C:\ir\hall\big.wav" becomes "hall\big.wav". The test
    // goes through korDropDownSamePath, so case and kind of slash do not matter; cutting by length
    // is enough because both spellings are equally long.
    if (korDropDownSamePath(chosenPath.Left(folder.length()), folder)) relative = chosenPath.Mid(folder.length());
    selectByPath(relative);
    closeTipWindow();
    // Posted even when no item has this path. The selection is then empty, while chosenPath still
    // holds the full path.
    postSelectionEvent();
    startTimer(250);
}

void korDropDown::OnDragControl(wxMouseEvent& event) {
    const int32_t x = event.GetX(), y = event.GetY(), W = faceWidth(), H = faceHeight();
    setToolTipText(wxString(), false);
    const korDropDownItem* item = selectedItem();
    wxString hint;
    bool ibeam = false;
    // Above or below an editable face there is no hint, whatever the column. The branch is empty
    // but must stay before the column tests, which do not look at y in this way.
    if (editable && item && (y <= 0 || y >= H)) {
    } else if (editable && item && x > textLeft && x < W - 32) {
        hint = korEscapePercent(item->text);
        ibeam = true;
    } else if (x > W - 32 && x < W - 16) {
        hint = "All items...";
    } else if (x > W - 16 && x < W) {
        hint = y < H / 2 ? "Previous" : "Next";
    } else if (!editable && item) {
        hint = korEscapePercent(item->text);
    }
    setToolTipText(hint, false);
    // The text cursor appears over the editable text and the standard one elsewhere, so it must be
    // set again on each move.
    SetCursor(ibeam ? wxCursor(wxCURSOR_IBEAM) : *wxSTANDARD_CURSOR);
}

void korDropDown::OnDoubleClickControl(wxMouseEvent& event) {
    if (inTextArea(event.GetX(), event.GetY())) editSelectedItem();
}

// Runs the modal editor on a local copy of the text. Cancelling leaves that copy equal to before,
// so the item keeps its text and no text event is posted.
void korDropDown::editSelectedItem() {
    if (!editable || !selectedItem()) return;
    closeTipWindow();
    // Key and text are copied out now because ShowModal() runs its own event loop, during which
    // the list may change and the pointer from selectedItem() may become invalid.
    const int32_t key = selectedItem()->key;
    const wxString before = selectedItem()->text;
    wxString edited = before;
    {
        korDropDownEditable editor(this, &edited);
        editor.ShowModal();
    }
    // The list may have been refilled meanwhile: the text goes to the item
    // the editor was opened on, if it is still there.
    const int32_t i = indexOfKey(key);
    if (i >= 0) items[i].text = edited;
    if (GetHandle()) redraw(true);
    if (i >= 0 && edited != before) postTextChangedEvent();
}

// --- list popup's choice ----------------------------------------------------------

void korDropDown::OnItemChosen(wxCommandEvent&) {
    korLogPrintf(kSource, __LINE__, KOR_LOG_VERBOSE, "User selected item %d from the list", pendingSelection);
    closeTipWindow();
    selectionTimer.Stop();
    selectionTimer.StartOnce(100);
}

void korDropDown::OnTimerSelectedItem(wxTimerEvent&) {
    KOR_LOG_SCOPE("korDropDown::OnTimerSelectedItem");
    // The owner may have refilled the list since the pick: find the item by
    // its key, and drop a pick whose item has gone.
    int32_t i = pendingSelection;
    // The stored index is tried first and accepted if the item there still has the picked key. If
    // a new item was inserted before it, the key search finds its new place; validIndex() must
    // come first as it guards the access.
    if (!validIndex(i) || items[i].key != pendingKey) i = indexOfKey(pendingKey);
    pendingSelection = pendingKey = -1;
    if (i < 0) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_WARNING, "The picked item is no longer in the list");
        return;
    }
    setSelection(i, false);
    redraw(true);
    postSelectionEvent();
}

// --- skin and face ----------------------------------------------------------------

bool korDropDown::loadBitmaps() {
    // Loads once and returns true just for that first call. The flag is set before any file is
    // opened, so a missing picture is not looked for again; its pointer stays null and drawing
    // skips it.
    if (bitmapsLoaded) return false;
    bitmapsLoaded = true;
    const wxSize size = GetHandle() ? GetSize() : wxSize(pictureWidth, pictureHeight);
    pictureWidth = size.x;
    pictureHeight = size.y;
    const wxString base = wxString::FromUTF8(korInstallFolder().c_str());
    auto name = [&](const char* pattern) { return wxString::Format(pattern, base, bitmapPath, static_cast<int>(type)); };
    const wxString overlay = name("%s/%s/graph_overlay_%d.png");
    if (korBitmap::fileExists(overlay) && size.x > 0 && size.y > 0) {
        korBitmap picture(overlay, wxBITMAP_TYPE_ANY);
        if (picture.isUsable()) {
            wxImage image = picture.toImage();
            // The overlay is stretched to the size of the control because it covers the whole
            // face; the icons below keep their own size and are centred when drawn.
            image.Rescale(size.x, size.y, wxIMAGE_QUALITY_NORMAL);
            overlayBitmap = std::make_shared<korBitmap>(image);
        }
    }
    auto icon = [&](const char* pattern) -> korBitmapPtr {
        const wxString file = name(pattern);
        if (!korBitmap::fileExists(file)) return nullptr;
        auto picture = std::make_shared<korBitmap>(file, wxBITMAP_TYPE_ANY);
        return picture->isUsable() ? picture : nullptr;
    };
    listIcon = icon("%s/%s/graph_icon_%d.png");
    previousIcon = icon("%s/%s/graph_icon_%db.png");
    nextIcon = icon("%s/%s/graph_icon_%dc.png");
    return true;
}

// Shifts the loaded pictures themselves, so loadBitmaps() has to run first. Null pointers of
// missing pictures are skipped.
void korDropDown::applyHSLModifiers() {
    for (korBitmapPtr* p : {&listIcon, &previousIcon, &nextIcon, &overlayBitmap})
        if (*p) (*p)->shiftHSL(hueShift, saturationShift, lightnessShift, 1.0f);
}

// Measures with the font currently set on the picture, so the caller must set it first. Plain text
// that can be edited keeps its beginning; otherwise its end is kept, which preserves the last part
// of a long path.
void korDropDown::drawFittedText(korBitmap* picture, const wxString& text) {
    const auto measure = [&](const wxString& t) {
        int32_t w = 0;
        picture->getTextExtent(t, w, nullptr);
        return w;
    };
    // A list of names in parts keeps each name's own part whole.
    const wxString shown = !editable && text.Find(" | ") != wxNOT_FOUND
                               ? korDropDownFitPartsText(text, textWidth, measure)
                               : korDropDownFitText(text, textWidth, editable, measure);
    fittedText = shown;
    picture->drawText(shown, textX, faceHeight() / 2 - textHeight / 2, 1.0f);
}

void korDropDown::drawNumberBox(korBitmap* picture) {
    const wxString label = selectedItem() ? wxString::Format("%d", static_cast<int>(selectedItem()->id)) : "-";
    // The font is changed and not put back. This works because OnDoComposeBitmap calls this after
    // the main text and sets its own font at the start of each pass.
    picture->fontHeight = 14;
    picture->fontBold = true;
    int32_t w = 0, h = 0;
    picture->getTextExtent(label, w, &h);
    picture->drawText(label, textLeft / 2 - w / 2, faceHeight() / 2 - h / 2, 1.0f);
}

bool korDropDown::OnDoComposeBitmap() {
    korBitmap* out = composedBitmap.get();
    if (!out) return true;
    const int32_t W = faceWidth(), H = faceHeight();
    std::unique_ptr<korBitmap> kept;
    // Keeps what lay beneath before anything is drawn. At the end it is laid over the finished
    // face with the remaining weight: opacity 0.75 brings the old picture back at 0.25. Full
    // opacity saves the copy.
    if (opacity != 1.0f) kept = std::make_unique<korBitmap>(*out);
    out->fontHeight = 12;
    out->fontBold = false;
    const wxColour fg = GetForegroundColour(), bg = GetBackgroundColour();
    // With neither an item nor a display text, the "-" is drawn halfway between text and
    // background colour.
    out->textColour = (!selectedItem() && displayText.empty()) ? korBitmap::mixColours(fg, bg, 0.5f) : fg;
    // The text metrics are taken while textHeight is still 0 and then reused. A face of 200 by 24
    // that is editable gets a number box 24 wide, text from x 32 and a width of 128, so the text
    // ends at 160, 8 pixels before the buttons.
    if (textHeight == 0) {
        int32_t w = 0, h = 0;
        out->getTextExtent("O", w, &h);
        textHeight = h;
        textLeft = editable ? H : 0;
        textWidth = W - textLeft - 48;
        textX = textLeft + 8;
    }
    out->fillRectBlended(bg, 0, 0, W, H, 0.75f);
    drawFittedText(out, selectedItem() ? selectedItem()->text : !displayText.empty() ? displayText : wxString("-"));
    if (textLeft > 0) drawNumberBox(out);
    if (!items.empty()) {
        if (listIcon) out->draw(listIcon.get(), W - listIcon->width / 2 - 24, H / 2 - listIcon->height / 2, 1.0f);
        // Both step glyphs always show; a step that leads nowhere is dimmed.
        const bool canPrevious = selection > 0, canNext = selection != -1 && selection < count() - 1;
        if (previousIcon)
            out->draw(previousIcon.get(), W - previousIcon->width / 2 - 8, H / 4 - previousIcon->height / 2,
                      canPrevious ? 1.0f : kUnavailableStep);
        if (nextIcon)
            out->draw(nextIcon.get(), W - nextIcon->width / 2 - 8, 3 * H / 4 - nextIcon->height / 2,
                      canNext ? 1.0f : kUnavailableStep);
    }
    if (overlayBitmap) out->draw(overlayBitmap.get(), 0, 0, 1.0f);
    // The edges come last so that they lie on top of icons and overlay. A pressed button takes the
    // opposite sign from a released one.
    out->shadeRectEdges(wxRect(0, 0, W - 32, H + 1), -96);
    out->shadeRectEdges(wxRect(W - 32, 0, 16, H + 1), pressedAllItems ? 96 : -96);
    out->shadeRectEdges(wxRect(W - 16, 0, 16, H / 2 + 1), pressedPrevious ? 96 : -96);
    out->shadeRectEdges(wxRect(W - 16, H / 2, 16, H / 2 + 1), pressedNext ? 96 : -96);
    if (kept) out->draw(kept.get(), 0, 0, 1.0f - opacity);
    return true;
}

// ---------------------------------------------------------------------------
// The list popup

wxBEGIN_EVENT_TABLE(korDropDownExpanded2, wxPopupWindow)
    EVT_LEAVE_WINDOW(korDropDownExpanded2::OnLeaveWindow)
    EVT_MOTION(korDropDownExpanded2::OnMotion)
    EVT_LEFT_UP(korDropDownExpanded2::OnButtonUp)
    EVT_RIGHT_UP(korDropDownExpanded2::OnButtonUp)
    EVT_CLOSE(korDropDownExpanded2::OnClose)
    EVT_TIMER(korDropDownExpanded2::kCloseTimerId, korDropDownExpanded2::OnTimer)
    EVT_PAINT(korDropDownExpanded2::OnPaint)
    EVT_ERASE_BACKGROUND(korDropDownExpanded2::OnEraseBackground)
    EVT_RIGHT_DOWN(korDropDownExpanded2::OnButtonDown)
    EVT_LEFT_DOWN(korDropDownExpanded2::OnButtonDown)
    EVT_KILL_FOCUS(korDropDownExpanded2::OnKillFocus)
    EVT_ACTIVATE(korDropDownExpanded2::OnActivate)
    EVT_MOUSEWHEEL(korDropDownExpanded2::OnMouseWheel)
    EVT_MOUSE_CAPTURE_LOST(korDropDownExpanded2::OnCaptureLost)
wxEND_EVENT_TABLE()

korDropDownExpanded2::korDropDownExpanded2() {
    KOR_LOG_SCOPE("korDropDownExpanded2::korDropDownExpanded2");
    closeTimer.SetOwner(this, kCloseTimerId);
}

korDropDownExpanded2::~korDropDownExpanded2() {
    KOR_LOG_SCOPE("korDropDownExpanded2::~korDropDownExpanded2");
    closeTimer.Stop();
    // The toolkit requires the mouse capture to be given back before the capturing window goes
    // away, which matters when the popup is closed during a thumb drag.
    if (HasCapture()) ReleaseMouse();
    // The owner may already have opened another popup while this one waited for deletion, so the
    // pointer is cleared just if it still refers to this one.
    if (owner && owner->listPopup == this) owner->listPopup = nullptr;
}

bool korDropDownExpanded2::create(korDropDown* dropDown) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    if (!wxPopupWindow::Create(dropDown, wxBORDER_NONE)) return false;
    owner = dropDown;
    thumbDragging = thumbHover = false;
    fillFromOwner();
    korLogPrintf(kSource, __LINE__, KOR_LOG_VERBOSE, "korDropDown has %d items in the list",
                 static_cast<int>(rows.size()));
    selectedRow = -1;
    // The rows may be sorted by id, so the owner's index has to be translated into a row. No row
    // has the ownerIndex -1, so an empty selection leaves selectedRow at -1.
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].ownerIndex == owner->selection) {
            selectedRow = static_cast<int32_t>(r);
            break;
        }
    hoverRow = -1;
    layout = korDropDownPopupLayout::of(static_cast<int32_t>(rows.size()), selectedRow);
    firstRow = layout.firstRow;
    // GetPosition() is relative to the parent, while a popup is placed in screen coordinates. The
    // list opens over the drop-down, from its upper left corner.
    wxPoint at = owner->GetPosition();
    if (owner->GetParent()) at = owner->GetParent()->ClientToScreen(at);
    SetSize(at.x, at.y, korDropDownPopupLayout::kWidth, layout.height);
    return true;
}

// Copies the items instead of pointing at them, so the open popup keeps drawing valid rows if the
// owner refills its list. ownerIndex and the copied key let the owner find the item later.
void korDropDownExpanded2::fillFromOwner() {
    rows.clear();
    if (!owner) return;
    for (int32_t i : korDropDownRowOrder(owner->items, owner->showIds))
        rows.push_back({owner->items[i], i, wxRect()});
}

bool korDropDownExpanded2::Destroy() {
    closeTimer.Stop();
    // Deletion may be put off, so the owner is told now that this popup no longer counts.
    if (owner && owner->listPopup == this) owner->listPopup = nullptr;
    return wxPopupWindow::Destroy();
}

// Showing ids moves the text from x 4 to x 32, which leaves room for the number.
int32_t korDropDownExpanded2::textColumn() const { return owner && owner->showIds ? 32 : 4; }

// Draws the visible page into listPicture and, as it goes, sets the row and thumb rectangles that
// the mouse handlers test. Selection and hover marks are not part of the picture; OnPaint adds
// them, so moving the hover needs no new rendering.
void korDropDownExpanded2::renderList() {
    const wxSize size = GetClientSize();
    const int32_t W = size.x, H = size.y;
    if (W <= 0 || H <= 0 || !owner) return;
    const wxColour fg = owner->GetForegroundColour(), bg = owner->GetBackgroundColour();
    const wxColour stripe = korBitmap::mixColours(fg, bg, 0.1f);
    listPicture = std::make_shared<korBitmap>(W, H);
    korBitmap* p = listPicture.get();
    p->fillRectBlended(bg, 0, 0, 10000, 10000, 1.0f);
    p->shadeRectEdges(wxRect(0, 0, W, H), -96);
    p->fontHeight = 12;
    p->fontBold = false;
    p->textColour = fg;
    // Zero width marks a row as off the page, and OnMotion skips such rows. Those on the page get
    // their rectangle back in the loop below.
    for (korDropDownRow& row : rows) row.rect.width = 0;
    const int32_t bar = layout.scrollBarWidth, n = static_cast<int32_t>(rows.size());
    int32_t y = korDropDownPopupLayout::kMargin;
    for (int32_t r = 0; r < layout.pageRows && firstRow + r < n; ++r) {
        const int32_t i = firstRow + r;
        rows[i].rect = wxRect(0, y, korDropDownPopupLayout::kWidth - bar, korDropDownPopupLayout::kRowHeight);
        // The stripe follows the row's place in the list and not on the page, so a row keeps its
        // shade while the list scrolls.
        if (i % 2 == 0)
            p->fillRect(stripe, 1, y, korDropDownPopupLayout::kWidth - bar - 2, y + 16, 0, 0, W, H);
        if (owner->showIds) {
            p->fontBold = true;
            p->drawText(wxString::Format("%d", static_cast<int>(rows[i].item.id)), 4, y + 2, 1.0f);
            p->fontBold = false;
        }
        p->drawText(rows[i].item.text, textColumn(), y + 2, 1.0f);
        y += korDropDownPopupLayout::kRowHeight;
    }
    if (layout.paged) {
        const int32_t m = korDropDownPopupLayout::kMargin, T = layout.pageRows * korDropDownPopupLayout::kRowHeight;
        p->fillRect(stripe, W - 12, m, W - 1, m + T, 0, 0, W, H);
        p->shadeRectEdges(wxRect(W - 12, m, 12, T), 96);
        int32_t top = 0, length = 0;
        layout.thumb(firstRow, top, length);
        thumbRect = wxRect(W - 12, m + top, 12, length + 1);
        const bool active = thumbDragging || thumbHover;
        const wxColour thumb = active ? korBitmap::adjustSaturation(korBitmap::mixColours(fg, bg, 0.4f), 0.05f)
                                      : korBitmap::mixColours(fg, bg, 0.33f);
        p->fillRect(thumb, thumbRect.x, thumbRect.y, thumbRect.x + thumbRect.width - 1,
                    thumbRect.y + thumbRect.height - 1, 0, 0, W, H);
        p->shadeRectEdges(thumbRect, active ? -128 : -64);
        const korBitmap* glow = (active ? thumbGlowActive : thumbGlow).get();
        if (glow)
            p->drawRectAdditive(glow, thumbRect.x, thumbRect.y, thumbRect.width - 2, thumbRect.height - 2, 0, 0, 1.0f);
    } else {
        // An empty rectangle contains no point, so hover and drag tests fail by themselves when
        // there is no scroll bar.
        thumbRect = wxRect();
    }
    if (sheenPicture) p->draw(sheenPicture.get(), 0, 0, 0.25f);
}

void korDropDownExpanded2::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (!owner) return;
    // The gradients do not depend on the list, so they are made at the first paint and kept. They
    // must exist before renderList() runs, which uses them if present.
    if (!sheenPicture) {
        auto gradient = [](int32_t w, int32_t h, const wxColour& c) {
            auto b = std::make_shared<korBitmap>(w, h);
            b->fillRadialGradient(c);
            return b;
        };
        sheenPicture = gradient(300, 96, wxColour(255, 255, 255));
        thumbGlow = gradient(24, 24, wxColour(128, 128, 128));
        thumbGlowActive = gradient(32, 32, wxColour(96, 96, 96));
    }
    if (!listPicture) renderList();
    if (!listPicture || !listPicture->isUsable()) return;
    dc.DrawBitmap(listPicture->toWxBitmap(), 0, 0, false);
    // The marks begin at x 28 when ids are shown and at x 2 otherwise, so the number stays outside
    // them.
    const int32_t left = std::max(2, textColumn() - 4);
    const int32_t width = listPicture->width - left - layout.scrollBarWidth - 1;
    const int32_t n = static_cast<int32_t>(rows.size());
    // Row rectangles are current just for the visible page, hence the range test before rect.y is
    // read. The strip is copied from the finished picture, inverted and drawn over it, which
    // leaves the cached picture untouched.
    if (selectedRow >= firstRow && selectedRow < firstRow + layout.pageRows && selectedRow < n && width > 0) {
        const int32_t y = rows[selectedRow].rect.y;
        korBitmap part(width, korDropDownPopupLayout::kRowHeight);
        part.copyRect(listPicture.get(), 0, 0, width, korDropDownPopupLayout::kRowHeight, left, y);
        part.invertColours();
        dc.DrawBitmap(part.toWxBitmap(), left, y, false);
    }
    if (hoverRow >= firstRow && hoverRow < firstRow + layout.pageRows && hoverRow < n && !thumbDragging &&
        !thumbHover) {
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(owner->GetForegroundColour(), 1, wxPENSTYLE_DOT));
        dc.SetLogicalFunction(wxINVERT);
        dc.DrawRectangle(left, rows[hoverRow].rect.y, width, korDropDownPopupLayout::kRowHeight);
        dc.SetLogicalFunction(wxCOPY);
    }
}

// Wheel and thumb both scroll through here, so firstRow stays within range. Dropping listPicture
// makes the next paint render the new page and set the row rectangles anew.
void korDropDownExpanded2::scrollTo(int32_t first) {
    firstRow = layout.clampFirstRow(first);
    listPicture.reset();
    Refresh(false);
}

void korDropDownExpanded2::OnMotion(wxMouseEvent& event) {
    const wxPoint at = event.GetPosition();
    const bool hover = thumbRect.Contains(at);
    if (hover != thumbHover) {
        thumbHover = hover;
        // The thumb's shade is part of the cached picture, so a change of hover has to discard it.
        // The row hover further down is drawn at paint time and needs just a refresh.
        listPicture.reset();
        Refresh(false);
    }
    if (thumbDragging) {
        const float n = float(rows.size()), T = float(layout.pageRows * korDropDownPopupLayout::kRowHeight);
        // n / T is the number of rows per pixel: with 100 rows and a track of 320, a drag of 32
        // pixels moves 10 rows. Counting from the start of the drag keeps rounding errors from
        // adding up over many small moves.
        scrollTo(static_cast<int32_t>(n / T * float(at.y - dragStartY) + float(dragStartFirstRow)));
        return;
    }
    const int32_t before = hoverRow;
    for (size_t r = 0; r < rows.size(); ++r)
        if (rows[r].rect.width > 0 && rows[r].rect.Contains(at)) {
            hoverRow = static_cast<int32_t>(r);
            break;
        }
    if (hoverRow != before) Refresh(false);
}

void korDropDownExpanded2::OnMouseWheel(wxMouseEvent& event) {
    const int delta = event.GetWheelDelta();
    // Guards the division below. A rotation of +120 with a delta of 120 then scrolls one row
    // towards the start of the list, hence the minus sign.
    if (delta == 0) return;
    scrollTo(firstRow + static_cast<int32_t>(-event.GetWheelRotation() / delta));
}

// Hands the choice to the owner and closes the popup. Returns false, with nothing changed, if
// there is no owner or no valid row under the pointer.
bool korDropDownExpanded2::pick() {
    if (!owner || hoverRow < 0 || hoverRow >= static_cast<int32_t>(rows.size())) return false;
    const korDropDownRow& row = rows[hoverRow];
    Hide();
    korLogPrintf(kSource, __LINE__, KOR_LOG_VERBOSE, "User selected item %d (%d) from the list", hoverRow,
                 row.ownerIndex);
    // The queued event carries no item, so index and key are stored in the owner before it is
    // posted. OnTimerSelectedItem reads them later and does not need the popup, which may be gone
    // by then.
    owner->pendingSelection = row.ownerIndex;
    owner->pendingKey = row.item.key;
    wxCommandEvent chosen(wxEVT_COMMAND_MENU_SELECTED, XRCID("IDS_SELECTED_ITEM"));
    owner->GetEventHandler()->AddPendingEvent(chosen);
    Close(true);
    return true;
}

void korDropDownExpanded2::OnButtonDown(wxMouseEvent& event) {
    if (hoverRow < 0) return;
    const wxPoint at = event.GetPosition();
    if (thumbRect.Contains(at)) {
        // The drag remembers where it began, and OnMotion computes from that. Capturing the mouse
        // keeps the moves coming when the pointer slips off the narrow thumb.
        thumbDragging = true;
        dragStartY = at.y;
        dragStartFirstRow = firstRow;
        if (!HasCapture()) CaptureMouse();
        return;
    }
    const wxSize size = GetClientSize();
    if (at.x < 0 || at.y < 0 || at.x > size.x || at.y > size.y) {
        closeTimer.Stop();
        closeTimer.StartOnce(100);
        return;
    }
    pick();
}

void korDropDownExpanded2::OnButtonUp(wxMouseEvent&) {
    if (!thumbDragging) return;
    // Ending the drag does not close the list or pick a row; the page stays where the drag left
    // it.
    thumbDragging = false;
    if (HasCapture()) ReleaseMouse();
}

// The toolkit can take the capture away without a button release and expects the window to handle
// it. Without this reset the thumb would go on following the pointer.
void korDropDownExpanded2::OnCaptureLost(wxMouseCaptureLostEvent&) { thumbDragging = false; }

void korDropDownExpanded2::OnLeaveWindow(wxMouseEvent&) {
    if (thumbHover) {
        listPicture.reset();
        Refresh(false);
    }
    thumbHover = false;
    // While the thumb is dragged the pointer may leave the window freely. Otherwise the list gets
    // half a second, and OnTimer then decides whether it closes.
    if (!thumbDragging) {
        closeTimer.Stop();
        closeTimer.StartOnce(500);
    }
}

void korDropDownExpanded2::OnTimer(wxTimerEvent&) {
    KOR_LOG_SCOPE("korDropDownExpanded2::OnTimer");
    const wxPoint at = ScreenToClient(korInputState().mousePosition());
    const wxSize size = GetClientSize();
    // The position is read afresh when the timer fires, so a pointer that has come back in time
    // keeps the list open.
    if (at.x < 0 || at.y < 0 || at.x > size.x || at.y > size.y) Close(true);
}

void korDropDownExpanded2::OnClose(wxCloseEvent&) {
    KOR_LOG_SCOPE("korDropDownExpanded2::OnClose");
    // The destruction goes through this class's own Destroy(), which also detaches the popup from
    // the owner.
    Destroy();
}

// ---------------------------------------------------------------------------
// The text editor

wxBEGIN_EVENT_TABLE(korDropDownTextCtrl, wxTextCtrl)
    EVT_CHAR(korDropDownTextCtrl::OnChar)
wxEND_EVENT_TABLE()

korDropDownTextCtrl::korDropDownTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxSize& size)
    : wxTextCtrl(parent, id, value, wxDefaultPosition, size, wxTE_PROCESS_ENTER) {
    escapePressed = false;
    SetValue(value);
}

// Escape is turned into the dialog's Enter event with escapePressed set, so both keys end the
// dialog by one route and assimilate() tells them apart. Any other key clears the flag and is
// passed on for normal input.
void korDropDownTextCtrl::OnChar(wxKeyEvent& event) {
    escapePressed = false;
    if (event.GetKeyCode() != WXK_ESCAPE) {
        event.Skip();
        return;
    }
    escapePressed = true;
    wxCommandEvent enter(wxEVT_COMMAND_TEXT_ENTER, GetId());
    enter.SetEventObject(this);
    enter.SetString(GetValue());
    GetEventHandler()->ProcessEvent(enter);
}

wxBEGIN_EVENT_TABLE(korDropDownEditable, wxDialog)
    EVT_TEXT_ENTER(XRCID("IDS_TEXTEDIT"), korDropDownEditable::OnEnter)
    EVT_LEFT_DOWN(korDropDownEditable::OnMouseClick)
    EVT_BUTTON(XRCID("IDS_PRESS_OK"), korDropDownEditable::OnButtonOk)
    EVT_BUTTON(XRCID("IDS_PRESS_CANCEL"), korDropDownEditable::OnButtonCancel)
    EVT_BUTTON(wxID_CANCEL, korDropDownEditable::OnButtonCancel)
    EVT_CHAR_HOOK(korDropDownEditable::OnCharHook)
    EVT_CLOSE(korDropDownEditable::OnCloseWindow)
    EVT_SHOW(korDropDownEditable::OnShown)
wxEND_EVENT_TABLE()

korDropDownEditable::korDropDownEditable(korDropDown* dropDown, wxString* target) {
    const wxSize size = dropDown->GetSize();
    wxPoint at = dropDown->GetPosition();
    if (dropDown->GetParent()) at = dropDown->GetParent()->ClientToScreen(at);
    // Kept for OnShown(), which needs the same screen position again after the toolkit has moved
    // the dialog.
    place = at;
    Create(dropDown, wxID_ANY, wxString(), at, wxDefaultSize, 0);
    // Just the pointer is stored, so the caller's string must outlive the dialog.
    // editSelectedItem() ensures this with a local variable declared outside the editor's block.
    editTarget = target;
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(sizer);
    textField = new korDropDownTextCtrl(this, XRCID("IDS_TEXTEDIT"), target ? *target : wxString(),
                                        wxSize(size.x, -1));
    // (A vertical alignment means nothing in a vertical box: no flags.)
    sizer->Add(textField, 0, 0, 5);
    doneButton = new wxButton(this, XRCID("IDS_PRESS_OK"), "Done");
    doneButton->SetDefault();
    sizer->Add(doneButton, 0, 0, 5);
    sizer->SetSizeHints(this);
    // Escape goes to the field's own rule, not to the dialog's cancel.
    SetEscapeId(wxID_NONE);
    textField->SetFocus();
}

// Writes the text back unless Escape was pressed. The target is then forgotten, so a second event
// cannot store anything.
void korDropDownEditable::assimilate() {
    KOR_LOG_SCOPE("korDropDownEditable::assimilate");
    if (!textField->escapePressed && editTarget) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Fetching string value");
        *editTarget = textField->GetValue();
    }
    editTarget = nullptr;
}

// Ends the dialog without storing. EndModal() may be called just while the dialog is modal, hence
// the test here and in OnEnter.
void korDropDownEditable::drop() {
    editTarget = nullptr;
    if (IsModal()) EndModal(1);
}

void korDropDownEditable::OnEnter(wxCommandEvent&) {
    KOR_LOG_SCOPE("korDropDownEditable::OnEnter");
    assimilate();
    if (IsModal()) EndModal(1);
}

void korDropDownEditable::OnButtonOk(wxCommandEvent& event) {
    KOR_LOG_SCOPE("korDropDownEditable::OnButtonOk");
    OnEnter(event);
}

void korDropDownEditable::OnButtonCancel(wxCommandEvent&) {
    KOR_LOG_SCOPE("korDropDownEditable::OnButtonCancel");
    drop();
}

void korDropDownEditable::OnMouseClick(wxMouseEvent& event) {
    KOR_LOG_SCOPE("korDropDownEditable::OnMouseClick");
    editTarget = nullptr;
    const wxSize size = GetClientSize();
    const wxPoint at = event.GetPosition();
    if (at.x < 0 || at.y < 0 || at.x > size.x || at.y > size.y) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_STATUS, "Clicks outside area");
        if (IsModal()) EndModal(1);
    }
}

// Escape that the dialog sees before the field (the toolkit's own cancel
// route) stores nothing either.
void korDropDownEditable::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) {
        textField->escapePressed = true;
        drop();
        return;
    }
    event.Skip();
}

// Ends the modal loop but does not destroy the dialog, which is a local variable in
// editSelectedItem().
void korDropDownEditable::OnCloseWindow(wxCloseEvent&) { drop(); }

// The toolkit places a modal dialog over its parent's centre when it shows
// it: put it back over the drop-down.
void korDropDownEditable::OnShown(wxShowEvent& event) {
    if (event.IsShown()) Move(place);
    event.Skip();
}

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korDropDownXmlHandler, wxXmlResourceHandler);

bool korDropDownXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korDropDown"); }

wxObject* korDropDownXmlHandler::DoCreateResource() {
    // An instance supplied by the loader is filled in; otherwise a new control is made. Either way
    // the window is created in the second step.
    korDropDown* d = m_instance ? wxStaticCast(m_instance, korDropDown) : new korDropDown;
    d->Create(m_parentAsWindow, GetID(), GetPosition(), GetSize(), GetStyle("style", 0) | wxWANTS_CHARS,
              wxDefaultValidator, "control");
    applyAttributes(d, {"BITMAP_PATH", "Type", "HSL_MODIFIERS", "korToolTip"}, false);
    // An absent parameter leaves the control's default untouched. Note that "Extra" switches the
    // display of ids and does not fill the items' extra text.
    if (HasParam("Editable")) d->setEditable(readFlag("Editable"));
    if (HasParam("Extra")) d->setShowIds(readFlag("Extra"));
    finishControl(d);
    return d;
}
