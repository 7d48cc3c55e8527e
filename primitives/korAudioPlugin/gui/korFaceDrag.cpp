/*
 * Carries a module face's drag from press to release and works out where the module goes. A press
 * creates a korFaceDrag, which composes the editor's picture once; each motion finds the panel
 * under the pointer, redraws one band of the canvas and has korChainDragView show it. The release
 * reads the target and the delete flag, ends the drag, and then posts a removal or asks the engine
 * for a move. Snapshot, canvas and view belong to the drag object, so dropping it cleans up after
 * a release and after a lost capture alike.
 */
#include "primitives/korAudioPlugin/gui/korFaceDrag.h"

#include <algorithm>

#include <wx/dcclient.h>

#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korTextDisplay/korTextDisplay.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

const wxColour kRed(255, 0, 0);
// The faint copy tells the user that a release here changes nothing: no panel below, or the
// module's own face.
constexpr float kNoTargetOpacity = 0.25f;
constexpr float kTargetOpacity = 0.66f;
constexpr int32_t kDeleteFrameWidth = 750;
// Also the last column of the 750 pixel delete frame (0..749), where its diagonals end.
constexpr int32_t kMoveFrameWidth = 749;

void blit(korBitmap& into, const korBitmap* picture, int32_t x, int32_t y) {
    // Callers pass pictures that may be null or not loaded; those are skipped and leave what is
    // already there.
    if (picture && picture->isUsable()) into.copyRect(picture, x, y, picture->width, picture->height, 0, 0);
}

// The panels of the editor's column, in child order.
template <typename F>
void forEachPanel(korGenericGUI* editor, F f) {
    // The drag view is a child of the editor too; the cast leaves it out, so it cannot become a
    // drop target.
    for (wxWindow* child : editor->GetChildren())
        if (auto* panel = dynamic_cast<korModulePanel*>(child))
            if (panel->IsShown()) f(panel);
}

}  // namespace

int32_t korDragDestination(int32_t from, const korDragTarget& target, int32_t moduleCount) {
    switch (target.kind) {
        case korDragTarget::nothing:
        case korDragTarget::ownFace: return -1;
        case korDragTarget::chainHeader: return 0;
        // The dragged module is itself counted, so the last place is one less: with 6 modules it
        // goes to index 5.
        case korDragTarget::insertPanel: return moduleCount - 1;
        case korDragTarget::moduleFace: {
            int32_t to = target.moduleIndex;
            // Coming from 5 onto a splitter face at 2, the module goes to 3, right behind that
            // face. Coming from 1 it takes 2, because its own removal moves the face up to 1.
            if ((target.splitterType == 1 || target.splitterType == 2) && to < from) ++to;
            return to;
        }
    }
    return -1;
}

std::unique_ptr<korBitmap> korComposePanelPicture(korModulePanel* panel) {
    if (!panel) return nullptr;
    const wxSize size = panel->GetSize();
    if (size.x <= 0 || size.y <= 0) return nullptr;
    auto picture = std::make_unique<korBitmap>(size.x, size.y);
    picture->fill(wxColour(0, 0, 0), true);
    const korBitmap* own = panel->getBackground();
    blit(*picture, own && own->isUsable() ? own : panel->getBorrowedBackground(), 0, 0);
    // Child order decides what lies on top where pictures overlap. Children of other window types
    // are left out of the picture.
    for (wxWindow* child : panel->GetChildren()) {
        if (!child->IsShown()) continue;
        const wxPoint at = child->GetPosition();
        if (auto* control = dynamic_cast<korControl*>(child))
            blit(*picture, control->composedBitmap.get(), at.x, at.y);
        else if (auto* display = dynamic_cast<korTextDisplay*>(child))
            blit(*picture, display->composedBitmap.get(), at.x, at.y);
    }
    return picture;
}

std::unique_ptr<korBitmap> korComposeEditorPicture(korGenericGUI* editor) {
    if (!editor) return nullptr;
    const wxSize size = editor->GetSize();
    if (size.x <= 0 || size.y <= 0) return nullptr;
    auto picture = std::make_unique<korBitmap>(size.x, size.y);
    picture->fill(wxColour(0, 0, 0), true);
    forEachPanel(editor, [&](korModulePanel* panel) {
        const wxPoint at = panel->GetPosition();
        // Panels scrolled out of view are not composed: one at y = -300 with height 200 ends at
        // -100, above the visible area.
        if (at.y >= size.y || at.y + panel->GetSize().y <= 0) return;
        std::unique_ptr<korBitmap> face = korComposePanelPicture(panel);
        blit(*picture, face.get(), at.x, at.y);
    });
    return picture;
}

// ------------------------------------------------------------ view

wxBEGIN_EVENT_TABLE(korChainDragView, wxWindow)
    EVT_PAINT(korChainDragView::OnPaint)
    EVT_ERASE_BACKGROUND(korChainDragView::OnErase)
wxEND_EVENT_TABLE()

korChainDragView::korChainDragView(wxWindow* editor, const korBitmap* canvas) : m_pCanvas(canvas) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(editor, wxID_ANY, wxPoint(0, 0), wxSize(1, 1), wxBORDER_NONE, "dragView");
    // Stays hidden until the first motion calls showBand, so a mere click in the strip shows no
    // overlay.
    Hide();
}

void korChainDragView::showBand(int32_t top, int32_t height) {
    m_top = top;
    // The column's width: the editor's scroll bar beside it stays as it is.
    const int32_t width = m_pCanvas ? std::min(m_pCanvas->width, kDeleteFrameWidth) : 0;
    SetSize(0, top, std::max(width, 1), std::max(height, 1));
    if (!IsShown()) Show();
    Raise();
    // Needed even when the size is unchanged: the canvas has new content and the band another
    // position.
    Refresh(false);
}

void korChainDragView::OnPaint(wxPaintEvent&) {
    // Created before the early return, because a paint handler must make its paint DC even if it
    // draws nothing.
    wxPaintDC dc(this);
    if (!m_pCanvas || !m_pCanvas->isUsable()) return;
    const wxSize size = GetClientSize();
    korBitmap band(size.x, size.y);
    band.fill(wxColour(0, 0, 0), true);
    band.copyRect(m_pCanvas, 0, 0, size.x, size.y, 0, m_top);
    // With the face dragged above the editor's top, the band's first rows have no canvas behind
    // them. For top -30 and height 200, canvas rows 0..169 belong at band rows 30..199.
    if (m_top < 0) band.copyRect(m_pCanvas, 0, -m_top, size.x, size.y + m_top, 0, 0);
    dc.DrawBitmap(band.toWxBitmap(), 0, 0, false);
}

// ------------------------------------------------------------ one drag

korFaceDrag::korFaceDrag(korModulePanel* face, korGenericGUI* editor, int32_t grabY)
    : m_pFace(face), m_pEditor(editor), m_grabY(grabY) {
    m_snapshot = korComposeEditorPicture(editor);
    if (m_snapshot) m_canvas = std::make_unique<korBitmap>(*m_snapshot);
    m_facePicture = korComposePanelPicture(face);
    auto moveHere = std::make_unique<korBitmap>(wxString::FromUTF8(korAssetPath("skins/move_here.png")),
                                                wxBITMAP_TYPE_PNG);
    if (moveHere->isUsable()) m_moveHere = std::move(moveHere);
    // The first motion puts the whole snapshot back into the canvas.
    m_bandTop = 0;
    m_bandBottom = m_snapshot ? m_snapshot->height : 0;
    // The view keeps a plain pointer to the canvas, so it must be gone before the canvas is freed.
    if (m_canvas) m_pView = new korChainDragView(editor, m_canvas.get());
}

korFaceDrag::~korFaceDrag() {
    // The destructor body runs before the members are released, which keeps the canvas alive until
    // the view is destroyed.
    if (m_pView) m_pView->Destroy();
}

void korFaceDrag::motion(int32_t mx, int32_t my) {
    bDeletes = false;
    m_pDropTarget = nullptr;
    const wxSize faceSize = m_pFace->GetSize();
    const wxPoint facePos = m_pFace->GetPosition();
    const int32_t w = faceSize.x, h = faceSize.y;
    // The grabbed point stays under the pointer: a face at y = 200, grabbed at 40 with the pointer
    // now at 90, is drawn at 250.
    const int32_t x0 = facePos.x, y0 = facePos.y + (my - m_grabY);
    // The hit test takes the face's left edge instead of the pointer's x. A pointer far to the
    // side, as in the delete gesture, thus still finds the panel at its height.
    const int32_t px = facePos.x + 1, py = facePos.y + my;
    KOR_LOG(KOR_LOG_VERBOSE, "Dragging mouse over main window. Parent coordinates, y = %d", py);
    KOR_LOG(KOR_LOG_VERBOSE, "Dragging mouse over main window. Our coordinates %dx%d", mx, my);
    forEachPanel(m_pEditor, [&](korModulePanel* panel) {
        if (!m_pDropTarget && panel->GetRect().Contains(px, py)) m_pDropTarget = panel;
    });
    // The drop target is already set, so a move still works when there is no picture to draw.
    if (!m_canvas || !m_snapshot) return;

    // The last band back from the snapshot, then this step's picture.
    m_canvas->copyRect(m_snapshot.get(), 0, m_bandTop, m_snapshot->width, m_bandBottom - m_bandTop, 0, m_bandTop);
    const korBitmap* face = m_facePicture.get();
    auto centred = [&](const korBitmap* picture) {
        if (!picture || !picture->isUsable() || !face) return;
        m_canvas->draw(picture, x0 + face->width / 2 - picture->width / 2, y0 + face->height / 2 - picture->height / 2,
                       1.0f);
    };
    Ux_miscCoreAccess* own = m_pFace->getModule();
    // The order counts: without a panel at the pointer's height there is no delete either, and the
    // delete gesture wins over a move.
    if (!m_pDropTarget) {
        m_canvas->draw(face, x0, y0, kNoTargetOpacity);
    } else if (korDragDeletes(mx, w)) {
        m_canvas->draw(face, x0, y0, kTargetOpacity);
        m_canvas->drawBevel(wxRect(0, y0, kDeleteFrameWidth, h), kRed, false);
        m_canvas->drawAntialiasedLine(0.0f, float(y0), float(kMoveFrameWidth), float(y0 + h - 1), kRed, 1.0f);
        m_canvas->drawAntialiasedLine(float(kMoveFrameWidth), float(y0), 0.0f, float(y0 + h - 1), kRed, 1.0f);
        centred(m_pFace->getDeletePicture());
        bDeletes = true;
    } else if (!m_pDropTarget->getModule() || m_pDropTarget->getModule() != own) {
        m_canvas->draw(face, x0, y0, kTargetOpacity);
        centred(m_moveHere.get());
        m_canvas->drawBevel(wxRect(0, y0, kMoveFrameWidth, h), kRed, false);
    } else {
        m_canvas->draw(face, x0, y0, kNoTargetOpacity);
    }
    if (m_pView) m_pView->showBand(y0, h);
    // Remembers the rows just drawn on, which the next motion restores from the snapshot.
    m_bandTop = y0;
    m_bandBottom = y0 + h;
}

korDragTarget korFaceDrag::target() const {
    korDragTarget t;
    korModulePanel* panel = m_pDropTarget;
    if (!panel) return t;
    if (panel == m_pFace) {
        t.kind = korDragTarget::ownFace;
        return t;
    }
    Ux_miscNativeAccess* engine = m_pEditor ? m_pEditor->getEngine() : nullptr;
    if (Ux_miscCoreAccess* module = panel->getModule()) {
        t.kind = korDragTarget::moduleFace;
        t.moduleIndex = engine ? engine->getModuleIndex(module) : -1;
        t.splitterType = module->getSplitterType();
        return t;
    }
    // Panels without a module are told apart by which shared bitmap they borrow, compared by
    // address. The null test keeps a missing borrowed picture from matching a missing editor
    // bitmap.
    const korBitmap* borrowed = panel->getBorrowedBackground();
    const bool insertPanel = borrowed && m_pEditor &&
                             (borrowed == m_pEditor->getEmptyAboveBitmap() || borrowed == m_pEditor->getEmptyBelowBitmap());
    t.kind = insertPanel ? korDragTarget::insertPanel : korDragTarget::chainHeader;
    return t;
}

// ------------------------------------------------------------ the face's mouse handlers

void korModulePanel::OnMouseDown(wxMouseEvent& event) {
    const int32_t x = event.GetX(), y = event.GetY();
    KOR_LOG(KOR_LOG_VERBOSE, "Mouse click on client position  %dx%d, module %s", x, y,
            m_pModule ? m_pModule->getName() : "Unknown");
    if (!m_pModule) return;
    korGenericGUI* editor = dynamic_cast<korGenericGUI*>(GetParent());
    if (!korInGrabStrip(x) || m_pModule->getSplitterType() != 0 || !editor) {
        if (event.RightDown()) OnFacePopup(event);
        return;
    }
    // Ends a leftover drag first; plain assignment would build the new one, with its view, while
    // the old view still existed.
    m_pDrag.reset();
    m_pDrag = std::make_unique<korFaceDrag>(this, editor, y);
    // With the capture, motion and release reach this face even when the pointer is over other
    // panels or beside the editor.
    if (!HasCapture()) CaptureMouse();
}

void korModulePanel::OnMouseMotion(wxMouseEvent& event) {
    const int32_t mx = event.GetX(), my = event.GetY();
    wxStockCursor cursor = wxCURSOR_ARROW;
    if (m_pDrag) {
        cursor = wxCURSOR_SIZING;
        m_pDrag->motion(mx, my);
    } else if (m_pModule && m_pModule->getSplitterType() == 0 && korInGrabStrip(mx)) {
        cursor = wxCURSOR_SIZING;
    }
    SetCursor(wxCursor(cursor));
}

void korModulePanel::endDrag() {
    if (HasCapture()) ReleaseMouse();
    m_pDrag.reset();
    if (wxWindow* editor = GetParent()) editor->Refresh(false);
}

void korModulePanel::OnMouseUp(wxMouseEvent&) {
    if (!m_pDrag) return;
    // Both answers are read before endDrag, which destroys the drag object.
    const korDragTarget target = m_pDrag->target();
    const bool deletes = m_pDrag->deletes();
    endDrag();
    korGenericGUI* editor = dynamic_cast<korGenericGUI*>(GetParent());
    if (!m_pModule || !m_pEngine) return;
    if (deletes) {
        if (editor) editor->postChainEdit(korChainEdit::remove, m_pModule);
        return;
    }
    const int32_t from = m_pEngine->getModuleIndex(m_pModule);
    const int32_t to = korDragDestination(from, target, m_pEngine->getModuleCount());
    // from is negative for a module not in the chain, to for a drop that moves nothing. Equal
    // values do reach the engine: module 3 dropped on a splitter face at 2 gives 3 again.
    if (from < 0 || to < 0) return;
    KOR_LOG(KOR_LOG_STATUS, "Moving module %d to %d", from, to);
    m_pEngine->moveModule(from, to);
}

void korModulePanel::OnMouseCaptureLost(wxMouseCaptureLostEvent&) {
    if (!m_pDrag) return;
    // The capture is already gone, so there is nothing to release; the drag is abandoned without a
    // move or a delete.
    m_pDrag.reset();
    if (wxWindow* editor = GetParent()) editor->Refresh(false);
}
