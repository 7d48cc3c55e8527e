/*
 * Lets the user pick driver technology, devices and sample rate from what PortAudio reports, and
 * writes each choice straight into the caller's variables. setValues stores pointers to them, and
 * later refreshes read and write through these, so the variables must outlive the dialog's use. A
 * new technology refills the device and rate lists, a new input device refills the outputs and
 * rates. PortAudio must already be initialised. Nothing here puts old values back when the dialog
 * is closed.
 */
#include "standalone/Audiodevices.h"

#include <portaudio.h>

#include <wx/sizer.h>

#include "primitives/korGuiBridgeWx/korDialogKeys.h"

#include "primitives/korMessage/korMessage.h"

namespace {
enum {
    ID_TECHNOLOGY = 10001,
    ID_INPUT = 10002,
    ID_OUTPUT = 10003,
    ID_DONE = 10004,
    ID_CONTROL_PANEL = 10005,
    ID_HEADING = 10006,
    ID_RATE = 10007,
};
// What this system's PortAudio offers in place of the Windows technologies.
const int32_t kOffered[] = {KOR_TECH_ALSA, KOR_TECH_JACK};
}  // namespace

wxBEGIN_EVENT_TABLE(Audiodevices, wxDialog)
    EVT_CHOICE(ID_TECHNOLOGY, Audiodevices::OnTechnology)
    EVT_CHOICE(ID_INPUT, Audiodevices::OnInputDevice)
    EVT_CHOICE(ID_OUTPUT, Audiodevices::OnOutputDevice)
    EVT_CHOICE(ID_RATE, Audiodevices::OnSampleRate)
    EVT_BUTTON(ID_CONTROL_PANEL, Audiodevices::OnControlPanel)
    EVT_BUTTON(ID_DONE, Audiodevices::OnDone)
wxEND_EVENT_TABLE()

bool Audiodevices::Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos,
                          const wxSize& size, long style) {
    // Stops command events at the dialog, so that a parent using the same ids does not see them.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    if (!wxDialog::Create(parent, id, caption, pos, size, style)) return false;
    CreateControls();
    if (GetSizer()) GetSizer()->SetSizeHints(this);
    Centre();
    return true;
}

void Audiodevices::CreateControls() {
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    SetSizer(column);
    m_pHeading = new wxStaticText(this, ID_HEADING, "");
    m_pHeading->Wrap(280);
    column->Add(m_pHeading, 0, wxALL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Driver technology"), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_pTechnologyList = new wxChoice(this, ID_TECHNOLOGY);
    column->Add(m_pTechnologyList, 0, wxEXPAND | wxALL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Input device"), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_pInputList = new wxChoice(this, ID_INPUT);
    column->Add(m_pInputList, 0, wxEXPAND | wxALL, 5);
    column->Add(new wxStaticText(this, wxID_ANY, "Output device"), 0, wxLEFT | wxRIGHT | wxTOP, 5);
    m_pOutputList = new wxChoice(this, ID_OUTPUT);
    column->Add(m_pOutputList, 0, wxEXPAND | wxALL, 5);

    wxBoxSizer* rateRow = new wxBoxSizer(wxHORIZONTAL);
    rateRow->Add(new wxStaticText(this, wxID_ANY, "Samplerate"), 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_pRateList = new wxChoice(this, ID_RATE);
    m_pRateList->SetToolTip("Please select one of the standard sample rates.");
    m_pRateList->SetHelpText("Please select one of the standard sample rates.");
    rateRow->Add(m_pRateList, 0, wxALL, 5);
    column->Add(rateRow, 0, wxALIGN_RIGHT | wxALL, 5);

    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    m_pControlPanel = new wxButton(this, ID_CONTROL_PANEL, "Control panel...");
    buttons->Add(m_pControlPanel, 0, wxALL, 5);
    buttons->Add(new wxButton(this, ID_DONE, "Done"), 0, wxALL, 5);
    column->Add(buttons, 0, wxALL, 5);
    korCloseOnEscape(this);
}

std::vector<korAudioDeviceFacts> Audiodevices::gatherDevices() {
    std::vector<korAudioDeviceFacts> devices;
    // PortAudio returns a negative error code when it cannot count devices. Clamped to 0 it gives
    // an empty list, where the cast to size_t would ask for a huge one.
    const int32_t count = std::max<int32_t>(0, Pa_GetDeviceCount());
    devices.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        // The slot stays in place with its default facts. Positions in the vector must equal
        // PortAudio's device indices, so an unreadable device cannot be dropped.
        if (!info) continue;
        korAudioDeviceFacts& d = devices[static_cast<size_t>(i)];
        d.name = info->name ? info->name : "";
        d.hostApiIndex = info->hostApi;
        d.maxInputChannels = info->maxInputChannels;
        d.maxOutputChannels = info->maxOutputChannels;
        // Per-channel names come only from ASIO drivers, which this system has not.
    }
    return devices;
}

// PortAudio answers with a negative code for a host API it was built without, and such a
// technology is left out. The order is that of kOffered.
std::vector<int32_t> Audiodevices::offeredTechnologies() {
    std::vector<int32_t> out;
    for (int32_t type : kOffered)
        if (Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(type)) >= 0) out.push_back(type);
    return out;
}

// The lists keep their number in the client data pointer itself. It points to no memory, so it
// must not be dereferenced or freed. An index outside the list, wxNOT_FOUND included, gives 0.
int32_t Audiodevices::entryValue(wxChoice* choice, int index) {
    if (!choice || index < 0 || index >= static_cast<int>(choice->GetCount())) return 0;
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(choice->GetClientData(index)));
}

// Must follow Create, since it fills the controls. The technology pointer is read here unchecked
// and may not be null; the others are tested where they are used.
void Audiodevices::setValues(int32_t* technology, int32_t* inputDevice, int32_t* outputDevice, int32_t* sampleRate,
                             int32_t* bufferMultiplier, const wxString& notice) {
    m_pTechnology = technology;
    m_pInputDevice = inputDevice;
    m_pOutputDevice = outputDevice;
    m_pSampleRate = sampleRate;
    m_pBufferMultiplier = bufferMultiplier;
    m_pTechnologyList->Clear();
    for (int32_t type : offeredTechnologies())
        m_pTechnologyList->Append(korHostApiName(type), reinterpret_cast<void*>(static_cast<intptr_t>(type)));
    const int found = m_pTechnologyList->FindString(korHostApiName(*m_pTechnology), true);
    // A stored technology that is not offered leaves nothing selected. The device lists then stay
    // empty, and the caller's values for technology and devices are not touched.
    if (found != wxNOT_FOUND) m_pTechnologyList->SetSelection(found);
    m_pHeading->SetLabel(notice);
    // The new label needs its own wrapping, and this has to come before the layout because the
    // number of lines decides the height.
    m_pHeading->Wrap(280);
    Layout();
    if (GetSizer()) GetSizer()->Fit(this);
    refreshLists();
}

// The order matters. The output list is built with the input device's value, which the first call
// may have just changed, and the rates depend on the input list and its device.
void Audiodevices::refreshLists() {
    fillDeviceList(true);
    fillDeviceList(false);
    // Only ASIO drivers have a control panel of their own; where PortAudio
    // has no ASIO the button stays disabled.
    m_pControlPanel->Enable(m_pTechnology && *m_pTechnology == KOR_TECH_ASIO &&
                            Pa_HostApiTypeIdToHostApiIndex(paASIO) >= 0);
    fillSampleRates();
    // New entries can change the width the lists need, so the dialog is fitted once all are
    // filled.
    if (GetSizer()) GetSizer()->Fit(this);
}

void Audiodevices::fillDeviceList(bool forInput) {
    wxChoice* list = forInput ? m_pInputList : m_pOutputList;
    int32_t* value = forInput ? m_pInputDevice : m_pOutputDevice;
    list->Clear();
    const int selection = m_pTechnologyList->GetSelection();
    if (selection == wxNOT_FOUND || !value) return;
    // The list holds PortAudio's fixed type ids, while devices name their host API by its index on
    // this system, hence the translation.
    const int32_t type = entryValue(m_pTechnologyList, selection);
    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(type));
    // The current value goes in as the wanted device. The input device goes along for both lists,
    // or -1 when the caller gave none.
    const korDeviceList entries = korBuildDeviceList(gatherDevices(), api, *m_pTechnology, forInput, *value,
                                                     m_pInputDevice ? *m_pInputDevice : -1);
    for (const korDeviceEntry& e : entries.entries)
        list->Append(wxString::FromUTF8(e.text.c_str()), reinterpret_cast<void*>(static_cast<intptr_t>(e.value)));
    // A negative selection leaves the list without a chosen entry. The caller's value is replaced
    // by chosenValue in either case.
    if (entries.selected >= 0) list->SetSelection(entries.selected);
    *value = entries.chosenValue();
}

void Audiodevices::fillSampleRates() {
    m_pRateList->Clear();
    for (const korRateEntry& r : korStandardRates)
        m_pRateList->Append(r.text, reinterpret_cast<void*>(static_cast<intptr_t>(r.hz)));
    // A JACK stream runs at its server's rate, whatever is stored: the list
    // shows that rate and offers no other.
    int32_t serverRate = 0;
    // An empty input list means there is no device to ask, so the server's rate stays 0 and the
    // standard rates remain open to choice.
    if (m_pTechnology && *m_pTechnology == KOR_TECH_JACK && m_pInputDevice && m_pInputList->GetCount() > 0) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(korDeviceIndexOf(*m_pInputDevice));
        // Adding 0.5 rounds to the nearest whole rate: 44099.9 becomes 44100, where the bare cast
        // would give 44099.
        if (info && info->defaultSampleRate > 0) serverRate = static_cast<int32_t>(info->defaultSampleRate + 0.5);
    }
    if (serverRate > 0 && m_pSampleRate) {
        *m_pSampleRate = serverRate;
        // A server rate outside the standard ones gets an entry of its own, so that the loop at
        // the end finds something to select.
        if (korRateIndex(serverRate) < 0)
            m_pRateList->Append(wxString::Format("%d Hz", serverRate),
                                reinterpret_cast<void*>(static_cast<intptr_t>(serverRate)));
    }
    // Set on each fill, so the list opens again after a change from JACK to another technology.
    m_pRateList->Enable(serverRate == 0);
    m_pRateList->SetToolTip(serverRate > 0 ? wxString::Format("The JACK server runs at %d Hz.", serverRate)
                                           : wxString("Please select one of the standard sample rates."));
    // A stored rate that matches no entry leaves the list without a selection and keeps its value.
    for (unsigned i = 0; m_pSampleRate && i < m_pRateList->GetCount(); ++i)
        if (entryValue(m_pRateList, static_cast<int>(i)) == *m_pSampleRate) m_pRateList->SetSelection(static_cast<int>(i));
}

void Audiodevices::OnTechnology(wxCommandEvent& event) {
    if (m_pTechnology) *m_pTechnology = entryValue(m_pTechnologyList, event.GetSelection());
    refreshLists();
}

void Audiodevices::OnInputDevice(wxCommandEvent& event) {
    if (m_pInputDevice) *m_pInputDevice = entryValue(m_pInputList, event.GetSelection());
    // The output list is built with the input device's value, so it has to be made anew, and that
    // may change the caller's output device too.
    fillDeviceList(false);
    fillSampleRates();
}

// Neither the inputs nor the rates are derived from the output device, so nothing is refilled.
void Audiodevices::OnOutputDevice(wxCommandEvent& event) {
    if (m_pOutputDevice) *m_pOutputDevice = entryValue(m_pOutputList, event.GetSelection());
}

void Audiodevices::OnSampleRate(wxCommandEvent& event) {
    if (m_pSampleRate) *m_pSampleRate = entryValue(m_pRateList, event.GetSelection());
}

void Audiodevices::OnControlPanel(wxCommandEvent&) {
    // Repeats the technology test that enables the button, so an event arriving in another state
    // shows no message.
    if (!m_pTechnology || *m_pTechnology != KOR_TECH_ASIO) return;
    korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s", "The driver's control panel is not available on this system.");
}

// Nothing is left to store, as the handlers have already written the choices. EndModal requires
// that the dialog was opened with ShowModal, which then returns 0.
void Audiodevices::OnDone(wxCommandEvent&) { EndModal(0); }
