/*
 * Runs the strip on top of the module chain: level faders, meters, the normalise buttons, the
 * program and bank lists and the buttons around them. OnCreatePanelAndControls loads the skin's
 * panel, finds the controls, fills the lists and starts a timer. From then on the event table
 * leads each user action to a handler that calls the engine and, where the stored programs or
 * banks may have changed, refills the lists with refreshProgramList. The timer carries values the
 * other way, from engine to meters, and counts down normalising. A skin may lack controls, so the
 * pointers to them can be null and are tested before use.
 */
#include "product/gui/chainHeaderPanel.h"

#include <mutex>
#include <set>

#include <wx/combobox.h>
#include <wx/intl.h>
#include <wx/textctrl.h>
#include <wx/log.h>
#include <wx/scrolbar.h>
#include <wx/toplevel.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korAudioPlugin/presets/korPresetManager.h"
#include "primitives/korControl/korControl.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/gui/ferrooptions.h"

namespace {

int xrc(const char* name) { return wxXmlResource::GetXRCID(name); }

constexpr const char* kPanelResource = "IDS_CHAINHEADERPANEL";
constexpr int kOptionsDialogId = 10133;

// Names of the header's skin controls already reported missing (once per
// process: the header is built again with every editor).
bool firstMissing(const std::string& name) {
    // insert().second is true only when the name was not in the set yet, so each name gives true
    // once. The lock keeps the set whole if two threads report at the same time.
    static std::mutex lock;
    static std::set<std::string> reported;
    std::lock_guard<std::mutex> guard(lock);
    return reported.insert(name).second;
}

void reportMissing(const char* name) {
    if (firstMissing(name))
        KOR_LOG(KOR_LOG_WARNING, "The skin's chain header has no control %s: the header runs without it", name);
}

}  // namespace

// The entries go by resource name, so one whose control is missing in the skin simply never fires.
// Several controls share a handler: a program name confirmed in the list is saved like a press of
// the save button, and a confirmed bank name takes the same way as the bank's save button.
wxBEGIN_EVENT_TABLE(chainHeaderPanel, korModulePanel)
    EVT_TIMER(chainHeaderPanel::kMeterTimerId, chainHeaderPanel::OnMeterTimer)
    EVT_COMMAND_SCROLL(XRCID("IDS_INPUT_LEVEL"), chainHeaderPanel::OnInputLevel)
    EVT_COMMAND_SCROLL(XRCID("IDS_OUTPUT_LEVEL"), chainHeaderPanel::OnOutputLevel)
    EVT_BUTTON(XRCID("IDS_NORMALIZE_INPUT"), chainHeaderPanel::OnNormalizeInput)
    EVT_BUTTON(XRCID("IDS_NORMALIZE_OUTPUT"), chainHeaderPanel::OnNormalizeOutput)
    EVT_BUTTON(XRCID("IDS_SAVE_PROGRAM"), chainHeaderPanel::saveOrCreateProgram)
    EVT_BUTTON(XRCID("IDS_NEW_PROGRAM"), chainHeaderPanel::newProgram)
    EVT_BUTTON(XRCID("IDS_EXPORT_PROGRAM"), chainHeaderPanel::OnExportProgram)
    EVT_BUTTON(XRCID("IDS_IMPORT_PROGRAM"), chainHeaderPanel::OnImportProgram)
    EVT_BUTTON(XRCID("IDS_DELETE_PROGRAM"), chainHeaderPanel::OnDeleteProgram)
    EVT_BUTTON(XRCID("IDS_HELP_FILE"), chainHeaderPanel::OnHelpFile)
    EVT_BUTTON(XRCID("IDS_ABOUT"), chainHeaderPanel::OnAbout)
    EVT_BUTTON(XRCID("IDS_OPTIONS"), chainHeaderPanel::OnButtonOptions)
    EVT_BUTTON(XRCID("IDS_SAVE_BANK"), chainHeaderPanel::saveProgram)
    EVT_BUTTON(XRCID("IDS_DELETE_BANK"), chainHeaderPanel::OnDeleteBank)
    EVT_BUTTON(XRCID("IDS_NEW_BANK"), chainHeaderPanel::newBank)
    EVT_BUTTON(XRCID("IDS_EXPORT_BANK"), chainHeaderPanel::OnExportBank)
    EVT_BUTTON(XRCID("IDS_IMPORT_BANK"), chainHeaderPanel::OnImportBank)
    EVT_COMBOBOX(XRCID("IDS_DROPDOWN_PROGRAMS"), chainHeaderPanel::OnProgramSelected)
    EVT_COMBOBOX(XRCID("IDS_DROPDOWN_BANKS"), chainHeaderPanel::OnBankSelected)
    EVT_BUTTON(XRCID("IDS_CLEAR_PRESET"), chainHeaderPanel::OnClearPreset)
    EVT_TEXT(XRCID("IDS_DROPDOWN_PROGRAMS"), chainHeaderPanel::saveOrCreateProgram)
    EVT_TEXT(XRCID("IDS_DROPDOWN_BANKS"), chainHeaderPanel::saveProgram)
wxEND_EVENT_TABLE()

chainHeaderPanel::chainHeaderPanel(wxWindow* parent, Ux_miscCoreAccess* module, Ux_miscNativeAccess* engine,
                                   const korPoint& position)
    : korModulePanel(parent, module, engine, position) {}

chainHeaderPanel::~chainHeaderPanel() {
    // The timer sends its events to this panel, so it is stopped and deleted before the rest of
    // the panel goes. It is null if the panel was never fully created.
    if (m_pMeterTimer) m_pMeterTimer->Stop();
    delete m_pMeterTimer;
    m_pMeterTimer = nullptr;
}

// Gives null both when the control is absent and when it is not a korControl; either case is
// logged once per process.
korControl* chainHeaderPanel::findControl(const char* name) {
    auto* control = dynamic_cast<korControl*>(FindWindow(xrc(name)));
    if (!control) reportMissing(name);
    return control;
}

bool chainHeaderPanel::OnCreatePanelAndControls() {
    // Checked before anything is created, so a skin without a header panel leaves no half-built
    // window.
    if (!wxXmlResource::Get()->GetResourceNode(kPanelResource)) return false;
    bool loaded = false;
    {
        // Controls whose classes have no handler in this build are left out
        // quietly (the toolkit would open its log window).
        wxLogNull quiet;
        loaded = wxXmlResource::Get()->LoadPanel(this, m_pendingParent, kPanelResource);
    }
    if (!loaded) return false;
    m_pInputLevel = findControl("IDS_INPUT_LEVEL");
    m_pOutputLevel = findControl("IDS_OUTPUT_LEVEL");
    // A missing control passes through the cast as null. One that exists but is no korPushButton
    // ends up null too, though without a report.
    m_pNormalizeInput = dynamic_cast<korPushButton*>(findControl("IDS_NORMALIZE_INPUT"));
    m_pNormalizeOutput = dynamic_cast<korPushButton*>(findControl("IDS_NORMALIZE_OUTPUT"));
    m_pPrograms = korMakeHeaderList(this, "IDS_DROPDOWN_PROGRAMS");
    if (!m_pPrograms) reportMissing("IDS_DROPDOWN_PROGRAMS");
    m_pBanks = korMakeHeaderList(this, "IDS_DROPDOWN_BANKS");
    if (!m_pBanks) reportMissing("IDS_DROPDOWN_BANKS");
    m_pInputMeter = findControl("IDS_PROGRESS_INPUT");
    m_pOutputMeter = findControl("IDS_PROGRESS_OUTPUT");
    m_pLimitLamp = findControl("IDS_LIMIT_LAMP");
    m_pDacMeter = findControl("IDS_PROGRESS_DAC");

    // Comes after the lookups, because it takes away what they found. An engine without bank
    // management gets neither the bank buttons nor the bank list.
    if (m_pEngine && !m_pEngine->supportsBankManagement()) {
        for (const char* name : {"IDS_IMPORT_BANK", "IDS_EXPORT_BANK", "IDS_DELETE_BANK", "IDS_NEW_BANK", "IDS_SAVE_BANK"})
            if (wxWindow* button = FindWindow(xrc(name))) button->Destroy();
        // The window goes first and the wrapper second; resetting the wrapper alone would leave
        // the drop-down visible.
        if (m_pBanks) m_pBanks->destroy();
        m_pBanks.reset();
    }
    // Looked up directly and not through findControl, so a skin without this button is not
    // reported.
    if (auto* options = dynamic_cast<korControl*>(FindWindow(xrc("IDS_OPTIONS")))) {
        if (m_pEngine && m_pEngine->isMixdownQuality()) {
            options->setType(96);
            options->setToolTipText(
                "Program options.\n\nCurrent processing engine: Mix down quality\n(CPU usage may be too great for "
                "Live usage.)",
                false);
        } else {
            options->setType(88);
            options->setToolTipText("Program options.\n\nCurrent processing engine: Real-time", false);
        }
    }
    if (m_pLimitLamp && m_pEngine && !m_pEngine->isOutputLimiterEnabled()) {
        // The pointer is cleared with the window, since meterTick writes to the lamp whenever it
        // is not null.
        m_pLimitLamp->Destroy();
        m_pLimitLamp = nullptr;
    }
    // Needs the list wrappers made above and fills them for the first time.
    refreshProgramList();
    Layout();
    // Started last, so that the first tick finds every control pointer settled. The interval is
    // 100 ms, ten ticks a second.
    m_pMeterTimer = new wxTimer(this, kMeterTimerId);
    m_pMeterTimer->Start(100, wxTIMER_CONTINUOUS);
    SetFocus();
    return true;
}

// Brings the faders in line with the engine. A value the engine does not supply leaves its fader
// where it is.
void chainHeaderPanel::OnReflectPresetOnGUI() {
    if (!m_pEngine) return;
    float value = 0.0f;
    if (m_pInputLevel && m_pEngine->getHeaderParameterFloat(kInputLevelId, &value)) m_pInputLevel->setValue(value);
    if (m_pOutputLevel && m_pEngine->getHeaderParameterFloat(kOutputLevelId, &value)) m_pOutputLevel->setValue(value);
}

// Rebuilds both lists from the preset manager's cached names and then selects the engine's current
// entries. Without a preset manager the lists end up empty.
void chainHeaderPanel::refreshProgramList() {
    if (!m_pEngine) return;
    korPresetManager* presets = m_pEngine->getPresetManager();
    if (m_pPrograms) {
        m_pPrograms->clearItems();
        if (presets)
            for (const korPresetListEntry& e : presets->getCachedPresetNames(m_pEngine->getCurrentBank()))
                m_pPrograms->appendItem(e.presetName, e.presetId);
    }
    if (m_pBanks) {
        m_pBanks->clearItems();
        if (presets)
            for (const korBankListEntry& e : presets->getCachedBankNames()) m_pBanks->appendItem(e.bankName, e.bankId);
    }
    // Selecting has to wait until the items are back, because it goes by id. A current program
    // that is not listed leaves no selection, and saveOrCreateProgram then makes a new program.
    if (m_pPrograms) m_pPrograms->selectById(m_pEngine->getCurrentProgramId());
    if (m_pBanks) m_pBanks->selectById(m_pEngine->getCurrentBank());
}

// ------------------------------------------------------------ levels and meters

void chainHeaderPanel::levelMoved(int32_t id, korControl* level, korPushButton* normalize) {
    // Noted before the test for the control, so it is recorded even when the skin has no such
    // fader.
    iLastTouchedParameter = id;
    if (!level) return;
    const float value = controlValue(level);
    if (m_pEngine) m_pEngine->setHeaderParameterFloat(id, value);
    // Moving the fader ends normalising.
    if (normalize && normalize->getState()) {
        // The button is released first because normalizeChanged reads its state to decide between
        // on and off. The comparison tells it which side is meant.
        normalize->setState(false, false);
        normalizeChanged(normalize == m_pNormalizeInput);
    }
}

void chainHeaderPanel::OnInputLevel(wxScrollEvent&) { levelMoved(kInputLevelId, m_pInputLevel, m_pNormalizeInput); }
void chainHeaderPanel::OnOutputLevel(wxScrollEvent&) {
    levelMoved(kOutputLevelId, m_pOutputLevel, m_pNormalizeOutput);
}

// Brings the engine and the countdown in line with the button's present state; whoever changes the
// button by code has to call this afterwards. A missing button counts as off.
void chainHeaderPanel::normalizeChanged(bool input) {
    korPushButton* button = input ? m_pNormalizeInput : m_pNormalizeOutput;
    // A reference, so the assignments below write the member of the chosen side.
    int32_t& countdown = input ? iInputCountdown : iOutputCountdown;
    const bool on = button && button->getState();
    if (on) {
        // The normaliser is reset before it is switched on below, so a new run does not start with
        // the values of the last one.
        if (m_pEngine) input ? m_pEngine->resetInputNormalizer() : m_pEngine->resetOutputNormalizer();
        countdown = kNormalizeTicks;
    } else {
        // -1 means that no countdown is running; 0 would make the next tick switch normalising
        // off.
        countdown = -1;
    }
    if (m_pEngine) input ? m_pEngine->setNormalizeInput(on) : m_pEngine->setNormalizeOutput(on);
}

void chainHeaderPanel::OnNormalizeInput(wxCommandEvent&) { normalizeChanged(true); }
void chainHeaderPanel::OnNormalizeOutput(wxCommandEvent&) { normalizeChanged(false); }

// One timer step: copies the engine's levels to the meters and the lamp, then moves both normalise
// countdowns on.
void chainHeaderPanel::meterTick() {
    if (!m_pEngine) return;
    if (m_pInputMeter) m_pInputMeter->setValue(m_pEngine->getInputLevelDb());
    if (m_pOutputMeter) m_pOutputMeter->setValue(m_pEngine->getOutputLevelDb());
    if (m_pDacMeter) m_pDacMeter->setValue(m_pEngine->getDacLevelDb());
    if (m_pLimitLamp) m_pLimitLamp->setValue(m_pEngine->getLimitLampValue());
    for (const bool input : {true, false}) {
        int32_t& countdown = input ? iInputCountdown : iOutputCountdown;
        korPushButton* button = input ? m_pNormalizeInput : m_pNormalizeOutput;
        // Normalising ends by itself on the tick that finds 0. Started at 3, the countdown is left
        // at 2, 1 and 0 by three ticks, and the fourth releases the button and switches the engine
        // off.
        if (countdown == 0) {
            if (button) button->setState(false, false);
            normalizeChanged(input);
        }
        // Stops at -1, so an idle countdown never falls further. After the switch-off above it is
        // -1 already and stays there.
        countdown = countdown >= 0 ? countdown - 1 : -1;
    }
}

void chainHeaderPanel::OnMeterTimer(wxTimerEvent&) { meterTick(); }

// ------------------------------------------------------------ programs and banks

void chainHeaderPanel::saveOrCreateProgram(wxCommandEvent& event) {
    if (!m_pBanks || !m_pPrograms || !m_pEngine) return;
    // With nothing selected there is no program to overwrite, so the request becomes a new
    // program.
    if (!m_pPrograms->hasSelection()) {
        newProgram(event);
        return;
    }
    // The selected text is the name as edited in the list, while the id is still the old one. That
    // is how a rename reaches the engine.
    m_pEngine->saveProgramToBank(m_pBanks->getSelectedText(), m_pBanks->getSelectedId(),
                                 m_pPrograms->getSelectedText(), m_pPrograms->getSelectedId());
    refreshProgramList();
}

void chainHeaderPanel::newProgram(wxCommandEvent&) {
    if (!m_pBanks || !m_pEngine) return;
    // The id -1 stands for no listed program. The call returns the id of the saved program, and a
    // negative one skips the selection and editing below.
    const int32_t id =
        m_pEngine->saveProgramToBank(m_pBanks->getSelectedText(), m_pBanks->getSelectedId(), "New program", -1);
    refreshProgramList();
    if (id >= 0 && m_pPrograms) {
        // The refresh has rebuilt the list, so the new entry is selected again by id before its
        // name is opened; editSelectedItem works on the selection. Confirming the name sends the
        // text event that leads to saveOrCreateProgram.
        m_pPrograms->selectById(id);
        m_pPrograms->editSelectedItem();
    }
}

// Unlike saveOrCreateProgram this also runs without the lists: a missing one contributes an empty
// name and the id -1. It never turns into a new program of its own accord.
void chainHeaderPanel::saveProgram(wxCommandEvent&) {
    if (!m_pEngine) return;
    m_pEngine->saveProgramToBank(m_pBanks ? m_pBanks->getSelectedText() : std::string(),
                                 m_pBanks ? m_pBanks->getSelectedId() : -1,
                                 m_pPrograms ? m_pPrograms->getSelectedText() : std::string(),
                                 m_pPrograms ? m_pPrograms->getSelectedId() : -1);
    refreshProgramList();
}

void chainHeaderPanel::OnExportProgram(wxCommandEvent&) {
    if (!m_pEngine) return;
    // The engine writes the kind into this string; import asks for it the same way, so both work
    // with the same kind of file.
    std::string kind;
    m_pEngine->getProgramFileKind(&kind);
    m_pEngine->exportProgram(kind);
}

void chainHeaderPanel::OnImportProgram(wxCommandEvent&) {
    if (!m_pEngine) return;
    std::string kind;
    m_pEngine->getProgramFileKind(&kind);
    const int32_t id = m_pEngine->importProgram(kind);
    // -1 means that nothing was imported, so the lists and the current program stay untouched.
    if (id == -1) return;
    refreshProgramList();
    m_pEngine->loadProgram(id);
}

void chainHeaderPanel::OnDeleteProgram(wxCommandEvent&) {
    if (!m_pEngine) return;
    // The flag is all that separates deleting from clearing; OnClearPreset makes the same call
    // with true.
    m_pEngine->deleteCurrentProgram(false);
    refreshProgramList();
}

void chainHeaderPanel::OnClearPreset(wxCommandEvent&) {
    if (!m_pEngine) return;
    m_pEngine->deleteCurrentProgram(true);
    refreshProgramList();
}

void chainHeaderPanel::OnDeleteBank(wxCommandEvent&) {
    if (!m_pEngine) return;
    // Only a clear yes goes on; every other answer leaves the bank alone. The text is passed as an
    // argument to "%s", so it is not read as a format.
    if (korGenericGUI::korMessage(getEditor(), KOR_BOX_YES | KOR_BOX_NO, "%s",
                                  "Do you wish the delete the current bank from disk?\nThis cannot be undone!") !=
        KOR_BOX_YES)
        return;
    m_pEngine->deleteBank();
    refreshProgramList();
}

void chainHeaderPanel::newBank(wxCommandEvent&) {
    if (!m_pEngine) return;
    m_pEngine->newBank();
    refreshProgramList();
    // The refresh has just selected the bank the engine reports as current, and that is the entry
    // opened for naming. Confirming the name leads to saveProgram.
    if (m_pBanks) m_pBanks->editSelectedItem();
}

void chainHeaderPanel::OnExportBank(wxCommandEvent&) {
    if (m_pEngine) m_pEngine->exportBank();
}

void chainHeaderPanel::OnImportBank(wxCommandEvent&) {
    if (!m_pEngine) return;
    m_pEngine->importBank();
    refreshProgramList();
}

void chainHeaderPanel::OnProgramSelected(wxCommandEvent&) {
    // The engine is given the item's id, not its position in the list. An event without a
    // selection is ignored.
    if (m_pEngine && m_pPrograms && m_pPrograms->hasSelection()) m_pEngine->loadProgram(m_pPrograms->getSelectedId());
}

void chainHeaderPanel::OnBankSelected(wxCommandEvent&) {
    if (m_pEngine && m_pBanks && m_pBanks->hasSelection()) m_pEngine->selectBank(m_pBanks->getSelectedId());
}

// ------------------------------------------------------------ guide, about, options

std::string chainHeaderPanel::localisedGuide(const std::string& folder, const std::string& name,
                                             const std::string& canonicalLanguage) {
    // Only the start of the language code counts, so every regional form is covered: "es_MX" gives
    // "_esp" and "fr_CA" gives "_fr". Any other code, or an empty one, leads to the plain guide.
    std::string suffix;
    if (canonicalLanguage.rfind("es", 0) == 0)
        suffix = "_esp";
    else if (canonicalLanguage.rfind("fr", 0) == 0)
        suffix = "_fr";
    const std::string plain = folder + "/" + name;
    if (suffix.empty()) return plain;
    // The suffix goes before the last dot: "guide.v2.pdf" becomes "guide.v2_fr.pdf". A name
    // without a dot gets it at the end.
    const size_t dot = name.rfind('.');
    const std::string localised = dot == std::string::npos
                                      ? folder + "/" + name + suffix
                                      : folder + "/" + name.substr(0, dot) + suffix + name.substr(dot);
    // A translation that is not installed falls back to the plain guide. The plain file itself is
    // not checked here; opening it tells.
    return korTextFile(localised).Exists() ? localised : plain;
}

bool chainHeaderPanel::openDocument(const std::string& path) {
    return wxLaunchDefaultApplication(wxString::FromUTF8(path));
}

void chainHeaderPanel::OnHelpFile(wxCommandEvent&) {
    if (!m_pEngine) return;
    std::string name;
    m_pEngine->getUserGuideFile(&name);
    // An engine that names no guide makes the button do nothing.
    if (name.empty()) return;
    std::string language;
    {
        // Asks for the system's language, not the one the interface runs in. An unknown language
        // gives null, the code stays empty and the plain guide is opened.
        const wxLanguageInfo* info = wxLocale::GetLanguageInfo(wxLocale::GetSystemLanguage());
        if (info) language = info->CanonicalName.utf8_string();
    }
    KOR_LOG(KOR_LOG_VERBOSE, "Canonical language code is %s", language.c_str());
    const std::string path = localisedGuide(korInstallFolder(), name, language);
    // The global korMessage is named with "::" because the panel code also uses the editor's own
    // function of that name, as in OnDeleteBank.
    if (!openDocument(path))
        ::korMessage(KOR_MB_OK, "Could not open the help file: %s\n\nPlease install an appropriate reader.",
                     name.c_str());
}

void chainHeaderPanel::OnAbout(wxCommandEvent&) {
    if (m_pEngine) m_pEngine->OnOpenAbout(this);
}

void chainHeaderPanel::runOptionsDialog(wxWindow* dialog) {
    // ShowModal returns only when the dialog is closed, so the caller can go on with the new
    // settings. A window that is no dialog is ignored.
    if (auto* d = dynamic_cast<wxDialog*>(dialog)) d->ShowModal();
}

void chainHeaderPanel::OnButtonOptions(wxCommandEvent&) {
    KOR_LOG_SCOPE("chainHeaderPanel::OnButtonOptions");
    if (!m_pEngine) return;
    {
        // The inner block ends the dialog's life before the settings are read again and the editor
        // is resized.
        Ferrooptions dialog(this, kOptionsDialogId, wxGetTranslation("Options..."), wxDefaultPosition,
                            wxSize(400, 300), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        dialog.setPlugin(m_pEngine);
        runOptionsDialog(&dialog);
    }
    // Runs however the dialog was closed, since its result is not looked at. The options must be
    // loaded before applyEditorSize, which asks the engine for the size.
    m_pEngine->loadDisplayOptions();
    applyEditorSize();
}

// Fits the editor to the size the engine now reports, and does nothing while the editor has no
// window.
void chainHeaderPanel::applyEditorSize() {
    korGenericGUI* editor = getEditor();
    if (!editor || !m_pEngine || !editor->GetHandle()) return;
    korSize size{};
    m_pEngine->getGUISize(&size);
    // A size of 0, which also stays when the engine fills nothing in, would make the editor
    // vanish.
    if (size.width <= 0 || size.height <= 0) return;
    // An unchanged size ends here, which spares closing the options dialog a new layout of the
    // column.
    if (editor->GetSize() == wxSize(size.width, size.height)) return;
    if (wxScrollBar* bar = editor->getScrollBar()) bar->SetSize(-1, -1, -1, editor->getViewHeight());
    editor->SetSize(size.width, size.height);
    // Only a parent that is itself a top-level window is resized along; any other parent keeps its
    // size. The client size is set, so the window's frame and title come on top of it.
    if (auto* window = dynamic_cast<wxTopLevelWindow*>(editor->GetParent()))
        window->SetClientSize(size.width, size.height);
    // The column is laid out again after this handler (the header stays).
    editor->refreshModuleConfiguration(false);
}
