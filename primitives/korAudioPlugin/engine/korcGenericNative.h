// The framework engine, in two precisions:
//   korcGenericNative<float, 0>   32-bit samples, the chain runs at the host's rate
//   korcGenericNative<double, 1>  64-bit samples, mix-down quality
//
// It owns the module catalogue, the chain, the program and bank state, the
// MIDI map, the automation state, the meters and the editor, and implements
// the engine interface. Its bodies are spread over several units by subject:
//   korcGenericNative.cpp          members, construction, small operations
//   korcGenericNativeOptions.cpp   the options file and the display options
//   korcGenericNativeHeader.cpp    chain header levels
//   korcGenericNativeRegistry.cpp  catalogue, categories, descriptors
//   korcGenericNativeModules.cpp   module creation, chain clearing, lookups
//   korcGenericNativeEditor.cpp    editor hooks
//   korcGenericNativeStartup.cpp   second construction step, load estimates
//   korcGenericNativeProcess.cpp   process entries, oversampling, skip and fades,
//                                  preparation, rate and channel changes
//   korcGenericNativeChainRun.cpp  the chain runner, limiter and meters
//   korcGenericNativeChainEdit.cpp chain editing and the MIDI map upkeep
//   korcGenericNativePrograms.cpp  program chunks, programs and banks
//   korcGenericNativeMidi.cpp      MIDI input and the MIDI map
//   korcGenericNativeAutomation.cpp host automation
//   korcGenericNativePending*.cpp  operations whose subjects are still to come
// Each unit instantiates both precisions at its end.
#pragma once
#include <atomic>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korAudioPlugin/core/korCriticalSection.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korAudioPlugin/core/korParamRamp.h"
#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korDefaultCabinetRequest.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korAudioPlugin/engine/korParamMap.h"
#include "primitives/korAudioPlugin/engine/korProgramChangeWorker.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"
#include "primitives/korAudioPlugin/presets/korRSA.h"

class korFormatWrapper;
class korPresetManager;
class korTextFile;

template <typename T, int B>
class korcGenericNative;

// One signal path of the chain runner.
struct korSignalPath {
    int32_t iFrames = 0;
    korcChannelBuffers buffers;
    int32_t iChannelMode = 0;
};

// Processor-load estimate of one module type, in microseconds per sample at
// 44100 Hz; -1 when there is none.
struct korModulePerformance {
    std::string name;
    double mono = -1.0;
    double stereo = -1.0;
};

// A key pair of the program block enciphering, by utility key number.
struct korEnginePublicKey {
    int32_t iKeyNumber = 0;
    R_RSA_PUBLIC_KEY key{};
};
struct korEnginePrivateKey {
    int32_t iKeyNumber = 0;
    R_RSA_PRIVATE_KEY key{};
};

// State of one section of the four-times oversampling filter: scaled inputs
// and outputs, [0] oldest, [8] newest.
struct korcLowpass8History {
    double x[9] = {};
    double y[9] = {};
};

// The current program and bank; -1 means none. The numbers are read on
// any thread without the engine lock (the editor's lists, a host's
// getProgram) and set under it.
struct korProgramBankState {
    std::string programName;
    std::atomic<int32_t> iCurrentBank{-1};
    std::atomic<int32_t> iCurrentProgram{-1};
};

// The listener that controls report their mouse gestures to: button down
// closes a host-automation gesture still open, button up ends the open one.
template <typename T, int B>
class korcControlCallback_GN final : public korControlCallback {
public:
    explicit korcControlCallback_GN(korcGenericNative<T, B>* engine) : m_pEngine(engine) {}
    virtual ~korcControlCallback_GN() = default;
    void OnControlDown() override;
    void OnControlUp() override;
    void OnControlDrag() override {}

private:
    korcGenericNative<T, B>* m_pEngine;
};

template <typename T, int B>
class korcGenericNative : public Ux_miscNativeAccess, public Ux_korModuleLookup {
public:
    using sample_type = T;
    static constexpr int precision_flag = B;
    using module_type = korcModuleCore<T, B>;

    explicit korcGenericNative(korFormatWrapper* host);
    korcGenericNative(const korcGenericNative&) = delete;
    korcGenericNative& operator=(const korcGenericNative&) = delete;

    // --- the engine interface, in slot order ---
    void postCtor(int32_t forcedBankId, int32_t forcedProgramId) override;
    korSize* getGUISize(korSize* size) override = 0;
    Ux_korEditor* getMainGUI() override;
    void clearMainGUI() override;
    bool setHeaderParameterBool(int32_t controlId, bool value) override;
    bool setHeaderParameterInt(int32_t controlId, int32_t value) override;
    bool setHeaderParameterFloat(int32_t controlId, float value) override;
    bool getHeaderParameterBool(int32_t controlId, bool* out) override;
    bool getHeaderParameterInt(int32_t controlId, int32_t* out) override;
    bool getHeaderParameterFloat(int32_t controlId, float* out) override;
    Ux_korChainHeaderPanel* getChainHeaderPanel() override;
    bool resetPreset() override;
    int32_t reserved12() override { return 0; }
    int32_t reserved13() override { return 0; }
    bool hasProductGUI() override { return false; }
    bool openModuleTweak(Ux_korModulePanel* modulePanel) override;
    korControlCallback* getControlCallback() override;
    int32_t reserved17() override { return 0; }
    int32_t getModuleIndex(Ux_miscCoreAccess* module) override;
    bool moveModule(int32_t from, int32_t to) override;
    bool insertModuleLast(int32_t catalogueIndex) override;
    bool deleteModule(Ux_miscCoreAccess* module) override;
    bool replaceModule(Ux_miscCoreAccess* module, int32_t catalogueIndex) override;
    bool insertModuleAfter(Ux_miscCoreAccess* module, int32_t catalogueIndex) override;
    bool insertModuleBefore(Ux_miscCoreAccess* module, int32_t catalogueIndex) override;
    int32_t getModuleCount() override;
    bool prepareProcessing() override;
    bool unprepareProcessing() override;
    void setOutputLimiter(bool on) override { bOutputLimiter.store(on, std::memory_order_relaxed); }
    void setMidiLearnEnabled(bool on) override { bMidiLearn = on; }
    bool isMidiLearnEnabled() override { return bMidiLearn; }
    void measureModulePerformance() override;
    std::string* getLibraryCredits(std::string* out) override = 0;
    std::string* getCredits(std::string* out) override = 0;
    void doSkipProcessing(bool fastFadeIn, bool fadeFromZero) override;
    void dontSkipProcessing() override;
    std::vector<MODULE_CORE_INFO>* getModuleCoreList() override { return &m_moduleCores; }
    std::vector<korModuleCategory>* getModuleCoreCategories() override { return &m_moduleCategories; }
    int32_t getModuleSplitterKind(int32_t chainIndex) override;
    int32_t getModuleCoreCategory(const std::string& registryName) override;
    korCriticalSection* getLock() override { return &m_lock; }
    void makeParameterMappable(int32_t moduleIndex, int32_t parameterId, int32_t midiStatus,
                               int32_t midiData1) override;
    bool openMidiMap(wxWindow* parent, int32_t moduleIndex, int32_t parameterId) override;
    int32_t reserved43() override { return 0; }
    std::string* getTitle(std::string* out) override;
    float getDacLevelDb() override;
    float getInputLevelDb() override;
    float getOutputLevelDb() override;
    float getLimitLampValue() override;
    int32_t reserved49() override { return 0; }
    int32_t reserved50() override { return 0; }
    int32_t reserved51() override { return 0; }
    bool supportsBankManagement() override { return true; }
    std::string* getUserGuideFile(std::string* out) override = 0;
    void OnOpenAbout(wxWindow* parent) override = 0;
    int32_t loadDisplayOptions() override;
    bool selectBank(int32_t bankId) override;
    bool loadProgram(int32_t programId) override;
    int32_t saveProgramToBank(const std::string& bankName, int32_t bankId, const std::string& programName,
                              int32_t position) override;
    bool deleteCurrentProgram(bool resetOnly) override;
    int32_t getCurrentBank() override { return m_programBank.iCurrentBank; }
    int32_t getCurrentProgramId() override { return m_programBank.iCurrentProgram; }
    bool exportBank() override;
    bool importBank() override;
    bool exportProgram(const std::string& kind) override;
    int32_t importProgram(const std::string& kind) override;
    void deleteBank() override;
    int32_t newBank() override;
    std::string* getProgramFileKind(std::string* out) override = 0;
    // The chain run takes these at its next block.
    void resetInputNormalizer() override { m_bResetInputPeak.store(true, std::memory_order_release); }
    void setNormalizeInput(bool on) override { bNormalizeInput.store(on, std::memory_order_relaxed); }
    void resetOutputNormalizer() override { m_bResetOutputPeak.store(true, std::memory_order_release); }
    void setNormalizeOutput(bool on) override { bNormalizeOutput.store(on, std::memory_order_relaxed); }
    bool isOutputLimiterEnabled() override { return bOutputLimiter.load(std::memory_order_relaxed); }
    void getProgramName(char* dst) override;
    std::string* getProgramNameText(std::string* out) override;
    void setProgramName(const char* name) override;
    void setProgramNameText(const std::string& name) override;
    korTextFile* openOptions(bool create) override;
    void closeOptions(korTextFile* file) override;
    void writeOptionBool(const std::string& key, bool value) override;
    void putOptionBool(korTextFile* file, const std::string& key, bool value) override;
    bool readOptionBool(const std::string& key, bool defaultValue) override;
    bool getOptionBool(korTextFile* file, const std::string& key, bool defaultValue) override;
    void putOption(korTextFile* file, const std::string& key, const std::string& value) override;
    void putOptionInt(korTextFile* file, const std::string& key, int32_t value) override;
    std::string* getOption(std::string* out, korTextFile* file, const std::string& key,
                           const std::string& defaultValue) override;
    int32_t getOptionInt(korTextFile* file, const std::string& key, int32_t defaultValue) override;
    Ux_korEditor* createGUI(wxWindow* parent) override;
    Ux_korModulePanel* getModuleGUI(int32_t chainIndex, wxWindow* parent) override;
    int32_t getModuleHeightUnits() override { return m_iGUIHeightUnits; }
    int32_t reserved91() override { return 0; }
    bool hasMidiMap() override { return OnHasMidiMap(); }
    korParamMap* getParamMap() override { return &m_paramMap; }
    std::string* getParamMapParameterName(std::string* out, korParamMap* list, int32_t position) override;
    int32_t reserved95() override { return 0; }
    bool getParamMapMidi(korParamMap* list, int32_t position, int32_t* status, int32_t* data1) override;
    std::string* getParamMapModuleName(std::string* out, korParamMap* list, int32_t position) override;
    int32_t getParamMapModuleIndex(korParamMap* list, int32_t position) override;
    void processInterleaved(float* buffer, int32_t frames, int32_t channels) override;
    void processNonInterleaved(float** inputs, float** outputs, int32_t frames) override;
    int32_t getChannelCount() override { return 2; }
    const char* getVendorText() override;
    const char* getProductText() override;
    int32_t getAutomatableParameterCount() override;
    float getSampleRate() override { return m_sampleRate.load(std::memory_order_relaxed); }
    float getInternalSampleRate() override { return isMixdownQuality() ? getSampleRate() * 4.0f : getSampleRate(); }
    void setExternalSampleRate(float hz) override;
    void setChannels(int32_t channels) override;
    bool isPassThrough() override { return false; }
    bool supportsBankChunks() override { return false; }
    const STOCK_PARAMETER_INFO* getAutomatableParameter(int32_t automatableIndex) override;
    bool sendAutomationInt(int32_t controlId, int32_t value) override;
    bool sendAutomationBool(int32_t controlId, bool value) override;
    bool sendAutomationFloat(int32_t controlId, float value) override;
    float getHostAutomationFloat_0_1_Now(int32_t automatableIndex) override;
    float getHostAutomationFloat_Now(int32_t automatableIndex) override;
    bool setHostAutomationFloat_0_1(int32_t automatableIndex, float value) override;
    bool setHostAutomationFloat(int32_t automatableIndex, float value) override;
    bool forceEndAutomation() override;
    bool endAutomation() override;
    bool setPreset(const void* data, int32_t size, bool fromBank) override;
    bool getPreset(void** data, int32_t* size) override;
    bool setBank(const void* data, int32_t size) override;
    bool getBank(void** data, int32_t* size) override;
    void startPresetTimer() override;
    bool testPresetTimerTooClose(int32_t milliseconds) override;
    int32_t getProgramsInBank() override;
    const char* getProgramNameByIndex(int32_t index) override;
    int32_t getCurrentProgram() override;
    bool OnMidiIn(uint8_t status, uint8_t data1, uint8_t data2) override;
    void OnStartStream() override;
    void OnStopStream() override;
    void OnCpuLoad(float percent) override;
    bool isMixdownQuality() override { return B != 0; }
    Ux_miscCoreAccess* findModule(const char* registryName) override;
    int32_t findModuleCore(const char* registryName) override;
    void OnAddCustomMenus(wxMenuBar*) override {}
    void OnCustomMenu(int32_t) override {}
    korPresetManager* getPresetManager() override { return m_pPresetManager; }
    void setSwitchFade(bool fadeIn) override;
    void deleteModuleCore(const char* registryName) override;

    // --- after the interface ---
    virtual ~korcGenericNative();
    virtual void OnPostCtor() {}
    virtual Ux_korEditor* OnCreateGUI(wxWindow* parent) = 0;
    virtual void OnDestroyGUI() = 0;
    virtual void OnRefreshGUI() = 0;
    virtual void runChain(int32_t frames);
    virtual bool OnSetPreset(const void* data, int32_t size, bool fromBank);
    virtual bool OnGetPreset(void** data, int32_t* size, bool onCriticalThread);
    virtual void OnBankChanged() {}
    virtual void OnProgramLoaded() {}
    virtual std::string* getAutomatableParameterName(std::string* out, int32_t automatableIndex);
    virtual bool OnHasMidiMap() { return false; }
    virtual bool OnPrepareProcessing();
    virtual bool OnUnprepareProcessing();
    virtual const char* getPresetChunkId() = 0;
    virtual bool isKnownPresetChunkId(const char* data) = 0;
    virtual bool OnMidiEvent(uint8_t status, uint8_t data1, uint8_t data2);
    virtual void reservedAfterMidiEvent() {}
    virtual void LoadModuleCoreCategories() = 0;
    virtual void LoadModuleCoreList() = 0;
    virtual void reservedAfterCoreList() {}

    // --- module lookup by serial (the default-cabinet request) ---
    uint32_t getModuleSerial(Ux_miscCoreAccess* module) override;
    Ux_miscCoreAccess* findModuleBySerial(uint32_t serial) override;
    void requestPanelRefresh(Ux_miscCoreAccess* module) override;

    // --- what the chain's changes do to an open editor ---
    // The editor is the GUI thread's: another thread that changes the chain
    // (the program-change worker, a host's thread setting a program or a
    // chunk) never touches it. It asks for the work here and the GUI
    // thread does it in one posted call, in this order: the modules that
    // left the chain lose their faces and are deleted (or kept for the
    // dialogs that use them), the column is built again, the chain header
    // shows its levels and its program and bank lists. On the GUI thread
    // each is done (or posted as the editor posts its own) at once. Without
    // an editor nothing is posted.
    enum EditorWork : uint32_t {
        kEditorRebuild = 1,
        kEditorHeaderLevels = 2,
        kEditorProgramLists = 4,
    };
    void requestEditorWork(uint32_t work);
    // The editor's part of a new chain's arrival (freeze, rebuild), as above.
    void requestEditorRebuild() { requestEditorWork(kEditorRebuild); }
    void requestHeaderLevels() { requestEditorWork(kEditorHeaderLevels); }
    void requestProgramLists() { requestEditorWork(kEditorProgramLists); }
    // Modules that left the chain and wait for the GUI thread (tests).
    int32_t getRetiredModuleCount();

    // --- members outside the interface ---
    // Module creation: by catalogue index (callers pass an index below the
    // catalogue size; a withdrawn entry yields null), and by registry name
    // (never with the default cabinet).
    module_type* createNewModule(uint32_t catalogueIndex, bool autoCabinet);
    module_type* createNewModule(const char* registryName);
    // Closes the panel of, unprepares and deletes every chain module in chain
    // order, then empties the MIDI map.
    void deleteCurrentModules(korParamMap& paramMap, std::vector<Ux_miscCoreAccess*>& modules);
    void deleteCurrentModules() { deleteCurrentModules(m_paramMap, m_Modules); }

    // Appends controlId to the automatable list.
    void makeParameterAutomatable(int32_t controlId);
    int32_t readOptionInt(const std::string& key, int32_t defaultValue);
    void startSessionLog();
    // The path of "options.ini" under the data folder.
    std::string getOptionsPath() const;

    // Read access for the product level, the tests and the editor.
    const STOCK_PARAMETER_INFO& getStockParameter(int32_t controlId) const;
    bool isAutomationEnabled() const { return m_bAutomationEnabled; }
    int32_t getModuleHeightUnitsOption() const { return m_iModuleHeightUnits; }
    T getInputLevelDbValue() const { return fInputLevelDb; }
    T getInputGain() const { return fInputGain; }
    T getOutputLevelDbValue() const { return fOutputLevelDb; }
    T getOutputGain() const { return fOutputGain; }
    const std::vector<Ux_miscCoreAccess*>& getModules() const { return m_Modules; }
    uint32_t getCriticalThreadId() const { return iCriticalThreadId; }
    int32_t getActiveChannels() const { return iActiveChannels.load(std::memory_order_relaxed); }
    bool isSwitchFadeOutArmed() const { return bSwitchFadeOut; }
    bool isSwitchFadeInArmed() const { return bSwitchFadeIn; }

    // A look at every module's output as the chain runs (fuzzing and
    // diagnosis): called on the audio thread after each module's block,
    // before the next module and before the engine's output guard, with the
    // module's channels (1 or 2) and frames. It must neither allocate nor
    // wait. Null (the default) looks at nothing.
    using ModuleOutputProbe = void (*)(void* context, Ux_miscCoreAccess* module, const T* const* channels,
                                       int32_t channelCount, int32_t frames);
    void setModuleOutputProbe(ModuleOutputProbe probe, void* context) {
        korCriticalSectionLocker lock(m_lock);
        m_moduleOutputProbe = probe;
        m_moduleOutputProbeContext = context;
    }

    // --- programs: keys, names, program changes from the audio thread ---
    // The key pairs of the block enciphering (replacing any held before).
    void setProgramKeys(const std::vector<korEnginePublicKey>& publicKeys,
                        const std::vector<korEnginePrivateKey>& privateKeys);
    // Loads the key files of the folder that options.ini names ("key folder"),
    // else of the installation's key folder; returns how many keys it holds.
    // Done once by the first program operation off the audio thread.
    int32_t loadProgramKeys();
    // The current program name, cut to fit dstSize bytes with its terminator.
    void getProgramName(char* dst, int32_t dstSize);
    // The name of a position of the current bank, cut to fit dstSize bytes;
    // false when the destination cannot take a terminator.
    bool getProgramNameByIndex(int32_t index, char* dst, int32_t dstSize);
    // The import step after the file selector: reads the program file at path
    // (its chunk size checked against the file's length) and stores it at
    // target of the current bank (-1: a new position). The position, or -1.
    int32_t importProgramFile(const std::string& path, int32_t target);
    // Waits until a program change handed over by the audio thread is done.
    void waitForProgramChanges() { m_programChangeWorker.waitIdle(); }
    // Ends the program-change thread; the destructor calls it first.
    void finishProgramChanges() { m_programChangeWorker.finish(); }
    int32_t getSkipCounter() const { return iSkipCounter.load(std::memory_order_relaxed); }
    int32_t getChunkSize() const { return iChunkSize; }

    // --- processing, chain editing and preparation (outside the interface) ---
    // The longest block (host frames) the host will hand over: the next
    // prepareProcessing grows every buffer of the engine's own path to it,
    // so that later blocks up to that length allocate nothing.
    void setMaxBlockSize(int32_t frames) { iMaxBlockFrames.store(frames, std::memory_order_relaxed); }
    // The longest block announced so far (host frames); 0 when none was.
    int32_t getMaxBlockSize() const { return iMaxBlockFrames.load(std::memory_order_relaxed); }
    // The same, and grows the buffers at once (for a host that announces
    // its block size after the chain was prepared).
    void setMaxBlockSizeAndGrow(int32_t frames);
    // True on an audio thread: inside a korAudioThreadScope (the process
    // entries, the plug-in's process and event entries) or on the thread
    // that made the first process call.
    bool onAudioThread() const;
    // Audio-thread figures: blocks that found the engine lock held and
    // waited for it, blocks skipped for a short hold, MIDI messages queued
    // because the lock was held, and those dropped with the queue full.
    int64_t getAudioLockWaits() const { return m_audioLockWaits.load(std::memory_order_relaxed); }
    int64_t getShortHoldSkips() const { return m_shortHoldSkips.load(std::memory_order_relaxed); }
    // Blocks whose chain threw: each was silenced (the skip path) and the
    // host's call returned; the first is logged.
    int64_t getChainExceptions() const { return m_chainExceptions.load(std::memory_order_relaxed); }
    int64_t getQueuedMidiCount() const { return m_midiQueued.load(std::memory_order_relaxed); }
    int64_t getDroppedMidiCount() const { return m_midiDropped.load(std::memory_order_relaxed); }
    int64_t getQueuedAutomationCount() const { return m_automationQueued.load(std::memory_order_relaxed); }
    // Blocks in which the chain rested (silent input and output for the
    // hold time): no module ran.
    int64_t getRestingBlocks() const { return m_restingBlocks.load(std::memory_order_relaxed); }
    // Runs the panel refreshes the audio thread asked for: on the GUI thread
    // at once, from any other thread posted to it. Called by
    // flushAudioThreadLog.
    void serviceGuiRequests();
    // Writes the log lines that audio threads queued and hands the panel
    // refreshes they asked for to the GUI thread. Called from the level
    // readouts, the stream and preparation operations and the destructor.
    void flushAudioThreadLog();
    void insertModuleAt(Ux_miscCoreAccess* module, int32_t index);
    // What a module's preparation depends on of the stream; a module
    // prepared outside the chain is prepared again (under the lock) when it
    // changed before the module entered the chain.
    struct StreamShape {
        float rate, internalRate;
        int32_t maxBlock;
        bool operator==(const StreamShape&) const = default;
    };
    StreamShape streamShape() { return {getSampleRate(), getInternalSampleRate(), getMaxBlockSize()}; }
    void prepareAgainIfChanged(Ux_miscCoreAccess* module, const StreamShape& preparedFor);
    // A new module prepared outside the chain (its files read without the
    // lock), and the removal of one that then found no place (false).
    module_type* createUnchainedModule(uint32_t catalogueIndex, StreamShape& preparedFor);
    bool discardUnchainedModule(module_type* module);
    void removeModuleAt(int32_t& index);
    void insertParamMapModule(int32_t index);
    void clearParamMap(int32_t index);
    void verifyParamMap();
    // Whether control id p is mappable for the chain module at index k
    // (a negative index: the chain header).
    bool isParameterMappable(int32_t moduleIndex, int32_t controlId);
    int32_t upsampleBy4(int32_t frames);
    int32_t downsampleBy4(int32_t frames);

protected:
    // The product's descriptor table: writes every described id, then makes
    // the automatable ids automatable in their order.
    void loadStockParameterTable();
    // The chooser categories and the catalogue in their fixed layout, the
    // catalogue from the module registrations.
    void loadStockModuleCategories();
    void loadStockModuleCatalogue();
    // The processor-load estimates of "performance.ini".
    void loadPerformanceEstimates();

    // Asks the editor to put the module's default cabinet into the chain.
    void requestDefaultCabinet(module_type* module, const std::string& cabinetPath);
    // A module that has left the chain (caller holds the engine lock): its
    // serial goes; its face is closed, it is unprepared and deleted, or
    // handed to the editor while dialogs that may use it are open. Off the
    // GUI thread with an editor open, all of that waits for the GUI thread
    // (the faces, their timers and pending refreshes may still read it).
    void retireModule(Ux_miscCoreAccess* module);
    // The GUI thread's part of retiring: face, unprepare, then the module is
    // kept by the editor for its dialogs or waits for buryRetired.
    void finishRetiring(Ux_miscCoreAccess* module);
    // Deletes the retired modules once this thread holds no engine lock: a
    // module's destructor waits for its deferred job, which may be waiting
    // for the engine lock. Called at the end of the operations that retire.
    void buryRetired();
    std::vector<Ux_miscCoreAccess*> m_buriedModules;  // under the engine lock
    // Buries what an operation retired once it has let go of the engine
    // lock: declared before the operation's lock, it goes after it.
    class Burial {
    public:
        explicit Burial(korcGenericNative* engine) : m_pEngine(engine) {}
        ~Burial() { m_pEngine->buryRetired(); }
        Burial(const Burial&) = delete;
        Burial& operator=(const Burial&) = delete;

    private:
        korcGenericNative* m_pEngine;
    };
    // Runs the editor work asked for from other threads (GUI thread).
    void runEditorWork();
    // What a program change or a chain edit asked of the editor, for the GUI
    // thread; the modules waiting there (all under the engine lock).
    uint32_t m_editorWork = 0;
    bool m_editorWorkPosted = false;
    std::vector<Ux_miscCoreAccess*> m_retiredModules;
    // The product's program and bank lists in the editor (GUI thread).
    virtual void OnRefreshProgramLists() {}
    // Forgets the serial of a module that leaves the engine.
    void forgetModuleSerial(Ux_miscCoreAccess* module);
    // A new module of the catalogue entry put into the chain beside module:
    // at its place (offset 0) or after it (offset 1).
    bool insertModuleBeside(Ux_miscCoreAccess* module, int32_t catalogueIndex, int32_t offset);

    // Host automation (korcGenericNativeAutomation.cpp). The descriptor of
    // a control whose value may go to the host, or nullptr (logged) when it
    // is not automatable or there is no host.
    const STOCK_PARAMETER_INFO* outgoingAutomation(int32_t controlId);
    void logOutgoingAutomation(int32_t automationIndex, double value, double minimum, double maximum);
    // The descriptor name of an automation index for the log ("" when none),
    // without a copy (the audio thread logs it too).
    const char* automatableName(int32_t index) const;
    // A host write by automation index: checks the value and the index,
    // caches the value and hands it to the first chain module that takes it
    // (apply(module, id, descriptor, value)). The warning of an untaken
    // value names the automation index or, with warnById, the control id.
    template <typename Apply>
    bool applyHostAutomation(int32_t index, float value, bool logKind, bool warnById, bool normalised, Apply apply);
    // The host's 0..1 view of control id: from the first chain module that
    // has it, else from the descriptor's cache (caller holds the engine
    // lock). foundInModule tells which.
    float readHostAutomation01(int32_t id, bool* foundInModule);
    // Makes the value the one a reader that cannot take the lock sees
    // (any thread, lock-free).
    void publishAutomationValue(int32_t id, float value01) {
        if (id >= 0 && id < KOR_STOCK_PARAMETER_COUNT)
            m_automationSnapshot[id].store(value01, std::memory_order_relaxed);
    }

    // --- members, in declaration order ---
    korSignalPath m_MainPath, m_ChainA, m_ChainB;
    int64_t m_presetTimerStart = 0;
    korFormatWrapper* m_pHost;
    bool m_bAutomationEnabled = true;
    std::string m_installDir;
    // The file setBank last wrote (this engine's own name); removed when the
    // engine goes.
    std::string m_bankTempPath;
    korAlignedBuffer m_WorkBuffer[2];
    // Per channel: the two sections of the up- and the down-sampling filter
    // and the last host sample of the previous block (64-bit engine only).
    korcLowpass8History m_UpsampleFilter[2][2];
    korcLowpass8History m_DownsampleFilter[2][2];
    double m_LastInput[2] = {};
    std::atomic<uint32_t> iCriticalThreadId{0xCDCDCDCDu};
    korcControlCallback_GN<T, B>* m_pControlCallback = nullptr;
    korPresetManager* m_pPresetManager = nullptr;
    std::vector<Ux_miscCoreAccess*> m_Modules;
    std::vector<korModulePerformance> m_performanceEstimates;
    std::atomic<int32_t> iActiveChannels{-1};
    std::atomic<float> m_sampleRate{44100.0f};
    int32_t iChunkSize = 0;
    std::atomic<int32_t> iSkipCounter{0};
    T m_StartFade = 0;
    T m_SkipFade = -1;
    std::atomic<bool> bSwitchFadeOut{false};
    std::atomic<bool> bSwitchFadeIn{false};
    korAlignedBuffer m_DenormalNoise;
    int32_t iDenormalNoiseLength = 0;
    std::vector<korEnginePublicKey> m_publicKeys;
    std::vector<korEnginePrivateKey> m_privateKeys;
    STOCK_PARAMETER_INFO m_stockParameters[KOR_STOCK_PARAMETER_COUNT];
    std::vector<int32_t> m_automatableParameters;
    korCriticalSection m_lock;
    Ux_korEditor* m_pGUI = nullptr;
    korProgramBankState m_programBank;
    Ux_korMidiMapDialog* m_pMidiMapDialog = nullptr;
    bool bFastFadeIn = false;
    bool bFadeFromZero = false;
    std::atomic<T> fLimitLamp{0};
    T fLimiterGain = 1;
    T fLimiterRelease = 0;
    int32_t iLimiterFrames = 0;
    std::atomic<T> fDacLevel{0};
    std::atomic<T> fInputLevel{0};
    T fInputLevelDb = 0;
    T fInputGain = 1;
    std::atomic<T> fOutputLevel{0};
    T fOutputLevelDb = 0;
    T fOutputGain = 1;
    // The input and output gains in use, moving to fInputGain and
    // fOutputGain sample by sample.
    korParamRamp<T> m_inputGainRamp{T(1)};
    korParamRamp<T> m_outputGainRamp{T(1)};
    bool m_snapGainRamps = false;  // audio thread: a restarted stream jumps to the gains
    std::atomic<bool> bNormalizeInput{false};
    std::atomic<bool> bNormalizeOutput{false};
    T fInputPeak = 0;
    T fOutputPeak = 0;
    T fSilenceThreshold;
    int32_t m_iModuleHeightUnits = 2;
    int32_t m_iGUIHeightUnits = 0;
    korParamMap m_paramMap;
    std::vector<korModuleCategory> m_moduleCategories;
    std::vector<MODULE_CORE_INFO> m_moduleCores;
    bool bTweakDialogOpen = false;
    std::atomic<bool> bOutputLimiter{false};
    int32_t m_iCurrentAutomatableParameter = -1;
    bool bMidiLearn = true;

    // Serials of the modules this engine created, for requests that outlive
    // a module.
    struct ModuleSerial {
        Ux_miscCoreAccess* module;
        uint32_t serial;
    };
    std::vector<ModuleSerial> m_moduleSerials;
    uint32_t m_nextModuleSerial = 1;

    // Program state of this engine alone.
    bool m_bProgramKeysLoaded = false;
    char m_programNameByIndex[128] = {};
    // Loads a program that a Program Change on the audio thread asked for.
    void runHandedOverProgramChange(int32_t program);
    // Audio thread: hands the program change to the program-change thread;
    // the old program plays on until that load fades it out.
    void handOverProgramChange(int32_t program);
    // Applies one MIDI map entry to a message's second data byte.
    void applyMidiBinding(const korParamMapEntry& entry, uint8_t data1, uint8_t data2);
    korProgramChangeWorker m_programChangeWorker{[this](int32_t program) { runHandedOverProgramChange(program); }};

    // Processing state beyond the member list above.
    // A module's input while its power switch moves (the chain runner's,
    // grown with chain A and B).
    korSignalPath m_DryPath;
    // What a switched-off module runs on while it drains (silence).
    korSignalPath m_DrainPath;
    // Fade requests of doSkipProcessing: bit 0 fast fade in, bit 1 fade from
    // zero, the rest a count of requests. The audio thread resets its fades
    // when the count moves and clears the flags when a fade back in ends.
    std::atomic<uint32_t> m_fadeRequest{0};
    uint32_t m_fadeRequestSeen = 0;
    std::atomic<int32_t> iMaxBlockFrames{0};
    // Engine samples since the last chain header refresh a normaliser asked for.
    int64_t m_normalizerRefreshAge = 0;
    // Normaliser peak resets asked for by other threads.
    std::atomic<bool> m_bResetInputPeak{false};
    std::atomic<bool> m_bResetOutputPeak{false};
    // Meters and idle test as times: the smoothing factor per block and the
    // block length and rate it was computed for.
    T fMeterDecay = 0;
    int32_t iMeterFrames = -1;
    float fMeterRate = 0;
    // Idle test as a time too: engine samples since the chain's input and
    // since its output last reached the idle threshold. The chain rests only
    // once neither has for kIdleHoldSeconds plus the longest time a module
    // of the chain holds a signal unheard (a delay line, a pre-delay), so
    // where the host cuts the stream never decides whether a module runs on
    // a quiet sample while something is playing, and an echo still in a
    // line comes out. A new stream starts counting from 0.
    static constexpr double kIdleHoldSeconds = 2.0;
    int64_t m_quietInputSamples = 0;
    int64_t m_quietOutputSamples = 0;
    std::atomic<int64_t> m_restingBlocks{0};
    // Position in the anti-denormal noise table, running on from block to
    // block so that every block size adds the same noise to the same sample.
    int32_t iNoisePosition = 0;
    // Set when a program replaced the chain: the next block starts the
    // stream state (oversampling filters, noise position, limiter, meters)
    // afresh, so a program plays as it does in a new engine.
    std::atomic<bool> m_bRestartStream{false};
    // Program loads in the order they began, and the newest one whose chain
    // was swapped in (under the lock): an older load that finishes later is
    // dropped, not installed over a newer one.
    std::atomic<uint64_t> m_programLoadsBegun{0};
    uint64_t m_programLoadInstalled = 0;
    void restartStream();

    // A program change without a cut. The load that replaces the chain first
    // asks the audio thread to fade the running chain's output out
    // (kChangeFadeSeconds, then silence) and waits for it while blocks come;
    // the audio thread never waits for the load. A load on the thread that
    // runs the blocks (a host changing programs between two of them), or one
    // whose blocks stopped coming, leaves the old chain to the next blocks
    // instead: it is retired, not deleted, and plays its fade-out there. After
    // every chain swap the first kChangeSeconds of the stream belong to the
    // change (the retired chain fading out, or silence); the new chain starts
    // after them with a fresh stream state and the fade back in, at the same
    // sample whatever came before, so a program sounds the same however it
    // was reached once its fade-in is over.
    static constexpr double kChangeFadeSeconds = 0.004;
    static constexpr double kChangeSeconds = 0.005;
    // A chain edit (a module inserted, replaced or deleted) fades the chain
    // that stays out on its input as well as on its output, over a longer
    // time: its modules resume where they stopped, their delay lines holding
    // a fade, and an amp driven hard turns down without a jump in its
    // waveform.
    static constexpr double kEditFadeSeconds = 0.02;
    std::atomic<int32_t> m_editHolders{0};
    bool m_pieceEdit = false;
    // Loads that want the running chain faded out, their requests counted,
    // and the last request the audio thread answered with silence.
    std::atomic<int32_t> m_exitHolders{0};
    std::atomic<uint32_t> m_exitAsked{0};
    std::atomic<uint32_t> m_exitSilent{0};
    // Blocks the process entries took, and the host frames of the last one:
    // how a waiting load tells that blocks still come.
    std::atomic<uint64_t> m_blocksTaken{0};
    std::atomic<int32_t> m_lastBlockFrames{0};
    // Audio thread: the gain on the output of the chain being left, what the
    // current piece of a block read of the loads, the host frames of the
    // change still to come, and whether the piece plays the retired chain.
    T m_exitGain = 1;
    int32_t m_pieceHolders = 0;
    uint32_t m_pieceAsked = 0;
    int32_t m_changeLeft = 0;
    bool m_runRetired = false;
    // Under the engine lock: the chain a change left while it could still be
    // heard, and whether the chain in place has run since it came in.
    std::vector<Ux_miscCoreAccess*> m_fadingModules;
    std::atomic<bool> m_bRetiredChain{false};
    bool m_bChainHeard = false;
    // Chain swaps made, and the last one whose change the audio thread has
    // played to its end (the one it plays, audio thread).
    std::atomic<uint32_t> m_changesBegun{0};
    std::atomic<uint32_t> m_changesEnded{0};
    uint32_t m_changePlaying = 0;
    // Asks for the fade-out and waits for it (bounded; not on the thread that
    // runs the blocks); true when the output is silent now. Paired with
    // endChangeFade; a load inside a load on the same thread asks nothing.
    bool beginChangeFade();
    void endChangeFade();
    // Both for the life of a load (taken before the engine lock).
    class korChangeFade {
    public:
        explicit korChangeFade(korcGenericNative& engine, bool edit = false) : m_engine(engine), m_edit(edit) {
            if (m_edit) m_engine.m_editHolders.fetch_add(1, std::memory_order_acq_rel);
            m_engine.beginChangeFade();
        }
        ~korChangeFade() {
            m_engine.endChangeFade();
            if (m_edit) m_engine.m_editHolders.fetch_sub(1, std::memory_order_acq_rel);
        }
        korChangeFade(const korChangeFade&) = delete;
        korChangeFade& operator=(const korChangeFade&) = delete;

    private:
        korcGenericNative& m_engine;
        bool m_edit;
    };
    // Caller holds the engine lock, in a load about to delete the chain: moves
    // the chain aside when its fade-out is still to be heard (detached from
    // its panels, serials and map), else leaves it to be deleted.
    void retireChainIfHeard();
    // Deletes a retired chain (its modules taken out under the lock, deleted
    // outside it); `whenOver`: only once the change that plays it is over.
    void disposeRetiredChain(bool whenOver);
    // Audio thread: the length of the next piece of a block (a block is cut
    // where a change ends), after reading what the loads ask.
    int32_t nextPiece(int32_t frames);
    void endChange();
    // After a chunk from outside the bank: the program it names, if any.
    void takeChunkProgram(const void* data, int32_t size);
    // Audio-thread figures (see the getters).
    std::atomic<int64_t> m_audioLockWaits{0};
    std::atomic<int64_t> m_shortHoldSkips{0};
    std::atomic<int64_t> m_chainExceptions{0};
    std::atomic<int64_t> m_midiQueued{0};
    std::atomic<int64_t> m_midiDropped{0};
    // Set by every MIDI message handed to the modules: the next block runs
    // the chain even on silent input (a hosted synthesiser starts from
    // silence; its sound then keeps the chain running).
    std::atomic<bool> bMidiWake{false};
    // MIDI messages the audio thread received while the engine lock was held
    // elsewhere (status, data 1, data 2 in the low bytes), applied in order
    // at the next block that takes the lock. Audio thread only.
    static constexpr uint32_t kMidiQueueSlots = 512;
    uint32_t m_midiQueue[kMidiQueueSlots] = {};
    std::atomic<uint32_t> m_midiQueueWrite{0};
    std::atomic<uint32_t> m_midiQueueRead{0};
    // Host automation written on the audio thread while the lock was held:
    // applied with the queued MIDI at the next block (audio thread only).
    struct QueuedAutomation {
        int32_t index;
        float value;
        bool normalised;  // 0..1 (setHostAutomationFloat_0_1), else own units
    };
    static constexpr uint32_t kAutomationQueueSlots = 256;
    QueuedAutomation m_automationQueue[kAutomationQueueSlots] = {};
    uint32_t m_automationQueueWrite = 0;
    uint32_t m_automationQueueRead = 0;
    std::atomic<int64_t> m_automationQueued{0};
    // The host's 0..1 value per control id as last set or read under the
    // engine lock (or queued by the audio thread): what a host's audio
    // thread reads while another thread holds the lock.
    std::atomic<float> m_automationSnapshot[KOR_STOCK_PARAMETER_COUNT] = {};
    void queueMidi(uint8_t status, uint8_t data1, uint8_t data2);
    // Caller holds the engine lock.
    void applyQueuedMidi();
    bool dispatchMidi(uint8_t status, uint8_t data1, uint8_t data2);
    // Hands a message to every module of the chain (caller holds the lock).
    void tellModulesOfMidi(uint8_t status, uint8_t data1, uint8_t data2);
    // Panel refreshes asked for on the audio thread (under the engine lock);
    // m_bGuiRequests tells that there are some. A module is looked up in the
    // chain again before its panel is refreshed.
    static constexpr int32_t kGuiRequestSlots = 64;
    struct GuiRequest {
        Ux_miscCoreAccess* module;
        bool enableControls;
    };
    GuiRequest m_guiRequests[kGuiRequestSlots] = {};
    int32_t iGuiRequests = 0;
    bool bGuiRequestHeader = false;
    std::atomic<bool> m_bGuiRequests{false};
    // Expires with the engine, so that a posted refresh that runs later does nothing.
    std::shared_ptr<int> m_liveness = std::make_shared<int>(0);
    // Caller holds the engine lock. A module refresh (with its controls
    // enabled or disabled to match when enableControls), or the chain header's.
    void requestModuleRefresh(Ux_miscCoreAccess* module, bool enableControls);
    void requestHeaderRefresh();
    // Runs the given refreshes on the GUI thread (engine lock taken here).
    void runGuiRequests(const std::vector<GuiRequest>& modules, bool header);
    // Who uses the engine's own buffers: 0 nobody, 1 a process entry, 2 a
    // preparation growing them. A process entry never waits for it.
    std::atomic<int32_t> m_bufferUser{0};
    void growForMaxBlock();
    // What the output may reach: the limiter's ceiling with the limiter on,
    // else the largest finite float.
    T outputLimit() const {
        return bOutputLimiter.load(std::memory_order_relaxed) ? static_cast<T>(0.75f) : static_cast<T>(FLT_MAX);
    }
    // Makes a recursive value of the engine's own path start again from rest
    // when it is no longer finite (once per block).
    void repairEngineState();
    template <typename Intake, typename Output>
    void processBlock(int32_t frames, Intake&& intake, Output&& output);
    void processPieceNonInterleaved(float** inputs, float** outputs, int32_t frames);
    void processPieceInterleaved(float* buffer, int32_t frames, int32_t channels);
    // Audio thread: fades the output of the chain being left over n engine
    // samples of the work buffers (silence once the gain is 0); toInput:
    // the same ramp on the chain's input, leaving the fade where it stands.
    void applyExitFade(int32_t n, bool toInput = false);
    void resetFades();
    void applyStartFade(int32_t n);
    void applySwitchFades(int32_t n);
    void applyFadeBackIn(int32_t n);
    void runModules(int32_t frames);
    void probeModuleOutput(Ux_miscCoreAccess* module, korcChannelBuffers& buffers, int32_t channels, int32_t frames);
    void postNormalizerRefresh(int32_t frames);
    ModuleOutputProbe m_moduleOutputProbe = nullptr;
    void* m_moduleOutputProbeContext = nullptr;
};

// Height of the screen in pixels for the display options; set by the GUI
// layer (768 until then).
int32_t korEngineScreenHeight();
void korSetEngineScreenHeight(int32_t pixels);

// The program-wide host automation switch: on from the start; only the
// plug-in's notice that a wrapping host presents it as another format turns
// it off.
bool korIsAutomationSwitchOn();
void setAutomationSwitch(bool on);

extern template class korcGenericNative<float, 0>;
extern template class korcGenericNative<double, 1>;
extern template class korcControlCallback_GN<float, 0>;
extern template class korcControlCallback_GN<double, 1>;
