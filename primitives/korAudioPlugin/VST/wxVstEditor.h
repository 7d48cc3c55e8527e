// The plug-in's editor inside the host's window. The host hands an X11
// window id on open; we make a toolkit window of our own, put it into the
// host's window (inside an offset child window when the effect asks for an
// offset) and let the engine build its editor panel in it. Close takes our
// windows out again and leaves the host's window as it was; while a dialog
// of the editor runs, our window is kept hidden for it, and an open in the
// meantime shows that same window (and editor) again.
#pragma once
#include <cstdint>

#include "platform/vst/korVstEffect.h"

class korVSTWrapper;
class Ux_miscNativeAccess;
class wxTopLevelWindow;

// Name and class of the offset child window.
constexpr const char* KOR_GUI_OFFSET_CLASS = "KOR GUI OFFSET";

class wxVstEditor : public AEffEditor {
public:
    wxVstEditor(korVSTWrapper* effect, Ux_miscNativeAccess* engine);
    ~wxVstEditor() override;

    // The engine's editor size; the offsets are not added.
    bool getRect(ERect** rect) override;
    // ptr: the host's X11 window id.
    bool open(void* ptr) override;
    void close() override;
    // Pumps the toolkit's events (the host's editor-idle call).
    void idle() override;

    // For tests and diagnostics: our window and the offset window (X ids, 0 when none).
    unsigned long getWrapperWindowId() const { return m_wrapperXid; }
    unsigned long getOffsetWindowId() const { return m_offsetWindow; }

private:
    // Destroys the window left alive while a dialog of its own was running,
    // once no dialog runs over it any more.
    void destroyOrphans();

    korVSTWrapper* m_pVstEffect;
    Ux_miscNativeAccess* m_pEngine;
    ERect m_rect{0, 0, 10, 10};
    wxTopLevelWindow* m_pWrapper = nullptr;
    unsigned long m_wrapperXid = 0;
    unsigned long m_offsetWindow = 0;
    // A wrapper window kept alive (hidden) because a modal dialog over it
    // was open at close: destroyed once that dialog has ended (at the next
    // idle call, open or the editor's end), or shown again as the window of
    // the next open while the dialog still runs (it holds the engine's
    // editor).
    wxTopLevelWindow* m_pOrphan = nullptr;
};
