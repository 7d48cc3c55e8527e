// Host automation: values a panel control sends to the host, with the
// host's edit gesture opened by the first float value and closed by the
// control's button release; and the host's reads and writes by automation
// index, applied to the first chain module that has the parameter or kept in
// the descriptor's cache. Every value set or read under the engine lock is
// also published per control id, lock-free: a host reading on its audio
// thread while another thread holds the lock (a chain edit, a program load)
// gets that value instead of waiting.
#include <cmath>

#include "primitives/korAudioPlugin/engine/korFormatWrapper.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/sessionlog/korLog.h"

namespace {

bool isSubnormal(float v) { return std::fpclassify(v) == FP_SUBNORMAL; }

// A module's value of parameter id in its own units (a switch as 0 or 1);
// false when the module does not have the parameter.
bool readModuleParameter(Ux_miscCoreAccess* module, int32_t id, int32_t kind, double* own) {
    if (kind == KOR_PARAM_KIND_FLOAT) {
        float f = 0.0f;
        if (!module->getParameterFloat(id, &f)) return false;
        *own = f;
        return true;
    }
    if (kind == KOR_PARAM_KIND_BOOL) {
        bool b = false;
        if (!module->getParameterBool(id, &b)) return false;
        *own = b ? 1.0 : 0.0;
        return true;
    }
    if (kind == KOR_PARAM_KIND_INT) {
        int32_t i = 0;
        if (!module->getParameterInt(id, &i)) return false;
        *own = i;
        return true;
    }
    return false;
}

}  // namespace

// ------------------------------------------------------------- outgoing

template <typename T, int B>
const char* korcGenericNative<T, B>::automatableName(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_automatableParameters.size()) return "";
    const int32_t id = m_automatableParameters[static_cast<size_t>(index)];
    if (id < 0 || id >= KOR_STOCK_PARAMETER_COUNT) return "";
    const char* name = m_stockParameters[id].name;
    return name ? name : "";
}

template <typename T, int B>
const STOCK_PARAMETER_INFO* korcGenericNative<T, B>::outgoingAutomation(int32_t controlId) {
    const STOCK_PARAMETER_INFO& d = getStockParameter(controlId);
    if (d.automationIndex < 0) {
        KOR_LOG(KOR_LOG_ERROR, "iStockParameterIndex %d not automatable. Please find cause of misunderstanding.",
                controlId);
        return nullptr;
    }
    if (!m_pHost) return nullptr;
    return &d;
}

template <typename T, int B>
void korcGenericNative<T, B>::logOutgoingAutomation(int32_t automationIndex, double value, double minimum,
                                                    double maximum) {
    if (!korLogIsActive()) return;
    KOR_LOG(KOR_LOG_TEXT_DUMP, "Sending automation. Parameter %d, name %s, value %f. (Min = %f, Max = %f)",
            automationIndex, automatableName(automationIndex), value, minimum, maximum);
}

template <typename T, int B>
bool korcGenericNative<T, B>::sendAutomationInt(int32_t controlId, int32_t value) {
    if (!(korIsAutomationSwitchOn() && m_bAutomationEnabled)) return true;
    const STOCK_PARAMETER_INFO* const found = outgoingAutomation(controlId);
    if (!found) return false;
    const STOCK_PARAMETER_INFO& d = *found;
    // The panel has set the module: what the host reads back from now on.
    publishAutomationValue(controlId,
                           korParameterToNormalised(d.kind, d.minimum, d.maximum, static_cast<double>(value)));
    logOutgoingAutomation(d.automationIndex, static_cast<double>(value), 0.0, 1000000.0);
    m_pHost->automateInt(d.automationIndex, value, static_cast<int32_t>(d.minimum), static_cast<int32_t>(d.maximum));
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::sendAutomationBool(int32_t controlId, bool value) {
    if (!(korIsAutomationSwitchOn() && m_bAutomationEnabled)) return true;
    const STOCK_PARAMETER_INFO* const found = outgoingAutomation(controlId);
    if (!found) return false;
    const STOCK_PARAMETER_INFO& d = *found;
    // The panel has set the module: what the host reads back from now on.
    publishAutomationValue(controlId, korParameterToNormalised(d.kind, d.minimum, d.maximum, value ? 1.0 : 0.0));
    logOutgoingAutomation(d.automationIndex, value ? 1.0 : 0.0, 0.0, 1.0);
    m_pHost->automateBool(d.automationIndex, value);
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::sendAutomationFloat(int32_t controlId, float value) {
    if (!(korIsAutomationSwitchOn() && m_bAutomationEnabled)) return true;
    const STOCK_PARAMETER_INFO* const found = outgoingAutomation(controlId);
    if (!found) return false;
    const STOCK_PARAMETER_INFO& d = *found;
    // The panel has set the module: what the host reads back from now on.
    publishAutomationValue(controlId,
                           korParameterToNormalised(d.kind, d.minimum, d.maximum, static_cast<double>(value)));
    if (m_iCurrentAutomatableParameter == -1) {
        m_iCurrentAutomatableParameter = d.automationIndex;
        m_pHost->beginEdit(d.automationIndex);
    }
    logOutgoingAutomation(d.automationIndex, static_cast<double>(value), static_cast<double>(d.minimum),
                          static_cast<double>(d.maximum));
    m_pHost->automateFloat(d.automationIndex, value, d.minimum, d.maximum);
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::forceEndAutomation() {
    if (!(korIsAutomationSwitchOn() && m_bAutomationEnabled) || !m_pHost) return false;
    if (m_iCurrentAutomatableParameter != -1)
        KOR_LOG(KOR_LOG_BUG, "m_iCurrentAutomatableParameter != -1, Forcing... Probably double click.");
    m_iCurrentAutomatableParameter = -1;
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::endAutomation() {
    if (!(korIsAutomationSwitchOn() && m_bAutomationEnabled) || !m_pHost) return false;
    if (m_iCurrentAutomatableParameter != -1) {
        m_pHost->endEdit(m_iCurrentAutomatableParameter);
        m_iCurrentAutomatableParameter = -1;
    }
    return true;
}

// ------------------------------------------------------------- incoming

template <typename T, int B>
float korcGenericNative<T, B>::readHostAutomation01(int32_t id, bool* foundInModule) {
    const STOCK_PARAMETER_INFO& d = m_stockParameters[id];
    *foundInModule = true;
    for (Ux_miscCoreAccess* module : m_Modules) {
        if (!module) continue;
        double own = 0.0;
        if (!readModuleParameter(module, id, d.kind, &own)) continue;
        return korParameterToNormalised(d.kind, d.minimum, d.maximum, own);
    }
    *foundInModule = false;
    // The cache holds a 0..1 value after a 0..1 write; anything outside
    // 0..1 is a value in own units (the start value, an own-unit write) and
    // is mapped, held to 0..1.
    const float cached = d.cachedValue;
    if (cached >= 0.0f && cached <= 1.0f) return cached;
    const float value = korParameterToNormalised(d.kind, d.minimum, d.maximum, cached);
    return std::fmin(1.0f, std::fmax(0.0f, value));
}

template <typename T, int B>
float korcGenericNative<T, B>::getHostAutomationFloat_0_1_Now(int32_t index) {
    if (!(korIsAutomationSwitchOn() && m_bAutomationEnabled)) return 0.0f;
    if (index < 0 || index >= getAutomatableParameterCount()) {
        KOR_LOG(KOR_LOG_ERROR, "iAutoParameterIndex out of range");
        return 0.0f;
    }
    const int32_t id = m_automatableParameters[static_cast<size_t>(index)];
    // A host's audio thread never waits for the lock: while another thread
    // holds it, the value published last answers.
    if (onAudioThread()) {
        if (!m_lock.TryEnter()) return m_automationSnapshot[id].load(std::memory_order_relaxed);
    } else {
        m_lock.Enter();
    }
    korCriticalSectionHeld held(m_lock);
    bool inModule = false;
    const float value = readHostAutomation01(id, &inModule);
    publishAutomationValue(id, value);
    if (inModule)
        KOR_LOG(KOR_LOG_VERBOSE, "getHostAutomationFloat_0_1_Now returning: (%d, %f)", index,
                static_cast<double>(value));
    else
        KOR_LOG(KOR_LOG_WARNING, "Parameter currently not automatable. Using caching value... (%d, %f, %f)", index,
                static_cast<double>(m_stockParameters[id].cachedValue), static_cast<double>(value));
    return value;
}

template <typename T, int B>
float korcGenericNative<T, B>::getHostAutomationFloat_Now(int32_t index) {
    if (!(korIsAutomationSwitchOn() && m_bAutomationEnabled)) return 0.0f;
    korCriticalSectionLocker lock(m_lock);
    if (index < 0 || index >= getAutomatableParameterCount()) {
        KOR_LOG(KOR_LOG_ERROR, "iAutoParameterIndex out of range");
        return 0.0f;
    }
    const int32_t id = m_automatableParameters[static_cast<size_t>(index)];
    const STOCK_PARAMETER_INFO& d = m_stockParameters[id];
    KOR_LOG(KOR_LOG_VERBOSE, "%s", korParameterKindWord(d.kind));
    for (Ux_miscCoreAccess* module : m_Modules) {
        if (!module) continue;
        double own = 0.0;
        if (!readModuleParameter(module, id, d.kind, &own)) continue;
        if (d.kind == KOR_PARAM_KIND_BOOL && (own != 0.0) == (d.cachedValue > 0.5f)) {
            KOR_LOG(KOR_LOG_WARNING,
                    "The actual boolean value equals the cached one: returning the cached floating-point value");
            KOR_LOG(KOR_LOG_WARNING, "Returning %f instead of %f", static_cast<double>(d.cachedValue), own);
            own = d.cachedValue;
        }
        const float value = korCleanAutomationValue(own);
        KOR_LOG(KOR_LOG_VERBOSE, "getHostAutomationFloat_Now returning: (%d, %f)", index, static_cast<double>(value));
        return value;
    }
    KOR_LOG(KOR_LOG_WARNING, "Parameter currently not automatable. Using cache value... (%d, %f)", index,
            static_cast<double>(d.cachedValue));
    return d.cachedValue;
}

template <typename T, int B>
template <typename Apply>
bool korcGenericNative<T, B>::applyHostAutomation(int32_t index, float value, bool logKind, bool warnById,
                                                  bool normalised, Apply apply) {
    if (!(korIsAutomationSwitchOn() && m_bAutomationEnabled)) return true;
    KOR_LOG(KOR_LOG_TEXT_DUMP, "Incoming automation. Parameter %d, name %s, value %f", index, automatableName(index),
            static_cast<double>(value));
    if (!std::isfinite(value)) {
        KOR_LOG(KOR_LOG_ERROR, "Tried to feed invalid number through automation. iAutoParameterIndex %d", index);
        return false;
    }
    if (isSubnormal(value)) value = 0.0f;

    // The audio thread (a host automating there) does not wait for the
    // lock: the write waits for the next block, which applies it. The
    // queue belongs to the audio thread, which also empties it.
    if (onAudioThread()) {
        if (!m_lock.TryEnter()) {
            if (m_automationQueueWrite - m_automationQueueRead < kAutomationQueueSlots) {
                m_automationQueue[m_automationQueueWrite++ % kAutomationQueueSlots] = {index, value, normalised};
                m_automationQueued.fetch_add(1, std::memory_order_relaxed);
                // The host reads back what it set, before the next block
                // applies it. The descriptor's kind and range never change.
                if (index >= 0 && index < getAutomatableParameterCount()) {
                    const int32_t id = m_automatableParameters[static_cast<size_t>(index)];
                    const STOCK_PARAMETER_INFO& d = m_stockParameters[id];
                    const float shown =
                        normalised ? value : korParameterToNormalised(d.kind, d.minimum, d.maximum, value);
                    publishAutomationValue(id, std::fmin(1.0f, std::fmax(0.0f, shown)));
                }
            } else {
                KOR_LOG(KOR_LOG_WARNING, "Automation queue full: parameter %d dropped", index);
            }
            return true;
        }
    } else {
        m_lock.Enter();
    }
    korCriticalSectionHeld held(m_lock);
    if (index < 0 || index >= getAutomatableParameterCount()) {
        KOR_LOG(KOR_LOG_ERROR, "iAutoParameterIndex out of range");
        return false;
    }
    const int32_t id = m_automatableParameters[static_cast<size_t>(index)];
    STOCK_PARAMETER_INFO& d = m_stockParameters[id];
    d.cachedValue = value;
    if (logKind) {
        KOR_LOG(KOR_LOG_VERBOSE, "%s", korParameterKindWord(d.kind));
    }
    bool inModule = false;
    for (Ux_miscCoreAccess* module : m_Modules) {
        if (!module) continue;
        if (!apply(module, id, d, value)) continue;
        publishAutomationValue(id, readHostAutomation01(id, &inModule));
        // The audio thread (a host's automation there) touches no panel.
        if (onAudioThread())
            requestModuleRefresh(module, false);
        else
            module->reflectPresetOnGUI();
        return true;
    }
    publishAutomationValue(id, readHostAutomation01(id, &inModule));
    KOR_LOG(KOR_LOG_WARNING, "Parameter currently not automatable. Caching instead... (%d, %f)",
            warnById ? id : index, static_cast<double>(value));
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::setHostAutomationFloat_0_1(int32_t index, float value) {
    // The value is 0..1 over the descriptor's range.
    auto apply = [](Ux_miscCoreAccess* module, int32_t id, const STOCK_PARAMETER_INFO& d, float v) {
        if (d.kind == KOR_PARAM_KIND_FLOAT)
            return module->setParameterFloat(id, korNormalisedToFloat(d.minimum, d.maximum, v));
        if (d.kind == KOR_PARAM_KIND_BOOL) return module->setParameterBool(id, korNormalisedToBool(v));
        if (d.kind == KOR_PARAM_KIND_INT)
            return module->setParameterInt(id, korNormalisedToInt(d.minimum, d.maximum, v));
        return false;
    };
    return applyHostAutomation(index, value, false, true, true, apply);
}

template <typename T, int B>
bool korcGenericNative<T, B>::setHostAutomationFloat(int32_t index, float value) {
    // The value is in the parameter's own units.
    auto apply = [](Ux_miscCoreAccess* module, int32_t id, const STOCK_PARAMETER_INFO& d, float v) {
        if (d.kind == KOR_PARAM_KIND_FLOAT) return module->setParameterFloat(id, v);
        if (d.kind == KOR_PARAM_KIND_BOOL) return module->setParameterBool(id, korUnitToBool(v));
        if (d.kind == KOR_PARAM_KIND_INT) return module->setParameterInt(id, korUnitToInt(v));
        return false;
    };
    return applyHostAutomation(index, value, true, false, false, apply);
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
