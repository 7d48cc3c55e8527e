// The 1808-byte record of amp_m19 (amp_m20 keeps one of the same layout):
// channel switches and knobs, six valve records, the sectioned supply, the
// output transformer, the tone stack, the feedback amount and the signal
// stage. Plain 32-bit little-endian fields; offsets fixed by static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcPowerSupply35.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

struct korM19Record {
    int32_t rhythmPath;                   //    0 switch: rhythm path on (21)
    float gain1;                          //    4 drive-path gain (106)
    float gain2;                          //    8 rhythm-path gain (107)
    float powerAmpDrive;                  //   12 master (23)
    int32_t voicing;                      //   16 switch: tone-stack voicing (19)
    int32_t rhythmVoicing;                //   20 switch: rhythm-path voicing (20)
    korcTubeSettings tube[6];             //   24 V1a, V1b, V2a, LTP +, LTP -, output
    float outputLevelDb;                  // 1104 (28, 248)
    korcPowerSupply35Settings supply;     // 1108
    uint8_t supplyReserved[32];           // 1184 the supply slot is 108 bytes
    korcTransformerSettings transformer;  // 1216
    korcTonestackSettings tonestack;      // 1292
    float feedback;                       // 1440 feedback amount
    korcSignalIOSettings signal;          // 1444
    uint8_t reserved[120];                // 1688
};
static_assert(sizeof(korM19Record) == 1808, "the m19 record is 1808 bytes");
static_assert(offsetof(korM19Record, tube) == 24 && offsetof(korM19Record, outputLevelDb) == 1104);
static_assert(offsetof(korM19Record, supply) == 1108 && offsetof(korM19Record, transformer) == 1216);
static_assert(offsetof(korM19Record, tonestack) == 1292 && offsetof(korM19Record, feedback) == 1440);
static_assert(offsetof(korM19Record, signal) == 1444 && offsetof(korM19Record, reserved) == 1688);
