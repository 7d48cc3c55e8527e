// Forwarding, broadcasting and neutral answers of the format wrapper.
//
// A forwarded operation without a current engine (before the factory ran or
// after destroyEngines) answers the same neutral value as the operations
// that never reach an engine, so a late call from a host does no harm.
#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"

korFormatWrapper::korFormatWrapper() {
    // Null marks an empty slot for the getters, selectEngine and both broadcasts, so every slot
    // has to be cleared before any of them runs.
    for (int32_t i = 0; i < KOR_ENGINE_SLOTS; ++i) {
        m_floatEngines[i] = nullptr;
        m_doubleEngines[i] = nullptr;
    }
}

// The tables hold plain pointers: engines still entered here are not deleted with the wrapper.
korFormatWrapper::~korFormatWrapper() = default;

// An index out of range and an empty slot both give null, so a caller cannot tell the two apart by
// the result.
korFormatWrapper::float_engine* korFormatWrapper::getFloatEngine(int32_t channel) const {
    return (channel >= 0 && channel < KOR_ENGINE_SLOTS) ? m_floatEngines[channel] : nullptr;
}

korFormatWrapper::double_engine* korFormatWrapper::getDoubleEngine(int32_t channel) const {
    return (channel >= 0 && channel < KOR_ENGINE_SLOTS) ? m_doubleEngines[channel] : nullptr;
}

// Passing null empties the slot. The pointer that was there is overwritten, not deleted, and
// m_pCurrentEngine is not touched: if it came from this slot, it keeps the old engine until
// selectEngine runs again.
bool korFormatWrapper::setFloatEngine(int32_t channel, float_engine* engine) {
    if (channel < 0 || channel >= KOR_ENGINE_SLOTS) return false;
    m_floatEngines[channel] = engine;
    return true;
}

bool korFormatWrapper::setDoubleEngine(int32_t channel, double_engine* engine) {
    if (channel < 0 || channel >= KOR_ENGINE_SLOTS) return false;
    m_doubleEngines[channel] = engine;
    return true;
}

// Copies a pointer out of one table; all forwarded operations then go to that engine. There is no
// fallback to the other table: with only a float engine in slot 0, selecting channel 0 of the
// double table leaves no current engine, just as an unknown table value or a bad channel does.
void korFormatWrapper::selectEngine(int32_t channel, int32_t table) {
    if (table == KOR_TABLE_FLOAT)
        m_pCurrentEngine = getFloatEngine(channel);
    else if (table == KOR_TABLE_DOUBLE)
        m_pCurrentEngine = getDoubleEngine(channel);
    else
        m_pCurrentEngine = nullptr;
}

// Calls f for every engine in both tables, whichever one is selected, float before double within a
// slot. The cast to the shared interface lets one lambda serve both precisions. An engine entered
// afterwards has not received what was broadcast before.
template <typename F>
void korFormatWrapper::broadcast(F&& f) {
    for (int32_t i = 0; i < KOR_ENGINE_SLOTS; ++i) {
        if (m_floatEngines[i]) f(static_cast<Ux_miscNativeAccess*>(m_floatEngines[i]));
        if (m_doubleEngines[i]) f(static_cast<Ux_miscNativeAccess*>(m_doubleEngines[i]));
    }
}

// Stops at the first engine that answers false: later ones are not called, and those already
// called are not undone. If the float engine of slot 0 answers true and its double engine false,
// no later slot is reached. With both tables empty the result is true.
template <typename F>
bool korFormatWrapper::broadcastAnd(F&& f) {
    bool result = true;
    for (int32_t i = 0; i < KOR_ENGINE_SLOTS && result; ++i) {
        if (m_floatEngines[i]) result = f(static_cast<Ux_miscNativeAccess*>(m_floatEngines[i]));
        // Without the test of result, a true from the double engine would overwrite the false of
        // the float engine in the same slot.
        if (result && m_doubleEngines[i]) result = f(static_cast<Ux_miscNativeAccess*>(m_doubleEngines[i]));
    }
    return result;
}

// Forms the whole body of a method, as both paths return. The neutral expression is evaluated only
// when there is no current engine, and it may use the method's parameters. Commas within the
// call's own parentheses do not split the macro arguments.
#define KOR_FORWARD(neutral, call)                 \
    do {                                           \
        if (!m_pCurrentEngine) return neutral;     \
        return m_pCurrentEngine->call;             \
    } while (0)

#define KOR_FORWARD_VOID(call)                     \
    do {                                           \
        if (m_pCurrentEngine) m_pCurrentEngine->call; \
    } while (0)

// The factory runs the engine's own second step.
void korFormatWrapper::postCtor(int32_t, int32_t) {}

// The neutral answer is the caller's own pointer with its contents untouched, so without an engine
// the caller reads back what it had put there. The forwarded text getters that return `out` do the
// same.
korSize* korFormatWrapper::getGUISize(korSize* size) { KOR_FORWARD(size, getGUISize(size)); }
Ux_korEditor* korFormatWrapper::getMainGUI() { KOR_FORWARD(nullptr, getMainGUI()); }
void korFormatWrapper::clearMainGUI() { KOR_FORWARD_VOID(clearMainGUI()); }
bool korFormatWrapper::setHeaderParameterBool(int32_t id, bool v) { KOR_FORWARD(false, setHeaderParameterBool(id, v)); }
bool korFormatWrapper::setHeaderParameterInt(int32_t id, int32_t v) { KOR_FORWARD(false, setHeaderParameterInt(id, v)); }
bool korFormatWrapper::setHeaderParameterFloat(int32_t id, float v) {
    KOR_FORWARD(false, setHeaderParameterFloat(id, v));
}
bool korFormatWrapper::getHeaderParameterBool(int32_t id, bool* out) {
    KOR_FORWARD(false, getHeaderParameterBool(id, out));
}
bool korFormatWrapper::getHeaderParameterInt(int32_t id, int32_t* out) {
    KOR_FORWARD(false, getHeaderParameterInt(id, out));
}
bool korFormatWrapper::getHeaderParameterFloat(int32_t id, float* out) {
    KOR_FORWARD(false, getHeaderParameterFloat(id, out));
}
Ux_korChainHeaderPanel* korFormatWrapper::getChainHeaderPanel() { KOR_FORWARD(nullptr, getChainHeaderPanel()); }
bool korFormatWrapper::resetPreset() { KOR_FORWARD(false, resetPreset()); }
bool korFormatWrapper::hasProductGUI() { KOR_FORWARD(false, hasProductGUI()); }
bool korFormatWrapper::openModuleTweak(Ux_korModulePanel* panel) { KOR_FORWARD(false, openModuleTweak(panel)); }
int32_t korFormatWrapper::getModuleIndex(Ux_miscCoreAccess* module) {
    // Without an engine, a real module gives -1 and a null module -2, so the two cases stay
    // distinct.
    KOR_FORWARD(module ? -1 : -2, getModuleIndex(module));
}
bool korFormatWrapper::moveModule(int32_t from, int32_t to) { KOR_FORWARD(false, moveModule(from, to)); }
bool korFormatWrapper::insertModuleLast(int32_t index) { KOR_FORWARD(false, insertModuleLast(index)); }
bool korFormatWrapper::deleteModule(Ux_miscCoreAccess* module) { KOR_FORWARD(false, deleteModule(module)); }
bool korFormatWrapper::replaceModule(Ux_miscCoreAccess* module, int32_t index) {
    KOR_FORWARD(false, replaceModule(module, index));
}
bool korFormatWrapper::insertModuleAfter(Ux_miscCoreAccess* module, int32_t index) {
    KOR_FORWARD(false, insertModuleAfter(module, index));
}
bool korFormatWrapper::insertModuleBefore(Ux_miscCoreAccess* module, int32_t index) {
    KOR_FORWARD(false, insertModuleBefore(module, index));
}
int32_t korFormatWrapper::getModuleCount() { KOR_FORWARD(0, getModuleCount()); }

// Unlike the forwarded bool operations, which answer false without an engine, this one answers
// true when the tables are empty. A false means that one engine refused and the ones after it were
// not asked.
bool korFormatWrapper::prepareProcessing() {
    return broadcastAnd([](Ux_miscNativeAccess* e) { return e->prepareProcessing(); });
}
bool korFormatWrapper::unprepareProcessing() {
    return broadcastAnd([](Ux_miscNativeAccess* e) { return e->unprepareProcessing(); });
}
void korFormatWrapper::setOutputLimiter(bool on) {
    broadcast([on](Ux_miscNativeAccess* e) { e->setOutputLimiter(on); });
}
void korFormatWrapper::setMidiLearnEnabled(bool on) {
    broadcast([on](Ux_miscNativeAccess* e) { e->setMidiLearnEnabled(on); });
}
// The setting goes to every engine, but the answer comes from the current one alone.
bool korFormatWrapper::isMidiLearnEnabled() { KOR_FORWARD(false, isMidiLearnEnabled()); }
void korFormatWrapper::measureModulePerformance() { KOR_FORWARD_VOID(measureModulePerformance()); }
std::string* korFormatWrapper::getLibraryCredits(std::string* out) { KOR_FORWARD(out, getLibraryCredits(out)); }
std::string* korFormatWrapper::getCredits(std::string* out) { KOR_FORWARD(out, getCredits(out)); }
// Goes to every engine, as dontSkipProcessing does, so a skip and its release reach the same
// engines even if the selection changes in between, as long as the tables stay the same.
void korFormatWrapper::doSkipProcessing(bool fastFadeIn, bool fadeFromZero) {
    broadcast([=](Ux_miscNativeAccess* e) { e->doSkipProcessing(fastFadeIn, fadeFromZero); });
}
void korFormatWrapper::dontSkipProcessing() {
    broadcast([](Ux_miscNativeAccess* e) { e->dontSkipProcessing(); });
}
std::vector<MODULE_CORE_INFO>* korFormatWrapper::getModuleCoreList() { KOR_FORWARD(nullptr, getModuleCoreList()); }
std::vector<korModuleCategory>* korFormatWrapper::getModuleCoreCategories() {
    KOR_FORWARD(nullptr, getModuleCoreCategories());
}
int32_t korFormatWrapper::getModuleSplitterKind(int32_t chainIndex) {
    KOR_FORWARD(0, getModuleSplitterKind(chainIndex));
}
int32_t korFormatWrapper::getModuleCoreCategory(const std::string& name) {
    KOR_FORWARD(-1, getModuleCoreCategory(name));
}
// Null without a current engine, so a caller has to test the pointer before locking through it.
korCriticalSection* korFormatWrapper::getLock() { KOR_FORWARD(nullptr, getLock()); }
void korFormatWrapper::makeParameterMappable(int32_t moduleIndex, int32_t parameterId, int32_t midiStatus,
                                             int32_t midiData1) {
    KOR_FORWARD_VOID(makeParameterMappable(moduleIndex, parameterId, midiStatus, midiData1));
}
bool korFormatWrapper::openMidiMap(wxWindow* parent, int32_t moduleIndex, int32_t parameterId) {
    KOR_FORWARD(false, openMidiMap(parent, moduleIndex, parameterId));
}
std::string* korFormatWrapper::getTitle(std::string* out) { KOR_FORWARD(out, getTitle(out)); }
// The level getters fall back to the silence constant rather than 0, because 0 dB is a full-scale
// reading and not an absent signal.
float korFormatWrapper::getDacLevelDb() { KOR_FORWARD(KOR_DB_SILENCE, getDacLevelDb()); }
float korFormatWrapper::getInputLevelDb() { KOR_FORWARD(KOR_DB_SILENCE, getInputLevelDb()); }
float korFormatWrapper::getOutputLevelDb() { KOR_FORWARD(KOR_DB_SILENCE, getOutputLevelDb()); }
float korFormatWrapper::getLimitLampValue() { KOR_FORWARD(0.0f, getLimitLampValue()); }
std::string* korFormatWrapper::getUserGuideFile(std::string* out) { KOR_FORWARD(out, getUserGuideFile(out)); }
void korFormatWrapper::OnOpenAbout(wxWindow* parent) { KOR_FORWARD_VOID(OnOpenAbout(parent)); }
bool korFormatWrapper::selectBank(int32_t bankId) { KOR_FORWARD(false, selectBank(bankId)); }
bool korFormatWrapper::loadProgram(int32_t programId) { KOR_FORWARD(false, loadProgram(programId)); }

// Never asks an engine: the text is emptied even when one is selected. A null `out` is accepted
// and returned as null.
std::string* korFormatWrapper::getProgramFileKind(std::string* out) {
    if (out) out->clear();
    return out;
}

// Written out instead of using the macro because the neutral case has to write into dst: it stores
// a terminator, so the caller gets an empty string and not its old bytes. With an engine, dst is
// passed on unchecked.
void korFormatWrapper::getProgramName(char* dst) {
    if (!m_pCurrentEngine) {
        if (dst) dst[0] = 0;
        return;
    }
    m_pCurrentEngine->getProgramName(dst);
}
std::string* korFormatWrapper::getProgramNameText(std::string* out) { KOR_FORWARD(out, getProgramNameText(out)); }
void korFormatWrapper::setProgramName(const char* name) { KOR_FORWARD_VOID(setProgramName(name)); }
void korFormatWrapper::setProgramNameText(const std::string& name) { KOR_FORWARD_VOID(setProgramNameText(name)); }

std::string* korFormatWrapper::getOption(std::string* out, korTextFile*, const std::string&, const std::string&) {
    if (out) out->clear();
    return out;
}

Ux_korEditor* korFormatWrapper::createGUI(wxWindow* parent) { KOR_FORWARD(nullptr, createGUI(parent)); }
Ux_korModulePanel* korFormatWrapper::getModuleGUI(int32_t chainIndex, wxWindow* parent) {
    KOR_FORWARD(nullptr, getModuleGUI(chainIndex, parent));
}
int32_t korFormatWrapper::getModuleHeightUnits() { KOR_FORWARD(0, getModuleHeightUnits()); }

// Hands out a pointer to the wrapper's own map, emptied on every call. Entries a caller adds are
// gone at the next call, and the pointer must not outlive the wrapper.
korParamMap* korFormatWrapper::getParamMap() {
    m_emptyParamMap.clear();
    return &m_emptyParamMap;
}

std::string* korFormatWrapper::getParamMapParameterName(std::string* out, korParamMap*, int32_t) {
    if (out) out->clear();
    return out;
}

std::string* korFormatWrapper::getParamMapModuleName(std::string* out, korParamMap*, int32_t) {
    if (out) out->clear();
    return out;
}

// Without a current engine the buffer is neither read nor written, so it keeps the samples the
// host put there.
void korFormatWrapper::processInterleaved(float* buffer, int32_t frames, int32_t channels) {
    KOR_FORWARD_VOID(processInterleaved(buffer, frames, channels));
}
void korFormatWrapper::processNonInterleaved(float** inputs, float** outputs, int32_t frames) {
    KOR_FORWARD_VOID(processNonInterleaved(inputs, outputs, frames));
}
int32_t korFormatWrapper::getChannelCount() { KOR_FORWARD(0, getChannelCount()); }
const char* korFormatWrapper::getVendorText() { KOR_FORWARD("", getVendorText()); }
const char* korFormatWrapper::getProductText() { KOR_FORWARD("", getProductText()); }
int32_t korFormatWrapper::getAutomatableParameterCount() { KOR_FORWARD(0, getAutomatableParameterCount()); }
// The neutral rate is 0, so a caller that divides by it has to check first.
float korFormatWrapper::getSampleRate() { KOR_FORWARD(0.0f, getSampleRate()); }
float korFormatWrapper::getInternalSampleRate() { KOR_FORWARD(0.0f, getInternalSampleRate()); }
// Reaches all engines, so one selected later already has the rate.
void korFormatWrapper::setExternalSampleRate(float hz) {
    broadcast([hz](Ux_miscNativeAccess* e) { e->setExternalSampleRate(hz); });
}
void korFormatWrapper::setChannels(int32_t channels) {
    broadcast([channels](Ux_miscNativeAccess* e) { e->setChannels(channels); });
}

// Answers false with or without an engine, and sets both outputs to empty so that no stale pointer
// or size is left behind. Either output may be null.
bool korFormatWrapper::getPreset(void** data, int32_t* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    return false;
}

bool korFormatWrapper::getBank(void** data, int32_t* size) {
    if (data) *data = nullptr;
    if (size) *size = 0;
    return false;
}

int32_t korFormatWrapper::getProgramsInBank() { KOR_FORWARD(0, getProgramsInBank()); }
const char* korFormatWrapper::getProgramNameByIndex(int32_t index) { KOR_FORWARD("", getProgramNameByIndex(index)); }
int32_t korFormatWrapper::getCurrentProgram() { KOR_FORWARD(-1, getCurrentProgram()); }
// Only the current engine receives the message; the others in the tables do not see it.
bool korFormatWrapper::OnMidiIn(uint8_t status, uint8_t data1, uint8_t data2) {
    KOR_FORWARD(false, OnMidiIn(status, data1, data2));
}

// Addresses slot 0 of both tables directly, independent of the selected engine; engines in other
// slots are not told.
void korFormatWrapper::deleteModuleCore(const char* registryName) {
    if (m_floatEngines[0]) m_floatEngines[0]->deleteModuleCore(registryName);
    if (m_doubleEngines[0]) m_doubleEngines[0]->deleteModuleCore(registryName);
}
