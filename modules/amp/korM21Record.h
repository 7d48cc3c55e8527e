// The 3232-byte record of amp_m21: the channel and its gain and volume
// knobs, twelve valve records, three tone stacks, the sectioned supply, the
// feedback amount, the output level, the output transformer, the signal
// stage, the mid-cut, master, presence and deep controls and the presence
// capacitor. Plain 32-bit little-endian fields; offsets fixed by
// static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcPowerSupply35.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

struct korM21Record {
    int32_t channel;                      //    0 selected channel 0..2 (274)
    float channel2Gain;                   //    4 (107)
    float channel3Gain;                   //    8 (108)
    float channel1Volume;                 //   12 (106)
    float channel2Volume;                 //   16 (272)
    float channel3Volume;                 //   20 (273)
    korcTubeSettings tubes[12];           //   24 T1A, T3A, T4A, T5A, T2A, T2B, T1B, PI +, PI -, pairs 1..3
    korcTonestackSettings tonestack1;     // 2184 (244..246)
    korcTonestackSettings tonestack2;     // 2332 (263..265)
    korcTonestackSettings tonestack3;     // 2480 (267..269)
    korcPowerSupply35Settings powerSupply;// 2628
    uint8_t powerSupplyReserved[32];      // 2704 the supply slot is 108 bytes
    float feedback;                       // 2736 feedback amount
    float outputLevelDb;                  // 2740 (28, 248)
    korcTransformerSettings transformer;  // 2744
    korcSignalIOSettings signalIO;        // 2820
    int32_t midcutOn;                     // 3064 switch (19)
    float midcutLevel;                    // 3068 (154)
    float midcutIntensity;                // 3072 (155)
    float master1;                        // 3076 (23)
    float master2;                        // 3080 (250)
    int32_t masterSelect;                 // 3084 switch (21): master 2 in use
    float presence;                       // 3088 (247)
    float deep;                           // 3092 (261)
    int32_t plusMinus;                    // 3096 switch (20)
    float presenceCapUf;                  // 3100 presence capacitor, uF
    uint8_t reserved[128];                // 3104
};
static_assert(sizeof(korM21Record) == 3232, "the m21 record is 3232 bytes");
static_assert(offsetof(korM21Record, tubes) == 24 && offsetof(korM21Record, tonestack1) == 2184);
static_assert(offsetof(korM21Record, tonestack3) == 2480 && offsetof(korM21Record, powerSupply) == 2628);
static_assert(offsetof(korM21Record, feedback) == 2736 && offsetof(korM21Record, transformer) == 2744);
static_assert(offsetof(korM21Record, signalIO) == 2820 && offsetof(korM21Record, midcutOn) == 3064);
static_assert(offsetof(korM21Record, masterSelect) == 3084 && offsetof(korM21Record, presenceCapUf) == 3100);
static_assert(offsetof(korM21Record, reserved) == 3104);
