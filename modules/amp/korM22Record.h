// The 2820-byte record of amp_m22: the channel switch and the four channel
// knobs, eleven valve records (record 6 unused, record 9 kept but feeding no
// stage), the output level, the rectifier supply, the output transformer,
// one tone stack per channel, the signal stage and a reserved tail. Plain
// 32-bit little-endian fields; offsets fixed by static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

struct korM22Record {
    int32_t channel1;                     //    0 switch (4): 2006 plays channel 1
    float gain1;                          //    4 (106)
    float gain2;                          //    8 (107)
    float master1;                        //   12 (23)
    float master2;                        //   16 (250)
    korcTubeSettings tube[11];            //   20 V1 A, V1 B, V2 A, V2 B, LTP 1 +/-, -, LTP 2 +/-, spare, output
    float outputLevelDb;                  // 2000 (28, 248)
    korcPowerSupplySettings supply;       // 2004
    korcTransformerSettings transformer;  // 2084
    korcTonestackSettings tone1;          // 2160 (244..246)
    korcTonestackSettings tone2;          // 2308 (263..265)
    korcSignalIOSettings signal;          // 2456
    uint8_t reserved[120];                // 2700
};
static_assert(sizeof(korM22Record) == 2820, "the m22 record is 2820 bytes");
static_assert(offsetof(korM22Record, tube) == 20 && offsetof(korM22Record, outputLevelDb) == 2000);
static_assert(offsetof(korM22Record, supply) == 2004 && offsetof(korM22Record, transformer) == 2084);
static_assert(offsetof(korM22Record, tone1) == 2160 && offsetof(korM22Record, tone2) == 2308);
static_assert(offsetof(korM22Record, signal) == 2456 && offsetof(korM22Record, reserved) == 2700);
