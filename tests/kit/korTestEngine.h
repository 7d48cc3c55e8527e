// A small engine stand-in for module tests: it owns the engine lock, counts
// the skip requests, answers the sample rate and leaves everything else
// inert (false, 0, null, empty). Modules are created with it as owner:
//
//   korTestEngine engine(48000.0f);
//   my_module<double, 1> module(&engine);
//
// No GUI, no files, no test framework: the fuzz targets use it too.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"

// Only a few members are live: the lock, the skip counters, the sample rate and the mixdown flag.
// The other overrides return constants or hand back what they were given, and setters without a
// field behind them change nothing a later getter reports. Many getters with an output argument
// leave it untouched, so a caller must initialise its variable first; the exceptions are noted
// below. Module code reaches the live members through the Ux_miscNativeAccess overrides, and a
// test reads the outcome through the controls at the top.
class korTestEngine : public Ux_miscNativeAccess {
public:
    // mixdown: behave like the 64-bit engine (internal rate = 4 x rate).
    explicit korTestEngine(float sampleRate = 44100.0f, bool mixdown = false);
    virtual ~korTestEngine();

    // --- test controls and read-outs ---
    void setMixdown(bool on) { bMixdown = on; }
    // Current skip counter (raised by doSkipProcessing, lowered by
    // dontSkipProcessing, never below 0).
    int32_t skipCounter() const { return iSkipCounter.load(); }
    // Calls so far, and how many of the raises asked for a fast fade-in.
    int32_t skipRaises() const { return iSkipRaises.load(); }
    // Counts every call, also one that finds the counter at 0: one raise and two lowers give
    // skipRaises 1, skipLowers 2 and skipCounter 0.
    int32_t skipLowers() const { return iSkipLowers.load(); }
    // Only the first argument of doSkipProcessing is recorded; fadeFromZero leaves no trace.
    int32_t fastFadeRequests() const { return iFastFades.load(); }
    // True when some thread holds the engine lock (asked from a helper
    // thread, so it also answers true when the calling thread holds it).
    bool isLockHeld();

    // --- Ux_miscNativeAccess ---
    void postCtor(int32_t, int32_t) override {}
    // Returns the caller's own pointer without writing a size through it.
    korSize* getGUISize(korSize* size) override { return size; }
    Ux_korEditor* getMainGUI() override { return nullptr; }
    void clearMainGUI() override {}
    bool setHeaderParameterBool(int32_t, bool) override { return false; }
    bool setHeaderParameterInt(int32_t, int32_t) override { return false; }
    bool setHeaderParameterFloat(int32_t, float) override { return false; }
    // The three header getters report failure and do not write the output, so the caller's
    // variable keeps its earlier value.
    bool getHeaderParameterBool(int32_t, bool*) override { return false; }
    bool getHeaderParameterInt(int32_t, int32_t*) override { return false; }
    bool getHeaderParameterFloat(int32_t, float*) override { return false; }
    Ux_korChainHeaderPanel* getChainHeaderPanel() override { return nullptr; }
    bool resetPreset() override { return false; }
    int32_t reserved12() override { return 0; }
    int32_t reserved13() override { return 0; }
    bool hasProductGUI() override { return false; }
    bool openModuleTweak(Ux_korModulePanel*) override { return false; }
    korControlCallback* getControlCallback() override { return nullptr; }
    int32_t reserved17() override { return 0; }
    // The engine holds no modules, so any module gives -1, even one created with this engine as
    // owner. A null pointer gives -2, which keeps the two cases apart.
    int32_t getModuleIndex(Ux_miscCoreAccess* m) override { return m ? -1 : -2; }
    bool moveModule(int32_t, int32_t) override { return false; }
    bool insertModuleLast(int32_t) override { return false; }
    bool deleteModule(Ux_miscCoreAccess*) override { return false; }
    bool replaceModule(Ux_miscCoreAccess*, int32_t) override { return false; }
    bool insertModuleAfter(Ux_miscCoreAccess*, int32_t) override { return false; }
    bool insertModuleBefore(Ux_miscCoreAccess*, int32_t) override { return false; }
    int32_t getModuleCount() override { return 0; }
    // Prepares nothing and reports false. A test prepares its module by calling the module
    // directly.
    bool prepareProcessing() override { return false; }
    bool unprepareProcessing() override { return false; }
    void setOutputLimiter(bool) override {}
    void setMidiLearnEnabled(bool) override {}
    // Stays true even after setMidiLearnEnabled(false), which is ignored.
    bool isMidiLearnEnabled() override { return true; }
    void measureModulePerformance() override {}
    // Like most text getters here, returns out as it came: a string that held text before the call
    // still holds it.
    std::string* getLibraryCredits(std::string* out) override { return out; }
    std::string* getCredits(std::string* out) override { return out; }
    void doSkipProcessing(bool fastFadeIn, bool fadeFromZero) override;
    void dontSkipProcessing() override;
    // Null, not an empty list, so the result must be checked before it is dereferenced.
    std::vector<MODULE_CORE_INFO>* getModuleCoreList() override { return nullptr; }
    std::vector<korModuleCategory>* getModuleCoreCategories() override { return nullptr; }
    int32_t getModuleSplitterKind(int32_t) override { return 0; }
    int32_t getModuleCoreCategory(const std::string&) override { return -1; }
    // The same lock on every call, owned by the engine and gone with it. isLockHeld() probes this
    // very object, so a module that locks through this pointer is seen there.
    korCriticalSection* getLock() override { return &m_lock; }
    void makeParameterMappable(int32_t, int32_t, int32_t, int32_t) override {}
    // Reports success although no window is opened.
    bool openMidiMap(wxWindow*, int32_t, int32_t) override { return true; }
    int32_t reserved43() override { return 0; }
    std::string* getTitle(std::string* out) override { return out; }
    float getDacLevelDb() override { return 0.0f; }
    float getInputLevelDb() override { return 0.0f; }
    float getOutputLevelDb() override { return 0.0f; }
    float getLimitLampValue() override { return 0.0f; }
    int32_t reserved49() override { return 0; }
    int32_t reserved50() override { return 0; }
    int32_t reserved51() override { return 0; }
    // Independent of supportsBankChunks(), which answers false.
    bool supportsBankManagement() override { return true; }
    std::string* getUserGuideFile(std::string* out) override { return out; }
    void OnOpenAbout(wxWindow*) override {}
    int32_t loadDisplayOptions() override { return 0; }
    bool selectBank(int32_t) override { return false; }
    // True for any argument, but nothing is selected: getCurrentProgramId() still gives -1
    // afterwards.
    bool loadProgram(int32_t) override { return true; }
    int32_t saveProgramToBank(const std::string&, int32_t, const std::string&, int32_t) override { return -1; }
    bool deleteCurrentProgram(bool) override { return false; }
    int32_t getCurrentBank() override { return -1; }
    int32_t getCurrentProgramId() override { return -1; }
    bool exportBank() override { return false; }
    // True without reading anything, while exportBank() gives false.
    bool importBank() override { return true; }
    bool exportProgram(const std::string&) override { return false; }
    int32_t importProgram(const std::string&) override { return -1; }
    void deleteBank() override {}
    int32_t newBank() override { return -1; }
    std::string* getProgramFileKind(std::string* out) override { return out; }
    void resetInputNormalizer() override {}
    void setNormalizeInput(bool) override {}
    void resetOutputNormalizer() override {}
    void setNormalizeOutput(bool) override {}
    bool isOutputLimiterEnabled() override { return false; }
    // Writes a terminator, so the caller's buffer is a valid empty string after the call. A
    // non-null dst needs room for at least one char.
    void getProgramName(char* dst) override {
        if (dst) dst[0] = 0;
    }
    std::string* getProgramNameText(std::string* out) override { return out; }
    void setProgramName(const char*) override {}
    void setProgramNameText(const std::string&) override {}
    // Never yields a file, so the option calls below must work with a null korTextFile; they
    // ignore that argument.
    korTextFile* openOptions(bool) override { return nullptr; }
    void closeOptions(korTextFile*) override {}
    void writeOptionBool(const std::string&, bool) override {}
    void putOptionBool(korTextFile*, const std::string&, bool) override {}
    // Every option reads as the caller's default, even after writeOptionBool() wrote another
    // value: a module sees the settings of a fresh installation.
    bool readOptionBool(const std::string&, bool d) override { return d; }
    bool getOptionBool(korTextFile*, const std::string&, bool d) override { return d; }
    void putOption(korTextFile*, const std::string&, const std::string&) override {}
    void putOptionInt(korTextFile*, const std::string&, int32_t) override {}
    // Unlike the other text getters this one does write: the default d is copied to out. A null
    // out is passed back as null.
    std::string* getOption(std::string* out, korTextFile*, const std::string&, const std::string& d) override {
        if (out) *out = d;
        return out;
    }
    int32_t getOptionInt(korTextFile*, const std::string&, int32_t d) override { return d; }
    Ux_korEditor* createGUI(wxWindow*) override { return nullptr; }
    Ux_korModulePanel* getModuleGUI(int32_t, wxWindow*) override { return nullptr; }
    int32_t getModuleHeightUnits() override { return 0; }
    int32_t reserved91() override { return 0; }
    bool hasMidiMap() override { return false; }
    korParamMap* getParamMap() override { return nullptr; }
    std::string* getParamMapParameterName(std::string* out, korParamMap*, int32_t) override { return out; }
    int32_t reserved95() override { return 0; }
    bool getParamMapMidi(korParamMap*, int32_t, int32_t*, int32_t*) override { return false; }
    std::string* getParamMapModuleName(std::string* out, korParamMap*, int32_t) override { return out; }
    int32_t getParamMapModuleIndex(korParamMap*, int32_t) override { return -1; }
    // Both process calls leave the buffers as they are, so an output buffer is neither filled nor
    // cleared.
    void processInterleaved(float*, int32_t, int32_t) override {}
    void processNonInterleaved(float**, float**, int32_t) override {}
    // Fixed at 2; setChannels() does not change it.
    int32_t getChannelCount() override { return 2; }
    const char* getVendorText() override { return "Dunmor Electronics"; }
    const char* getProductText() override { return "Module test engine"; }
    // Agrees with getAutomatableParameter(), which has null for every index.
    int32_t getAutomatableParameterCount() override { return 0; }
    float getSampleRate() override { return fSampleRate; }
    // Computed on each call, so it follows setMixdown() and setExternalSampleRate() at once: 48000
    // gives 192000 with mixdown on and 48000 with it off.
    float getInternalSampleRate() override { return bMixdown ? fSampleRate * 4.0f : fSampleRate; }
    // Stored unchecked in a plain float, so change the rate only while no other thread reads it. A
    // module that has cached the old rate is not told.
    void setExternalSampleRate(float hz) override { fSampleRate = hz; }
    void setChannels(int32_t) override {}
    bool isPassThrough() override { return false; }
    bool supportsBankChunks() override { return false; }
    const STOCK_PARAMETER_INFO* getAutomatableParameter(int32_t) override { return nullptr; }
    bool sendAutomationInt(int32_t, int32_t) override { return false; }
    bool sendAutomationBool(int32_t, bool) override { return false; }
    bool sendAutomationFloat(int32_t, float) override { return false; }
    float getHostAutomationFloat_0_1_Now(int32_t) override { return 0.0f; }
    float getHostAutomationFloat_Now(int32_t) override { return 0.0f; }
    bool setHostAutomationFloat_0_1(int32_t, float) override { return false; }
    bool setHostAutomationFloat(int32_t, float) override { return false; }
    bool forceEndAutomation() override { return false; }
    bool endAutomation() override { return false; }
    bool setPreset(const void*, int32_t, bool) override { return false; }
    // Fails, but still sets the outputs it is given, so a caller that ignores the result finds
    // null and 0 instead of stale values. Either pointer may be null.
    bool getPreset(void** data, int32_t* size) override {
        if (data) *data = nullptr;
        if (size) *size = 0;
        return false;
    }
    bool setBank(const void*, int32_t) override { return false; }
    // Same contract as getPreset(): false, with a null pointer and size 0 written where possible.
    bool getBank(void** data, int32_t* size) override {
        if (data) *data = nullptr;
        if (size) *size = 0;
        return false;
    }
    void startPresetTimer() override {}
    bool testPresetTimerTooClose(int32_t) override { return false; }
    int32_t getProgramsInBank() override { return 0; }
    // Points to a string literal for any index, so the result is never null and must not be freed.
    const char* getProgramNameByIndex(int32_t) override { return ""; }
    int32_t getCurrentProgram() override { return -1; }
    bool OnMidiIn(uint8_t, uint8_t, uint8_t) override { return false; }
    void OnStartStream() override {}
    void OnStopStream() override {}
    void OnCpuLoad(float) override {}
    // Reads the same flag as getInternalSampleRate(), so the quality and the fourfold rate cannot
    // disagree.
    bool isMixdownQuality() override { return bMixdown; }
    Ux_miscCoreAccess* findModule(const char*) override { return nullptr; }
    int32_t findModuleCore(const char*) override { return -1; }
    void OnAddCustomMenus(wxMenuBar*) override {}
    void OnCustomMenu(int32_t) override {}
    korPresetManager* getPresetManager() override { return nullptr; }
    void setSwitchFade(bool) override {}
    void deleteModuleCore(const char*) override {}

private:
    // Lives inside the engine, so the engine must outlive every module that may still take the
    // lock.
    korCriticalSection m_lock;
    float fSampleRate;
    // A plain bool, unlike the counters: call setMixdown() only while no other thread reads it.
    bool bMixdown;
    // Never negative. Each counter is atomic by itself, but one skip request updates several in
    // turn, so a reader on another thread may see the counter raised before iSkipRaises follows.
    std::atomic<int32_t> iSkipCounter{0};
    std::atomic<int32_t> iSkipRaises{0};
    std::atomic<int32_t> iSkipLowers{0};
    std::atomic<int32_t> iFastFades{0};
};
