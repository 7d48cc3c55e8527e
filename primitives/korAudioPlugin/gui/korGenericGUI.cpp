/*
 * Runs the editor panel as one column of child panels: the chain header, a face for each module of
 * the engine, then insert panels. rebuildColumn stacks them and sums their heights into
 * iContentHeight; scrolling moves them all by iScrollOffset, which is 0 at the top and negative
 * further down. Rebuilds, chain edits and cabinet loads are posted as menu events carrying their
 * data and run later in the GUI thread, so a module is looked up anew when its event arrives.
 * Messages raised while building are gathered and shown in a single notice.
 */
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"

#include <algorithm>

#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {

// Gives the same number as the XRCID entries in the event table for the same name, which is how
// posted events meet their handlers.
int xrc(const char* name) { return wxXmlResource::GetXRCID(name); }

// Each string has to match its entry in the event table letter for letter, or the posted edit
// would reach no handler. The empty string after the switch is left for values outside the enum.
const char* chainEditId(korChainEdit kind) {
    switch (kind) {
        case korChainEdit::remove: return "IDS_DELETE_MODULE_BY_MODULECORE";
        case korChainEdit::replace: return "IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID";
        case korChainEdit::insertAfter: return "IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID";
        case korChainEdit::insertBefore: return "IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID";
    }
    return "";
}

}  // namespace

wxBEGIN_EVENT_TABLE(korGenericGUI, wxPanel)
    EVT_MENU(XRCID("IDS_DELETE_MODULE_BY_MODULECORE"), korGenericGUI::OnChainEditEvent)
    EVT_MENU(XRCID("IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID"), korGenericGUI::OnChainEditEvent)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID"), korGenericGUI::OnChainEditEvent)
    EVT_MENU(XRCID("IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID"), korGenericGUI::OnChainEditEvent)
    EVT_MENU(XRCID("IDS_ASYNC_REFRESH_MODULES"), korGenericGUI::OnAsyncRefreshModules)
    EVT_MENU(XRCID("IDS_LOAD_DEFAULT_CABINET"), korGenericGUI::OnLoadDefaultCabinet)
    EVT_ERASE_BACKGROUND(korGenericGUI::OnEraseBackground)
    EVT_MOUSEWHEEL(korGenericGUI::OnMouseWheel)
    EVT_BUTTON(XRCID("IDS_EDITOR_NOTICE_OK"), korGenericGUI::OnNoticeOk)
wxEND_EVENT_TABLE()

korGenericGUI::korGenericGUI(Ux_miscNativeAccess* engine, wxWindow* parent)
    : wxPanel(), m_pEngine(engine), m_pParentWindow(parent) {
    KOR_LOG_SCOPE("korGenericGUI::korGenericGUI");
    // The top window serves wxWidgets as the default parent of dialogs, so it has to be the window
    // this editor sits in.
    if (wxTheApp) wxTheApp->SetTopWindow(parent ? wxGetTopLevelParent(parent) : nullptr);
    bFilmStripSkin = korBitmap::fileExists(wxString::FromUTF8(korAssetPath("skins/filmstrip_100.png")));
    // The faces' destruction waits for the modal dialogs: they are counted
    // from now on.
    korModalDialogsRunning();
}

korGenericGUI::~korGenericGUI() {
    KOR_LOG_SCOPE("korGenericGUI::~korGenericGUI");
    // m_centring is set only together with the two Bind calls in createPanelWithDropTarget, so
    // nothing is unbound that was never bound.
    if (m_centring && m_pParentWindow) {
        m_pParentWindow->Unbind(wxEVT_SIZE, &korGenericGUI::OnParentSize, this);
        Unbind(wxEVT_SIZE, &korGenericGUI::OnParentSize, this);
    }
    // Cleared only while it is still this editor's window; one that another editor has set
    // meanwhile stays.
    if (wxTheApp && wxTheApp->GetTopWindow() == wxGetTopLevelParent(this)) wxTheApp->SetTopWindow(nullptr);
    if (m_pEngine) m_pEngine->clearMainGUI();
    // Modules kept for dialogs that never closed go with the editor.
    releaseKeptModules();
    m_modalWindows.clear();
}

// This default reports the file as taken and does nothing with it.
bool korGenericGUI::OnFileDropped(const std::string&) { return true; }

// Null means no header: rebuildColumn then starts the column with the first module.
korModulePanel* korGenericGUI::createChainHeader(const wxPoint&) { return nullptr; }

// Builds the panel with its messages gathered. The inner block ends the gathering before
// showProblems puts the notice on screen.
void korGenericGUI::createPanelWithDropTarget() {
    {
        korMessageGathering gathered;
        OnCreatePanel();
        // The window takes ownership of the drop target. The handle is tested because
        // OnCreatePanel may have left the panel without a native window.
        if (GetHandle()) SetDropTarget(new korFileDropTarget(this));
        if (GetHandle() && m_pParentWindow && !m_centring) {
            // Guards against binding twice when this method runs again. Both sizes matter: a
            // resized parent and a resized panel each call for new centring.
            m_centring = true;
            m_pParentWindow->SetBackgroundColour(kSurround);
            m_pParentWindow->Bind(wxEVT_SIZE, &korGenericGUI::OnParentSize, this);
            Bind(wxEVT_SIZE, &korGenericGUI::OnParentSize, this);
            centreInParent();
        }
        for (const std::string& text : gathered.texts()) noteProblem(text);
    }
    showProblems();
}

bool korGenericGUI::handleDroppedFile(const std::string& path) { return OnFileDropped(path); }

void korGenericGUI::centreInParent() {
    if (!m_pParentWindow || !GetHandle()) return;
    const wxSize room = m_pParentWindow->GetClientSize(), own = GetSize();
    // A panel of 750 by 600 in a room of 1000 by 700 goes to (125, 50). A panel larger than the
    // room stays at 0, so its top left corner remains visible.
    const wxPoint at(std::max(0, (room.x - own.x) / 2), std::max(0, (room.y - own.y) / 2));
    if (GetPosition() != at) Move(at);
}

void korGenericGUI::OnParentSize(wxSizeEvent& event) {
    // Without Skip the event would end here, and the default size handling would be cut off.
    event.Skip();
    centreInParent();
}

bool korFileDropTarget::OnDropFiles(wxCoord, wxCoord, const wxArrayString& files) {
    // Files are handed over one by one, and the drop counts as accepted whatever the editor
    // answers for them.
    for (const wxString& f : files)
        if (m_pEditor) m_pEditor->handleDroppedFile(f.utf8_string());
    return true;
}

Ux_korChainHeaderPanel* korGenericGUI::getChainHeaderPanel() {
    // Null both when there is no header and when it is of another kind.
    return dynamic_cast<Ux_korChainHeaderPanel*>(m_pChainHeader);
}

korModulePanel* korGenericGUI::getInsertPanel(int32_t i) const {
    return i >= 0 && i < kMaxInsertPanels ? m_pInsertPanels[i] : nullptr;
}

int32_t korGenericGUI::getInsertPanelCount() const {
    return static_cast<int32_t>(
        std::count_if(std::begin(m_pInsertPanels), std::end(m_pInsertPanels), [](korModulePanel* p) { return p; }));
}

int32_t korGenericGUI::getViewHeight() { return m_pEngine ? m_pEngine->getModuleHeightUnits() * kUnitPixels : 0; }

// ------------------------------------------------------------ freezing and rebuilding

void korGenericGUI::freezeOnce() {
    // wxWidgets counts its freezes, and each needs a Thaw of its own. The flag folds any number of
    // requests into one freeze, which a single thawOnce lifts.
    if (bFrozen) return;
    if (GetHandle()) Freeze();
    bFrozen = true;
}

void korGenericGUI::thawOnce() {
    if (!bFrozen) return;
    if (GetHandle() && IsFrozen()) Thaw();
    bFrozen = false;
}

void korGenericGUI::refreshModuleConfiguration(bool synchronous) {
    // Only a synchronous call in the GUI thread rebuilds at once. A synchronous call from another
    // thread is posted too, since windows may be touched in the GUI thread alone.
    if (!synchronous || !korGuiIsGuiThread()) {
        KOR_LOG(KOR_LOG_STATUS, "refreshModuleConfiguration called asyncronously, posting event");
        // The engine asks with its lock held, maybe from another thread:
        // the freeze itself waits for the GUI thread too.
        if (korGuiIsGuiThread()) freezeOnce();
        auto* event = new wxCommandEvent(wxEVT_MENU, xrc("IDS_ASYNC_REFRESH_MODULES"));
        event->SetEventObject(this);
        if (!korGuiIsGuiThread()) event->SetInt(1);  // freeze when it arrives
        // QueueEvent takes ownership of the event and may be called from any thread, unlike direct
        // processing.
        GetEventHandler()->QueueEvent(event);
        return;
    }
    KOR_LOG(KOR_LOG_STATUS, "refreshModuleConfiguration called syncronously, proceeding");
    {
        // A skin that lacks its pictures fails in every face at once: the
        // editor says so once, in its notice.
        korMessageGathering gathered;
        rebuildColumn();
        for (const std::string& text : gathered.texts()) noteProblem(text);
    }
    // Messages kept elsewhere join the gathered ones; noteProblem drops those that are there
    // twice.
    for (const std::string& text : korMessageTakeKeptForEditor()) noteProblem(text);
    showProblems();
}

// Places the whole column anew. Existing header and insert panels are used again, and each panel
// goes to iScrollOffset plus the height stacked so far: at offset -100, a header 50 high sits at
// -100 and the next panel at -50.
void korGenericGUI::rebuildColumn() {
    KOR_LOG_SCOPE("korGenericGUI::refreshModuleConfiguration");
    wxBusyCursor busy;
    if (!m_pEngine) return;
    ++iRebuilds;

    iContentHeight = 0;
    if (!m_pChainHeader) m_pChainHeader = createChainHeader(wxPoint(0, iScrollOffset));
    if (m_pChainHeader) {
        KOR_LOG(KOR_LOG_VERBOSE, "Setting up chainheader panel");
        m_pChainHeader->setUpPanel();
        m_pChainHeader->moveToY(iScrollOffset + iContentHeight);
        iContentHeight += m_pChainHeader->GetSize().y;
    }

    KOR_LOG(KOR_LOG_VERBOSE, "Apparently there are %d modules. Setting up panels", m_pEngine->getModuleCount());
    for (int32_t i = 0; i < m_pEngine->getModuleCount(); ++i) {
        KOR_LOG(KOR_LOG_VERBOSE, "Setting up panel %d", i);
        auto* face = dynamic_cast<korModulePanel*>(m_pEngine->getModuleGUI(i, this));
        // A module without a fitting face takes no room; setScrollPosition skips it in the same
        // way, so both agree on the positions.
        if (!face) continue;
        face->setUpPanel();
        face->moveToY(iScrollOffset + iContentHeight);
        iContentHeight += face->GetSize().y;
    }

    KOR_LOG(KOR_LOG_VERBOSE, "Setting up empty panels");
    const int32_t units = m_pEngine->getModuleHeightUnits();
    const int32_t view = units * kUnitPixels;
    for (int32_t i = 0; i < kMaxInsertPanels; ++i) {
        // The first insert panel is there whenever the view has at least two units, even below a
        // full column; the others only fill space. With 4 units, modules filling 2 and insert
        // panels one unit high, slots 0 and 1 bring the content to 4, so slot 2 is not wanted.
        const bool wanted = units >= 2 && i <= units - 2 && (i == 0 || iContentHeight < view);
        // A reference to the slot itself, so the assignments below change m_pInsertPanels. A
        // destroyed panel must leave null behind, because scrolling walks over all slots.
        korModulePanel*& panel = m_pInsertPanels[i];
        if (!wanted) {
            if (panel) {
                panel->setBorrowedBackground(nullptr);
                panel->Destroy();
                panel = nullptr;
            }
            continue;
        }
        const bool fresh = !panel;
        if (fresh) panel = new korModulePanel(this, nullptr, m_pEngine, korPoint{0, iScrollOffset + iContentHeight});
        panel->setUpPanel();
        panel->setBorrowedBackground(i == 0 ? m_pEmptyAbove : m_pEmptyBelow);
        // Only when the panel is new: it lives through later rebuilds, and each of them would add
        // another button.
        if (i == 0 && fresh) addInsertButton(panel);
        panel->moveToY(iScrollOffset + iContentHeight);
        iContentHeight += panel->GetSize().y;
    }

    // Faces made while a dialog of the editor is open are disabled as the
    // others were when it opened.
    if (getModalWindowCount() > 0) enableFaces(false);
    Show(true);
    // The column got shorter than the scrolled view: with offset -300, content 500 and view 400 it
    // would end at 200 and leave a gap, so it jumps back to the top.
    if (iScrollOffset < 0 && iScrollOffset + iContentHeight < view) {
        setScrollPosition(0, true, true);
    } else {
        Refresh(false);
        Update();
        // The offset is unchanged here, so no panel moves; the call fits the scroll bar to the new
        // content height.
        setScrollPosition(iScrollOffset, true, true);
    }
}

// ------------------------------------------------------------ the notice

std::string korEditorProblemText(const std::vector<std::string>& problems, const std::string& skinFolder) {
    std::vector<std::string> lines;
    // Without its folder every picture of the skin fails: the folder alone
    // says it.
    bool folderSaid = false;
    if (!skinFolder.empty() && access(skinFolder.c_str(), F_OK) != 0) {
        lines.push_back("the skin folder \"" + skinFolder + "\" is missing");
        // A folder needs both rights: reading to list it and the execute right to open the files
        // in it.
        folderSaid = true;
    } else if (!skinFolder.empty() && access(skinFolder.c_str(), R_OK | X_OK) != 0) {
        lines.push_back("the skin folder \"" + skinFolder + "\" cannot be read");
        folderSaid = true;
    }
    for (const std::string& p : problems) {
        // Drops the lines that name the missing or unreadable folder, as they only repeat its
        // consequence.
        if (folderSaid && p.find(skinFolder) != std::string::npos) continue;
        std::string line = p;
        // Every problem must stay one line, because the text is a list with a line break between
        // entries.
        std::replace(line.begin(), line.end(), '\n', ' ');
        lines.push_back(line);
    }
    std::string text = "The editor could not load everything it needs:";
    // Keeps the notice short: ten problems give eight lines and then "and 2 more".
    constexpr size_t kLines = 8;
    for (size_t i = 0; i < lines.size() && i < kLines; ++i) text += "\n- " + lines[i];
    if (lines.size() > kLines) text += "\n- and " + std::to_string(lines.size() - kLines) + " more";
    return text + "\nThe editor runs without it. Please check the installation.";
}

void korGenericGUI::noteProblem(const std::string& text) {
    // A problem is told once in the life of the editor, although every rebuild may raise it again.
    // The second search catches doubles that are still waiting.
    if (std::find(m_saidProblems.begin(), m_saidProblems.end(), text) != m_saidProblems.end()) return;
    if (std::find(m_pendingProblems.begin(), m_pendingProblems.end(), text) != m_pendingProblems.end()) return;
    m_pendingProblems.push_back(text);
}

void korGenericGUI::showProblems() {
    // Without a native window nothing is lost: the problems stay pending for a later call.
    if (m_pendingProblems.empty() || !GetHandle()) return;
    // A notice still open takes the new lines too.
    std::vector<std::string> lines = m_pNotice ? m_saidProblems : std::vector<std::string>();
    // With a notice open, lines already holds everything said so far, so its replacement shows old
    // and new together. After the user closed it, only the new ones appear.
    for (const std::string& p : m_pendingProblems) {
        lines.push_back(p);
        m_saidProblems.push_back(p);
    }
    m_pendingProblems.clear();
    m_noticeText = korEditorProblemText(lines, korAssetPath("skins"));
    KOR_LOG(KOR_LOG_ERROR, "Editor notice: %s", m_noticeText.c_str());
    if (m_pNotice) m_pNotice->Destroy();
    // Plain toolkit controls: they need nothing of the skin.
    auto* notice = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE, "notice");
    notice->SetBackgroundColour(wxColour(46, 48, 52));
    auto* column = new wxBoxSizer(wxVERTICAL);
    // Long paths break after a separator: the notice stays inside the editor.
    constexpr int kTextWidth = 560;
    wxString wrapped;
    // The 0 switches off wxSplit's escape character, which is a backslash by default, so
    // backslashes in a path survive.
    for (const wxString& line : wxSplit(wxString::FromUTF8(m_noticeText), '\n', 0)) {
        wxString rest = line;
        while (notice->GetTextExtent(rest).x > kTextWidth) {
            size_t cut = rest.length();
            while (cut > 1 && notice->GetTextExtent(rest.Left(cut)).x > kTextWidth) --cut;
            const size_t space = rest.Left(cut).find_last_of(" /");
            // Breaks behind the last blank or slash if that lies in the second half. With cut 40,
            // a slash at 30 moves the cut to 31, while one at 15 leaves it at 40. This also passes
            // over the two indent blanks of a continued line; a cut there would take nothing off
            // the rest.
            if (space != wxString::npos && space > cut / 2) cut = space + 1;
            wrapped += rest.Left(cut) + "\n";
            rest = "  " + rest.Mid(cut);
        }
        wrapped += rest + "\n";
    }
    wrapped.RemoveLast();
    auto* label = new wxStaticText(notice, wxID_ANY, wrapped);
    label->SetForegroundColour(wxColour(232, 228, 216));
    column->Add(label, 0, wxALL, 12);
    column->Add(new wxButton(notice, xrc("IDS_EDITOR_NOTICE_OK"), "OK"), 0, wxALIGN_RIGHT | wxRIGHT | wxBOTTOM, 12);
    // The size has to be settled here, because the centring below reads the width of the notice.
    notice->SetSizerAndFit(column);
    // Counts at most 750 pixels, and takes 750 while the panel has no width yet. A notice 600 wide
    // then lands at x 75.
    const int width = std::min(GetClientSize().x > 0 ? GetClientSize().x : 750, 750);
    notice->Move(std::max(0, (width - notice->GetSize().x) / 2), 24);
    // The faces are children of the same panel and would otherwise cover the notice.
    notice->Raise();
    notice->Show();
    m_pNotice = notice;
}

void korGenericGUI::OnNoticeOk(wxCommandEvent&) {
    if (!m_pNotice) return;
    m_pNotice->Destroy();
    // Null tells showProblems to start a fresh list. m_saidProblems is kept, so the lines just
    // dismissed do not return.
    m_pNotice = nullptr;
}

void korGenericGUI::addInsertButton(korModulePanel* panel) {
    auto* button = new korPushButton(panel, xrc("IDS_INSERT_MODULE_LAST"), wxPoint(800, 0), wxDefaultSize, 0,
                                     wxDefaultValidator, "control");
    button->setBitmapPath("skins");
    button->setType(192);
    button->SetSize(button->GetBestSize());
    const wxSize size = button->GetSize();
    const int32_t bw = m_pEmptyAbove ? m_pEmptyAbove->width : 750;
    const int32_t bh = m_pEmptyAbove ? m_pEmptyAbove->height : kUnitPixels;
    // Centres the button on the background picture: a button 50 wide on a width of 750 goes to x
    // 350. The position given to the constructor is only a start.
    button->Move(bw / 2 - size.x / 2, bh / 2 - size.y / 2);
    button->setToolTipText("Click to insert an additional module here.", false);
    // The button gets the address of the member and not the picture it points to, so the member
    // has to outlive the button.
    button->parentBackground = &m_pEmptyAbove;
    button->sticky = false;
    button->hoveringSquare = true;
}

void korGenericGUI::OnAsyncRefreshModules(wxCommandEvent& event) {
    // The value 1 marks a request from another thread, which could not freeze the window itself.
    // Requests from the GUI thread arrive already frozen, and thawOnce ends either freeze after
    // the rebuild.
    if (event.GetInt() == 1) freezeOnce();
    refreshModuleConfiguration(true);
    thawOnce();
}

// ------------------------------------------------------------ scrolling

void korGenericGUI::setScrollPosition(int32_t offset, bool updateScrollBar, bool movePanels) {
    const int32_t old = iScrollOffset;
    iScrollOffset = offset;
    const int32_t view = getViewHeight();
    if (updateScrollBar && m_pScrollBar) {
        // The bar counts upwards from 0 while the offset counts down, hence the minus sign. When
        // all content fits, the bar is reset and disabled.
        if (view < iContentHeight)
            m_pScrollBar->SetScrollbar(-offset, view, iContentHeight, 1, true);
        else
            m_pScrollBar->SetScrollbar(0, 0, 100, 1, true);
        m_pScrollBar->Enable(view < iContentHeight);
    }
    // An unchanged offset moves nothing, which lets rebuildColumn call this just for the bar and
    // the repaint.
    if (movePanels && offset != old && m_pEngine) {
        int32_t y = offset;
        auto put = [&y](korModulePanel* p) {
            if (!p) return;
            p->moveToY(y);
            y += p->GetSize().y;
        };
        // The order has to be that of rebuildColumn: header, modules, insert panels.
        put(m_pChainHeader);
        for (int32_t i = 0; i < m_pEngine->getModuleCount(); ++i)
            put(dynamic_cast<korModulePanel*>(m_pEngine->getModuleGUI(i, this)));
        for (korModulePanel* p : m_pInsertPanels) put(p);
    }
    if (GetHandle()) {
        Refresh(true);
        Update();
    }
}

void korGenericGUI::OnMouseWheel(wxMouseEvent& event) {
    KOR_LOG(KOR_LOG_STATUS, "Scroll wheel event in korGenericGUI");
    const int32_t step = event.GetWheelRotation() > 0 ? kUnitPixels : -kUnitPixels;
    int32_t offset = std::min(iScrollOffset + step, 0);
    // The lower limit brings the end of the content to the bottom of the view: view 400 and
    // content 1000 allow -600 to 0. Content shorter than the view gives a limit of 0, so the
    // column cannot be scrolled.
    offset = std::max(offset, std::min(0, getViewHeight() - iContentHeight));
    setScrollPosition(offset, true, true);
}

// ------------------------------------------------------------ chain edits

uint32_t korGenericGUI::serialOf(Ux_miscCoreAccess* module) {
    auto* lookup = dynamic_cast<Ux_korModuleLookup*>(m_pEngine);
    // An engine without the lookup interface, like a null module, gives KOR_NO_MODULE_SERIAL,
    // which sends resolveModule to its other path.
    return lookup && module ? lookup->getModuleSerial(module) : KOR_NO_MODULE_SERIAL;
}

// The edit runs from the event loop, after the handler that asked for it has returned. By then the
// chain may have changed, so the event carries the serial beside the pointer.
void korGenericGUI::postChainEdit(korChainEdit kind, Ux_miscCoreAccess* module, int32_t catalogueIndex) {
    auto* event = new wxCommandEvent(wxEVT_MENU, xrc(chainEditId(kind)));
    event->SetEventObject(this);
    event->SetClientData(module);
    // resolveModule casts back to uint32_t, which restores the serial even where long has 32 bits
    // and the value turned negative.
    event->SetExtraLong(static_cast<long>(serialOf(module)));
    event->SetInt(catalogueIndex);
    GetEventHandler()->QueueEvent(event);
}

Ux_miscCoreAccess* korGenericGUI::resolveModule(const wxCommandEvent& event) {
    if (!m_pEngine) return nullptr;
    // By the serial where the engine gives them; else by identity in the
    // chain. The pointer itself is never followed before it is found there.
    const auto serial = static_cast<uint32_t>(event.GetExtraLong());
    auto* lookup = dynamic_cast<Ux_korModuleLookup*>(m_pEngine);
    if (lookup && serial != KOR_NO_MODULE_SERIAL) return lookup->findModuleBySerial(serial);
    auto* module = static_cast<Ux_miscCoreAccess*>(event.GetClientData());
    // An engine that gives serials gets no second chance by pointer: the address of a deleted
    // module may since belong to a new one.
    if (!module || lookup) return nullptr;
    return m_pEngine->getModuleIndex(module) >= 0 ? module : nullptr;
}

void korGenericGUI::OnChainEditEvent(wxCommandEvent& event) {
    const int id = event.GetId();
    Ux_miscCoreAccess* module = resolveModule(event);
    const int32_t index = event.GetInt();
    if (id == xrc("IDS_DELETE_MODULE_BY_MODULECORE")) {
        KOR_LOG_SCOPE("korGenericGUI::OnDeleteModuleByModuleCore");
        // A module that was found implies an engine, as resolveModule returns null without one;
        // the four edits therefore need no test of m_pEngine.
        if (module) m_pEngine->deleteModule(module);
    } else if (id == xrc("IDS_REPLACE_MODULE_BY_MODULECORE_WITH_ID")) {
        KOR_LOG_SCOPE("korGenericGUI::OnReplaceModuleByModuleCoreWithId");
        if (module) m_pEngine->replaceModule(module, index);
    } else if (id == xrc("IDS_INSERT_MODULE_AFTER_BY_MODULECORE_WITH_ID")) {
        KOR_LOG_SCOPE("korGenericGUI::OnInsertModuleAfterByModuleCoreWithId");
        if (module) m_pEngine->insertModuleAfter(module, index);
    } else if (id == xrc("IDS_INSERT_MODULE_BEFORE_BY_MODULECORE_WITH_ID")) {
        KOR_LOG_SCOPE("korGenericGUI::OnInsertModuleBeforeByModuleCoreWithId");
        if (module) m_pEngine->insertModuleBefore(module, index);
    }
    if (!module) KOR_LOG(KOR_LOG_STATUS, "Chain edit for a module no longer in the chain ignored");
}

void korGenericGUI::postLoadDefaultCabinet(const std::string& cabinetPath, Ux_miscCoreAccess* module) {
    postLoadDefaultCabinet(cabinetPath, serialOf(module));
}

// No pointer travels with this event, so the module can be found by its serial only.
void korGenericGUI::postLoadDefaultCabinet(const std::string& cabinetPath, uint32_t moduleSerial) {
    auto* event = new wxCommandEvent(wxEVT_MENU, xrc("IDS_LOAD_DEFAULT_CABINET"));
    event->SetEventObject(this);
    event->SetString(wxString::FromUTF8(cabinetPath));
    event->SetExtraLong(static_cast<long>(moduleSerial));
    GetEventHandler()->QueueEvent(event);
}

void korGenericGUI::OnLoadDefaultCabinet(wxCommandEvent& event) {
    KOR_LOG_SCOPE("korGenericGUI::OnLoadDefaultCabinet");
    Ux_miscCoreAccess* module = resolveModule(event);
    const std::string path = event.GetString().utf8_string();
    if (!module || !m_pEngine) return;
    // A chain that already has one of these two modules is left as it is.
    if (m_pEngine->findModule("convolver") || m_pEngine->findModule("speaker_01")) return;
    const int32_t index = m_pEngine->findModuleCore("convolver");
    if (index == -1) {
        KOR_LOG(KOR_LOG_BUG, "Don't we have RIR in stock?");
        return;
    }
    m_pEngine->insertModuleAfter(module, index);
    // The check above found no convolver in the chain, so the one found now is the module just
    // inserted. Searching again also shows whether the insertion worked.
    if (Ux_miscCoreAccess* convolver = m_pEngine->findModule("convolver")) {
        KOR_LOG(KOR_LOG_STATUS, "We have a new RIR module");
        convolver->loadDefaultCabinet(path);
    } else {
        KOR_LOG(KOR_LOG_BUG, "Could not create RIR module to load default cab into.");
    }
}
