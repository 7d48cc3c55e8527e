/*
 * Runs the window face of one audio module: its picture, its standard buttons and output knob, and
 * the traffic of values between controls, module and engine. The constructor only keeps pointers;
 * setUpPanel then makes the window and its controls, and until it has run there is no native
 * window to work with. User gestures come in through the event table and go to the module, or to
 * the engine's header parameters when the face has no module, while reflectNow carries the
 * module's state back to the buttons. Setters and handlers share iLastTouchedParameter, from which
 * MIDI learn finds out what a control drives. Teardown starts at destroyPanel, which drops the
 * module at once but keeps the window until no dialog depends on it. The resource handler at the
 * end lets a panel resource be built into a face that already exists.
 */
#include "primitives/korAudioPlugin/gui/korModulePanel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <wx/dcclient.h>
#include <wx/log.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korAudioPlugin/core/korCriticalSection.h"
#include "primitives/korAudioPlugin/gui/korFaceDrag.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korPerspectiveButton/korPerspectiveButton.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korTextDisplay/korTextDisplay.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// Size of a face that has no usable picture; otherwise the picture's own width and height set the
// size.
constexpr int32_t kEmptyWidth = 750;
constexpr int32_t kEmptyHeight = 64;
// Controls are made here first and moved to their real place once their best size is known.
const wxPoint kCreatePosition(800, 0);
constexpr const char* kSkinFolder = "skins";

// Gives the same number as XRCID in the event table for the same name, which is what ties a
// control made here to its handler.
int xrc(const char* name) { return wxXmlResource::GetXRCID(name); }

// One button of the standard group.
struct korStandardEntry {
    // Mask tested against the set from getStandardButtonsShown; an entry whose bit is clear gets
    // no button.
    int32_t bit;
    const char* id;
    // Offset in pixels from the group's origin. With the default origin 674, 5 the save button
    // (18, 36) lands at 692, 41.
    int32_t dx, dy;
    // Only one of the two is used: perspectiveType when the editor has a film strip skin, pushType
    // otherwise. The two tips are chosen the same way.
    int32_t pushType, perspectiveType;
    const char* pushTip;
    const char* perspectiveTip;
    bool sticky;
};

// In the order they are made; the output adjust knob (bit 128) comes second.
constexpr korStandardEntry kStandardButtons[] = {
    {KOR_STD_ENABLE, "IDS_ENABLE_MODULE", 0, 0, 84, 1, "Enable or bypass this module.",
     "Enable or bypass this module.", true},
    {KOR_STD_TWEAK, "IDS_TWEAK", 0, 18, 85, 6, "Tweak this module.\nMore info and more parameters.",
     "Tweak this module.\nMore info and more parameters.", false},
    {KOR_STD_MONO_STEREO, "IDS_BUTTON_MONO_STEREO", 0, 36, 80, 7, "Toggle between Mono or Stereo processing.",
     "Toggle between Mono or Stereo processing.", true},
    {KOR_STD_NORMALIZE, "IDS_NORMALIZE_INPUT", 18, 0, 95, 95, "Normalize input.\nPress this button while generating xyz",
     "Normalize input", false},
    {KOR_STD_LOAD, "IDS_LOAD_PRESET", 18, 18, 81, 8, "Load module preset", "Load module preset", false},
    {KOR_STD_SAVE, "IDS_SAVE_PRESET", 18, 36, 82, 9, "Save module preset", "Save module preset", false},
};

}  // namespace

// Load and save use one handler for button and menu alike. Tweak has two, because the menu command
// must first check that the tweak function is offered at all. The ids have to match the names in
// kStandardButtons, or a button's click finds no handler.
wxBEGIN_EVENT_TABLE(korModulePanel, wxPanel)
    EVT_PAINT(korModulePanel::OnPaint)
    EVT_ERASE_BACKGROUND(korModulePanel::OnEraseBackground)
    EVT_MOUSEWHEEL(korModulePanel::OnMouseWheel)
    EVT_SIZE(korModulePanel::OnSize)
    EVT_MOVE(korModulePanel::OnMove)
    EVT_MENU(XRCID("IDS_FORCE_MONO"), korModulePanel::OnForceMono)
    EVT_MENU(XRCID("IDS_FORCE_STEREO"), korModulePanel::OnForceStereo)
    EVT_BUTTON(XRCID("IDS_TWEAK"), korModulePanel::OnTweakButton)
    EVT_MENU(XRCID("IDS_TWEAK"), korModulePanel::OnTweakMenu)
    EVT_BUTTON(XRCID("IDS_ENABLE_MODULE"), korModulePanel::OnEnableModule)
    EVT_BUTTON(XRCID("IDS_BUTTON_MONO_STEREO"), korModulePanel::OnMonoStereo)
    EVT_MENU(XRCID("IDS_KOR_CONTROL_MIDI_LEARN"), korModulePanel::OnMidiLearn)
    EVT_MENU(XRCID("IDS_KOR_CONTROL_MIDI_CLEAR"), korModulePanel::OnMidiClear)
    EVT_MENU(XRCID("IDS_ASYNC_REFLECT_GUI"), korModulePanel::OnAsyncReflectGUI)
    EVT_BUTTON(XRCID("IDS_DEBUG_TOGGLE"), korModulePanel::OnDebugButton)
    EVT_COMMAND_SCROLL(XRCID("IDS_PER_MODULE_OUTPUT_ADJUST"), korModulePanel::OnOutputAdjust)
    EVT_BUTTON(XRCID("IDS_LOAD_PRESET"), korModulePanel::OnLoadPreset)
    EVT_BUTTON(XRCID("IDS_SAVE_PRESET"), korModulePanel::OnSavePreset)
    EVT_MENU(XRCID("IDS_LOAD_PRESET"), korModulePanel::OnLoadPreset)
    EVT_MENU(XRCID("IDS_SAVE_PRESET"), korModulePanel::OnSavePreset)
    EVT_MENU(XRCID("IDS_RESET"), korModulePanel::OnResetPreset)
    EVT_LEFT_DOWN(korModulePanel::OnMouseDown)
    EVT_RIGHT_DOWN(korModulePanel::OnMouseDown)
    EVT_MOTION(korModulePanel::OnMouseMotion)
    EVT_LEFT_UP(korModulePanel::OnMouseUp)
    EVT_RIGHT_UP(korModulePanel::OnMouseUp)
    EVT_MOUSE_CAPTURE_LOST(korModulePanel::OnMouseCaptureLost)
    EVT_MENU(XRCID("IDS_REPLACE_MODULE"), korModulePanel::OnReplaceModule)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_BEFORE"), korModulePanel::OnInsertModuleBefore)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_AFTER"), korModulePanel::OnInsertModuleAfter)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_LAST"), korModulePanel::OnInsertModuleLast)
    EVT_BUTTON(XRCID("IDS_INSERT_MODULE_LAST"), korModulePanel::OnInsertModuleLast)
    EVT_MENU(XRCID("IDS_DELETE_MODULE"), korModulePanel::OnDeleteModule)
    EVT_MENU(XRCID("IDS_DELETE_ALL_MODULES"), korModulePanel::OnDeleteAllModules)
wxEND_EVENT_TABLE()

korModulePanel::korModulePanel(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                               const korPoint& position)
    : wxPanel(), m_pParentEditor(dynamic_cast<korGenericGUI*>(parent)), m_pModule(module), m_pEngine(engine),
      m_position(position) {
    // The default wxPanel constructor makes no native window, so GetHandle() stays null until
    // setUpPanel. The cast in the initializer list leaves m_pParentEditor null when the parent is
    // not a korGenericGUI.
    KOR_LOG_SCOPE("korModulePanel::korModulePanel");
    // The window comes at setUpPanel; until then the parent is only kept.
    m_pendingParent = parent;
    // Shared picture: this acquire is paired with the releaseShared in the destructor.
    m_pDeletePicture = korBitmap::acquireShared(wxString::FromUTF8(korAssetPath("skins/deletemodule.png")));
}

// Gives up a running drag first, since a window must not be destroyed while it still holds the
// mouse capture. The child windows go later, in the base class destructor.
korModulePanel::~korModulePanel() {
    if (m_pDrag) {
        if (HasCapture()) ReleaseMouse();
        m_pDrag.reset();
    }
    {
        KOR_LOG_SCOPE("korModulePanel::~korModulePanel");
        // Borrowed means not owned: the pointer is dropped without a delete, unlike m_pBackground
        // below.
        m_pBorrowedBackground = nullptr;
        delete m_pBackground;
        // The skinned children hold the address of this pointer and are still there at this point,
        // so it must read null rather than point to a deleted picture.
        m_pBackground = nullptr;
        // Reached only when the face goes before its module, for example with its parent window.
        // After destroyPanel the pointer is already null and the module is not called.
        if (m_pModule) m_pModule->forgetGUI();
        m_pModule = nullptr;
    }
    korBitmap::releaseShared(m_pDeletePicture);
}

void korModulePanel::destroyPanel() {
    // The module is about to go: nothing here may reach it again.
    m_pModule = nullptr;
    // Windows may only be destroyed on the GUI thread, so a call from another thread takes the
    // queued way below.
    if (korGuiIsGuiThread()) {
        destroyAfterDialogs();
        return;
    }
    // Queued on the panel itself: a panel that its parent destroys first
    // takes the call with it.
    CallAfter([this] { destroyAfterDialogs(); });
}

// Each pass either finds something to wait for, hides the face and arranges another pass, or finds
// nothing and destroys it. With two dialogs open as children, the first pass waits for one, the
// second for the other, and the third destroys the face.
void korModulePanel::destroyAfterDialogs() {
    // A dialog open over this face (the detail dialog, a file selector) is
    // one of its children and would go with it in the middle of its modal
    // loop: the face hides and goes once the last of them has closed.
    for (wxWindow* child : GetChildren()) {
        // Ordinary controls are children too, but they hold no modal loop and may go together with
        // the face.
        if (!child->IsTopLevel()) continue;
        Hide();
        child->Bind(wxEVT_DESTROY, [this, child](wxWindowDestroyEvent& event) {
            event.Skip();
            // Destroy events also travel up from the controls inside the dialog, hence the test
            // for the dialog itself. The next pass is queued because the dialog is still in this
            // face's child list during its own destroy event, and a direct call would find it
            // again.
            if (event.GetEventObject() == child) CallAfter([this] { destroyAfterDialogs(); });
        });
        // One waiting dialog is enough; any other is found on the next pass.
        return;
    }
    // Any other modal dialog (a box, a file selector) may have been opened
    // by a handler of this face that waits in its loop: the face goes once
    // no dialog runs any more and that handler has returned.
    if (korModalDialogsRunning() > 0) {
        Hide();
        // The parent may destroy the face during the wait; the weak reference then turns null and
        // the callback does nothing.
        const wxWeakRef<korModulePanel> self(this);
        korAfterModalDialogs([self] {
            if (self) self->destroyAfterDialogs();
        });
        return;
    }
    // A face that was never set up has no native window and is deleted directly. Either way the
    // object must have been made with new, and nothing may touch it after this.
    if (GetHandle())
        Destroy();
    else
        delete this;
}

std::string korModulePanel::standardControlName(int32_t controlId) {
    return controlId == KOR_PARAM_OUTPUT_ADJUST ? "Output adjust" : std::string();
}

korGenericGUI* korModulePanel::getEditor() {
    // With an engine the editor is asked for anew on each call, so a changed main GUI is picked
    // up. The result is null when there is none of the right type, and callers have to test it.
    if (!m_pEngine) return m_pParentEditor;
    return dynamic_cast<korGenericGUI*>(m_pEngine->getMainGUI());
}

int32_t korModulePanel::getStandardButtonsShown() {
    int32_t set = getStandardButtons();
    // The tweak dialog belongs to the product's GUI, so without one the bit is removed.
    // OnTweakMenu tests the same set, which keeps menu and button in agreement.
    if (!m_pEngine || !m_pEngine->hasProductGUI()) set &= ~KOR_STD_TWEAK;
    return set;
}

void korModulePanel::getButtonGroupPosition(int32_t out[2]) {
    // Default origin of the button group; a placeholder control in the face's resource overrides
    // it in createStandardControls.
    out[0] = 674;
    out[1] = 5;
}

std::string korModulePanel::getBackgroundImagePath() {
    const std::string name = getBackgroundImage();
    // An empty path tells setUpPanel that the face has no picture, which is different from a
    // picture that fails to load: only the latter shows a message.
    if (name.empty()) return {};
    return korAssetPath(std::string("skins/") + name);
}

// Returns true when the face came up with its picture and false when the empty panel took its
// place. A repeated call returns true without doing anything, whatever the first one returned.
bool korModulePanel::setUpPanel() {
    KOR_LOG_SCOPE("korModulePanel::setUpPanel");
    if (bSetUp) return true;
    // Set before the work starts, so that neither a failed attempt nor a nested call builds the
    // window and controls a second time.
    bSetUp = true;
    const std::string path = getBackgroundImagePath();
    if (path.empty()) {
        KOR_LOG(KOR_LOG_WARNING, "No bitmap");
        createEmptyPanel();
        reflectPresetOnGUI(true);
        return false;
    }
    m_pBackground = new korBitmap(wxString::FromUTF8(path), wxBITMAP_TYPE_ANY);
    if (!m_pBackground->isUsable()) {
        KOR_LOG(KOR_LOG_WARNING, "Bitmap not ok");
        ::korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "Could not load file:\n\"%s\"", path.c_str());
        // The pointer must be null again before the empty panel is shown, because OnPaint and the
        // destructor both look at it.
        delete m_pBackground;
        m_pBackground = nullptr;
        createEmptyPanel();
        reflectPresetOnGUI(true);
        return false;
    }
    KOR_LOG(KOR_LOG_VERBOSE, "Bitmap ok");
    // May create the window from a resource; the check after it fills in a plain one only if that
    // did not happen. The controls made below need a real parent window.
    OnCreatePanelAndControls();
    if (!GetHandle()) {
        // The face has no resource panel of its own: a plain window.
        wxPanel::Create(m_pendingParent, wxID_ANY, wxPoint(0, m_position.y), wxDefaultSize, wxTAB_TRAVERSAL,
                        "panel");
    }
    SetSize(0, m_position.y, m_pBackground->width, m_pBackground->height);

    int32_t at[2] = {0, 0};
    getButtonGroupPosition(at);
    // The standard and debug controls must exist before the loop over the children, which gives
    // them their background and listener.
    createStandardControls(at[0], at[1]);
    createDebugControls();

    // Every skinned child draws over this face's picture and reports its
    // gestures to the engine.
    const bool midiLearn = m_pEngine && m_pEngine->isMidiLearnEnabled();
    korControlCallback* listener = m_pEngine ? m_pEngine->getControlCallback() : nullptr;
    // A copy of the list, so that the loop does not depend on the window's own list staying
    // unchanged while controls are redrawn.
    std::vector<wxWindow*> children(GetChildren().begin(), GetChildren().end());
    for (wxWindow* child : children) {
        if (auto* control = dynamic_cast<korControl*>(child)) {
            const bool changed = control->parentBackground != &m_pBackground;
            // The address of the member is handed over, not the picture itself, so a control sees
            // it when m_pBackground changes or becomes null.
            control->parentBackground = &m_pBackground;
            control->invalidateFrame();
            control->stale = true;
            // Redrawn at once only if the control had another background before; the others are
            // just marked stale.
            if (changed) control->redraw(false);
            control->midiLearnEnabled = midiLearn;
            control->listener = listener;
        } else if (auto* display = dynamic_cast<korTextDisplay*>(child)) {
            // Its picture is its own: the cached composition is dropped.
            display->composedBitmap.reset();
            display->Refresh(true);
        }
    }
    if (m_pModule && m_pEnable)
        if (auto* button = dynamic_cast<korPushButton*>(m_pEnable)) button->setState(m_pModule->isActive(), false);
    reflectPresetOnGUI(true);
    // Comes last, so that a bypassed module greys out every control made above, apart from its
    // enable button.
    if (m_pModule) doEnableDisableAllControls();
    return true;
}

void korModulePanel::createEmptyPanel() {
    wxWindow* parent = m_pendingParent;
    bool loaded = false;
    {
        // Said below, once, in the editor's words: not in the toolkit's log window.
        wxLogNull quiet;
        // Loads into this existing object: DoCreateResource finds it as the instance and takes
        // position and parent from it.
        loaded = wxXmlResource::Get()->LoadPanel(this, parent, "IDS_EMPTYPANEL");
    }
    if (!loaded) {
        // Loading can fail after the window was made, and a window must not be created twice.
        if (!GetHandle())
            wxPanel::Create(parent, wxID_ANY, wxPoint(0, m_position.y), wxSize(kEmptyWidth, kEmptyHeight),
                            wxTAB_TRAVERSAL, "panel");
        ::korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s", "Could not load empty panel. Please check the installation.");
    }
    Layout();
    // Applied after the layout, so the fixed 750 by 64 wins over whatever size the resource asked
    // for.
    SetSize(kEmptyWidth, kEmptyHeight);
}

void korModulePanel::moveToY(int32_t y) {
    KOR_LOG(KOR_LOG_VERBOSE, "Moving panel to y = %d", y);
    // Kept even without a window; setUpPanel later places the face at this height.
    m_position.y = y;
    if (GetHandle()) Move(0, y);
}

// ------------------------------------------------------------ standard group

void korModulePanel::createStandardControls(int32_t x, int32_t y) {
    // A face without a module, such as one that works on header parameters, gets no standard
    // group.
    if (!m_pModule) return;
    // A resource can mark the group's place with a dummy control. Its position is read before it
    // is destroyed, and it then replaces the x and y passed in.
    if (wxWindow* placeholder = FindWindow(xrc("IDS_BUTTON_GROUP_PLACEHOLDER"))) {
        const wxPoint at = placeholder->GetPosition();
        x = at.x;
        y = at.y;
        placeholder->Destroy();
        KOR_LOG(KOR_LOG_VERBOSE, "Overriding button group position: %dx%d", x, y);
    }
    const int32_t set = getStandardButtonsShown();
    korGenericGUI* editor = getEditor();
    const bool perspective = editor && editor->hasFilmStripSkin();

    // Sizes the control from its best size, so picture folder and type have to be set before this
    // is called.
    auto place = [](korControl* control, int32_t px, int32_t py, const char* tip) {
        control->SetSize(control->GetBestSize());
        control->Move(px, py);
        control->setToolTipText(wxString::FromUTF8(tip), false);
    };
    auto makeButton = [&](const korStandardEntry& e) -> korControl* {
        korPushButton* button = perspective
                                    ? new korPerspectiveButton(this, xrc(e.id), kCreatePosition, wxDefaultSize, 0,
                                                               wxDefaultValidator, "control")
                                    : new korPushButton(this, xrc(e.id), kCreatePosition, wxDefaultSize, 0,
                                                        wxDefaultValidator, "control");
        if (perspective) static_cast<korPerspectiveButton*>(button)->shapeID = 100;
        button->sticky = e.sticky;
        button->setBitmapPath(kSkinFolder);
        button->setType(perspective ? e.perspectiveType : e.pushType);
        place(button, x + e.dx, y + e.dy, perspective ? e.perspectiveTip : e.pushTip);
        return button;
    };

    auto makeKnob = [&] {
        // Can be called repeatedly: once the knob exists, or when its bit is not in the set, it
        // does nothing.
        if (!(set & KOR_STD_OUTPUT_ADJUST) || m_pOutputAdjust) return;
        auto* knob = new korFilmStripControl(this, xrc("IDS_PER_MODULE_OUTPUT_ADJUST"), kCreatePosition,
                                             wxDefaultSize, wxBORDER_NONE, wxDefaultValidator, "control");
        knob->setBitmapPath(kSkinFolder);
        knob->setType(420);
        knob->logFactor = -1.0f;
        knob->setMax(15.0f);
        knob->setMin(-15.0f);
        // Stays at 0 dB if the parameter cannot be read; 0 is also the value a double click
        // returns to.
        float db = 0.0f;
        getParameterFloat(KOR_PARAM_OUTPUT_ADJUST, &db);
        knob->setValueAndResetValue(db, 0.0f);
        place(knob, x + 18, y, "Output adjust: %.1f dB\nDouble click to reset.");
        m_pOutputAdjust = knob;
    };

    for (const korStandardEntry& e : kStandardButtons) {
        if (!(set & e.bit)) {
            // Without an enable button the knob is made here, at the first entry, so it still
            // comes ahead of the remaining buttons.
            if (e.bit == KOR_STD_ENABLE) makeKnob();
            continue;
        }
        korControl* c = makeButton(e);
        switch (e.bit) {
            case KOR_STD_ENABLE:
                c->midiAware = true;
                m_pEnable = c;
                break;
            case KOR_STD_TWEAK: m_pTweak = c; break;
            case KOR_STD_MONO_STEREO: m_pMonoStereo = c; break;
            case KOR_STD_NORMALIZE: m_pNormalize = c; break;
            case KOR_STD_LOAD: m_pLoad = c; break;
            case KOR_STD_SAVE: m_pSave = c; break;
            default: break;
        }
        // The output adjust knob stands second, beside the enable switch.
        if (e.bit == KOR_STD_ENABLE || !(set & KOR_STD_ENABLE)) makeKnob();
    }
}

void korModulePanel::createDebugControls() {
    // Cleared first, so that both pointers are null whenever the debug option is off.
    m_pDebugSwitch = nullptr;
    m_pDebugAdjust = nullptr;
    if (!m_pModule || !m_pEngine || !m_pEngine->readOptionBool("debugbuttons", false)) return;
    auto* button = new korPushButton(this, xrc("IDS_DEBUG_TOGGLE"), kCreatePosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "control");
    button->setBitmapPath(kSkinFolder);
    button->setType(84);
    button->SetSize(button->GetBestSize());
    button->Move(10, 5);
    button->setToolTipText("Enable or disable some debug thing...", false);
    if (bool* flag = m_pModule->getDebugSwitch()) button->setBoundFlag(flag);
    m_pDebugSwitch = button;

    auto* adjust = new korFilmStripControl(this, wxID_ANY, kCreatePosition, wxDefaultSize, wxBORDER_NONE,
                                           wxDefaultValidator, "control");
    adjust->setBitmapPath(kSkinFolder);
    adjust->setType(34);
    adjust->setToolTipText("Tweak adjust: %.4f", false);
    adjust->SetSize(adjust->GetBestSize());
    adjust->Move(5, 30);
    adjust->logFactor = 9.0f;
    adjust->setMax(100.0f);
    adjust->setMin(0.01f);
    adjust->setValueAndResetValue(1.0f, 1.0f);
    // With a pointer from the module the knob writes through to that variable and starts at its
    // value. Without one it keeps the starting value 1.0 within its range of 0.01 to 100.
    if (float* v = m_pModule->getDebugAdjust()) {
        adjust->boundValue = v;
        adjust->setValue(*v);
    }
    m_pDebugAdjust = adjust;
}

// ------------------------------------------------------------ parameter path

// One set operation of the parameter path: the module's setter, else the
// engine's header setter; then the host when asked.
template <typename V, typename ModuleSet, typename HeaderSet, typename Automate>
bool korModulePanel::setParameter(int32_t index, V value, bool automate, ModuleSet moduleSet, HeaderSet headerSet,
                                  Automate send) {
    // Recorded before the call and even if the setter refuses, because getMidiLearnParameter reads
    // it to learn which parameter a control drives.
    iLastTouchedParameter = index;
    bool ok = false;
    if (m_pModule)
        ok = (m_pModule->*moduleSet)(index, value);
    else if (m_pEngine)
        ok = (m_pEngine->*headerSet)(index, value);
    // The host is told whether or not the setter accepted the value; ok only decides the return
    // value.
    if (automate && m_pEngine) (m_pEngine->*send)(index, value);
    return ok;
}

bool korModulePanel::setParameterFloat(int32_t index, float value, bool automate) {
    return setParameter(index, value, automate, &Ux_miscCoreAccess::setParameterFloat,
                        &Ux_miscNativeAccess::setHeaderParameterFloat, &Ux_miscNativeAccess::sendAutomationFloat);
}

bool korModulePanel::setParameterInt(int32_t index, int32_t value, bool automate) {
    return setParameter(index, value, automate, &Ux_miscCoreAccess::setParameterInt,
                        &Ux_miscNativeAccess::setHeaderParameterInt, &Ux_miscNativeAccess::sendAutomationInt);
}

bool korModulePanel::setParameterBool(int32_t index, bool value, bool automate) {
    return setParameter(index, value, automate, &Ux_miscCoreAccess::setParameterBool,
                        &Ux_miscNativeAccess::setHeaderParameterBool, &Ux_miscNativeAccess::sendAutomationBool);
}

bool korModulePanel::setParameterString(int32_t index, const std::string& value) {
    // Text goes to the module only: there is no header setter and no automation for it.
    iLastTouchedParameter = index;
    return m_pModule ? m_pModule->setParameterText(index, value) : false;
}

// Same choice as in setParameter: the module if there is one, else the engine's header. With
// neither it returns false and leaves *out untouched, so callers should preset it, as
// createStandardControls does with 0.0f.
bool korModulePanel::getParameterFloat(int32_t index, float* out) {
    if (m_pModule) return m_pModule->getParameterFloat(index, out);
    return m_pEngine ? m_pEngine->getHeaderParameterFloat(index, out) : false;
}

bool korModulePanel::getParameterInt(int32_t index, int32_t* out) {
    if (m_pModule) return m_pModule->getParameterInt(index, out);
    return m_pEngine ? m_pEngine->getHeaderParameterInt(index, out) : false;
}

bool korModulePanel::getParameterBool(int32_t index, bool* out) {
    if (m_pModule) return m_pModule->getParameterBool(index, out);
    return m_pEngine ? m_pEngine->getHeaderParameterBool(index, out) : false;
}

bool korModulePanel::getParameterString(int32_t index, std::string* out) {
    return m_pModule && out ? m_pModule->getParameterText(index, *out) : false;
}

bool korModulePanel::getParameterData(int32_t index, float* buffer, int32_t count) {
    return m_pModule ? m_pModule->getParameterData(index, buffer, count) : false;
}

// ------------------------------------------------------------ refresh

void korModulePanel::reflectPresetOnGUI(bool now) {
    // Toolkit work only on the GUI thread: other threads post.
    if (!now || !korGuiIsGuiThread()) {
        // QueueEvent may be called from any thread and takes ownership of the event, so it is made
        // with new and not deleted here. OnAsyncReflectGUI later receives it on the GUI thread.
        auto* event = new wxCommandEvent(wxEVT_MENU, xrc("IDS_ASYNC_REFLECT_GUI"));
        event->SetEventObject(this);
        GetEventHandler()->QueueEvent(event);
        return;
    }
    reflectNow();
}

void korModulePanel::reflectNow() {
    if (m_pModule) {
        if (auto* button = dynamic_cast<korPushButton*>(m_pEnable)) button->setState(m_pModule->isActive(), false);
        // Channel mode 2 is stereo and shows as the button's true state; any other mode shows as
        // false.
        if (auto* button = dynamic_cast<korPushButton*>(m_pMonoStereo))
            button->setState(m_pModule->getChannelMode() == 2, false);
    }
    // Called without a module too, so the hook has to cope with a null m_pModule.
    OnReflectPresetOnGUI();
}

void korModulePanel::OnAsyncReflectGUI(wxCommandEvent&) { reflectNow(); }

void korModulePanel::doEnableDisableAllControls() {
    KOR_LOG_SCOPE("korModulePanel::doEnableDisableAllControls");
    if (!m_pModule) return;
    const bool active = m_pModule->isActive();
    const int enableId = xrc("IDS_ENABLE_MODULE");
    for (wxWindow* child : GetChildren()) {
        // The enable button stays usable, otherwise a bypassed module could not be switched on
        // again from its face.
        if (child->GetId() == enableId) continue;
        // IsThisEnabled reads the child's own flag and ignores a disabled parent; children already
        // in the wanted state are left alone, which saves repaints.
        if (child->IsThisEnabled() != active) child->Enable(active);
    }
}

// ------------------------------------------------------------ painting and wheel

void korModulePanel::OnPaint(wxPaintEvent&) {
    // The paint DC is needed even when nothing is drawn: on Windows it is what marks the area as
    // painted, and without it paint events would keep coming.
    wxPaintDC dc(this);
    // The face's own picture comes first, then the borrowed one; with neither usable, nothing is
    // drawn.
    const korBitmap* picture = m_pBackground && m_pBackground->isUsable() ? m_pBackground
                               : m_pBorrowedBackground && m_pBorrowedBackground->isUsable() ? m_pBorrowedBackground
                                                                                              : nullptr;
    if (picture) dc.DrawBitmap(picture->toWxBitmap(), 0, 0, false);
}

void korModulePanel::OnMouseWheel(wxMouseEvent& event) {
    KOR_LOG(KOR_LOG_STATUS, "Scroll wheel event in korModulePanel");
    if (korGenericGUI* editor = getEditor()) editor->OnMouseWheel(event);
}

// ------------------------------------------------------------ standard handlers

void korModulePanel::OnEnableModule(wxCommandEvent&) {
    if (!m_pModule) return;
    // The module crossfades its output with its input itself: the chain
    // plays on.
    iLastTouchedParameter = KOR_PARAM_MODULE_ENABLE;
    auto* button = dynamic_cast<korPushButton*>(m_pEnable);
    {
        // The chunk and the chain run read the module's switches under the lock.
        korCriticalSectionLocker lock(m_pEngine ? m_pEngine->getLock() : nullptr);
        // The button has already changed when its click arrives, so its state is the wanted one. A
        // face without the button can only switch the module on.
        m_pModule->setEnabled(button ? button->getState() : true);
    }
    // Runs after the lock is released, so window work does not hold up the threads waiting for it.
    doEnableDisableAllControls();
}

void korModulePanel::OnMonoStereo(wxCommandEvent& event) {
    if (!m_pModule) return;
    // Mode 1 goes to stereo and everything else to mono, so a mode that is neither 1 nor 2 ends up
    // as mono first.
    if (m_pModule->getChannelMode() == 1)
        OnForceStereo(event);
    else
        OnForceMono(event);
}

void korModulePanel::setForcedChannelMode(int32_t mode) {
    if (!m_pModule) return;
    if (m_pEngine) {
        m_pEngine->doSkipProcessing(true, false);
        m_pEngine->dontSkipProcessing();
    }
    {
        // Same lock as in OnEnableModule, and again released before the button is touched.
        korCriticalSectionLocker lock(m_pEngine ? m_pEngine->getLock() : nullptr);
        m_pModule->setChannelMode(mode);
    }
    // Set from the mode, not from the click, so the button also follows a choice made in the menu.
    if (auto* button = dynamic_cast<korPushButton*>(m_pMonoStereo)) button->setState(mode == 2, false);
}

void korModulePanel::OnForceMono(wxCommandEvent&) { setForcedChannelMode(1); }
void korModulePanel::OnForceStereo(wxCommandEvent&) { setForcedChannelMode(2); }

// The wrench's click comes with its press. The button is momentary: its
// release may well have been handled before the click (a host pumps the
// toolkit's events in batches), so its state says nothing here.
void korModulePanel::OnTweakButton(wxCommandEvent&) { openTweakDialog(); }

void korModulePanel::OnTweakMenu(wxCommandEvent&) {
    // The menu command can arrive although the face shows no tweak button.
    if (!(getStandardButtonsShown() & KOR_STD_TWEAK)) return;
    openTweakDialog();
}

void korModulePanel::openTweakDialog() {
    if (m_pModule && m_pEngine && m_pEngine->hasProductGUI()) m_pEngine->openModuleTweak(this);
}

float korModulePanel::controlValue(const korControl* control) { return control->getValue(); }

void korModulePanel::OnOutputAdjust(wxScrollEvent&) {
    korFilmStripControl* knob = m_pOutputAdjust;
    if (!knob) return;
    const float value = controlValue(knob);
    // Recorded by hand because this handler does not go through setParameter; without it MIDI
    // learn would reject the knob. No automation is sent from here.
    iLastTouchedParameter = KOR_PARAM_OUTPUT_ADJUST;
    if (m_pModule)
        m_pModule->setParameterFloat(KOR_PARAM_OUTPUT_ADJUST, value);
    else if (m_pEngine)
        m_pEngine->setHeaderParameterFloat(KOR_PARAM_OUTPUT_ADJUST, value);
}

void korModulePanel::OnDebugToggle() {
    iLastTouchedParameter = KOR_PARAM_DEBUG_SWITCH;
    // Sends true on each click, whatever the button's state, and does not inform the host.
    setParameterBool(KOR_PARAM_DEBUG_SWITCH, true, false);
}

void korModulePanel::OnDebugButton(wxCommandEvent&) { OnDebugToggle(); }

// ------------------------------------------------------------ MIDI learn

int32_t korModulePanel::moduleIndex() {
    // -2 stands for a face without a module, -1 for a module without an engine; otherwise the
    // engine supplies the index.
    if (!m_pModule) return -2;
    return m_pEngine ? m_pEngine->getModuleIndex(m_pModule) : -1;
}

int32_t korModulePanel::getMidiLearnParameter() {
    korControl* control = korControl::takeMidiLearnControl();
    if (!control) return -1;
    // A control does not say which parameter it drives. The field is set to -1 and the control is
    // made to send its value again; its handler then records the index. For the output knob,
    // OnOutputAdjust leaves KOR_PARAM_OUTPUT_ADJUST here. If it is still -1, no handler recorded
    // anything and the control cannot be mapped. Handlers of mappable controls must therefore
    // record their index, and must do so before sendValueEvent returns.
    iLastTouchedParameter = -1;
    control->sendValueEvent();
    if (iLastTouchedParameter == -1) {
        ::korMessage(KOR_MB_OK, "%s", "This control cannot be mapped to a midi event.");
        return -1;
    }
    return iLastTouchedParameter;
}

void korModulePanel::OnMidiLearn(wxCommandEvent&) {
    const int32_t parameter = getMidiLearnParameter();
    if (parameter == -1 || !m_pEngine) return;
    m_pEngine->openMidiMap(this, moduleIndex(), parameter);
}

void korModulePanel::OnMidiClear(wxCommandEvent&) {
    // Uses the same lookup as learning, so clearing a mapping also makes the control send its
    // current value once more.
    const int32_t parameter = getMidiLearnParameter();
    if (parameter == -1 || !m_pEngine) return;
    m_pEngine->makeParameterMappable(moduleIndex(), parameter, -1, -1);
}

// ------------------------------------------------------------ panel handler

wxIMPLEMENT_DYNAMIC_CLASS(wxPanelXmlHandler2, wxXmlResourceHandler);

wxPanelXmlHandler2::wxPanelXmlHandler2() {
    // The value 0 adds nothing to the window style; resources that name this style simply still
    // load.
    AddStyle("wxNO_3D", 0);
    XRC_ADD_STYLE(wxTAB_TRAVERSAL);
    XRC_ADD_STYLE(wxWS_EX_VALIDATE_RECURSIVELY);
    AddWindowStyles();
}

// Looks only at the class named in the resource, so a korModulePanel is loaded from an ordinary
// wxPanel node.
bool wxPanelXmlHandler2::CanHandle(wxXmlNode* node) { return IsOfClass(node, "wxPanel"); }

// Fills the panel given by the caller, or makes a new one when there is none.
wxObject* wxPanelXmlHandler2::DoCreateResource() {
    wxPanel* panel = m_instance ? wxDynamicCast(m_instance, wxPanel) : nullptr;
    auto* face = dynamic_cast<korModulePanel*>(m_instance);
    if (!panel) panel = new wxPanel;
    wxPoint position = GetPosition();
    wxWindow* parent = m_parentAsWindow;
    if (face) {
        // A face knows its place in the editor, so its stored position replaces the one in the
        // resource. The parent kept since construction serves when the loader has none.
        position = wxPoint(face->m_position.x, face->m_position.y);
        if (!parent) parent = face->m_pendingParent;
    }
    // An instance that already has a window keeps it. The children come after this step, since
    // they need an existing parent window.
    if (!panel->GetHandle())
        panel->Create(parent, GetID(), position, GetSize(), GetStyle("style", wxTAB_TRAVERSAL), GetName());
    SetupWindow(panel);
    CreateChildren(panel);
    return panel;
}
