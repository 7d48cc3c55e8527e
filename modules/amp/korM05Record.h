// The 1884-byte record of amp_05: GAIN1, the input stage and three triodes,
// DRIVE, the tone stack, the long-tailed pair (negative input first), the
// output stage, the supply, the transformer, the output level and the
// signal stage. Plain 32-bit little-endian fields; offsets fixed by
// static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

struct korM05Record {
    float gain1;                          //    0 GAIN1 (106)
    korcTubeSettings inputStage;          //    4 "Input stage" (one-table family)
    korcTubeSettings triode[3];           //  184 the three "Triode" records
    float drive;                          //  724 DRIVE (23)
    korcTonestackSettings tonestack;      //  728 (1-3, 244-246)
    korcTubeSettings ltpNegative;         //  876 "LTP (Negative input)"
    korcTubeSettings ltpPositive;         // 1056 "LTP (Positive input)"
    korcTubeSettings output;              // 1236 "Output stage"
    korcPowerSupplySettings supply;       // 1416
    korcTransformerSettings transformer;  // 1496
    float outputLevelDb;                  // 1572 (28, 248)
    korcSignalIOSettings signal;          // 1576
    uint8_t reserved[64];                 // 1820
};
static_assert(sizeof(korM05Record) == 1884, "the amp_05 record is 1884 bytes");
static_assert(offsetof(korM05Record, inputStage) == 4 && offsetof(korM05Record, triode) == 184);
static_assert(offsetof(korM05Record, drive) == 724 && offsetof(korM05Record, tonestack) == 728);
static_assert(offsetof(korM05Record, ltpNegative) == 876 && offsetof(korM05Record, ltpPositive) == 1056);
static_assert(offsetof(korM05Record, output) == 1236 && offsetof(korM05Record, supply) == 1416);
static_assert(offsetof(korM05Record, transformer) == 1496 && offsetof(korM05Record, outputLevelDb) == 1572);
static_assert(offsetof(korM05Record, signal) == 1576 && offsetof(korM05Record, reserved) == 1820);
