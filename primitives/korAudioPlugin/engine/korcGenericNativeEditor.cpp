// Editor hooks of the framework engine: the editor is made on demand through
// OnCreateGUI; module panels are made by their modules.
#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/korMessage/korGuiBridge.h"
#include "primitives/sessionlog/korLog.h"

// Serves the engine's editor from several threads, with m_lock guarding the editor pointer, the
// chain and the pending work. Larger changes go through requestEditorWork, which acts at once on
// the GUI thread and otherwise gathers bits for one posted runEditorWork. Single panels are
// refreshed through requestPanelRefresh. On the audio thread that only fills a small request
// table, which serviceGuiRequests later empties from another thread and hands to runGuiRequests on
// the GUI thread. Posted calls hold a weak pointer to m_liveness and do nothing once it has
// expired.
template <typename T, int B>
Ux_korEditor* korcGenericNative<T, B>::createGUI(wxWindow* parent) {
    korCriticalSectionLocker lock(m_lock);
    KOR_GN_SCOPE("createGUI");
    if (m_pGUI) {
        // An editor that already exists is returned as it is, so parent counts only for the call
        // that creates it.
        KOR_LOG(KOR_LOG_VERBOSE, "Returning existing m_pGUI");
        return m_pGUI;
    }
    KOR_LOG(KOR_LOG_VERBOSE, "Creating new m_pGUI");
    OnCreateGUI(parent);
    // OnCreateGUI returns nothing here; its result is read from m_pGUI. If that is still null
    // there is nothing to refresh, and the caller gets null.
    if (m_pGUI) m_pGUI->OnRefreshGUI();
    return m_pGUI;
}

template <typename T, int B>
Ux_korModulePanel* korcGenericNative<T, B>::getModuleGUI(int32_t chainIndex, wxWindow* parent) {
    // Under the lock: another thread may be swapping the chain.
    korCriticalSectionLocker lock(m_lock);
    // The negative test must come before the cast to size_t, which would turn -1 into a huge
    // index.
    if (chainIndex < 0 || chainIndex >= static_cast<int32_t>(m_Modules.size())) return nullptr;
    auto* module = dynamic_cast<module_type*>(m_Modules[static_cast<size_t>(chainIndex)]);
    return module ? module->getGUI(parent) : nullptr;
}

template <typename T, int B>
Ux_korChainHeaderPanel* korcGenericNative<T, B>::getChainHeaderPanel() {
    korCriticalSectionLocker lock(m_lock);
    return m_pGUI ? m_pGUI->getChainHeaderPanel() : nullptr;
}

// Returns 0 both for an index outside the chain and for an empty slot, so callers can't tell these
// from a module whose own kind is 0.
template <typename T, int B>
int32_t korcGenericNative<T, B>::getModuleSplitterKind(int32_t chainIndex) {
    korCriticalSectionLocker lock(m_lock);
    if (chainIndex < 0 || chainIndex >= static_cast<int32_t>(m_Modules.size())) return 0;
    Ux_miscCoreAccess* module = m_Modules[static_cast<size_t>(chainIndex)];
    return module ? module->getSplitterType() : 0;
}

// ------------------------------------------- what other threads ask of the editor

template <typename T, int B>
void korcGenericNative<T, B>::requestEditorWork(uint32_t work) {
    if (korGuiIsGuiThread()) {
        // The GUI thread's own chain changes: as the editor does them.
        {
            korCriticalSectionLocker lock(m_lock);
            // With no editor the whole request ends here, program lists included.
            if (!m_pGUI) return;
            if (work & kEditorRebuild) m_pGUI->refreshModuleConfiguration(false);
            if (work & kEditorHeaderLevels)
                if (auto* panel = dynamic_cast<Ux_korModulePanel*>(m_pGUI->getChainHeaderPanel()))
                    panel->reflectPresetOnGUI(false);
        }
        // Runs after the block above has given the engine lock back; runEditorWork keeps the same
        // order.
        if (work & kEditorProgramLists) OnRefreshProgramLists();
        return;
    }
    korCriticalSectionLocker lock(m_lock);
    // A host with no editor open pays nothing.
    if (!m_pGUI) return;
    // Requests add up until the posted call runs: a rebuild followed by a header level request
    // gives one call carrying both bits.
    m_editorWork |= work;
    if (m_editorWorkPosted) return;
    m_editorWorkPosted = true;
    std::weak_ptr<int> alive = m_liveness;
    korGuiPost([this, alive] {
        if (alive.lock()) runEditorWork();
    });
}

template <typename T, int B>
void korcGenericNative<T, B>::runEditorWork() {
    std::vector<Ux_miscCoreAccess*> retired;
    uint32_t work = 0;
    {
        korCriticalSectionLocker lock(m_lock);
        // The flag, the retired list and the work bits are taken in one hold of the lock. A
        // request arriving after it finds the flag false and posts a new call, so its bits are not
        // stranded.
        m_editorWorkPosted = false;
        retired.swap(m_retiredModules);
        work = m_editorWork;
        m_editorWork = 0;
    }
    // Faces of modules that have gone first: the column built below holds
    // the new chain's faces only. A chain still fading out of a change
    // plays on without its faces.
    {
        korCriticalSectionLocker lock(m_lock);
        for (Ux_miscCoreAccess* module : m_fadingModules)
            if (auto* core = dynamic_cast<module_type*>(module)) core->destroyGUI();
    }
    // The swap made this list local, so the modules can be finished without holding the engine
    // lock.
    for (Ux_miscCoreAccess* module : retired) finishRetiring(module);
    buryRetired();
    {
        korCriticalSectionLocker lock(m_lock);
        // Tested again because the lock was released in between and the editor may have gone since
        // the request.
        if (!m_pGUI) return;
        if (work & kEditorRebuild) {
            m_pGUI->freezeOnce();
            m_pGUI->refreshModuleConfiguration(false);
        }
        if (work & kEditorHeaderLevels)
            if (auto* panel = dynamic_cast<Ux_korModulePanel*>(m_pGUI->getChainHeaderPanel()))
                panel->reflectPresetOnGUI(true);
    }
    if (work & kEditorProgramLists) OnRefreshProgramLists();
    buryRetired();
}

// Takes one of three routes by calling thread: a table entry on the audio thread, a direct refresh
// on the GUI thread, a posted call from anywhere else.
template <typename T, int B>
void korcGenericNative<T, B>::requestPanelRefresh(Ux_miscCoreAccess* module) {
    auto* core = dynamic_cast<module_type*>(module);
    if (!core) return;
    if (onAudioThread()) {
        // Under the engine lock (the process entry holds it): run by the
        // GUI thread from the meter readouts.
        requestModuleRefresh(module, false);
        return;
    }
    if (korGuiIsGuiThread()) {
        if (Ux_korModulePanel* panel = core->getPanel()) panel->reflectPresetOnGUI(false);
        return;
    }
    korCriticalSectionLocker lock(m_lock);
    if (!m_pGUI) return;
    // The posted call carries the serial, not the pointer, because the module may have left the
    // chain before it runs. The lookup by serial then finds nothing and the refresh is skipped.
    const uint32_t serial = getModuleSerial(module);
    if (serial == KOR_NO_MODULE_SERIAL) return;
    std::weak_ptr<int> alive = m_liveness;
    korGuiPost([this, alive, serial] {
        if (!alive.lock()) return;
        korCriticalSectionLocker held(m_lock);
        // Only a module still in the chain.
        if (auto* found = dynamic_cast<module_type*>(findModuleBySerial(serial)))
            if (Ux_korModulePanel* panel = found->getPanel()) panel->reflectPresetOnGUI(false);
    });
}

// ------------------------------------------- refreshes the audio thread asks for

template <typename T, int B>
void korcGenericNative<T, B>::requestModuleRefresh(Ux_miscCoreAccess* module, bool enableControls) {
    // Callers must hold the engine lock, since serviceGuiRequests empties the same table under it.
    // The table has fixed slots, so adding an entry allocates nothing.
    if (!module) return;
    for (int32_t i = 0; i < iGuiRequests; ++i)
        if (m_guiRequests[i].module == module) {
            // One entry per module: a request with false followed by one with true leaves a single
            // entry with true, and a later false does not clear it.
            m_guiRequests[i].enableControls = m_guiRequests[i].enableControls || enableControls;
            return;
        }
    // When all slots are taken, a request for a further module is not recorded.
    if (iGuiRequests < kGuiRequestSlots) {
        m_guiRequests[iGuiRequests++] = GuiRequest{module, enableControls};
        m_bGuiRequests.store(true, std::memory_order_release);
    }
}

template <typename T, int B>
void korcGenericNative<T, B>::requestHeaderRefresh() {
    bGuiRequestHeader = true;
    m_bGuiRequests.store(true, std::memory_order_release);
}

template <typename T, int B>
void korcGenericNative<T, B>::serviceGuiRequests() {
    // The flag is read before locking, so a call with nothing pending never contends for the
    // engine lock.
    if (korIsAudioThread() || !m_bGuiRequests.load(std::memory_order_acquire)) return;
    std::vector<GuiRequest> modules;
    bool header;
    {
        korCriticalSectionLocker lock(m_lock);
        // Cleared under the same lock that guards the table, so the flag and the entries it
        // announces are reset together.
        m_bGuiRequests.store(false, std::memory_order_relaxed);
        modules.assign(m_guiRequests, m_guiRequests + iGuiRequests);
        iGuiRequests = 0;
        header = bGuiRequestHeader;
        bGuiRequestHeader = false;
    }
    if (korGuiIsGuiThread()) {
        runGuiRequests(modules, header);
        return;
    }
    std::weak_ptr<int> alive = m_liveness;
    korGuiPost([this, alive, modules, header] {
        if (alive.lock()) runGuiRequests(modules, header);
    });
}

// Works on copies of the requests, so the table can fill again meanwhile. Each module pointer is
// looked up in the chain before it is used, as the module may have left since it was noted.
template <typename T, int B>
void korcGenericNative<T, B>::runGuiRequests(const std::vector<GuiRequest>& modules, bool header) {
    korCriticalSectionLocker lock(m_lock);
    for (const GuiRequest& r : modules) {
        // Only a module still in the chain.
        if (getModuleIndex(static_cast<Ux_miscCoreAccess*>(r.module)) < 0) continue;
        auto* core = dynamic_cast<module_type*>(r.module);
        if (!core) continue;
        if (r.enableControls)
            if (Ux_korModulePanel* panel = core->getPanel()) panel->doEnableDisableAllControls();
        core->reflectPresetOnGUI();
    }
    if (header && m_pGUI)
        if (auto* panel = dynamic_cast<Ux_korModulePanel*>(m_pGUI->getChainHeaderPanel())) panel->reflectPresetOnGUI(false);
}

template <typename T, int B>
bool korcGenericNative<T, B>::openModuleTweak(Ux_korModulePanel*) {
    return false;
}

// The member bodies live in a .cpp, so other sources can link only against the combinations
// instantiated here; a new pair of T and B needs its own line.
template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
