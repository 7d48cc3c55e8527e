// The audio and MIDI device dialogs on a real display, filled from
// PortAudio and PortMidi. The machine need not have a sound card: a JACK
// dummy server of the test's own (the stand-in the host tests use) gives
// PortAudio a device with two inputs and two outputs.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <portaudio.h>
#include <portmidi.h>

#include <cstdlib>
#include <string>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>

#include "standalone/Audiodevices.h"
#include "standalone/Mididevices.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"

namespace {

// A JACK dummy server under a name of its own, for the whole test program.
class korOwnJackServer {
public:
    // Gives true only once jack_wait has reached the new server. A machine without jackd, a failed
    // fork or ten seconds without an answer all give false.
    bool start() {
        if (std::system("command -v jackd >/dev/null 2>&1") != 0) return false;
        // The process id keeps two runs at the same time from sharing a server: process 1234 gets
        // "kestrune_dialogs_1234". It is read before the fork, so parent and child agree on the
        // name.
        m_name = "kestrune_dialogs_" + std::to_string(getpid());
        // Set before the fork and before PortAudio starts, so that JACK clients opened later in
        // this process look for this server by name and do not launch another one.
        setenv("JACK_DEFAULT_SERVER", m_name.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);
        m_pid = fork();
        // The child silences both its output streams and then becomes jackd. execlp returns only
        // when it fails; _exit then leaves without running the exit handlers or flushing the
        // buffers copied from the test program.
        if (m_pid == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, 1);
                dup2(devnull, 2);
            }
            // The rate given here is the one the tests below expect the dialog to show and write
            // back: 48000.
            execlp("jackd", "jackd", "-n", m_name.c_str(), "--no-realtime", "-d", "dummy", "-r", "48000", "-p",
                   "256", static_cast<char*>(nullptr));
            _exit(127);
        }
        // m_pid stays negative here, so the destructor has nothing to stop.
        if (m_pid < 0) return false;
        // jack_wait blocks until the server answers. The outer timeout ends it with a non-zero
        // status, so a server that never comes up turns into false rather than a hang.
        const std::string wait = "timeout 10 jack_wait -s " + m_name + " -w >/dev/null 2>&1";
        return std::system(wait.c_str()) == 0;
    }
    // Stops the server even when start() gave up waiting for it. The waitpid reaps the child, so
    // the server is gone when the destructor returns and no zombie is left.
    ~korOwnJackServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }

private:
    std::string m_name;
    // The test for > 0 in the destructor matters: kill() with -1 would signal every process this
    // user may signal.
    pid_t m_pid = -1;
};

korOwnJackServer* g_jack = nullptr;
bool g_jackRunning = false;

// Opens PortAudio afresh for each test, while one JACK server is shared by the whole suite through
// the two globals above.
class AudioDevicesDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Kept even when start() fails, so that TearDownTestSuite can still end a server that was
        // forked but did not answer in time.
        g_jack = new korOwnJackServer;
        g_jackRunning = g_jack->start();
    }
    static void TearDownTestSuite() {
        delete g_jack;
        g_jack = nullptr;
    }
    void SetUp() override {
        // Without a server the tests are skipped on an ordinary machine. With KESTRUNE_CI set the
        // skip is passed over and the assertion below fails instead, so a broken setup there does
        // not go unnoticed.
        if (!g_jackRunning && !std::getenv("KESTRUNE_CI")) GTEST_SKIP() << "no JACK server could be started";
        ASSERT_TRUE(g_jackRunning) << "no JACK dummy server";
        // PortAudio collects its devices while it initialises, so the server has to be running by
        // now to be listed.
        ASSERT_EQ(Pa_Initialize(), paNoError);
    }
    // GoogleTest calls this after a skipped SetUp too; Pa_Terminate then merely returns an error
    // code. The short run of the event loop handles what the closed dialog left pending before
    // PortAudio goes.
    void TearDown() override {
        korGuiRunFor(50);
        Pa_Terminate();
    }
    // Gives null when the id is missing or belongs to another kind of control.
    wxChoice* choice(wxDialog& d, int id) { return dynamic_cast<wxChoice*>(d.FindWindow(id)); }
};

TEST_F(AudioDevicesDialog, AnUnavailableTechnologyLeavesTheChoiceAlone) {
    int32_t tech = 3;  // ASIO: not on this system
    // Values the dialog must hand back unchanged. It works on pointers to these variables, so any
    // unwanted write shows up in the checks below.
    int32_t in = korMakeDeviceCode(2, 1), out = 5, rate = 22050, multiplier = 4;
    Audiodevices dialog;
    ASSERT_TRUE(dialog.Create(nullptr, 10000, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    dialog.setValues(&tech, &in, &out, &rate, &multiplier, "The number of available devices has changed.");
    wxChoice* technologies = choice(dialog, 10001);
    ASSERT_NE(technologies, nullptr);
    EXPECT_EQ(technologies->GetSelection(), wxNOT_FOUND);
    // An empty list passes as well: what is offered depends on how PortAudio was built, but no
    // other name may appear.
    for (unsigned i = 0; i < technologies->GetCount(); ++i) {
        const wxString name = technologies->GetString(i);
        EXPECT_TRUE(name == "ALSA" || name == "JACK") << name;
    }
    EXPECT_EQ(choice(dialog, 10002)->GetCount(), 0u);
    EXPECT_EQ(choice(dialog, 10003)->GetCount(), 0u);
    EXPECT_EQ(in, korMakeDeviceCode(2, 1));
    EXPECT_EQ(out, 5);
    // The stored 22050 matches none of the five rates offered, so nothing is selected and the
    // variable keeps its value.
    EXPECT_EQ(choice(dialog, 10007)->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(choice(dialog, 10007)->GetCount(), 5u);
    EXPECT_EQ(rate, 22050);
    EXPECT_FALSE(dialog.FindWindow(10005)->IsEnabled()) << "the control panel is for ASIO drivers only";
    wxString heading = dynamic_cast<wxStaticText*>(dialog.FindWindow(10006))->GetLabel();
    // The label may be broken into several lines to fit the dialog, so the breaks become spaces
    // again before the comparison.
    heading.Replace("\n", " ");
    EXPECT_EQ(heading, "The number of available devices has changed.");
    EXPECT_EQ(multiplier, 4);
}

TEST_F(AudioDevicesDialog, JACKListsTheServersDevicesAndWritesTheChoices) {
    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    ASSERT_GE(api, 0) << "PortAudio here has JACK";
    const auto devices = Audiodevices::gatherDevices();
    int32_t system = -1;
    // The position in the gathered list matters, not just the match: it is the number that goes
    // into the device code checked further down.
    for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i].hostApiIndex == api && devices[i].name == "system") system = static_cast<int32_t>(i);
    ASSERT_GE(system, 0) << "the server's own ports";
    EXPECT_EQ(devices[static_cast<size_t>(system)].maxInputChannels, 2);
    EXPECT_EQ(devices[static_cast<size_t>(system)].maxOutputChannels, 2);

    // A stored choice that is not among the entries falls back to the first.
    int32_t tech = KOR_TECH_JACK;
    // No entry carries device 900, and -1 stands in for an output, so both variables must be
    // overwritten with the first entry of their list.
    int32_t in = korMakeDeviceCode(900, 0), out = -1, rate = 48000, multiplier = 4;
    Audiodevices dialog;
    ASSERT_TRUE(dialog.Create(nullptr, 10000, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    dialog.setValues(&tech, &in, &out, &rate, &multiplier, "");
    wxChoice* technologies = choice(dialog, 10001);
    EXPECT_EQ(technologies->GetStringSelection(), "JACK");
    wxChoice* inputs = choice(dialog, 10002);
    wxChoice* outputs = choice(dialog, 10003);
    ASSERT_GE(inputs->GetCount(), 1u);
    ASSERT_GE(outputs->GetCount(), 1u);
    const int systemEntry = inputs->FindString("system", true);
    ASSERT_NE(systemEntry, wxNOT_FOUND);
    EXPECT_NE(outputs->FindString("system", true), wxNOT_FOUND);
    EXPECT_EQ(inputs->GetSelection(), 0);
    EXPECT_EQ(in, korBuildDeviceList(devices, api, KOR_TECH_JACK, true, -1, -1).entries[0].value);
    // The output list is built with the input just written to in, so this check relies on the
    // input having been settled first.
    EXPECT_EQ(out, korBuildDeviceList(devices, api, KOR_TECH_JACK, false, -1, in).entries[0].value);
    EXPECT_EQ(dynamic_cast<wxStaticText*>(dialog.FindWindow(10006))->GetLabel(), "");

    // Choosing "system" as a user would writes its device code at once.
    auto pick = [](wxChoice* list, int entry) {
        // SetSelection changes the control without sending an event. The lambda therefore builds
        // the wxEVT_CHOICE itself and gives it to the control's handler, as a real click would, so
        // the dialog's own handler runs.
        list->SetSelection(entry);
        wxCommandEvent picked(wxEVT_CHOICE, list->GetId());
        picked.SetInt(entry);
        picked.SetEventObject(list);
        list->GetEventHandler()->ProcessEvent(picked);
    };
    pick(inputs, systemEntry);
    EXPECT_EQ(in, korMakeDeviceCode(system, 0));
    pick(outputs, outputs->FindString("system", true));
    EXPECT_EQ(out, korMakeDeviceCode(system, 0));

    wxChoice* rates = choice(dialog, 10007);
    // Entry 2 is 48000 Hz; entry 4, picked below, is 96000 Hz.
    EXPECT_EQ(rates->GetSelection(), 2);
    EXPECT_FALSE(rates->IsEnabled()) << "the server sets the rate";

    // ALSA: its lists are what PortAudio's ALSA has (none on a machine
    // without a sound card); choosing it moves both lists there, and the
    // rate is the player's to choose again.
    pick(technologies, technologies->FindString("ALSA", true));
    EXPECT_EQ(tech, KOR_TECH_ALSA);
    EXPECT_TRUE(rates->IsEnabled());
    // Stores a rate other than the server's, so that the return to JACK below has something to
    // overwrite.
    pick(rates, 4);
    EXPECT_EQ(rate, 96000);
    const PaHostApiIndex alsa = Pa_HostApiTypeIdToHostApiIndex(paALSA);
    EXPECT_EQ(inputs->GetCount(), korBuildDeviceList(devices, alsa, KOR_TECH_ALSA, true, -1, -1).entries.size());
    EXPECT_EQ(inputs->FindString("system", true), wxNOT_FOUND);
    pick(technologies, technologies->FindString("JACK", true));
    EXPECT_NE(inputs->FindString("system", true), wxNOT_FOUND);
    EXPECT_EQ(rate, 48000) << "back on JACK, the server's rate";

    dialog.Show();
    // The event loop has to run for the window to be mapped and painted before the picture is
    // taken.
    korGuiRunFor(300);
    korGuiScreenshot(korGuiArtifactPath("audio_devices_dialog.png"));
    dialog.Hide();
}

// On JACK the stream runs at the server's rate (this server's is 48000),
// whatever rate was stored: the dialog shows that rate and writes it.
TEST_F(AudioDevicesDialog, OnJACKTheRateIsTheServers) {
    // Three of the stored rates differ from the server's and must be replaced; the last one
    // already equals it and must survive.
    for (const int32_t stored : {44100, 96000, 22050, 48000}) {
        SCOPED_TRACE(stored);
        int32_t tech = KOR_TECH_JACK;
        int32_t in = -1, out = -1, rate = stored, multiplier = 4;
        Audiodevices dialog;
        ASSERT_TRUE(dialog.Create(nullptr, 10000, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
        dialog.setValues(&tech, &in, &out, &rate, &multiplier, "");
        wxChoice* rates = choice(dialog, 10007);
        EXPECT_EQ(rates->GetStringSelection(), "48000 Hz") << "the rate in Hz, never \"48.000\"";
        EXPECT_EQ(rate, 48000);
        EXPECT_FALSE(rates->IsEnabled());
        if (stored == 44100) {
            dialog.Show();
            korGuiRunFor(300);
            EXPECT_TRUE(korScreenshotWindow(&dialog, korGuiArtifactPath("audio_devices_dialog_jack_rate.png")));
            dialog.Hide();
        }
    }
}

// Each device dialog ends by its own Done button and by Escape.
TEST_F(AudioDevicesDialog, BothDialogsCloseByDoneAndByEscape) {
    int32_t tech = KOR_TECH_JACK, in = -1, out = -1, rate = 48000, multiplier = 4, midi = -1;
    Audiodevices audio;
    ASSERT_TRUE(audio.Create(nullptr, 10000, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                             wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    audio.setValues(&tech, &in, &out, &rate, &multiplier, "");
    Mididevices midiDialog;
    ASSERT_TRUE(midiDialog.Create(nullptr, 10001, "MIDI devices", wxDefaultPosition, wxSize(300, -1),
                                  wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    midiDialog.setValue(&midi);
    // The casts give both pointers one type, which the braced list needs to be deduced.
    for (wxDialog* dialog : {static_cast<wxDialog*>(&audio), static_cast<wxDialog*>(&midiDialog)}) {
        // Each dialog is run twice, so the Done pass also shows that a dialog closed by Escape can
        // be opened again.
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(dialog->GetTitle().utf8_string()) + (escape ? " / Escape" : " / Done"));
            const korModalEnding end = korEndModalBy(*dialog, escape, 10004);  // Done
            EXPECT_TRUE(end.clicked) << "a Done button of its own";
            EXPECT_TRUE(end.ended) << "still open";
        }
    }
    // The fixture ends PortAudio but not PortMidi, so the test does that itself.
    Pm_Terminate();
}

// A plain TEST without the fixture: it needs neither the JACK server nor PortAudio.
TEST(MidiDevicesDialog, OffersOnlyInputsAndKeepsAnUnknownChoice) {
    int32_t device = 42;
    Mididevices dialog;
    ASSERT_TRUE(dialog.Create(nullptr, 10000, "MIDI devices", wxDefaultPosition, wxSize(300, -1),
                              wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX));
    dialog.setValue(&device);
    wxChoice* list = dynamic_cast<wxChoice*>(dialog.FindWindow(10002));
    ASSERT_NE(list, nullptr);
    unsigned inputs = 0;
    // PortMidi numbers inputs and outputs in one range, so the expected count has to be filtered:
    // two inputs and one output make three ids but two entries.
    for (int id = 0; id < Pm_CountDevices(); ++id) {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
        if (info && info->input) ++inputs;
    }
    EXPECT_EQ(list->GetCount(), inputs);  // none without a MIDI system
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    // A stored number without an entry is kept, unlike the JACK lists above, which fall back to
    // their first entry.
    EXPECT_EQ(device, 42);
    Pm_Terminate();
}

}  // namespace
