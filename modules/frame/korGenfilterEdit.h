// What the filter page does to a module's filter sections, without a window:
// which controls a page's flags and the record's kind leave editable or
// mark, and the edits themselves, applied to every live section at once.
//
// A section's redesign writes several coefficients while the audio thread
// may be running the same section, so every edit of the live sections is
// made under the module's engine lock (the audio thread takes it around the
// chain). The lock is held for the redesign only, far shorter than a block,
// so the skip counter is not raised. Without a module the edit is made
// plainly (a section no engine runs).
#pragma once
#include <cstdint>
#include <type_traits>

#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"
#include "primitives/korModeling/korcGenfilter.h"

// The controls of a filter page, in flag-bit order.
enum class korGenfilterControl : int32_t { Frequency = 0, BandGain, Q, OverallGain, Type, Count };

// Which controls are editable and which are marked as driven from the
// module's front panel: bit n disables control n, bit 16 + n marks it; the
// band gain is fixed also while the kind is a low pass (4) or high pass (5),
// which have no gain.
struct korGenfilterControls {
    bool enabled[5] = {true, true, true, true, true};
    bool marked[5] = {false, false, false, false, false};
    bool anyMarked = false;
};
inline bool korGenfilterHasBandGain(int32_t kind) { return kind != 4 && kind != 5; }
inline korGenfilterControls korGenfilterControlsOf(int32_t flags, int32_t kind) {
    korGenfilterControls c;
    for (int32_t n = 0; n < 5; ++n) {
        c.enabled[n] = (flags & (1 << n)) == 0;
        c.marked[n] = (flags & (0x10000 << n)) != 0;
        c.anyMarked = c.anyMarked || c.marked[n];
    }
    if (!korGenfilterHasBandGain(kind)) c.enabled[static_cast<int>(korGenfilterControl::BandGain)] = false;
    return c;
}

// The live sections a page edits: `count` consecutive sections of one
// precision (the other pointer null) and the module whose engine runs them.
struct korGenfilterSections {
    korcGenfilter<float, 0>* floats = nullptr;
    korcGenfilter<double, 1>* doubles = nullptr;
    int32_t count = 0;
    Ux_miscCoreAccess* module = nullptr;

    // Runs edit(section) on each section under the engine lock.
    template <typename Edit>
    void each(Edit&& edit) const {
        if (count <= 0 || (!floats && !doubles)) return;
        if (module) module->lockEngine();
        for (int32_t i = 0; i < count; ++i) {
            if (floats) edit(floats[i]);
            if (doubles) edit(doubles[i]);
        }
        if (module) module->unlockEngine();
    }
};

template <typename T, int B>
T korGenfilterSampleOf(const korcGenfilter<T, B>&);  // the sample type (unevaluated)

// One edited value of the record into every section (the section's setter
// designs only on a change, at the section's own rate).
inline void korGenfilterSet(const korGenfilterSections& s, korGenfilterControl control, float value) {
    s.each([&](auto& section) {
        using T = decltype(korGenfilterSampleOf(section));
        const T v = static_cast<T>(value);
        switch (control) {
            case korGenfilterControl::Frequency: section.setFrequency(v); break;
            case korGenfilterControl::BandGain: section.setGain(v); break;
            case korGenfilterControl::Q: section.setQ(v); break;
            case korGenfilterControl::OverallGain: section.setLevelDb(v); break;
            default: break;
        }
    });
}
inline void korGenfilterSetKind(const korGenfilterSections& s, int32_t kind) {
    s.each([&](auto& section) { section.setType(kind); });
}
