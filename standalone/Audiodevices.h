// The audio devices dialog: driver technology, input and output device and
// sample rate, written straight into the caller's variables.
#pragma once
#include <cstdint>
#include <vector>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/stattext.h>

#include "standalone/korLiveAudio.h"

class Audiodevices : public wxDialog {
public:
    Audiodevices() = default;
    bool Create(wxWindow* parent, wxWindowID id, const wxString& caption, const wxPoint& pos, const wxSize& size,
                long style);
    void setValues(int32_t* technology, int32_t* inputDevice, int32_t* outputDevice, int32_t* sampleRate,
                   int32_t* bufferMultiplier, const wxString& notice);

    // The devices PortAudio lists, by device index.
    static std::vector<korAudioDeviceFacts> gatherDevices();
    // Technologies offered on this system (type ids PortAudio has).
    static std::vector<int32_t> offeredTechnologies();

private:
    void CreateControls();
    void refreshLists();
    void fillDeviceList(bool forInput);
    void fillSampleRates();
    void OnTechnology(wxCommandEvent& event);
    void OnInputDevice(wxCommandEvent& event);
    void OnOutputDevice(wxCommandEvent& event);
    void OnSampleRate(wxCommandEvent& event);
    void OnControlPanel(wxCommandEvent& event);
    void OnDone(wxCommandEvent& event);
    static int32_t entryValue(wxChoice* choice, int index);

    int32_t* m_pTechnology = nullptr;
    int32_t* m_pInputDevice = nullptr;
    int32_t* m_pOutputDevice = nullptr;
    int32_t* m_pSampleRate = nullptr;
    int32_t* m_pBufferMultiplier = nullptr;
    wxStaticText* m_pHeading = nullptr;
    wxChoice* m_pTechnologyList = nullptr;
    wxChoice* m_pInputList = nullptr;
    wxChoice* m_pOutputList = nullptr;
    wxChoice* m_pRateList = nullptr;
    wxButton* m_pControlPanel = nullptr;

    wxDECLARE_EVENT_TABLE();
};
