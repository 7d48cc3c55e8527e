/*
 * Lets the user edit the plug-in folders, scan them and pick one plug-in, whose path run returns.
 * Folders, entries and their files belong to m_list; the two list boxes are only views that
 * showPaths and fillPluginList rebuild after a change. Loading does not happen in the constructor:
 * the first activation or show arms a one-shot timer, and OnTimer reads the folders, then the
 * list, then scans or fills the view. A choice ends in useSelectedPlugin, which copies the entry
 * to m_chosen before the dialog closes.
 */
#include "primitives/korVSThost/vstpluginsgui.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dirdlg.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "primitives/korMessage/korMessage.h"
#include "primitives/korGuiBridgeWx/korDialogKeys.h"
#include "primitives/korVSThost/korVSThost.h"
#include "primitives/sessionlog/korLog.h"

namespace {
// A local static is built at first use, so a chooser can be set from another file's static
// initialisation without depending on its order.
VSTpluginsgui::FolderChooser& folderChooser() {
    static VSTpluginsgui::FolderChooser chooser;
    return chooser;
}

std::string upper(const std::string& s) {
    std::string out = s;
    // toupper is undefined for negative values, which the bytes of non-ASCII UTF-8 text are where
    // char is signed; hence the cast. Folding goes byte by byte, so in the "C" locale only ASCII
    // letters match regardless of case.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// FromUTF8 gives an empty string for bytes that are not valid UTF-8, so such a path shows as a
// blank row, but it still has its row.
wxString utf8(const std::string& s) { return wxString::FromUTF8(s.c_str()); }
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(VSTpluginsgui, wxDialog);

// Click and double click in the plug-in list share one handler, so the first of them already
// chooses.
wxBEGIN_EVENT_TABLE(VSTpluginsgui, wxDialog)
    EVT_CLOSE(VSTpluginsgui::OnCloseWindow)
    EVT_CHECKBOX(VSTpluginsgui::ID_AUTO_REFRESH, VSTpluginsgui::OnCheckAutoRefresh)
    EVT_BUTTON(VSTpluginsgui::ID_REFRESH, VSTpluginsgui::OnButtonRefresh)
    EVT_BUTTON(VSTpluginsgui::ID_RESCAN, VSTpluginsgui::OnButtonRescan)
    EVT_BUTTON(VSTpluginsgui::ID_ADD_PATH, VSTpluginsgui::OnButtonAddPath)
    EVT_BUTTON(VSTpluginsgui::ID_DELETE_PATH, VSTpluginsgui::OnButtonDeletePath)
    EVT_LISTBOX_DCLICK(VSTpluginsgui::ID_PATHS, VSTpluginsgui::OnPathDoubleClick)
    EVT_TEXT(VSTpluginsgui::ID_SEARCH, VSTpluginsgui::OnSearchText)
    EVT_BUTTON(VSTpluginsgui::ID_CLEAR_SEARCH, VSTpluginsgui::OnButtonClearSearch)
    EVT_BUTTON(VSTpluginsgui::ID_DELETE_LIST, VSTpluginsgui::OnButtonDeleteList)
    EVT_BUTTON(wxID_CANCEL, VSTpluginsgui::OnButtonCancel)
    EVT_LISTBOX(VSTpluginsgui::ID_PLUGINS, VSTpluginsgui::OnPluginSelected)
    EVT_LISTBOX_DCLICK(VSTpluginsgui::ID_PLUGINS, VSTpluginsgui::OnPluginSelected)
    EVT_ACTIVATE(VSTpluginsgui::OnActivate)
    EVT_SHOW(VSTpluginsgui::OnShow)
    EVT_MOUSE_CAPTURE_LOST(VSTpluginsgui::OnCaptureLost)
wxEND_EVENT_TABLE()

VSTpluginsgui::VSTpluginsgui() = default;

// m_pAutoScan must be set before Create runs, because CreateControls takes the check box's first
// state from it.
VSTpluginsgui::VSTpluginsgui(wxWindow* parent, bool* autoScan, wxWindowID id, const wxString& caption,
                             const wxPoint& pos, const wxSize& size, long style)
    : m_pAutoScan(autoScan) {
    Create(parent, id, caption, pos, size, style);
}

// The timer sends its event to this dialog, so none may be pending once the dialog is gone.
VSTpluginsgui::~VSTpluginsgui() { m_startTimer.Stop(); }

// Second construction step, also for an object made with the default constructor. The sizer fits
// the window only after the controls exist, and the centring comes last because it needs the final
// size.
bool VSTpluginsgui::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                           const wxSize& size, long style) {
    // Command events stop at the dialog instead of climbing to the parent window, whose own
    // controls may use the same ids.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, pos, size, style, "dialog")) return false;
    CreateControls();
    // This also fits the window to its content, so the size passed in is only a starting value.
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre(wxBOTH);
    return true;
}

void VSTpluginsgui::CreateControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);

    auto* pathsBox = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, _("Search paths")), wxVERTICAL);
    top->Add(pathsBox, 0, wxGROW | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    pathsBox->Add(row, 0, wxALIGN_RIGHT | wxALL, 5);
    m_pAutoRefresh = new wxCheckBox(this, ID_AUTO_REFRESH, _("Always refresh on open"));
    // A null m_pAutoScan is allowed: the box starts unticked and ticking it changes nothing
    // outside the dialog.
    m_pAutoRefresh->SetValue(m_pAutoScan && *m_pAutoScan);
    row->Add(m_pAutoRefresh, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pRefresh = new wxButton(this, ID_REFRESH, _("Refresh now"));
    m_pRefresh->SetDefault();
    m_pRefresh->SetToolTip(_("Scan disk for new or removed VST plug-ins."));
    row->Add(m_pRefresh, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* rescan = new wxButton(this, ID_RESCAN, _("Rescan"));
    rescan->SetToolTip(_("Deep scan. Asks plug-in for name and features."));
    // The button is hidden but exists, and its handler stays connected.
    rescan->Show(false);
    row->Add(rescan, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, ID_ADD_PATH, _("Add path")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, ID_DELETE_PATH, _("Delete path")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pPaths = new wxListBox(this, ID_PATHS, wxDefaultPosition, wxDefaultSize, 0, nullptr, wxLB_SINGLE);
    pathsBox->Add(m_pPaths, 0, wxGROW | wxALL, 5);

    auto* pluginsBox =
        new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, _("Available VST plug-ins")), wxVERTICAL);
    top->Add(pluginsBox, 0, wxGROW, 0);
    auto* search = new wxBoxSizer(wxHORIZONTAL);
    pluginsBox->Add(search, 0, wxGROW, 0);
    search->Add(new wxStaticText(this, wxID_STATIC, _("Type to search list:")), 0, wxALIGN_CENTER_VERTICAL | wxALL,
                5);
    m_pSearch = new wxTextCtrl(this, ID_SEARCH, wxEmptyString, wxDefaultPosition, wxSize(200, -1));
    search->Add(m_pSearch, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* clear = new wxButton(this, ID_CLEAR_SEARCH, _("Clear search"));
    clear->SetToolTip(_("Clear search text field."));
    search->Add(clear, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    auto* del = new wxButton(this, ID_DELETE_LIST, _("Delete!"));
    del->SetToolTip(_("Deletes and forgets the entire plug-in list."));
    search->Add(del, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pPlugins = new wxListBox(this, ID_PLUGINS, wxDefaultPosition, wxSize(-1, 200), 0, nullptr, wxLB_SINGLE);
    pluginsBox->Add(m_pPlugins, 0, wxGROW | wxALL, 5);
    auto* counts = new wxBoxSizer(wxHORIZONTAL);
    pluginsBox->Add(counts, 0, wxGROW, 0);
    // The padding reserves width. The labels are replaced later without a new layout, so a short
    // first text would leave too little room; the 54 blanks of the next label serve the same end.
    m_pCount = new wxStaticText(this, wxID_STATIC, _("Counting...                                     "));
    counts->Add(m_pCount, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pChanges = new wxStaticText(this, wxID_STATIC, wxString(' ', 54));
    counts->Add(m_pChanges, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // A way out without a choice of its own (Escape closes it as well).
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    top->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 5);
    buttons->Add(new wxButton(this, wxID_CANCEL, _("Cancel")), 0, wxALL, 5);
    korCloseOnEscape(this);
    // Set last, so that activation or show events that arrive while the window is being built
    // cannot start the timer.
    bFirstActivation = true;
}

// The previous chooser is returned so that a caller can put it back. Setting an empty function
// brings back the wxDirDialog in choosePath.
VSTpluginsgui::FolderChooser VSTpluginsgui::setFolderChooser(FolderChooser chooser) {
    FolderChooser previous = std::move(folderChooser());
    folderChooser() = std::move(chooser);
    return previous;
}

std::string VSTpluginsgui::choosePath(const std::string& startFolder) {
    if (folderChooser()) return folderChooser()(this, startFolder);
    wxDirDialog dialog(this, "Choose VST path", utf8(startFolder), wxDD_DEFAULT_STYLE, wxDefaultPosition,
                       wxDefaultSize, "wxDirCtrl");
    if (dialog.ShowModal() != wxID_OK) return {};
    return dialog.GetPath().utf8_string();
}

// Rows keep the order of m_list.paths(). OnButtonDeletePath and OnPathDoubleClick use the row
// number as an index into it, so this list box must not be sorted.
void VSTpluginsgui::showPaths() {
    m_pPaths->Clear();
    for (const std::string& p : m_list.paths()) m_pPaths->Append(utf8(p));
}

// Updates the entries and the change text but not the visible rows. Call fillPluginList
// afterwards: the rows hold indices into entries, which a scan may have changed.
void VSTpluginsgui::scanForPlugins() {
    m_list.scanForPlugins();
    m_pChanges->SetLabel(utf8(m_list.changesText()));
}

// Rebuilds the rows from the entries that pass the search. The filter looks at the name alone, so
// typing "crashed" does not find the prefix added below.
void VSTpluginsgui::fillPluginList() {
    const std::string filter = upper(m_pSearch->GetValue().utf8_string());
    m_pPlugins->Clear();
    const std::vector<korVSTPluginEntry>& entries = m_list.entries();
    for (size_t i = 0; i < entries.size(); ++i) {
        const korVSTPluginEntry& e = entries[i];
        if (!filter.empty() && upper(e.name).find(filter) == std::string::npos) continue;
        // Entries with id -2 are never shown, so row and entry numbers can differ. With ids 5, -2
        // and -1, and the third disabled, the rows are the first name and "DISABLED - CRASHED - "
        // plus the third, carrying indices 0 and 2.
        if (e.uniqueId == -2) continue;
        std::string label;
        if (!e.enabled) label += "DISABLED - ";
        if (e.uniqueId == -1) label += "CRASHED - ";
        label += e.name;
        // The index itself is packed into the pointer. Nothing is allocated or freed, and a null
        // pointer is simply entry 0.
        m_pPlugins->Append(utf8(label), reinterpret_cast<void*>(static_cast<uintptr_t>(i)));
    }
    // Counts the rows on show, so it shrinks while a search is active.
    m_pCount->SetLabel(wxString::Format("Number of items in list: %d", static_cast<int>(m_pPlugins->GetCount())));
}

// Goes from the row to the entry index in its client data, and from there to a copy of the entry.
// No selection, or an index getEntry refuses, leaves the dialog open and m_chosen as it was.
void VSTpluginsgui::useSelectedPlugin() {
    const int selection = m_pPlugins->GetSelection();
    if (selection == wxNOT_FOUND) return;
    const auto index = static_cast<int32_t>(reinterpret_cast<uintptr_t>(m_pPlugins->GetClientData(selection)));
    korVSTPluginEntry entry;
    if (!m_list.getEntry(index, entry)) return;
    if (!entry.enabled) {
        const int32_t answer = korMessage(KOR_MB_YES_NO,
                                          "The plug-in \"%s\" is marked as disabled.\n"
                                          "Do you wish to override and use it anyway?",
                                          entry.name.c_str());
        if (answer != KOR_MB_YES) {
            // Declining unmarks the row and leaves the dialog open for another choice.
            m_pPlugins->SetSelection(wxNOT_FOUND);
            return;
        }
    }
    m_chosen = entry;
    savePaths();
    // EndModal may be called only while the dialog runs modally; otherwise just the return code is
    // set.
    if (IsModal())
        EndModal(1);
    else
        SetReturnCode(1);
}

void VSTpluginsgui::startOnce() {
    if (!bFirstActivation) return;
    // Cleared before the timer starts, so activation and show together still start the work only
    // once.
    bFirstActivation = false;
    m_startTimer.SetOwner(this, wxID_ANY);
    // SetOwner with wxID_ANY gives the timer its id, so the binding, which needs that id, has to
    // follow it.
    Bind(wxEVT_TIMER, &VSTpluginsgui::OnTimer, this, m_startTimer.GetId());
    m_startTimer.StartOnce(kStartDelayMs);
}

void VSTpluginsgui::OnActivate(wxActivateEvent& event) {
    if (event.GetActive() && bFirstActivation)
        startOnce();
    else
        event.Skip();
}

void VSTpluginsgui::OnShow(wxShowEvent& event) {
    // Without a window manager nothing activates the dialog: being shown
    // starts the same work.
    if (event.IsShown()) startOnce();
    event.Skip();
}

// The one-time start work. Folders come first, since an empty set has to be filled by asking
// before the list is read or a scan looks for plug-ins. Cancelling the folder dialog leaves the
// set empty and the work goes on.
void VSTpluginsgui::OnTimer(wxTimerEvent&) {
    m_startTimer.Stop();
    KOR_LOG_SCOPE("VSTpluginsgui::OnTimer");
    loadPaths();
    if (m_list.paths().empty()) {
        korMessage(KOR_MB_OK, "%s",
                   "There are no VST plug-in folders specified.\n\n"
                   "Please continue to specify a folder which either contains plug-ins\n"
                   "or where you intend to install plug-ins at a later time.");
        const std::vector<std::string> known = korVSTPluginList::defaultSearchPaths();
        // The folder dialog opens at the first default search path, or in the home folder when
        // there is none.
        const std::string start = known.empty() ? wxGetHomeDir().utf8_string() : known.front();
        const std::string chosen = choosePath(start);
        if (!chosen.empty()) m_list.paths().push_back(chosen);
    }
    showPaths();
    readPluginList();
    if (m_pAutoScan && *m_pAutoScan) {
        m_pRefresh->Enable(false);
        // The scan runs through the same handler as a real click. OnButtonRefresh also fills the
        // list and enables the button again, which is why this branch does neither.
        wxCommandEvent click(wxEVT_BUTTON, ID_REFRESH);
        click.SetEventObject(m_pRefresh);
        GetEventHandler()->ProcessEvent(click);
    } else {
        fillPluginList();
    }
    Refresh(true);
    Update();
    bStartWorkDone = true;
}

// Folder edits stay in memory until savePaths. Choosing a plug-in, Cancel and closing each write
// them, and a new way out must do so too.
void VSTpluginsgui::OnCloseWindow(wxCloseEvent& event) {
    savePaths();
    event.Skip();  // the dialog's own handling ends it (cancel)
}

void VSTpluginsgui::OnButtonCancel(wxCommandEvent&) {
    savePaths();
    if (IsModal())
        EndModal(wxID_CANCEL);
    else
        Hide();
}

void VSTpluginsgui::OnCheckAutoRefresh(wxCommandEvent&) {
    // Written straight to the caller's flag, so the setting holds even if the dialog is then
    // cancelled. The flag must outlive the dialog.
    if (m_pAutoScan) *m_pAutoScan = m_pAutoRefresh->GetValue();
}

void VSTpluginsgui::OnButtonRefresh(wxCommandEvent&) {
    // The busy cursor lasts until this object goes out of scope, so it covers both the scan and
    // the refill.
    wxBusyCursor busy;
    scanForPlugins();
    fillPluginList();
    m_pRefresh->Enable(true);
}

void VSTpluginsgui::OnButtonRescan(wxCommandEvent&) {
    scanForPlugins();
    fillPluginList();
}

// A new folder is only added to the list; its plug-ins appear after the next refresh.
void VSTpluginsgui::OnButtonAddPath(wxCommandEvent&) {
    const std::string chosen = choosePath("");
    if (!chosen.empty()) m_list.paths().push_back(chosen);
    showPaths();
}

void VSTpluginsgui::OnButtonDeletePath(wxCommandEvent&) {
    const int selection = m_pPaths->GetSelection();
    // wxNOT_FOUND is -1, so it is tested before the cast to size_t turns it into a huge number.
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= m_list.paths().size()) return;
    m_list.paths().erase(m_list.paths().begin() + selection);
    showPaths();
}

void VSTpluginsgui::OnPathDoubleClick(wxCommandEvent&) {
    const int selection = m_pPaths->GetSelection();
    if (selection == wxNOT_FOUND || static_cast<size_t>(selection) >= m_list.paths().size()) return;
    const std::string chosen = choosePath(m_list.paths()[static_cast<size_t>(selection)]);
    // The folder is replaced in its own row, so the order stays; a cancelled dialog changes
    // nothing.
    if (!chosen.empty()) m_list.paths()[static_cast<size_t>(selection)] = chosen;
    showPaths();
}

void VSTpluginsgui::OnSearchText(wxCommandEvent&) { fillPluginList(); }

// SetValue sends a text event, unlike ChangeValue, so OnSearchText refills the list without a call
// here.
void VSTpluginsgui::OnButtonClearSearch(wxCommandEvent&) { m_pSearch->SetValue(wxEmptyString); }

void VSTpluginsgui::OnButtonDeleteList(wxCommandEvent&) {
    const int32_t answer = korMessage(KOR_MB_YES_NO, "%s",
                                      "Are you sure you wish to delete the entire list of plug-ins?\n"
                                      "You must refresh the list manually.");
    if (answer != KOR_MB_YES) return;
    m_list.entries().clear();
    m_list.setStoredChecksum(0);
    std::error_code ec;
    // The error_code form does not throw, so a list file that was never written is no problem. The
    // folders are kept.
    std::filesystem::remove(m_list.listFile(), ec);
    fillPluginList();
}

void VSTpluginsgui::OnPluginSelected(wxCommandEvent&) { useSelectedPlugin(); }

std::string VSTpluginsgui::run(void* parent, bool* autoScan) {
    KOR_LOG_SCOPE("VSTpluginsgui::run");
    VSTpluginsgui dialog(static_cast<wxWindow*>(parent), autoScan, ID_DIALOG, _("VST plug-ins"), wxDefaultPosition,
                         wxSize(400, 300), wxDEFAULT_DIALOG_STYLE);
    dialog.ShowModal();
    // The path is copied out before the dialog is destroyed. ShowModal's result is not needed:
    // m_chosen is filled only by a choice.
    return dialog.chosenEntry().path;
}

void VSTpluginsgui::install() { korVSThostSetListDialog(&VSTpluginsgui::run); }
