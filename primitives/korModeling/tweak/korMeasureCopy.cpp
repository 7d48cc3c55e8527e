/*
 * Makes a second instance of a live module, with the same settings, that can be driven without
 * touching the chain. korFreshCopyOf rules out what cannot be copied and finds the catalogue
 * entry, and copyOf creates, configures and prepares the instance. Null tells the caller to use
 * the live module.
 */
#include "primitives/korModeling/tweak/korMeasureCopy.h"

#include <cstring>
#include <new>
#include <vector>

#include "primitives/korAudioPlugin/core/korcModuleCore.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korModeling/tweak/korMeasureRun.h"
#include "primitives/sessionlog/korLog.h"

namespace {

// The catalogue entry of a registry name (an empty entry when unknown).
MODULE_CORE_INFO entryOf(const char* name) {
    std::vector<MODULE_CORE_INFO> found;
    if (korModuleRegisterFn fn = korFindModuleRegistration(name)) fn(found);
    for (const MODULE_CORE_INFO& e : found)
        if (!e.isWithdrawn() && e.name == name) return e;
    return MODULE_CORE_INFO();
}

template <typename T, int B>
std::unique_ptr<Ux_miscCoreAccess> copyOf(korcModuleCore<T, B>& live, const MODULE_CORE_INFO& entry) {
    korcModuleCore<T, B>* made = nullptr;
    if constexpr (B == 0)
        made = entry.createFloat ? entry.createFloat(live.getEngine()) : nullptr;
    else
        made = entry.createDouble ? entry.createDouble(live.getEngine()) : nullptr;
    // Takes ownership at once, so each early return below deletes the new module.
    std::unique_ptr<korcModuleCore<T, B>> copy(made);
    if (!copy) return nullptr;
    std::unique_ptr<uint8_t[]> block;
    int32_t size = 0;
    {
        // The live module's settings as the audio thread leaves them.
        korMeasureLockHold lock(&live);
        // Size and block are read under one lock so that they belong to the same settings; it is
        // released before the slower work on the copy.
        size = live.getPresetBlockSize(KOR_PRESET_BLOCK_LONG);
        block = live.getPresetBlock(KOR_PRESET_BLOCK_LONG);
    }
    if (!block || size <= 0) return nullptr;
    // The settings go in before preparation, so the copy is prepared with them already in place.
    copy->setPresetBlock(block.get(), size, KOR_PRESET_BLOCK_LONG);
    copy->prepareOutsideChain();
    if (!copy->isPrepared()) return nullptr;
    return copy;
}

}  // namespace

std::unique_ptr<Ux_miscCoreAccess> korFreshCopyOf(Ux_miscCoreAccess* live) {
    if (!live || live->getSplitterType() != 0) return nullptr;
    const char* name = live->getName();
    if (!name || std::strcmp(name, "vsthost") == 0) return nullptr;
    const MODULE_CORE_INFO entry = entryOf(name);
    if (entry.isWithdrawn()) return nullptr;
    try {
        // The live module's actual type selects the precision and with it the factory; a module of
        // neither type gets no copy.
        if (auto* narrow = dynamic_cast<korcModuleCore<float, 0>*>(live)) return copyOf(*narrow, entry);
        if (auto* wide = dynamic_cast<korcModuleCore<double, 1>*>(live)) return copyOf(*wide, entry);
    } catch (const std::bad_alloc&) {
        KOR_LOG(KOR_LOG_WARNING, "No memory for a copy of %s to measure: the live module is measured", name);
    }
    return nullptr;
}
