// The engine interface: the only way hosts, the format wrapper, the editor,
// module panels and dialogs reach an engine. The engine classes implement it,
// and so does the format wrapper (by forwarding).
//
// The order of the virtual operations is fixed: other code refers to them by
// their slot number, given beside each one. Reserved entries keep their place
// and are called by nothing. There is no destructor here: an engine is
// deleted through its own class.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korControlCallback.h"
#include "primitives/korAudioPlugin/core/korCriticalSection.h"
#include "primitives/korAudioPlugin/core/korEditorServices.h"
#include "primitives/korAudioPlugin/core/korModuleDefs.h"

// An incomplete type is enough here, because modules pass only as pointers: slots 18 and 21 to 24
// take one, slot 135 returns one. Code that calls into a module or deletes it needs the full
// definition first, since deleting through this declaration alone is undefined when the class has
// a destructor with work to do. Slots 19, 38, 41, 42 and 89 take an integer place in the chain
// instead, and slot 18 turns a pointer into such an index.
class Ux_miscCoreAccess;
// Slot 139 hands the manager out by pointer, so callers that only pass it on need no further
// include. Program ids and program indexes are both plain int32_t and the compiler can't tell them
// apart: slot 57 takes an id and slot 61 returns one, while slot 128 takes an index.
class korPresetManager;
// The handle that ties the option operations together: slot 78 returns it, slots 81 and 83 to 87
// take it to write or read single keys, and slot 79 takes it last. Slots 80 and 82 have no file
// argument, so one value can be written or read without holding a handle. Don't keep the pointer
// after giving it to slot 79.
class korTextFile;
// Slot 36 returns a pointer to a vector of these, which compiles with the record incomplete
// because naming the vector type doesn't instantiate it. Calling size(), indexing or looping needs
// the record's size, so such code must include the definition first. Keep the struct keyword in
// step with the definition: some compilers encode class or struct in the linked name, and a
// mismatch then fails at link time.
struct MODULE_CORE_INFO;      // registry record (engine)
// Slot 37 returns a pointer that isn't const, so the call copies no list, and a change made
// through the pointer changes the very vector it points at. A reference or iterator into that
// vector stops being valid once the vector reallocates.
struct korModuleCategory;     // module category (engine)
// Slot 111 returns this as pointer to const, so callers read a descriptor but can't alter it
// through the interface. The automatableIndex it takes is also the first argument of slots 115 to
// 118 and is a different number from the controlId of slots 4 to 9 and 112 to 114. Slots 117 and
// 118 have the same signature but differ in scale by name, so 0.5 meant for the 0 to 1 form also
// compiles when sent to the other.
struct STOCK_PARAMETER_INFO;  // parameter descriptor (engine)
// The alias below may name a vector of this type while it is incomplete; the full definition is
// needed only where entries are touched. Slot 93 returns the list, and slots 94 and 96 to 98 take
// it back with a position. A vector closes the gap when an entry is erased: with entry 2 gone, the
// former entry 3 sits at position 2, so a position kept from before the change must be looked up
// again.
struct korParamMapEntry;      // one MIDI binding (engine)

using korParamMap = std::vector<korParamMapEntry>;

// Slots count from 0 in declaration order, so slot 40 lies 320 bytes into the table with 8-byte
// pointers. Inserting, removing or reordering an operation shifts all later ones, and a caller
// that goes by number would then run the wrong function with the wrong arguments. A new operation
// therefore belongs after slot 141. Give it a name not used above: the names here are all
// distinct, and some compilers group overloads of one name, which would break the numbering.
// Chain, catalogue and automatable indexes are all int32_t, so a mix-up compiles. The pointer from
// slot 40 can go straight into korCriticalSectionLocker, which accepts null as no lock.
class Ux_miscNativeAccess {
public:
    /* 0 */ virtual void postCtor(int32_t forcedBankId, int32_t forcedProgramId) = 0;
    /* 1 */ virtual korSize* getGUISize(korSize* size) = 0;
    /* 2 */ virtual Ux_korEditor* getMainGUI() = 0;
    /* 3 */ virtual void clearMainGUI() = 0;
    /* 4 */ virtual bool setHeaderParameterBool(int32_t controlId, bool value) = 0;
    /* 5 */ virtual bool setHeaderParameterInt(int32_t controlId, int32_t value) = 0;
    /* 6 */ virtual bool setHeaderParameterFloat(int32_t controlId, float value) = 0;
    /* 7 */ virtual bool getHeaderParameterBool(int32_t controlId, bool* out) = 0;
    /* 8 */ virtual bool getHeaderParameterInt(int32_t controlId, int32_t* out) = 0;
    /* 9 */ virtual bool getHeaderParameterFloat(int32_t controlId, float* out) = 0;
    /* 10 */ virtual Ux_korChainHeaderPanel* getChainHeaderPanel() = 0;
    /* 11 */ virtual bool resetPreset() = 0;
    /* 12 */ virtual int32_t reserved12() = 0;
    /* 13 */ virtual int32_t reserved13() = 0;
    /* 14 */ virtual bool hasProductGUI() = 0;
    /* 15 */ virtual bool openModuleTweak(Ux_korModulePanel* modulePanel) = 0;
    /* 16 */ virtual korControlCallback* getControlCallback() = 0;
    /* 17 */ virtual int32_t reserved17() = 0;
    /* 18 */ virtual int32_t getModuleIndex(Ux_miscCoreAccess* module) = 0;
    /* 19 */ virtual bool moveModule(int32_t from, int32_t to) = 0;
    /* 20 */ virtual bool insertModuleLast(int32_t catalogueIndex) = 0;
    /* 21 */ virtual bool deleteModule(Ux_miscCoreAccess* module) = 0;
    /* 22 */ virtual bool replaceModule(Ux_miscCoreAccess* module, int32_t catalogueIndex) = 0;
    /* 23 */ virtual bool insertModuleAfter(Ux_miscCoreAccess* module, int32_t catalogueIndex) = 0;
    /* 24 */ virtual bool insertModuleBefore(Ux_miscCoreAccess* module, int32_t catalogueIndex) = 0;
    /* 25 */ virtual int32_t getModuleCount() = 0;
    /* 26 */ virtual bool prepareProcessing() = 0;
    /* 27 */ virtual bool unprepareProcessing() = 0;
    /* 28 */ virtual void setOutputLimiter(bool on) = 0;
    /* 29 */ virtual void setMidiLearnEnabled(bool on) = 0;
    /* 30 */ virtual bool isMidiLearnEnabled() = 0;
    /* 31 */ virtual void measureModulePerformance() = 0;
    /* 32 */ virtual std::string* getLibraryCredits(std::string* out) = 0;
    /* 33 */ virtual std::string* getCredits(std::string* out) = 0;
    /* 34 */ virtual void doSkipProcessing(bool fastFadeIn, bool fadeFromZero) = 0;
    /* 35 */ virtual void dontSkipProcessing() = 0;
    /* 36 */ virtual std::vector<MODULE_CORE_INFO>* getModuleCoreList() = 0;
    /* 37 */ virtual std::vector<korModuleCategory>* getModuleCoreCategories() = 0;
    /* 38 */ virtual int32_t getModuleSplitterKind(int32_t chainIndex) = 0;
    /* 39 */ virtual int32_t getModuleCoreCategory(const std::string& registryName) = 0;
    /* 40 */ virtual korCriticalSection* getLock() = 0;
    /* 41 */ virtual void makeParameterMappable(int32_t moduleIndex, int32_t parameterId, int32_t midiStatus,
                                                int32_t midiData1) = 0;
    /* 42 */ virtual bool openMidiMap(wxWindow* parent, int32_t moduleIndex, int32_t parameterId) = 0;
    /* 43 */ virtual int32_t reserved43() = 0;
    /* 44 */ virtual std::string* getTitle(std::string* out) = 0;
    /* 45 */ virtual float getDacLevelDb() = 0;
    /* 46 */ virtual float getInputLevelDb() = 0;
    /* 47 */ virtual float getOutputLevelDb() = 0;
    /* 48 */ virtual float getLimitLampValue() = 0;
    /* 49 */ virtual int32_t reserved49() = 0;
    /* 50 */ virtual int32_t reserved50() = 0;
    /* 51 */ virtual int32_t reserved51() = 0;
    /* 52 */ virtual bool supportsBankManagement() = 0;
    /* 53 */ virtual std::string* getUserGuideFile(std::string* out) = 0;
    /* 54 */ virtual void OnOpenAbout(wxWindow* parent) = 0;
    /* 55 */ virtual int32_t loadDisplayOptions() = 0;
    /* 56 */ virtual bool selectBank(int32_t bankId) = 0;
    /* 57 */ virtual bool loadProgram(int32_t programId) = 0;
    // Returns the program id, or -1.
    /* 58 */ virtual int32_t saveProgramToBank(const std::string& bankName, int32_t bankId,
                                               const std::string& programName, int32_t position) = 0;
    /* 59 */ virtual bool deleteCurrentProgram(bool resetOnly) = 0;
    /* 60 */ virtual int32_t getCurrentBank() = 0;
    /* 61 */ virtual int32_t getCurrentProgramId() = 0;
    /* 62 */ virtual bool exportBank() = 0;
    /* 63 */ virtual bool importBank() = 0;
    /* 64 */ virtual bool exportProgram(const std::string& kind) = 0;
    /* 65 */ virtual int32_t importProgram(const std::string& kind) = 0;
    /* 66 */ virtual void deleteBank() = 0;
    /* 67 */ virtual int32_t newBank() = 0;
    /* 68 */ virtual std::string* getProgramFileKind(std::string* out) = 0;
    /* 69 */ virtual void resetInputNormalizer() = 0;
    /* 70 */ virtual void setNormalizeInput(bool on) = 0;
    /* 71 */ virtual void resetOutputNormalizer() = 0;
    /* 72 */ virtual void setNormalizeOutput(bool on) = 0;
    /* 73 */ virtual bool isOutputLimiterEnabled() = 0;
    // Copies the current program name with its terminator into dst.
    /* 74 */ virtual void getProgramName(char* dst) = 0;
    /* 75 */ virtual std::string* getProgramNameText(std::string* out) = 0;
    /* 76 */ virtual void setProgramName(const char* name) = 0;
    /* 77 */ virtual void setProgramNameText(const std::string& name) = 0;
    /* 78 */ virtual korTextFile* openOptions(bool create) = 0;
    /* 79 */ virtual void closeOptions(korTextFile* file) = 0;
    /* 80 */ virtual void writeOptionBool(const std::string& key, bool value) = 0;
    /* 81 */ virtual void putOptionBool(korTextFile* file, const std::string& key, bool value) = 0;
    /* 82 */ virtual bool readOptionBool(const std::string& key, bool defaultValue) = 0;
    /* 83 */ virtual bool getOptionBool(korTextFile* file, const std::string& key, bool defaultValue) = 0;
    /* 84 */ virtual void putOption(korTextFile* file, const std::string& key, const std::string& value) = 0;
    /* 85 */ virtual void putOptionInt(korTextFile* file, const std::string& key, int32_t value) = 0;
    /* 86 */ virtual std::string* getOption(std::string* out, korTextFile* file, const std::string& key,
                                            const std::string& defaultValue) = 0;
    /* 87 */ virtual int32_t getOptionInt(korTextFile* file, const std::string& key, int32_t defaultValue) = 0;
    /* 88 */ virtual Ux_korEditor* createGUI(wxWindow* parent) = 0;
    /* 89 */ virtual Ux_korModulePanel* getModuleGUI(int32_t chainIndex, wxWindow* parent) = 0;
    /* 90 */ virtual int32_t getModuleHeightUnits() = 0;
    /* 91 */ virtual int32_t reserved91() = 0;
    /* 92 */ virtual bool hasMidiMap() = 0;
    /* 93 */ virtual korParamMap* getParamMap() = 0;
    /* 94 */ virtual std::string* getParamMapParameterName(std::string* out, korParamMap* list,
                                                           int32_t position) = 0;
    /* 95 */ virtual int32_t reserved95() = 0;
    /* 96 */ virtual bool getParamMapMidi(korParamMap* list, int32_t position, int32_t* status,
                                          int32_t* data1) = 0;
    /* 97 */ virtual std::string* getParamMapModuleName(std::string* out, korParamMap* list,
                                                        int32_t position) = 0;
    /* 98 */ virtual int32_t getParamMapModuleIndex(korParamMap* list, int32_t position) = 0;
    /* 99 */ virtual void processInterleaved(float* buffer, int32_t frames, int32_t channels) = 0;
    /* 100 */ virtual void processNonInterleaved(float** inputs, float** outputs, int32_t frames) = 0;
    /* 101 */ virtual int32_t getChannelCount() = 0;
    /* 102 */ virtual const char* getVendorText() = 0;
    /* 103 */ virtual const char* getProductText() = 0;
    /* 104 */ virtual int32_t getAutomatableParameterCount() = 0;
    /* 105 */ virtual float getSampleRate() = 0;
    /* 106 */ virtual float getInternalSampleRate() = 0;
    /* 107 */ virtual void setExternalSampleRate(float hz) = 0;
    /* 108 */ virtual void setChannels(int32_t channels) = 0;
    /* 109 */ virtual bool isPassThrough() = 0;
    /* 110 */ virtual bool supportsBankChunks() = 0;
    /* 111 */ virtual const STOCK_PARAMETER_INFO* getAutomatableParameter(int32_t automatableIndex) = 0;
    /* 112 */ virtual bool sendAutomationInt(int32_t controlId, int32_t value) = 0;
    /* 113 */ virtual bool sendAutomationBool(int32_t controlId, bool value) = 0;
    /* 114 */ virtual bool sendAutomationFloat(int32_t controlId, float value) = 0;
    /* 115 */ virtual float getHostAutomationFloat_0_1_Now(int32_t automatableIndex) = 0;
    /* 116 */ virtual float getHostAutomationFloat_Now(int32_t automatableIndex) = 0;
    /* 117 */ virtual bool setHostAutomationFloat_0_1(int32_t automatableIndex, float value) = 0;
    /* 118 */ virtual bool setHostAutomationFloat(int32_t automatableIndex, float value) = 0;
    /* 119 */ virtual bool forceEndAutomation() = 0;
    /* 120 */ virtual bool endAutomation() = 0;
    /* 121 */ virtual bool setPreset(const void* data, int32_t size, bool fromBank) = 0;
    // The caller owns *data and releases it with delete[] (as uint8_t[]).
    /* 122 */ virtual bool getPreset(void** data, int32_t* size) = 0;
    /* 123 */ virtual bool setBank(const void* data, int32_t size) = 0;
    // The caller owns *data and releases it with delete[] (as uint8_t[]).
    /* 124 */ virtual bool getBank(void** data, int32_t* size) = 0;
    /* 125 */ virtual void startPresetTimer() = 0;
    /* 126 */ virtual bool testPresetTimerTooClose(int32_t milliseconds) = 0;
    // Number of programs in the current bank (0 when there is none).
    /* 127 */ virtual int32_t getProgramsInBank() = 0;
    /* 128 */ virtual const char* getProgramNameByIndex(int32_t index) = 0;
    /* 129 */ virtual int32_t getCurrentProgram() = 0;
    /* 130 */ virtual bool OnMidiIn(uint8_t status, uint8_t data1, uint8_t data2) = 0;
    /* 131 */ virtual void OnStartStream() = 0;
    /* 132 */ virtual void OnStopStream() = 0;
    /* 133 */ virtual void OnCpuLoad(float percent) = 0;
    /* 134 */ virtual bool isMixdownQuality() = 0;
    /* 135 */ virtual Ux_miscCoreAccess* findModule(const char* registryName) = 0;
    /* 136 */ virtual int32_t findModuleCore(const char* registryName) = 0;
    /* 137 */ virtual void OnAddCustomMenus(wxMenuBar* menuBar) = 0;
    /* 138 */ virtual void OnCustomMenu(int32_t menuIndex) = 0;
    /* 139 */ virtual korPresetManager* getPresetManager() = 0;
    /* 140 */ virtual void setSwitchFade(bool fadeIn) = 0;
    /* 141 */ virtual void deleteModuleCore(const char* registryName) = 0;

protected:
    // Protected and not virtual: delete on a pointer to this interface doesn't compile, where a
    // public one would let it compile and be undefined. Derived classes can still run it as part
    // of their own destruction. Making it virtual would add entries to the table, and ahead of
    // slot 0 if it were also moved to the top, which would shift the numbers of all operations.
    ~Ux_miscNativeAccess() = default;
};
