// The toolkit side of the core's GUI bridge and log.
//
// korWxGuiBridge posts work with wxTheApp->CallAfter, shows message boxes as
// wxMessageDialog on the GUI thread and keeps the Shift state in an atomic
// that the GUI thread refreshes, so any thread may ask for it.
// korWxLogBridge forwards the toolkit's log records to the session log.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include <wx/event.h>
#include <wx/eventfilter.h>
#include <wx/log.h>

#include "primitives/korMessage/korGuiBridge.h"

class korWxGuiBridge : public Ux_guiBridge, public wxEventFilter {
public:
    // Construct on the GUI thread, after the application object exists.
    korWxGuiBridge();
    ~korWxGuiBridge() override;

    bool isGuiThread() override;
    void post(std::function<void()> task) override;
    bool isShiftDown() override;
    int32_t showMessageBox(int32_t style, const std::string& caption, const std::string& text) override;

    // Unattended runs: boxes are written to stderr and answered with the
    // default answer instead of waiting for a user.
    void setUnattended(bool on) { bUnattended = on; }
    bool isUnattended() const { return bUnattended; }

    // Reads the keyboard now (GUI thread only) and stores the Shift state.
    void refreshShift();

    // wxEventFilter: keeps the Shift state current from key and mouse events.
    int FilterEvent(wxEvent& event) override;

private:
    std::thread::id m_guiThread;
    std::atomic<bool> bShift{false};
    bool bUnattended = false;
    bool bFilterInstalled = false;
};

// Where a box goes: the window the player looks at (the active window's
// top-level, else the application's top window), null when none is shown.
class wxWindow;
class wxDialog;
wxWindow* korWxBoxParent();
// The X window a box over `parent` is kept above: the outermost window a
// window manager manages that holds it, else its ancestor under the root
// (for an editor living inside a host's window, the host's). 0 when there
// is none (no X11 display, no window).
unsigned long korWxBoxOwner(wxWindow* parent);
// The toolkit measures and draws its native parts (a list's header, its
// selected rows) with widgets in a hidden top-level window of its own, made
// at the first use and kept: its X window is let go (the widgets stay and
// measure and draw alike without one), so that no window of ours is left on
// the screen once the dialog that used it has closed. GUI thread only.
void korWxReleaseToolkitHelperWindow();
// Keeps a top-level window of ours (a box, the about box) above that owner:
// transient for it and raised now. Nothing without an X window or owner.
void korWxKeepAbove(wxWindow* window, unsigned long owner);
// Tests: called on the GUI thread once a box is up, with the box, its X
// window and the owner it was given; returning true closes it (OK).
using korWxBoxHook = bool (*)(wxDialog& box, unsigned long boxWindow, unsigned long owner);
void korWxSetBoxHook(korWxBoxHook hook);

// The toolkit's message-dialog style bits from the core's KOR_MB_* bits, and
// the core's answer code from the dialog's result.
long korWxDialogStyle(int32_t style);
int32_t korWxAnswer(int result);

class korWxLogBridge : public wxLog {
public:
    korWxLogBridge() = default;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;
};

// The toolkit's level in the session log's numbering: 0 (fatal) counts as an
// error (1); the rest keep their numbers.
uint32_t korWxLogLevel(unsigned long wxLevel);

// Tells the session log the facts of the toolkit this library was built with
// (version, character size, system description). Needs no running toolkit:
// the plug-in calls it before it creates its engine (and so the log's head),
// which happens before the toolkit starts.
void korGuiBaseDescribeToolkit();

// Installs the bridge and the log bridge and tells the session log the
// toolkit facts (version, character size, system description). Call once on
// the GUI thread after the application object exists; korGuiBaseUninstall
// removes both again.
korWxGuiBridge* korGuiBaseInstall();
void korGuiBaseUninstall();
korWxGuiBridge* korGuiBaseBridge();
