/*
 * Opens the tweak page that belongs to a clicked component. A click goes through two lookups by
 * kind: the constant table gives the caption, the style and whether the module is prepared again,
 * and the registry gives the function that builds and runs the page. Registrars fill the registry,
 * normally during static initialisation, and an opener has to be in place before the click that
 * needs it. Only when both lookups succeed does a page open.
 */
#include "primitives/korModeling/tweakmap/korTweakPages.h"

#include <map>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/sessionlog/korLog.h"

namespace {

constexpr bool kResizable = true, kFixed = false;
constexpr bool kPrepare = true, kKeep = false;

// Rows are found by kind, not by position, so their order is free; with a repeated kind the first
// row would win. Two kinds may name the same page class, yet each needs its own opener in the
// registry.
constexpr korTweakPageInfo kPages[] = {
    {TWEAK_GENFILTER, "TweakModuleGenfilter", nullptr, kResizable, kKeep},
    {TWEAK_GENFILTER_DOUBLE, "TweakModuleGenfilter", nullptr, kResizable, kKeep},
    {TWEAK_TONESTACK, "TweakModuleTonestack", nullptr, kResizable, kPrepare},
    {TWEAK_TUBE, "TweakModuleTubeV2", nullptr, kFixed, kPrepare},
    {TWEAK_NFB, "TweakModuleNFB", nullptr, kResizable, kPrepare},
    {TWEAK_FLOAT32, "TweakModuleFloat32", nullptr, kResizable, kPrepare},
    {TWEAK_DB, "TweakModuleDB", nullptr, kResizable, kKeep},
    {TWEAK_DB_DOUBLE, "TweakModuleDB", nullptr, kResizable, kKeep},
    {TWEAK_IMPULSE_RESPONSE, "TweakModuleIR", "Save as IR...", kFixed, kKeep},
    {TWEAK_FREQUENCY_RESPONSE, "TweakModuleFrequencyResponse", "Frequency response", kFixed, kKeep},
    {TWEAK_THD_ANALYSIS, "TweakModuleThdAnalysis", "Harmonic Distortion Analysis", kFixed, kKeep},
    {TWEAK_OSCILLOSCOPE, "TweakModuleOscilloscope", "Oscilloscope", kFixed, kKeep},
    {TWEAK_TRANSIENT, "TweakModuleTransient", "Transient", kFixed, kKeep},
    {TWEAK_POWER_SUPPLY, "TweakModulePowerSupply", "Power supply", kResizable, kPrepare},
    {TWEAK_POWER_SUPPLY_35, "TweakModulePowerSupply35", "Power supply", kFixed, kPrepare},
    {TWEAK_SIGNAL_IO, "TweakModuleSignalIO", "Input & Output shaping", kResizable, kPrepare},
    {TWEAK_TRANSFORMER, "TweakModuleTransformer", "Audio transformer", kResizable, kPrepare},
};

// Function-local, so registrars of other files may run before this one's
// statics are made.
std::map<int32_t, korTweakPageOpener>& openers() {
    static std::map<int32_t, korTweakPageOpener> registry;
    return registry;
}

}  // namespace

const korTweakPageInfo* korTweakPageOf(int32_t kind) {
    for (const korTweakPageInfo& row : kPages)
        if (row.kind == kind) return &row;
    return nullptr;
}

korTweakPageOpener korRegisterTweakPage(int32_t kind, korTweakPageOpener opener) {
    auto& registry = openers();
    korTweakPageOpener previous;
    auto it = registry.find(kind);
    if (it != registry.end()) {
        // Moved out before the erase destroys the stored function, so the caller can register the
        // old opener again later.
        previous = std::move(it->second);
        registry.erase(it);
    }
    // An empty opener is not stored, so an entry found on a click is callable; calling an empty
    // std::function would throw.
    if (opener) registry.emplace(kind, std::move(opener));
    return previous;
}

bool korOpenTweakPage(const tweakComponent& component, Ux_miscCoreAccess* module, wxWindow* parent) {
    const korTweakPageInfo* info = korTweakPageOf(component.kind);
    if (!info) return false;
    auto& registry = openers();
    auto it = registry.find(component.kind);
    if (it == registry.end()) {
        KOR_LOG(KOR_LOG_STATUS, "No %s page in this build (%s)", info->pageClass,
                korTweakKindName(component.kind).c_str());
        return false;
    }
    korTweakPageRequest request;
    request.parent = parent;
    request.component = &component;
    request.module = module;
    // The fixed caption wins, then the component's label, then an empty text, because a
    // std::string must not be built from a null pointer.
    request.caption = info->fixedCaption ? info->fixedCaption : (component.pLabel ? component.pLabel : "");
    request.resizable = info->resizable;
    // A copy: the page may register or replace openers while it runs.
    const korTweakPageOpener opener = it->second;
    opener(request);
    // Openers run their page modally, so this point is reached after it has closed and the module
    // is prepared with whatever the page changed.
    if (info->prepareAfter && module) {
        module->unprepare();
        module->prepare();
    }
    return true;
}
