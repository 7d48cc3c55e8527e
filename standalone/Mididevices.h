// The MIDI devices dialog: the PortMidi input, written straight into the
// caller's variable.
#pragma once
#include <cstdint>

#include <wx/choice.h>
#include <wx/dialog.h>

class Mididevices : public wxDialog {
public:
    Mididevices() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void setValue(int32_t* inputDevice);

private:
    void CreateControls();
    void OnInputDevice(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);

    int32_t* m_pInputDevice = nullptr;
    wxChoice* m_pList = nullptr;

    wxDECLARE_EVENT_TABLE();
};
