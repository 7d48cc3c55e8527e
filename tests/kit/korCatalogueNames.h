// The registry names of every catalogue module, in catalogue order: the
// parameters of the tables sharded module by module (links kor_engine).
#pragma once
#include <string>
#include <vector>

#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"

inline std::vector<std::string> korCatalogueNames() {
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    std::vector<std::string> names;
    for (const MODULE_CORE_INFO& r : catalogue)
        if (!r.name.empty()) names.push_back(r.name);
    return names;
}
