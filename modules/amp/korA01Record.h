// The 1552-byte record of amp_01: its eight knobs, nine filter slots (a
// filter record and 16 reserved bytes each, the signal stage's band
// layout), the tone stack, the diode, the three valve records, the supply,
// the output transformer and the signal stage. Plain 32-bit little-endian
// fields; offsets fixed by static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcDiode.h"
#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

struct korA01Record {
    float gain1;                          //    0 GAIN1 (106), clean path
    float gain2;                          //    4 GAIN2 (107), diode path
    float gain3;                          //    8 GAIN3 (108), valve path
    float outputLevelDb;                  //   12 (28, 248)
    float drive;                          //   16 DRIVE (23)
    float blend1;                         //   20 BLEND1 (122)
    float blend2;                         //   24 BLEND2 (123)
    float blend3;                         //   28 BLEND3 (124)
    korcSignalIOBand inputFilter;         //   32 feeds the three paths
    korcSignalIOBand diodeHighPass;       //   68
    korcSignalIOBand diodeLowPass;        //  104 before the clipper
    korcSignalIOBand diodeOutputFilter;   //  140 after the clipper
    korcSignalIOBand midCut;              //  176
    korcTonestackSettings tonestack;      //  212 (1..3, 244..246)
    korcSignalIOBand character;           //  360 "Character"
    korcSignalIOBand diodeInputLowPass;   //  396 corner from GAIN2
    korcSignalIOBand tubeInputLowPass;    //  432 corner from GAIN3
    korcDiodeSettings diode;              //  468
    korcTubeSettings preampStage1;        //  548 "Preamp stage 1"
    korcTubeSettings preampStage2;        //  728 "Preamp stage 2"
    korcTubeSettings powerStage;          //  908 "Poweramp pentode"
    korcPowerSupplySettings supply;       // 1088
    korcTransformerSettings transformer;  // 1168
    korcSignalIOSettings signal;          // 1244
    uint8_t reserved[64];                 // 1488
};
static_assert(sizeof(korA01Record) == 1552, "the amp_01 record is 1552 bytes");
static_assert(offsetof(korA01Record, inputFilter) == 32 && offsetof(korA01Record, midCut) == 176);
static_assert(offsetof(korA01Record, tonestack) == 212 && offsetof(korA01Record, character) == 360);
static_assert(offsetof(korA01Record, diodeInputLowPass) == 396 && offsetof(korA01Record, tubeInputLowPass) == 432);
static_assert(offsetof(korA01Record, diode) == 468 && offsetof(korA01Record, preampStage1) == 548);
static_assert(offsetof(korA01Record, preampStage2) == 728 && offsetof(korA01Record, powerStage) == 908);
static_assert(offsetof(korA01Record, supply) == 1088 && offsetof(korA01Record, transformer) == 1168);
static_assert(offsetof(korA01Record, signal) == 1244 && offsetof(korA01Record, reserved) == 1488);
