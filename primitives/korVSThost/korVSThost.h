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
#include <mutex>
#include <string>

#include "platform/vst/korVstAbi.h"

// The window a hosted plug-in's editor lives in (the GUI layer's).
class korVSTEditorProxy {
public:
    virtual ~korVSTEditorProxy() = default;
    // Destroys the window: sends effEditClose while the plug-in is still open
    // and clears the host's editor field.
    virtual void closeEditor() = 0;
    // The plug-in asked for a new editor size, on any thread. True when the
    // window takes it (it resizes on the GUI thread).
    virtual bool requestSize(int32_t width, int32_t height) = 0;
};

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
    void unloadPlugin();
    void askName(const std::string& path);
    bool isLoaded() const { return m_pEffect != nullptr; }
    int32_t getUniqueId() const { return m_pEffect ? m_pEffect->uniqueID : 0; }
    const std::string& getName() const { return m_name; }
    AEffect* getEffect() const { return m_pEffect; }
    bool acceptsMidi() const { return bAcceptsMidi; }

    // Sends effMainsChanged 0 when the plug-in was resumed.
    void suspend();
    // Destroys the editor window, if open.
    void closeGUI();
    void setEditorWindow(korVSTEditorProxy* editor) { m_pEditor = editor; }
    korVSTEditorProxy* getEditorWindow() const { return m_pEditor; }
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

    void* m_pLibrary = nullptr;
    korVstPluginMainProc m_pEntry = nullptr;
    AEffect* m_pEffect = nullptr;
    std::mutex m_queueLock;
    bool bAcceptsMidi = false;
    bool bDuplicateMonoInput = false;
    double dSamplePosition = 0.0;
    int32_t iLastBlockSize = 0;
    int32_t iLastChannelCount = 0;
    float fLastSampleRate = 0.0f;
    std::string m_name;
    korVSTEditorProxy* m_pEditor = nullptr;
    bool bResumed = false;
    VstTimeInfo m_timeInfo{};
    bool* m_pAutoScan = nullptr;
};

// The host callback handed to every plug-in that is loaded or probed.
intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
