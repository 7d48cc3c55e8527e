// The 1948-byte record of amp_m16: five valve records (input and gain
// triodes, the two halves of the phase inverter, the power pair), the tone
// stack, the sectioned supply, the output transformer, the signal stage, the
// gain and volume knobs, the spring-reverb impulse record (its mix is the
// reverb knob) and a reserved tail. Plain 32-bit little-endian fields;
// offsets fixed by static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korConvolver/korcImpulseSettings.h"
#include "primitives/korModeling/korcPowerSupply35.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

struct korM16Record {
    korcTubeSettings tube[5];             //    0 V1, V2, PI (P), PI (N), power pair
    korcTonestackSettings tonestack;      //  900 (244..246)
    korcPowerSupply35Settings supply;     // 1048
    uint8_t supplyReserved[32];           // 1124 the supply slot is 108 bytes
    korcTransformerSettings transformer;  // 1156
    korcSignalIOSettings signal;          // 1232
    float gain;                           // 1476 (0)
    float volume;                         // 1480 (23)
    korcImpulseSettings reverbImpulse;    // 1484 mix = reverb knob 0..10 (162 reads it x 10)
    uint8_t reserved[128];                // 1820
};
static_assert(sizeof(korM16Record) == 1948, "the m16 record is 1948 bytes");
static_assert(offsetof(korM16Record, tonestack) == 900 && offsetof(korM16Record, supply) == 1048);
static_assert(offsetof(korM16Record, transformer) == 1156 && offsetof(korM16Record, signal) == 1232);
static_assert(offsetof(korM16Record, gain) == 1476 && offsetof(korM16Record, volume) == 1480);
static_assert(offsetof(korM16Record, reverbImpulse) == 1484 && offsetof(korM16Record, reserved) == 1820);
