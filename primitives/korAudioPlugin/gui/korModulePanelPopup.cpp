// The face popup menu and the chain-edit requests of korModulePanel: the
// menu the skin gives, adjusted to the face; the module chooser run on a
// copy of the catalogue; replace, insert and delete posted to the editor
// with the module and the chosen catalogue index; append done by the engine;
// delete-all brought to the chain header, which resets the program once.
// The module parameter files, MIDI learn and the detail dialog entries reach
// the panel as menu commands of their own ids.
#include <memory>
#include <string>
#include <vector>

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korAudioPlugin/gui/chooseModuleDialog.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korPopupMenu/korPopupMenu.h"
#include "primitives/sessionlog/korLog.h"

namespace {

int xrc(const char* name) { return wxXmlResource::GetXRCID(name); }

constexpr int32_t kAmpsCategory = 4;
constexpr int kChooserId = 10004;
// Where the web help of a module without description lies (opened only
// when the "chooser web help" option is on).
constexpr const char* kModuleHelpAddress = "https://kestrune.example/modules/";

}  // namespace

wxMenu* korModulePanel::prepareFacePopup() {
    wxMenu* menu = wxXmlResource::Get()->LoadMenu("IDS_POPUP_ON_MODULE_FACE");
    if (!menu) return nullptr;
    const int32_t set = getStandardButtonsShown();
    const int32_t mode = m_pModule ? m_pModule->getChannelMode() : 0;
    const bool splitter = m_pModule && m_pModule->getSplitterType() != 0;
    auto adjust = [menu](const char* id, bool enable, int check) {
        wxMenuItem* item = menu->FindItem(xrc(id));
        if (!item) return;
        if (check >= 0 && item->IsCheckable()) item->Check(check != 0);
        item->Enable(enable);
    };
    adjust("IDS_FORCE_MONO", !splitter, mode == 1);
    adjust("IDS_FORCE_STEREO", !splitter, mode == 2);
    adjust("IDS_TWEAK", (set & KOR_STD_TWEAK) != 0, -1);
    adjust("IDS_LOAD_PRESET", (set & KOR_STD_LOAD) != 0, -1);
    adjust("IDS_SAVE_PRESET", (set & KOR_STD_SAVE) != 0, -1);
    return menu;
}

bool korModulePanel::showFacePopup() {
    wxMenu* menu = prepareFacePopup();
    if (!menu) return false;
    korPopupMenu::showPopupMenu(this, menu);
    return true;
}

void korModulePanel::OnFacePopup(wxMouseEvent&) { showFacePopup(); }

int32_t korModulePanel::runModuleChooser(chooseModuleDialog& dialog) {
    dialog.ShowModal();
    return dialog.getSelectedIndex();
}

int32_t korModulePanel::chooseModuleCore(bool ownCategory) {
    if (!m_pEngine) return -1;
    std::vector<MODULE_CORE_INFO> catalogue;
    if (const std::vector<MODULE_CORE_INFO>* list = m_pEngine->getModuleCoreList()) catalogue = *list;
    for (int32_t i = 0; i < m_pEngine->getModuleCount(); ++i) {
        if (m_pEngine->getModuleSplitterKind(i) <= 0) continue;
        KOR_LOG(KOR_LOG_STATUS, "Chain contains a splitter - remove that from GUI in Choose Module");
        // A chain holds one splitter at most.
        for (MODULE_CORE_INFO& entry : catalogue) {
            if (entry.name != "utl_splitter_merge") continue;
            KOR_LOG(KOR_LOG_STATUS, "Found splitter in vCores. Removing it.");
            entry.showInChooser = false;
            break;
        }
        break;
    }
    const int32_t category =
        ownCategory && m_pModule ? m_pEngine->getModuleCoreCategory(m_pModule->getName()) : kAmpsCategory;
    std::vector<korModuleCategory> categories;
    if (const std::vector<korModuleCategory>* list = m_pEngine->getModuleCoreCategories()) categories = *list;

    wxWindow* parent = GetHandle() ? static_cast<wxWindow*>(this) : m_pendingParent;
    chooseModuleDialog dialog(parent, kChooserId, wxGetTranslation("Modules"), wxDefaultPosition, wxSize(-1, 512),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
    dialog.setWebHelp(m_pEngine->readOptionBool(KOR_OPT_CHOOSER_WEB_HELP, KOR_OPT_CHOOSER_WEB_HELP_DEFAULT),
                      kModuleHelpAddress);
    dialog.setModules(categories, catalogue, category);
    return runModuleChooser(dialog);
}

// A chain edit of this face's module with a module picked in the chooser;
// nothing when the chooser was closed without a choice.
void korModulePanel::postChosenEdit(korChainEdit kind, bool ownCategory) {
    if (!m_pModule) return;
    const int32_t index = chooseModuleCore(ownCategory);
    if (index == -1) return;
    if (korGenericGUI* editor = getEditor()) editor->postChainEdit(kind, m_pModule, index);
}

void korModulePanel::OnReplaceModule(wxCommandEvent&) { postChosenEdit(korChainEdit::replace, true); }
void korModulePanel::OnInsertModuleBefore(wxCommandEvent&) { postChosenEdit(korChainEdit::insertBefore, false); }
void korModulePanel::OnInsertModuleAfter(wxCommandEvent&) { postChosenEdit(korChainEdit::insertAfter, false); }

void korModulePanel::OnInsertModuleLast(wxCommandEvent&) {
    const int32_t index = chooseModuleCore(false);
    if (index != -1 && m_pEngine) m_pEngine->insertModuleLast(index);
}

void korModulePanel::OnDeleteModule(wxCommandEvent&) {
    if (!m_pModule) return;
    if (korGenericGUI* editor = getEditor()) editor->postChainEdit(korChainEdit::remove, m_pModule);
}

void korModulePanel::OnDeleteAllModules(wxCommandEvent&) {
    if (!m_pEngine) return;
    Ux_korChainHeaderPanel* header = m_pEngine->getChainHeaderPanel();
    if (!header) return;
    auto* headerPanel = dynamic_cast<korModulePanel*>(header);
    if (headerPanel == this) {
        KOR_LOG(KOR_LOG_STATUS, "Clearing preset...");
        m_pEngine->resetPreset();
        return;
    }
    // The reset runs in the header's own handler, after this one returned
    // (the face goes with the chain).
    if (!headerPanel) return;
    auto* event = new wxCommandEvent(wxEVT_MENU, xrc("IDS_DELETE_ALL_MODULES"));
    event->SetEventObject(headerPanel);
    headerPanel->GetEventHandler()->QueueEvent(event);
}
