// The 3028-byte record of amp_m12: twelve valve records, both channels'
// knobs and tone stacks, the supply, the output transformer, the channel,
// bright and crunch switches and the signal stage. Plain 32-bit
// little-endian fields; offsets fixed by static_assert.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcPowerSupply.h"
#include "primitives/korModeling/korcSignalIO.h"
#include "primitives/korModeling/korcTonestack.h"
#include "primitives/korModeling/korcTransformer.h"
#include "primitives/korModeling/korcTubeSettings.h"

// The record is addressed by byte offset, so member order and width are the layout: a member
// inserted, removed or resized moves everything behind it. A valve record takes 180 bytes and a
// tone stack 148, so the third valve starts at 2 * 180 + two 4-byte gains = 368.
struct korM12Record {
    korcTubeSettings tubeV1a;             //    0 input triode
    korcTubeSettings tubeV1b;             //  180
    float gainLead;                       //  360 (106 on the lead channel)
    float gainRhythm;                     //  364 (106 on the rhythm channel)
    korcTubeSettings tubeV2a;             //  368
    korcTubeSettings tubeV2b;             //  548
    korcTubeSettings tubeV5b;             //  728
    korcTubeSettings tubeV5a;             //  908
    korcTubeSettings tubeRhythmTriode;    // 1088
    korcTubeSettings tubeV6b;             // 1268
    korcTubeSettings tubeV3a;             // 1448
    // The positive input comes first here, the reverse of korM05Record. Both halves have the same
    // type and size, so exchanging them would still pass the size and offset checks below.
    korcTubeSettings tubeLtpPositive;     // 1628
    korcTubeSettings tubeLtpNegative;     // 1808
    korcTubeSettings tubeOutput;          // 1988
    korcTonestackSettings tonestackLead;  // 2168
    korcTonestackSettings tonestackRhythm;// 2316
    float driveLead;                      // 2464 (23)
    float driveRhythm;                    // 2468
    float presenceRhythm;                 // 2472 (247)
    float resonanceRhythm;                // 2476 (261)
    korcPowerSupplySettings supply;       // 2480
    float feedback;                       // 2560 feedback amount
    float outputLevelDb;                  // 2564 (28, 248)
    korcTransformerSettings transformer;  // 2568
    // The switches are 32-bit integers to hold their 4-byte slots; three one-byte bools would pull
    // the signal stage forward from 2656.
    int32_t rhythmChannel;                // 2644 switch (180)
    int32_t bright;                       // 2648 switch (181)
    int32_t crunch;                       // 2652 switch (182)
    korcSignalIOSettings signal;          // 2656
    // The lead pair sits behind the signal stage, away from the rhythm pair at 2472; putting them
    // side by side would shift the supply and all that follows.
    float presenceLead;                   // 2900
    float resonanceLead;                  // 2904
    // Fills the record up to 3028 bytes (2908 + 120). A field added in front of it has to take its
    // bytes from this array, and the offset checked for it moves along.
    uint8_t reserved[120];                // 2908
};
static_assert(sizeof(korM12Record) == 3028, "the m12 record is 3028 bytes");
static_assert(offsetof(korM12Record, gainLead) == 360 && offsetof(korM12Record, tubeV2a) == 368);
// Nine valve records lie between 368 and the output stage: 368 + 9 * 180 = 1988.
static_assert(offsetof(korM12Record, tubeOutput) == 1988 && offsetof(korM12Record, tonestackLead) == 2168);
static_assert(offsetof(korM12Record, driveLead) == 2464 && offsetof(korM12Record, supply) == 2480);
static_assert(offsetof(korM12Record, feedback) == 2560 && offsetof(korM12Record, transformer) == 2568);
static_assert(offsetof(korM12Record, rhythmChannel) == 2644 && offsetof(korM12Record, signal) == 2656);
static_assert(offsetof(korM12Record, presenceLead) == 2900 && offsetof(korM12Record, reserved) == 2908);
