/*
 * Collects the registration functions that module units announce and later turns them into a
 * catalogue. Announcements go into one process-wide list behind one mutex; korBuildModuleCatalogue
 * walks the fixed layout, looks each slot's name up in that list and runs the function it finds. A
 * module announced after a build is not in the catalogue already built.
 */
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"

#include <cstring>
#include <mutex>

#include "primitives/korAudioPlugin/engine/korModuleCatalogueLayout.h"
#include "primitives/sessionlog/korLog.h"

namespace {

struct Registration {
    std::string name;
    korModuleRegisterFn fn;
};

// Function-local statics: announcements run during static initialisation of
// other units, in any order.
std::mutex& registrationLock() {
    static std::mutex m;
    return m;
}
std::vector<Registration>& registrations() {
    static std::vector<Registration> list;
    return list;
}

MODULE_CORE_INFO withdrawnEntry() { return MODULE_CORE_INFO{}; }

}  // namespace

bool korAddModuleRegistration(const char* registryName, korModuleRegisterFn fn) {
    if (!registryName || !*registryName || !fn) return false;
    std::lock_guard<std::mutex> lock(registrationLock());
    for (const auto& r : registrations())
        if (r.name == registryName) return false;
    registrations().push_back({registryName, fn});
    return true;
}

korModuleRegisterFn korFindModuleRegistration(const char* registryName) {
    if (!registryName) return nullptr;
    std::lock_guard<std::mutex> lock(registrationLock());
    for (const auto& r : registrations())
        if (r.name == registryName) return r.fn;
    return nullptr;
}

void korBuildModuleCatalogue(std::vector<MODULE_CORE_INFO>& catalogue) {
    std::vector<MODULE_CORE_INFO> scratch;
    for (const auto& slot : korModuleCatalogueLayout()) {
        // The lookup releases the lock before it returns, so fn runs unlocked and can use the
        // registry without blocking on the non-recursive mutex.
        korModuleRegisterFn fn = korFindModuleRegistration(slot.name);
        if (!fn) {
            catalogue.push_back(withdrawnEntry());
            continue;
        }
        scratch.clear();
        fn(scratch);
        // The size is tested first, so scratch[0] is read only when it exists. Two records, or one
        // under another name, lead to the withdrawn entry, which still takes up the slot's index.
        if (scratch.size() == 1 && scratch[0].name == slot.name && scratch[0].createFloat &&
            scratch[0].createDouble) {
            MODULE_CORE_INFO entry = scratch[0];
            if (entry.category != slot.category)
                KOR_LOG(KOR_LOG_BUG, "Module %s registers category %d, its place is in category %d", slot.name,
                        entry.category, slot.category);
            // The layout's category wins; a mismatch is only logged and the module stays usable.
            entry.category = slot.category;
            entry.showInChooser = slot.showInChooser;
            catalogue.push_back(std::move(entry));
        } else {
            KOR_LOG(KOR_LOG_BUG, "Registration of module %s gave no usable record (%d records)", slot.name,
                    static_cast<int>(scratch.size()));
            catalogue.push_back(withdrawnEntry());
        }
    }
}

void korBuildModuleCategories(std::vector<korModuleCategory>& categories) {
    for (const auto& row : korModuleCategoryLayout()) categories.push_back({row.id, row.name, row.buttonType});
}

int32_t korFindCatalogueEntry(const std::vector<MODULE_CORE_INFO>& catalogue, const char* name, size_t length) {
    // Withdrawn entries have empty names, so a length of 0 would match the first of them.
    if (!name || length == 0) return -1;
    for (size_t i = 0; i < catalogue.size(); ++i) {
        const std::string& n = catalogue[i].name;
        if (n.size() == length && std::memcmp(n.data(), name, length) == 0) return static_cast<int32_t>(i);
    }
    return -1;
}
