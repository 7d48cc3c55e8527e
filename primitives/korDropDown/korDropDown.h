// korDropDown: the skinned single-line list of the panels and the chain
// header (programs, banks, hosted plug-in presets, impulse files). It shows
// the selected item's text and three buttons: all items (opens the list
// popup korDropDownExpanded2, or in file mode the file chooser), previous and
// next (step through the list). An Editable drop-down shows the selected
// item's id in a square box at its left end and lets the user rename the
// item in korDropDownEditable.
//
// Owners fill the list and learn of user actions only through two events
// queued on the parent: wxEVT_COMMAND_COMBOBOX_SELECTED (a step, a pick from
// the popup 100 ms after it closed, a file chosen) and
// wxEVT_COMMAND_TEXT_UPDATED (the selected item renamed). The owner's own
// operations never send events.
//
// A pick from the popup names the item by its index and its key; when the
// owner refilled the list before the pick is applied, the item is found by
// its key, and a pick whose item has gone is dropped. The editor works on a
// copy of the text and stores it only into the item that still holds the
// key it was opened on.
//
// The pure parts (item model, fitted text, popup geometry, row order, thumb)
// are free of any window. GUI thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include <wx/dialog.h>
#include <wx/popupwin.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

struct korDropDownItem {
    int32_t key = 0;
    wxString text;
    int32_t id = 0;
    wxString extra;
};

// --- pure helpers ------------------------------------------------------------

// Whether two relative paths name the same file: letter case ignored, "\\"
// and "/" one separator.
bool korDropDownSamePath(const wxString& a, const wxString& b);
// The text that fits maxWidth: whole, else the beginning plus "..."
// (keepBeginning) or "..." plus the end, else "..." alone.
wxString korDropDownFitText(const wxString& text, int32_t maxWidth, bool keepBeginning,
                            const std::function<int32_t(const wxString&)>& measure);
// A name of parts joined by " | " (an impulse's collection, folders and own
// name) that fits maxWidth: whole, else its leading parts shortened from
// the first on, each to its beginning plus "..." and then to "..." alone,
// the last part kept whole; only when even that is too wide the last part
// too, to its beginning plus "...".
wxString korDropDownFitPartsText(const wxString& text, int32_t maxWidth,
                                 const std::function<int32_t(const wxString&)>& measure);

// Geometry of the list popup for a number of rows and the row of the
// selection (-1 for none).
struct korDropDownPopupLayout {
    static constexpr int32_t kWidth = 300, kRowHeight = 16, kMaxRows = 15, kMargin = 4, kBarWidth = 12;
    int32_t rows = 0;
    int32_t pageRows = 0;
    bool paged = false;
    int32_t scrollBarWidth = 0;
    int32_t height = 0;
    int32_t firstRow = 0;
    static korDropDownPopupLayout of(int32_t rows, int32_t selectedRow);
    // firstRow held to 0 .. rows - pageRows.
    int32_t clampFirstRow(int32_t first) const;
    // The thumb's top (from the track's top) and length for a first row.
    void thumb(int32_t first, int32_t& top, int32_t& length) const;
};
// The order of the rows: the items' indexes, sorted by id when ids are shown
// (equal ids keep their order).
std::vector<int32_t> korDropDownRowOrder(const std::vector<korDropDownItem>& items, bool byId);

// --- the list model ----------------------------------------------------------

class korDropDownModel {
public:
    int32_t appendItem(const wxString& text, const wxString& extra, int32_t id);
    void clear();
    int32_t count() const { return static_cast<int32_t>(items.size()); }
    bool validIndex(int32_t i) const { return i >= 0 && i < count(); }
    int32_t indexOfKey(int32_t key) const;
    int32_t indexOfId(int32_t id) const;
    int32_t indexOfPath(const wxString& path) const;
    const korDropDownItem* selectedItem() const { return validIndex(selection) ? &items[selection] : nullptr; }
    // The step of the previous (-1) or next (+1) button, or -1 when it
    // cannot step.
    int32_t stepTarget(int32_t direction) const;
    // The tip text after a selection change.
    wxString selectionTip() const;

    std::vector<korDropDownItem> items;
    int32_t nextKey = 0;
    int32_t selection = -1;
};

class korDropDownExpanded2;

class korDropDown : public korControl, public korDropDownModel {
public:
    static constexpr int kSelectionTimerId = 502;
    static constexpr int kFileSelectorId = 10000;
    // Opacity of a previous or next glyph whose step leads nowhere.
    static constexpr float kUnavailableStep = 0.35f;

    korDropDown();
    korDropDown(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
                const wxString& name = "control");
    ~korDropDown() override;

    int32_t appendItem(const wxString& text, int32_t id, bool select);
    int32_t appendItemWithExtra(const wxString& text, const wxString& extra, int32_t id, bool select);
    bool clearItems();
    int32_t getSelectedId() const;
    wxString getSelectedText() const;
    wxString getSelectedExtra() const;
    int32_t getSelection() const { return selection; }
    bool setDisplayText(const wxString& text);
    bool selectById(int32_t id);
    bool selectByPath(const wxString& path);
    void setFolder(const wxString& folder);
    wxString getChosenPath() const { return chosenPath; }
    void editSelectedItem();
    void setEditable(bool on);
    void setShowIds(bool on);
    void setSelection(int32_t index, bool clearTip);

    void postSelectionEvent();
    void postTextChangedEvent();

    // Zones of the face (client pixels).
    bool inTextArea(int32_t x, int32_t y) const;
    int32_t faceWidth() const { return faceSize().x; }
    int32_t faceHeight() const { return faceSize().y; }

    void OnLDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    void OnDoubleClickControl(wxMouseEvent& event) override;
    void applyHSLModifiers() override;
    bool loadBitmaps() override;
    bool OnDoComposeBitmap() override;

    void OnItemChosen(wxCommandEvent& event);
    void OnTimerSelectedItem(wxTimerEvent& event);

    korBitmapPtr overlayBitmap, listIcon, previousIcon, nextIcon;
    bool bitmapsLoaded = false;
    korDropDownExpanded2* listPopup = nullptr;
    int32_t textHeight = 0, textLeft = 0, textWidth = 0, textX = 0;
    wxString displayText;
    wxTimer selectionTimer;
    int32_t pendingSelection = -1;
    int32_t pendingKey = -1;
    bool editable = false;
    wxString fittedText;  // the text as last drawn on the face, fitted to it
    bool showIds = false;
    bool pressedAllItems = false, pressedPrevious = false, pressedNext = false;
    wxString chosenPath;
    wxString folder;

private:
    void init();
    void drawFittedText(korBitmap* picture, const wxString& text);
    void drawNumberBox(korBitmap* picture);
    void openList();
    void chooseFile();

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korDropDown);
    wxDECLARE_EVENT_TABLE();
};

// The list popup: rows of 16 pixels, at most 15 at a time, a scroll bar
// beyond that; the selection inverted, the row under the pointer outlined.
struct korDropDownRow {
    korDropDownItem item;
    int32_t ownerIndex = 0;
    wxRect rect;
};

class korDropDownExpanded2 : public wxPopupWindow {
public:
    static constexpr int kCloseTimerId = 501;

    korDropDownExpanded2();
    ~korDropDownExpanded2() override;
    bool create(korDropDown* owner);
    bool Destroy() override;
    void fillFromOwner();
    // Picks the row under the pointer (as a press inside does).
    bool pick();

    korDropDown* owner = nullptr;
    wxTimer closeTimer;
    korBitmapPtr listPicture, sheenPicture, thumbGlow, thumbGlowActive;
    int32_t selectedRow = -1;
    int32_t hoverRow = -1;
    korDropDownPopupLayout layout;
    int32_t firstRow = 0;
    wxRect thumbRect;
    bool thumbDragging = false;
    bool thumbHover = false;
    int32_t dragStartY = 0, dragStartFirstRow = 0;
    std::vector<korDropDownRow> rows;

private:
    void renderList();
    int32_t textColumn() const;
    void scrollTo(int32_t first);

    void OnLeaveWindow(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnButtonUp(wxMouseEvent& event);
    void OnButtonDown(wxMouseEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnPaint(wxPaintEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    void OnKillFocus(wxFocusEvent&) {}
    void OnActivate(wxActivateEvent&) {}
    void OnMouseWheel(wxMouseEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent& event);

    wxDECLARE_EVENT_TABLE();
};

// The text field of the editor: Escape ends the edit like Enter but marks it
// cancelled.
class korDropDownTextCtrl : public wxTextCtrl {
public:
    korDropDownTextCtrl(wxWindow* parent, wxWindowID id, const wxString& value, const wxSize& size);
    bool escapePressed = false;

private:
    void OnChar(wxKeyEvent& event);
    wxDECLARE_EVENT_TABLE();
};

// The modal editor over the drop-down: the field and a "Done" button. Enter
// or "Done" store the field's text into the target; Escape (by the field or
// by the dialog's own Escape handling), the close request and a click on
// the dialog's surface store nothing.
class korDropDownEditable : public wxDialog {
public:
    korDropDownEditable(korDropDown* dropDown, wxString* target);

    void assimilate();
    void OnEnter(wxCommandEvent& event);
    void OnButtonOk(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnMouseClick(wxMouseEvent& event);
    void OnCharHook(wxKeyEvent& event);
    void OnCloseWindow(wxCloseEvent& event);
    void OnShown(wxShowEvent& event);

    wxString* editTarget = nullptr;
    korDropDownTextCtrl* textField = nullptr;
    wxButton* doneButton = nullptr;
    wxPoint place;  // screen position: over the drop-down

private:
    void drop();
    wxDECLARE_EVENT_TABLE();
};

class korDropDownXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korDropDownXmlHandler);
};
