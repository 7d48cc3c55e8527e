#include "primitives/korAudioPlugin/VST/korVSTWrapper.h"

#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "primitives/korAudioPlugin/VST/korVstToolkit.h"
#include "primitives/korAudioPlugin/VST/wxVstEditor.h"
#include "product/gui/FerroGUI.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"
#include "primitives/korAudioPlugin/engine/korProgramChangeWorker.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korLog.h"
#include "product/CreateDestroy.h"

// The program-wide automation switch of the engine, when the engine offers
// it; without it the notice of a wrapping host is only logged.

namespace {

// Longest texts we write into host buffers, terminator excluded: the
// interface's nominal sizes.
constexpr size_t kParamNameChars = kVstMaxParamStrLen;
constexpr size_t kProgramNameChars = kVstMaxProgNameLen;
constexpr size_t kEffectNameChars = kVstMaxEffectNameLen;
constexpr size_t kVendorChars = kVstMaxVendorStrLen;
constexpr size_t kProductChars = kVstMaxProductStrLen;
// Longest text we read from a host pointer that names no length.
constexpr size_t kHostTextChars = 4096;

void copyBounded(char* dest, const char* src, size_t maxChars) {
    if (!dest) return;
    if (!src) src = "";
    const size_t n = strnlen(src, maxChars);
    std::memcpy(dest, src, n);
    dest[n] = 0;
}

std::string hostText(const void* ptr, size_t maxChars) {
    if (!ptr) return {};
    const char* text = static_cast<const char*>(ptr);
    return std::string(text, strnlen(text, maxChars));
}

}  // namespace

float korVstClamp01(float value) {
    if (!(value > 0.0f)) return 0.0f;  // also NaN
    return value < 1.0f ? value : 1.0f;
}

float korVstNormaliseInt(int32_t value, int32_t minimum, int32_t maximum) {
    const float range = static_cast<float>(maximum) - static_cast<float>(minimum);
    if (!(range != 0.0f)) return 0.0f;
    return korVstClamp01((static_cast<float>(value) + 0.1f - static_cast<float>(minimum)) / range);
}

float korVstNormaliseFloat(float value, float minimum, float maximum) {
    const float range = maximum - minimum;
    if (!(range != 0.0f) || !std::isfinite(range)) return 0.0f;
    return korVstClamp01((value - minimum) / range);
}

korVSTWrapper::korVSTWrapper(audioMasterCallback host) : AudioEffectX(host, KOR_VST_PROGRAMS, 0) {
    // The editor's services before the first size query (no toolkit needed).
    korInstallProductEditor();
    createOurNativePlug(*this);
    Ux_miscNativeAccess* engine = getCurrentEngine();

    m_pEditor = new wxVstEditor(this, engine);  // registers itself (setEditor)
    // A host whose own window runs GTK 2 gets no editor of ours (the
    // toolkits cannot share the process): it shows its generic controls.
    if (korVstHostRunsGtk2()) cEffect.flags &= ~effFlagsHasEditor;

    KOR_LOG(KOR_LOG_STATUS, "GUI offset x: %d", getGuiOffsetX());
    KOR_LOG(KOR_LOG_STATUS, "GUI offset y: %d", getGuiOffsetY());

    const int32_t channels = engine ? engine->getChannelCount() : 2;
    setUniqueID(KOR_VST_UNIQUE_ID);
    setNumInputs(channels);
    setNumOutputs(channels);
    canProcessReplacing(true);
    programsAreChunks(true);
    curProgram = 0;
    setNumParams(engine ? engine->getAutomatableParameterCount() : 0);
    setEffectVersion(1);
    setInitialDelay(0);

    wantEvents(1);
    if (engine) engine->setChannels(channels);
}

korVSTWrapper::~korVSTWrapper() {
    KOR_LOG(KOR_LOG_STATUS, "korVSTWrapper dtor");
    // A host may close the effect with the editor still open: take our
    // window out of the host's before the engine goes.
    if (m_pEditor && m_pEditor->isOpen()) m_pEditor->close();
    destroyEngines(*this);
    clearCurrentEngine();
    delete[] m_pChunk;
    m_pChunk = nullptr;
    // The VST base class deletes the editor object.
}

// ------------------------------------------------------------- VST face

void korVSTWrapper::open() {
    KOR_LOG_SCOPE("korVSTWrapper::open");
    updateSampleRate();
}

void korVSTWrapper::suspend() {
    if (Ux_miscNativeAccess* e = getCurrentEngine()) e->OnStopStream();
}

void korVSTWrapper::resume() {
    if (Ux_miscNativeAccess* e = getCurrentEngine()) e->OnStartStream();
}

void korVSTWrapper::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    if (Ux_miscNativeAccess* e = getCurrentEngine()) e->setExternalSampleRate(rate);
}

// The host's block size before processing starts: every buffer of the
// engines' own paths grows to it here, so that process grows nothing.
void korVSTWrapper::setBlockSize(int32_t size) {
    AudioEffectX::setBlockSize(size);
    if (size <= 0) return;
    if (auto* e = getFloatEngine(0)) e->setMaxBlockSizeAndGrow(size);
    if (auto* e = getDoubleEngine(0)) e->setMaxBlockSizeAndGrow(size);
}

// Process and event entries are audio-thread entries: what they log goes to
// the audio-thread line queue, and a Program Change among the events goes to
// the engine's program-change worker.
void korVSTWrapper::processReplacing(float** inputs, float** outputs, int32_t frames) {
    korAudioThreadScope audioThread;
    m_audioThread.store(korCurrentThreadId(), std::memory_order_relaxed);
    if (Ux_miscNativeAccess* e = getCurrentEngine()) e->processNonInterleaved(inputs, outputs, frames);
}

void korVSTWrapper::setParameter(int32_t index, float value) {
    // A host that automates from its audio thread: an audio-thread entry too.
    std::optional<korAudioThreadScope> audioThread;
    if (korCurrentThreadId() == m_audioThread.load(std::memory_order_relaxed)) audioThread.emplace();
    KOR_LOG(KOR_LOG_TEXT_DUMP, "setParameter: %d = %f", index, static_cast<double>(value));
    if (Ux_miscNativeAccess* e = getCurrentEngine()) e->setHostAutomationFloat_0_1(index, korVstClamp01(value));
}

float korVSTWrapper::getParameter(int32_t index) {
    // Read on the host's audio thread: an audio-thread entry, which never
    // waits for the engine lock.
    std::optional<korAudioThreadScope> audioThread;
    if (korCurrentThreadId() == m_audioThread.load(std::memory_order_relaxed)) audioThread.emplace();
    KOR_LOG(KOR_LOG_TEXT_DUMP, "getParameter: %d", index);
    Ux_miscNativeAccess* e = getCurrentEngine();
    return e ? korVstClamp01(e->getHostAutomationFloat_0_1_Now(index)) : 0.0f;
}

int32_t korVSTWrapper::getProgram() {
    Ux_miscNativeAccess* e = getCurrentEngine();
    return e ? e->getCurrentProgram() : 0;
}

void korVSTWrapper::setProgram(int32_t program) {
    KOR_LOG_SCOPE("korVSTWrapper::setProgram");
    Ux_miscNativeAccess* e = getCurrentEngine();
    if (!e) return;
    if (program == getProgram()) {
        KOR_LOG(KOR_LOG_WARNING, "setProgram equals getProgram. Canceling setProgram(int)");
        return;
    }
    if (e->testPresetTimerTooClose(1000)) {
        KOR_LOG(KOR_LOG_WARNING, "Preset timer too close. Canceling setProgram(int)");
        return;
    }
    KOR_LOG(KOR_LOG_STATUS, "Preset timer acceptable.");
    e->loadProgram(program);
}

void korVSTWrapper::setProgramName(char* name) { setProgramName(static_cast<const char*>(name)); }

void korVSTWrapper::setProgramName(const char* name) {
    KOR_LOG_SCOPE("korVSTWrapper::setProgramName");
    Ux_miscNativeAccess* e = getCurrentEngine();
    if (!e || !name) return;
    // The host's text need not end within the interface's size.
    e->setProgramName(hostText(name, kProgramNameChars).c_str());
}

void korVSTWrapper::getProgramName(char* name) {
    if (!name) return;
    std::string text;
    if (Ux_miscNativeAccess* e = getCurrentEngine()) e->getProgramNameText(&text);
    copyBounded(name, text.c_str(), kProgramNameChars);
}

void korVSTWrapper::getParameterName(int32_t index, char* text) {
    if (!text) return;
    std::memset(text, 0, kParamNameChars);
    Ux_miscNativeAccess* e = getCurrentEngine();
    const STOCK_PARAMETER_INFO* info = e ? e->getAutomatableParameter(index) : nullptr;
    if (!info) return;
    copyBounded(text, info->shortName ? info->shortName : info->name, kParamNameChars);
}

int32_t korVSTWrapper::getChunk(void** data, bool isPreset) {
    KOR_LOG_SCOPE("korVSTWrapper::getChunk");
    delete[] m_pChunk;
    m_pChunk = nullptr;
    int32_t size = 0;
    if (data) *data = nullptr;
    KOR_LOG(KOR_LOG_STATUS, "getChunk - is Preset? %s", isPreset ? "Yes" : "No");
    Ux_miscNativeAccess* e = getCurrentEngine();
    if (!e || !data) return 0;
    if (!e->supportsBankChunks()) {
        KOR_LOG(KOR_LOG_STATUS, "Forcing interpretation to be preset");
        isPreset = true;
    }
    void* block = nullptr;
    const bool ok = isPreset ? e->getPreset(&block, &size) : e->getBank(&block, &size);
    m_pChunk = static_cast<uint8_t*>(block);
    if (!ok || !m_pChunk || size < 0) {
        delete[] m_pChunk;
        m_pChunk = nullptr;
        size = 0;
    }
    KOR_LOG(KOR_LOG_STATUS, "getChunk: %s, %d bytes", m_pChunk ? "Ok" : "Error", size);
    *data = m_pChunk;
    return size;
}

int32_t korVSTWrapper::setChunk(void* data, int32_t byteSize, bool isPreset) {
    KOR_LOG_SCOPE("korVSTWrapper::setChunk");
    KOR_LOG(KOR_LOG_STATUS, "setChunk - is Preset? %s. %d bytes", isPreset ? "Yes" : "No", byteSize);
    Ux_miscNativeAccess* e = getCurrentEngine();
    // No block is no state: the current one stays.
    if (!e || !data || byteSize <= 0) {
        KOR_LOG(KOR_LOG_STATUS, "setChunk: %s", "Error");
        return 0;
    }
    if (!e->supportsBankChunks()) {
        KOR_LOG(KOR_LOG_STATUS, "Forcing interpretation to be preset");
        isPreset = true;
    }
    bool ok = false;
    if (isPreset) {
        ok = e->setPreset(data, byteSize, false);
        KOR_LOG(KOR_LOG_STATUS, "Starting timer for setChunk / setProgram");
        e->startPresetTimer();
    } else {
        ok = e->setBank(data, byteSize);
    }
    KOR_LOG(KOR_LOG_STATUS, "setChunk: %s", ok ? "Ok" : "Error");
    return 0;
}

bool korVSTWrapper::getProgramNameIndexed(int32_t, int32_t index, char* text) {
    if (!text) return false;
    Ux_miscNativeAccess* e = getCurrentEngine();
    copyBounded(text, e ? e->getProgramNameByIndex(index) : "", kProgramNameChars);
    return true;
}

int32_t korVSTWrapper::processEvents(VstEvents* events) {
    korAudioThreadScope audioThread;
    m_audioThread.store(korCurrentThreadId(), std::memory_order_relaxed);
    if (!events || events->numEvents <= 0) return 1;
    Ux_miscNativeAccess* e = getCurrentEngine();
    if (!e) return 1;
    // Called on the audio thread: no log scope per event.
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* ev = events->events[i];
        if (!ev || ev->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(ev);
        if (ev->byteSize != static_cast<int32_t>(sizeof(VstMidiEvent)))
            KOR_LOG(KOR_LOG_BUG, "Byte-size of midi event does not match: Expected = %d, Incoming = %d",
                    static_cast<int32_t>(sizeof(VstMidiEvent)), ev->byteSize);
        e->OnMidiIn(static_cast<uint8_t>(midi->midiData[0]), static_cast<uint8_t>(midi->midiData[1]),
                    static_cast<uint8_t>(midi->midiData[2]));
    }
    return 1;
}

bool korVSTWrapper::getEffectName(char* name) {
    KOR_LOG_SCOPE("korVSTWrapper::getEffectName");
    Ux_miscNativeAccess* e = getCurrentEngine();
    copyBounded(name, e ? e->getProductText() : "", kEffectNameChars);
    return true;
}

bool korVSTWrapper::getVendorString(char* text) {
    KOR_LOG_SCOPE("korVSTWrapper::getVendorString");
    Ux_miscNativeAccess* e = getCurrentEngine();
    copyBounded(text, e ? e->getVendorText() : "", kVendorChars);
    return true;
}

bool korVSTWrapper::getProductString(char* text) {
    KOR_LOG_SCOPE("korVSTWrapper::getProductString");
    Ux_miscNativeAccess* e = getCurrentEngine();
    std::string product;
    if (e) {
        product = e->getVendorText() ? e->getVendorText() : "";
        product += ' ';
        product += e->getProductText() ? e->getProductText() : "";
    }
    copyBounded(text, product.c_str(), kProductChars);
    return true;
}

intptr_t korVSTWrapper::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    if (index != KOR_VST_VENDOR_CODE) return 0;
    // Offsets far outside any screen are kept to what a window can take.
    auto toOffset = [](float v) -> int32_t {
        if (!std::isfinite(v)) return 0;
        const float t = std::trunc(v);
        return static_cast<int32_t>(t < -32768.0f ? -32768.0f : (t > 32767.0f ? 32767.0f : t));
    };
    switch (value) {
        case KOR_VENDOR_GUI_OFFSET_X:
            KOR_LOG(KOR_LOG_STATUS, "vendorSpecific: set gui offset x");
            m_iGuiOffsetX = toOffset(opt);
            KOR_LOG(KOR_LOG_STATUS, "GUI offset x: %d", getGuiOffsetX());
            break;
        case KOR_VENDOR_GUI_OFFSET_Y:
            KOR_LOG(KOR_LOG_STATUS, "vendorSpecific: set gui offset y");
            m_iGuiOffsetY = toOffset(opt);
            KOR_LOG(KOR_LOG_STATUS, "GUI offset y: %d", getGuiOffsetY());
            break;
        case KOR_VENDOR_LOG_TEXT:
            KOR_LOG(KOR_LOG_TEXT_DUMP, "Log from above: %s", hostText(ptr, kHostTextChars).c_str());
            break;
        case KOR_VENDOR_GUI_OVERRIDES:
            KOR_LOG(KOR_LOG_TEXT_DUMP, "Requesting the use of GUI overrides: %s", hostText(ptr, kHostTextChars).c_str());
            break;
        case KOR_VENDOR_RTAS_WRAPPED:
            KOR_LOG(KOR_LOG_TEXT_DUMP,
                    "It is indicated that this VST is wrapped under the RTAS wrapper, hence we are RTAS");
            deleteModuleCore("vsthost");
            setAutomationSwitch(false);
            break;
        default:
            break;
    }
    return 0;
}

int32_t korVSTWrapper::canDo(char* text) {
    const std::string asked = hostText(text, kHostTextChars);
    KOR_LOG(KOR_LOG_VERBOSE, "Can we do: \"%s\" ?", asked.c_str());
    // Hosts that respect the answer send MIDI only to plug-ins that say they
    // take it: Program Change, MIDI learn and controller bindings need it.
    if (asked == "receiveVstEvents" || asked == "receiveVstMidiEvent") return 1;
    return 0;
}

// ------------------------------------------------------- wrapper face

void korVSTWrapper::reportAutomated(int32_t index, float normalised) {
    setParameterAutomated(index, normalised);
    KOR_LOG(KOR_LOG_TEXT_DUMP, "setParameterAutomated: %d = %f", index, static_cast<double>(normalised));
}

void korVSTWrapper::automateBool(int32_t index, bool value) { reportAutomated(index, value ? 1.0f : 0.0f); }

void korVSTWrapper::automateInt(int32_t index, int32_t value, int32_t minimum, int32_t maximum) {
    reportAutomated(index, korVstNormaliseInt(value, minimum, maximum));
}

void korVSTWrapper::automateFloat(int32_t index, float value, float minimum, float maximum) {
    reportAutomated(index, korVstNormaliseFloat(value, minimum, maximum));
}

std::string* korVSTWrapper::getHostName(std::string* out) {
    if (out) *out = "VST";
    return out;
}

void korVSTWrapper::beginEdit(int32_t index) { AudioEffectX::beginEdit(index); }

void korVSTWrapper::endEdit(int32_t index) { AudioEffectX::endEdit(index); }
