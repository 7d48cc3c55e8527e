// The 2340-byte record of amp_m15: seven valve records, the tone stack (its
// +12 float holds the presence), the boost, bright and channel switches, the
// knobs, the spring-reverb impulse record (its mix is the reverb knob), the
// signal stage, the transformer, the sectioned supply and the feedback
// amount. Plain 32-bit little-endian fields; offsets fixed by static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korConvolver/korcImpulseSettings.h"
#include "primitives/korModeling/korcPowerSupply35.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

struct korM15Record {
    korcTubeSettings tubes[7];            //    0 V1, V2, V3, V4, PI (p), PI (n), pentode pair
    korcTonestackSettings tonestack;      // 1260 bass, mid, treble (244..246), presence at +12 (247)
    int32_t boost;                        // 1408 switch (19)
    int32_t bright;                       // 1412 switch (20)
    int32_t cleanChannel;                 // 1416 switch (4): on = clean channel
    float volume;                         // 1420 (0)
    float gainTrim;                       // 1424 (106)
    float gain;                           // 1428 (107)
    float gainLevel;                      // 1432 (108)
    float masterVolume;                   // 1436 (23)
    float leadPresence;                   // 1440 (266)
    korcImpulseSettings reverbImpulse;    // 1444 mix = reverb knob 0..10 (162 reads it x 10)
    korcSignalIOSettings signalIO;        // 1780
    korcTransformerSettings transformer;  // 2024
    korcPowerSupply35Settings powerSupply;// 2100
    uint8_t supplyReserved[32];           // 2176 the supply slot is 108 bytes
    float feedback;                       // 2208 feedback amount
    uint8_t reserved[128];                // 2212
};
static_assert(sizeof(korM15Record) == 2340, "the m15 record is 2340 bytes");
static_assert(offsetof(korM15Record, tonestack) == 1260 && offsetof(korM15Record, boost) == 1408);
static_assert(offsetof(korM15Record, volume) == 1420 && offsetof(korM15Record, leadPresence) == 1440);
static_assert(offsetof(korM15Record, reverbImpulse) == 1444 && offsetof(korM15Record, signalIO) == 1780);
static_assert(offsetof(korM15Record, transformer) == 2024 && offsetof(korM15Record, powerSupply) == 2100);
static_assert(offsetof(korM15Record, feedback) == 2208 && offsetof(korM15Record, reserved) == 2212);
