// The table of moving controls the module tests walk: every Float control of
// every catalogue module whose id (or second id) has a continuous descriptor
// with a range in the product's table, low and high end from it. The few
// controls left out are listed with the reason.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/korAudioPlugin/engine/korStockParameterTable.h"
#include "tests/kit/korTestEngine.h"

struct korControlCase {
    std::string module;
    int32_t id;
    float lo, hi;
    bool valve;  // the module has valve stages
};

struct korControlExclusion {
    const char* module;
    int32_t id;
    const char* reason;
};

// Controls of the table that are not moved, with the reason.
inline std::span<const korControlExclusion> korControlExclusions() {
    static constexpr korControlExclusion k[] = {
        {"", -1, ""},
    };
    return std::span<const korControlExclusion>(k, 0);
}

inline const char* korControlExcluded(const std::string& module, int32_t id) {
    for (const korControlExclusion& e : korControlExclusions())
        if (module == e.module && id == e.id) return e.reason;
    return nullptr;
}

inline std::vector<korControlCase> korControlTableCases() {
    std::vector<MODULE_CORE_INFO> catalogue;
    korBuildModuleCatalogue(catalogue);
    std::vector<korControlCase> cases;
    korTestEngine engine(48000.0f);
    for (const MODULE_CORE_INFO& info : catalogue) {
        std::unique_ptr<korcModuleCore<float, 0>> m(info.createFloat ? info.createFloat(&engine) : nullptr);
        auto* frame = dynamic_cast<korModuleFrameInfo*>(m.get());
        if (!frame) continue;
        for (int32_t k = 0; k < frame->frameControlCount(); ++k) {
            const korModuleFrameInfo::Control c = frame->frameControl(k);
            if (c.kind != korControlKind::Float) continue;
            float lo = 0, hi = 0;
            if (!korStockFloatRange(c.id, &lo, &hi) && !(c.alias >= 0 && korStockFloatRange(c.alias, &lo, &hi)))
                continue;
            if (korControlExcluded(info.name, c.id)) continue;
            cases.push_back({info.name, c.id, lo, hi, frame->frameHasValveStages()});
        }
    }
    return cases;
}

inline std::string korControlCaseName(const korControlCase& c) { return c.module + "_" + std::to_string(c.id); }
