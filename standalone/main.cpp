// Process entry and application object of the standalone host.
#include <dlfcn.h>
#include <signal.h>
#include <xmmintrin.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <wx/image.h>
#include <wx/sizer.h>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korGuiBridgeWx/korGuiBridgeWx.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"
#include "product/CreateDestroy.h"
#include "product/gui/FerroGUI.h"
#include "standalone/korLiveApp.h"

// Starts the standalone program and fixes the order of its start and end. main sets up signals and
// the display backend and enters wxWidgets, which calls OnInit: options, GUI bridge, engine,
// preferences, saved state, then the window around the editor. OnExit saves the state while the
// engines still exist, destroys them, writes the facts of the run if asked to and takes the
// bridges out. The signal handlers only set variables, which korLiveExitSignal and
// korLiveCommandSignals hand out.
MyApp* g_pMyApp = nullptr;

namespace {
// When the data folder is still empty, korJoinInstallPath is called for its effect on
// korDataFolder alone; its result is dropped and the folder is asked for again.
std::string dataFile(const char* name) {
    if (korDataFolder().empty()) korJoinInstallPath("");
    return korDataFolder() + "/" + name;
}

bool writeWholeFile(const std::string& path, const void* data, size_t size) {
    // Written beside the old file, put on disk and moved over it, so that a
    // failed write never leaves half a state file.
    return korFile::Replace(path, data, size);
}

// Writes one key=value line for each fact, flags as 0 or 1. A file that cannot be opened is passed
// over silently. A new fact needs its key and its argument at the same position: a swap of two int
// values would compile and mislabel both.
void writeRunFacts(const std::string& path, const korLiveRunFacts& f) {
    FILE* out = std::fopen(path.c_str(), "w");
    if (!out) return;
    std::fprintf(out,
                 "preset_result=%d\npreset_bytes=%d\nsaved_preset_bytes=%d\nprefs_damaged=%d\npreset_damaged=%d\n"
                 "audio_dialogs=%d\nmidi_devices=%d\nconfig_changed=%d\nstream_started=%d\nstream_starts=%d\ntechnology=%d\n"
                 "input_device=%d\noutput_device=%d\nsample_rate=%d\ncallbacks=%lld\nengine_blocks=%lld\n"
                 "zeroed_blocks=%lld\nframes_per_callback=%d\nfirst_ns=%lld\nlast_ns=%lld\nengine_chunk=%d\n"
                 "stream_died=%d\nexit_by_signal=%d\nprogram_bank=%d\nprogram_id=%d\nchain_modules=%d\n",
                 f.presetResult, f.presetBytes, f.savedPresetBytes, f.prefsDamaged ? 1 : 0, f.presetDamaged ? 1 : 0,
                 f.audioDialogs, f.midiDevices, f.configChanged ? 1 : 0, f.streamStarted ? 1 : 0, f.streamStarts,
                 f.technology,
                 f.inputDevice, f.outputDevice, f.sampleRate, static_cast<long long>(f.callbacks),
                 static_cast<long long>(f.engineBlocks), static_cast<long long>(f.zeroedBlocks),
                 f.framesPerCallback, static_cast<long long>(f.firstNs), static_cast<long long>(f.lastNs),
                 f.engineChunk, f.streamDied ? 1 : 0, f.exitBySignal ? 1 : 0, f.programBank, f.programId,
                 f.chainModules);
    std::fprintf(out, "header_bank_ready=%s\nheader_program_ready=%s\nheader_bank_last=%s\nheader_program_last=%s\n",
                 f.headerBankReady.c_str(), f.headerProgramReady.c_str(), f.headerBankLast.c_str(),
                 f.headerProgramLast.c_str());
    std::fprintf(out, "midi_programs_sent=%d\nmidi_program_last=%d\nchain=%s\neditor_faces=%s\n", f.midiProgramsSent,
                 f.midiProgramLast, f.chainNames.c_str(), f.editorFaces.c_str());
    std::fprintf(out, "audio_lock_waits=%lld\nshort_hold_skips=%lld\nengine_bits=%d\n",
                 static_cast<long long>(f.audioLockWaits), static_cast<long long>(f.shortHoldSkips), f.engineBits);
    std::fclose(out);
}

// Asks for the float engine first, then the double one; 0 means the wrapper has neither at index
// 0.
int32_t currentEngineChunk(korFormatWrapper& wrapper) {
    if (auto* e = wrapper.getFloatEngine(0)) return e->getChunkSize();
    if (auto* e = wrapper.getDoubleEngine(0)) return e->getChunkSize();
    return 0;
}
}  // namespace

namespace {
// 0 until an exit signal arrives. volatile sig_atomic_t is the type a signal handler may portably
// write.
volatile std::sig_atomic_t g_exitSignal = 0;

// A count rather than a flag: two signals between two reads raise it by 2, unless the system
// merged them while the first was pending.
volatile std::sig_atomic_t g_commandSignals = 0;

// Keeps the first signal, so SIGINT followed by SIGTERM still reports SIGINT. The handler returns
// to the interrupted code, and the process runs on until the program ends itself.
void korLiveOnExitSignal(int signal) {
    if (g_exitSignal == 0) g_exitSignal = signal;
}
void korLiveOnCommandSignal(int) { g_commandSignals = g_commandSignals + 1; }
}  // namespace

void korLiveInstallExitSignals() {
    struct sigaction action {};
    action.sa_handler = korLiveOnExitSignal;
    sigemptyset(&action.sa_mask);
    // Lets the system resume interrupted calls that can be restarted, instead of failing them with
    // EINTR. SIGUSR1 below reuses the struct, so the flag holds for it too.
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaction(s, &action, nullptr);
    action.sa_handler = korLiveOnCommandSignal;
    sigaction(SIGUSR1, &action, nullptr);
}

int korLiveExitSignal() { return static_cast<int>(g_exitSignal); }
int korLiveCommandSignals() { return static_cast<int>(g_commandSignals); }

// In an unattended run a one-shot timer ends the dialog after 400 ms, and the caller gets 0
// instead of a button's id. The timer fires inside ShowModal's own event loop, so both it and the
// dialog it refers to are still alive then.
int korLiveShowModal(wxDialog& dialog) {
    if (g_pMyApp && g_pMyApp->m_options.unattended) {
        wxTimer closer;
        closer.Bind(wxEVT_TIMER, [&dialog](wxTimerEvent&) {
            // EndModal is allowed only while the dialog is modal.
            if (dialog.IsModal()) dialog.EndModal(0);
        });
        closer.StartOnce(400);
        return dialog.ShowModal();
    }
    return dialog.ShowModal();
}

MyApp::MyApp() = default;
MyApp::~MyApp() = default;

bool MyApp::OnInit() {
    g_pMyApp = this;
    // Arguments that match nothing are ignored. The offsets below are the prefix lengths:
    // "--run-ms=" has 9 characters, so "--run-ms=5000" leaves "5000". A changed option name needs
    // its number changed too.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i].utf8_string();
        if (a == "--unattended")
            m_options.unattended = true;
        else if (a.rfind("--run-ms=", 0) == 0)
            m_options.runMs = std::atoi(a.c_str() + 9);
        else if (a.rfind("--stats=", 0) == 0)
            m_options.statsPath = a.substr(8);
        else if (a == "--reopen-devices")
            m_options.reopenDevices = true;
        else if (a.rfind("--ready=", 0) == 0)
            m_options.readyPath = a.substr(8);
        else if (a.rfind("--command=", 0) == 0)
            m_options.command = a.substr(10);
        else if (a.rfind("--command-delay-ms=", 0) == 0)
            m_options.commandDelayMs = std::atoi(a.c_str() + 19);
        else if (a.rfind("--header=", 0) == 0)
            m_options.headerActions = a.substr(9);
        else if (a.rfind("--midi-programs=", 0) == 0)
            std::sscanf(a.c_str() + 16, "%d,%d,%d", &m_options.midiProgramMs, &m_options.midiProgramCount,
                        &m_options.midiProgramDelayMs);
    }

    // The bridge goes in before the product editor; both the failure path below and OnExit remove
    // them in reverse order.
    korWxGuiBridge* bridge = korGuiBaseInstall();
    bridge->setUnattended(m_options.unattended);
    korInstallProductEditor();

    KOR_LOG_SCOPE("MyApp::OnInit");
    // wxImage takes over the handlers and deletes them at its own clean-up, so nothing here frees
    // them.
    wxImage::AddHandler(new wxJPEGHandler);
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxICOHandler);

    createOurNativePlug(m_wrapper);
    Ux_miscNativeAccess* engine = m_wrapper.getCurrentEngine();
    if (!engine) {
        korMessage(KOR_MB_OK | KOR_MB_ICON_ERROR, "%s", "The processing engine could not be created.");
        // OnExit does not follow a failed start: take the bridges out here.
        korUninstallProductEditor();
        korGuiBaseUninstall();
        return false;
    }
    m_wrapper.setOutputLimiter(true);
    m_wrapper.setMidiLearnEnabled(true);

    // Preferences: a damaged file is reported and the defaults apply.
    const std::string prefsPath = dataFile("preferences.dat");
    // Set first, because load() below and save() in saveState() are given no path.
    m_prefs.setFile(prefsPath);
    if (korFile::Exists(prefsPath)) {
        std::vector<uint8_t> bytes;
        korFile f(prefsPath, korFile::Mode::read);
        bool ok = f.IsOpened() && f.readWhole(bytes);
        f.Close();
        if (ok) {
            // A successful load is not enough. The store is turned back into bytes and the sizes
            // are compared: a file of 200 bytes that comes back as 180 counts as damaged.
            ok = m_prefs.loadFromBytes(bytes.data(), bytes.size());
            // Records the store had to skip make the file damaged too.
            if (ok && m_prefs.saveToBytes().size() != bytes.size()) ok = false;
        }
        if (!ok) {
            m_facts.prefsDamaged = true;
            KOR_LOG(KOR_LOG_ERROR, "Preferences file %s is damaged; using defaults", prefsPath.c_str());
            // m_prefs is not replaced but loaded with the bytes of a new, empty store; reads such
            // as the sample rate below then fall back on the default they pass.
            korPref fresh;
            const std::vector<uint8_t> empty = fresh.saveToBytes();
            m_prefs.loadFromBytes(empty.data(), empty.size());
            korMessage(KOR_MB_OK | KOR_MB_ICON_EXCLAMATION,
                       "The preferences file\n%s\nis damaged. The program starts with default settings.",
                       prefsPath.c_str());
        }
    } else {
        m_prefs.load();  // logs the first run
    }

    // Without stored values the engine starts with 2 channels at 44100 Hz.
    engine->setChannels(m_prefs.getInt("audio device channels", 2));
    engine->setExternalSampleRate(static_cast<float>(m_prefs.getInt("audio samplerate", 44100)));

    const std::string presetPath = dataFile("live_preset.dat");
    {
        korFile state;
        // When the file cannot be opened, as on a first start, no message appears and the preset
        // facts keep their initial values.
        if (state.Open(presetPath, korFile::Mode::read)) {
            int32_t size = 0;
            uint8_t* buffer = state.readWhole(&size);
            m_facts.presetBytes = size;
            const bool applied = engine->setPreset(buffer, size, false);
            m_facts.presetResult = applied ? 1 : 0;
            // The buffer from readWhole belongs to this block and ends here, so the engine must
            // not hold on to it after setPreset.
            delete[] buffer;
            state.Close();
            if (!applied) {
                m_facts.presetDamaged = true;
                KOR_LOG(KOR_LOG_ERROR, "Saved state %s rejected", presetPath.c_str());
                // A rejected state may have emptied the chain and kept the
                // levels: start as a first start does, on the current program
                // of the bank (none: the default program).
                if (engine->getCurrentProgramId() >= 0) engine->loadProgram(engine->getCurrentProgramId());
                else engine->resetPreset();
                korMessage(KOR_MB_OK | KOR_MB_ICON_EXCLAMATION,
                           "The saved state\n%s\ncould not be read. The program starts with its default program.",
                           presetPath.c_str());
            }
        }
    }

    korSize editorSize{};
    engine->getGUISize(&editorSize);
    // Each side falls back on its own: a reported 0 x 300 becomes 750 x 300.
    if (editorSize.width < 1) editorSize.width = 750;
    if (editorSize.height < 1) editorSize.height = 128;
    std::string title;
    engine->getTitle(&title);

    mainFrame* frame = new mainFrame(wxString::FromUTF8(title.c_str()));
    wxPanelDiscrete* panel = korAddEditorHolder(frame, wxSize(editorSize.width, editorSize.height));
    engine->createGUI(panel);
    // Comes after createGUI, since Fit sizes the frame around what it contains.
    frame->Fit();
    frame->Layout();
    frame->Centre(wxBOTH);
    return true;
}

// True only when the preset was written; the preferences are saved in either case and do not
// affect the result. The engine's facts are copied here because the engines are gone by the time
// OnExit writes them out.
bool MyApp::saveState() {
    KOR_LOG_SCOPE("MyApp::saveState");
    bool written = false;
    if (Ux_miscNativeAccess* engine = m_wrapper.getCurrentEngine()) {
        m_facts.engineChunk = currentEngineChunk(m_wrapper);
        m_facts.programBank = engine->getCurrentBank();
        m_facts.programId = engine->getCurrentProgramId();
        m_facts.chainModules = engine->getModuleCount();
        void* data = nullptr;
        int32_t size = 0;
        // If there is no usable preset, the state file of the previous run stays as it is.
        if (engine->getPreset(&data, &size) && data && size > 0) {
            if (writeWholeFile(dataFile("live_preset.dat"), data, static_cast<size_t>(size))) {
                m_facts.savedPresetBytes = size;
                written = true;
            }
        }
        // Outside the condition, so that a buffer left by a failed getPreset is freed as well;
        // delete[] on null does nothing.
        delete[] static_cast<uint8_t*>(data);
    }
    m_prefs.save();
    return written;
}

int MyApp::OnExit() {
    KOR_LOG_SCOPE("MyApp::OnExit");
    saveState();
    destroyEngines(m_wrapper);
    // Needs only m_facts, so it can follow the end of the engines.
    if (!m_options.statsPath.empty()) writeRunFacts(m_options.statsPath, m_facts);
    korUninstallProductEditor();
    korGuiBaseUninstall();
    // wxWidgets ignores this value; the exit code comes from OnRun through wxEntry.
    return 0;
}

// Registers the application class without generating a main, as the one below has work to do
// before wxEntry.
wxIMPLEMENT_APP_NO_MAIN(MyApp);

// The pointer and key queries and the window ids that hosted editors need
// exist on X11 only (XWayland serves Wayland desktops). GDK comes with the
// toolkit's libraries, so its entry is looked up rather than linked.
static void useX11Backend() {
    using SetBackends = void (*)(const char*);
    // GDK heeds this only before it opens its display, so main calls it ahead of wxEntry. If the
    // symbol is not found, the choice of backend stays with GDK.
    if (auto set = reinterpret_cast<SetBackends>(dlsym(RTLD_DEFAULT, "gdk_set_allowed_backends"))) set("x11");
}

int main(int argc, char** argv) {
    // Denormal results of this thread's floating-point work become zero.
    _mm_setcsr(_mm_getcsr() | 0x8000);
    // Installed before the toolkit starts, so a signal during start-up is recorded instead of
    // ending the process.
    korLiveInstallExitSignals();
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // An empty variable counts as unset.
    if ((!display || !*display) && (!wayland || !*wayland)) {
        std::fprintf(stderr,
                     "kestrune_live: no graphical display. Start it inside a desktop session "
                     "(DISPLAY or WAYLAND_DISPLAY must be set).\n");
        return 1;
    }
    useX11Backend();
    return wxEntry(argc, argv);
}
