/*
 * Turns a choice of impulse file into two module parameters, a bool for "below the installed
 * folder" and the name or path, and shows them again on reflect. The constructor must run after
 * the panel's controls exist, since it looks them up by XRC id and binds their events on the
 * panel. From then on pick() and load() are driven by those events, and both end in sendFullPath()
 * for a file outside the folder. The last Load folder is shared by all panels of one module name.
 */
#include "modules/face/korFacePicker.h"

#include <filesystem>
#include <map>

#include <wx/xrc/xmlres.h>

#include "modules/face/korFacePanel.h"
#include "modules/face/korImpulseList.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korDropDown/korDropDown.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

korFaceImpulsePicker::korFaceImpulsePicker(korFacePanel& panel, const korFace::ImpulsePicker& picker)
    : m_panel(panel), m_picker(picker) {
    m_folder = korAssetPath(picker.folder ? picker.folder : "impulses");
    // The slash is needed later: the tip cuts exactly one character off the end, and names are
    // taken relative to this folder.
    if (m_folder.empty() || m_folder.back() != '/') m_folder += "/";
    if (picker.list) {
        const int id = wxXmlResource::GetXRCID(picker.list);
        m_pList = dynamic_cast<korDropDown*>(panel.FindWindow(id));
        if (m_pList) {
            m_pList->setFolder(wxString::FromUTF8(m_folder));
            // The shown text is for the player; the name travels as the item's extra, which pick()
            // reads back and sends.
            for (const korImpulseItem& item : korListImpulses(m_folder))
                m_pList->appendItemWithExtra(wxString::FromUTF8(item.shown), wxString::FromUTF8(item.name), 0, false);
            panel.Bind(wxEVT_COMMAND_COMBOBOX_SELECTED, [this](wxCommandEvent&) { pick(); }, id);
        }
    }
    if (picker.load) {
        const int id = wxXmlResource::GetXRCID(picker.load);
        m_pLoad = dynamic_cast<korPushButton*>(panel.FindWindow(id));
        if (m_pLoad) {
            if (picker.loadTip) {
                std::string tip = picker.loadTip;
                const size_t at = tip.find("%s");
                // Replaces the first "%s" and drops the trailing slash, so "/x/impulses/" appears
                // as "/x/impulses".
                if (at != std::string::npos) tip.replace(at, 2, m_folder.substr(0, m_folder.size() - 1));
                m_pLoad->setToolTipText(korEscapePercent(wxString::FromUTF8(tip)), false);
            }
            panel.Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { load(); }, id);
        }
    }
    // A control of the wrong class counts as missing too, because the cast gives null; one the
    // table does not name is no fault.
    if ((picker.list && !m_pList) || (picker.load && !m_pLoad))
        KOR_LOG(KOR_LOG_WARNING, "Face %s: impulse list or Load button missing", panel.face().module);
}

// Returns a reference into the map, so callers update the entry by assigning to it; a null module
// uses the empty key.
std::string& korFaceImpulsePicker::lastLoadFolder(const char* module) {
    static std::map<std::string, std::string> folders;  // GUI thread only
    return folders[module ? module : ""];
}

void korFaceImpulsePicker::pick() {
    if (!m_pList || !m_panel.getModule()) return;
    std::string name;
    if (const korDropDownItem* item = m_pList->selectedItem()) {
        name = item->extra.utf8_string();
    } else {
        // The list's file chooser found a file that has no item.
        const std::string chosen = m_pList->getChosenPath().utf8_string();
        if (chosen.empty()) return;
        name = korImpulseNameBelow(m_folder, chosen);
        if (name.empty()) {
            // Outside the folder: the player's own file, sent as Load sends it.
            sendFullPath(chosen);
            return;
        }
    }
    if (name.empty()) return;
    // The bool goes first, so the module already knows how to read the name when it arrives.
    m_panel.setParameterBool(m_picker.relative, true, false);
    m_panel.setParameterString(m_picker.name, name);
}

void korFaceImpulsePicker::load() {
    korEditorServices* services = korGetEditorServices();
    if (!services) {
        KOR_LOG(KOR_LOG_WARNING, "Face %s: no file selector", m_panel.face().module);
        return;
    }
    std::string& last = lastLoadFolder(m_panel.face().module);
    if (last.empty()) last = korAssetPath(m_picker.loadFolder ? m_picker.loadFolder : "impulses");
    const std::string chosen = services->selectFile(&m_panel, false, "/", last, "wav", "Load impulse files");
    // Cancelled, or the module went while the selector was open.
    if (chosen.empty() || !m_panel.getModule()) return;
    sendFullPath(chosen);
}

void korFaceImpulsePicker::sendFullPath(const std::string& path) {
    KOR_LOG_SCOPE("korFaceImpulsePicker::load");
    m_panel.setParameterBool(m_picker.relative, false, false);
    m_panel.setParameterString(m_picker.name, path);
    if (m_pList) m_pList->setDisplayText(wxString::FromUTF8(path));
    // Loading "/a/b/c.wav" leaves "/a/b" as the next starting folder.
    lastLoadFolder(m_panel.face().module) = std::filesystem::path(path).parent_path().string();
}

void korFaceImpulsePicker::reflect() {
    if (!m_pList || !m_panel.getModule()) return;
    // Stays true if the read writes nothing, so the name is then looked up among the list's items.
    bool relative = true;
    m_panel.getParameterBool(m_picker.relative, &relative);
    std::string name;
    m_panel.getParameterString(m_picker.name, &name);
    if (relative)
        m_pList->selectByPath(wxString::FromUTF8(name));
    else
        m_pList->setDisplayText(wxString::FromUTF8(name));
}
