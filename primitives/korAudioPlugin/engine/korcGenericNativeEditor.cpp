// Editor hooks of the framework engine: the editor is made on demand through
// OnCreateGUI; module panels are made by their modules.
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/sessionlog/korLog.h"

template <typename T, int B>
Ux_korEditor* korcGenericNative<T, B>::createGUI(wxWindow* parent) {
    korCriticalSectionLocker lock(m_lock);
    KOR_GN_SCOPE("createGUI");
    if (m_pGUI) {
        KOR_LOG(KOR_LOG_VERBOSE, "Returning existing m_pGUI");
        return m_pGUI;
    }
    KOR_LOG(KOR_LOG_VERBOSE, "Creating new m_pGUI");
    OnCreateGUI(parent);
    if (m_pGUI) m_pGUI->OnRefreshGUI();
    return m_pGUI;
}

template <typename T, int B>
Ux_korModulePanel* korcGenericNative<T, B>::getModuleGUI(int32_t chainIndex, wxWindow* parent) {
    if (chainIndex < 0 || chainIndex >= getModuleCount()) return nullptr;
    auto* module = dynamic_cast<module_type*>(m_Modules[static_cast<size_t>(chainIndex)]);
    return module ? module->getGUI(parent) : nullptr;
}

template <typename T, int B>
Ux_korChainHeaderPanel* korcGenericNative<T, B>::getChainHeaderPanel() {
    korCriticalSectionLocker lock(m_lock);
    return m_pGUI ? m_pGUI->getChainHeaderPanel() : nullptr;
}

template <typename T, int B>
int32_t korcGenericNative<T, B>::getModuleSplitterKind(int32_t chainIndex) {
    if (chainIndex < 0 || chainIndex >= getModuleCount()) return 0;
    Ux_miscCoreAccess* module = m_Modules[static_cast<size_t>(chainIndex)];
    return module ? module->getSplitterType() : 0;
}

template <typename T, int B>
bool korcGenericNative<T, B>::openModuleTweak(Ux_korModulePanel*) {
    return false;
}

template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
