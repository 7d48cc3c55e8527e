// VSTpluginsgui: the modal dialog in which the player names the folders that
// hold VST plug-ins, refreshes the list of plug-ins found there, searches it
// and picks the plug-in a hosting module is to host (a single click on an
// entry chooses it; Cancel, Escape and the close box leave without one).
// The folders and the list are a korVSTPluginList (the files
// "vst_paths.ini" and "vst_plugins.ini" in the data folder).
//
// 250 ms after the dialog first becomes active (or is first shown) it loads
// the folders (asking for one when none is set), the list, and scans when
// "Always refresh on open" (the module's "Auto Scan VSTs") is on. It runs on
// the GUI thread without the engine lock: the owner loads the chosen plug-in
// under the lock afterwards.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "primitives/korVSThost/korVSTPluginList.h"

class wxButton;
class wxCheckBox;
class wxListBox;
class wxStaticText;
class wxTextCtrl;

class VSTpluginsgui : public wxDialog {
public:
    enum : int {
        ID_DIALOG = 10000,
        ID_PATHS = 10001,
        ID_ADD_PATH = 10002,
        ID_DELETE_PATH = 10003,
        ID_PLUGINS = 10004,
        ID_RESCAN = 10005,
        ID_REFRESH = 10006,
        ID_AUTO_REFRESH = 10007,
        ID_SEARCH = 10008,
        ID_CLEAR_SEARCH = 10009,
        ID_DELETE_LIST = 10010,
    };
    static constexpr int32_t kStartDelayMs = 250;

    VSTpluginsgui();
    VSTpluginsgui(wxWindow* parent, bool* autoScan, wxWindowID id = ID_DIALOG,
                  const wxString& caption = "VST plug-ins", const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(400, 300), long style = wxDEFAULT_DIALOG_STYLE);
    ~VSTpluginsgui() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void CreateControls();

    // --- the list operations ---
    void loadPaths() { m_list.loadPaths(); }
    void savePaths() { m_list.savePaths(); }
    void readPluginList() { m_list.readPluginList(true); }
    std::string getPathForId(int32_t uniqueId) const { return m_list.getPathForId(uniqueId); }
    void scanForPlugins();
    void fillPluginList();
    void showPaths();
    void useSelectedPlugin();
    // A folder from the folder dialog, empty when cancelled.
    std::string choosePath(const std::string& startFolder);

    // The entry the player chose (empty until one is chosen).
    const korVSTPluginEntry& chosenEntry() const { return m_chosen; }
    korVSTPluginList& pluginList() { return m_list; }
    wxTimer& startTimer() { return m_startTimer; }
    bool startWorkDone() const { return bStartWorkDone; }

    // The folder dialog (tests put a stand-in here); returns the previous one.
    using FolderChooser = std::function<std::string(wxWindow* parent, const std::string& startFolder)>;
    static FolderChooser setFolderChooser(FolderChooser chooser);

    // Runs the dialog modally over parent and returns the chosen path, empty
    // when none (the hosting module's list dialog).
    static std::string run(void* parent, bool* autoScan);
    // Installs run as the hosts' list dialog (idempotent).
    static void install();

private:
    void startOnce();
    void OnCloseWindow(wxCloseEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnCheckAutoRefresh(wxCommandEvent& event);
    void OnButtonRefresh(wxCommandEvent& event);
    void OnButtonRescan(wxCommandEvent& event);
    void OnButtonAddPath(wxCommandEvent& event);
    void OnButtonDeletePath(wxCommandEvent& event);
    void OnPathDoubleClick(wxCommandEvent& event);
    void OnSearchText(wxCommandEvent& event);
    void OnButtonClearSearch(wxCommandEvent& event);
    void OnButtonDeleteList(wxCommandEvent& event);
    void OnPluginSelected(wxCommandEvent& event);
    void OnActivate(wxActivateEvent& event);
    void OnShow(wxShowEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnCaptureLost(wxMouseCaptureLostEvent&) {}

    korVSTPluginList m_list;
    bool* m_pAutoScan = nullptr;
    bool bFirstActivation = false;
    bool bStartWorkDone = false;
    wxTimer m_startTimer;
    korVSTPluginEntry m_chosen;
    wxCheckBox* m_pAutoRefresh = nullptr;
    wxButton* m_pRefresh = nullptr;
    wxListBox* m_pPaths = nullptr;
    wxTextCtrl* m_pSearch = nullptr;
    wxListBox* m_pPlugins = nullptr;
    wxStaticText* m_pCount = nullptr;
    wxStaticText* m_pChanges = nullptr;

    wxDECLARE_DYNAMIC_CLASS(VSTpluginsgui);
    wxDECLARE_EVENT_TABLE();
};
