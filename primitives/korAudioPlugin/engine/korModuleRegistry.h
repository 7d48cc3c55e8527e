// The module registry record, the chooser category record, and the hook
// through which each module type fills its own catalogue slot.
//
// A module's source unit defines its registration function and announces it:
//
//   void amp_m11_register(std::vector<MODULE_CORE_INFO>& catalogue) {
//       catalogue.push_back({"amp_m11", KOR_CATEGORY_AMPS, &createF, &createD, true});
//   }
//   REGISTER_CORE(amp_m11);
//
// The engine builds its catalogue in the fixed layout order; a slot whose
// module announced itself is filled by calling its registration function, a
// slot of a module that is not part of the build stays withdrawn (blank name,
// category 9999, no factories, not shown), so every catalogue index keeps its
// place. The announcement only records the function; the registration itself
// runs when an engine loads its catalogue.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"

class Ux_miscNativeAccess;
template <typename T, int B>
class korcModuleCore;

// Category of a withdrawn catalogue entry.
inline constexpr int32_t KOR_CATEGORY_WITHDRAWN = 9999;

using korModuleFactoryFloat = korcModuleCore<float, 0>* (*)(Ux_miscNativeAccess* engine);
using korModuleFactoryDouble = korcModuleCore<double, 1>* (*)(Ux_miscNativeAccess* engine);

// One catalogue entry.
struct MODULE_CORE_INFO {
    std::string name;                         // registry name; empty when withdrawn
    int32_t category = KOR_CATEGORY_WITHDRAWN;
    korModuleFactoryFloat createFloat = nullptr;
    korModuleFactoryDouble createDouble = nullptr;
    bool showInChooser = false;

    bool isWithdrawn() const { return name.empty(); }
    // Blanks the entry in place.
    void withdraw() {
        name.clear();
        category = KOR_CATEGORY_WITHDRAWN;
        createFloat = nullptr;
        createDouble = nullptr;
        showInChooser = false;
    }
};

// One chooser category.
struct korModuleCategory {
    int32_t id = 0;
    std::string name;
    int32_t buttonType = 0;
};

using korModuleRegisterFn = void (*)(std::vector<MODULE_CORE_INFO>& catalogue);

// Records the registration function of a module type (process-wide; the
// first function recorded for a name holds). Returns true when recorded.
bool korAddModuleRegistration(const char* registryName, korModuleRegisterFn fn);
// The recorded function for a name (exact, case-sensitive), or null.
korModuleRegisterFn korFindModuleRegistration(const char* registryName);

#define KOR_REGISTER_CORE_CAT2_(a, b) a##b
#define KOR_REGISTER_CORE_CAT_(a, b) KOR_REGISTER_CORE_CAT2_(a, b)
// Announces module type `module` with its `module_register` function.
#define REGISTER_CORE(module)                                                               \
    void module##_register(std::vector<MODULE_CORE_INFO>& catalogue);                       \
    [[maybe_unused]] static const bool KOR_REGISTER_CORE_CAT_(kor_registered_, module) =    \
        korAddModuleRegistration(#module, &module##_register)

// Builds the catalogue in layout order into `catalogue` (appending): each
// slot from its module's registration when that gives exactly one record of
// the slot's name with both factories, otherwise a withdrawn entry. The
// chooser flag of every filled slot comes from the layout.
void korBuildModuleCatalogue(std::vector<MODULE_CORE_INFO>& catalogue);
// Appends the seven chooser categories in layout order.
void korBuildModuleCategories(std::vector<korModuleCategory>& categories);

// First catalogue entry whose name equals `name` exactly (same length and
// bytes); withdrawn entries never match. -1 when none.
int32_t korFindCatalogueEntry(const std::vector<MODULE_CORE_INFO>& catalogue, const char* name, size_t length);
