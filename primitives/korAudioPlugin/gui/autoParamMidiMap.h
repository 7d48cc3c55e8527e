// autoParamMidiMap: the MIDI map dialog. It ties one incoming MIDI event (a
// status byte and its first data byte) to a mappable parameter by learning,
// or clears a binding.
//
// Whole-map mode (module and parameter -1): a line saying what to do over a
// list of every entry of the engine's MIDI map, each column as wide as its
// texts; the player selects a row, plays or moves the wanted control, and
// the row shows the learned event. Single-parameter mode (a module index,
// negative for the chain header, and a parameter id): no list; the dialog,
// no larger than its texts, names the parameter it waits for, waits at
// once, stores the first event and closes. Done and Escape close it.
//
// While the dialog is open the engine hands it every MIDI message
// (learnMidiEvent) under the engine lock, on whatever thread delivers MIDI.
// It only stores the two bytes and asks the GUI thread to apply them: a
// posted "APPLY_MIDI_MAP" event from an ordinary thread; from the audio
// thread, which allocates nothing, a flag that the dialog's timer picks up.
// The dialog's own reads and writes of the learn state take the engine lock
// too. Everything else runs on the GUI thread.
#pragma once
#include <cstdint>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "primitives/korAudioPlugin/core/korEditorServices.h"

// How a module's face names the control bound to one of its parameters
// ("" when the face has none): the face engine installs it. The dialog
// names a row by it, else by the standard group's control, else by the
// engine's parameter table, else by the id.
using korControlNamer = std::string (*)(const char* module, int32_t controlId);
void korSetControlNamer(korControlNamer namer);
// The row name by those rules.
std::string korMidiMapParameterName(const std::string& module, int32_t controlId, const std::string& tableName);

class wxButton;
class wxListCtrl;
class wxListEvent;
class wxStaticText;

class autoParamMidiMap : public wxDialog, public Ux_korMidiMapDialog {
public:
    static constexpr int32_t kDialogId = 10000;

    autoParamMidiMap();
    autoParamMidiMap(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position,
                     const wxSize& size, long style = wxDEFAULT_DIALOG_STYLE);
    ~autoParamMidiMap() override;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& position, const wxSize& size,
                long style);

    // The event text of a map entry: "" for no event, a name for the
    // channel-1 note, controller, program and pitch-wheel status bytes,
    // "Status=%d (ByteA=%d)" for any other.
    static std::string formatMidiEvent(int32_t status, int32_t data1);

    // --- Ux_korMidiMapDialog ---
    void populateList(Ux_miscNativeAccess* engine, int32_t moduleIndex, int32_t parameterId) override;
    bool learnMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) override;
    void showModal() override { ShowModal(); }

    // --- state (tests and the engine look) ---
    bool isWholeMapMode() const { return m_targetModule == -1 && m_targetParameter == -1; }
    bool isWaiting();
    int32_t getSelectedRow() const { return m_selectedRow; }
    wxListCtrl* getList() const { return m_pList; }
    std::string getStatusText() const;
    // The line above the list (what to do; in the single-parameter mode,
    // which parameter the dialog waits for).
    std::string getHelpText() const;
    wxButton* getClearButton() const { return m_pClear; }
    wxButton* getCancelButton() const { return m_pCancel; }
    // The text of a list cell ("" outside the list).
    std::string getCell(long row, int column) const;
    // True once the single-parameter mode has applied its event.
    bool hasFinished() const { return bFinished; }

    // --- handlers ---
    void OnListItemSelected(wxListEvent& event);
    void selectRow(int32_t row);
    void OnClear(wxCommandEvent& event);
    void resetLearnState();
    void OnCancelButton(wxCommandEvent&) { resetLearnState(); }
    void OnApplyMidiMap(wxCommandEvent& event);

private:
    void CreateControls();
    // Each column as wide as its widest text.
    void fitColumns();
    void applyLearned();
    void OnTimer(wxTimerEvent& event);
    int mappingColumn() const;
    class Locker;

    Ux_miscNativeAccess* m_pEngine = nullptr;
    int32_t m_learnedStatus = -1;
    int32_t m_learnedData1 = -1;
    bool bWaiting = false;
    int32_t m_selectedRow = -1;
    int32_t m_targetModule = -1;
    int32_t m_targetParameter = -1;
    wxListCtrl* m_pList = nullptr;
    wxStaticText* m_pStatus = nullptr;
    wxStaticText* m_pHelp = nullptr;
    wxButton* m_pClear = nullptr;
    wxButton* m_pCancel = nullptr;
    bool bApplyPending = false;  // a learned event not applied yet
    bool bFourColumns = false;
    bool bFinished = false;
    wxTimer m_timer;

    wxDECLARE_DYNAMIC_CLASS(autoParamMidiMap);
    wxDECLARE_EVENT_TABLE();
};
