// What the m18 preamp and amp (pre_m18, amp_m18) share of their channel
// controls: the tone and gain knobs that follow the selected channel, and the
// lead channel's volume pot (1 MOhm, taper 0.15) whose lower leg the volume
// boost loads (100 MOhm with it, 150 kOhm without) and whose upper leg
// 3.9 MOhm loads; a leg of 0 ohm counts as 1 ohm.
#pragma once
#include <cstddef>
#include <cstdint>

#include "modules/amp/korAmpFrame.h"
#include "modules/power/korPowerRecords.h"

// The field of tone control 1/244, 2/245, 3/246 or gain 106 in the selected
// channel's part of the record; -1 for other ids.
inline int32_t korM18ChannelField(const korM18Record& r, int32_t id) {
    const bool clean = r.cleanChannel == KOR_TRUE;
    const int32_t stack =
        static_cast<int32_t>(clean ? offsetof(korM18Record, cleanTonestack) : offsetof(korM18Record, leadTonestack));
    switch (id) {
        case 1: case 244: return stack;
        case 2: case 245: return stack + 4;
        case 3: case 246: return stack + 8;
        case 106:
            return static_cast<int32_t>(clean ? offsetof(korM18Record, cleanGain) : offsetof(korM18Record, leadGain));
        default: return -1;
    }
}

// The loaded volume pot: the resistance the lead tone stack drives (both legs
// as loaded) and the divider ratio.
struct korM18LeadVolume {
    double loadOhms = 1.0;
    double ratio = 1.0;
};
inline korM18LeadVolume korM18LeadVolumeOf(const korM18Record& r) {
    const double boostLoad = r.switchB == KOR_TRUE ? 100000000.0 : 150000.0;
    const double p = korAmpTaper(r.leadVolume, static_cast<double>(0.15f));
    const double rl = p * 1000000.0, ru = (1.0 - p) * 1000000.0;
    const double lower = rl > 0.0 ? 1.0 / (1.0 / rl + 1.0 / boostLoad) : 1.0;
    const double upper = ru > 0.0 ? 1.0 / (1.0 / ru + 2.5641026e-7) : 1.0;
    return {upper + lower, lower / (upper + lower)};
}
