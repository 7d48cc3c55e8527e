// The audio and MIDI device dialogs on a real display, filled from the
// PortAudio and PortMidi of this machine.
#include <gtest/gtest.h>

#include <portaudio.h>
#include <portmidi.h>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "standalone/Audiodevices.h"
#include "standalone/Mididevices.h"
#include "standalone/gui/korGuiTest.h"

namespace {

class AudioDevicesDialog : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(Pa_Initialize(), paNoError); }
    void TearDown() override {
        korGuiRunFor(50);
        Pa_Terminate();
    }
    wxChoice* choice(wxDialog& d, int id) { return dynamic_cast<wxChoice*>(d.FindWindow(id)); }
};

TEST_F(AudioDevicesDialog, AnUnavailableTechnologyLeavesTheChoiceAlone) {
    int32_t tech = 3;  // ASIO: not on this system
    int32_t in = korMakeDeviceCode(2, 1), out = 5, rate = 22050, multiplier = 4;
    Audiodevices dialog;
    ASSERT_TRUE(dialog.Create(nullptr, 10000, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    dialog.setValues(&tech, &in, &out, &rate, &multiplier, "The number of available devices has changed.");
    wxChoice* technologies = choice(dialog, 10001);
    ASSERT_NE(technologies, nullptr);
    EXPECT_EQ(technologies->GetSelection(), wxNOT_FOUND);
    for (unsigned i = 0; i < technologies->GetCount(); ++i) {
        const wxString name = technologies->GetString(i);
        EXPECT_TRUE(name == "ALSA" || name == "JACK") << name;
    }
    EXPECT_EQ(choice(dialog, 10002)->GetCount(), 0u);
    EXPECT_EQ(choice(dialog, 10003)->GetCount(), 0u);
    EXPECT_EQ(in, korMakeDeviceCode(2, 1));
    EXPECT_EQ(out, 5);
    EXPECT_EQ(choice(dialog, 10007)->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(choice(dialog, 10007)->GetCount(), 5u);
    EXPECT_EQ(rate, 22050);
    EXPECT_FALSE(dialog.FindWindow(10005)->IsEnabled()) << "the control panel is for ASIO drivers only";
    wxString heading = dynamic_cast<wxStaticText*>(dialog.FindWindow(10006))->GetLabel();
    heading.Replace("\n", " ");
    EXPECT_EQ(heading, "The number of available devices has changed.");
    EXPECT_EQ(multiplier, 4);
}

TEST_F(AudioDevicesDialog, ALSAListsItsDevicesAndWritesTheChoices) {
    int32_t tech = KOR_TECH_ALSA;
    int32_t in = -1, out = -1, rate = 48000, multiplier = 4;
    Audiodevices dialog;
    ASSERT_TRUE(dialog.Create(nullptr, 10000, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    dialog.setValues(&tech, &in, &out, &rate, &multiplier, "");
    wxChoice* technologies = choice(dialog, 10001);
    ASSERT_NE(technologies->GetSelection(), wxNOT_FOUND) << "PortAudio here always has ALSA";
    EXPECT_EQ(technologies->GetStringSelection(), "ALSA");

    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    const auto devices = Audiodevices::gatherDevices();
    const korDeviceList inputs = korBuildDeviceList(devices, api, KOR_TECH_ALSA, true, -1, -1);
    const korDeviceList outputs = korBuildDeviceList(devices, api, KOR_TECH_ALSA, false, -1, inputs.chosenValue());
    EXPECT_EQ(choice(dialog, 10002)->GetCount(), inputs.entries.size());
    EXPECT_EQ(choice(dialog, 10003)->GetCount(), outputs.entries.size());
    EXPECT_EQ(in, inputs.chosenValue()) << "the first entry, or 0 for an empty list";
    EXPECT_EQ(out, outputs.chosenValue());
    EXPECT_EQ(dynamic_cast<wxStaticText*>(dialog.FindWindow(10006))->GetLabel(), "");

    wxChoice* rates = choice(dialog, 10007);
    EXPECT_EQ(rates->GetSelection(), 2);
    rates->SetSelection(4);
    wxCommandEvent picked(wxEVT_CHOICE, 10007);
    picked.SetInt(4);
    picked.SetEventObject(rates);
    rates->GetEventHandler()->ProcessEvent(picked);
    EXPECT_EQ(rate, 96000);

    dialog.Show();
    korGuiRunFor(300);
    korGuiScreenshot(korGuiArtifactPath("audio_devices_dialog.png"));
    dialog.Hide();
}

TEST(MidiDevicesDialog, OffersOnlyInputsAndKeepsAnUnknownChoice) {
    int32_t device = 42;
    Mididevices dialog;
    ASSERT_TRUE(dialog.Create(nullptr, 10000, "MIDI devices", wxDefaultPosition, wxSize(300, -1),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    dialog.setValue(&device);
    wxChoice* list = dynamic_cast<wxChoice*>(dialog.FindWindow(10002));
    ASSERT_NE(list, nullptr);
    unsigned inputs = 0;
    for (int id = 0; id < Pm_CountDevices(); ++id) {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
        if (info && info->input) ++inputs;
    }
    EXPECT_EQ(list->GetCount(), inputs);  // none without a MIDI system
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(device, 42);
    Pm_Terminate();
}

}  // namespace
