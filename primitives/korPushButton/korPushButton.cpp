/*
 * Draws and runs a two-picture button that is either sticky, switching at each press, or
 * momentary, set by a press and cleared on release. Pictures pass through three stages: decoded
 * files shared in a cache, the button's own base pair, and working copies that are recoloured and
 * drawn at each compose. A press changes the state, mirrors it to the bound flag, redraws, queues
 * a wxEVT_BUTTON for the parent and then switches off others in its group. The hover outline is
 * painted separately over the face, and the XML handler builds buttons from resource nodes.
 */
#include "primitives/korPushButton/korPushButton.h"

#include <wx/dc.h>

#include "primitives/sessionlog/korPaths.h"

namespace {
[[maybe_unused]] const bool g_registered = korRegisterControlXmlHandlerClass<korPushButtonXmlHandler>(KOR_XRC_PUSH_BUTTON);
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(korPushButton, korControl);

wxBEGIN_EVENT_TABLE(korPushButton, korControl)
wxEND_EVENT_TABLE()

korPushButton::korPushButton(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                             const wxValidator& validator, const wxString& name)
    : korControl(parent, id, pos, size, style | wxNO_BORDER, validator, name) {}

korPushButton::korPushButton() = default;

korPushButton::~korPushButton() { releaseBitmaps(); }

// ---------------------------------------------------------------------------
// Pictures

wxString korPushButton::pictureFile(bool on) const {
    wxString folderPart = bitmapPath + "/";
    // With the path "@" the file is looked for directly in the install folder; "blue" with type 3
    // gives blue/pushbutton_on_3.png below it.
    if (folderPart == "@/") folderPart.clear();
    return wxString::Format(on ? "%s/%spushbutton_on_%d.png" : "%s/%spushbutton_off_%d.png",
                            wxString::FromUTF8(korInstallFolder().c_str()), folderPart, type);
}

// The shadow lies at 2,2 in both pictures, while the face moves from 0,0 to 1,1 in the on picture,
// so it seems pressed towards its shadow. Neither picture grows, so room for the shift must come
// from the source's own margin.
void korPushButton::picturesFromOff(const korBitmap& off, korBitmapPtr& onOut, korBitmapPtr& offOut) {
    const int32_t W = off.width, H = off.height;
    korBitmap shadow(W, H);
    shadow.boxBlur(&off, 2);
    shadow.fill(wxColour(0, 0, 0), false);
    shadow.scaleAlpha(0.25f);
    offOut = std::make_shared<korBitmap>(W, H);
    offOut->clear();
    offOut->draw(&shadow, 2, 2, 1.0f);
    offOut->draw(&off, 0, 0, 1.0f);
    onOut = std::make_shared<korBitmap>(W, H);
    onOut->clear();
    onOut->draw(&shadow, 2, 2, 1.0f);
    onOut->draw(&off, 1, 1, 1.0f);
}

// The base pictures are copies, so they do not depend on the shared ones given back here. Clearing
// the names as well makes the next load look for the files again.
void korPushButton::dropSources() {
    korBitmap::releaseShared(m_pSharedOn);
    korBitmap::releaseShared(m_pSharedOff);
    m_pSharedOn = m_pSharedOff = nullptr;
    m_baseOn.reset();
    m_baseOff.reset();
    m_onFile.clear();
    m_offFile.clear();
}

bool korPushButton::loadBitmaps() {
    if (onBitmap || offBitmap) return false;
    const wxString onName = pictureFile(true), offName = pictureFile(false);
    // The base pair is rebuilt only when it is missing or a file name has changed, for instance
    // through another type or path.
    if (!m_baseOn || !m_baseOff || onName != m_onFile || offName != m_offFile) {
        dropSources();
        m_onFile = onName;
        m_offFile = offName;
        if (korBitmap::fileExists(onName)) m_pSharedOn = korBitmap::acquireShared(onName);
        if (korBitmap::fileExists(offName)) m_pSharedOff = korBitmap::acquireShared(offName);
        if (m_pSharedOn && m_pSharedOff) {
            m_baseOn = std::make_shared<korBitmap>(*m_pSharedOn);
            m_baseOff = std::make_shared<korBitmap>(*m_pSharedOff);
        } else if (m_pSharedOff) {
            picturesFromOff(*m_pSharedOff, m_baseOn, m_baseOff);
        } else {
            // Without an off file both pictures are 1 by 1, even if an on file exists, so the code
            // below still has something to copy and measure.
            m_baseOn = std::make_shared<korBitmap>(1, 1);
            m_baseOff = std::make_shared<korBitmap>(1, 1);
        }
        // The decoded files stay in the cache while the button lives, so
        // buttons of one Type share them and nothing is read twice.
        if (!m_pSharedOff && m_pSharedOn) {
            korBitmap::releaseShared(m_pSharedOn);
            m_pSharedOn = nullptr;
        }
    }
    // Recolouring alters these copies and not the base pair; otherwise a hue shift of 10 would add
    // up to 30 after three composes.
    onBitmap = std::make_shared<korBitmap>(*m_baseOn);
    offBitmap = std::make_shared<korBitmap>(*m_baseOff);
    pictureWidth = onBitmap->width;
    pictureHeight = onBitmap->height;
    return true;
}

bool korPushButton::releaseBitmaps() {
    onBitmap.reset();
    offBitmap.reset();
    dropSources();
    return true;
}

void korPushButton::applyHSLModifiers() {
    if (!onBitmap || !offBitmap) return;
    onBitmap->shiftHSL(hueShift, saturationShift, lightnessShift, 1.0f);
    offBitmap->shiftHSL(hueShift, saturationShift, lightnessShift, 1.0f);
}

// Fresh copies of the decoded pictures, coloured, at every compose.
bool korPushButton::OnDoComposeBitmap() {
    // Both must be empty first, since loadBitmaps returns at once while either is set.
    onBitmap.reset();
    offBitmap.reset();
    loadBitmaps();
    applyHSLModifiers();
    if (composedBitmap) composedBitmap->draw(state ? onBitmap.get() : offBitmap.get(), 0, 0, opacity);
    return true;
}

// ---------------------------------------------------------------------------
// State, groups and the bound flag

void korPushButton::pressOn(bool newState) {
    state = newState;
    if (boundFlag) *boundFlag = state;
    redraw(true);
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        // Queued rather than processed here, so the parent's handler runs after updateGroup and
        // finds the group settled.
        parent->GetEventHandler()->AddPendingEvent(click);
    }
    updateGroup();
}

void korPushButton::OnLDownControl(wxMouseEvent&) {
    // A sticky button that is on goes off when pressed again, which can leave its group with none
    // on.
    pressOn(sticky ? !state : true);
    if (!sticky) startTimer(clickTimerPeriod);
}

// Releasing a momentary button sends no event; its click was already reported at the press.
void korPushButton::OnLUpControl(wxMouseEvent&) {
    if (sticky) return;
    state = false;
    if (boundFlag) *boundFlag = false;
    redraw(true);
    updateGroup();
}

// wxWidgets reports the second press of a quick pair as a double click, so it is passed on as a
// press and not lost.
void korPushButton::OnDoubleClickControl(wxMouseEvent& event) { OnLDown(event); }

void korPushButton::setState(bool newState, bool sendEvent) {
    // A momentary button can only be set to off from here, and without an event.
    if (!sticky) newState = sendEvent = false;
    if (newState == state) return;
    if (!sendEvent) {
        state = newState;
        if (boundFlag) *boundFlag = state;
        redraw(true);
        updateGroup();
        return;
    }
    // The state is known to differ from newState, so the toggle of one simulated press ends on
    // newState and sends the event in the usual way.
    wxMouseEvent none(wxEVT_NULL);
    OnLDown(none);
    OnLUp(none);
}

// The pointer is kept and written at later state changes, so the flag must outlive the button or
// be detached with null. A sticky button takes over the flag's value, a momentary one goes to off;
// neither sends an event.
void korPushButton::setBoundFlag(bool* flag) {
    boundFlag = flag;
    if (!flag) return;
    const bool take = sticky ? *flag : false;
    if (take == state) return;
    state = take;
    *flag = state;
    redraw(true);
    updateGroup();
}

// Works among direct children of one parent that share a positive group number, and only when this
// button is on. Those switched off have their bound flags cleared but send no event. The nested
// call returns at once, as that button's state is already false.
void korPushButton::updateGroup() {
    if (group <= 0 || !state) return;
    wxWindow* parent = GetParent();
    if (!parent) return;
    const wxWindowList siblings = parent->GetChildren();
    for (wxWindow* w : siblings) {
        if (w == this || !w->IsKindOf(wxCLASSINFO(korPushButton))) continue;
        auto* other = static_cast<korPushButton*>(w);
        if (other->group != group || !other->state) continue;
        other->state = false;
        if (other->boundFlag) *other->boundFlag = false;
        other->redraw(true);
        other->updateGroup();
    }
}

// Reports without changing the state; unlike in pressOn, the handlers run before this returns.
void korPushButton::sendValueEvent() {
    if (wxWindow* parent = GetParent()) {
        wxCommandEvent click(wxEVT_BUTTON, GetId());
        click.SetEventObject(this);
        parent->GetEventHandler()->ProcessEvent(click);
    }
}

// ---------------------------------------------------------------------------
// Hover outline: drawn over the freshly painted face (no raster operation),
// so a repaint removes it.

void korHoverOutline::paintOutline(korControl* control, wxDC& dc, int32_t w, int32_t h) {
    const bool due = hoveringSquare && !suppressSquareOnce && control->IsEnabled();
    // Cleared at each paint, whether or not the outline was due, so a lost focus hides it for one
    // paint only.
    suppressSquareOnce = false;
    if (!due) return;
    // The pointer is tested at paint time, so the repaint asked for when it leaves the picture
    // drops the outline.
    const wxPoint p = control->ScreenToClient(korInputState().mousePosition());
    if (p.x < 0 || p.y < 0 || p.x >= control->pictureWidth || p.y >= control->pictureHeight) return;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(127, 100, 90), 1, wxPENSTYLE_DOT));
    dc.DrawRectangle(0, 0, w, h);
}

void korHoverOutline::outlineFocusLost(korControl* control) {
    if (!hoveringSquare) return;
    suppressSquareOnce = true;
    control->Refresh(true);
}

void korHoverOutline::outlinePointerMoved(korControl* control) {
    if (hoveringSquare) control->Refresh(true);
}

void korPushButton::OnPaintOverlay(wxDC& dc) { paintOutline(this, dc, pictureWidth, pictureHeight); }
void korPushButton::OnLostFocusControl(wxEvent&) { outlineFocusLost(this); }
void korPushButton::OnDragControl(wxMouseEvent&) { outlinePointerMoved(this); }
void korPushButton::OnLeaveControl(wxMouseEvent&) { outlinePointerMoved(this); }

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korPushButtonXmlHandler, wxXmlResourceHandler);

bool korPushButtonXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korPushButton"); }

// When Group, STICKY or HOVERING_SQUARE is absent from the node, the button keeps the value it
// already has.
void korPushButtonXmlHandler::applyButtonAttributes(korPushButton* b) {
    applyAttributes(b, {"BITMAP_PATH", "Type", "HSL_MODIFIERS"}, false);
    if (HasParam("Group")) b->group = static_cast<int32_t>(readWholeNumber("Group"));
    applyAttributes(b, {"korToolTip"}, false);
    if (HasParam("STICKY")) b->sticky = readFlag("STICKY");
    if (HasParam("HOVERING_SQUARE")) b->hoveringSquare = readFlag("HOVERING_SQUARE");
    applyAttributes(b, {"midiAware"}, false);
}

wxObject* korPushButtonXmlHandler::DoCreateResource() {
    korPushButton* b = createControl<korPushButton>();
    applyButtonAttributes(b);
    finishControl(b);
    return b;
}
