/*
 * Builds the hosting module's face from its XRC layout and carries values between its controls and
 * the module's parameters. Creation finds the controls and binds their events. From then on a
 * reflect copies name, programs and levels from the module to the face, and the handlers write
 * parameters back. A control the layout lacks leaves a null pointer, so each use tests its pointer
 * first.
 */
#include "modules/vsthost_gui.h"

#include <algorithm>
#include <cmath>

#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "modules/frame/korModuleServices.h"
#include "modules/vsthost/korHostedPluginAccess.h"
#include "primitives/korDropDown/korDropDown.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/korVSThost/korVSTEditorWindow.h"
#include "primitives/korVSThost/vstpluginsgui.h"
#include "primitives/sessionlog/korLog.h"

namespace {

Ux_korModulePanel* makeFace(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                            const korPoint& position) {
    return new vsthost_gui(parent, module, engine, position);
}

struct Registrar {
    // Runs during static initialisation, whose order across source files is not fixed, so nothing
    // called from here may rely on another file's globals being constructed.
    Registrar() { vsthost_gui::registerPanel(); }
} g_registrar;
}  // namespace

void vsthost_gui::registerPanel() {
    korRegisterModulePanel("vsthost_gui", &makeFace);
    korVSTEditorWindow::install();
    VSTpluginsgui::install();
}

bool vsthost_gui::OnCreatePanelAndControls() {
    if (!wxXmlResource::Get()->GetResourceNode("IDS_VSTHOST_GUI")) return false;
    bool loaded = false;
    {
        // Resource classes without a handler in this build are left out
        // quietly (the toolkit would pop up its log window).
        wxLogNull quiet;
        // Fills this already constructed object instead of creating a new panel. The child windows
        // exist only after it succeeds, so the lookups below must follow it.
        loaded = wxXmlResource::Get()->LoadPanel(this, m_pendingParent, "IDS_VSTHOST_GUI");
    }
    if (!loaded) return false;
    m_pEditorButton = dynamic_cast<korPushButton*>(FindWindow(XRCID("IDS_OPEN_GUI")));
    m_pName = dynamic_cast<korStaticText*>(FindWindow(XRCID("IDS_PRODUCTNAME")));
    m_pPrograms = dynamic_cast<korDropDown*>(FindWindow(XRCID("IDS_DROPDOWN_PRESETS")));
    m_pInput = dynamic_cast<korControl*>(FindWindow(XRCID("IDS_INPUT")));
    m_pOutput = dynamic_cast<korControl*>(FindWindow(XRCID("IDS_OUTPUT")));
    // Light on the face's dark name window.
    if (m_pName) m_pName->SetForegroundColour(wxColour(214, 206, 188));
    if (m_pPrograms) {
        m_pPrograms->SetForegroundColour(wxColour(236, 200, 120));
        m_pPrograms->SetBackgroundColour(wxColour(16, 18, 20));
    }
    // Bound on the panel by id, since command events travel up from child to parent. A handler can
    // therefore run even when the matching pointer is null because the control has another class.
    Bind(wxEVT_BUTTON, &vsthost_gui::OnButtonGUI, this, XRCID("IDS_OPEN_GUI"));
    Bind(wxEVT_BUTTON, &vsthost_gui::OnButtonLoad, this, XRCID("IDS_LOAD"));
    Bind(wxEVT_COMBOBOX, &vsthost_gui::OnDropdownPresets, this, XRCID("IDS_DROPDOWN_PRESETS"));
    for (const wxEventTypeTag<wxScrollEvent>& kind : {wxEVT_SCROLL_TOP, wxEVT_SCROLL_BOTTOM, wxEVT_SCROLL_LINEUP, wxEVT_SCROLL_LINEDOWN,
                             wxEVT_SCROLL_PAGEUP, wxEVT_SCROLL_PAGEDOWN, wxEVT_SCROLL_THUMBTRACK,
                             wxEVT_SCROLL_THUMBRELEASE, wxEVT_SCROLL_CHANGED}) {
        Bind(kind, &vsthost_gui::OnControlInput, this, XRCID("IDS_INPUT"));
        Bind(kind, &vsthost_gui::OnControlOutput, this, XRCID("IDS_OUTPUT"));
    }
    Layout();
    return true;
}

void vsthost_gui::OnReflectPresetOnGUI() {
    enableEditorButton();

    std::string name;
    getParameterString(korVsthostParam::name, &name);
    if (name.empty()) name = kNoPluginName;
    if (m_pName) {
        m_pName->label = wxString::FromUTF8(name);
        m_pName->redraw(false);
    }

    m_programs.clear();
    // The query index is state kept in the module, so it must be set before each name is read.
    // With the names A, B and an empty third, the list becomes (A, 0), (B, 1) and the loop stops
    // at i = 2.
    for (int32_t i = 0; i < kMaxPrograms; ++i) {
        setParameterInt(korVsthostParam::programQuery, i, false);
        std::string program;
        getParameterString(korVsthostParam::programName, &program);
        if (program.empty()) break;
        m_programs.emplace_back(program, i);
    }
    if (m_pPrograms) {
        m_pPrograms->clearItems();
        // The program index serves as the item id, so the selected id can be sent as the program
        // parameter unchanged.
        for (const auto& [text, id] : m_programs) m_pPrograms->appendItem(wxString::FromUTF8(text), id, false);
    }

    float level = 0.0f;
    // A failed read skips setValue, and the control keeps what it showed.
    if (m_pInput && getParameterFloat(korVsthostParam::inputLevel, &level)) m_pInput->setValue(level);
    if (m_pOutput && getParameterFloat(korVsthostParam::outputLevel, &level)) m_pOutput->setValue(level);
}

void vsthost_gui::enableEditorButton() {
    bool loaded = false;
    getParameterBool(korVsthostParam::loaded, &loaded);
    // A loaded plug-in is not enough: the module must be active too. A failed read leaves loaded
    // false and the button off.
    const bool active = m_pModule && m_pModule->isActive();
    if (m_pEditorButton) m_pEditorButton->Enable(active && loaded);
}

void vsthost_gui::doEnableDisableAllControls() {
    // The base goes first so that the editor button's own condition has the last word.
    korModulePanel::doEnableDisableAllControls();
    enableEditorButton();
}

int32_t vsthost_gui::selectedProgram() {
    // The 0 for no selection is also the first program's index, so callers cannot tell the two
    // apart.
    return m_pPrograms && m_pPrograms->selectedItem() ? m_pPrograms->getSelectedId() : 0;
}

void vsthost_gui::OnButtonGUI(wxCommandEvent&) {
    KOR_LOG_SCOPE("vsthost_gui::OnButtonGUI");
    setParameterBool(korVsthostParam::editor, false, false);
}

void vsthost_gui::OnButtonLoad(wxCommandEvent&) {
    KOR_LOG_SCOPE("vsthost_gui::OnButtonLoad");
    // The skip spans both the list dialog request and the reflect, which rereads the face from
    // whatever plug-in is then hosted. An early return added in between would leave processing
    // skipped.
    if (m_pEngine) m_pEngine->doSkipProcessing(false, false);
    setParameterBool(korVsthostParam::manage, true, false);
    OnReflectPresetOnGUI();
    if (m_pEngine) m_pEngine->dontSkipProcessing();
}

void vsthost_gui::OnDropdownPresets(wxCommandEvent&) { setParameterInt(korVsthostParam::program, selectedProgram(), false); }

void vsthost_gui::levelChanged(korControl* control, int32_t parameter) {
    if (control) setParameterFloat(parameter, controlValue(control), true);
}

void vsthost_gui::OnControlInput(wxScrollEvent&) { levelChanged(m_pInput, korVsthostParam::inputLevel); }

void vsthost_gui::OnControlOutput(wxScrollEvent&) { levelChanged(m_pOutput, korVsthostParam::outputLevel); }
