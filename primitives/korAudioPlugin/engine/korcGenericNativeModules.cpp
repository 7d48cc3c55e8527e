// Module creation by catalogue index and by registry name, clearing the
// chain, chain lookups, and the serial numbers that name a module safely in
// requests handled later.
#include <cstring>

#include "primitives/korAudioPlugin/engine/korOptionValues.h"
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korLog.h"

template <typename T, int B>
typename korcGenericNative<T, B>::module_type* korcGenericNative<T, B>::createNewModule(uint32_t catalogueIndex,
                                                                                       bool autoCabinet) {
    KOR_GN_SCOPE("createNewModule(index)");
    korCriticalSectionLocker lock(m_lock);
    if (catalogueIndex >= m_moduleCores.size()) {
        KOR_LOG(KOR_LOG_BUG, "createNewModule: Index = %u is outside the catalogue of %d entries", catalogueIndex,
                static_cast<int>(m_moduleCores.size()));
        return nullptr;
    }
    const MODULE_CORE_INFO& entry = m_moduleCores[catalogueIndex];
    KOR_LOG(KOR_LOG_VERBOSE, "createNewModule: Index = %d, Name = %s", static_cast<int>(catalogueIndex),
            entry.name.c_str());

    module_type* module = nullptr;
    if constexpr (B == 0) {
        if (entry.createFloat) module = entry.createFloat(this);
    } else {
        if (entry.createDouble) module = entry.createDouble(this);
    }
    if (!module) {
        KOR_LOG(KOR_LOG_ERROR, "createNewModule: no module made for index %d", static_cast<int>(catalogueIndex));
        return nullptr;
    }
    module->resetChannelMode();

    // Name the new module by a fresh serial; an older serial that named an
    // object at the same address no longer resolves.
    forgetModuleSerial(module);
    if (m_nextModuleSerial == KOR_NO_MODULE_SERIAL) ++m_nextModuleSerial;
    m_moduleSerials.push_back({module, m_nextModuleSerial++});

    if (autoCabinet) {
        const std::string cabinet = module->getDefaultCabinet();
        if (!cabinet.empty() && readOptionBool(KOR_OPT_AUTO_SELECT_CABS, KOR_OPT_AUTO_SELECT_CABS_DEFAULT)) {
            KOR_LOG(KOR_LOG_VERBOSE, "Module wishes to load cabinet %s", cabinet.c_str());
            requestDefaultCabinet(module, cabinet);
        }
    }
    return module;
}

template <typename T, int B>
typename korcGenericNative<T, B>::module_type* korcGenericNative<T, B>::createNewModule(const char* registryName) {
    KOR_GN_SCOPE("createNewModule(name)");
    const int32_t index = findModuleCore(registryName);
    if (index < 0) {
        KOR_LOG(KOR_LOG_VERBOSE, "createNewModule: Failed to create module = %s",
                registryName ? registryName : "(null)");
        return nullptr;
    }
    return createNewModule(static_cast<uint32_t>(index), false);
}

template <typename T, int B>
void korcGenericNative<T, B>::retireModule(Ux_miscCoreAccess* module) {
    if (!module) return;
    {
        korCriticalSectionLocker lock(m_lock);
        forgetModuleSerial(module);
        if (m_pGUI && !korGuiIsGuiThread()) {
            // The editor's faces may be reading it right now: the GUI thread
            // takes its face away first, then deletes it.
            m_retiredModules.push_back(module);
            requestEditorWork(0);
            return;
        }
    }
    finishRetiring(module);
}

template <typename T, int B>
void korcGenericNative<T, B>::finishRetiring(Ux_miscCoreAccess* module) {
    // Out of the chain and of every list another thread reads (here on the
    // GUI thread, or with no editor): unprepared without silencing the
    // chain that plays, and without the engine lock of its own, which the
    // audio thread would wait for (a caller may hold it).
    if (auto* core = dynamic_cast<module_type*>(module)) {
        core->destroyGUI();
        core->unprepareOutsideChain();
    } else {
        module->unprepare();
    }
    korCriticalSectionLocker lock(m_lock);
    // Open dialogs may point into the module's records: the editor keeps it
    // until the last of them has closed.
    if (m_pGUI && m_pGUI->keepModuleWhileModal(module)) {
        KOR_LOG(KOR_LOG_STATUS, "Module %s kept until the open dialogs close", module->getName());
        return;
    }
    m_buriedModules.push_back(module);
}

template <typename T, int B>
void korcGenericNative<T, B>::buryRetired() {
    if (korMessageLocksHeld() > 0) return;
    std::vector<Ux_miscCoreAccess*> buried;
    {
        korCriticalSectionLocker lock(m_lock);
        buried.swap(m_buriedModules);
    }
    for (Ux_miscCoreAccess* module : buried) delete module;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getRetiredModuleCount() {
    korCriticalSectionLocker lock(m_lock);
    return static_cast<int32_t>(m_retiredModules.size());
}

template <typename T, int B>
void korcGenericNative<T, B>::requestDefaultCabinet(module_type* module, const std::string& cabinetPath) {
    korCriticalSectionLocker lock(m_lock);
    if (!m_pGUI) return;
    const uint32_t serial = getModuleSerial(module);
    auto hand = [cabinetPath, serial](Ux_korEditor* editor) {
        auto* sink = dynamic_cast<Ux_korCabinetRequestSink*>(editor);
        if (!sink) {
            KOR_LOG(KOR_LOG_WARNING, "The editor takes no default cabinet requests; %s not loaded",
                    cabinetPath.c_str());
            return;
        }
        sink->postLoadDefaultCabinet(cabinetPath, serial);
    };
    if (korGuiIsGuiThread()) {
        hand(m_pGUI);
        return;
    }
    // The editor is the GUI thread's.
    std::weak_ptr<int> alive = m_liveness;
    korGuiPost([this, alive, hand] {
        if (!alive.lock()) return;
        korCriticalSectionLocker held(m_lock);
        if (m_pGUI) hand(m_pGUI);
    });
}

template <typename T, int B>
void korcGenericNative<T, B>::deleteCurrentModules(korParamMap& paramMap, std::vector<Ux_miscCoreAccess*>& modules) {
    KOR_GN_SCOPE("deleteCurrentModules");
    {
        korCriticalSectionLocker lock(m_lock);
        while (!modules.empty()) {
            Ux_miscCoreAccess* module = modules.front();
            modules.erase(modules.begin());
            retireModule(module);
        }
        // Serials of modules that never entered the chain go with the chain.
        if (&modules == &m_Modules) m_moduleSerials.clear();
        {
            KOR_LOG_SCOPE("clearParamMap");
            paramMap.clear();
        }
    }
    buryRetired();
}

template <typename T, int B>
Ux_miscCoreAccess* korcGenericNative<T, B>::findModule(const char* registryName) {
    if (!registryName) return nullptr;
    korCriticalSectionLocker lock(m_lock);
    const size_t length = std::strlen(registryName);
    for (Ux_miscCoreAccess* module : m_Modules) {
        if (!module) continue;
        const char* name = module->getName();
        if (name && std::strlen(name) == length && std::memcmp(name, registryName, length) == 0) return module;
    }
    return nullptr;
}

template <typename T, int B>
uint32_t korcGenericNative<T, B>::getModuleSerial(Ux_miscCoreAccess* module) {
    korCriticalSectionLocker lock(m_lock);
    if (!module) return KOR_NO_MODULE_SERIAL;
    for (const auto& s : m_moduleSerials)
        if (s.module == module) return s.serial;
    return KOR_NO_MODULE_SERIAL;
}

template <typename T, int B>
Ux_miscCoreAccess* korcGenericNative<T, B>::findModuleBySerial(uint32_t serial) {
    korCriticalSectionLocker lock(m_lock);
    if (serial == KOR_NO_MODULE_SERIAL) return nullptr;
    for (const auto& s : m_moduleSerials) {
        if (s.serial != serial) continue;
        return getModuleIndex(s.module) >= 0 ? s.module : nullptr;
    }
    return nullptr;
}

template <typename T, int B>
void korcGenericNative<T, B>::forgetModuleSerial(Ux_miscCoreAccess* module) {
    korCriticalSectionLocker lock(m_lock);
    for (size_t i = 0; i < m_moduleSerials.size();) {
        if (m_moduleSerials[i].module == module)
            m_moduleSerials.erase(m_moduleSerials.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
