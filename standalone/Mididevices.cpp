/*
 * Lets the user pick a PortMidi input and writes its id into the caller's variable as soon as it
 * is chosen. Create must succeed before setValue is called, because setValue fills the list that
 * CreateControls makes. The caller's pointer is kept, so the variable must outlive the dialog's
 * use.
 */
#include "standalone/Mididevices.h"

#include <portmidi.h>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "primitives/korGuiBridgeWx/korDialogKeys.h"

namespace {
enum { ID_DEVICE = 10002, ID_DONE = 10004 };
}

wxBEGIN_EVENT_TABLE(Mididevices, wxDialog)
    EVT_CHOICE(ID_DEVICE, Mididevices::OnInputDevice)
    EVT_BUTTON(ID_DONE, Mididevices::OnDone)
wxEND_EVENT_TABLE()

bool Mididevices::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                         const wxSize& size, long style) {
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, pos, size, style)) return false;
    CreateControls();
    if (GetSizer()) {
        GetSizer()->Fit(this);
        GetSizer()->SetSizeHints(this);
    }
    Centre();
    return true;
}

void Mididevices::CreateControls() {
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    column->Add(new wxStaticText(this, wxID_ANY, "Input device"), 0, wxALL, 5);
    m_pList = new wxChoice(this, ID_DEVICE);
    column->Add(m_pList, 0, wxEXPAND | wxALL, 5);
    column->Add(new wxButton(this, ID_DONE, "Done"), 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    korCloseOnEscape(this);
}

// A null pointer still fills the list but selects nothing and stores nothing. An id that matches
// no input leaves the list unselected and the variable as it was.
void Mididevices::setValue(int32_t* inputDevice) {
    m_pInputDevice = inputDevice;
    m_pList->Clear();
    const int32_t count = Pm_CountDevices();
    for (int32_t id = 0; id < count; ++id) {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
        if (!info || !info->input) continue;
        // Outputs are skipped, so list positions and device ids differ; each entry carries its id
        // as client data. If device 0 is an output and 1 an input, entry 0 holds id 1.
        const int index = m_pList->Append(wxString::FromUTF8(info->name ? info->name : ""),
                                          reinterpret_cast<void*>(static_cast<intptr_t>(id)));
        if (m_pInputDevice && id == *m_pInputDevice) m_pList->SetSelection(index);
    }
}

void Mididevices::OnInputDevice(wxCommandEvent& event) {
    const int i = event.GetSelection();
    if (m_pInputDevice && i >= 0 && i < static_cast<int>(m_pList->GetCount()))
        *m_pInputDevice = static_cast<int32_t>(reinterpret_cast<intptr_t>(m_pList->GetClientData(i)));
}

void Mididevices::OnDone(wxCommandEvent&) { EndModal(0); }
