// Moving and deleting modules by dragging their faces.
//
// A press in a face's grab strip (x 0..31 or from 719 to the right edge)
// starts a drag: the face keeps the mouse, and a translucent copy of its
// picture follows the pointer up and down the chain editor. The panel under
// the pointer shows where the module will go (a red frame and the
// move-here picture); more than 10 pixels beyond the face's left or right
// edge the gesture deletes (a red frame, two red diagonals and the delete
// picture). Releasing moves the module through the engine or posts the
// delete request to the editor.
//
// The toolkit reads no picture back from a window and drops drawing outside
// painting, and the editor's own area lies under its panels: the editor's
// picture is composed once per drag from its panels (their backgrounds and
// their controls' composed pictures), the overlay is drawn into a canvas of
// the editor's size, and korChainDragView, a window of the editor above its
// column, paints the canvas band where the face is now. When the drag ends
// the view goes and the panels show again as they were.
#pragma once
#include <cstdint>
#include <memory>

#include <wx/window.h>

class korBitmap;
class korGenericGUI;
class korModulePanel;

inline constexpr int32_t kKorGrabStripLeftEnd = 31;    // x <= this grabs
inline constexpr int32_t kKorGrabStripRightStart = 719; // x >= this grabs
inline constexpr int32_t kKorDeleteMargin = 10;

inline bool korInGrabStrip(int32_t x) { return x <= kKorGrabStripLeftEnd || x >= kKorGrabStripRightStart; }
// The pointer (face coordinates) is far enough beside the face to delete.
inline bool korDragDeletes(int32_t mx, int32_t faceWidth) {
    return mx < -kKorDeleteMargin || mx > faceWidth + kKorDeleteMargin;
}

// What the pointer is over when the face is released.
struct korDragTarget {
    enum Kind { nothing, ownFace, moduleFace, insertPanel, chainHeader } kind = nothing;
    int32_t moduleIndex = -1;  // moduleFace: the module's chain index
    int32_t splitterType = 0;  // moduleFace: 1 or 2 for a splitter's A or B module
};

// The chain index the dragged module goes to, -1 for no move: the chain
// header is the start, an insert panel the end; a module face its place,
// one further on for a splitter's A or B face when the module comes from
// below it.
int32_t korDragDestination(int32_t from, const korDragTarget& target, int32_t moduleCount);

// A panel's picture as it shows: its background (its own or the borrowed
// one) and every skinned child's composed picture at its place.
std::unique_ptr<korBitmap> korComposePanelPicture(korModulePanel* panel);
// The editor's picture composed from its panels (black where there is none).
std::unique_ptr<korBitmap> korComposeEditorPicture(korGenericGUI* editor);

// Paints a band of the drag canvas over the editor's column.
class korChainDragView : public wxWindow {
public:
    korChainDragView(wxWindow* editor, const korBitmap* canvas);
    // Shows canvas rows top .. top + height, full width.
    void showBand(int32_t top, int32_t height);
    int32_t getBandTop() const { return m_top; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnErase(wxEraseEvent&) {}
    const korBitmap* m_pCanvas;
    int32_t m_top = 0;
    wxDECLARE_EVENT_TABLE();
};

// One drag of a face: made at the press, destroyed at the release.
class korFaceDrag {
public:
    korFaceDrag(korModulePanel* face, korGenericGUI* editor, int32_t grabY);
    ~korFaceDrag();
    korFaceDrag(const korFaceDrag&) = delete;
    korFaceDrag& operator=(const korFaceDrag&) = delete;

    // The pointer at (mx, my) in face coordinates.
    void motion(int32_t mx, int32_t my);
    // What a release now would do (the target of the last motion).
    korDragTarget target() const;
    bool deletes() const { return bDeletes; }
    korModulePanel* dropPanel() const { return m_pDropTarget; }
    const korBitmap* canvas() const { return m_canvas.get(); }
    int32_t bandTop() const { return m_bandTop; }
    int32_t bandBottom() const { return m_bandBottom; }

private:
    korModulePanel* m_pFace;
    korGenericGUI* m_pEditor;
    int32_t m_grabY;
    std::unique_ptr<korBitmap> m_snapshot;
    std::unique_ptr<korBitmap> m_canvas;
    std::unique_ptr<korBitmap> m_facePicture;
    std::unique_ptr<korBitmap> m_moveHere;
    korChainDragView* m_pView = nullptr;
    korModulePanel* m_pDropTarget = nullptr;
    bool bDeletes = false;
    int32_t m_bandTop = 0;
    int32_t m_bandBottom = 0;
};
