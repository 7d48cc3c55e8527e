// The editor's modal-window stack, autoModalWindow and the skinned message box.
#include <cstdarg>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/modalhook.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// True while no dialog of an editor is open. Read by the GUI thread only.
bool g_foreignInputAllowed = true;

// Returns the numeric id registered for a resource name; the same name gives the same id each
// time, so OnKey can compare a button's additionalID with it.
int xrc(const char* name) { return wxXmlResource::GetXRCID(name); }

// Font height on the double-size canvas, so a line ends up 14 pixels high in the finished box. The
// two button sizes below are final pixels and are not halved.
constexpr int32_t kTextPixels = 28;
constexpr int32_t kButtonWidth = 80;
constexpr int32_t kButtonHeight = 22;

}  // namespace

bool korGenericGUI::isForeignInputAllowed() { return g_foreignInputAllowed; }

// ------------------------------------------------------------ modal dialogs running

namespace {

// Sees every modal loop of the toolkit begin and end.
class korModalDialogWatch : public wxModalDialogHook {
public:
    int32_t running = 0;
    std::vector<std::function<void()>> waiting;

protected:
    // Returning wxID_NONE lets the dialog open as usual; with any other value the toolkit would
    // skip the dialog and hand that value back as its result.
    int Enter(wxDialog*) override {
        ++running;
        return wxID_NONE;
    }
    void Exit(wxDialog*) override {
        // The guard keeps the count from going negative when a dialog that was already open before
        // the hook was registered ends without a counted Enter.
        if (running > 0) --running;
        if (running == 0) runWaitingLater();
    }

public:
    void runWaitingLater() {
        // After the handler that ran the dialog has returned.
        if (!wxTheApp) return;
        wxTheApp->CallAfter([this] {
            // Another dialog may have opened between posting and running. The tasks then stay in
            // the list, and the Exit that brings the count back to 0 posts this again.
            if (running > 0) return;
            std::vector<std::function<void()>> tasks;
            // The list is emptied before the tasks run, because a task may itself call
            // korAfterModalDialogs and append to waiting while the loop is iterating. A second
            // posted call simply finds nothing to do.
            tasks.swap(waiting);
            for (auto& task : tasks) task();
            // A dialog with a list leaves the toolkit's helper window made.
            korWxReleaseToolkitHelperWindow();
        });
    }
};

// Creates and registers the hook on the first call, so counting starts there. Later calls return
// the same object.
korModalDialogWatch& modalWatch() {
    // Lives as long as the program: the toolkit keeps the hook registered.
    static korModalDialogWatch* watch = [] {
        auto* w = new korModalDialogWatch;
        w->Register();
        return w;
    }();
    return *watch;
}

}  // namespace

int32_t korModalDialogsRunning() { return modalWatch().running; }

void korAfterModalDialogs(std::function<void()> task) {
    korModalDialogWatch& watch = modalWatch();
    // Queued before the count is tested. With a dialog running, its Exit posts the run; with none
    // running, it is posted here, so the task does not execute inside this call.
    watch.waiting.push_back(std::move(task));
    if (watch.running == 0) watch.runWaitingLater();
}

void korGenericGUI::enableFaces(bool enable) {
    if (!m_pEngine) return;
    // Faces that are not korModulePanel or have no native window yet are passed over. Enable
    // returns true only when the state really changed, so a second dialog opening over the first
    // causes no repaint.
    for (int32_t i = 0; i < m_pEngine->getModuleCount(); ++i)
        if (auto* face = dynamic_cast<korModulePanel*>(m_pEngine->getModuleGUI(i, this)))
            if (face->GetHandle() && face->Enable(enable)) {
                // Its controls are drawn in the state they show now.
                face->Refresh(true);
            }
}

void korGenericGUI::storeModalWindowOnStack(wxWindow* window) {
    KOR_LOG_SCOPE("korGenericGUI::storeModalWindowOnStack");
    {
        std::lock_guard<std::recursive_mutex> lock(m_modalLock);
        KOR_LOG(KOR_LOG_STATUS, "A modal dialog is now opened.");
        m_modalWindows.push_back(window);
        g_foreignInputAllowed = false;
    }
    // The faces are reached through the engine (its lock): never under the
    // modal lock, which the engine takes under its own.
    enableFaces(false);
}

// Takes the window off wherever it stands in the list, so dialogs may close in any order. With A
// and B open, removing A leaves the faces disabled; removing B then deletes the kept modules and
// enables the faces. A window that is not listed changes nothing, because last stays false.
void korGenericGUI::removeModalWindowOnStack(wxWindow* window) {
    KOR_LOG_SCOPE("korGenericGUI::removeModalWindowOnStack");
    bool last = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_modalLock);
        KOR_LOG(KOR_LOG_STATUS, "A modal dialog is now closed.");
        auto it = std::find(m_modalWindows.begin(), m_modalWindows.end(), window);
        if (it != m_modalWindows.end()) {
            m_modalWindows.erase(it);
            last = m_modalWindows.empty();
        }
        if (last) g_foreignInputAllowed = true;
    }
    if (!last) return;
    // Both steps run after the modal lock is released: module destructors and the engine calls in
    // enableFaces must not run under it. The faces stay disabled until the kept modules are gone.
    releaseKeptModules();
    enableFaces(true);
}

int32_t korGenericGUI::getModalWindowCount() {
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    return static_cast<int32_t>(m_modalWindows.size());
}

// True means the editor has taken ownership and deletes the module once the last dialog closes;
// false leaves it with the caller. The test and the insertion share one lock, so the last dialog
// cannot close between them and strand the module.
bool korGenericGUI::keepModuleWhileModal(Ux_miscCoreAccess* module) {
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    if (!module || m_modalWindows.empty()) return false;
    m_keptModules.push_back(module);
    return true;
}

int32_t korGenericGUI::keptModuleCount() {
    std::lock_guard<std::recursive_mutex> lock(m_modalLock);
    return static_cast<int32_t>(m_keptModules.size());
}

void korGenericGUI::releaseKeptModules() {
    std::vector<Ux_miscCoreAccess*> kept;
    {
        std::lock_guard<std::recursive_mutex> lock(m_modalLock);
        // Swapping under the lock leaves the member empty, so each module is deleted once, and the
        // deletions below run without the lock.
        kept.swap(m_keptModules);
    }
    for (Ux_miscCoreAccess* module : kept) {
        KOR_LOG(KOR_LOG_STATUS, "Deleting module %s kept for a closed dialog", module->getName());
        delete module;
    }
}

// ------------------------------------------------------------ autoModalWindow

autoModalWindow::autoModalWindow() { KOR_LOG_SCOPE("autoModalWindow::autoModalWindow"); }

// The editor is held as a plain pointer, so it must outlive this object. If set was never called,
// or was last called with a null editor, there is nothing to undo.
autoModalWindow::~autoModalWindow() {
    KOR_LOG_SCOPE("autoModalWindow::~autoModalWindow");
    if (m_pEditor) m_pEditor->removeModalWindowOnStack(m_pWindow);
}

void autoModalWindow::set(wxWindow* window, korGenericGUI* editor) {
    KOR_LOG_SCOPE("autoModalWindow::set");
    // A second set moves the registration.
    if (m_pEditor) m_pEditor->removeModalWindowOnStack(m_pWindow);
    m_pWindow = window;
    m_pEditor = editor;
    if (m_pEditor) m_pEditor->storeModalWindowOnStack(window);
}

// ------------------------------------------------------------ korMessage

int32_t korGenericGUI::korMessage(korGenericGUI* editor, int32_t style, const char* format, ...) {
    KOR_LOG_SCOPE("korGenericGUI::korMessage");
    if (!format) return 10;
    std::vector<char> buffer(1024, 0);
    char* text = buffer.data();
    va_list args;
    va_start(args, format);
    // A size of 1023 allows 1022 characters plus the terminator, so a 1500-character message keeps
    // its first 1022 and is shown cut, not refused.
    const int n = std::vsnprintf(text, 1023, format, args);
    va_end(args);
    if (n < 0) text[1023] = 0;
    text[1022] = 0;
    if (!(style & (KOR_BOX_ICON_EXCLAMATION | KOR_BOX_ICON_ERROR | KOR_BOX_ICON_QUESTION)))
        style |= KOR_BOX_ICON_INFORMATION;
    KOR_LOG(KOR_LOG_STATUS, "\"%s\"", text);
    // A box waits for the player: never off the GUI thread, never while this
    // thread holds an engine lock, never in an unattended run. Those go the
    // way of the core's box (posted, with the default answer now).
    korWxGuiBridge* bridge = korGuiBaseBridge();
    // The handle is asked for last, after the thread test has passed and the editor is known to be
    // non-null. The finished text goes through "%s" so that percent signs in it are not formatted
    // a second time.
    if (!korGuiIsGuiThread() || korMessageLocksHeld() > 0 || korMessageIsGathering() ||
        (bridge && bridge->isUnattended()) || !editor || !editor->GetHandle())
        return ::korMessage(style, "%s", text);
    int32_t result;
    {
        // The inner scope destroys the box before the answer is logged and returned. Its
        // registration ends there, so if it was the last dialog, the faces are enabled again by
        // the time the caller acts on the result.
        korMessageDialog box(editor, style, text);
        result = box.ShowModal();
    }
    // This switch only logs; the code from ShowModal is returned unchanged.
    switch (result) {
        case 0: KOR_LOG(KOR_LOG_ERROR, "(Return zero. Not possible)"); break;
        case KOR_BOX_OK: KOR_LOG(KOR_LOG_STATUS, "(User clicks OK)"); break;
        case KOR_BOX_CANCEL: KOR_LOG(KOR_LOG_STATUS, "(User clicks CANCEL)"); break;
        case KOR_BOX_YES: KOR_LOG(KOR_LOG_STATUS, "(User clicks YES)"); break;
        case KOR_BOX_NO: KOR_LOG(KOR_LOG_STATUS, "(User clicks NO)"); break;
        default: break;
    }
    return result;
}

// ------------------------------------------------------------ korMessageDialog

wxBEGIN_EVENT_TABLE(korMessageDialog, wxDialog)
    EVT_PAINT(korMessageDialog::OnPaint)
    EVT_LEFT_DOWN(korMessageDialog::OnLeftDown)
    EVT_BUTTON(XRCID("IDS_WXOK"), korMessageDialog::OnOk)
    EVT_BUTTON(XRCID("IDS_WXCANCEL"), korMessageDialog::OnCancel)
    EVT_BUTTON(XRCID("IDS_WXYES"), korMessageDialog::OnYes)
    EVT_BUTTON(XRCID("IDS_WXNO"), korMessageDialog::OnNo)
    EVT_CHAR_HOOK(korMessageDialog::OnKey)
wxEND_EVENT_TABLE()

korMessageDialog::korMessageDialog(korGenericGUI* parent, int32_t style, const std::string& message)
    : m_pParentEditor(parent), m_style(style), m_message(message) {
    // Registered before the native window exists, which works because the stack stores just the
    // pointer. The faces are thus disabled before the box appears. With a null parent nothing is
    // registered.
    m_modal.set(this, parent);

    // Error wins over question when both bits are set; any other style, information included,
    // keeps this first picture.
    m_iconName = "mb_exclamation";
    if (style & KOR_BOX_ICON_QUESTION) m_iconName = "mb_question";
    if (style & KOR_BOX_ICON_ERROR) m_iconName = "mb_error";
    korBitmap icon(wxString::FromUTF8(korAssetPath("skins/" + m_iconName + ".png")), wxBITMAP_TYPE_PNG);
    korBitmap background(wxString::FromUTF8(korAssetPath("skins/mb_background.jpg")), wxBITMAP_TYPE_JPEG);
    // Without a usable icon the width counts as 0, so the box narrows and the text moves left into
    // its place.
    const int32_t iconWidth = icon.isUsable() ? icon.width : 0;

    // The text is measured and drawn at twice the box's size.
    const wxString text = wxString::FromUTF8(message.c_str());
    // This one-pixel bitmap serves only to measure. Its font settings must match those given to
    // the canvas below, or the text will not fit the computed size.
    korBitmap measure(1, 1);
    measure.fontHeight = kTextPixels;
    measure.fontBold = false;
    int32_t w = 0, h = 0;
    measure.getTextExtent(text, w, &h);
    // A text measuring 400 by 28 with a 48-pixel icon gives W = 200 + 48 + 80 = 328 and H = 14 +
    // 70 = 84. The 70 covers the top margin of 20 and the button row, which starts 32 above the
    // bottom.
    const int32_t W = w / 2 + iconWidth + 80;
    const int32_t H = h / 2 + 70;

    korBitmap canvas(2 * W, 2 * H);
    if (background.isUsable()) {
        canvas.fill(*wxWHITE, true);
        // Centred horizontally and aligned to the bottom edge; the white fill shows wherever the
        // picture does not reach.
        canvas.drawBitmap(&background, canvas.width / 2 - background.width / 2, canvas.height - background.height,
                          1.0f);
    } else {
        canvas.fill(*wxWHITE, true);
    }
    canvas.fontHeight = kTextPixels;
    canvas.fontBold = false;
    canvas.textColour = *wxBLACK;
    // In canvas pixels: with a 48-pixel icon x is 176, which is 88 in the box. The icon covers 20
    // to 68 there, leaving a gap of 20.
    const int32_t x = 2 * iconWidth + 80;
    int32_t line = 0;
    size_t start = 0;
    // Splits at line feeds. An empty part draws nothing but still advances the line, so in
    // "A\n\nB" the B is drawn at 40 + 2 * 28 = 96.
    for (;;) {
        const size_t end = message.find('\n', start);
        const std::string part = message.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) canvas.drawText(wxString::FromUTF8(part.c_str()), x, 40 + kTextPixels * line, 1.0f);
        ++line;
        if (end == std::string::npos) break;
        start = end + 1;
    }

    m_face = std::make_shared<korBitmap>(W, H);
    m_face->downscale2x(&canvas);
    // Three nested outlines, each one pixel further in and half as strong as the one before.
    m_face->shadeRectEdges(wxRect(0, 0, W, H), -128);
    m_face->shadeRectEdges(wxRect(1, 1, W - 2, H - 2), -64);
    m_face->shadeRectEdges(wxRect(2, 2, W - 4, H - 4), -32);
    // Drawn after the reduction, so the icon keeps its own size and is not halved with the text.
    if (icon.isUsable()) m_face->drawBitmap(&icon, 20, 20, 1.0f);
    m_pFaceForControls = m_face.get();

    wxPoint at = wxDefaultPosition;
    if (parent && parent->GetHandle()) {
        const wxPoint p = parent->GetScreenPosition();
        const wxSize s = parent->GetSize();
        // Centres the box on the editor in screen coordinates: an editor at (100, 50) sized 800 by
        // 600 puts a 328 by 84 box at (336, 308).
        at = wxPoint(p.x + s.x / 2 - W / 2, p.y + s.y / 2 - H / 2);
    }
    // Stops the buttons' command events at the dialog, so they do not travel on to the editor that
    // owns it.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    wxWindow* owner = parent && parent->GetHandle() ? static_cast<wxWindow*>(parent) : nullptr;
    wxDialog::Create(owner, wxID_ANY, wxEmptyString, at, wxSize(W, H), wxBORDER_NONE, "dialog");
    SetBackgroundStyle(wxBG_STYLE_PAINT);

    // First button: Yes wins over OK; second: No wins over Cancel. A box
    // that asks for neither first button shows its second alone, centred.
    std::vector<std::pair<std::string, const char*>> labels;
    if (style & KOR_BOX_YES)
        labels.emplace_back("Yes", "IDS_WXYES");
    else if (style & KOR_BOX_OK)
        labels.emplace_back("Ok", "IDS_WXOK");
    if (style & KOR_BOX_NO)
        labels.emplace_back("No", "IDS_WXNO");
    else if (style & KOR_BOX_CANCEL)
        labels.emplace_back("Cancel", "IDS_WXCANCEL");
    // A style with no button bit still gets an Ok button, so the box can be answered.
    if (labels.empty()) labels.emplace_back("Ok", "IDS_WXOK");
    for (size_t i = 0; i < labels.size(); ++i) {
        // With W = 328 a lone button starts at 124; a pair starts at 74 and 174, leaving 20 pixels
        // between them.
        const int32_t bx = labels.size() == 1 ? W / 2 - 40 : (i == 0 ? W / 2 - 90 : W / 2 + 10);
        auto* button = new korStaticText(this, wxID_ANY, wxPoint(bx, H - 32), wxSize(kButtonWidth, kButtonHeight),
                                         wxBORDER_NONE, wxDefaultValidator, "control");
        button->label = wxString::FromUTF8(labels[i].first.c_str());
        button->skinLoaded = true;  // drawn from the face alone
        button->setAdditionalID(labels[i].second);
        button->hoveringSquare = true;
        button->leftAligned = false;
        button->xOffset = 0;
        button->yOffset = 4;
        // The button receives the address of the member, not the bitmap itself, so clearing
        // m_pFaceForControls in the destructor is seen by every button.
        button->parentBackground = &m_pFaceForControls;
        button->hueShift = 0.0f;
        button->saturationShift = 0.0f;
        button->lightnessShift = 0.1f;
        button->SetForegroundColour(*wxWHITE);
        button->SetSize(bx, H - 32, kButtonWidth, kButtonHeight);
        m_buttons.push_back(button);
    }
    if (owner) CentreOnParent(wxBOTH);
    Refresh();
    Update();
}

korMessageDialog::~korMessageDialog() {
    m_pFaceForControls = nullptr;
    m_face.reset();
}

void korMessageDialog::OnPaint(wxPaintEvent&) {
    // The paint DC is created even when there is no face to draw, because a paint event left
    // without one keeps its region invalid and comes back again.
    wxPaintDC dc(this);
    if (m_face && m_face->isUsable()) dc.DrawBitmap(m_face->toWxBitmap(), 0, 0, false);
}

void korMessageDialog::OnKey(wxKeyEvent& event) {
    // Enter takes the first button, Escape the second (or the only one).
    const int code = event.GetKeyCode();
    if (code != WXK_RETURN && code != WXK_NUMPAD_ENTER && code != WXK_ESCAPE) {
        // Other keys are passed on for normal handling.
        event.Skip();
        return;
    }
    const bool first = code != WXK_ESCAPE || m_buttons.size() == 1;
    auto* button = static_cast<korStaticText*>(first ? m_buttons.front() : m_buttons.back());
    // The answer follows from the button's id, giving the same code as a click. In a Yes/No box
    // Enter returns 2 and Escape 8; in a box with Ok alone both return 4.
    EndModal(button->additionalID == xrc("IDS_WXOK")       ? KOR_BOX_OK
             : button->additionalID == xrc("IDS_WXYES")    ? KOR_BOX_YES
             : button->additionalID == xrc("IDS_WXNO")     ? KOR_BOX_NO
                                                           : KOR_BOX_CANCEL);
}
