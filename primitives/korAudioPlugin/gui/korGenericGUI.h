// korGenericGUI: the chain editor. It stacks the chain header, one face per
// chain module in chain order and a column of insert panels that fills the
// rest of the view; the content scrolls by 64-pixel units (scroll bar and
// wheel). It turns the faces' chain-edit requests into engine calls after
// the face's handler has returned, rebuilds when the engine asks (at once or
// through a posted event that also ends the freeze), puts a convolver behind
// an amplifier that asks for its default cabinet, and keeps the modal-window
// stack through which dialogs disable the faces while they are open.
//
// Posted requests never carry a module's address as their only identity: a
// request names the module by the serial the engine gave it and is resolved
// in the chain when it runs, so a module deleted or replaced in between (a
// second delete, a program load) makes the request a no-op.
//
// autoModalWindow registers a dialog on the stack for its lifetime;
// korMessageDialog is the skinned message box and korGenericGUI::korMessage
// shows a formatted text in it. GUI thread only: the engine hands it the
// modules that leave the chain on the GUI thread too (keepModuleWhileModal).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/dnd.h>
#include <wx/panel.h>
#include <wx/scrolbar.h>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/engine/korDefaultCabinetRequest.h"

class korBitmap;
class korModulePanel;
class korPushButton;

// The chain-edit requests a face posts.
enum class korChainEdit { remove, replace, insertAfter, insertBefore };

class korGenericGUI : public wxPanel, public Ux_korEditor, public Ux_korCabinetRequestSink {
public:
    static constexpr int32_t kUnitPixels = 64;
    // What shows round the editor in a window larger than it.
    static inline const wxColour kSurround{23, 24, 26};
    static constexpr int32_t kMaxInsertPanels = 16;

    korGenericGUI(Ux_miscNativeAccess* engine, wxWindow* parent);
    ~korGenericGUI() override;

    // --- own operations ---
    // Creates the window inside the parent and runs the first rebuild.
    virtual bool OnCreatePanel() = 0;
    virtual bool OnFileDropped(const std::string& path);
    virtual korModulePanel* createChainHeader(const wxPoint& position);

    // --- Ux_korEditor ---
    void refreshModuleConfiguration(bool synchronous) override;
    void freezeOnce() override;
    void OnCpuLoad(float) override {}
    void createPanelWithDropTarget() override;
    Ux_korChainHeaderPanel* getChainHeaderPanel() override;
    void postLoadDefaultCabinet(const std::string& cabinetPath, Ux_miscCoreAccess* module) override;
    wxWindow* getWindow() override { return this; }
    int32_t getModalWindowCount() override;
    bool keepModuleWhileModal(Ux_miscCoreAccess* module) override;

    // --- Ux_korCabinetRequestSink ---
    void postLoadDefaultCabinet(const std::string& cabinetPath, uint32_t moduleSerial) override;

    void thawOnce();
    bool isFrozenOnce() const { return bFrozen; }
    void setScrollPosition(int32_t offset, bool updateScrollBar, bool movePanels);
    bool handleDroppedFile(const std::string& path);
    // Posts a chain edit of a face: it runs after the caller's handler.
    void postChainEdit(korChainEdit kind, Ux_miscCoreAccess* module, int32_t catalogueIndex = -1);

    // --- modal-window stack ---
    void storeModalWindowOnStack(wxWindow* window);
    void removeModalWindowOnStack(wxWindow* window);
    // Formats (printf, at most 1022 characters) and shows the skinned box
    // over the editor; returns the button code (2 Yes, 4 OK, 8 No, 16
    // Cancel), 10 when the text could not be formatted.
    static int32_t korMessage(korGenericGUI* editor, int32_t style, const char* format, ...)
        __attribute__((format(printf, 3, 4)));
    // False while a dialog of an editor is open: input for windows that are
    // not the toolkit's is not wanted then.
    static bool isForeignInputAllowed();

    // --- what the rebuild left ---
    Ux_miscNativeAccess* getEngine() const { return m_pEngine; }
    bool hasFilmStripSkin() const { return bFilmStripSkin; }
    korModulePanel* getChainHeader() const { return m_pChainHeader; }
    korModulePanel* getInsertPanel(int32_t i) const;
    int32_t getInsertPanelCount() const;
    int32_t getScrollOffset() const { return iScrollOffset; }
    int32_t getContentHeight() const { return iContentHeight; }
    int32_t getViewHeight();
    wxScrollBar* getScrollBar() const { return m_pScrollBar; }
    korBitmap* getEmptyAboveBitmap() const { return m_pEmptyAbove; }
    korBitmap* getEmptyBelowBitmap() const { return m_pEmptyBelow; }
    int32_t keptModuleCount();
    // Rebuilds run so far (synchronous ones, posted ones when they ran).
    int32_t getRebuildCount() const { return iRebuilds; }

    // --- what could not be built ---
    // A part of the skin that could not be loaded, said once per editor in
    // the editor's own notice (never a box: an editor inside a host must not
    // hold the host's call in a modal loop).
    void noteProblem(const std::string& text);
    // The notice shown now, or null; its text.
    wxWindow* getNotice() const { return m_pNotice; }
    std::string getNoticeText() const { return m_noticeText; }

    // Handlers, public so that faces can forward to them.
    void OnMouseWheel(wxMouseEvent& event);

protected:
    void OnChainEditEvent(wxCommandEvent& event);
    void OnAsyncRefreshModules(wxCommandEvent& event);
    void OnLoadDefaultCabinet(wxCommandEvent& event);
    void OnEraseBackground(wxEraseEvent&) {}
    // The chain module a posted request names, or null when it has gone.
    Ux_miscCoreAccess* resolveModule(const wxCommandEvent& event);
    uint32_t serialOf(Ux_miscCoreAccess* module);
    void addInsertButton(korModulePanel* panel);
    // Every face of the chain enabled or disabled.
    void enableFaces(bool enable);
    // Deletes the modules kept for the dialogs (GUI thread).
    void releaseKeptModules();
    // The rebuild itself (refreshModuleConfiguration gathers its messages).
    void rebuildColumn();
    // Shows the problems noted and not said yet in the notice.
    void showProblems();
    void OnNoticeOk(wxCommandEvent& event);
    // A window made larger than the editor (a host's, a maximised frame)
    // shows it centred on the rack's dark background.
    void centreInParent();
    void OnParentSize(wxSizeEvent& event);
    bool m_centring = false;

    Ux_miscNativeAccess* m_pEngine;
    wxWindow* m_pParentWindow;
    korBitmap* m_pEmptyAbove = nullptr;
    korBitmap* m_pEmptyBelow = nullptr;
    korModulePanel* m_pChainHeader = nullptr;
    korModulePanel* m_pInsertPanels[kMaxInsertPanels] = {};
    bool bFrozen = false;
    wxScrollBar* m_pScrollBar = nullptr;
    int32_t iScrollOffset = 0;
    int32_t iContentHeight = 0;
    bool bFilmStripSkin = false;
    int32_t iRebuilds = 0;
    std::recursive_mutex m_modalLock;
    std::vector<wxWindow*> m_modalWindows;
    std::vector<Ux_miscCoreAccess*> m_keptModules;  // under m_modalLock
    std::vector<std::string> m_saidProblems, m_pendingProblems;
    wxWindow* m_pNotice = nullptr;
    std::string m_noticeText;
    // Expires with the editor: posted calls that run later do nothing.
    std::shared_ptr<int> m_liveness = std::make_shared<int>(0);

    wxDECLARE_EVENT_TABLE();
};

// The text of the editor's notice: what could not be loaded, one line each
// (at most eight, then how many more), and what to do. The skin folder is
// named alone when it cannot be read at all.
std::string korEditorProblemText(const std::vector<std::string>& problems, const std::string& skinFolder);

// Hands dropped files to the editor.
class korFileDropTarget : public wxFileDropTarget {
public:
    explicit korFileDropTarget(korGenericGUI* editor) : m_pEditor(editor) {}
    bool OnDropFiles(wxCoord x, wxCoord y, const wxArrayString& files) override;

private:
    korGenericGUI* m_pEditor;
};

// A dialog's registration on the editor's modal-window stack, for the
// lifetime of the object (a member of the dialog).
class autoModalWindow {
public:
    autoModalWindow();
    ~autoModalWindow();
    autoModalWindow(const autoModalWindow&) = delete;
    autoModalWindow& operator=(const autoModalWindow&) = delete;
    void set(wxWindow* window, korGenericGUI* editor);

private:
    wxWindow* m_pWindow = nullptr;
    korGenericGUI* m_pEditor = nullptr;
};

// Modal dialogs of the toolkit running now, any of them (ours, the
// toolkit's own message and file boxes), counted as they enter and leave
// their loops. GUI thread only.
int32_t korModalDialogsRunning();
// Runs `task` once no modal dialog runs any more, after the handler that
// closed the last one has returned (at once, posted, when none runs now).
void korAfterModalDialogs(std::function<void()> task);

// Style bits and answer codes of the skinned box (the toolkit's values).
enum : int32_t {
    KOR_BOX_YES = 0x2,
    KOR_BOX_OK = 0x4,
    KOR_BOX_NO = 0x8,
    KOR_BOX_CANCEL = 0x10,
    KOR_BOX_ICON_EXCLAMATION = 0x100,
    KOR_BOX_ICON_ERROR = 0x200,
    KOR_BOX_ICON_QUESTION = 0x400,
    KOR_BOX_ICON_INFORMATION = 0x800,
};

// The skinned message box: drawn at twice its size and reduced, one or two
// buttons, on the editor's modal stack for its lifetime.
class korMessageDialog : public wxDialog {
public:
    korMessageDialog(korGenericGUI* parent, int32_t style, const std::string& message);
    ~korMessageDialog() override;

    const korBitmap* getFace() const { return m_face.get(); }
    // The buttons in order (one or two), for tests and keyboard handling.
    const std::vector<wxWindow*>& getButtons() const { return m_buttons; }
    std::string getIconName() const { return m_iconName; }

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent&) {}
    void OnOk(wxCommandEvent&) { EndModal(KOR_BOX_OK); }
    void OnCancel(wxCommandEvent&) { EndModal(KOR_BOX_CANCEL); }
    void OnYes(wxCommandEvent&) { EndModal(KOR_BOX_YES); }
    void OnNo(wxCommandEvent&) { EndModal(KOR_BOX_NO); }
    void OnKey(wxKeyEvent& event);

    korGenericGUI* m_pParentEditor;
    int32_t m_style;
    std::string m_message;
    std::shared_ptr<korBitmap> m_face;
    korBitmap* m_pFaceForControls = nullptr;
    std::string m_iconName;
    std::vector<wxWindow*> m_buttons;
    autoModalWindow m_modal;

    wxDECLARE_EVENT_TABLE();
};
