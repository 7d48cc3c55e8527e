// The host-side adapter over the engine. A host derives its own wrapper from
// korFormatWrapper, implements the host callbacks at the end, and hands the
// wrapper to createOurNativePlug, which stores the one engine here and makes
// it current. The wrapper implements the engine interface itself:
//   - most operations are passed on to the current engine;
//   - the operations that set up processing go to every engine it holds;
//   - the rest (programs, chunks, banks, options, automation, parameters,
//     stream notices) answer a neutral value: hosts call those directly on
//     getCurrentEngine().
// The wrapper owns the engines in its tables; destroyEngines deletes them.
// It takes no lock of its own: the engines lock themselves.
#pragma once
#include <cstdint>
#include <string>

#include "primitives/korAudioPlugin/core/Ux_miscNativeAccess.h"
#include "primitives/korAudioPlugin/engine/korParamMap.h"

template <typename T, int B>
class korcGenericNative;

class korFormatWrapper : public Ux_miscNativeAccess {
public:
    // Engines per precision, indexed by channel.
    static constexpr int32_t KOR_ENGINE_SLOTS = 128;
    // Table numbers of selectEngine.
    static constexpr int32_t KOR_TABLE_FLOAT = 0;
    static constexpr int32_t KOR_TABLE_DOUBLE = 1;

    using float_engine = korcGenericNative<float, 0>;
    using double_engine = korcGenericNative<double, 1>;

    korFormatWrapper();
    // Does not delete the engines: destroyEngines does.
    virtual ~korFormatWrapper();
    korFormatWrapper(const korFormatWrapper&) = delete;
    korFormatWrapper& operator=(const korFormatWrapper&) = delete;

    // --- the tables ---
    float_engine* getFloatEngine(int32_t channel) const;
    double_engine* getDoubleEngine(int32_t channel) const;
    // Stores an engine (the wrapper owns it from then on); a channel outside
    // 0..127 is refused (false).
    bool setFloatEngine(int32_t channel, float_engine* engine);
    bool setDoubleEngine(int32_t channel, double_engine* engine);
    // Makes the entry at channel of table 0 (float) or 1 (double) current;
    // any other table or channel leaves no current engine.
    void selectEngine(int32_t channel, int32_t table);
    Ux_miscNativeAccess* getCurrentEngine() const { return m_pCurrentEngine; }
    void clearCurrentEngine() { m_pCurrentEngine = nullptr; }

    // --- the engine interface, in slot order ---
    void postCtor(int32_t forcedBankId, int32_t forcedProgramId) override;
    korSize* getGUISize(korSize* size) override;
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
    bool hasProductGUI() override;
    bool openModuleTweak(Ux_korModulePanel* modulePanel) override;
    korControlCallback* getControlCallback() override { return nullptr; }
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
    void setOutputLimiter(bool on) override;
    void setMidiLearnEnabled(bool on) override;
    bool isMidiLearnEnabled() override;
    void measureModulePerformance() override;
    std::string* getLibraryCredits(std::string* out) override;
    std::string* getCredits(std::string* out) override;
    void doSkipProcessing(bool fastFadeIn, bool fadeFromZero) override;
    void dontSkipProcessing() override;
    std::vector<MODULE_CORE_INFO>* getModuleCoreList() override;
    std::vector<korModuleCategory>* getModuleCoreCategories() override;
    int32_t getModuleSplitterKind(int32_t chainIndex) override;
    int32_t getModuleCoreCategory(const std::string& registryName) override;
    korCriticalSection* getLock() override;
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
    bool supportsBankManagement() override { return false; }
    std::string* getUserGuideFile(std::string* out) override;
    void OnOpenAbout(wxWindow* parent) override;
    int32_t loadDisplayOptions() override { return 0; }
    bool selectBank(int32_t bankId) override;
    bool loadProgram(int32_t programId) override;
    int32_t saveProgramToBank(const std::string&, int32_t, const std::string&, int32_t) override { return 0; }
    bool deleteCurrentProgram(bool) override { return false; }
    int32_t getCurrentBank() override { return -1; }
    int32_t getCurrentProgramId() override { return -1; }
    bool exportBank() override { return false; }
    bool importBank() override { return false; }
    bool exportProgram(const std::string&) override { return false; }
    int32_t importProgram(const std::string&) override { return -1; }
    void deleteBank() override {}
    int32_t newBank() override { return -1; }
    std::string* getProgramFileKind(std::string* out) override;
    void resetInputNormalizer() override {}
    void setNormalizeInput(bool) override {}
    void resetOutputNormalizer() override {}
    void setNormalizeOutput(bool) override {}
    bool isOutputLimiterEnabled() override { return false; }
    void getProgramName(char* dst) override;
    std::string* getProgramNameText(std::string* out) override;
    void setProgramName(const char* name) override;
    void setProgramNameText(const std::string& name) override;
    korTextFile* openOptions(bool) override { return nullptr; }
    void closeOptions(korTextFile*) override {}
    void writeOptionBool(const std::string&, bool) override {}
    void putOptionBool(korTextFile*, const std::string&, bool) override {}
    bool readOptionBool(const std::string&, bool) override { return false; }
    bool getOptionBool(korTextFile*, const std::string&, bool) override { return false; }
    void putOption(korTextFile*, const std::string&, const std::string&) override {}
    void putOptionInt(korTextFile*, const std::string&, int32_t) override {}
    std::string* getOption(std::string* out, korTextFile*, const std::string&, const std::string&) override;
    int32_t getOptionInt(korTextFile*, const std::string&, int32_t) override { return -1; }
    Ux_korEditor* createGUI(wxWindow* parent) override;
    Ux_korModulePanel* getModuleGUI(int32_t chainIndex, wxWindow* parent) override;
    int32_t getModuleHeightUnits() override;
    int32_t reserved91() override { return 0; }
    bool hasMidiMap() override { return false; }
    korParamMap* getParamMap() override;
    std::string* getParamMapParameterName(std::string* out, korParamMap*, int32_t) override;
    int32_t reserved95() override { return 0; }
    bool getParamMapMidi(korParamMap*, int32_t, int32_t*, int32_t*) override { return false; }
    std::string* getParamMapModuleName(std::string* out, korParamMap*, int32_t) override;
    int32_t getParamMapModuleIndex(korParamMap*, int32_t) override { return -1; }
    void processInterleaved(float* buffer, int32_t frames, int32_t channels) override;
    void processNonInterleaved(float** inputs, float** outputs, int32_t frames) override;
    int32_t getChannelCount() override;
    const char* getVendorText() override;
    const char* getProductText() override;
    int32_t getAutomatableParameterCount() override;
    float getSampleRate() override;
    float getInternalSampleRate() override;
    void setExternalSampleRate(float hz) override;
    void setChannels(int32_t channels) override;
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
    bool getPreset(void** data, int32_t* size) override;
    bool setBank(const void*, int32_t) override { return false; }
    bool getBank(void** data, int32_t* size) override;
    void startPresetTimer() override {}
    bool testPresetTimerTooClose(int32_t) override { return false; }
    int32_t getProgramsInBank() override;
    const char* getProgramNameByIndex(int32_t index) override;
    int32_t getCurrentProgram() override;
    bool OnMidiIn(uint8_t status, uint8_t data1, uint8_t data2) override;
    void OnStartStream() override {}
    void OnStopStream() override {}
    void OnCpuLoad(float) override {}
    bool isMixdownQuality() override { return false; }
    Ux_miscCoreAccess* findModule(const char*) override { return nullptr; }
    int32_t findModuleCore(const char*) override { return -1; }
    void OnAddCustomMenus(wxMenuBar*) override {}
    void OnCustomMenu(int32_t) override {}
    korPresetManager* getPresetManager() override { return nullptr; }
    void setSwitchFade(bool) override {}
    void deleteModuleCore(const char* registryName) override;

    // --- host callbacks, implemented by each host ---
    // The automation index is the parameter's place in the engine's list of
    // automatable parameters; values come in the parameter's own units with
    // its range, so a host can normalise them.
    virtual void automateBool(int32_t automationIndex, bool value) = 0;
    virtual void automateInt(int32_t automationIndex, int32_t value, int32_t minimum, int32_t maximum) = 0;
    virtual void automateFloat(int32_t automationIndex, float value, float minimum, float maximum) = 0;
    // The host's kind ("Live Host", "VST"); fills out and returns it.
    virtual std::string* getHostName(std::string* out) = 0;
    virtual void beginEdit(int32_t automationIndex) = 0;
    virtual void endEdit(int32_t automationIndex) = 0;

private:
    // Calls f on every engine, float entry before double entry per channel.
    template <typename F>
    void broadcast(F&& f);
    // The same while the combined result stays true.
    template <typename F>
    bool broadcastAnd(F&& f);

    float_engine* m_floatEngines[KOR_ENGINE_SLOTS];
    double_engine* m_doubleEngines[KOR_ENGINE_SLOTS];
    Ux_miscNativeAccess* m_pCurrentEngine = nullptr;
    // The MIDI map the wrapper answers: always empty.
    korParamMap m_emptyParamMap;
};
