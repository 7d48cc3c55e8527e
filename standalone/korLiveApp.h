// The standalone host: the application object, the main window and the
// editor's host panel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include <portaudio.h>
#include <portmidi.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include "primitives/korPref/korPref.h"
#include "standalone/korEditorHolder.h"
#include "standalone/korFormatWrapperLive.h"
#include "standalone/korLiveAudio.h"
#include "standalone/korLiveJack.h"

// Switches for unattended runs (automatic tests): boxes are answered at
// once, the device dialogs close themselves, the window closes after a run
// time and a few facts of the run are written to a file at exit.
struct korLiveRunOptions {
    bool unattended = false;
    int32_t runMs = -1;       // after the run is ready (below); -1: until closed
    std::string statsPath;    // empty: no file
    std::string readyPath;    // created once the stream runs and the splash is gone
    bool reopenDevices = false;  // once ready, choose "Audio devices" as a user would
    std::string command;         // once ready, this menu entry (a resource name) is chosen
    int32_t commandDelayMs = 0;  // ... this long after the run is ready; < 0: only on SIGUSR1
    // Once ready, what the player does in the chain header, in order, comma
    // separated: "program:N" picks the program list's item N, "escape"
    // leaves an open dialog, "wait" does nothing for one beat (200 ms), a
    // resource name presses that header button.
    std::string headerActions;
    // Once ready and midiProgramDelayMs later, a MIDI Program Change every
    // midiProgramMs (programs 0 to 30 in turn), midiProgramCount of them,
    // handed to the engine as the MIDI input hands a message (0: none);
    // the run then ends 3 s after the last one.
    int32_t midiProgramMs = 0;
    int32_t midiProgramCount = 0;
    int32_t midiProgramDelayMs = 0;
};

// Facts of one run, for the stats file.
struct korLiveRunFacts {
    int32_t presetResult = -1;  // -1 no state file, 0 rejected, 1 applied
    int32_t presetBytes = 0;
    int32_t savedPresetBytes = -1;
    bool prefsDamaged = false;
    bool presetDamaged = false;
    int32_t audioDialogs = 0;
    int32_t midiDevices = 0;
    bool configChanged = false;
    bool streamStarted = false;
    int32_t streamStarts = 0;
    int32_t technology = 0;
    int32_t inputDevice = -1;
    int32_t outputDevice = -1;
    int32_t sampleRate = 0;
    int64_t callbacks = 0;
    int64_t engineBlocks = 0;
    int64_t zeroedBlocks = 0;
    int32_t framesPerCallback = 0;
    int64_t firstNs = 0;
    int64_t lastNs = 0;
    int32_t engineChunk = 0;
    int32_t programBank = -1;   // the engine's bank and program at exit
    int32_t programId = -1;
    int32_t chainModules = 0;
    bool streamDied = false;
    bool exitBySignal = false;
    // What the chain header shows once ready, and after the header actions.
    std::string headerBankReady, headerProgramReady, headerBankLast, headerProgramLast;
    // The run's MIDI Program Changes: how many were sent and the last one;
    // at the run's end the chain's modules and the modules whose faces the
    // editor shows, top to bottom (comma separated).
    int32_t midiProgramsSent = 0;
    int32_t midiProgramLast = -1;
    // The engine's audio-thread figures: blocks that found the engine lock
    // held and waited for it, and those silenced because it stayed held.
    int64_t audioLockWaits = 0;
    int64_t shortHoldSkips = 0;
    int32_t engineBits = 0;  // the engine's precision (32 or 64)
    std::string chainNames, editorFaces;
};

class MyApp : public wxApp {
public:
    MyApp();
    ~MyApp() override;
    bool OnInit() override;
    int OnExit() override;

    korFormatWrapperLive m_wrapper;
    korPref m_prefs;
    korLiveRunOptions m_options;
    korLiveRunFacts m_facts;

    // Writes the engine's current program to live_preset.dat and the
    // preferences; true when the program was written.
    bool saveState();
};

extern MyApp* g_pMyApp;

// Shows a dialog modally; in unattended runs it closes itself with 0.
int korLiveShowModal(wxDialog& dialog);

// The JACK client name of the program's stream, and of the client through
// which PortAudio lists the JACK devices (it has no ports).
constexpr const char* KOR_LIVE_JACK_CLIENT = "kestrune_live";
constexpr const char* KOR_LIVE_JACK_LIST_CLIENT = "kestrune_live_devices";

// SIGTERM, SIGINT and SIGHUP ask the program to end as File > Exit does; the
// handler only notes the request, the GUI thread acts on it.
void korLiveInstallExitSignals();
// The signal that asked for the end, or 0.
int korLiveExitSignal();
// In unattended runs SIGUSR1 chooses the run's menu command again; the
// count of those signals so far.
int korLiveCommandSignals();

class mainFrame : public wxFrame {
public:
    explicit mainFrame(const wxString& title);
    ~mainFrame() override;

    bool prepareAudioSubSystem();
    bool unprepareAudioSubSystem();
    bool startAudio();
    bool stopAudio();
    // A stream runs (PortAudio's or the program's own JACK client).
    bool streamOpen() const { return m_pStream != nullptr || m_jack.isOpen(); }
    bool prepareMidiSubSystem();
    bool unprepareMidiSubSystem();
    bool startMidi();
    bool stopMidi();
    void systemCheck();

    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    void OnAudioDevices(wxCommandEvent& event);
    void OnMidiDevices(wxCommandEvent& event);
    void OnMidiMap(wxCommandEvent& event);
    void OnSaveSnapshots(wxCommandEvent& event);
    void OnUserguide(wxCommandEvent& event);
    void OnWebsite(wxCommandEvent& event);
    void OnCustomMenu(wxCommandEvent& event);
    void OnTimerMidiPoll(wxTimerEvent& event);
    void OnTimerStartAudio(wxTimerEvent& event);
    void OnTimerCpuLoad(wxTimerEvent& event);
    void OnTimerRunEnd(wxTimerEvent& event);

    const korAudioStreamSettings& streamSettings() const { return m_streamSettings; }

private:
    void copyRunFacts();
    void reportReady();
    // Unattended runs: the run's command again after SIGUSR1.
    void runSignalledCommand();
    // Notices a stream that stopped by itself and says so once.
    void watchStream();
    // Takes PortAudio down and up again (after the audio server went away),
    // so that the device lists are current; false when it is not available.
    bool restartPortAudio();
    // Acts on an exit request of a signal: ends running dialogs first.
    void handleExitRequest();
    // The device-set digest for the current choice.
    std::string deviceDigest() const;

    bool bMidiPrepared = false;
    bool bAudioPrepared = false;
    PaStream* m_pStream = nullptr;
    // The stream on a JACK server runs through a client of the program's own.
    korLiveJack m_jack;
    bool startJack(const korStreamChannels& channels);
    // Readies the engine for a stream at the settings' rate and channels.
    void prepareEngineForStream();
    int m_commandSignalsSeen = 0;
    int32_t iHostApiType = KOR_TECH_ALSA;
    korAudioStreamSettings m_streamSettings;
    PortMidiStream* m_pMidiIn = nullptr;
    int32_t iMidiDevice = -1;
    wxTimer* m_pMidiTimer = nullptr;
    wxTimer* m_pStartTimer = nullptr;
    wxTimer m_cpuTimer;
    wxString m_notice;
    wxString m_baseTitle;
    wxTimer m_runEndTimer;
    wxTimer m_commandTimer;
    wxTimer m_headerTimer;
    std::vector<std::string> m_headerActions;
    wxTimer m_midiProgramTimer;
    // Unattended runs: what the editor and the chain show now, into the facts.
    void noteEditorFacts();
    int64_t m_loggedZeroedBlocks = 0;
    bool bReadyReported = false;
    bool bNoDeviceReported = false;
    // The running stream stopped by itself; PortAudio must not be waited on.
    bool bStreamDead = false;
    // PortAudio did not come back from a teardown: it is left alone.
    bool bPortAudioStuck = false;
    // The JACK server PortAudio listed the devices of went away.
    bool bPortAudioJackLost = false;
    // The player was told that the audio system cannot start again.
    bool bStuckReported = false;
    int64_t iStreamStartedNs = 0;
    bool bExitRequested = false;

    wxDECLARE_EVENT_TABLE();
};

// The PortAudio callback: hands the block to korStreamBlock with the load.
int korPaStreamCallback(const void* input, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo* timeInfo, PaStreamCallbackFlags statusFlags, void* userData);
bool korPaStopStream(PaStream* stream);
bool korPaCloseStream(PaStream** stream);
