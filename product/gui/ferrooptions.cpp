/*
 * Moves five program-wide settings between the engine's options file and a dialog, by way of plain
 * working values. setPlugin loads the values and refreshControls shows them. Each checkbox or
 * radio handler changes one value and then redraws the whole dialog from the values, and
 * assimilateOptions writes them back when Done is pressed. Create has to run before setPlugin,
 * because refreshControls uses the control pointers without checking them.
 */
#include "product/gui/ferrooptions.h"

#include <cmath>
#include <string>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korGuiBridgeWx/korDialogKeys.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/korTextFile/korTextFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// A text with no entry in the loaded catalogue comes back unchanged, so the English strings double
// as the fallback.
wxString tr(const char* text) { return wxGetTranslation(text); }

}  // namespace

// Creation by class name uses the default constructor, which builds no window and no controls.
// Such an object must go through Create before anything else is called.
wxIMPLEMENT_DYNAMIC_CLASS(Ferrooptions, wxDialog);

// ID_MODULE_HEIGHT has no entry here: moving the slider calls nothing in this class, and the
// height is read from the control when it is needed.
wxBEGIN_EVENT_TABLE(Ferrooptions, wxDialog)
    EVT_CHECKBOX(Ferrooptions::ID_AUTO_STRETCH, Ferrooptions::OnAutoStretchHeight)
    EVT_CHECKBOX(Ferrooptions::ID_ENABLE_AUTOMATION, Ferrooptions::OnEnableAutomation)
    EVT_CHECKBOX(Ferrooptions::ID_LOG_ONCE, Ferrooptions::OnLogOnce)
    EVT_CHECKBOX(Ferrooptions::ID_DEFAULT_CABINET, Ferrooptions::OnLoadDefaultCabinet)
    EVT_RADIOBUTTON(Ferrooptions::ID_REAL_TIME, Ferrooptions::OnRealTime)
    EVT_RADIOBUTTON(Ferrooptions::ID_MIX_DOWN, Ferrooptions::OnMixDown)
    EVT_BUTTON(Ferrooptions::ID_DONE, Ferrooptions::OnDone)
wxEND_EVENT_TABLE()

Ferrooptions::Ferrooptions() = default;

Ferrooptions::Ferrooptions(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                           const wxSize& size, long style) {
    Create(parent, id, caption, position, size, style);
}

Ferrooptions::~Ferrooptions() = default;

bool Ferrooptions::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                          const wxSize& size, long style) {
    // Keeps the dialog's command events from travelling on to the parent window, whose own table
    // might use the same ids.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, position, size, style, "dialog")) return false;
    CreateControls();
    // Needs the finished sizer tree: it fits the dialog to its contents and makes that the minimum
    // size, so the size passed in does not last. Centring comes after it because it depends on the
    // final size.
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    // On the editor's modal stack while the dialog exists.
    if (auto* panel = dynamic_cast<korModulePanel*>(parent)) {
        // Only a module panel as parent leads to an editor. A null engine, or a main GUI of
        // another type, gives a null editor, and set is still called with it.
        Ux_miscNativeAccess* engine = panel->getEngine();
        auto* editor = engine ? dynamic_cast<korGenericGUI*>(engine->getMainGUI()) : nullptr;
        m_modal.set(this, editor);
    }
    return true;
}

void Ferrooptions::CreateControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    top->Add(new wxStaticText(this, wxID_STATIC, tr("Note: All options are shared among all instances.")), 0,
             wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* outer = new wxFlexGridSizer(2, 2, 0, 0);
    top->Add(outer, 0, wxGROW | wxALL, 5);
    // With three arguments the first is the column count and the others are gaps. The four groups
    // therefore fill two rows of two in the order they are added: height and automation, then log
    // and amp.
    auto* groups = new wxFlexGridSizer(2, 0, 0);
    outer->Add(groups, 0, wxGROW, 0);
    // The border argument names the sides that get the 5 pixels. Groups in the left column pass
    // wxRIGHT and those in the right column 0, which leaves a gap between the columns only.
    auto group = [&](const char* title, int border) {
        auto* box = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, tr(title)), wxVERTICAL);
        groups->Add(box, 0, wxGROW | wxALIGN_CENTER_VERTICAL | border, 5);
        return box;
    };
    // Boxes start cleared, and their real state arrives with refreshControls. A null tip means no
    // tooltip, as for the cabinet box.
    auto check = [&](int id, const char* label, const char* tip) {
        auto* box = new wxCheckBox(this, id, tr(label));
        box->SetValue(false);
        if (tip) box->SetToolTip(tr(tip));
        return box;
    };

    wxStaticBoxSizer* height = group("GUI height", wxRIGHT);
    autoStretchBox = check(ID_AUTO_STRETCH, "Auto stretch height",
                           "If checked, the GUI will always expand in such a way that the most number of modules is "
                           "visible on screen.");
    height->Add(autoStretchBox, 0, wxALL, 5);
    heightSlider = new korSlider(this, ID_MODULE_HEIGHT, wxDefaultPosition, wxSize(128, 16), wxBORDER_NONE,
                                 wxDefaultValidator, "control");
    heightSlider->logFactor = -1.0f;
    heightSlider->setBitmapPath("skins");
    heightSlider->setType(1);
    // When the stored height is 0, refreshControls leaves the slider alone, so this 8 is the
    // height the user starts from on switching auto stretch off.
    heightSlider->setValue(8.0f);
    heightSlider->midiAware = false;
    heightSlider->setVertical(false);
    heightSlider->setLabel("Module height");
    heightSlider->setMax(16.0f);
    heightSlider->setMin(2.0f);
    heightSlider->setValuePrintf("%.0f");
    // Asked for after the bitmaps, label and range are set, so a best size that depends on them is
    // already the final one when it becomes the sizer's minimum.
    heightSlider->SetMinSize(heightSlider->GetBestSize());
    height->Add(heightSlider, 0, wxGROW | wxALL, 5);

    wxStaticBoxSizer* automation = group("Automation", 0);
    automationBox = check(ID_ENABLE_AUTOMATION, "Enable automation",
                          "If unchecked, disables automation for all plug-ins. Automatable parameters are always "
                          "exposed, but gestures are ignored if disabled.");
    automation->Add(automationBox, 0, wxALL, 5);

    wxStaticBoxSizer* log = group("One-time log file", wxRIGHT);
    logOnceBox = check(ID_LOG_ONCE, "Create log file at next start up",
                       "This will create a log file the next time one instance of Kestrune is created (either in a "
                       "host, or standalone).");
    log->Add(logOnceBox, 0, wxALL, 5);

    wxStaticBoxSizer* amp = group("Amp creation", 0);
    cabinetBox = check(ID_DEFAULT_CABINET, "Load default cabinet", nullptr);
    amp->Add(cabinetBox, 0, wxALL, 5);

    auto* quality = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, tr("Startup quality mode")), wxVERTICAL);
    top->Add(quality, 0, wxGROW | wxALL, 5);
    auto* radios = new wxBoxSizer(wxVERTICAL);
    quality->Add(radios, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    // wxRB_GROUP opens a new radio group, and the next button, created without the flag, joins it.
    // Creating another radio button between the two, or swapping them, would change the grouping.
    realTimeButton = new wxRadioButton(this, ID_REAL_TIME, tr("Real-time (32 bit processing)"), wxDefaultPosition,
                                       wxDefaultSize, wxRB_GROUP);
    mixDownButton = new wxRadioButton(this, ID_MIX_DOWN, tr("Mix down (64 bit processing, 4 x oversampling)"));
    realTimeButton->SetValue(false);
    mixDownButton->SetValue(false);
    radios->Add(realTimeButton, 0, wxALL, 5);
    radios->Add(mixDownButton, 0, wxALL, 5);
    quality->Add(new wxStaticText(this, wxID_STATIC,
                                  tr("The mix down mode asks for more than 4 times\nthe CPU compared to the real-time "
                                     "mode."),
                                  wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
                 0, wxALIGN_CENTER_HORIZONTAL | wxLEFT | wxRIGHT | wxTOP, 5);
    quality->Add(new wxStaticText(this, wxID_STATIC,
                                  tr("Note: The \"Mix down mode\" forces 64 bit processing and\n4x oversampling. The "
                                     "oversampling eliminates aliasing noise,\nand the 64 bit processing enables crisp "
                                     "and clear processing."),
                                  wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL),
                 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* restart = new wxStaticText(this, wxID_STATIC,
                                     tr("The changes will take place the\nnext time you restart the host."),
                                     wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    restart->SetForegroundColour(wxColour(90, 29, 30));
    quality->Add(restart, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    auto* done = new wxButton(this, ID_DONE, tr("Done"));
    // Enter now presses Done, which writes the options.
    done->SetDefault();
    buttons->Add(done, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    korCloseOnEscape(this);  // as the close box: nothing written
}

bool Ferrooptions::isAutomationAllowed() { return korIsAutomationSwitchOn(); }

// Cuts the fraction off, so a position of 7.9 gives 7. The slider's range starts at 2, which keeps
// the result away from 0, the value that stands for auto stretch.
int32_t Ferrooptions::sliderUnits() const {
    return static_cast<int32_t>(std::trunc(korModulePanel::controlValue(heightSlider)));
}

// The engine pointer is kept, not owned, and is used again when Done is pressed, so the engine
// must live until then. With a null engine the working values stay as they are and are merely
// shown.
void Ferrooptions::setPlugin(Ux_miscNativeAccess* engine) {
    KOR_LOG(KOR_LOG_STATUS, "setPlugin");
    m_pEngine = engine;
    if (m_pEngine) {
        // The handle serves all five reads and has to be given back through closeOptions.
        korTextFile* file = m_pEngine->openOptions(false);
        unitHeight = m_pEngine->getOptionInt(file, KOR_OPT_UNIT_HEIGHT, KOR_OPT_UNIT_HEIGHT_DEFAULT);
        // Compared with 1 rather than tested for non-zero: a stored 2 loads as off, and Done would
        // then write 0.
        enableAutomation =
            m_pEngine->getOptionInt(file, KOR_OPT_ENABLE_AUTOMATION, KOR_OPT_ENABLE_AUTOMATION_DEFAULT) == 1;
        autoSelectCabs = m_pEngine->getOptionBool(file, KOR_OPT_AUTO_SELECT_CABS, KOR_OPT_AUTO_SELECT_CABS_DEFAULT);
        qualityMode = m_pEngine->getOptionBool(file, KOR_OPT_QUALITY_MODE, KOR_OPT_QUALITY_MODE_DEFAULT);
        logOnce = m_pEngine->getOptionBool(file, KOR_OPT_LOG_ONCE, KOR_OPT_LOG_ONCE_DEFAULT);
        m_pEngine->closeOptions(file);
    }
    refreshControls();
}

// Copies the working values to the controls, never the other way. SetValue on the wx boxes and
// buttons sends no event, so the handlers can call this without setting each other off.
void Ferrooptions::refreshControls() {
    autoStretchBox->SetValue(unitHeight == 0);
    // At 0 the slider keeps its last position although it is disabled. With the slider at 10,
    // ticking auto stretch sets the height to 0, and unticking it reads 10 back.
    if (unitHeight != 0) heightSlider->setValue(static_cast<float>(unitHeight));
    heightSlider->Enable(unitHeight != 0);
    // The program-wide switch is asked again at each refresh and overrules the user's setting.
    const bool allowed = isAutomationAllowed();
    automationBox->Enable(allowed);
    if (!allowed) automationBox->SetToolTip("Automation is disabled.");
    // A forbidden automation is shown as off, but enableAutomation keeps the loaded value. Done
    // therefore stores the user's own choice again instead of replacing it with 0.
    automationBox->SetValue(enableAutomation && allowed);
    cabinetBox->SetValue(autoSelectCabs);
    // One flag drives both buttons, so they always get opposite states.
    realTimeButton->SetValue(!qualityMode);
    mixDownButton->SetValue(qualityMode);
    logOnceBox->SetValue(logOnce);
}

void Ferrooptions::OnAutoStretchHeight(wxCommandEvent&) {
    unitHeight = autoStretchBox->GetValue() ? 0 : sliderUnits();
    refreshControls();
}

void Ferrooptions::OnEnableAutomation(wxCommandEvent&) {
    enableAutomation = automationBox->GetValue();
    refreshControls();
}

void Ferrooptions::OnLoadDefaultCabinet(wxCommandEvent&) {
    autoSelectCabs = cabinetBox->GetValue();
    refreshControls();
}

void Ferrooptions::OnLogOnce(wxCommandEvent&) {
    logOnce = logOnceBox->GetValue();
    refreshControls();
}

// The mode follows from which button fired, so neither radio handler has to read the controls.
void Ferrooptions::OnRealTime(wxCommandEvent&) {
    KOR_LOG(KOR_LOG_VERBOSE, "Selecting real time mode");
    qualityMode = false;
    refreshControls();
}

void Ferrooptions::OnMixDown(wxCommandEvent&) {
    KOR_LOG(KOR_LOG_VERBOSE, "Selecting mix down mode");
    qualityMode = true;
    refreshControls();
}

// Brings the height up to date even without an engine, but then writes nothing.
void Ferrooptions::assimilateOptions() {
    unitHeight = autoStretchBox->GetValue() ? 0 : sliderUnits();
    if (!m_pEngine) return;
    korTextFile* file = m_pEngine->openOptions(true);
    m_pEngine->putOptionInt(file, KOR_OPT_UNIT_HEIGHT, unitHeight);
    // Stored as an integer, 1 or 0, to match the comparison with 1 in setPlugin; the other
    // switches go through the bool calls.
    m_pEngine->putOptionInt(file, KOR_OPT_ENABLE_AUTOMATION, enableAutomation ? 1 : 0);
    m_pEngine->putOptionBool(file, KOR_OPT_AUTO_SELECT_CABS, autoSelectCabs);
    m_pEngine->putOptionBool(file, KOR_OPT_QUALITY_MODE, qualityMode);
    m_pEngine->putOptionBool(file, KOR_OPT_LOG_ONCE, logOnce);
    // Closed before the file is opened again below, so that the check reads what was stored and
    // not a handle still being written.
    m_pEngine->closeOptions(file);
    if (!logOnce) return;
    // A file that could not be written is found by reading the request back.
    file = m_pEngine->openOptions(false);
    // The default is a plain false, so a missing entry counts as not stored. A default of true
    // would hide a failed write.
    const bool stored = m_pEngine->getOptionBool(file, KOR_OPT_LOG_ONCE, false);
    m_pEngine->closeOptions(file);
    if (stored) {
        // The text holds the data folder's path, so it goes out through "%s": a percent sign in a
        // folder name is then printed and not taken as a format.
        const std::string text =
            "The next time you start Kestrune, either by restarting your host, inserting Kestrune in a track, or "
            "starting the standalone version, the following log file will be created:\n\n" +
            korDataFolder() + "/" +
            "Session.htm\n\nPlease email this log file to Kestrune Support if you have been asked to create it.";
        ::korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION, "%s", text.c_str());
    } else {
        ::korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s",
                     "Could not properly save the options.ini file!\nThis can indicate a file permission problem.\n"
                     "(Perhaps THIS is your actual problem?)\n\nPlease try to run the program as an administrator.");
    }
}

void Ferrooptions::OnDone(wxCommandEvent&) {
    assimilateOptions();
    // EndModal is valid only inside a modal loop. Shown without one, the dialog writes the options
    // and stays open.
    if (IsModal()) EndModal(0);
}
