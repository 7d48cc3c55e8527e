#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"

#include <cstdio>
#include <memory>

#include <wx/app.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"

korWxGuiBridge::korWxGuiBridge() : m_guiThread(std::this_thread::get_id()) {
    wxEvtHandler::AddFilter(this);
    bFilterInstalled = true;
}

korWxGuiBridge::~korWxGuiBridge() {
    if (bFilterInstalled) wxEvtHandler::RemoveFilter(this);
}

bool korWxGuiBridge::isGuiThread() { return std::this_thread::get_id() == m_guiThread; }

void korWxGuiBridge::post(std::function<void()> task) {
    if (!task) return;
    wxAppConsole* app = wxAppConsole::GetInstance();
    if (!app) return;  // the event loop is gone: nobody would run it
    app->CallAfter([task = std::move(task)]() { task(); });
}

bool korWxGuiBridge::isShiftDown() {
    if (isGuiThread()) refreshShift();
    return bShift.load(std::memory_order_relaxed);
}

void korWxGuiBridge::refreshShift() {
    // The keyboard can be read directly only on X11; elsewhere the key and
    // mouse events keep the state.
#if defined(__WXGTK__)
    if (wxGetDisplayInfo().type != wxDisplayX11) return;
#endif
    bShift.store(wxGetKeyState(WXK_SHIFT), std::memory_order_relaxed);
}

int korWxGuiBridge::FilterEvent(wxEvent& event) {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
        bShift.store(static_cast<wxKeyEvent&>(event).ShiftDown(), std::memory_order_relaxed);
    } else if (type == wxEVT_LEFT_DOWN || type == wxEVT_LEFT_UP || type == wxEVT_RIGHT_DOWN ||
               type == wxEVT_MOTION) {
        bShift.store(static_cast<wxMouseEvent&>(event).ShiftDown(), std::memory_order_relaxed);
    }
    return Event_Skip;
}

long korWxDialogStyle(int32_t style) {
    const long known = wxOK | wxYES | wxNO | wxCANCEL | wxICON_EXCLAMATION | wxICON_ERROR | wxICON_QUESTION |
                       wxICON_INFORMATION;
    long s = static_cast<long>(style) & known;
    // A dialog needs a button to close it.
    if (!(s & (wxOK | wxYES | wxNO))) s |= wxOK;
    // Yes without No (or the reverse) is not a dialog the toolkit builds.
    if ((s & wxYES) || (s & wxNO)) s |= wxYES | wxNO;
    if ((s & (wxICON_EXCLAMATION | wxICON_ERROR | wxICON_QUESTION | wxICON_INFORMATION)) == 0) s |= wxICON_NONE;
    return s;
}

int32_t korWxAnswer(int result) {
    switch (result) {
        case wxID_OK: return KOR_MB_OK;
        case wxID_CANCEL: return KOR_MB_CANCEL;
        case wxID_YES: return KOR_MB_YES;
        case wxID_NO: return KOR_MB_NO;
        default: return 0;
    }
}

int32_t korWxGuiBridge::showMessageBox(int32_t style, const std::string& caption, const std::string& text) {
    if (bUnattended) {
        std::fprintf(stderr, "[message box] %s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        return korMessageDefaultAnswer(style);
    }
    if (!isGuiThread()) {
        // Only the GUI thread opens windows; the box follows there.
        post([this, style, caption, text]() { showMessageBox(style, caption, text); });
        return korMessageDefaultAnswer(style);
    }
    wxMessageDialog dialog(nullptr, wxString::FromUTF8(text.c_str()), wxString::FromUTF8(caption.c_str()),
                           korWxDialogStyle(style));
    return korWxAnswer(dialog.ShowModal());
}

uint32_t korWxLogLevel(unsigned long wxLevel) {
    if (wxLevel == 0) return KOR_LOG_TK_ERROR;
    return static_cast<uint32_t>(wxLevel);
}

void korWxLogBridge::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) {
    korLogToolkitMessage(korWxLogLevel(level), msg.utf8_str().data());
}

namespace {
std::unique_ptr<korWxGuiBridge> g_bridge;
korWxLogBridge* g_logBridge = nullptr;
wxLog* g_previousLog = nullptr;
}  // namespace

korWxGuiBridge* korGuiBaseInstall() {
    if (g_bridge) return g_bridge.get();
    g_bridge = std::make_unique<korWxGuiBridge>();
    korGuiInstallBridge(g_bridge.get());

    g_logBridge = new korWxLogBridge();
    g_previousLog = wxLog::SetActiveTarget(g_logBridge);

    korGuiBaseDescribeToolkit();
    return g_bridge.get();
}

void korGuiBaseDescribeToolkit() {
    korLogToolkitInfo info;
    info.versionText = wxString(wxVERSION_STRING).utf8_str().data();
    info.osDescription = wxGetOsDescription().utf8_str().data();
    int major = 0, minor = 0;
    info.osId = static_cast<int32_t>(wxGetOsVersion(&major, &minor));
    info.osMajor = major;
    info.osMinor = minor;
    info.charSize = static_cast<int32_t>(sizeof(wxChar));
    korLogSetToolkitInfo(info);
}

void korGuiBaseUninstall() {
    if (g_logBridge) {
        wxLog* current = wxLog::SetActiveTarget(g_previousLog);
        if (current == g_logBridge) delete g_logBridge;
        g_logBridge = nullptr;
        g_previousLog = nullptr;
    }
    if (g_bridge) {
        korGuiInstallBridge(nullptr);
        g_bridge.reset();
    }
}

korWxGuiBridge* korGuiBaseBridge() { return g_bridge.get(); }
