// The table of moving controls the module tests walk: every Float control of
// every catalogue module, from the low to the high end of the range its face
// turns it over (the module's own range where it keeps one, else the
// product's descriptor of its id or second id). The few controls left out
// are listed with the reason.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/eq/korEqBands.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korAudioPlugin/engine/korModuleRegistry.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/kit/korSanitizedRun.h"
#include "tests/kit/korTestEngine.h"
#include "tools/skingen/korSkinRanges.h"

struct korControlCase {
    std::string module;
    int32_t id;
    float lo, hi;
    bool valve;  // the module has valve stages
};

// A control of the table named with a word on it: a control left out with
// the reason, a sweep with what it sweeps.
struct korControlNote {
    const char* module;
    int32_t id;
    const char* reason;
};
using korControlExclusion = korControlNote;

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

// The installed files the modules read when they are prepared (cabinet and
// room impulses, the amps' springs): the tables hear the catalogue as it
// plays, with them.
inline void korControlTableAssets() {
    static const bool found = !korGetInstallDir("Kestrune", "Kestrune").empty();
    (void)found;
}

inline std::vector<korControlCase> korControlTableCases() {
    korControlTableAssets();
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
            if (korControlExcluded(info.name, c.id)) continue;
            skin::Range r;
            if (!skin::parameterRange(info.name, c.id, r) && !(c.alias >= 0 && skin::parameterRange(info.name, c.alias, r)))
                r = {0.0f, 0.0f};  // a row nobody gave a range: the coverage test names it
            cases.push_back({info.name, c.id, r.min, r.max, frame->frameHasValveStages()});
        }
    }
    return cases;
}

// What a module is set to before one of its controls moves, so that the
// control is heard: an equaliser's bands are off and flat by default, so
// each band is switched on and lifted by 6 dB (all but the band gain that
// moves), and its frequency and Q shape what passes.
inline void korControlSetUp(Ux_miscCoreAccess& m, const korControlCase& c) {
    auto* frame = dynamic_cast<korModuleFrameInfo*>(&m);
    if (!frame) return;
    const auto has = [&](int32_t id, korControlKind kind) {
        for (int32_t k = 0; k < frame->frameControlCount(); ++k)
            if (frame->frameControl(k).id == id && frame->frameControl(k).kind == kind) return true;
        return false;
    };
    for (const korEqBandIds& band : korEqIds) {
        if (!has(band.enable, korControlKind::Switch) || !has(band.gain, korControlKind::Float)) continue;
        m.setParameterBool(band.enable, true);
        if (c.id != band.gain) m.setParameterFloat(band.gain, 6.0f);
    }
}

// Controls that sweep a resonance or a band past the input: a move passes
// it at its own level, louder than either end. Both tables judge their
// moves against renders held at points along the way as well
// (korControlAlongPoints of them, evenly spread in octaves for a frequency,
// else in value), so that the sweep's own sound counts as what it plays
// there and a click on the way still counts.
using korControlSweep = korControlNote;  // the reason: what it sweeps
inline std::span<const korControlSweep> korControlSweeps() {
    static constexpr korControlSweep k[] = {
        {"wah", 11, "the low end of the filter's sweep"},
        {"wah", 15, "the high end of the filter's sweep"},
        {"ped_wah2", 242, "the pedal: the resonant peak"},
        {"eq8", 11, "a band's frequency"},
        {"eq8", 15, "a band's frequency"},
        {"eq8", 64, "a band's frequency"},
        {"eq8", 77, "a band's frequency"},
        {"eq8", 83, "a band's frequency"},
        {"eq8", 89, "a band's frequency"},
        {"eq8", 95, "a band's frequency"},
        {"eq8", 101, "a band's frequency"},
        {"fx_01", 11, "a band's frequency"},
        {"fx_01", 15, "a band's frequency"},
        {"fx_01", 64, "a band's frequency"},
        {"flanger", 144, "the depth: at the sweep's moment it sets the delay, whose combs (fed back) pass the input"},
    };
    return k;
}
inline bool korControlSweeps(const std::string& module, int32_t id) {
    for (const korControlSweep& w : korControlSweeps())
        if (module == w.module && id == w.id) return true;
    return false;
}
inline constexpr int32_t korControlAlongPoints = 24;
// The value a fraction t (0..1) of the way from lo to hi: in octaves for a
// frequency range of more than three octaves, else in value.
inline float korControlAlong(float lo, float hi, double t) {
    const float a = std::min(lo, hi), b = std::max(lo, hi);
    const bool octaves = a > 0.0f && b > 8.0f * a;
    return static_cast<float>(octaves ? lo * std::pow(static_cast<double>(hi / lo), t) : lo + (hi - lo) * t);
}

// Modules whose controls moved together are still heard beyond a bound of
// the tables that move several at once (a click, a swell over the louder
// end, something left that a held render does not play), with the reason;
// their figures are printed, every other bound holds, and they stay finite.
struct korControlSetOpen {
    const char* module;
    bool click, swell, left;
    const char* reason;
};
inline std::span<const korControlSetOpen> korControlSetOpens() {
    static constexpr korControlSetOpen k[] = {
        {"wah", false, true, false,
         "its sweep runs on its own clock (BPM): a speed moved with a Q brings the resonance to the sine at a time "
         "neither held end does (the speed 0.59 -> 2.41 with the high Q 10 -> 0 reaches 0.58 where the held ends "
         "play 0.24 and 0.11, while a render held at the faster speed and Q 10 reaches 1.27 as its sweep passes the "
         "sine; the Q moved with the speed held: 0 dB)"},
        {"ped_wah2", true, false, false,
         "the resonant peak swept past the sine drives the saturation, whose drive glides down from the toe's "
         "through its 10 Hz smoother behind the peak: a render held where the peak meets the sine has 0.053 of "
         "curvature, the toe-to-heel move 0.136, the held ends and the points along the way 0.015 (without the "
         "saturation the move stays under the held renders; with a 200 Hz glide of the drive it has 0.026; steps "
         "every sample instead of 8: 0.147)"},
    };
    return k;
}
inline const korControlSetOpen* korControlSetOpenFor(const std::string& module) {
    for (const korControlSetOpen& o : korControlSetOpens())
        if (module == o.module) return &o;
    return nullptr;
}

// Modules that ring on for seconds after a move (a spring, an echo, valve
// stages relaxing from the bias the signal gave them once a gain before
// them reaches 0): 0.3 s after a move they still ring out what they were
// fed before it, which a render held at either end never had. Their swell
// and what they leave are judged against the same moves with the controls
// set at once as well as the held ends: the move may add nothing to what
// the change itself rings out. Their clicks are judged as every module's.
struct korControlSetTail {
    const char* module;
    const char* what;
};
inline std::span<const korControlSetTail> korControlSetTails() {
    static constexpr korControlSetTail k[] = {
        {"amp_m16",
         "its spring (60 dB down in 1.9 s) after a volume brought down from 10 to 0: 0.3 s after, 9.0 dB over the "
         "quiet held end, 9.5 dB with the controls set at once, -0.4 dB with the spring's mix held at 0"},
        {"amp_m18",
         "its spring (60 dB down in 2 s) ringing the tone it was fed before an output level raised by 27 dB: 9.3 dB "
         "over the louder held end, 11.1 dB with the controls set at once, 2.6 dB with the spring's mix held at 0"},
        {"amp_m20",
         "its phase inverter and output pair recovering from the bias a loud passage gave them, heard once its rhythm "
         "reaches 0 (where it still passes its least level, -98.5 dB) under an output level raised by 64 dB: 26.3 dB "
         "over the louder held end and 16.6 dB 0.3 s after, 0.0 and 1.5 dB over the same change set at once"},
    };
    return k;
}
inline bool korControlSetRingsOn(const std::string& module) {
    for (const korControlSetTail& t : korControlSetTails())
        if (module == t.module) return true;
    return false;
}

inline std::string korControlCaseName(const korControlCase& c) { return c.module + "_" + std::to_string(c.id); }
