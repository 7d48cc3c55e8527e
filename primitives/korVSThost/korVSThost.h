// Hosting one other VST 2.4 plug-in: loading its library by path or by the
// unique id the plug-in list holds, naming it, unloading it, the host
// callback every hosted plug-in calls back into, and the crash-guarded probe
// the plug-in list runs on every file it scans.
//
// Loading, unloading and the probe run on the GUI thread; the owner calls
// loadPlugin and unloadPlugin only under the engine lock with processing
// held off. The probe runs each file in a child program of ours
// ("kestrune_vstprobe", beside the libraries), so a plug-in that crashes or
// hangs while it is probed takes nothing else down.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst/korVstAbi.h"

// The window a hosted plug-in's editor lives in (the GUI layer's).
class korVSTEditorProxy {
public:
    virtual ~korVSTEditorProxy() = default;
    // Destroys the window: sends effEditClose while the plug-in is still open
    // and clears the host's editor field. GUI thread.
    virtual void closeEditor() = 0;
    // The plug-in asked for a new editor size, on any thread. True when the
    // window takes it (it resizes on the GUI thread).
    virtual bool requestSize(int32_t width, int32_t height) = 0;
    // The plug-in is unloaded on another thread than the GUI thread while the
    // window is open: the window takes the plug-in over (resumed: it was
    // resumed) and, on the GUI thread, closes its editor, suspends and closes
    // it, then goes. True when it took it; the host then forgets the plug-in
    // without a call. Called with the editor link's lock held.
    virtual bool adoptPlugin(AEffect*, bool /*resumed*/) { return false; }
};

// What the host and its editor window share: the window the host has open,
// and the lock under which the GUI thread calls into the plug-in's editor
// and any thread unloads the plug-in. Posted work holds it weakly, so a host
// gone meanwhile is never touched.
struct korVSTEditorLink {
    std::recursive_mutex lock;
    korVSTEditorProxy* editor = nullptr;
};

// Makes the editor window of host's plug-in over parent (GUI thread); the
// window writes itself into the host's link. None is installed without a
// GUI layer.
class korVSThost;
using korVSTEditorFactory = korVSTEditorProxy* (*)(void* parent, korVSThost* host);
void korVSThostSetEditorFactory(korVSTEditorFactory factory);

// The plug-in list dialog as the GUI layer provides it: shows the list over
// parent modally (the player may scan and pick) and returns the chosen path,
// empty when nothing was chosen. None is installed without a GUI layer.
using korVSTListDialog = std::string (*)(void* parent, bool* autoScan);
void korVSThostSetListDialog(korVSTListDialog dialog);

// Marks the calling thread as the audio thread while it lives: the host
// callback then writes no log lines (they wait for the next call from
// another thread).
class korVSThostAudioThreadScope {
public:
    korVSThostAudioThreadScope();
    ~korVSThostAudioThreadScope();
    korVSThostAudioThreadScope(const korVSThostAudioThreadScope&) = delete;
    korVSThostAudioThreadScope& operator=(const korVSThostAudioThreadScope&) = delete;

private:
    bool bPrevious;
};
bool korVSThostOnAudioThread();

// One MIDI message waiting for the next block.
struct korVSTMidiMessage {
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
};

class korVSThost {
public:
    // Host texts the callback answers with.
    static constexpr const char* productText = "korVSThost";
    static constexpr const char* vendorText = "Kestrune";
    static constexpr int32_t vendorVersion = 2;
    // Longest plug-in name kept, in bytes (cut at a character boundary).
    static constexpr size_t maxNameBytes = 63;
    // A probe that has not answered by then is killed and counts as crashed.
    static constexpr int32_t probeTimeoutMs = 10000;

    korVSThost();
    virtual ~korVSThost();
    korVSThost(const korVSThost&) = delete;
    korVSThost& operator=(const korVSThost&) = delete;

    // Loads the library at path; true when a plug-in is loaded afterwards.
    // Always unloads the current plug-in first. Refuses a record without the
    // VST magic or without in-place processing.
    bool loadPlugin(const std::string& path);
    // Finds the path of uniqueId in the plug-in list and loads it; name is
    // used in messages only; parent is the window dialogs open over, null
    // when no editor is open.
    bool loadPlugin(int32_t uniqueId, const std::string& name, void* parent);
    // Runs the plug-in list dialog over parent and loads the chosen plug-in;
    // returns the chosen path, empty when none.
    std::string managePlugins(void* parent);
    // The installed plug-in list dialog over parent (GUI thread, no engine
    // lock held); the chosen path, empty when none or without a dialog.
    static std::string runListDialog(void* parent, bool* autoScan);
    void unloadPlugin();
    void askName(const std::string& path);
    bool isLoaded() const { return m_pEffect != nullptr; }
    int32_t getUniqueId() const { return m_pEffect ? m_pEffect->uniqueID : 0; }
    const std::string& getName() const { return m_name; }
    AEffect* getEffect() const { return m_pEffect; }
    bool acceptsMidi() const { return bAcceptsMidi; }

    // Sends effMainsChanged 0 when the plug-in was resumed.
    void suspend();
    // Sends effMainsChanged 1 when the plug-in is loaded and not resumed.
    void resume();

    // ---- processing (audio thread) ----
    // Longest block a plug-in is told about unless the owner says more, and
    // the most channels of either side a plug-in may declare.
    static constexpr int32_t defaultMaxBlock = 4096;
    static constexpr int32_t maxPluginChannels = 256;
    // The MIDI messages kept for the next block; when full the oldest goes.
    static constexpr int32_t midiQueueCapacity = 1024;

    // Owner side, with processing held off (GUI thread, engine lock): the
    // longest block the owner will hand over. The scratch channels are
    // allocated here (and at load), never while processing; a larger size
    // than the plug-in was told makes the next block tell it again; a
    // smaller one keeps the larger size.
    void setMaxBlockSize(int32_t frames);
    int32_t getMaxBlockSize() const { return iMaxBlock; }
    // Runs the plug-in in place on channels buffers of frames samples. The
    // plug-in is configured (rate, block size, resume) at the first block and
    // again only for a new rate or a larger announced block; blocks longer
    // than the announced size are run in pieces of it. Channels the plug-in
    // declares beyond those given get silent inputs and discarded outputs; a
    // mono block into a plug-in with more inputs feeds the signal to its
    // second input too. Allocates nothing, logs only through the audio
    // thread's queue. Without a plug-in the buffers stay as they are.
    void processReplacing(float** buffers, int32_t frames, int32_t channels, float sampleRate);
    // Queues one MIDI message for the next block (any thread); dropped
    // without a plug-in or when it takes no MIDI.
    void addMidiEvent(uint8_t status, uint8_t data1, uint8_t data2);
    // Delivers the queued messages, one effProcessEvents call each, all at
    // delta 0 before the block. Called by processReplacing.
    void processMidiEventQueue();
    int32_t queuedMidiCount() const { return iQueued.load(std::memory_order_relaxed); }
    int64_t droppedMidiCount() const { return iDroppedMidi.load(std::memory_order_relaxed); }
    int32_t getLastBlockSize() const { return iLastBlockSize; }

    // ---- programs, chunks and parameters (GUI thread) ----
    // effSetProgram; false without a plug-in.
    bool loadPreset(int32_t program);
    // The plug-in's name of one of its programs; empty when it has none.
    std::string getProgramName(int32_t program);
    // A copy of the plug-in's program chunk (sizeOut its length); null and
    // sizeOut untouched without a plug-in. A chunk of 0 bytes gives an empty
    // array; a size with no data, or one beyond maxChunkBytes, gives null and
    // size 0.
    static constexpr uint32_t maxChunkBytes = 256u << 20;
    std::unique_ptr<uint8_t[]> getChunk(uint32_t& sizeOut);
    // Hands the plug-in a program chunk (size 0: nothing sent, true). A
    // negative size or a size without data is refused.
    bool setChunk(const void* data, int32_t size);
    // The plug-in's parameter values in order (countOut of them); null
    // without a plug-in.
    std::unique_ptr<float[]> getParams(int32_t& countOut);
    // Sets min(count, numParams) parameters; infinities and NaNs become 0.5,
    // denormals 0. False without a plug-in or values.
    bool setParams(const float* values, int32_t count);
    // The value a stored parameter is given as.
    static float safeParameter(float value);
    // ---- the editor window (GUI thread) ----
    // Opens the plug-in's editor window over parent (null: unparented); with
    // no plug-in, no window layer or a window already open nothing happens.
    // Always true.
    bool openGUI(void* parent);
    // Destroys the editor window, if open (effEditClose once). Always true.
    bool closeGUI();
    // closeGUI when a window is open, else openGUI(parent). Always true.
    bool toggleGUI(void* parent);
    void setEditorWindow(korVSTEditorProxy* editor);
    korVSTEditorProxy* getEditorWindow() const;
    const std::shared_ptr<korVSTEditorLink>& editorLink() const { return m_editorLink; }
    // The editor window's idle period in milliseconds (10 .. 1000).
    static constexpr int32_t defaultIdlePeriodMs = 100;
    void setEditorIdlePeriodMs(int32_t ms);
    int32_t getEditorIdlePeriodMs() const { return iIdlePeriodMs; }
    void setAutoScanFlag(bool* flag) { m_pAutoScan = flag; }

    // Transport the time record reports: frames processed since the load and
    // the rate last given to the plug-in (0 = none yet).
    void setLastSampleRate(float rate) { fLastSampleRate = rate; }
    float getLastSampleRate() const { return fLastSampleRate; }
    void advanceSamplePosition(int32_t frames) { dSamplePosition += frames; }
    double getSamplePosition() const { return dSamplePosition; }
    // Fills the time record anew and returns it (all zero, no flags, while no
    // rate is known).
    VstTimeInfo* fillTimeInfo();

    // Calls into the plug-in (nothing without one).
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f);
    // A text call into a zeroed buffer of size bytes, terminated afterwards
    // whatever the plug-in wrote.
    intptr_t dispatchText(int32_t opcode, int32_t index, char* buffer, size_t size);

    // Library helpers.
    static void* openModule(const std::string& path);
    static korVstPluginMainProc getMainEntry(void* library);
    static void closeModule(void* library);

    // The probe of one file, run in a child program: true for a plug-in
    // (uniqueIdOut its id, nameOut its name); false with uniqueIdOut -2 for
    // a file that is no plug-in, 0 when the entry gave no plug-in, -1 when
    // the probe crashed or hung (nameOut then the file name).
    static bool queryFile(const std::string& path, int32_t& uniqueIdOut, std::string& nameOut);
    static bool queryFileWithTimeout(const std::string& path, int32_t& uniqueIdOut, std::string& nameOut,
                                     int32_t timeoutMs);
    // The unguarded probe the child program runs. phase (when given) is
    // called before each of the plug-in phases "open", "names", "close".
    static bool queryFileTry(const std::string& path, int32_t& uniqueIdOut, std::string& nameOut,
                             void (*phase)(const char*) = nullptr);
    // The probe program's path; empty when it cannot be found.
    static std::string probeProgram();
    // Where probeProgram looks, in order, for a program or library in
    // programFolder and the installation folder the assets were found in.
    static std::vector<std::string> probeCandidates(const std::string& programFolder,
                                                    const std::string& installFolder);
    // The first of the candidates that is an executable file; empty none.
    static std::string probeProgramFor(const std::string& programFolder, const std::string& installFolder);

    // The display name from the plug-in's texts: product, else effect name,
    // else the file name without folder and extension; control characters
    // removed, invalid UTF-8 replaced, cut to maxNameBytes.
    static std::string displayName(const char* product, const char* effectName, const std::string& path);
    // A name as the list keeps it: valid UTF-8 without control characters,
    // at most maxNameBytes.
    static std::string cleanName(const std::string& raw);
    static std::string fileStem(const std::string& path);

    // Any request the host callback does not serve is logged once per
    // process; lines asked for on the audio thread are written by the next
    // call from another thread, or here.
    static void flushCallbackLog();

private:
    void resetPluginState();
    void allocateScratch();
    void clearMidiQueue();
    void runPlugin(float** buffers, int32_t frames, int32_t channels);

    void* m_pLibrary = nullptr;
    korVstPluginMainProc m_pEntry = nullptr;
    AEffect* m_pEffect = nullptr;
    std::mutex m_queueLock;
    std::atomic<bool> bAcceptsMidi{false};
    // The MIDI ring: head is the oldest message; iQueued is also read
    // without the lock (a glance before taking it).
    korVSTMidiMessage m_queue[midiQueueCapacity] = {};
    int32_t iQueueHead = 0;
    std::atomic<int32_t> iQueued{0};
    std::atomic<int64_t> iDroppedMidi{0};
    korVSTMidiMessage m_delivery[midiQueueCapacity] = {};
    // Scratch channels: silent inputs and discarded outputs of iScratchFrames
    // samples each, iPluginChannels of each, and the channel arrays.
    std::vector<float> m_scratch;
    std::vector<float*> m_inputs;
    std::vector<float*> m_outputs;
    int32_t iScratchFrames = 0;
    int32_t iPluginChannels = 0;
    int32_t iMaxBlock = 0;  // 0: the owner has said nothing yet
    bool bDuplicateMonoInput = false;
    double dSamplePosition = 0.0;
    int32_t iLastBlockSize = 0;
    int32_t iLastChannelCount = 0;
    float fLastSampleRate = 0.0f;
    std::string m_name;
    std::shared_ptr<korVSTEditorLink> m_editorLink = std::make_shared<korVSTEditorLink>();
    int32_t iIdlePeriodMs = defaultIdlePeriodMs;
    bool bResumed = false;
    VstTimeInfo m_timeInfo{};
    bool* m_pAutoScan = nullptr;
    // The id loadPlugin by id last refused (told once); INT32_MIN none.
    int32_t iRefusedId = INT32_MIN;
};

// The host callback handed to every plug-in that is loaded or probed.
intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
