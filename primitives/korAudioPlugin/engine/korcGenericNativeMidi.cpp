// MIDI input and the MIDI map: learning through the MIDI map dialog, the map
// queries of the dialog, and the dispatch of incoming messages to the
// modules, to program changes and to the bound parameters. Messages are
// matched without regard to their channel.
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/sessionlog/korLog.h"

namespace {

constexpr uint8_t KOR_MIDI_NOTE_ON = 0x90;
constexpr uint8_t KOR_MIDI_PROGRAM_CHANGE = 0xC0;

bool inList(const korParamMap* list, int32_t position) {
    return list && position >= 0 && static_cast<size_t>(position) < list->size();
}

}  // namespace

template <typename T, int B>
void korcGenericNative<T, B>::makeParameterMappable(int32_t moduleIndex, int32_t parameterId, int32_t midiStatus,
                                                    int32_t midiData1) {
    korCriticalSectionLocker lock(m_lock);
    for (korParamMapEntry& e : m_paramMap) {
        if (e.moduleIndex != moduleIndex || e.controlId != parameterId) continue;
        e.midiStatus = midiStatus;
        e.midiData1 = midiData1;
        KOR_LOG(KOR_LOG_VERBOSE, "Updating mappable parameter. Module %d, Param %d.", moduleIndex, parameterId);
        return;
    }
    m_paramMap.push_back({moduleIndex, parameterId, midiStatus, midiData1});
    KOR_LOG(KOR_LOG_VERBOSE, "Making parameter mappable. Module %d, Param %d.", moduleIndex, parameterId);
}

template <typename T, int B>
bool korcGenericNative<T, B>::openMidiMap(wxWindow* parent, int32_t moduleIndex, int32_t parameterId) {
    KOR_GN_SCOPE("openMidiMap");
    korEditorServices* services = korGetEditorServices();
    Ux_korMidiMapDialog* dialog = services ? services->createMidiMapDialog(parent) : nullptr;
    if (!dialog) return true;
    {
        korCriticalSectionLocker lock(m_lock);
        m_pMidiMapDialog = dialog;
    }
    dialog->populateList(this, moduleIndex, parameterId);
    dialog->showModal();
    {
        korCriticalSectionLocker lock(m_lock);
        m_pMidiMapDialog = nullptr;
    }
    delete dialog;
    return true;
}

template <typename T, int B>
std::string* korcGenericNative<T, B>::getParamMapParameterName(std::string* out, korParamMap* list,
                                                               int32_t position) {
    if (!out) return out;
    korCriticalSectionLocker lock(m_lock);
    out->clear();
    if (!inList(list, position)) return out;
    const char* name = getStockParameter((*list)[static_cast<size_t>(position)].controlId).name;
    if (name) *out = name;
    return out;
}

template <typename T, int B>
bool korcGenericNative<T, B>::getParamMapMidi(korParamMap* list, int32_t position, int32_t* status, int32_t* data1) {
    korCriticalSectionLocker lock(m_lock);
    if (!inList(list, position)) {
        if (status) *status = -1;
        if (data1) *data1 = -1;
        return false;
    }
    const korParamMapEntry& e = (*list)[static_cast<size_t>(position)];
    if (status) *status = e.midiStatus;
    if (data1) *data1 = e.midiData1;
    return true;
}

template <typename T, int B>
std::string* korcGenericNative<T, B>::getParamMapModuleName(std::string* out, korParamMap* list, int32_t position) {
    if (!out) return out;
    korCriticalSectionLocker lock(m_lock);
    out->clear();
    if (!inList(list, position)) return out;
    const int32_t m = (*list)[static_cast<size_t>(position)].moduleIndex;
    if (m < 0) {
        *out = "Chain header";
    } else if (static_cast<size_t>(m) < m_Modules.size() && m_Modules[static_cast<size_t>(m)]) {
        const char* name = m_Modules[static_cast<size_t>(m)]->getName();
        if (name) *out = name;
    }
    return out;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getParamMapModuleIndex(korParamMap* list, int32_t position) {
    korCriticalSectionLocker lock(m_lock);
    return inList(list, position) ? (*list)[static_cast<size_t>(position)].moduleIndex : -1;
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnMidiIn(uint8_t status, uint8_t data1, uint8_t data2) {
    if (onAudioThread()) {
        // The audio thread never waits for the engine lock: a message that
        // cannot take it at once waits in the MIDI queue for the next block
        // (after the messages queued before it). Its log line goes to the
        // audio-thread line queue.
        korAudioThreadScope audioThread;
        KOR_LOG(KOR_LOG_STATUS, "Incoming Midi message: Status: %d, A: %d, B: %d", status, data1, data2);
        if (!m_lock.TryEnter()) {
            queueMidi(status, data1, data2);
            return true;
        }
        korCriticalSectionHeld held(m_lock);
        applyQueuedMidi();
        return dispatchMidi(status, data1, data2);
    }
    // A Program Change here (the standalone's MIDI input) loads the program
    // at once, with the engine lock given back first: the load waits for the
    // audio thread to fade the old chain out, which it plays under the lock.
    // Everything else is dispatched under the lock; modules that leave the
    // chain go after it.
    Burial burial(this);
    {
        korCriticalSectionLocker lock(m_lock);
        KOR_LOG(KOR_LOG_STATUS, "Incoming Midi message: Status: %d, A: %d, B: %d", status, data1, data2);
        if ((status & 0xF0) != KOR_MIDI_PROGRAM_CHANGE || m_pMidiMapDialog) return dispatchMidi(status, data1, data2);
        tellModulesOfMidi(status, data1, data2);
    }
    loadProgram(data1);
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::dispatchMidi(uint8_t status, uint8_t data1, uint8_t data2) {
    if (m_pMidiMapDialog) return m_pMidiMapDialog->learnMidiEvent(status, data1, data2);
    return OnMidiEvent(status, data1, data2);
}

template <typename T, int B>
void korcGenericNative<T, B>::queueMidi(uint8_t status, uint8_t data1, uint8_t data2) {
    const uint32_t w = m_midiQueueWrite.load(std::memory_order_relaxed);
    const uint32_t r = m_midiQueueRead.load(std::memory_order_acquire);
    if (w - r >= kMidiQueueSlots) {
        m_midiDropped.fetch_add(1, std::memory_order_relaxed);
        KOR_LOG(KOR_LOG_WARNING, "MIDI queue full: message %d %d %d dropped", status, data1, data2);
        return;
    }
    m_midiQueue[w % kMidiQueueSlots] =
        static_cast<uint32_t>(status) | static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16;
    m_midiQueueWrite.store(w + 1, std::memory_order_release);
    m_midiQueued.fetch_add(1, std::memory_order_relaxed);
}

template <typename T, int B>
void korcGenericNative<T, B>::applyQueuedMidi() {
    // Automation the audio thread could not apply, first (it came in
    // before the block that queued MIDI belongs to, or with it).
    while (m_automationQueueRead != m_automationQueueWrite) {
        const QueuedAutomation a = m_automationQueue[m_automationQueueRead++ % kAutomationQueueSlots];
        if (a.normalised)
            setHostAutomationFloat_0_1(a.index, a.value);
        else
            setHostAutomationFloat(a.index, a.value);
    }
    uint32_t r = m_midiQueueRead.load(std::memory_order_relaxed);
    const uint32_t w = m_midiQueueWrite.load(std::memory_order_acquire);
    while (r != w) {
        const uint32_t m = m_midiQueue[r % kMidiQueueSlots];
        ++r;
        m_midiQueueRead.store(r, std::memory_order_release);
        dispatchMidi(static_cast<uint8_t>(m & 0xFFu), static_cast<uint8_t>((m >> 8) & 0xFFu),
                     static_cast<uint8_t>((m >> 16) & 0xFFu));
    }
}

template <typename T, int B>
void korcGenericNative<T, B>::tellModulesOfMidi(uint8_t status, uint8_t data1, uint8_t data2) {
    for (Ux_miscCoreAccess* module : m_Modules)
        if (module) module->OnMidiMessage(status, data1, data2);
    bMidiWake.store(true, std::memory_order_relaxed);
}

template <typename T, int B>
bool korcGenericNative<T, B>::OnMidiEvent(uint8_t status, uint8_t data1, uint8_t data2) {
    tellModulesOfMidi(status, data1, data2);

    const int32_t type = status & 0xF0;
    if (type == KOR_MIDI_NOTE_ON && data2 == 0) return true;
    if (type == KOR_MIDI_PROGRAM_CHANGE) {
        if (onAudioThread())
            handOverProgramChange(data1);
        else
            loadProgram(data1);
        return true;
    }
    // Every entry that applies is carried out. By position, with a copy of
    // each entry, so that nothing is allocated and a setter that reaches
    // back into the map cannot invalidate the walk.
    for (size_t n = 0; n < m_paramMap.size(); ++n) {
        const korParamMapEntry e = m_paramMap[n];
        if (e.midiStatus == -1) continue;
        if ((e.midiStatus & 0xF0) != type) continue;
        if (e.midiData1 != -1 && e.midiData1 != data1) continue;
        applyMidiBinding(e, data1, data2);
    }
    return true;
}

template <typename T, int B>
void korcGenericNative<T, B>::applyMidiBinding(const korParamMapEntry& entry, uint8_t, uint8_t data2) {
    const int32_t m = entry.moduleIndex;
    const int32_t p = entry.controlId;
    if (p < 0 || p >= KOR_STOCK_PARAMETER_COUNT) return;
    Ux_miscCoreAccess* module = nullptr;
    if (m >= 0) {
        if (static_cast<size_t>(m) >= m_Modules.size()) return;
        module = m_Modules[static_cast<size_t>(m)];
        if (!module) return;
    }
    const STOCK_PARAMETER_INFO& d = m_stockParameters[p];
    const double x = static_cast<double>(data2) / 127.0;
    switch (d.kind) {
        case KOR_PARAM_KIND_FLOAT: {
            const float value = static_cast<float>(d.minimum + (d.maximum - d.minimum) * x);
            if (module)
                module->setParameterFloat(p, value);
            else
                setHeaderParameterFloat(p, value);
            break;
        }
        case KOR_PARAM_KIND_BOOL: {
            bool on = false;
            if (module) {
                module->getParameterBool(p, &on);
                module->setParameterBool(p, !on);
                if (auto* core = dynamic_cast<module_type*>(module)) {
                    if (!onAudioThread())
                        if (Ux_korModulePanel* panel = core->getPanel()) panel->doEnableDisableAllControls();
                    core->checkGuardBytes("enabling or disabling controls");
                }
            } else {
                getHeaderParameterBool(p, &on);
                setHeaderParameterBool(p, !on);
            }
            break;
        }
        case KOR_PARAM_KIND_INT: {
            // As host automation converts a 0..1 value.
            const int32_t value = korNormalisedToInt(d.minimum, d.maximum, x);
            if (module)
                module->setParameterInt(p, value);
            else
                setHeaderParameterInt(p, value);
            break;
        }
        default:
            break;
    }
    // The audio thread touches no panel: it asks for the refresh, which
    // the GUI thread runs.
    if (onAudioThread()) {
        if (module)
            requestModuleRefresh(module, d.kind == KOR_PARAM_KIND_BOOL);
        else
            requestHeaderRefresh();
    } else if (module) {
        requestPanelRefresh(module);
    } else {
        requestHeaderLevels();
    }
}

template <typename T, int B>
void korcGenericNative<T, B>::handOverProgramChange(int32_t program) {
    // The old program plays on until the load fades it out.
    m_programChangeWorker.post(program);
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
