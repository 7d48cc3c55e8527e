/*
 * Lets the user pick one path in a wxWidgets dialog and hands it back as a string. The set-up
 * stores root, folder and extensions; listFolder then reads the disk into two name vectors, and
 * fillList draws them as rows, which typing in the name field narrows. Rows and vectors are tied
 * by position: row numbers below the count of folders are folders, and the click handlers rely on
 * it. OK or a double click on a file composes m_resultPath, has it checked and ends the dialog;
 * Cancel and the close box empty it, so the path itself carries the outcome.
 */
#include "primitives/korAudioPlugin/gui/korFileSelector.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <wx/button.h>
#include <wx/image.h>
#include <wx/imaglist.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korDropDown/korFileChooser.h"
#include "primitives/korGuiBridgeWx/korDialogKeys.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// The event table finds its handlers by these ids, so each must stay distinct; 10000 is already
// taken by the dialog's own kDialogId.
constexpr int kNameFieldId = 10001;
constexpr int kListId = 10002;
constexpr int kOkId = 10003;
constexpr int kCancelId = 10004;
constexpr int kUpId = 10005;
constexpr int kRootId = 10006;
constexpr int kIconSize = 18;

wxString tr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

std::string upper(std::string s) {
    // The inner cast matters: a plain char above 127 may be negative, and toupper is undefined for
    // negative values other than EOF.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool endsWithSeparator(const std::string& s) { return !s.empty() && (s.back() == '/' || s.back() == '\\'); }


// "." + the wildcard, or the wildcard itself when it has its dot.
std::string extensionOf(const std::string& wildcard) {
    // "wav" gives ".wav", and ".wav" stays as it is, so callers may write either form.
    return !wildcard.empty() && wildcard[0] == '.' ? wildcard : "." + wildcard;
}

// An icon of the list over the list's own background (the list draws no
// alpha): the skin's picture, a plain square of the background when it is
// missing.
wxBitmap iconBitmap(const korBitmap* icon, const wxColour& background) {
    korBitmap square(kIconSize, kIconSize);
    square.fill(background, true);
    if (icon && icon->isUsable()) {
        // A picture of another size is first scaled to 18 by 18, the cell size the image list is
        // made with.
        if (icon->width == kIconSize && icon->height == kIconSize) {
            square.draw(icon, 0, 0, 1.0f);
        } else {
            wxImage image = icon->toImage();
            image.Rescale(kIconSize, kIconSize, wxIMAGE_QUALITY_HIGH);
            korBitmap scaled(image);
            square.draw(&scaled, 0, 0, 1.0f);
        }
    }
    return square.toWxBitmap();
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(korFileSelector, wxDialog);

wxBEGIN_EVENT_TABLE(korFileSelector, wxDialog)
    EVT_TEXT(kNameFieldId, korFileSelector::OnNameTyped)
    EVT_BUTTON(kOkId, korFileSelector::OnOk)
    EVT_BUTTON(kUpId, korFileSelector::OnUpOneLevel)
    EVT_BUTTON(kRootId, korFileSelector::OnGoToRoot)
    EVT_BUTTON(kCancelId, korFileSelector::OnCancel)
    EVT_LIST_ITEM_SELECTED(kListId, korFileSelector::OnItemSelected)
    EVT_LIST_ITEM_ACTIVATED(kListId, korFileSelector::OnItemActivated)
    EVT_CLOSE(korFileSelector::OnClose)
wxEND_EVENT_TABLE()

korFileSelector::korFileSelector() = default;

// A failed Create shows only in the control pointers, which then stay null; later methods test
// m_pList for that.
korFileSelector::korFileSelector(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                 const wxSize& size, long style) {
    Create(parent, id, caption, position, size, style);
}

bool korFileSelector::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                             const wxSize& size, long style) {
    // Keeps command events of the dialog's controls from climbing to the parent window, whose own
    // table could react to them.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, position, size, style, "dialog")) return false;
    // The selector may open before any editor has added the handlers.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
    auto icon = [](const char* name) {
        return new korBitmap(wxString::FromUTF8(korAssetPath(std::string("skins/") + name)), wxBITMAP_TYPE_PNG);
    };
    // The dialog owns these three pictures until its destructor. They must be there before
    // createControls, which paints them into the image list.
    m_pFolderIcon = icon("generic_folder.png");
    m_pFileIcon = icon("generic_file.png");
    m_pFilteredIcon = icon("filtered_file.png");
    createControls();
    if (GetSizer()) {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
    }
    Centre(wxBOTH);
    return true;
}

korFileSelector::~korFileSelector() {
    // SetImageList leaves ownership with the dialog, and the list control is destroyed only later,
    // by the base class. It has to let go of the images before they are deleted.
    if (m_pList) m_pList->SetImageList(nullptr, wxIMAGE_LIST_SMALL);
    delete m_pImages;
    delete m_pFolderIcon;
    delete m_pFileIcon;
    delete m_pFilteredIcon;
}

void korFileSelector::createControls() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    // Three columns in two rows: label, name field and Ok, then the folder buttons, the filter
    // text and Cancel. The middle column takes all spare width, so the name field grows with the
    // dialog.
    auto* grid = new wxFlexGridSizer(3, 0, 0);
    grid->AddGrowableCol(1);
    column->Add(grid, 0, wxGROW | wxALL, 0);

    grid->Add(new wxStaticText(this, wxID_STATIC, tr("File name:")), 0, wxALIGN_CENTER | wxALL, 5);
    m_pNameField = new wxTextCtrl(this, kNameFieldId, wxEmptyString, wxDefaultPosition, wxSize(300, -1));
    grid->Add(m_pNameField, 1, wxGROW | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pOk = new wxButton(this, kOkId, tr("Ok"));
    // Enter in the name field now presses Ok.
    m_pOk->SetDefault();
    grid->Add(m_pOk, 0, wxALIGN_CENTER | wxALL, 5);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    struct Skinned {
        int id, type;
        const char* tip;
    };
    for (const Skinned s : {Skinned{kUpId, 300, "Up one level"},
                            Skinned{kRootId, 301, "Go to allowed root level of this file selector"}}) {
        auto* b = new korPushButton(this, s.id, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE, wxDefaultValidator,
                                    "control");
        b->setBitmapPath("skins");
        b->group = 0;
        b->hoveringSquare = true;
        b->sticky = true;
        b->midiAware = false;
        b->setType(s.type);
        b->SetSize(b->GetBestSize());
        b->SetMinSize(b->GetBestSize());
        b->setToolTipText(tr(s.tip), false);
        buttons->Add(b, 0, wxALL, 5);
    }
    grid->Add(buttons, 0, wxALIGN_LEFT | wxALL, 0);
    m_pFilterLabel = new wxStaticText(this, wxID_STATIC, tr("Wildcard"));
    grid->Add(m_pFilterLabel, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pCancel = new wxButton(this, kCancelId, tr("Cancel"));
    grid->Add(m_pCancel, 0, wxALIGN_CENTER | wxALL, 5);
    korCloseOnEscape(this);  // as the close box: no file

    m_pList = new wxListCtrl(this, kListId, wxDefaultPosition, wxSize(-1, 200), wxLC_LIST | wxLC_SINGLE_SEL,
                             wxDefaultValidator, "listCtrl");
    m_pImages = new wxImageList(kIconSize, kIconSize, false, 3);
    // The icons are painted over this colour because they go into the image list without a mask,
    // so the list control has to exist first.
    const wxColour background = m_pList->GetBackgroundColour();
    // The order of the three Add calls fixes the icon numbers that fillList uses: 0 folder, 1
    // file, 2 file found by the typed text.
    m_pImages->Add(iconBitmap(m_pFolderIcon, background));
    m_pImages->Add(iconBitmap(m_pFileIcon, background));
    m_pImages->Add(iconBitmap(m_pFilteredIcon, background));
    m_pList->SetImageList(m_pImages, wxIMAGE_LIST_SMALL);
    column->Add(m_pList, 0, wxGROW | wxALL, 5);
}

void korFileSelector::setUpForLoad(const std::string& root, const std::string& start,
                                   const std::vector<std::string>& wildcards, const std::string& caption) {
    setUp(root, start, wildcards, caption, true);
}

void korFileSelector::setUpForSave(const std::string& root, const std::string& start,
                                   const std::vector<std::string>& wildcards, const std::string& caption) {
    setUp(root, start, wildcards, caption, false);
}

// Both modes share this set-up, which may run again on the same dialog. The fields are filled
// before listFolder, because the listing reads the current folder, the wildcards and the forced
// extension. An empty start folder means the root.
void korFileSelector::setUp(const std::string& root, const std::string& start,
                            const std::vector<std::string>& wildcards, const std::string& caption, bool loadMode) {
    KOR_LOG_SCOPE("korFileSelector::setUp");
    m_startFolder = start;
    m_rootFolder = root;
    m_currentFolder = start.empty() ? root : start;
    m_wildcards = wildcards;
    m_caption = caption;
    bLoadMode = loadMode;
    SetTitle(wxString::FromUTF8(caption));
    // Cleared first so that a second set-up does not inherit the extension of the one before. Only
    // the first wildcard counts: {"wav", "aif"} with the hide flag gives ".wav".
    m_forcedExtension.clear();
    if (bHideExtension && !m_wildcards.empty()) m_forcedExtension = extensionOf(m_wildcards.front());
    if (m_pFilterLabel) m_pFilterLabel->SetLabel(wxString::FromUTF8(getFilterText()));
    listFolder();
    // The filter text may have changed its width, so the sizers have to place the controls again.
    Layout();
}

// Wildcards "wav" and ".aif" give "Displaying files of type: *.wav, *.aif". With the hide flag the
// text names no extension, as the list shows none.
std::string korFileSelector::getFilterText() const {
    if (bHideExtension) return "Displaying files.";
    if (m_wildcards.empty()) return "Displaying files of all types.";
    std::string text = "Displaying files of type: ";
    for (size_t i = 0; i < m_wildcards.size(); ++i) {
        if (i) text += ", ";
        text += "*" + extensionOf(m_wildcards[i]);
    }
    return text;
}

bool korFileSelector::matchesWildcards(const std::string& name) const {
    if (m_wildcards.empty()) return true;
    const std::string n = upper(name);
    for (const std::string& w : m_wildcards) {
        const std::string e = upper(extensionOf(w));
        // Compares the end of the name only: "TAKE.WAV" has 8 characters and ".WAV" has 4, so the
        // comparison starts at 4 and matches. The size test comes first because a shorter name
        // would make the unsigned difference wrap and compare throw.
        if (n.size() >= e.size() && n.compare(n.size() - e.size(), e.size(), e) == 0) return true;
    }
    return false;
}

std::string korFileSelector::joinToFolder(const std::string& name) const {
    // Both "/songs" and "/songs/" joined with "a.wav" give "/songs/a.wav".
    return endsWithSeparator(m_currentFolder) ? m_currentFolder + name : m_currentFolder + "/" + name;
}

std::string korFileSelector::typedPath(const std::string& text) const {
    // An empty text yields the folder with a trailing "/", a path without a file name. In save
    // mode korWhyNotWritable answers that with a request for a name.
    return !text.empty() && text[0] == '/' ? text : joinToFolder(text);
}

namespace {

// Whether `path` lies in `root` or is the root (".." and links resolved as
// far as the path exists).
bool liesInside(const std::string& path, const std::string& root) {
    std::error_code ec;
    // weakly_canonical also takes paths whose last parts do not exist yet, which a new file in
    // save mode needs. A path that cannot be resolved counts as outside.
    const std::filesystem::path r = std::filesystem::weakly_canonical(root, ec);
    if (ec) return false;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec) return false;
    auto pi = p.begin();
    // Compares whole path parts, not characters: root "/a/b" accepts "/a/b/c" but refuses "/a/bc",
    // which a plain prefix test would let through.
    for (auto ri = r.begin(); ri != r.end(); ++ri, ++pi) {
        if (ri->empty()) continue;  // the empty name after a trailing separator
        if (pi == p.end() || *pi != *ri) return false;
    }
    return true;
}

}  // namespace

// Tests the place before anything is asked about the file. An empty root switches the first test
// off, and writability matters only when saving.
bool korFileSelector::placeAccepted() {
    std::string problem;
    if (!m_rootFolder.empty() && !liesInside(m_resultPath, m_rootFolder))
        problem = "\"" + m_resultPath + "\" lies outside the folder \"" + m_rootFolder +
                  "\". Please choose a name inside it.";
    else if (!bLoadMode)
        problem = korWhyNotWritable(m_resultPath);
    if (problem.empty()) return true;
    // The text is passed as an argument and never as the format, since a file name may contain a
    // percent sign.
    KOR_LOG(KOR_LOG_STATUS, "File selector: %s", problem.c_str());
    ::korMessage(KOR_MB_OK | KOR_MB_ICON_INFORMATION, "%s", problem.c_str());
    // A refused path must not stay behind, because getChosenPath would hand it out as a confirmed
    // one.
    m_resultPath.clear();
    return false;
}

std::string korFileSelector::restoreExtension(const std::string& text) const {
    // Turns a label made by fillList back into a file name: with ".wav" forced, "Take 1  " becomes
    // "Take 1.wav".
    return korReplaceAll(text, "  ", m_forcedExtension);
}

void korFileSelector::listFolder() {
    m_folderNames.clear();
    m_fileNames.clear();
    std::error_code ec;
    // The error_code forms keep the file system from throwing: a folder that cannot be opened
    // simply shows an empty list.
    std::filesystem::directory_iterator it(std::filesystem::path(m_currentFolder), ec);
    if (!ec) {
        for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) break;
            const std::string name = it->path().filename().string();
            if (name.empty() || name[0] == '.') continue;  // hidden, "." and ".."
            // Has its own error code, so one entry that cannot be examined does not end the walk
            // through ec. Such an entry counts as no folder and goes on to the extension test.
            std::error_code kind;
            if (std::filesystem::is_directory(joinToFolder(name), kind))
                m_folderNames.push_back(name);
            else if (matchesWildcards(name))
                m_fileNames.push_back(name);
        }
    }
    fillList(std::string());
    m_startFolder = m_currentFolder;
}

// Rebuilds the rows from the two vectors without touching the disk. Folders stay visible whatever
// the filter is, which keeps row numbers and m_folderNames in step.
void korFileSelector::fillList(const std::string& filter) {
    if (!m_pList) return;
    m_pList->DeleteAllItems();
    long row = 0;
    for (const std::string& folder : m_folderNames) m_pList->InsertItem(row++, wxString::FromUTF8(folder), 0);
    const std::string wanted = upper(filter);
    for (const std::string& file : m_fileNames) {
        // The replacement minds case: under ".wav", "Tape.wav" is shown as "Tape  " but "Tape.WAV"
        // in full.
        const std::string label = m_forcedExtension.empty() ? file : korReplaceAll(file, m_forcedExtension, "  ");
        if (wanted.empty())
            m_pList->InsertItem(row++, wxString::FromUTF8(label), 1);
        else if (upper(file).find(wanted) != std::string::npos)
            m_pList->InsertItem(row++, wxString::FromUTF8(label), 2);
    }
}

std::vector<std::string> korFileSelector::getItemLabels() const {
    std::vector<std::string> labels;
    for (long i = 0; m_pList && i < m_pList->GetItemCount(); ++i) labels.push_back(m_pList->GetItemText(i).utf8_string());
    return labels;
}

std::vector<int32_t> korFileSelector::getItemIcons() const {
    std::vector<int32_t> icons;
    for (long i = 0; m_pList && i < m_pList->GetItemCount(); ++i) {
        wxListItem item;
        item.SetId(i);
        // GetItem fills in only what the mask asks for; without this the image number would not be
        // fetched.
        item.SetMask(wxLIST_MASK_IMAGE);
        m_pList->GetItem(item);
        icons.push_back(item.GetImage());
    }
    return icons;
}

std::string korFileSelector::getItemFileName(long index) const {
    if (!m_pList || index < 0 || index >= m_pList->GetItemCount()) return {};
    return restoreExtension(m_pList->GetItemText(index).utf8_string());
}

void korFileSelector::OnNameTyped(wxCommandEvent&) {
    // Text set by selectItem must not filter the list, or a click would rebuild the rows under the
    // user's selection.
    if (!bIgnoreTextChange && m_pNameField) fillList(m_pNameField->GetValue().utf8_string());
    bIgnoreTextChange = false;
}

void korFileSelector::selectItem(long index) {
    if (!m_pList || index < 0 || index >= m_pList->GetItemCount()) return;
    bIgnoreTextChange = true;
    if (index < static_cast<long>(m_folderNames.size()))
        m_pNameField->SetValue(wxString());
    else
        m_pNameField->SetValue(m_pList->GetItemText(index));
    // Reset here as well as in OnNameTyped, so the user's next keystroke filters again even when
    // SetValue raised no event.
    bIgnoreTextChange = false;
}

void korFileSelector::OnItemSelected(wxListEvent& event) { selectItem(event.GetIndex()); }

void korFileSelector::activateItem(long index) {
    if (!m_pList || index < 0 || index >= m_pList->GetItemCount()) return;
    if (index < static_cast<long>(m_folderNames.size())) {
        // The label can be used directly, since fillList never shortens folder names. After
        // listFolder the row number refers to other items, hence the immediate return.
        m_currentFolder = joinToFolder(m_pList->GetItemText(index).utf8_string());
        listFolder();
        return;
    }
    m_resultPath = joinToFolder(getItemFileName(index));
    if (checkResult()) finish();
}

void korFileSelector::OnItemActivated(wxListEvent& event) { activateItem(event.GetIndex()); }

void korFileSelector::OnOk(wxCommandEvent&) {
    // In folder "/songs" with ".wav" forced, the text "Take 1  " becomes "/songs/Take 1  " and
    // then "/songs/Take 1.wav".
    m_resultPath = restoreExtension(typedPath(m_pNameField ? m_pNameField->GetValue().utf8_string() : ""));
    // The order spares the user the overwrite question for a file whose place is refused anyway.
    if (placeAccepted() && checkResult()) finish();
}

bool korFileSelector::checkResult() {
    std::error_code ec;
    const bool exists = std::filesystem::is_regular_file(m_resultPath, ec);
    if (bLoadMode) {
        if (exists) return true;
        // The flag is lowered so that emptying the field does reach fillList, which brings back
        // the unfiltered list for another try.
        bIgnoreTextChange = false;
        if (m_pNameField) m_pNameField->SetValue(wxString());
        return false;
    }
    if (!exists) return true;
    // The caption belongs to the message module and not to this one box, so the former one is put
    // back after the question.
    const std::string caption = korMessageGetCaption();
    korMessageSetCaption("File exists");
    const int32_t answer = ::korMessage(KOR_MB_YES_NO | KOR_MB_ICON_QUESTION, "%s", "Overwrite file?");
    korMessageSetCaption(caption);
    return answer != KOR_MB_NO;
}

void korFileSelector::finish() {
    // EndModal may only be called while a modal loop runs; a selector driven without ShowModal
    // just gets the return code. The code is 0 for confirmed and cancelled alike, so callers must
    // look at the path.
    if (IsModal())
        EndModal(0);
    else
        SetReturnCode(0);
}

void korFileSelector::OnCancel(wxCommandEvent&) {
    m_resultPath.clear();
    finish();
}

void korFileSelector::OnClose(wxCloseEvent&) {
    // Only ends the dialog and does not destroy it, as callers keep it on their stack and still
    // read the path.
    m_resultPath.clear();
    finish();
}

void korFileSelector::OnUpOneLevel(wxCommandEvent&) {
    std::string folder = m_currentFolder;
    // Dropping one character gets past a trailing separator and does no harm otherwise: "/a/b/"
    // becomes "/a/b" and "/a/b" becomes "/a/", and cutting at the last separator gives "/a" for
    // both.
    if (!folder.empty()) folder.pop_back();
    const size_t cut = folder.find_last_of("/\\");
    folder = cut == std::string::npos ? std::string() : folder.substr(0, cut);
    // With root "/songs", going up from "/songs" leaves an empty string; that is shorter than the
    // root, so the root is shown again.
    m_currentFolder = folder.size() < m_rootFolder.size() ? m_rootFolder : folder;
    listFolder();
}

void korFileSelector::OnGoToRoot(wxCommandEvent&) {
    m_currentFolder = m_rootFolder;
    listFolder();
}

std::string korReplaceAll(std::string text, const std::string& what, const std::string& with) {
    // An empty search text is found at every position, so the loop below would never end.
    if (what.empty()) return text;
    // The search goes on behind the inserted text. Replacing "." by ".." in "a.b" gives "a..b" and
    // continues at 3, so the new dots are not replaced again.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

std::string korRunFileSelector(wxWindow* parent, bool forSave, const std::string& root, const std::string& start,
                               const std::vector<std::string>& wildcards, const std::string& caption,
                               bool hideExtension) {
    korFileSelector selector(parent, korFileSelector::kDialogId, tr("File Selector"));
    // Has to come before the set-up, which derives the forced extension and the filter text from
    // the flag.
    selector.setHideExtension(hideExtension);
    if (forSave)
        selector.setUpForSave(root, start, wildcards, caption);
    else
        selector.setUpForLoad(root, start, wildcards, caption);
    selector.ShowModal();
    return selector.getChosenPath();
}

namespace {
// One request, one modal selector in load mode over the drop-down.
class korFileSelectorChooser : public Ux_korFileChooser {
public:
    wxString chooseFile(const korFileChoiceRequest& request) override {
        std::vector<std::string> extensions;
        for (const wxString& extension : request.extensions) extensions.push_back(extension.utf8_string());
        korFileSelector selector(request.parent, request.id, wxGetTranslation(request.caption), wxDefaultPosition,
                                 wxDefaultSize, request.style);
        // The set-up replaces the window title, so the request's title is what the user sees and
        // not the caption given to the constructor.
        selector.setUpForLoad(request.rootFolder.utf8_string(), request.startFolder.utf8_string(), extensions,
                              request.title.utf8_string());
        selector.ShowModal();
        return wxString::FromUTF8(selector.getChosenPath());
    }
};
}  // namespace

std::unique_ptr<Ux_korFileChooser> korMakeFileSelectorChooser() { return std::make_unique<korFileSelectorChooser>(); }

std::string korWhyNotWritable(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path file(path);
    // Catches "" as well as "/songs/", which names a folder and no file.
    if (path.empty() || !file.has_filename()) return "Please provide a filename.";
    if (fs::is_directory(file, ec)) return "\"" + path + "\" is a folder. Please provide a filename.";
    // A bare "take.wav" has no parent part and is judged by the working directory.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (!fs::exists(folder, ec)) return "The folder \"" + folder.string() + "\" does not exist.";
    if (!fs::is_directory(folder, ec)) return "\"" + folder.string() + "\" is not a folder.";
    // An existing file needs write permission of its own; for a new one the folder's permission
    // decides.
    if (fs::exists(file, ec)) {
        if (::access(path.c_str(), W_OK) != 0)
            return "The file \"" + path + "\" may not be written (" + std::strerror(errno) + ").";
    } else if (::access(folder.c_str(), W_OK) != 0) {
        return "The folder \"" + folder.string() + "\" may not be written to (" + std::strerror(errno) + ").";
    }
    return std::string();
}
