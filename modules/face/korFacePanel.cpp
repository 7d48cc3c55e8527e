/*
 * Puts a face table on screen as a toolkit panel and serves as the module side for the face logic.
 * Faces and page openers are kept in two registries behind one mutex; create looks the face up by
 * the module's name. The panel loads its resource, wraps fitting windows as controls and binds
 * their events to the context's fire, which calls back into the panel for parameters and pages. A
 * timer drives the context's tick. The raw window pointers belong to the toolkit, so a window has
 * to be detached from the context before it is destroyed.
 */
#include "modules/face/korFacePanel.h"

#include <wx/weakref.h>

#include <cstring>
#include <map>
#include <mutex>

#include <wx/app.h>
#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "modules/frame/korModuleServices.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korKnob/korKnob.h"
#include "primitives/korNeedleDisplay/korNeedleDisplay.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korSimpleProgress/korSimpleProgress.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/korTextDisplay/korTextDisplay.h"
#include "primitives/sessionlog/korLog.h"

namespace {

using korFace::Kind;

// A local static is built on first call, so a registration made during static initialisation of
// another source file finds the mutex ready. The two maps below follow the same pattern, and this
// one mutex guards both.
std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
// Holds pointers to faces it does not own; a registered face has to live as long as it can be
// looked up.
std::map<std::string, const korFace::Face*>& faces() {
    static std::map<std::string, const korFace::Face*> f;
    return f;
}
std::map<korFace::PageKind, korFacePageOpener>& pages() {
    static std::map<korFace::PageKind, korFacePageOpener> p;
    return p;
}

// One gesture can raise several of these: a drag sends a run of track events and then a release. A
// row's handler therefore runs repeatedly with the same value, which kOnChange rows filter out.
const wxEventTypeTag<wxScrollEvent> kScrollEvents[] = {
    wxEVT_SCROLL_TOP,      wxEVT_SCROLL_BOTTOM,    wxEVT_SCROLL_LINEUP,     wxEVT_SCROLL_LINEDOWN,   wxEVT_SCROLL_PAGEUP,
    wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK, wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED};

bool valueClass(wxWindow* w) { return dynamic_cast<korKnob*>(w) || dynamic_cast<korSlider*>(w); }

// A found control as the rows use it.
class WxControl : public korFace::Control {
public:
    // The cast is done once and may give null, for a window that is not a korControl. The methods
    // that need m_control then do nothing. The window is not owned.
    explicit WxControl(wxWindow* window) : m_window(window), m_control(dynamic_cast<korControl*>(window)) {}

    korFace::ControlState state() const override {
        // A control's range may be stored with its ends swapped. They are sorted here so that min
        // is not above max, and the direction travels separately in inverted.
        if (!m_control) return {};
        return {.value = m_control->value,
                .min = std::min(m_control->rangeMin, m_control->rangeMax),
                .max = std::max(m_control->rangeMin, m_control->rangeMax),
                .inverted = m_control->inverted,
                .integerLocked = m_control->integerLocked};
    }
    void setValue(float v) override {
        if (m_control) m_control->setValue(v);
    }
    bool buttonState() const override {
        auto* b = dynamic_cast<korPushButton*>(m_window);
        return b && b->getState();
    }
    void setButtonState(bool on) override {
        if (auto* b = dynamic_cast<korPushButton*>(m_window)) b->setState(on, false);
    }
    // A null file keeps the present picture, so a lamp with a picture for only one state holds it
    // in the other. File names are relative to the skins folder.
    void setPicture(const char* file) override {
        auto* p = dynamic_cast<korStaticBitmap*>(m_window);
        if (!p || !file) return;
        p->releaseBitmaps();
        p->setBitmapFile(wxString::FromUTF8(std::string("skins/") + file));
        p->redraw(false);
    }
    // Tries the label classes in turn and writes to the first that matches; a window of another
    // class is left alone. These are the classes korFaceClassFits accepts for a Label row.
    void setText(const std::string& text) override {
        if (auto* t = dynamic_cast<korStaticText*>(m_window)) {
            t->label = wxString::FromUTF8(text);
            t->skinLoaded = true;
            t->redraw(false);
        } else if (auto* d = dynamic_cast<korTextDisplay*>(m_window)) {
            d->rows[0] = wxString::FromUTF8(text);
            d->composedBitmap.reset();
            d->Refresh(false);
        } else if (auto* f = dynamic_cast<korFilmStripControl*>(m_window)) {
            f->setLabel(wxString::FromUTF8(text));
        }
    }
    void setNumber(const char* format, float v) override { setText(korFormatValue(format, v, "")); }
    void setTip(const char* format, float v) override {
        // Format first, escape afterwards: escaping first would also alter the % that starts the
        // format's own specifier.
        if (m_control)
            m_control->setToolTipText(korEscapePercent(wxString::FromUTF8(korFormatValue(format, v, ""))), false);
    }
    void setTipText(const std::string& text, bool now) override {
        if (m_control) m_control->setToolTipText(korEscapePercent(wxString::FromUTF8(text)), now);
    }
    void setEnabled(bool on) override {
        // IsThisEnabled looks at the window's own flag, whereas IsEnabled would also be false
        // under a disabled parent. The comparison spares repeated Enable calls when the rules run
        // on each tick.
        if (m_window->IsThisEnabled() != on) m_window->Enable(on);
    }
    void setLocked(bool on) override {
        if (m_control) m_control->locked = on;
    }
    void repaint() override {
        // Update paints the pending area at once instead of waiting for the event loop, and is
        // skipped while the window has no native handle.
        if (m_window->GetHandle()) m_window->Update();
    }

private:
    wxWindow* m_window;
    korControl* m_control;
};

}  // namespace

// Passing null through lets a missing window end up as an empty slot in the context.
std::unique_ptr<korFace::Control> korFaceControlFor(wxWindow* window) {
    return window ? std::make_unique<WxControl>(window) : nullptr;
}

// Decides whether a window can serve a row of this kind. It must agree with what WxControl can do,
// since a class accepted here but not handled there would be attached and then ignore its calls.
bool korFaceClassFits(Kind kind, wxWindow* w) {
    if (!w) return false;
    switch (kind) {
        case Kind::Value:
        case Kind::KnobSwitch:
        case Kind::Selector: return valueClass(w);
        case Kind::Button:
        case Kind::Radio:
        case Kind::Action: return dynamic_cast<korPushButton*>(w) != nullptr;
        case Kind::Lamp: return dynamic_cast<korPushButton*>(w) || dynamic_cast<korStaticBitmap*>(w);
        case Kind::Label:
            return dynamic_cast<korStaticText*>(w) || dynamic_cast<korTextDisplay*>(w) ||
                   dynamic_cast<korFilmStripControl*>(w);
        case Kind::Meter: return dynamic_cast<korSimpleProgress*>(w) || dynamic_cast<korNeedleDisplay*>(w);
        case Kind::Tip: return dynamic_cast<korControl*>(w) != nullptr;
    }
    return false;
}

// The same choice as korFaceClassFits, by class name instead of by live window. A change to the
// classes of a kind has to be made in both.
std::vector<std::string> korFaceAllowedClasses(Kind kind) {
    switch (kind) {
        case Kind::Value:
        case Kind::KnobSwitch:
        case Kind::Selector: return {"korKnob", "korFilmStripControl", "korFilmStripControl2", "korSlider"};
        case Kind::Button:
        case Kind::Radio:
        case Kind::Action: return {"korPushButton", "korPerspectiveButton"};
        case Kind::Lamp: return {"korPushButton", "korPerspectiveButton", "korStaticBitmap"};
        case Kind::Label: return {"korStaticText", "korTextDisplay", "korFilmStripControl"};
        case Kind::Meter: return {"korSimpleProgress", "korNeedleDisplay"};
        case Kind::Tip:
            return {"korKnob", "korFilmStripControl", "korFilmStripControl2", "korSlider", "korPushButton",
                    "korPerspectiveButton", "korStaticBitmap", "korStaticText", "korSimpleProgress", "korNeedleDisplay"};
    }
    return {};
}

// ------------------------------------------------------------ registry

void korRegisterFace(const korFace::Face& face) {
    // A face without a module name has no key to be found under and is ignored. Registering a
    // second face for the same name replaces the first.
    if (!face.module) return;
    {
        // The lock covers the map alone and is released before the panel registration, so the
        // mutex is not held during a call into other code.
        std::lock_guard<std::mutex> lock(registryMutex());
        faces()[face.module] = &face;
    }
    // The panel name is the module name plus a suffix: a module "reverb" is registered as
    // "reverb_gui". All faces share one create function, which finds its face again through the
    // module.
    korRegisterModulePanel((std::string(face.module) + "_gui").c_str(), &korFacePanel::create);
}

const korFace::Face* korFindFace(const char* module) {
    if (!module) return nullptr;
    std::lock_guard<std::mutex> lock(registryMutex());
    auto it = faces().find(module);
    return it == faces().end() ? nullptr : it->second;
}

// The list comes out sorted by module name, the map's order, whatever the order of registration.
std::vector<const korFace::Face*> korRegisteredFaces() {
    std::lock_guard<std::mutex> lock(registryMutex());
    std::vector<const korFace::Face*> all;
    for (const auto& [name, face] : faces()) all.push_back(face);
    return all;
}

// Hands back the opener it replaces, so a caller can put it back later. An empty opener just
// unregisters the kind.
korFacePageOpener korRegisterFacePage(korFace::PageKind kind, korFacePageOpener opener) {
    std::lock_guard<std::mutex> lock(registryMutex());
    korFacePageOpener previous;
    auto it = pages().find(kind);
    if (it != pages().end()) {
        previous = std::move(it->second);
        // The old entry has to go before the emplace below, which does nothing when the key
        // already exists.
        pages().erase(it);
    }
    if (opener) pages().emplace(kind, std::move(opener));
    return previous;
}

long korFacePageStyle(const korFacePageRequest& r) {
    return r.style ? r.style : wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER;
}

// ------------------------------------------------------------ panel

korFacePanel::korFacePanel(const korFace::Face& face, wxWindow* parent, Ux_miscCoreAccess* module,
                           Ux_miscNativeAccess* engine, const korPoint& position)
    : korModulePanel(parent, module, engine, position),
      m_face(face),
      m_context(face, *this),
      m_windows(face.rows.size(), nullptr),
      m_timer(this, kTimerId) {
    // The context gets this panel twice: as its host in the initialiser list, and here as the
    // toolkit panel that hooks can reach.
    m_context.setPanel(this);
    Bind(wxEVT_TIMER, &korFacePanel::OnTimer, this, kTimerId);
    // A period of 0 means no polling, even when firstMs is set. The first delay is used once; with
    // 500 and 100, a one-shot timer waits 500 ms and then 100 ms after each tick.
    if (m_face.timer.periodMs > 0)
        startTimer(m_face.timer.firstMs > 0 ? m_face.timer.firstMs : m_face.timer.periodMs);
}

korFacePanel::~korFacePanel() {
    // Stopped before the handler is unbound, so no new tick starts while the members are being
    // destroyed.
    m_timer.Stop();
    Unbind(wxEVT_TIMER, &korFacePanel::OnTimer, this, kTimerId);
}

Ux_korModulePanel* korFacePanel::create(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                                        const korPoint& position) {
    // Returns null for a missing module or one without a registered face, so no panel is made.
    const korFace::Face* face = module ? korFindFace(module->getName()) : nullptr;
    if (!face) return nullptr;
    return new korFacePanel(*face, parent, module, engine, position);
}

std::string korFacePanel::getBackgroundImage() {
    return m_face.background ? std::string(m_face.background) : std::string();
}

bool korFacePanel::OnCreatePanelAndControls() {
    bool loaded = false;
    if (m_face.panel && wxXmlResource::Get()->GetResourceNode(m_face.panel)) {
        // Resource classes without a handler in this build are left out
        // quietly (the toolkit would pop up its log window).
        wxLogNull quiet;
        loaded = wxXmlResource::Get()->LoadPanel(this, m_pendingParent, wxString::FromUTF8(m_face.panel));
    }
    if (!loaded) KOR_LOG(KOR_LOG_WARNING, "Face %s: no panel %s", m_face.module, m_face.panel ? m_face.panel : "");
    std::string missing;
    for (size_t i = 0; i < m_face.rows.size(); ++i) {
        const korFace::Row& row = m_face.rows[i];
        if (!row.id) continue;
        const int id = wxXmlResource::GetXRCID(row.id);
        // When the panel did not load, each lookup yields null and no row gets a control. The rows
        // are then not listed as missing either, because the warning above already covers them.
        wxWindow* w = loaded ? FindWindow(id) : nullptr;
        if (!korFaceClassFits(row.kind, w)) {
            if (loaded) {
                missing += missing.empty() ? "" : ", ";
                missing += row.id;
                // A window of the wrong class is listed with its actual class, as in "IDS_GAIN
                // (korStaticText)", which tells it apart from an id that was not found.
                if (w) missing += " (" + wxString(w->GetClassInfo()->GetClassName()).utf8_string() + ")";
            }
            continue;
        }
        m_windows[i] = w;
        m_context.attach(i, korFaceControlFor(w));
        switch (row.kind) {
            case Kind::Value:
            case Kind::KnobSwitch:
            case Kind::Selector:
                // Bound on the panel by id, since these events travel up from the child. The
                // lambda keeps the row index and not the control, so after a detach fire finds an
                // empty slot instead of a dead pointer.
                for (const auto& type : kScrollEvents)
                    Bind(type, [this, i](wxScrollEvent&) { m_context.fire(i); }, id);
                break;
            case Kind::Button:
            case Kind::Radio:
            case Kind::Action: Bind(wxEVT_BUTTON, [this, i](wxCommandEvent&) { m_context.fire(i); }, id); break;
            case Kind::Lamp:
            case Kind::Label:
            case Kind::Meter:
            case Kind::Tip: break;
        }
    }
    // Windows of a shared panel that this face does without.
    for (const char* id : m_face.removes) {
        // Rows are cleared first and the window destroyed last, so neither m_windows nor a
        // WxControl keeps a pointer to it. The search covers all rows because several may share
        // the id.
        if (!id || !loaded) continue;
        for (size_t i = 0; i < m_face.rows.size(); ++i)
            if (m_face.rows[i].id && std::strcmp(m_face.rows[i].id, id) == 0) {
                m_windows[i] = nullptr;
                m_context.attach(i, nullptr);
            }
        // Looked up again rather than taken from the rows, since a removed id need not belong to a
        // row.
        if (wxWindow* w = FindWindow(wxXmlResource::GetXRCID(id))) w->Destroy();
    }
    if (!missing.empty())
        KOR_LOG(KOR_LOG_WARNING, "Face %s: controls missing or of another class: %s", m_face.module, missing.c_str());
    if (loaded && m_face.picker) m_picker = std::make_unique<korFaceImpulsePicker>(*this, *m_face.picker);
    if (GetHandle()) Layout();
    // Runs last, when controls are attached, removed windows are gone and the picker exists. It
    // also runs after a failed load, so a hook has to cope with null controls.
    if (m_face.onCreate) m_face.onCreate(m_context);
    return loaded;
}

wxWindow* korFacePanel::window(const char* id) const {
    const int32_t i = m_context.rowIndex(id);
    return i < 0 ? nullptr : m_windows[static_cast<size_t>(i)];
}

// Runs a row's handler as if its control had sent an event. An unknown id is ignored, and a row
// without a control does nothing unless it is an action.
void korFacePanel::fireRow(const char* id) {
    const int32_t i = m_context.rowIndex(id);
    if (i >= 0) m_context.fire(static_cast<size_t>(i));
}

void korFacePanel::OnReflectPresetOnGUI() {
    // A face whose module has gone (a dialog kept it open) shows nothing more.
    if (!m_pModule) return;
    m_context.reflect();
    if (m_picker) m_picker->reflect();
}

void korFacePanel::getButtonGroupPosition(int32_t out[2]) {
    // The base position comes first because the rules adjust it. From a base of (10, 20) with y 5,
    // SetY gives (10, 5) and AddY gives (10, 25), while Fixed replaces both numbers.
    korModulePanel::getButtonGroupPosition(out);
    switch (m_face.group.rule) {
        case korFace::GroupRule::Base: break;
        case korFace::GroupRule::SetY: out[1] = m_face.group.y; break;
        case korFace::GroupRule::AddY: out[1] += m_face.group.y; break;
        case korFace::GroupRule::Fixed:
            out[0] = m_face.group.x;
            out[1] = m_face.group.y;
            break;
    }
}

void korFacePanel::doEnableDisableAllControls() {
    // The base call has to come first: it treats the controls as a whole, and the face's rules
    // then correct single ones. In the other order their result could be overwritten.
    korModulePanel::doEnableDisableAllControls();
    if (m_face.reflectOnEnable)
        OnReflectPresetOnGUI();
    else
        m_context.applyEnableRules();
}

// Has the signature of a row hook, so a table can name it directly. It needs the toolkit panel for
// the engine and does nothing when the logic runs alone or there is no engine.
void korFaceFadeIn(korFace::Context& face, const korFace::Row&) {
    Ux_miscNativeAccess* engine = face.panel() ? face.panel()->getEngine() : nullptr;
    if (!engine) return;
    engine->doSkipProcessing(false, true);
    engine->dontSkipProcessing();
}

// Without a module the answer is false, which makes the enable rules disable the controls they
// name.
bool korFacePanel::moduleActive() { return m_pModule && m_pModule->isActive(); }

bool korFacePanel::ctrlDown() { return korInputState().isKeyDown(WXK_CONTROL); }

bool korFacePanel::openPage(const korFace::Page& page) {
    if (!m_pModule) return false;
    // Copied out under the lock but called after it is released. The mutex is not recursive, so an
    // opener that registers a page while the lock was held would deadlock.
    korFacePageOpener opener;
    {
        std::lock_guard<std::mutex> lock(registryMutex());
        auto it = pages().find(page.kind);
        // A copy: the page may register or replace openers while it runs.
        if (it != pages().end()) opener = it->second;
    }
    if (!opener) {
        KOR_LOG(KOR_LOG_STATUS, "Face %s: no page \"%s\" in this build", m_face.module, page.caption);
        return false;
    }
    korFacePageRequest request;
    request.parent = this;
    request.caption = page.caption ? page.caption : "";
    request.width = page.width;
    request.height = page.height;
    request.style = page.style;
    // The lambda takes this local copy of the pointer, so it does not depend on the panel. The
    // page is captured by reference, so bind may be called only while that Page exists.
    Ux_miscCoreAccess* module = m_pModule;
    request.module = module;
    // Left for the opener to call with the page it has made; the page's kind picks the module
    // call, and arg is passed through unread.
    request.bind = [module, &page](Ux_korTweakPage* made) {
        switch (page.kind) {
            case korFace::PageKind::Genfilter: module->OnTweakGenfilter(made, page.arg); break;
            case korFace::PageKind::Tube: module->OnTweakTube(made, page.arg); break;
            case korFace::PageKind::Tonestack: module->OnTweakTonestack(made, page.arg); break;
            case korFace::PageKind::CabinetBox: module->OnTweakCabinetBox(made, page.arg); break;
            case korFace::PageKind::Speakers: module->OnTweakSpeakers(made, page.arg); break;
            case korFace::PageKind::Miking: module->OnTweakMiking(made, page.arg); break;
        }
    };
    opener(request);
    // True means that an opener ran, whatever it did, and lets launchPage go on to the page's
    // follow-up step.
    return true;
}

void korFacePanel::reprepare() {
    if (!m_pModule) return;
    m_pModule->unprepare();
    m_pModule->prepare();
}

// ------------------------------------------------------------ poll timer

void korFacePanel::startTimer(int32_t ms) {
    // A one-shot timer has to be started again after each tick, which OnTimer does. A failed start
    // is at most logged, and the face then stays without polling.
    if (m_timer.Start(ms, m_face.timer.repeating ? wxTIMER_CONTINUOUS : wxTIMER_ONE_SHOT)) return;
    switch (m_face.timer.failure) {
        case korFace::TimerLog::Error: KOR_LOG(KOR_LOG_ERROR, "Could not start timer"); break;
        case korFace::TimerLog::Warning: KOR_LOG(KOR_LOG_WARNING, "Could not start timer"); break;
        case korFace::TimerLog::Nothing: break;
    }
}

void korFacePanel::OnTimer(wxTimerEvent&) {
    if (!m_face.timer.repeating) m_timer.Stop();
    // A button pressed just before the tick has queued its click: it is
    // handled first, so a tick that reads the face again never undoes a
    // press whose handler has not run yet (a learn switched on).
    // Those events may take this face away (a program loaded meanwhile
    // rebuilds the chain): then the tick has nothing left to read.
    const wxWeakRef<korFacePanel> alive(this);
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    // From here on members may be touched only if the panel survived. The check has to stand
    // before the tick and before the restart, which both use them.
    if (!alive) return;
    m_context.tick();
    // Taken after the tick, because the tick's hooks are what set it, and cleared by the taking.
    // With a period of 200, a request for 50 shortens one wait and the next is 200 again.
    const int32_t next = m_context.takeNextTick();
    // Restarting at the end counts the delay from when the tick finished, so slow ticks do not
    // pile up. A repeating timer keeps its own pace and ignores the requested delay.
    if (!m_face.timer.repeating && m_face.timer.periodMs > 0) startTimer(next > 0 ? next : m_face.timer.periodMs);
}
