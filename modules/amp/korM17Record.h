// The 2696-byte record of amp_m17: nine valve records, the Clean, Crunch
// and Lead tone stacks, the channels' gains and volumes, the master, the
// supply, the feedback amount, the output level, the transformer, the three
// channel flags (an exclusive group: Lead, Crunch, Clean), the diode network
// and the signal stage. Plain 32-bit little-endian fields; offsets fixed by
// static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcDiodeGate.h"
#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

// Valve records in their stored order.
enum korM17Valve : int32_t {
    kM17V1A, kM17V1B, kM17V2A, kM17V2B, kM17V3A, kM17V3B, kM17LtpPositive, kM17LtpNegative, kM17Output,
};
// The channel flags in their stored order (180, 181, 182).
enum korM17Channel : int32_t { kM17Lead, kM17Crunch, kM17Clean };

struct korM17Record {
    int32_t marker;                       //    0 2006, never read
    korcTubeSettings tubes[9];            //    4 V1A, V1B, V2A, V2B, V3A, V3B, LTP +, LTP -, output
    korcTonestackSettings tonestackClean; // 1624
    korcTonestackSettings tonestackCrunch;// 1772
    korcTonestackSettings tonestackLead;  // 1920
    float cleanGain;                      // 2068 (106 on Clean)
    float crunchGain;                     // 2072 (106 on Crunch)
    float leadGain;                       // 2076 (106 on Lead)
    float leadVolume;                     // 2080 (107 on Lead)
    float crunchVolume;                   // 2084 (107 on Crunch)
    float master;                         // 2088 (23)
    float reserved1;                      // 2092 5.0, never read
    float reserved2;                      // 2096 5.0, never read
    korcPowerSupplySettings powerSupply;  // 2100
    float feedback;                       // 2180 feedback amount
    float outputLevelDb;                  // 2184 (28, 248)
    korcTransformerSettings transformer;  // 2188
    int32_t selected[3];                  // 2264 Lead (180), Crunch (181), Clean (182)
    korcDiodeGateSettings diodeGate;      // 2276
    korcSignalIOSettings signalIO;        // 2324
    uint8_t reserved[128];                // 2568
};
static_assert(sizeof(korM17Record) == 2696, "the m17 record is 2696 bytes");
static_assert(offsetof(korM17Record, tubes) == 4 && offsetof(korM17Record, tonestackClean) == 1624);
static_assert(offsetof(korM17Record, tonestackLead) == 1920 && offsetof(korM17Record, cleanGain) == 2068);
static_assert(offsetof(korM17Record, master) == 2088 && offsetof(korM17Record, powerSupply) == 2100);
static_assert(offsetof(korM17Record, feedback) == 2180 && offsetof(korM17Record, transformer) == 2188);
static_assert(offsetof(korM17Record, selected) == 2264 && offsetof(korM17Record, diodeGate) == 2276);
static_assert(offsetof(korM17Record, signalIO) == 2324 && offsetof(korM17Record, reserved) == 2568);
