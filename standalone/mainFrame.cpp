// The main window: menus, timers, splash, system check, the audio stream
// and the MIDI input.
#include <glib.h>
#include <pa_jack.h>
#include <unistd.h>
#include <porttime.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include <wx/mimetype.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korAudioPlugin/engine/korAboutBox.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/gui/korGenericGUI.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korAudioPlugin/presets/korRSA.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/korSplash/korSplash.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/Audiodevices.h"
#include "standalone/Mididevices.h"
#include "product/gui/chainHeaderList.h"
#include "product/gui/chainHeaderPanel.h"
#include "standalone/korLiveApp.h"

namespace {
// The four timer ids route this window's timers through the event table below. kTimerStartAudio
// fires once, 2.5 s after construction, and brings up audio and then MIDI. kTimerMidiPoll drains
// the MIDI input, and kTimerCpuLoad is the 250 ms heartbeat that watches for exit signals,
// commands and a dead stream. kTimerRunEnd closes the window at the end of an unattended run. The
// other timers of the class have no id here: reportReady binds their handlers as lambdas.
constexpr int kTimerMidiPoll = 100;
constexpr int kTimerStartAudio = 101;
constexpr int kTimerCpuLoad = 103;
constexpr int kTimerRunEnd = 105;
// Shared by the audio and the MIDI device dialogs as their window id.
constexpr int kDialogId = 10000;
constexpr const char* kWebsite = "https://kestrune.org/live";
constexpr const char* kNotice = "(c) Kestrune developers ";

// The position in this array is the number handed to the engine's OnCustomMenu, so the order
// matters. Each name must also have its EVT_MENU line in the event table, or the entry never
// reaches the handler.
const char* kCustomMenuNames[8] = {"IDS_CUSTOM_MENU_0", "IDS_CUSTOM_MENU_1", "IDS_CUSTOM_MENU_2",
                                   "IDS_CUSTOM_MENU_3", "IDS_CUSTOM_MENU_4", "IDS_CUSTOM_MENU_5",
                                   "IDS_CUSTOM_MENU_6", "IDS_CUSTOM_MENU_7"};

// Null until the application object exists and whenever its wrapper has no engine, so callers test
// the result each time.
Ux_miscNativeAccess* currentEngine() { return g_pMyApp ? g_pMyApp->m_wrapper.getCurrentEngine() : nullptr; }

// Walks engine, editor, header with a checked cast at each step, so a missing editor or one of
// another type gives null instead of a wrong pointer. The lookup is made anew at each use; no
// caller keeps the header between calls.
chainHeaderPanel* currentHeader() {
    Ux_miscNativeAccess* engine = currentEngine();
    auto* editor = engine ? dynamic_cast<korGenericGUI*>(engine->getMainGUI()) : nullptr;
    return editor ? dynamic_cast<chainHeaderPanel*>(editor->getChainHeader()) : nullptr;
}

// What the header shows: the selected bank's and program's texts.
void readHeader(std::string& bank, std::string& program) {
    // Both outputs are always assigned: without a header or without the list in question the text
    // becomes empty, and nothing of an earlier reading is left standing.
    chainHeaderPanel* header = currentHeader();
    bank = header && header->getBanks() ? header->getBanks()->getSelectedText() : std::string();
    program = header && header->getPrograms() ? header->getPrograms()->getSelectedText() : std::string();
}

// One thing the player does in the header: picks an item of the program
// list ("program:N"), presses a button, through the header's handlers, or
// leaves an open dialog with Escape ("escape"); or lets one beat of the
// actions' timer pass ("wait").
void runHeaderAction(const std::string& action) {
    // The header is needed for every action, "escape" included: without one the action is dropped
    // silently, before it is logged.
    chainHeaderPanel* header = currentHeader();
    if (!header || action == "wait") return;
    KOR_LOG(KOR_LOG_STATUS, "Header action: %s", action.c_str());
    if (action == "escape") {
        // The player leaves the dialog the last action opened (a name being
        // edited in place) as it was.
        for (wxWindowList::compatibility_iterator n = wxTopLevelWindows.GetFirst(); n; n = n->GetNext())
            if (auto* dialog = dynamic_cast<wxDialog*>(n->GetData()); dialog && dialog->IsModal())
                dialog->EndModal(wxID_CANCEL);
        return;
    }
    // The number starts at offset 8, the length of "program:", and counts list positions from 0.
    // "program:3" takes the fourth item, and a list of three items ignores it because 3 >= 3. The
    // position is turned into the item's id before it is selected.
    if (action.rfind("program:", 0) == 0) {
        korHeaderList* programs = header->getPrograms();
        const int32_t position = std::atoi(action.c_str() + 8);
        if (!programs || position < 0 || position >= programs->getItemCount()) return;
        programs->selectById(programs->getItemId(position));
        // The selection is set first and the combobox event sent afterwards, so the header's
        // handler already finds the new item selected. ProcessEvent is synchronous: the handler
        // has run when this function returns.
        wxCommandEvent picked(wxEVT_COMBOBOX, wxXmlResource::GetXRCID("IDS_DROPDOWN_PROGRAMS"));
        header->GetEventHandler()->ProcessEvent(picked);
        return;
    }
    // Any other action is taken as the resource name of a button. A name that no control uses
    // still gets an id from GetXRCID, but no handler matches it and the press has no effect.
    wxCommandEvent pressed(wxEVT_BUTTON, wxXmlResource::GetXRCID(wxString::FromUTF8(action)));
    header->GetEventHandler()->ProcessEvent(pressed);
}

// The splash is optional in all start-up code: g_pKorSplash is null when no splash is up, and the
// text is then dropped.
void splashAdd(const std::string& text) {
    if (g_pKorSplash) g_pKorSplash->addLine(text);
}
void splashReplace(const std::string& text) {
    if (g_pKorSplash) g_pKorSplash->replaceLastLine(text);
}
std::string tr(const char* text) { return std::string(wxGetTranslation(text).utf8_str().data()); }

// PortTime's clock as PortMidi's time source.
PmTimestamp korPtTime(void*) { return Pt_Time(); }

// The callback stamps, the stream's start time and watchStream all read this clock, so their
// differences are meaningful. A change of the wall clock does not disturb them.
int64_t steadyNs() { return korSteadyNs(); }

// Device settings hold codes, not PortAudio indexes, so korDeviceIndexOf has to translate before
// PortAudio is asked. A negative code means no choice and gives "none"; an index that PortAudio
// does not know gives "unknown".
std::string paDeviceName(int32_t code) {
    if (code < 0) return "none";
    const PaDeviceInfo* info = Pa_GetDeviceInfo(korDeviceIndexOf(code));
    return info && info->name ? info->name : "unknown";
}

// The full name of a program found in $PATH, empty when there is none.
wxString korFindInPath(const char* program) {
    // Splits PATH at the colons and returns the first hit, in PATH order. With "/usr/bin::/bin" it
    // tries /usr/bin, skips the empty entry and tries /bin. An unset PATH counts as one empty
    // entry, so the loop ends at once and the result is empty.
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    while (start <= rest.size()) {
        const size_t end = rest.find(':', start);
        const std::string dir = rest.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0) return wxString::FromUTF8(candidate.c_str());
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return wxString();
}

// PortAudio calls this when the stream becomes inactive, not necessarily on the main thread. It
// therefore only sets an atomic flag, which watchStream reads at its next tick. A new start clears
// the flag first.
void korPaStreamFinished(void* userData) {
    if (auto* s = static_cast<korAudioStreamSettings*>(userData)) s->streamFinished.store(true);
}

// PortAudio lists the JACK devices through a client of its own, under a
// name that leaves KOR_LIVE_JACK_CLIENT to the stream's client.
PaError korPaInitialize() {
    // The name has to be set before Pa_Initialize, since PortAudio opens its JACK client in there.
    // All initialisation goes through this function so that a restart uses the same name.
    PaJack_SetClientName(KOR_LIVE_JACK_LIST_CLIENT);
    return Pa_Initialize();
}

// The translation of a "*msg->..." key (a text with one "%s", or the
// fallback when no catalogue has it) with the argument put in.
std::string trFormat(const char* key, const char* fallback, const char* argument) {
    // wxGetTranslation returns the key itself when no catalogue has it, and that is how the
    // fallback is chosen. Only the first "%s" is replaced, by plain text replacement: with "Audio
    // error: %s" and the argument "100% busy" the result is "Audio error: 100% busy", and the
    // percent sign is not read as a format. A null argument counts as empty.
    const wxString t = wxGetTranslation(key);
    std::string text = t == key ? fallback : std::string(t.utf8_str().data());
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, argument ? argument : "");
    return text;
}
}  // namespace

// Entries with both EVT_MENU and EVT_BUTTON let a button of the same resource name run the menu's
// handler. The same ids are also used from code: reportReady and runSignalledCommand choose
// commands through ProcessCommand.
wxBEGIN_EVENT_TABLE(mainFrame, wxFrame)
    EVT_MENU(XRCID("IDS_CUSTOM_MENU_0"), mainFrame::OnCustomMenu)
    EVT_MENU(XRCID("IDS_CUSTOM_MENU_1"), mainFrame::OnCustomMenu)
    EVT_MENU(XRCID("IDS_CUSTOM_MENU_2"), mainFrame::OnCustomMenu)
    EVT_MENU(XRCID("IDS_CUSTOM_MENU_3"), mainFrame::OnCustomMenu)
    EVT_MENU(XRCID("IDS_CUSTOM_MENU_4"), mainFrame::OnCustomMenu)
    EVT_MENU(XRCID("IDS_CUSTOM_MENU_5"), mainFrame::OnCustomMenu)
    EVT_MENU(XRCID("IDS_CUSTOM_MENU_6"), mainFrame::OnCustomMenu)
    EVT_MENU(XRCID("IDS_CUSTOM_MENU_7"), mainFrame::OnCustomMenu)
    EVT_MENU(wxID_EXIT, mainFrame::OnQuit)
    EVT_MENU(wxID_ABOUT, mainFrame::OnAbout)
    EVT_MENU(XRCID("IDS_AUDIO_DEVICES"), mainFrame::OnAudioDevices)
    EVT_BUTTON(XRCID("IDS_AUDIO_DEVICES"), mainFrame::OnAudioDevices)
    EVT_MENU(XRCID("IDS_MIDI_DEVICES"), mainFrame::OnMidiDevices)
    EVT_BUTTON(XRCID("IDS_MIDI_DEVICES"), mainFrame::OnMidiDevices)
    EVT_MENU(XRCID("IDS_MIDI_MAP"), mainFrame::OnMidiMap)
    EVT_MENU(XRCID("IDS_SAVE_SNAPSHOTS"), mainFrame::OnSaveSnapshots)
    EVT_TIMER(kTimerMidiPoll, mainFrame::OnTimerMidiPoll)
    EVT_TIMER(kTimerStartAudio, mainFrame::OnTimerStartAudio)
    EVT_TIMER(kTimerCpuLoad, mainFrame::OnTimerCpuLoad)
    EVT_TIMER(kTimerRunEnd, mainFrame::OnTimerRunEnd)
    EVT_MENU(XRCID("IDS_USERGUIDE"), mainFrame::OnUserguide)
    EVT_BUTTON(XRCID("IDS_USERGUIDE"), mainFrame::OnUserguide)
    EVT_MENU(XRCID("IDS_WEBSITE"), mainFrame::OnWebsite)
    EVT_BUTTON(XRCID("IDS_WEBSITE"), mainFrame::OnWebsite)
wxEND_EVENT_TABLE()

mainFrame::mainFrame(const wxString& title)
    : wxFrame(nullptr, wxID_ANY, title, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxMINIMIZE_BOX | wxCLOSE_BOX | wxSYSTEM_MENU | wxCLIP_CHILDREN, "frame"),
      m_baseTitle(title) {
    // The order counts here: the menu bar is complete before it is attached, the splash exists
    // before the lines for it are added, and the device work is put off to a timer so that the
    // constructor returns quickly and the window can be shown.
    KOR_LOG_SCOPE("mainFrame::mainFrame");
    const std::string icon = korAssetPath("skins/live.ico");
    if (korFile::Exists(icon)) {
        // Silences wxWidgets' own log for this block, so an unreadable icon file does not bring up
        // an error box; the window then simply keeps its default icon.
        wxLogNull quiet;
        wxIcon i(wxString::FromUTF8(icon.c_str()), wxBITMAP_TYPE_ICO);
        if (i.IsOk()) SetIcon(i);
    }

    wxMenu* file = new wxMenu;
    file->Append(XRCID("IDS_AUDIO_DEVICES"), "Audio devices", "Audio devices");
    file->Append(XRCID("IDS_MIDI_DEVICES"), "MIDI devices", "MIDI devices");
    file->Append(XRCID("IDS_MIDI_MAP"), "MIDI mapping", "MIDI mapping");
    // The entry exists only while logging is active at construction. Turning the log on later does
    // not add it.
    if (korLogIsActive()) file->Append(XRCID("IDS_SAVE_SNAPSHOTS"), "Save snapshots", "Save snapshots");
    file->Append(wxID_EXIT, "E&xit\tAlt-X", "Quit this program");
    wxMenu* help = new wxMenu;
    help->Append(wxID_ABOUT, "&About...", "");
    help->Append(XRCID("IDS_USERGUIDE"), "Userguide", "Userguide");
    help->Append(XRCID("IDS_WEBSITE"), "Go to web site", "Go to web site");
    wxMenuBar* bar = new wxMenuBar;
    bar->Append(file, "&File");
    bar->Append(help, "&Help");
    // The engine may append menus of its own to the bar. From SetMenuBar on the frame owns the
    // bar, and the bar owns its menus, so none of them is deleted here.
    if (Ux_miscNativeAccess* engine = currentEngine()) engine->OnAddCustomMenus(bar);
    SetMenuBar(bar);

    // The pointer is not kept: the lines below reach the splash through g_pKorSplash and test it
    // each time, because it goes away on its own while the start-up is still running. reportReady
    // waits for exactly that.
    new korSplash(this, korAssetPath("skins/splash.jpg"), 2000, 6000);
    if (Ux_miscNativeAccess* engine = currentEngine()) {
        std::string t;
        engine->getTitle(&t);
        splashAdd(t);
        splashAdd("Build date: " + korGetBuildDate());
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        splashAdd(std::string(kNotice) + std::to_string(1900 + local.tm_year));
        splashAdd(" ");
        splashAdd(std::string(engine->isMixdownQuality() ? "64 bit DSP" : "32 bit DSP") + " / " +
                  korAboutBinaryArchitecture() + " binary");
        splashAdd(" ");
        splashAdd("Portaudio version: " + std::to_string(Pa_GetVersion()));
        splashAdd(" ");
        std::string credits, libraryCredits;
        engine->getCredits(&credits);
        engine->getLibraryCredits(&libraryCredits);
        splashAdd(credits);
        splashAdd(libraryCredits);
        splashAdd(" ");
        if (korLogIsActive()) {
            splashAdd(tr("Logging is turned on"));
            splashAdd(" ");
        }
    }

    // Runs after the splash is up, because its result line is added there.
    systemCheck();

    // One shot after 2.5 s, deleted by its own handler. Until it fires neither PortAudio nor
    // PortMidi has been set up by this window, which is why the stop functions must cope with
    // subsystems that were never prepared.
    m_pStartTimer = new wxTimer(this, kTimerStartAudio);
    if (!m_pStartTimer->StartOnce(2500)) KOR_LOG(KOR_LOG_ERROR, "Could not start timer");

    // Provisional values that give the engine a valid format before any stream exists.
    // prepareEngineForStream replaces them with the stream's real rate and channel count.
    m_streamSettings.wrapper = g_pMyApp ? &g_pMyApp->m_wrapper : nullptr;
    if (m_streamSettings.wrapper) {
        m_streamSettings.wrapper->setExternalSampleRate(44100.0f);
        m_streamSettings.wrapper->setChannels(2);
    }
    m_cpuTimer.SetOwner(this, kTimerCpuLoad);
    m_cpuTimer.Start(250, wxTIMER_CONTINUOUS);
    m_runEndTimer.SetOwner(this, kTimerRunEnd);
    // Unattended runs end by themselves even when no stream comes up.
    if (g_pMyApp && g_pMyApp->m_options.unattended) m_runEndTimer.StartOnce(20000);
}

mainFrame::~mainFrame() {
    KOR_LOG_SCOPE("mainFrame::~mainFrame");
    // The timers are stopped before anything they use is taken down, since their handlers touch
    // the stream, the MIDI input and the facts. The start timer is deleted too: if the window
    // closes within the first 2.5 s, audio is never brought up.
    m_cpuTimer.Stop();
    m_runEndTimer.Stop();
    m_commandTimer.Stop();
    m_headerTimer.Stop();
    m_midiProgramTimer.Stop();
    delete m_pStartTimer;
    m_pStartTimer = nullptr;
    // Keeps an earlier true, so a stream that ran and was stopped before the window closed still
    // counts. It must be read before stopAudio, when streamOpen can still tell.
    if (g_pMyApp) g_pMyApp->m_facts.streamStarted = g_pMyApp->m_facts.streamStarted || streamOpen();
    watchStream();
    // A stream that died may hold the teardown up: the state is written first.
    if (bStreamDead && g_pMyApp) g_pMyApp->saveState();
    // The stream has to end before PortAudio is terminated, and likewise the MIDI input before
    // PortMidi. The facts are copied last, so they also hold what the teardown itself found out.
    stopAudio();
    unprepareAudioSubSystem();
    stopMidi();
    unprepareMidiSubSystem();
    copyRunFacts();
}

// Called when a stream stops and again at destruction. The counters are those of the latest stream
// only, because each start resets them.
void mainFrame::copyRunFacts() {
    if (!g_pMyApp) return;
    korLiveRunFacts& f = g_pMyApp->m_facts;
    const korStreamStats& s = m_streamSettings.stats;
    f.technology = iHostApiType;
    f.inputDevice = m_streamSettings.inputDevice;
    f.outputDevice = m_streamSettings.outputDevice;
    f.sampleRate = m_streamSettings.sampleRate;
    f.callbacks = s.callbacks.load();
    f.engineBlocks = s.engineBlocks.load();
    f.zeroedBlocks = s.zeroedBlocks.load();
    f.framesPerCallback = s.lastFrames.load();
    f.firstNs = s.firstNs.load();
    f.lastNs = s.lastNs.load();
    // Sticky: restartPortAudio and a new start clear bStreamDead, but a stream that died once
    // during the run has to stay on record.
    f.streamDied = f.streamDied || bStreamDead;
    // A generic lambda, because the float and the double engine are different types with the same
    // counters. Whichever exists is read, the float one first, and recorded as 32 or 64 bits. With
    // neither, the engine facts keep their earlier values.
    auto engineFacts = [&f](auto* e, int32_t bits) {
        f.audioLockWaits = e->getAudioLockWaits();
        f.shortHoldSkips = e->getShortHoldSkips();
        f.engineBits = bits;
    };
    korFormatWrapper& w = g_pMyApp->m_wrapper;
    if (auto* e = w.getFloatEngine(0))
        engineFacts(e, 32);
    else if (auto* d = w.getDoubleEngine(0))
        engineFacts(d, 64);
}

void mainFrame::OnTimerStartAudio(wxTimerEvent&) {
    // Set to null after the delete because the destructor deletes the same pointer; a second
    // delete of a null pointer does nothing.
    delete m_pStartTimer;
    m_pStartTimer = nullptr;
    prepareAudioSubSystem();
    // When the configuration has changed, the preparation has already shown the device dialog and
    // tried to start the stream. If that worked, this call finds the stream open and returns at
    // once. The results are not used, so MIDI comes up even when audio does not.
    startAudio();
    prepareMidiSubSystem();
    startMidi();
}

void mainFrame::OnQuit(wxCommandEvent&) { Close(true); }

void mainFrame::OnTimerRunEnd(wxTimerEvent&) {
    // As an exit request: a running dialog ends first, the window closes
    // from the main loop only.
    for (wxWindowList::compatibility_iterator n = wxTopLevelWindows.GetFirst(); n; n = n->GetNext()) {
        // Only dialogs that are really modal are ended, since EndModal is not allowed on any
        // other. EndModal merely asks the dialog's loop to stop; that loop unwinds after this
        // handler has returned.
        auto* dialog = dynamic_cast<wxDialog*>(n->GetData());
        if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    }
    // A handler called from the main loop alone sees depth 1; inside a dialog's nested loop it
    // sees 2 or more. In that case it tries again in 50 ms, until the dialogs have unwound, and
    // only then closes the window.
    if (g_main_depth() > 1) {
        m_runEndTimer.StartOnce(50);
        return;
    }
    // What the editor still has to do of the last change (its posted
    // rebuild) first.
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
    // Has to come before Close, as the editor's panels are read while they still exist, and after
    // the pending events, so that the last program change shows in them.
    noteEditorFacts();
    Close(true);
}

void mainFrame::noteEditorFacts() {
    Ux_miscNativeAccess* engine = currentEngine();
    auto* editor = engine ? dynamic_cast<korGenericGUI*>(engine->getMainGUI()) : nullptr;
    if (!g_pMyApp || !editor) return;
    korLiveRunFacts& f = g_pMyApp->m_facts;
    readHeader(f.headerBankLast, f.headerProgramLast);
    f.chainNames.clear();
    // Lists the engine's modules in chain order, whether their panels are shown or not. A module
    // without a panel or with an empty one appears as "?", so the number of names still equals the
    // module count.
    for (int32_t i = 0; i < engine->getModuleCount(); ++i) {
        auto* face = dynamic_cast<korModulePanel*>(engine->getModuleGUI(i, editor));
        Ux_miscCoreAccess* module = face ? face->getModule() : nullptr;
        f.chainNames += (i ? "," : "") + std::string(module ? module->getName() : "?");
    }
    // The faces shown, in the order they stand.
    std::vector<std::pair<int, std::string>> shown;
    // Collects what is really visible, which may differ from the chain: hidden panels and panels
    // without a module are left out.
    for (wxWindow* child : editor->GetChildren()) {
        auto* face = dynamic_cast<korModulePanel*>(child);
        if (!face || !face->IsShown() || !face->getModule()) continue;
        shown.emplace_back(face->GetPosition().y, face->getModule()->getName());
    }
    // Pairs compare by the vertical position first and by name on a tie. Panels A at y 40 and B at
    // y 10 are therefore noted as "B,A", whatever order the editor created them in.
    std::sort(shown.begin(), shown.end());
    f.editorFaces.clear();
    for (size_t i = 0; i < shown.size(); ++i) f.editorFaces += (i ? "," : "") + shown[i].second;
}

void mainFrame::OnAbout(wxCommandEvent&) {
    if (Ux_miscNativeAccess* engine = currentEngine()) engine->OnOpenAbout(this);
}

void mainFrame::OnMidiMap(wxCommandEvent&) {
    if (g_pMyApp) g_pMyApp->m_wrapper.openMidiMap(this, -1, -1);
}

void mainFrame::OnCustomMenu(wxCommandEvent& event) {
    // The index k of the matching name is what the engine gets: an event from IDS_CUSTOM_MENU_3
    // calls OnCustomMenu(3). Without an engine the choice is ignored.
    for (int32_t k = 0; k < 8; ++k)
        if (event.GetId() == wxXmlResource::GetXRCID(kCustomMenuNames[k]))
            if (Ux_miscNativeAccess* engine = currentEngine()) engine->OnCustomMenu(k);
}

void mainFrame::OnUserguide(wxCommandEvent&) {
    KOR_LOG_SCOPE("mainFrame::OnUserguide");
    const std::string path = korAssetPath("userguide.pdf");
    if (!korFile::Exists(path)) {
        KOR_LOG(KOR_LOG_ERROR, "No user guide at %s", path.c_str());
        return;
    }
    // The desktop's own opener first; the path goes as one argument, never
    // through a shell.
    const wxString opener = korFindInPath("xdg-open");
    // When xdg-open is found, the matter ends in this branch: the MIME lookup further down serves
    // only systems without that program. The call is asynchronous, so the window does not wait for
    // the viewer, and the logged number is what wxExecute returned.
    if (!opener.empty()) {
        const wxString file = wxString::FromUTF8(path.c_str());
        const wchar_t* argv[] = {opener.wc_str(), file.wc_str(), nullptr};
        const long pid = wxExecute(argv, wxEXEC_ASYNC);
        KOR_LOG(KOR_LOG_STATUS, "User guide %s handed to %s (%ld)", path.c_str(), opener.utf8_str().data(), pid);
        return;
    }
    // The caller owns the file type object, hence the unique_ptr. An extension unknown to the
    // system gives null, which is logged and ends the attempt.
    std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension("pdf"));
    if (!type) {
        KOR_LOG(KOR_LOG_WARNING, "The system knows no program for PDF files");
        return;
    }
    const wxString command = type->GetOpenCommand(wxString::FromUTF8(path.c_str()));
    if (!command.empty()) wxExecute(command, wxEXEC_ASYNC);
}

void mainFrame::OnWebsite(wxCommandEvent&) { wxLaunchDefaultBrowser(kWebsite); }

void mainFrame::OnSaveSnapshots(wxCommandEvent&) {
    if (!g_pMyApp) return;
    // The measurement comes before the folder checks, so it runs even where no text files can be
    // written.
    g_pMyApp->m_wrapper.measureModulePerformance();
    const std::string install = korInstallFolder();
    if (install.empty()) return;
    // The texts go beside the install folder, not into it: an install folder /opt/live/bin leads
    // to /opt/live/docs/skins. The folder is never created; where it is missing, the command ends
    // quietly. The error_code overload keeps a failing check from throwing.
    const std::filesystem::path folder = std::filesystem::path(install).parent_path() / "docs" / "skins";
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return;
    Ux_miscNativeAccess* engine = currentEngine();
    if (!engine) return;
    std::string credits, libraryCredits;
    engine->getCredits(&credits);
    engine->getLibraryCredits(&libraryCredits);
    // Takes any older file away first and then creates a new one. Both steps can fail without a
    // message: removal reports into a local error code, and a file that cannot be created is
    // skipped.
    auto write = [](const std::filesystem::path& p, const std::string& text) {
        std::error_code e;
        std::filesystem::remove(p, e);
        korFile f;
        if (f.Create(p.string(), true)) {
            f.Write(text);
            f.Close();
        }
    };
    write(folder / "credits.txt", credits);
    write(folder / "copyrights.txt", libraryCredits);
}

void mainFrame::systemCheck() {
    KOR_LOG_SCOPE("mainFrame::systemCheck");
    // An error sum above 100 brings up a message, but the start-up goes on in any case. The
    // elapsed time is only shown while the splash is up.
    const korSystemCheckResult r = korSystemCheck();
    if (r.errorSum > 100.0) korMessage(KOR_MB_OK, "%s", "Algorithm error!");
    if (g_pKorSplash) {
        char line[64];
        std::snprintf(line, sizeof line, "Systems check %lld ms.", static_cast<long long>(r.elapsedMs));
        splashAdd(line);
    }
}

// ---------------------------------------------------------------- audio

int korPaStreamCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* userData) {
    // Runs on the audio driver's thread, so it neither logs nor touches the window: it stamps the
    // time for watchStream, reads the load and hands the block on. The casts to arrays of channel
    // pointers are right only because startAudio opens both directions with paNonInterleaved. It
    // always returns paContinue; the stream ends from outside, never from here.
    auto* s = static_cast<korAudioStreamSettings*>(userData);
    if (!s) return paContinue;
    const int64_t now = steadyNs();
    s->stats.stamp(now);
    // PortAudio reports the load as a fraction, so 0.42 becomes 42 percent. The handle is null
    // until the stream has been opened, and the load then counts as 0.
    const double load = s->streamForCallback ? Pa_GetStreamCpuLoad(s->streamForCallback) * 100.0 : 0.0;
    korStreamBlock(s, static_cast<const float* const*>(input), static_cast<float* const*>(output),
                   static_cast<int32_t>(frames), load);
    return paContinue;
}

// A stream that is already stopped counts as success, since the caller only needs it to be at rest
// before closing. Pa_StopStream waits for pending buffers, which is why stopAudio does not take
// this way for a dead stream.
bool korPaStopStream(PaStream* stream) {
    KOR_LOG_SCOPE("korPaStopStream");
    const PaError e = Pa_StopStream(stream);
    if (e == paNoError || e == paStreamIsStopped) {
        KOR_LOG(KOR_LOG_STATUS, "Stream stopped");
        return true;
    }
    KOR_LOG(KOR_LOG_ERROR, "Pa_StopStream fails to stop audio.");
    KOR_LOG(KOR_LOG_ERROR, "Pa_StopStream returns %s", Pa_GetErrorText(e));
    return false;
}

// The caller's pointer is cleared even when closing fails, so the handle is never used or closed a
// second time.
bool korPaCloseStream(PaStream** stream) {
    KOR_LOG_SCOPE("korPaCloseStream");
    const PaError e = Pa_CloseStream(*stream);
    *stream = nullptr;
    if (e == paNoError) {
        KOR_LOG(KOR_LOG_STATUS, "Stream closed");
        return true;
    }
    KOR_LOG(KOR_LOG_ERROR, "Pa_CloseStream fails to close device.");
    KOR_LOG(KOR_LOG_ERROR, "Pa_CloseStream returns %s", Pa_GetErrorText(e));
    return false;
}

bool mainFrame::prepareAudioSubSystem() {
    KOR_LOG_SCOPE("mainFrame::prepareAudioSubSystem");
    // A second call does nothing, so PortAudio is initialised once per preparation.
    // unprepareAudioSubSystem clears the flag again.
    if (bAudioPrepared) {
        KOR_LOG(KOR_LOG_WARNING, "Audio already prepared.");
        return true;
    }
    bAudioPrepared = true;
    std::string digestText;
    if (g_pKorSplash) splashAdd(tr("Finding audio devices..."));
    m_pStream = nullptr;
    m_streamSettings.streamForCallback = nullptr;

    const PaError init = korPaInitialize();
    if (init != paNoError) {
        korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s", tr("Could not init audio!").c_str());
        KOR_LOG(KOR_LOG_ERROR, "Audio could not initialize! %s", Pa_GetErrorText(init));
        return false;
    }
    digestText += Pa_GetVersionText();
    // Pa_GetDeviceCount returns a negative error code on failure. Clamping it to 0 makes that look
    // like an empty system, and the loop below does not run.
    const int32_t deviceCount = std::max<int32_t>(0, Pa_GetDeviceCount());
    KOR_LOG(KOR_LOG_TEXT_DUMP, "%s (Build %d)", Pa_GetVersionText(), Pa_GetVersion());
    KOR_LOG(KOR_LOG_TEXT_DUMP, "PA Api's: %d", Pa_GetHostApiCount());
    KOR_LOG(KOR_LOG_TEXT_DUMP, "Device counts: %d", deviceCount);
    if (deviceCount > 0 && g_pKorSplash) splashAdd(" ");
    for (int32_t i = 0; i < deviceCount; ++i) {
        const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
        if (!info) continue;
        digestText += info->name ? info->name : "";
        // The pauses hold up the main thread and are made only while the splash is up. With 20
        // devices they add 20 x 15 + 100 = 400 ms to the start.
        if (g_pKorSplash) {
            splashReplace(info->name ? info->name : "");
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        KOR_LOG(KOR_LOG_TEXT_DUMP, "%s, input channels %d, output channels %d", info->name, info->maxInputChannels,
                info->maxOutputChannels);
    }
    if (g_pKorSplash) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char line[128];
        std::snprintf(line, sizeof line, "%d input and output devices found", deviceCount);
        splashReplace(line);
    }

    // On this system the first choice is JACK while its server runs.
    const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    const PaHostApiInfo* jackInfo = jack >= 0 ? Pa_GetHostApiInfo(jack) : nullptr;
    const bool jackRunning = jackInfo && jackInfo->deviceCount > 0;
    korPref& prefs = g_pMyApp->m_prefs;
    // The running JACK server only influences the default. A technology stored earlier is taken as
    // it is, whether its server runs or not.
    iHostApiType = prefs.getInt("audio tech", korDefaultAudioTech(jackRunning));

    // -1 stands for no device chosen, which startAudio refuses. The channel counts start at 0 and
    // are worked out anew at each start.
    m_streamSettings.inputDevice = prefs.getInt("audio device in", -1);
    m_streamSettings.outputDevice = prefs.getInt("audio device out", -1);
    m_streamSettings.processingChunk = prefs.getInt("audio processing chunk", 1024);
    m_streamSettings.sampleRate = prefs.getInt("audio samplerate", 44100);
    m_streamSettings.bufferMultiplier = prefs.getInt("audio buffer multiplier", 4);
    m_streamSettings.streamInputChannels = 0;
    m_streamSettings.streamOutputChannels = 0;

    // The digest covers the PortAudio version, the device list and the two chosen devices, so it
    // can only be built after these settings have been read.
    const std::string digest = deviceDigest();
    const std::string stored = prefs.getString("audio configuration md5", "");
    KOR_LOG(KOR_LOG_TEXT_DUMP, "MD5 of current config: %s, stored: %s", digest.c_str(), stored.c_str());

    if (korAudioConfigChanged(digest, stored, m_streamSettings.inputDevice, m_streamSettings.outputDevice,
                              deviceCount)) {
        g_pMyApp->m_facts.configChanged = true;
        KOR_LOG(KOR_LOG_WARNING, "MD5 does not match. New configuration, or PortAudio version. Reseting user data...");
        m_streamSettings.inputDevice = -1;
        m_streamSettings.outputDevice = -1;
        // The notice is meant for a list that changed. On the first start no digest is stored, and
        // the dialog opens without it. OnAudioDevices clears the text after showing it.
        if (!stored.empty())
            m_notice = "Please select a device for audio input and output.\nThe number of available devices has "
                       "changed.\n ";
        // The handler is called directly, not posted, so the whole dialog and the start of the
        // stream are over before the next line. It ignores the event, so an empty one will do.
        wxCommandEvent event;
        OnAudioDevices(event);
        // Against the device set the choice was made for.
        prefs.setString("audio configuration md5", deviceDigest());
    }
    KOR_LOG(KOR_LOG_STATUS, "Audio subsystem prepared.");
    return true;
}

// Depends on the current input and output choice, so the same hardware gives another digest once
// other devices are chosen. PortAudio must be initialised when this is called.
std::string mainFrame::deviceDigest() const {
    const PaHostApiIndex jack = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    korRSA rsa;
    return rsa.digestText(korDeviceDigestText(Pa_GetVersionText(), Audiodevices::gatherDevices(), jack,
                                              m_streamSettings.inputDevice, m_streamSettings.outputDevice)
                              .c_str());
}

bool mainFrame::startAudio() {
    KOR_LOG_SCOPE("mainFrame::startAudio");
    // Makes repeated calls harmless: the start-up may get here twice, once from the device dialog
    // and once from the start timer.
    if (streamOpen()) return true;
    korAudioStreamSettings& s = m_streamSettings;
    // Both directions are required; there is no playback without an input device.
    if (s.inputDevice == -1 || s.outputDevice == -1) {
        KOR_LOG(KOR_LOG_BUG, "No devices selected!");
        return false;
    }
    const korStreamChannels channels = korStreamChannelsFor(iHostApiType, s.inputDevice, s.outputDevice);
    switch (iHostApiType) {
        case KOR_TECH_ASIO: KOR_LOG(KOR_LOG_STATUS, "Configuring ASIO stream."); break;
        case KOR_TECH_WDMKS: KOR_LOG(KOR_LOG_STATUS, "Starting WDM stream."); break;
        case KOR_TECH_MME: KOR_LOG(KOR_LOG_STATUS, "Starting MME stream."); break;
        case KOR_TECH_DIRECTSOUND: KOR_LOG(KOR_LOG_STATUS, "Starting DirectSound stream."); break;
        case KOR_TECH_ALSA: KOR_LOG(KOR_LOG_STATUS, "Starting ALSA stream."); break;
        case KOR_TECH_JACK: KOR_LOG(KOR_LOG_STATUS, "Starting JACK stream."); break;
        default: break;
    }
    s.streamInputChannels = channels.input;
    s.streamOutputChannels = channels.output;
    // The engine processes one channel count for both directions, and processChannels is taken
    // from the input side. A pair such as 1 in and 2 out is therefore refused here, before any
    // stream is opened.
    if (channels.input != channels.output) {
        KOR_LOG(KOR_LOG_BUG, "Number of input and output channels do not match!");
        return false;
    }
    if (channels.input <= 0) {
        KOR_LOG(KOR_LOG_BUG, "No channels selected!");
        return false;
    }
    // JACK has a client of its own instead of a PortAudio stream. It branches off before the index
    // checks below, so a short or empty PortAudio list does not stop it here.
    if (iHostApiType == KOR_TECH_JACK) return startJack(channels);

    const int32_t deviceCount = std::max<int32_t>(0, Pa_GetDeviceCount());
    const int32_t inIndex = korDeviceIndexOf(s.inputDevice);
    const int32_t outIndex = korDeviceIndexOf(s.outputDevice);
    // Valid indexes run from 0 to deviceCount - 1: with four devices, index 4 is already too high.
    // Stored codes can point past the end when a device has been unplugged since the choice was
    // made.
    if (deviceCount == 0 || inIndex >= deviceCount || outIndex >= deviceCount) {
        KOR_LOG(KOR_LOG_ERROR, "No sound device: %d devices, in %d, out %d", deviceCount, inIndex, outIndex);
        // Said once per choice: the start-up runs the start right after the dialog.
        if (!bNoDeviceReported)
            korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s",
                       deviceCount == 0 ? "No sound device was found. The program runs without audio."
                                        : "The chosen sound device is not available. Please choose another one "
                                          "in File / Audio devices.");
        bNoDeviceReported = true;
        return false;
    }
    const PaDeviceInfo* inInfo = Pa_GetDeviceInfo(inIndex);
    const PaDeviceInfo* outInfo = Pa_GetDeviceInfo(outIndex);
    // Must be set before prepareEngineForStream, which passes it on to the wrapper as the channel
    // count.
    s.processChannels = channels.input;
    prepareEngineForStream();

    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(static_cast<PaHostApiTypeId>(iHostApiType));
    // paHostApiNotFound is itself a negative error code, so it is tested before the general check
    // for api < 0. Otherwise the message naming the driver technology would never appear.
    if (api == paHostApiNotFound) {
        korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s",
                   trFormat("*msg->driver type not available", "The driver technology \"%s\" is not available.",
                            korHostApiName(iHostApiType))
                       .c_str());
        KOR_LOG(KOR_LOG_ERROR, "Technology \"%s\" not available.", korHostApiName(iHostApiType));
        return false;
    }
    if (api < 0) {
        korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s",
                   trFormat("*msg->audio error", "Audio error: %s", Pa_GetErrorText(api)).c_str());
        KOR_LOG(KOR_LOG_ERROR, "PA: \"%s\"", Pa_GetErrorText(api));
        return false;
    }
    const PaHostApiInfo* apiInfo = Pa_GetHostApiInfo(api);

    // The braces zero both structures before the fields are filled. Sample format and channel
    // count have to agree with what korPaStreamCallback casts to and what the engine was prepared
    // for. If PortAudio has no details for a device, the suggested latency falls back to 0.
    PaStreamParameters in{}, out{};
    in.device = inIndex;
    in.channelCount = channels.input;
    in.sampleFormat = paFloat32 | paNonInterleaved;
    in.suggestedLatency = inInfo ? inInfo->defaultLowInputLatency : 0.0;
    in.hostApiSpecificStreamInfo = nullptr;
    out.device = outIndex;
    out.channelCount = channels.output;
    out.sampleFormat = paFloat32 | paNonInterleaved;
    out.suggestedLatency = outInfo ? outInfo->defaultLowOutputLatency : 0.0;
    out.hostApiSpecificStreamInfo = nullptr;

    // Reset before the stream can run: an old callback time or finished flag would make
    // watchStream take the new stream for a dead one.
    s.stats.reset();
    s.streamFinished.store(false);
    bStreamDead = false;
    // Frames per buffer left to the driver: on JACK the callback runs at the
    // server's period and PortAudio adds no buffering of its own.
    const PaError opened = Pa_OpenStream(&m_pStream, &in, &out, static_cast<double>(s.sampleRate),
                                         paFramesPerBufferUnspecified, paClipOff | paDitherOff, korPaStreamCallback,
                                         &s);
    // Stored before Pa_StartStream, so the callback finds the handle from its first block on. The
    // finished callback is also set now, as PortAudio accepts it only while the stream is stopped.
    s.streamForCallback = m_pStream;
    if (opened == paNoError) Pa_SetStreamFinishedCallback(m_pStream, korPaStreamFinished);
    if (opened != paNoError) {
        // After a failed open the handle is not valid. Both copies are cleared so that neither the
        // stop code nor the load display uses it.
        m_pStream = nullptr;
        s.streamForCallback = nullptr;
        const char* error = Pa_GetErrorText(opened);
        KOR_LOG(KOR_LOG_ERROR, "Pa_OpenStream returns %s", error);
        KOR_LOG(KOR_LOG_ERROR, "Device was in: %d, out: %d, apiType: %d", inIndex, outIndex, iHostApiType);
        KOR_LOG(KOR_LOG_ERROR, "Device was in: %s, out: %s, apiType: %s", paDeviceName(s.inputDevice).c_str(),
                paDeviceName(s.outputDevice).c_str(), korHostApiName(iHostApiType));
        char text[1024];
        std::snprintf(text, sizeof text,
                      "%s\nInput device = %s (%d)\nOutput device = %s (%d)\nDriver mode = %s\nPortAudioChannels = "
                      "%d->%d\nProcessChannels = %d",
                      error, paDeviceName(s.inputDevice).c_str(), inIndex, paDeviceName(s.outputDevice).c_str(),
                      outIndex, korHostApiName(iHostApiType), s.streamInputChannels, s.streamOutputChannels,
                      s.processChannels);
        korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s", text);
        return false;
    }
    KOR_LOG(KOR_LOG_VERBOSE, "Starting stream with devices %d, %d, %s", inIndex, outIndex,
            korHostApiName(iHostApiType));
    // PortAudio gives latencies in seconds; multiplied by the rate they become samples, so 0.01 s
    // at 44100 Hz is logged as 441. The product uses the requested rate, while the line above logs
    // the rate the card really runs at.
    if (const PaStreamInfo* info = Pa_GetStreamInfo(m_pStream)) {
        KOR_LOG(KOR_LOG_TEXT_DUMP, "Actual soundcard samplerate: %f", info->sampleRate);
        KOR_LOG(KOR_LOG_TEXT_DUMP, "Built in soundcard latency: in: %f / out: %f sec", info->inputLatency,
                info->outputLatency);
        KOR_LOG(KOR_LOG_TEXT_DUMP, "Built in soundcard latency: %f, %f samples", info->inputLatency * s.sampleRate,
                info->outputLatency * s.sampleRate);
    }
    if (inInfo) {
        KOR_LOG(KOR_LOG_TEXT_DUMP, "Device: %s", inInfo->name);
        KOR_LOG(KOR_LOG_TEXT_DUMP, "HostApi: %d", inInfo->hostApi);
        KOR_LOG(KOR_LOG_TEXT_DUMP, "Api type: %d, %s, %s", iHostApiType, korHostApiName(iHostApiType),
                apiInfo && apiInfo->name ? apiInfo->name : "");
        KOR_LOG(KOR_LOG_TEXT_DUMP, "defaultLowInputLatency: %f", inInfo->defaultLowInputLatency);
        KOR_LOG(KOR_LOG_TEXT_DUMP, "defaultLowOutputLatency: %f", inInfo->defaultLowOutputLatency);
        KOR_LOG(KOR_LOG_TEXT_DUMP, "defaultHighInputLatency: %f", inInfo->defaultHighInputLatency);
        KOR_LOG(KOR_LOG_TEXT_DUMP, "defaultHighOutputLatency: %f", inInfo->defaultHighOutputLatency);
    }
    const PaError started = Pa_StartStream(m_pStream);
    // The stream was opened but does not run, so it has to be closed here, or the next call would
    // find it still open and take it for a running one.
    if (started != paNoError) {
        KOR_LOG(KOR_LOG_ERROR, "Pa_StartStream returns %s", Pa_GetErrorText(started));
        korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s", Pa_GetErrorText(started));
        korPaCloseStream(&m_pStream);
        s.streamForCallback = nullptr;
        return false;
    }
    // Until the first block arrives, this time is what watchStream measures the silence from. The
    // preferences are saved only at this point; the failing ways out above return without saving.
    iStreamStartedNs = steadyNs();
    g_pMyApp->m_facts.streamStarted = true;
    g_pMyApp->m_facts.streamStarts++;
    g_pMyApp->m_prefs.save();
    return true;
}

// Must run before the stream starts, since the callback uses the engine at once. Both start paths
// call it, with sampleRate and processChannels already final.
void mainFrame::prepareEngineForStream() {
    korAudioStreamSettings& s = m_streamSettings;
    s.wrapper = &g_pMyApp->m_wrapper;
    // Holds the chunk between 16 and 8192 and writes it back to the settings. Given that upper
    // limit, the larger of it and kLargestDriverBlock is always 8192: a chunk of 1024 still
    // prepares the engine for blocks of 8192 frames.
    if (s.processingChunk < 16) s.processingChunk = 16;
    if (s.processingChunk > 8192) s.processingChunk = 8192;
    // The stream runs at the driver's own block size (on JACK the server's
    // period): the engine is ready for the largest one a server uses.
    constexpr int32_t kLargestDriverBlock = 8192;
    if (auto* e = s.wrapper->getFloatEngine(0)) e->setMaxBlockSize(std::max(s.processingChunk, kLargestDriverBlock));
    if (auto* e = s.wrapper->getDoubleEngine(0)) e->setMaxBlockSize(std::max(s.processingChunk, kLargestDriverBlock));
    // Rate and channels are handed over before prepareProcessing, so the preparation works with
    // the new format.
    s.wrapper->setExternalSampleRate(static_cast<float>(s.sampleRate));
    s.wrapper->setChannels(s.processChannels);
    s.wrapper->prepareProcessing();
}

bool mainFrame::startJack(const korStreamChannels& channels) {
    korAudioStreamSettings& s = m_streamSettings;
    std::string error;
    bool serverMissing = false;
    // The client is opened before anything else because the server's rate is needed to prepare the
    // engine. serverMissing separates a server that does not run, which gets a hint on what to do,
    // from other errors, which are shown with their text.
    if (!m_jack.open(KOR_LIVE_JACK_CLIENT, error, serverMissing)) {
        KOR_LOG(KOR_LOG_ERROR, "JACK: %s", error.c_str());
        // Said once per choice: the start-up runs the start right after the dialog.
        if (!bNoDeviceReported)
            korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s",
                       serverMissing ? "The JACK audio server does not run. The program goes on without sound.\n"
                                       "Start the server, then choose File / Audio devices."
                                     : trFormat("*msg->audio error", "Audio error: %s", error.c_str()).c_str());
        bNoDeviceReported = true;
        return false;
    }
    // A JACK stream runs at the rate of its server.
    if (m_jack.rate() > 0 && m_jack.rate() != s.sampleRate) {
        KOR_LOG(KOR_LOG_STATUS, "JACK runs at %d Hz, not %d Hz: following the server", m_jack.rate(), s.sampleRate);
        // Changed before prepareEngineForStream reads it. If the settings say 44100 and the server
        // runs at 48000, the engine is prepared for 48000, and that value also goes to the
        // preferences for the next start.
        s.sampleRate = m_jack.rate();
        g_pMyApp->m_prefs.setInt("audio samplerate", s.sampleRate);
    }
    // The chosen devices are JACK clients of PortAudio's list: our ports
    // connect to theirs.
    const PaHostApiIndex api = Pa_HostApiTypeIdToHostApiIndex(paJACK);
    // Gives the PortAudio device name, which for JACK devices is the name of the client to connect
    // to. A code that points to a device of another host API, or to none, gives an empty name, so
    // that a foreign name is never passed on as a JACK client.
    auto clientOf = [api](int32_t code) -> std::string {
        const PaDeviceInfo* info = code >= 0 ? Pa_GetDeviceInfo(korDeviceIndexOf(code)) : nullptr;
        return info && info->name && api >= 0 && info->hostApi == api ? info->name : "";
    };
    s.processChannels = channels.input;
    prepareEngineForStream();
    s.stats.reset();
    s.streamFinished.store(false);
    bStreamDead = false;
    if (!m_jack.start(&s, channels.input, clientOf(s.inputDevice), clientOf(s.outputDevice), error)) {
        KOR_LOG(KOR_LOG_ERROR, "JACK: %s", error.c_str());
        // The client was opened above and did not start. It is closed again because the rest of
        // the class takes an open m_jack for the current stream.
        m_jack.close();
        korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s",
                   trFormat("*msg->audio error", "Audio error: %s", error.c_str()).c_str());
        return false;
    }
    KOR_LOG(KOR_LOG_STATUS, "JACK client %s runs at %d Hz, %d frames a period", m_jack.clientName().c_str(),
            m_jack.rate(), m_jack.period());
    iStreamStartedNs = steadyNs();
    g_pMyApp->m_facts.streamStarted = true;
    g_pMyApp->m_facts.streamStarts++;
    g_pMyApp->m_prefs.save();
    return true;
}

bool mainFrame::stopAudio() {
    KOR_LOG_SCOPE("mainFrame::stopAudio");
    if (!bAudioPrepared) {
        KOR_LOG(KOR_LOG_WARNING, "Audio not prepared");
        return false;
    }
    if (!streamOpen()) {
        KOR_LOG(KOR_LOG_WARNING, "No audio stream");
        return false;
    }
    // Three ways to end a stream, tested in this order. An open JACK client is closed whether its
    // server lives or not; a dead PortAudio stream is closed under a time limit; a healthy one is
    // stopped first and then closed.
    if (m_jack.isOpen()) {
        // A client of a server that went away is only let go.
        m_jack.close();
    } else if (bStreamDead) {
        // Stopping would wait for a callback that never comes: only close,
        // and not for long.
        PaStream* dead = m_pStream;
        // The members are cleared before the bounded call, and the lambda holds its own copy of
        // the handle. If the close hangs past 1000 ms, nothing else in the class can touch that
        // stream any more.
        m_pStream = nullptr;
        m_streamSettings.streamForCallback = nullptr;
        if (!bPortAudioStuck &&
            !korRunBounded([dead]() { PaStream* s = dead; korPaCloseStream(&s); }, 1000)) {
            KOR_LOG(KOR_LOG_ERROR, "Pa_CloseStream does not return; the audio subsystem is left as it is");
            // Once set, this flag is never cleared: later calls skip PortAudio's close and
            // terminate, and OnAudioDevices starts no further stream.
            bPortAudioStuck = true;
        }
    } else {
        korPaStopStream(m_pStream);
        korPaCloseStream(&m_pStream);
        m_streamSettings.streamForCallback = nullptr;
    }
    // The facts are copied now because the next start resets the counters. The engine is released
    // after the stream has been dealt with, as the callback works on it while it runs.
    copyRunFacts();
    if (m_streamSettings.wrapper) m_streamSettings.wrapper->unprepareProcessing();
    return true;
}

bool mainFrame::unprepareAudioSubSystem() {
    KOR_LOG_SCOPE("mainFrame::unprepareAudioSubSystem");
    if (!bAudioPrepared) {
        KOR_LOG(KOR_LOG_WARNING, "Audio not prepared.");
        return true;
    }
    // Harmless when no stream is open: stopAudio then only logs and returns. PortAudio must not be
    // terminated in the normal way while a stream of ours still runs.
    stopAudio();
    if (bPortAudioStuck) {
        KOR_LOG(KOR_LOG_WARNING, "PortAudio is not terminated: it did not return from the last stream");
    } else if (bPortAudioJackLost) {
        KOR_LOG(KOR_LOG_WARNING, "PortAudio is not terminated: its JACK client lost its server");
    } else if (bStreamDead) {
        // After a dead stream Pa_Terminate may hang as well, so it gets one second at most.
        // Without the limit, closing the window could block for good.
        if (!korRunBounded([]() { Pa_Terminate(); }, 1000)) {
            KOR_LOG(KOR_LOG_ERROR, "Pa_Terminate does not return; the audio subsystem is left as it is");
            bPortAudioStuck = true;
        }
    } else {
        Pa_Terminate();
    }
    bAudioPrepared = false;
    KOR_LOG(KOR_LOG_STATUS, "Audio subsystem unprepared");
    return true;
}

// Terminates and initialises PortAudio again, so that it builds a new device list. No stream may
// be open, which is why OnAudioDevices calls stopAudio first. False means that PortAudio was not
// prepared, hangs or did not initialise.
bool mainFrame::restartPortAudio() {
    KOR_LOG_SCOPE("mainFrame::restartPortAudio");
    if (!bAudioPrepared || bPortAudioStuck) return false;
    if (bPortAudioJackLost) {
        // PortAudio ends its JACK client with an assertion that the server
        // answers: it is never ended once that server went away. Its device
        // list stays as it was; the stream's own client finds the server.
        KOR_LOG(KOR_LOG_STATUS, "PortAudio's device list is kept: its JACK client lost its server");
        bStreamDead = false;
        return true;
    }
    if (!korRunBounded([]() { Pa_Terminate(); }, 1000)) {
        KOR_LOG(KOR_LOG_ERROR, "Pa_Terminate does not return; the audio subsystem is left as it is");
        bPortAudioStuck = true;
        return false;
    }
    // Cleared only after the termination has returned: from here on, stopAudio and
    // unprepareAudioSubSystem may take the normal way again.
    bStreamDead = false;
    const PaError init = korPaInitialize();
    if (init != paNoError) {
        KOR_LOG(KOR_LOG_ERROR, "Audio could not initialize! %s", Pa_GetErrorText(init));
        return false;
    }
    KOR_LOG(KOR_LOG_STATUS, "PortAudio started again: %d devices", Pa_GetDeviceCount());
    return true;
}

void mainFrame::OnAudioDevices(wxCommandEvent&) {
    KOR_LOG_SCOPE("mainFrame::OnAudioDevices");
    // Checks once more right now, since the last timer tick may be up to 250 ms old. stopAudio has
    // to know whether the stream died, or it would wait for a callback that does not come.
    watchStream();
    const bool died = bStreamDead;
    stopAudio();
    // The device lists of a server that went away are stale.
    if (died) restartPortAudio();
    korAudioStreamSettings& s = m_streamSettings;
    KOR_LOG(KOR_LOG_VERBOSE, "Before Audiodevices dialog. in: %d, out: %d, api: %d", s.inputDevice, s.outputDevice,
            iHostApiType);
    if (g_pMyApp) g_pMyApp->m_facts.audioDialogs++;
    // A new choice may report a missing device again; startAudio and startJack set the flag after
    // their first message.
    bNoDeviceReported = false;
    {
        // The dialog writes straight into the settings through the pointers it gets, which is one
        // reason the stream is stopped before it opens. The inner block destroys the dialog before
        // audio starts again.
        Audiodevices dialog;
        dialog.Create(this, kDialogId, "Audio devices", wxDefaultPosition, wxSize(300, 16),
                      wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        dialog.setValues(&iHostApiType, &s.inputDevice, &s.outputDevice, &s.sampleRate, &s.bufferMultiplier,
                         m_notice);
        korLiveShowModal(dialog);
    }
    KOR_LOG(KOR_LOG_VERBOSE, "After Audiodevices dialog. in: %d, out: %d, api: %d", s.inputDevice, s.outputDevice,
            iHostApiType);
    korPref& prefs = g_pMyApp->m_prefs;
    prefs.setInt("audio tech", iHostApiType);
    prefs.setInt("audio device in", s.inputDevice);
    prefs.setInt("audio device out", s.outputDevice);
    prefs.setInt("audio samplerate", s.sampleRate);
    prefs.setInt("audio buffer multiplier", s.bufferMultiplier);
    m_notice.clear();
    if (bPortAudioStuck) {
        KOR_LOG(KOR_LOG_ERROR, "The audio subsystem does not answer; no stream until the program starts again");
        // Said once, with its cause: every later try ends the same way.
        if (!bStuckReported) {
            bStuckReported = true;
            korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s",
                       iHostApiType == KOR_TECH_JACK
                           ? "The audio system cannot start again: the stream of the stopped JACK server does not "
                             "close.\nEnd the program and start it again to play."
                           : "The audio system cannot start again: the stream of the stopped audio device does not "
                             "close.\nEnd the program and start it again to play.");
        }
        return;
    }
    // Started whatever the dialog's result was: if nothing was changed, the stream stopped above
    // comes back with the old settings.
    startAudio();
}

// Called from the 250 ms timer, before the device dialog and at destruction. It only marks the
// stream as dead and reports it; closing is left to stopAudio.
void mainFrame::watchStream() {
    if (!streamOpen() || bStreamDead) return;
    korStreamHealth h;
    // Brings both kinds of stream to one scale, 1 for active and 0 for not. Pa_IsStreamActive may
    // also return a negative error code, which is passed on unchanged.
    h.activeResult = m_jack.isOpen() ? (m_jack.serverGone() ? 0 : 1) : Pa_IsStreamActive(m_pStream);
    h.finished = m_streamSettings.streamFinished.load();
    h.nowNs = steadyNs();
    h.startedNs = iStreamStartedNs;
    h.lastCallbackNs = m_streamSettings.stats.lastNs.load(std::memory_order_relaxed);
    if (!korStreamLooksDead(h)) return;
    // Set before the message box opens. The CPU timer goes on firing in the box's own loop and
    // calls this method again; the flag makes that call return at once instead of opening a second
    // box.
    bStreamDead = true;
    // PortAudio's JACK client shared the server of the stream's.
    if (m_jack.isOpen()) bPortAudioJackLost = true;
    if (g_pMyApp) g_pMyApp->m_facts.streamDied = true;
    const bool jack = iHostApiType == KOR_TECH_JACK;
    // The span is counted from the last block, or from the start when no block ever came:
    // 2,500,000,000 ns are logged as 2500 ms.
    KOR_LOG(KOR_LOG_ERROR, "The audio stream stopped by itself (active %d, finished %d, %lld ms since the last block)",
            h.activeResult, h.finished ? 1 : 0,
            static_cast<long long>((h.nowNs - (h.lastCallbackNs ? h.lastCallbackNs : h.startedNs)) / 1000000));
    // Said once: the stream is not watched again until a new one starts.
    korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s",
               jack ? "The JACK audio server stopped. The program goes on without sound.\nStart the server again, "
                      "then choose File / Audio devices."
                    : "The audio device stopped. The program goes on without sound.\nChoose File / Audio devices "
                      "to start it again.");
}

void mainFrame::handleExitRequest() {
    // The signal is only polled here, so all the work of ending happens on the main thread and not
    // in a signal handler. 0 means that none has arrived.
    const int signal = korLiveExitSignal();
    if (signal == 0) return;
    // The log line and the fact are written once, while the rest of the method runs again at each
    // tick until the dialogs are gone.
    if (!bExitRequested) {
        bExitRequested = true;
        KOR_LOG(KOR_LOG_STATUS, "Signal %d: the program ends as File / Exit does", signal);
        if (g_pMyApp) g_pMyApp->m_facts.exitBySignal = true;
    }
    // Running dialogs end first and their callers go on; the window closes
    // only from the main loop itself, never from inside a dialog's loop
    // (a message box waits for its answer).
    for (wxWindowList::compatibility_iterator n = wxTopLevelWindows.GetFirst(); n; n = n->GetNext()) {
        auto* dialog = dynamic_cast<wxDialog*>(n->GetData());
        if (dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    }
    // With a dialog's loop still running, nothing more is done now. The CPU timer is continuous
    // and comes back here in 250 ms.
    if (g_main_depth() > 1) return;
    Close(true);
}

void mainFrame::OnTimerCpuLoad(wxTimerEvent&) {
    // The exit request goes first, and once it is pending the rest is skipped, so that no command
    // or message box opens while the window is closing.
    handleExitRequest();
    if (bExitRequested) return;
    runSignalledCommand();
    watchStream();
    wxString text = m_baseTitle;
    Ux_miscNativeAccess* engine = currentEngine();
    // Tested after watchStream, which may just have marked the stream as dead; the load is then
    // not asked for. The engine gets a percentage, or -1 when no stream runs.
    if (streamOpen() && !bStreamDead) {
        const double load = m_jack.isOpen() ? m_jack.loadPercent() : Pa_GetStreamCpuLoad(m_pStream) * 100.0;
        if (engine) engine->OnCpuLoad(static_cast<float>(load));
        text += wxString::Format(" - CPU: %.1f %%", load);
    } else if (engine) {
        engine->OnCpuLoad(-1.0f);
    }
    SetTitle(text);
    reportReady();
    // Silenced blocks are logged here: the driver thread only counts them.
    const int64_t zeroed = m_streamSettings.stats.zeroedBlocks.load(std::memory_order_relaxed);
    // Compares with the count last logged, so several silenced blocks between two ticks give one
    // line: going from 7 to 10 logs once, with the load and size of the latest block.
    if (zeroed != m_loggedZeroedBlocks) {
        m_loggedZeroedBlocks = zeroed;
        KOR_LOG(KOR_LOG_TEXT_DUMP, "CPU usage: %f %%. Zeroing %d samples",
                static_cast<double>(m_streamSettings.stats.lastZeroedLoad.load()),
                m_streamSettings.stats.lastZeroedFrames.load());
    }
}

void mainFrame::runSignalledCommand() {
    // Unattended runs: SIGUSR1 chooses the run's command again, from the
    // main loop only (not while a dialog runs).
    const int signals = korLiveCommandSignals();
    // The count is compared, not cleared. Signals that arrive while a dialog runs stay pending
    // because the seen count is stored only after all checks have passed. Several of them
    // together, say 1 to 4, run the command once.
    if (signals == m_commandSignalsSeen || !g_pMyApp || !g_pMyApp->m_options.unattended) return;
    if (g_pMyApp->m_options.command.empty() || g_main_depth() > 1) return;
    m_commandSignalsSeen = signals;
    ProcessCommand(wxXmlResource::GetXRCID(wxString::FromUTF8(g_pMyApp->m_options.command.c_str())));
}

// Tried at each CPU tick until all conditions hold, and then done once. Until then the 20 s limit
// from the constructor is what ends the run.
void mainFrame::reportReady() {
    // Unattended runs: once the stream runs and the window stands alone, the
    // run is announced and its time starts.
    if (bReadyReported || !g_pMyApp || !g_pMyApp->m_options.unattended) return;
    if (!streamOpen() || g_pKorSplash || !IsShown()) return;
    bReadyReported = true;
    const korLiveRunOptions& o = g_pMyApp->m_options;
    // The file is opened even when there is no editor, so its existence alone announces that the
    // run is ready; the editor's rectangle is an extra line. If it cannot be opened, the run goes
    // on without it.
    if (!o.readyPath.empty())
        if (FILE* f = std::fopen(o.readyPath.c_str(), "w")) {
            // Where the editor lies on the screen, for a test's pointer.
            Ux_miscNativeAccess* engine = currentEngine();
            auto* editor = engine ? dynamic_cast<korGenericGUI*>(engine->getMainGUI()) : nullptr;
            if (editor) {
                const wxRect r = editor->GetScreenRect();
                std::fprintf(f, "editor=%d,%d,%d,%d\n", r.x, r.y, r.width, r.height);
            }
            std::fclose(f);
        }
    if (o.midiProgramMs > 0 && o.midiProgramCount > 0) {
        m_midiProgramTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            korLiveRunFacts& f = g_pMyApp->m_facts;
            // The first call comes from a one-shot timer with the longer of the interval and the
            // delay; here it turns into a steady one. With an interval of 100, a delay of 500 and
            // a count of 3, programs 0, 1 and 2 go out at 500, 600 and 700 ms. At 800 ms the timer
            // stops, and the run ends 3 s later.
            if (!m_midiProgramTimer.IsRunning() || m_midiProgramTimer.IsOneShot())
                m_midiProgramTimer.Start(g_pMyApp->m_options.midiProgramMs, wxTIMER_CONTINUOUS);
            if (f.midiProgramsSent >= g_pMyApp->m_options.midiProgramCount) {
                // The run ends a little after the last change.
                m_midiProgramTimer.Stop();
                m_runEndTimer.StartOnce(3000);
                return;
            }
            // As the MIDI input's poll hands a message to the engine.
            const uint8_t program = static_cast<uint8_t>(f.midiProgramsSent % 31);
            ++f.midiProgramsSent;
            f.midiProgramLast = program;
            g_pMyApp->m_wrapper.OnMidiIn(0xC0, program, 0);
        });
        m_midiProgramTimer.StartOnce(std::max(o.midiProgramMs, o.midiProgramDelayMs));
    }
    if (o.reopenDevices) {
        // The menu entry as a user chooses it: through the menu's identifier.
        CallAfter([this]() { ProcessCommand(wxXmlResource::GetXRCID("IDS_AUDIO_DEVICES")); });
    }
    if (!o.command.empty()) {
        const int id = wxXmlResource::GetXRCID(wxString::FromUTF8(o.command.c_str()));
        // The id is copied into the lambda because it outlives this call. A negative delay leaves
        // the timer unstarted, and the command is then run only by SIGUSR1 through
        // runSignalledCommand.
        m_commandTimer.Bind(wxEVT_TIMER, [this, id](wxTimerEvent&) { ProcessCommand(id); });
        if (o.commandDelayMs >= 0) m_commandTimer.StartOnce(std::max(1, o.commandDelayMs));
    }
    // The same state is noted as ready and as last, so a run without header actions still ends
    // with valid last values. The actions below update only the last ones.
    readHeader(g_pMyApp->m_facts.headerBankReady, g_pMyApp->m_facts.headerProgramReady);
    readHeader(g_pMyApp->m_facts.headerBankLast, g_pMyApp->m_facts.headerProgramLast);
    if (!o.headerActions.empty()) {
        // The list is split at commas, and the 0 turns off the escape character:
        // "program:2,wait,escape" becomes three actions, run about 200 ms apart in this order.
        for (const wxString& a : wxSplit(wxString::FromUTF8(o.headerActions), ',', 0)) m_headerActions.push_back(a.utf8_string());
        m_headerTimer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (m_headerActions.empty()) return;
            // Copied out before the entry is erased, and erased before it is run. The action may
            // open a dialog in whose loop this timer fires again, and that call must find the next
            // action at the front.
            const std::string action = m_headerActions.front();
            m_headerActions.erase(m_headerActions.begin());
            // The next one comes also while this one's dialog runs.
            if (!m_headerActions.empty()) m_headerTimer.StartOnce(200);
            runHeaderAction(action);
            readHeader(g_pMyApp->m_facts.headerBankLast, g_pMyApp->m_facts.headerProgramLast);
        });
        m_headerTimer.StartOnce(200);
    }
    // Starting the timer again replaces the 20 s limit set in the constructor. A negative runMs
    // leaves that limit in force; 0 is raised to 1 ms.
    if (o.runMs >= 0) m_runEndTimer.StartOnce(std::max(1, o.runMs));
}

// ---------------------------------------------------------------- MIDI

bool mainFrame::prepareMidiSubSystem() {
    KOR_LOG_SCOPE("mainFrame::prepareMidiSubSystem");
    // Like its audio counterpart it works once per preparation, but here a second call passes
    // without a warning.
    if (bMidiPrepared) return true;
    bMidiPrepared = true;
    if (g_pKorSplash) splashAdd(tr("Finding midi devices..."));
    m_pMidiIn = nullptr;
    const int32_t count = Pm_CountDevices();
    KOR_LOG(KOR_LOG_STATUS, "Finding MIDI devices");
    KOR_LOG(KOR_LOG_TEXT_DUMP, "Midi device counts: %d", count);
    int32_t inputs = 0;
    for (int32_t id = 0; id < count; ++id) {
        const PmDeviceInfo* info = Pm_GetDeviceInfo(id);
        // The count covers outputs too, so inputs are counted separately. The device id stays the
        // position in PortMidi's whole list, not the position among the inputs.
        if (!info || !info->input) continue;
        ++inputs;
        if (g_pKorSplash) {
            splashReplace(info->name ? info->name : "");
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        KOR_LOG(KOR_LOG_TEXT_DUMP, "DEVICE: %d,   %s, %s, input:%s, output:%s", id, info->name, info->interf,
                info->input ? "YES" : "no", info->output ? "YES" : "no");
    }
    if (g_pMyApp) g_pMyApp->m_facts.midiDevices = inputs;
    if (g_pKorSplash) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char line[128];
        std::snprintf(line, sizeof line, "%d midi input devices found", inputs);
        splashReplace(line);
    }
    // A stored id wins over PortMidi's default input. It is overruled only when there is no input
    // at all; an id that no longer fits shows up when startMidi tries to open it.
    iMidiDevice = g_pMyApp->m_prefs.getInt("midi device in", count > 0 ? Pm_GetDefaultInputDeviceID() : -1);
    if (inputs == 0) {
        KOR_LOG(KOR_LOG_STATUS, "No midi input devices, disabling midi...");
        iMidiDevice = -1;
    }
    return true;
}

bool mainFrame::startMidi() {
    KOR_LOG_SCOPE("mainFrame::startMidi");
    if (m_pMidiIn) return true;
    if (iMidiDevice == -1) {
        KOR_LOG(KOR_LOG_STATUS, "No midi device selected. Will not use midi.");
        return false;
    }
    KOR_LOG(KOR_LOG_STATUS, "MIDI device %d selected. Starting...", iMidiDevice);
    // PortTime has to run before the input is opened, because korPtTime is given to PortMidi as
    // its clock. The 100 is the number of events PortMidi buffers between two polls.
    Pt_Start(1, nullptr, nullptr);
    const PmError e = Pm_OpenInput(&m_pMidiIn, iMidiDevice, nullptr, 100,
                                   korPtTime, nullptr);
    if (e == pmNoError && m_pMidiIn) {
        // The timer exists only while an input is open. Its first shot is single; the handler then
        // starts it again as a continuous one.
        m_pMidiTimer = new wxTimer(this, kTimerMidiPoll);
        if (!m_pMidiTimer->StartOnce(20)) KOR_LOG(KOR_LOG_ERROR, "Could not start timer");
        return true;
    }
    // Cleared so that a later call tries again and the poll and stop functions see no input. The
    // device name is looked up anew for the message and may be empty when the id is no longer
    // valid.
    m_pMidiIn = nullptr;
    const PmDeviceInfo* info = Pm_GetDeviceInfo(iMidiDevice);
    const char* name = info && info->name ? info->name : "";
    KOR_LOG(KOR_LOG_ERROR, "Could not open MIDI device %s", name);
    korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "Could not open MIDI device %s.\nError code %d", name,
               static_cast<int>(e));
    return false;
}

void mainFrame::OnTimerMidiPoll(wxTimerEvent&) {
    if (!m_pMidiIn || !m_pMidiTimer) return;
    // Stopped while the queue is drained, so the handler is not entered again should the engine
    // run an event loop during OnMidiIn. It is started again after the loop.
    m_pMidiTimer->Stop();
    // Takes one message at a time until none is left. Poll and read report errors as negative
    // numbers; both conditions then end the loop, and the next tick tries again.
    while (Pm_Poll(m_pMidiIn) > 0) {
        PmEvent event;
        if (Pm_Read(m_pMidiIn, &event, 1) != 1) break;
        const uint8_t status = static_cast<uint8_t>(Pm_MessageStatus(event.message));
        const uint8_t data1 = static_cast<uint8_t>(Pm_MessageData1(event.message));
        const uint8_t data2 = static_cast<uint8_t>(Pm_MessageData2(event.message));
        KOR_LOG(KOR_LOG_VERBOSE, "MIDI event: time %ld, %2lx %2lx %2lx", static_cast<long>(event.timestamp),
                static_cast<unsigned long>(status), static_cast<unsigned long>(data1),
                static_cast<unsigned long>(data2));
        if (g_pMyApp) g_pMyApp->m_wrapper.OnMidiIn(status, data1, data2);
    }
    m_pMidiTimer->Start(20, wxTIMER_CONTINUOUS);
}

bool mainFrame::stopMidi() {
    KOR_LOG_SCOPE("mainFrame::stopMidi");
    // Returns false when there was nothing to stop. The timer is deleted before the input is
    // closed, so no poll can reach a closed stream.
    if (!bMidiPrepared || !m_pMidiIn) return false;
    delete m_pMidiTimer;
    m_pMidiTimer = nullptr;
    Pm_Close(m_pMidiIn);
    m_pMidiIn = nullptr;
    return true;
}

bool mainFrame::unprepareMidiSubSystem() {
    KOR_LOG_SCOPE("mainFrame::unprepareMidiSubSystem");
    // Ends PortMidi only if this window prepared it. An open input has to be closed first, and the
    // destructor calls stopMidi for that.
    if (bMidiPrepared) {
        bMidiPrepared = false;
        Pm_Terminate();
    }
    return true;
}

void mainFrame::OnMidiDevices(wxCommandEvent&) {
    KOR_LOG_SCOPE("mainFrame::OnMidiDevices");
    {
        Mididevices dialog;
        dialog.Create(this, kDialogId, "MIDI devices", wxDefaultPosition, wxSize(300, -1),
                      wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
        // The dialog changes iMidiDevice directly, while the old input stays open and is still
        // polled. Only the stop and start below bring the new id into use; without the stop,
        // startMidi would return at once because an input is open.
        dialog.setValue(&iMidiDevice);
        korLiveShowModal(dialog);
    }
    g_pMyApp->m_prefs.setInt("midi device in", iMidiDevice);
    stopMidi();
    startMidi();
}
