// korFileSelector: the skinned file dialog of the program. It lists one
// folder (subfolders first, then the files that pass the extension list,
// compared without regard to case; hidden entries skipped), walks into
// subfolders and back up, never above its root by its own buttons, and
// returns one full path ("/" separators). Load mode takes only existing
// files; save mode takes a new name and asks before it overwrites one.
//
// A typed name is joined to the current folder; a typed full path ("/...")
// stands as it is. Either is taken only inside the root: one that leads
// out of it (a full path elsewhere, or ".." past the root) gives a message
// that says so, and the selector stays open. In save mode a name whose
// folder is missing or may not be written gives a message that says why.
//
// With the hide-extension flag set before the set-up call, the list shows
// file names with the first extension replaced by two blanks, and the
// result carries the extension again.
//
// Callers make it on their stack (id 10000, the translated caption "File
// Selector", style kStyle), set it up, run ShowModal and read
// getChosenPath(): empty when the user cancelled. korRunFileSelector does
// all of that in one call.
//
// korWhyNotWritable tells in words why a file cannot be created at a path.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

class wxButton;
class wxImageList;
class wxListCtrl;
class wxListEvent;
class wxStaticText;
class wxTextCtrl;
class korBitmap;

class korFileSelector : public wxDialog {
public:
    // Caption, system menu, close box, tab traversal.
    static constexpr long kStyle = 0x20081800;
    static constexpr int32_t kDialogId = 10000;

    korFileSelector();
    korFileSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position = wxDefaultPosition,
                    const wxSize& size = wxDefaultSize, long style = kStyle);
    ~korFileSelector() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);

    void setHideExtension(bool hide) { bHideExtension = hide; }
    void setUpForLoad(const std::string& root, const std::string& start, const std::vector<std::string>& wildcards,
                      const std::string& caption);
    void setUpForSave(const std::string& root, const std::string& start, const std::vector<std::string>& wildcards,
                      const std::string& caption);
    // The full path confirmed; empty after Cancel or the close box.
    const std::string& getChosenPath() const { return m_resultPath; }

    // --- what the dialog shows (tests and callers that look) ---
    const std::string& getCurrentFolder() const { return m_currentFolder; }
    const std::string& getRootFolder() const { return m_rootFolder; }
    const std::string& getForcedExtension() const { return m_forcedExtension; }
    const std::vector<std::string>& getFolderNames() const { return m_folderNames; }
    const std::vector<std::string>& getFileNames() const { return m_fileNames; }
    std::string getFilterText() const;
    bool isLoadMode() const { return bLoadMode; }
    wxListCtrl* getList() const { return m_pList; }
    wxTextCtrl* getNameField() const { return m_pNameField; }
    // Item labels and icons of the list, in order.
    std::vector<std::string> getItemLabels() const;
    std::vector<int32_t> getItemIcons() const;
    bool matchesWildcards(const std::string& name) const;
    // The file name an item stands for (two blanks back to the extension).
    std::string getItemFileName(long index) const;

    // --- handlers (public: the popup and the tests drive them) ---
    void OnNameTyped(wxCommandEvent& event);
    void OnOk(wxCommandEvent& event);
    void OnCancel(wxCommandEvent& event);
    void OnUpOneLevel(wxCommandEvent& event);
    void OnGoToRoot(wxCommandEvent& event);
    void OnItemSelected(wxListEvent& event);
    void OnItemActivated(wxListEvent& event);
    // Selects and activates an item as a double click does.
    void activateItem(long index);
    void selectItem(long index);

private:
    void createControls();
    void setUp(const std::string& root, const std::string& start, const std::vector<std::string>& wildcards,
               const std::string& caption, bool loadMode);
    void listFolder();
    void fillList(const std::string& filter);
    bool checkResult();
    void finish();
    std::string joinToFolder(const std::string& name) const;
    // The path a typed text names: a full path as it stands, else joined
    // to the current folder.
    std::string typedPath(const std::string& text) const;
    // Whether the chosen path may be taken (inside the root; in save mode
    // a folder that can be written to); else the message and false.
    bool placeAccepted();
    std::string restoreExtension(const std::string& text) const;
    void OnClose(wxCloseEvent& event);

    wxTextCtrl* m_pNameField = nullptr;
    wxButton* m_pOk = nullptr;
    wxStaticText* m_pFilterLabel = nullptr;
    wxButton* m_pCancel = nullptr;
    wxListCtrl* m_pList = nullptr;
    std::string m_startFolder;
    std::string m_rootFolder;
    std::string m_currentFolder;
    std::vector<std::string> m_wildcards;
    std::string m_caption;
    bool bHideExtension = false;
    std::string m_forcedExtension;
    bool bLoadMode = true;
    wxImageList* m_pImages = nullptr;
    korBitmap* m_pFolderIcon = nullptr;
    korBitmap* m_pFileIcon = nullptr;
    korBitmap* m_pFilteredIcon = nullptr;
    std::vector<std::string> m_fileNames;
    std::vector<std::string> m_folderNames;
    std::string m_resultPath;
    bool bIgnoreTextChange = false;

    wxDECLARE_DYNAMIC_CLASS(korFileSelector);
    wxDECLARE_EVENT_TABLE();
};

// Makes, sets up and runs a selector over parent; returns the chosen path,
// empty when cancelled.
std::string korRunFileSelector(wxWindow* parent, bool forSave, const std::string& root, const std::string& start,
                               const std::vector<std::string>& wildcards, const std::string& caption,
                               bool hideExtension = false);

// The file chooser of the skinned drop-down (its file mode) backed by this
// selector: install it with korSetFileChooserFactory(korMakeFileSelectorChooser).
class Ux_korFileChooser;
std::unique_ptr<Ux_korFileChooser> korMakeFileSelectorChooser();

// Every occurrence of what (not empty) replaced by with, left to right.
std::string korReplaceAll(std::string text, const std::string& what, const std::string& with);

// Why a file cannot be created at `path`, for a message: no name was
// given, it is a folder, its folder is missing or no folder, the file or
// its folder may not be written; empty when nothing stands in the way.
std::string korWhyNotWritable(const std::string& path);
