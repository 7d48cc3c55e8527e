// Chain editing: insert, replace, move and delete modules, the splitter
// group that comes and goes as one, and the MIDI map entries that follow
// their modules. Every operation holds the engine lock for its whole run;
// those that build or tear down module state first fade the chain out (as
// a program change does) and raise the skip counter before they take the
// lock, so that the audio thread outputs silence instead of waiting for
// them, and the chain fades back in after them.
#include <algorithm>
#include <optional>

#include "primitives/korAudioPlugin/engine/korcGenericNative.h"
#include "primitives/korAudioPlugin/engine/korScopeName.h"
#include "primitives/sessionlog/korLog.h"

namespace {

// Control ids that the MIDI map can offer.
constexpr int32_t kMappableIds = 300;

// Raises the skip counter for the life of an edit that builds or tears down
// module state (taken before the engine lock, released after it).
class korEditSkip {
public:
    // With `on` false the pointer stays null and both ends do nothing, so a caller can always
    // declare the object and decide by the flag. The destructor tests the same pointer, which
    // keeps raise and lower paired on every return path.
    korEditSkip(Ux_miscNativeAccess* engine, bool on) : m_pEngine(on ? engine : nullptr) {
        if (m_pEngine) m_pEngine->doSkipProcessing(false, false);
    }
    ~korEditSkip() {
        if (m_pEngine) m_pEngine->dontSkipProcessing();
    }
    // A copy would lower the counter a second time for a single raise.
    korEditSkip(const korEditSkip&) = delete;
    korEditSkip& operator=(const korEditSkip&) = delete;

private:
    Ux_miscNativeAccess* m_pEngine;
};

}  // namespace

// ---------------------------------------------------------- the MIDI map

template <typename T, int B>
bool korcGenericNative<T, B>::isParameterMappable(int32_t moduleIndex, int32_t controlId) {
    // The range check has to come before the table lookup below. The stock table gives the
    // parameter's kind, and the getter of that kind is then asked whether the module has the
    // control; the value it reads is thrown away.
    if (controlId < 0 || controlId >= kMappableIds) return false;
    const int32_t kind = m_stockParameters[controlId].kind;
    if (kind != KOR_PARAM_KIND_BOOL && kind != KOR_PARAM_KIND_INT && kind != KOR_PARAM_KIND_FLOAT) return false;
    bool b = false;
    int32_t i = 0;
    float f = 0.0f;
    // A negative module index addresses the chain header instead of a module.
    if (moduleIndex < 0) {
        if (kind == KOR_PARAM_KIND_BOOL) return getHeaderParameterBool(controlId, &b);
        if (kind == KOR_PARAM_KIND_INT) return getHeaderParameterInt(controlId, &i);
        return getHeaderParameterFloat(controlId, &f);
    }
    if (moduleIndex >= static_cast<int32_t>(m_Modules.size())) return false;
    Ux_miscCoreAccess* module = m_Modules[static_cast<size_t>(moduleIndex)];
    if (!module) return false;
    if (kind == KOR_PARAM_KIND_BOOL) return module->getParameterBool(controlId, &b);
    if (kind == KOR_PARAM_KIND_INT) return module->getParameterInt(controlId, &i);
    return module->getParameterFloat(controlId, &f);
}

// Call this with the lock held and after the module stands in m_Modules at `index`, because
// isParameterMappable looks it up there.
template <typename T, int B>
void korcGenericNative<T, B>::insertParamMapModule(int32_t index) {
    // Shift the old entries before adding the new module's own, or those would be shifted too.
    // Inserting at 1 turns entries for modules 1 and 2 into 2 and 3; module 0 and the negative
    // header entries stay.
    for (korParamMapEntry& e : m_paramMap)
        if (e.moduleIndex >= index) ++e.moduleIndex;
    for (int32_t p = 0; p < kMappableIds; ++p)
        if (isParameterMappable(index, p)) makeParameterMappable(index, p, -1, -1);
}

// Besides dropping the module's entries, this closes the gap in the numbering, so call it exactly
// once per module taken out. Clearing 1 in a map for modules 0, 1, 2, 3 leaves 0, 1, 2, where the
// last two were 2 and 3. An index of -1 empties the whole map, header entries included.
template <typename T, int B>
void korcGenericNative<T, B>::clearParamMap(int32_t index) {
    KOR_GN_SCOPE("clearParamMap");
    korCriticalSectionLocker lock(m_lock);
    if (index == -1) {
        m_paramMap.clear();
        return;
    }
    m_paramMap.erase(std::remove_if(m_paramMap.begin(), m_paramMap.end(),
                                    [index](const korParamMapEntry& e) { return e.moduleIndex == index; }),
                     m_paramMap.end());
    for (korParamMapEntry& e : m_paramMap)
        if (e.moduleIndex > index) --e.moduleIndex;
}

// Brings the map in line with the chain in one direction: missing entries of chain modules are
// added, while entries that no longer match a control are logged and kept.
template <typename T, int B>
void korcGenericNative<T, B>::verifyParamMap() {
    KOR_GN_SCOPE("verifyParamMap");
    korCriticalSectionLocker lock(m_lock);
    for (size_t n = 0; n < m_paramMap.size(); ++n) {
        const korParamMapEntry e = m_paramMap[n];
        if (!isParameterMappable(e.moduleIndex, e.controlId))
            KOR_LOG(KOR_LOG_WARNING, "Mapping %d in module %d is no longer mappable. Old preset?", e.controlId,
                    e.moduleIndex);
    }
    const int32_t count = static_cast<int32_t>(m_Modules.size());
    for (int32_t k = 0; k < count; ++k) {
        for (int32_t p = 0; p < kMappableIds; ++p) {
            if (!isParameterMappable(k, p)) continue;
            const bool present = std::any_of(m_paramMap.begin(), m_paramMap.end(), [k, p](const korParamMapEntry& e) {
                return e.moduleIndex == k && e.controlId == p;
            });
            if (!present) makeParameterMappable(k, p, -1, -1);
        }
    }
}

// ------------------------------------------------- insertion and removal

template <typename T, int B>
void korcGenericNative<T, B>::insertModuleAt(Ux_miscCoreAccess* module, int32_t index) {
    // Takes m_lock although the callers in this file already hold it, and calls verifyParamMap,
    // which takes it again; the lock must therefore stay recursive.
    KOR_GN_SCOPE("insertModuleAt");
    if (!module) return;
    korCriticalSectionLocker lock(m_lock);
    const int32_t count = static_cast<int32_t>(m_Modules.size());
    // An index equal to the count is valid and appends, which is what inserting after the last
    // module asks for.
    if (index < 0) index = 0;
    if (index > count) index = count;
    m_Modules.insert(m_Modules.begin() + index, module);
    insertParamMapModule(index);
    module->prepare();

    // Both splitters go in at the merge's own index, B first, so each pushes the earlier ones
    // back. With the merge inserted at 2, the chain ends as A at 2, B at 3 and the merge at 4. A
    // name that cannot be created is logged and skipped, and the other is still inserted.
    if (module->getSplitterType() == 3) {
        KOR_LOG(KOR_LOG_STATUS, "User inserts Splitter merge module. Inserting chain A & B as well");
        for (const char* name : {"utl_splitter_b", "utl_splitter_a"}) {
            module_type* splitter = createNewModule(name);
            if (!splitter) {
                KOR_LOG(KOR_LOG_ERROR, "No module %s to open the splitter chain", name);
                continue;
            }
            splitter->resetChannelMode();
            m_Modules.insert(m_Modules.begin() + index, splitter);
            insertParamMapModule(index);
            splitter->prepare();
        }
    }
    requestEditorRebuild();
    verifyParamMap();
}

// `index` is also a result: on return it is the place where a replacement belongs. With splitters
// at 1 and 2 and their merge at 4, removing the merge takes out all three and returns 2, still
// behind the plain module that stood at 3. An index out of range changes nothing.
template <typename T, int B>
void korcGenericNative<T, B>::removeModuleAt(int32_t& index) {
    KOR_GN_SCOPE("removeModuleAt");
    korCriticalSectionLocker lock(m_lock);
    if (index < 0 || index >= static_cast<int32_t>(m_Modules.size())) return;
    // Read the type now, since the module is retired before the type is needed again.
    const int32_t type = m_Modules[static_cast<size_t>(index)] ? m_Modules[static_cast<size_t>(index)]->getSplitterType() : 0;

    // Splitter-type modules that stand before the removed one: the caller's
    // index moves back over those that go with it.
    int32_t splittersBefore = 0;
    if (type > 0) {
        for (int32_t j = 0; j < index; ++j) {
            Ux_miscCoreAccess* m = m_Modules[static_cast<size_t>(j)];
            if (m && m->getSplitterType() > 0) ++splittersBefore;
        }
    }

    // Fetch the pointer before the erase, which moves the following modules into its slot. The map
    // is renumbered for each removal, so that it matches the chain before the next one.
    auto removeOne = [this](int32_t at) {
        Ux_miscCoreAccess* m = m_Modules[static_cast<size_t>(at)];
        m_Modules.erase(m_Modules.begin() + at);
        retireModule(m);
        clearParamMap(at);
    };

    removeOne(index);
    if (type > 0) {
        // Search again from the front after each removal, because the positions have shifted. The
        // loop ends when no module with a splitter type above 0 is left in the chain.
        for (;;) {
            int32_t found = -1;
            for (size_t j = 0; j < m_Modules.size(); ++j) {
                if (m_Modules[j] && m_Modules[j]->getSplitterType() > 0) {
                    found = static_cast<int32_t>(j);
                    break;
                }
            }
            if (found < 0) break;
            removeOne(found);
        }
    }
    verifyParamMap();
    index -= splittersBefore;
    if (index < 0) index = 0;
}

// A new module of the catalogue prepared before it enters the chain: the
// files it reads (impulses, speaker models, rooms) are read without the
// engine lock, which the insertion then takes only to place it.
template <typename T, int B>
typename korcGenericNative<T, B>::module_type* korcGenericNative<T, B>::createUnchainedModule(uint32_t catalogueIndex,
                                                                                             StreamShape& preparedFor) {
    // Take the shape before the module is built: if the stream changes during the preparation, the
    // comparison in prepareAgainIfChanged then notices it.
    preparedFor = streamShape();
    module_type* module = createNewModule(catalogueIndex, true);
    if (module) module->prepareOutsideChain();
    return module;
}

// Call with the engine lock held, just before the insertion. Normally the shapes match and nothing
// is done under the lock.
template <typename T, int B>
void korcGenericNative<T, B>::prepareAgainIfChanged(Ux_miscCoreAccess* module, const StreamShape& preparedFor) {
    if (preparedFor == streamShape()) return;
    module->unprepare();
    module->prepare();
}

// Always returns false, so that a caller can pass the result on as its own failure.
template <typename T, int B>
bool korcGenericNative<T, B>::discardUnchainedModule(module_type* module) {
    korCriticalSectionLocker lock(m_lock);
    retireModule(module);
    return false;
}

template <typename T, int B>
bool korcGenericNative<T, B>::insertModuleLast(int32_t catalogueIndex) {
    KOR_GN_SCOPE("insertModuleLast");
    if (catalogueIndex < 0 || catalogueIndex >= static_cast<int32_t>(m_moduleCores.size())) return false;
    // The order of these locals matters: they are destroyed in reverse, so the lock is released
    // first, then the skip counter is lowered, then the fade object ends. The range check stands
    // before them so that a bad index does not interrupt the sound.
    korChangeFade fade(*this, true);
    korEditSkip skip(this, true);
    StreamShape shape;
    module_type* module = createUnchainedModule(static_cast<uint32_t>(catalogueIndex), shape);
    if (!module) return false;
    korCriticalSectionLocker lock(m_lock);
    prepareAgainIfChanged(module, shape);
    insertModuleAt(module, static_cast<int32_t>(m_Modules.size()));
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::insertModuleBeside(Ux_miscCoreAccess* module, int32_t catalogueIndex, int32_t offset) {
    // Declared first so that it is destroyed last, after the lock has been released.
    Burial burial(this);
    if (!module || catalogueIndex < 0 || catalogueIndex >= static_cast<int32_t>(m_moduleCores.size())) return false;
    korChangeFade fade(*this, true);
    korEditSkip skip(this, true);
    StreamShape shape;
    module_type* created = createUnchainedModule(static_cast<uint32_t>(catalogueIndex), shape);
    if (!created) return false;
    korCriticalSectionLocker lock(m_lock);
    // Look the neighbour up only now: the new module was built without the lock, and the chain may
    // have changed meanwhile. If the neighbour is gone, the new module is discarded.
    const int32_t at = getModuleIndex(module);
    if (at < 0) return discardUnchainedModule(created);
    prepareAgainIfChanged(created, shape);
    insertModuleAt(created, at + offset);
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::insertModuleAfter(Ux_miscCoreAccess* module, int32_t catalogueIndex) {
    KOR_GN_SCOPE("insertModuleAfter");
    return insertModuleBeside(module, catalogueIndex, 1);
}

template <typename T, int B>
bool korcGenericNative<T, B>::insertModuleBefore(Ux_miscCoreAccess* module, int32_t catalogueIndex) {
    KOR_GN_SCOPE("insertModuleBefore");
    return insertModuleBeside(module, catalogueIndex, 0);
}

// Works in two locked passes. The first finds out whether anything to be removed is prepared, as
// only then is the chain faded out and skipped; the second removes it.
template <typename T, int B>
bool korcGenericNative<T, B>::deleteModule(Ux_miscCoreAccess* module) {
    Burial burial(this);
    KOR_GN_SCOPE("deleteModule");
    if (!module) return false;
    int32_t at;
    bool prepared = false;
    {
        korCriticalSectionLocker lock(m_lock);
        at = getModuleIndex(module);
        if (at < 0) return false;
        // Covers the same modules that removeModuleAt will take out: the module itself and, if it
        // is of a splitter type, all others of such a type.
        for (Ux_miscCoreAccess* m : m_Modules)
            if (m && (m == module || (module->getSplitterType() > 0 && m->getSplitterType() > 0)))
                prepared = prepared || m->isPrepared();
    }
    std::optional<korChangeFade> fade;
    if (prepared) fade.emplace(*this, true);
    korEditSkip skip(this, prepared);
    korCriticalSectionLocker lock(m_lock);
    // The lock was free while the chain faded, so the first index may be stale.
    at = getModuleIndex(module);
    if (at < 0) return false;
    removeModuleAt(at);
    requestEditorRebuild();
    return true;
}

template <typename T, int B>
bool korcGenericNative<T, B>::replaceModule(Ux_miscCoreAccess* module, int32_t catalogueIndex) {
    Burial burial(this);
    KOR_GN_SCOPE("replaceModule");
    if (!module || catalogueIndex < 0 || catalogueIndex >= static_cast<int32_t>(m_moduleCores.size())) return false;
    korChangeFade fade(*this, true);
    korEditSkip skip(this, true);
    StreamShape shape;
    // The replacement is built before the old module is touched, so a failed creation leaves the
    // chain as it was.
    module_type* created = createUnchainedModule(static_cast<uint32_t>(catalogueIndex), shape);
    if (!created) return false;
    korCriticalSectionLocker lock(m_lock);
    int32_t at = getModuleIndex(module);
    if (at < 0) return discardUnchainedModule(created);
    prepareAgainIfChanged(created, shape);
    // removeModuleAt moves `at` back over splitters removed in front of it, so the insertion uses
    // the corrected position.
    removeModuleAt(at);
    insertModuleAt(created, at);
    return true;
}

// Only reorders pointers under the lock, without building or retiring a module, hence no fade or
// skip. `to` is the module's final position, counted after it has been taken out.
template <typename T, int B>
bool korcGenericNative<T, B>::moveModule(int32_t from, int32_t to) {
    KOR_GN_SCOPE("moveModule");
    korCriticalSectionLocker lock(m_lock);
    if (from == to) return true;
    const int32_t count = static_cast<int32_t>(m_Modules.size());
    if (from < 0 || to < 0 || from >= count || to >= count) return false;
    Ux_miscCoreAccess* module = m_Modules[static_cast<size_t>(from)];
    m_Modules.erase(m_Modules.begin() + from);
    m_Modules.insert(m_Modules.begin() + to, module);
    requestEditorRebuild();
    // Renumber from the old index in a single decision per entry. Moving 1 to 3 maps 1 to 3, 2 to
    // 1 and 3 to 2; moving 3 to 1 maps 3 to 1, 1 to 2 and 2 to 3. Entries outside that span and
    // header entries keep their index.
    for (korParamMapEntry& e : m_paramMap) {
        const int32_t k = e.moduleIndex;
        if (k < 0) continue;
        if (k == from)
            e.moduleIndex = to;
        else if (from < to && k > from && k <= to)
            e.moduleIndex = k - 1;
        else if (from > to && k >= to && k < from)
            e.moduleIndex = k + 1;
    }
    verifyParamMap();
    return true;
}

// The member templates are defined in this source file, so other files can link only against the
// combinations instantiated here.
template class korcGenericNative<float, 0>;
template class korcGenericNative<double, 1>;
