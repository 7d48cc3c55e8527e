// What the tap-bank reverbs (fx_02, reverb_2, and the ambience effect's
// slots and mix) share: the three character
// sections after the reverb channel with their filter pages and stage map,
// the predelay and echo lines sized from a time, and the length, wet and
// predelay controls' effects. The tap bank itself (taps, retune curve,
// per-sample steps) is korcReverbchannel's.
#pragma once
#include <cmath>
#include <cstdint>

#include "modules/eq/korEqBands.h"
#include "modules/frame/korModuleFrame.h"
#include "primitives/korModeling/korcDelayline.h"
#include "primitives/korModeling/korcGenfilter.h"
#include "primitives/korModeling/korcReverbchannel.h"

// Longest predelay or echo line: two seconds at the rate in use.
inline constexpr double korReverbMaxLineSeconds = 2.0;

// A line rebuilt for a time: |trunc(rate x ms x 0.001)| samples held to two
// seconds (a time that is not a number gives 0, a pass-through line), the
// ring silent, delaying by exactly that many samples.
template <typename T, int B>
inline void korReverbSizeLine(korcDelayline<T, B>& line, double rate, float ms) {
    const int32_t most = korMsToSamples(rate, korReverbMaxLineSeconds * 1000.0, INT32_MAX);
    const int32_t n = korMsToSamples(rate, static_cast<double>(sanitizeSample(ms)), most);
    line.setLength(n < 0 ? -n : n);
}

// A stored 36-byte filter slot's named fields: frequency, gain, Q, level
// 0 dB, kind (the 16 spare bytes stay as they are).
inline void korReverbWriteSlot(korEqBandRecord& slot, float hz, float dB, float q, int32_t kind) {
    slot.settings = korcFilterSettings{hz, dB, q, 0.0f, kind};
}

// The three character sections, each with its state per channel, designed
// from three 36-byte filter slots of the module's record.
template <typename T, int B>
struct korReverbCharacter {
    korcGenfilter<T, B> section[3];

    void prepare(T rate, const korEqBandRecord* slots) {
        for (int i = 0; i < 3; ++i) korEqPrepareSection(section[i], rate, korHeldFilter(slots[i].settings));
    }
    inline T tick(T x, int c) {
        x = section[0].tickBiquad(x, c);
        x = section[1].tickBiquad(x, c);
        return section[2].tickBiquad(x, c);
    }
    // The detail dialog's picture: the tap pictures, an arrow, then the three
    // character pages ("Character 1 control" ...).
    int32_t tweakStages(Ux_tweakModuleDialog& d, korEqBandRecord* slots) {
        d.iCurrentColumn++;
        d.addPicture("tweak_taps.png", "Allpass taps", -1, -1);
        d.addPicture("tweak_taps.png", "Comb taps", -1, -1);
        d.iCurrentColumn++;
        d.addPicture("tweak_arrow_right.png", "", -1, -1);
        d.iCurrentColumn++;
        static const char* const labels[3] = {"Character 1 control", "Character 2 control", "Character 3 control"};
        for (int i = 0; i < 3; ++i) d.addGenfilter(&slots[i].settings, &section[i], 1, labels[i], 0);
        return 1;
    }
    // Filter page `index` (0..2) gets its record and live section; any other
    // index does nothing.
    void tweakPage(Ux_korTweakPage* page, int32_t index, korEqBandRecord* slots) {
        if (index < 0 || index > 2) return;
        korHandGenfilterPage(page, &slots[index].settings, &section[index], 1, 0);
    }
};

// The wet and dry weights of a wet share in percent, formed in single
// precision (0 and 100 give exact weights in both instances). A damaged
// share far outside 0..100 is held to +-100000 %.
template <typename T>
inline void korReverbWetDry(float percent, T& wet, T& dry) {
    const float w = korHeld(percent, -1e5f, 1e5f) * 0.01f;
    wet = static_cast<T>(w);
    dry = static_cast<T>(1.0f - w);
}

// Both channels' taps retuned for a length (the sanitised stored value).
template <typename T, int B>
inline void korReverbRetune(korcReverbchannel<T, B>* channels, float length) {
    channels[0].retune(length);
    channels[1].retune(length);
}
