// The 2660-byte record of amp_07: the two channels' knobs (OR: modes 0..2,
// RED: modes 3..4), seven preamp valve records, the two tone stacks, the
// mode, the phase inverter and output valves, the supply, the output level,
// the transformer, the feedback scale and the signal stage. Plain 32-bit
// little-endian fields; offsets fixed by static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

struct korAmp07Record {
    float gainRed;                        //    0 (106 in modes 3..4)
    float gainOr;                         //    4 (106 in modes 0..2)
    korcTubeSettings preValves[7];        //    8 first, first clean, second, second clean, third, fourth, fourth clean
    korcTonestackSettings tonestackOr;    // 1268
    korcTonestackSettings tonestackRed;   // 1416
    float presenceOr;                     // 1564 (199/247 in modes 0..2)
    float presenceRed;                    // 1568 (199/247 in modes 3..4)
    float driveOr;                        // 1572 (23 in modes 0..2)
    float driveRed;                       // 1576 (23 in modes 3..4)
    int32_t mode;                         // 1580 0..4
    korcTubeSettings ltpPositive;         // 1584
    korcTubeSettings ltpNegative;         // 1764
    korcTubeSettings output;              // 1944
    korcPowerSupplySettings supply;       // 2124
    float outputLevelDb;                  // 2204 (28, 248)
    korcTransformerSettings transformer;  // 2208
    float feedback;                       // 2284 feedback scale
    korcSignalIOSettings signal;          // 2288
    uint8_t reserved[128];                // 2532
};
static_assert(sizeof(korAmp07Record) == 2660, "the amp_07 record is 2660 bytes");
static_assert(offsetof(korAmp07Record, preValves) == 8 && offsetof(korAmp07Record, tonestackOr) == 1268);
static_assert(offsetof(korAmp07Record, tonestackRed) == 1416 && offsetof(korAmp07Record, presenceOr) == 1564);
static_assert(offsetof(korAmp07Record, mode) == 1580 && offsetof(korAmp07Record, ltpPositive) == 1584);
static_assert(offsetof(korAmp07Record, output) == 1944 && offsetof(korAmp07Record, supply) == 2124);
static_assert(offsetof(korAmp07Record, outputLevelDb) == 2204 && offsetof(korAmp07Record, transformer) == 2208);
static_assert(offsetof(korAmp07Record, feedback) == 2284 && offsetof(korAmp07Record, signal) == 2288);
static_assert(offsetof(korAmp07Record, reserved) == 2532);
