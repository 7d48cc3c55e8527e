/*
 * Runs a dialog that binds the next incoming MIDI event to a parameter of the engine's map.
 * populateList fixes the target and fills the window, selectRow starts the wait, learnMidiEvent
 * stores the event from the MIDI side, and applyLearned hands it to the engine on the GUI thread.
 * The learned bytes and the waiting and pending flags are shared between threads and guarded by
 * the engine lock. A posted event and a polling timer both lead to applyLearned, and the pending
 * flag makes sure that one event is applied once. resetLearnState brings the window back to idle.
 */
#include "primitives/korAudioPlugin/gui/autoParamMidiMap.h"

#include <algorithm>
#include <cstdio>

#include <wx/button.h>
#include <wx/intl.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/core/korCriticalSection.h"
#include "primitives/korAudioPlugin/engine/korParamMap.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/sessionlog/korLog.h"

namespace {

constexpr int kListId = 10001;
constexpr int kCancelId = 10002;
constexpr int kClearId = 10003;
// Upper bound, roughly, on how long an event learned on the audio thread waits before the timer
// notices it.
constexpr int kPollMs = 20;
constexpr const char* kIdle = "Please select parameter from list...";
constexpr const char* kWaiting = "Waiting for MIDI event...";
constexpr const char* kWholeMapHelp =
    "Select a parameter, then move the control on your MIDI device that should drive it.";
constexpr const char* kSingleHelp = "Move the control on your MIDI device that should drive:";
// Pixels a list column keeps round its widest text.
constexpr int kColumnMargin = 16;

wxString tr(const char* text) { return wxGetTranslation(wxString::FromUTF8(text)); }

// Holds the one installed namer for the whole program; it is null until korSetControlNamer is
// called, so users must test it.
korControlNamer& namer() {
    static korControlNamer n = nullptr;
    return n;
}

}  // namespace

void korSetControlNamer(korControlNamer n) { namer() = n; }

// Each source is tried only while the name is still empty, so the result is never empty: id 42,
// unknown to all of them, becomes "Parameter 42".
std::string korMidiMapParameterName(const std::string& module, int32_t controlId, const std::string& tableName) {
    std::string name = namer() ? namer()(module.c_str(), controlId) : std::string();
    if (name.empty()) name = korModulePanel::standardControlName(controlId);
    if (name.empty()) name = tableName;
    if (name.empty()) name = "Parameter " + std::to_string(controlId);
    return name;
}

// The engine lock around the learn state (the MIDI side holds it already).
class autoParamMidiMap::Locker {
public:
    // The dialog exists before populateList gives it an engine, so a null engine is allowed for
    // and passes a null lock on.
    explicit Locker(Ux_miscNativeAccess* engine) : m_lock(engine ? engine->getLock() : nullptr) {}

private:
    korCriticalSectionLocker m_lock;
};

wxIMPLEMENT_DYNAMIC_CLASS(autoParamMidiMap, wxDialog);

// The APPLY_MIDI_MAP id must stay the same as the one learnMidiEvent posts. Cancel has its own id
// and ends only the wait, whereas Done uses wxID_CANCEL, which wxDialog itself handles by closing.
wxBEGIN_EVENT_TABLE(autoParamMidiMap, wxDialog)
    EVT_LIST_ITEM_SELECTED(kListId, autoParamMidiMap::OnListItemSelected)
    EVT_BUTTON(kClearId, autoParamMidiMap::OnClear)
    EVT_BUTTON(kCancelId, autoParamMidiMap::OnCancelButton)
    EVT_BUTTON(XRCID("APPLY_MIDI_MAP"), autoParamMidiMap::OnApplyMidiMap)
    EVT_TIMER(wxID_ANY, autoParamMidiMap::OnTimer)
wxEND_EVENT_TABLE()

autoParamMidiMap::autoParamMidiMap() : m_timer(this) {}

autoParamMidiMap::autoParamMidiMap(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                                   const wxSize& size, long style)
    : m_timer(this) {
    Create(parent, id, caption, position, size, style);
}

// Stops the polling before the window goes, so that no tick reaches a half-destroyed dialog.
autoParamMidiMap::~autoParamMidiMap() { m_timer.Stop(); }

bool autoParamMidiMap::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                              const wxSize& size, long style) {
    // Keeps command events of this dialog, the posted apply event among them, from travelling on
    // to the parent window.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_BLOCK_EVENTS);
    m_pList = nullptr;
    m_pStatus = nullptr;
    m_pHelp = nullptr;
    m_pClear = nullptr;
    m_pCancel = nullptr;
    if (!wxDialog::Create(parent, id, caption, position, size, style, "dialog")) return false;
    CreateControls();
    if (GetSizer()) {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
    }
    Centre(wxBOTH);
    return true;
}

// Builds the widgets for both modes, before the engine is known. The list gets its columns in
// populateList, which also greys Clear and Cancel through resetLearnState and, for a single
// parameter, removes what is not needed.
void autoParamMidiMap::CreateControls() {
    auto* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    // What to do, in a line of its own above the list.
    m_pHelp = new wxStaticText(this, wxID_STATIC, tr(kWholeMapHelp), wxDefaultPosition, wxDefaultSize, 0);
    column->Add(m_pHelp, 0, wxLEFT | wxRIGHT | wxTOP, 10);
    // Single selection matches the one m_selectedRow that a learned event is applied to.
    m_pList = new wxListCtrl(this, kListId, wxDefaultPosition, wxSize(560, 360), wxLC_REPORT | wxLC_SINGLE_SEL,
                             wxDefaultValidator, "listCtrl");
    column->Add(m_pList, 1, wxGROW | wxALL, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    column->Add(row, 0, wxALIGN_CENTER_HORIZONTAL, 0);
    m_pStatus = new wxStaticText(this, wxID_STATIC, tr(kIdle), wxDefaultPosition, wxSize(200, -1), 0);
    // As wide as the longer of its two texts.
    m_pStatus->SetMinSize(wxSize(std::max({200, m_pStatus->GetTextExtent(tr(kIdle)).x, m_pStatus->GetTextExtent(tr(kWaiting)).x,
                                           m_pStatus->GetTextExtent(wxString::FromUTF8(kIdle)).x}) + 4,
                                 -1));
    row->Add(m_pStatus, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pClear = new wxButton(this, kClearId, tr("Clear"));
    row->Add(m_pClear, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pCancel = new wxButton(this, kCancelId, tr("Cancel"));
    row->Add(m_pCancel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    row->Add(new wxButton(this, wxID_CANCEL, tr("Done")), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
}

// Matches whole status bytes, channel included: 176 with 7 gives "CC (7)", but 177 with 7 gives
// "Status=177 (ByteA=7)". A status of -1 means no binding and gives empty text, which is how a
// cleared row turns blank.
std::string autoParamMidiMap::formatMidiEvent(int32_t status, int32_t data1) {
    char text[64];
    switch (status) {
        case -1: return {};
        case 144: std::snprintf(text, sizeof text, "Note On (%d)", data1); break;
        case 176: std::snprintf(text, sizeof text, "CC (%d)", data1); break;
        case 192: std::snprintf(text, sizeof text, "Program Change (%d)", data1); break;
        case 224: std::snprintf(text, sizeof text, "Pitch Bend (%d)", data1); break;
        default: std::snprintf(text, sizeof text, "Status=%d (ByteA=%d)", status, data1); break;
    }
    return text;
}

// The mapping is the last column in both layouts, index 3 of four or 1 of two; filling, fitting
// and updating the list all go through here.
int autoParamMidiMap::mappingColumn() const { return bFourColumns ? 3 : 1; }

void autoParamMidiMap::populateList(Ux_miscNativeAccess* engine, int32_t moduleIndex, int32_t parameterId) {
    KOR_LOG_SCOPE("autoParamMidiMap::populateList");
    // The engine is set before resetLearnState, which takes its lock through m_pEngine.
    m_pEngine = engine;
    m_targetModule = moduleIndex;
    m_targetParameter = parameterId;
    m_selectedRow = -1;
    resetLearnState();
    if (!m_pEngine) return;

    bFourColumns = m_pEngine->hasMidiMap();
    if (m_pList) {
        // ClearAll removes the columns as well as the rows, so filling the list again does not add
        // a second set of headings.
        m_pList->ClearAll();
        if (bFourColumns) {
            m_pList->InsertColumn(0, tr("#"), wxLIST_FORMAT_LEFT, 32);
            m_pList->InsertColumn(1, tr("Module name"), wxLIST_FORMAT_LEFT, 120);
            m_pList->InsertColumn(2, tr("Parameter name"), wxLIST_FORMAT_LEFT, 200);
            m_pList->InsertColumn(3, tr("MIDI mapping"), wxLIST_FORMAT_LEFT, 120);
        } else {
            m_pList->InsertColumn(0, tr("Parameter name"), wxLIST_FORMAT_LEFT, 200);
            m_pList->InsertColumn(1, tr("MIDI mapping"), wxLIST_FORMAT_LEFT, 120);
        }
        m_pList->DeleteAllItems();
    }

    // The map is copied under the lock and the rows are built from the copy, so the MIDI side is
    // not held up while list items are created.
    korParamMap copy;
    {
        Locker lock(m_pEngine);
        if (korParamMap* map = m_pEngine->getParamMap()) copy = *map;
    }
    if (isWholeMapMode() && m_pList) {
        // Row i shows map entry i, and applyLearned later uses the selected row as an index into
        // the engine's map. Sorting or skipping rows here would bind the event to the wrong
        // parameter.
        for (int32_t i = 0; i < static_cast<int32_t>(copy.size()); ++i) {
            std::string parameter, module;
            m_pEngine->getParamMapParameterName(&parameter, &copy, i);
            m_pEngine->getParamMapModuleName(&module, &copy, i);
            parameter = korMidiMapParameterName(module, copy[static_cast<size_t>(i)].controlId, parameter);
            // Both start at -1, which formatMidiEvent shows as an empty cell.
            int32_t status = -1, data1 = -1;
            m_pEngine->getParamMapMidi(&copy, i, &status, &data1);
            const long row = m_pList->GetItemCount();
            if (bFourColumns) {
                // InsertItem creates the row with its first column; the SetItem calls need that
                // row to exist.
                m_pList->InsertItem(row, wxString::Format("%d", m_pEngine->getParamMapModuleIndex(&copy, i)));
                m_pList->SetItem(row, 1, wxString::FromUTF8(module));
                m_pList->SetItem(row, 2, wxString::FromUTF8(parameter));
            } else {
                m_pList->InsertItem(row, wxString::FromUTF8(parameter));
            }
            m_pList->SetItem(row, mappingColumn(), wxString::FromUTF8(formatMidiEvent(status, data1)));
            m_pList->SetItemBackgroundColour(row, row % 2 == 0 ? wxColour(248, 248, 248) : wxColour(255, 255, 255));
        }
        fitColumns();
        return;
    }
    if (isWholeMapMode()) return;

    // One parameter: no list, the wait starts at once; the dialog says what
    // it waits for and is no larger than that.
    std::string parameter, module;
    // Looks up the names of the target. If the map has no such entry both strings stay empty, and
    // the name then comes from the remaining sources, in the end from the id.
    for (int32_t i = 0; i < static_cast<int32_t>(copy.size()); ++i) {
        const korParamMapEntry& e = copy[static_cast<size_t>(i)];
        if (e.moduleIndex != m_targetModule || e.controlId != m_targetParameter) continue;
        m_pEngine->getParamMapParameterName(&parameter, &copy, i);
        m_pEngine->getParamMapModuleName(&module, &copy, i);
        break;
    }
    parameter = korMidiMapParameterName(module, m_targetParameter, parameter);
    if (m_pHelp)
        m_pHelp->SetLabel(tr(kSingleHelp) + "\n" +
                          wxString::FromUTF8(module.empty() ? parameter : parameter + " (" + module + ")"));
    // Destroying a child also takes it out of its sizer, so the layout below closes up. The
    // pointers are nulled because the later methods test them before use; after this the dialog
    // has no list to go back to.
    if (m_pList) m_pList->Destroy();
    if (m_pClear) m_pClear->Destroy();
    if (m_pCancel) m_pCancel->Destroy();
    m_pList = nullptr;
    m_pClear = nullptr;
    m_pCancel = nullptr;
    // Create fixed a minimum size that had room for the list; it is lifted first so that the
    // window can shrink to the remaining text.
    SetMinSize(wxDefaultSize);
    if (GetSizer()) {
        GetSizer()->SetSizeHints(this);
        GetSizer()->Fit(this);
    }
    Layout();
    // There is no row here: the call only starts the wait, and applyLearned takes the target from
    // m_targetModule and m_targetParameter in this mode.
    selectRow(0);
}

// Measures the heading and every cell of each column and adds the margin, so a widest text of 80
// pixels gives a column of 96. It has to run after the rows are in.
void autoParamMidiMap::fitColumns() {
    if (!m_pList) return;
    for (int c = 0; c < m_pList->GetColumnCount(); ++c) {
        wxListItem heading;
        heading.SetMask(wxLIST_MASK_TEXT);
        m_pList->GetColumn(c, heading);
        int widest = m_pList->GetTextExtent(heading.GetText()).x;
        for (long row = 0; row < m_pList->GetItemCount(); ++row)
            widest = std::max(widest, m_pList->GetTextExtent(m_pList->GetItemText(row, c)).x);
        // The mapping column also holds the longest event text to come.
        if (c == mappingColumn())
            widest = std::max(widest, m_pList->GetTextExtent(wxString::FromUTF8(formatMidiEvent(255, 127))).x);
        m_pList->SetColumnWidth(c, widest + kColumnMargin);
    }
}

std::string autoParamMidiMap::getHelpText() const {
    return m_pHelp ? m_pHelp->GetLabel().utf8_string() : std::string();
}

bool autoParamMidiMap::isWaiting() {
    Locker lock(m_pEngine);
    return bWaiting;
}

std::string autoParamMidiMap::getStatusText() const {
    return m_pStatus ? m_pStatus->GetLabel().utf8_string() : std::string();
}

std::string autoParamMidiMap::getCell(long row, int column) const {
    if (!m_pList || row < 0 || row >= m_pList->GetItemCount() || column < 0 || column >= m_pList->GetColumnCount())
        return {};
    return m_pList->GetItemText(row, column).utf8_string();
}

void autoParamMidiMap::OnListItemSelected(wxListEvent& event) { selectRow(static_cast<int32_t>(event.GetIndex())); }

// Starts the wait, or moves it when another row is picked while one is already running.
void autoParamMidiMap::selectRow(int32_t row) {
    {
        // Row and flags change together under the lock, so the MIDI thread cannot see a wait with
        // a stale state. Clearing bApplyPending drops an event learned for the previous row but
        // not yet applied, which would otherwise land on the new one.
        Locker lock(m_pEngine);
        m_selectedRow = row;
        bWaiting = true;
        bApplyPending = false;
    }
    if (m_pCancel) m_pCancel->Enable(true);
    if (m_pClear) m_pClear->Enable(true);
    if (m_pStatus) m_pStatus->SetLabel(tr(kWaiting));
    // The timer starts with the first wait and, in whole-map mode, keeps running between waits; a
    // tick with nothing pending does nothing.
    if (!m_timer.IsRunning()) m_timer.Start(kPollMs);
}

// Returns true when the message was taken as the learned event and false when nobody was waiting.
// The third byte plays no part in a binding.
bool autoParamMidiMap::learnMidiEvent(uint8_t status, uint8_t data1, uint8_t) {
    // Under the engine lock, on the thread that delivers MIDI.
    if (!bWaiting) return false;
    // Ending the wait at once means that only the first message counts, even if more arrive before
    // the GUI thread applies it.
    bWaiting = false;
    m_learnedStatus = status;
    m_learnedData1 = data1;
    bApplyPending = true;
    // The audio thread allocates nothing: the timer picks the event up.
    if (!korIsAudioThread()) {
        // QueueEvent may be called from another thread and takes ownership of the event, so it
        // must be a heap object and is not deleted here.
        auto* event = new wxCommandEvent(wxEVT_BUTTON, XRCID("APPLY_MIDI_MAP"));
        event->SetEventObject(this);
        GetEventHandler()->QueueEvent(event);
    }
    return true;
}

void autoParamMidiMap::OnTimer(wxTimerEvent&) {
    bool pending = false;
    {
        Locker lock(m_pEngine);
        pending = bApplyPending;
    }
    // Called after the lock scope has ended; applyLearned takes the lock itself and tests the flag
    // again.
    if (pending) applyLearned();
}

void autoParamMidiMap::OnApplyMidiMap(wxCommandEvent&) { applyLearned(); }

// Takes the pending event, finds the target, has the engine store the binding and then updates the
// row or closes the dialog. The timer, the posted event and Clear all come through here.
void autoParamMidiMap::applyLearned() {
    int32_t status, data1;
    {
        Locker lock(m_pEngine);
        if (!bApplyPending) return;  // taken already (the timer or the event)
        // Flag and bytes are taken in one locked step, so whichever of timer and posted event
        // comes second finds nothing to do.
        bApplyPending = false;
        status = m_learnedStatus;
        data1 = m_learnedData1;
    }
    if (!m_pEngine) return;
    int32_t module = m_targetModule, parameter = m_targetParameter;
    if (isWholeMapMode()) {
        Locker lock(m_pEngine);
        korParamMap* map = m_pEngine->getParamMap();
        // The engine's current map is used here, not the copy the list was built from, so the row
        // is checked against its present size. A missing map or a row out of range ends the
        // learning without a binding.
        if (!map || m_selectedRow < 0 || static_cast<size_t>(m_selectedRow) >= map->size()) {
            resetLearnState();
            return;
        }
        module = (*map)[static_cast<size_t>(m_selectedRow)].moduleIndex;
        parameter = (*map)[static_cast<size_t>(m_selectedRow)].controlId;
    }
    // After Clear, status and data are both -1, so the same call serves to remove a binding.
    m_pEngine->makeParameterMappable(module, parameter, status, data1);
    KOR_LOG(KOR_LOG_STATUS, "MIDI map: module %d, parameter %d bound to %d %d", module, parameter, status, data1);
    if (isWholeMapMode()) {
        // The cell is written before resetLearnState, which sets m_selectedRow to -1.
        if (m_pList && m_selectedRow < m_pList->GetItemCount())
            m_pList->SetItem(m_selectedRow, mappingColumn(), wxString::FromUTF8(formatMidiEvent(status, data1)));
        resetLearnState();
        return;
    }
    // A single parameter needs one event only, so polling ends before the dialog closes.
    m_timer.Stop();
    bFinished = true;
    // EndModal is valid only while the dialog runs modally; shown otherwise, it just records the
    // same return code 1.
    if (IsModal())
        EndModal(1);
    else
        SetReturnCode(1);
}

void autoParamMidiMap::OnClear(wxCommandEvent&) {
    {
        Locker lock(m_pEngine);
        // Clearing poses as a learned event with -1 for both values, which no received byte can
        // equal as they range from 0 to 255. It is applied directly, since this handler already
        // runs on the GUI thread.
        m_learnedStatus = -1;
        m_learnedData1 = -1;
        bWaiting = false;
        bApplyPending = true;
    }
    applyLearned();
}

// Ends the wait and forgets the row, without touching the engine's map. It serves populateList,
// Cancel and the end of a whole-map binding; the null tests cover the single-parameter mode, where
// the buttons are gone.
void autoParamMidiMap::resetLearnState() {
    {
        Locker lock(m_pEngine);
        bWaiting = false;
        m_selectedRow = -1;
    }
    if (m_pCancel) m_pCancel->Enable(false);
    if (m_pClear) m_pClear->Enable(false);
    if (m_pStatus) m_pStatus->SetLabel(wxString::FromUTF8(kIdle));
}
