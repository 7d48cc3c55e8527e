// The parameter block of a chorus voice (korcChorus::prepare reads it): the
// chorus's first 352 payload bytes and each of the flanger's two stages.
// Control ids the chorus and the flanger share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "primitives/korModeling/korcGenfilter.h"

struct korChorusBlock {
    float speed, depth, feedback, delayMs, maxDelayMs, stereoWidth, mix, colour;
    struct {
        korcFilterSettings filter;
        uint8_t reserved[16];
    } colouring[3];
    // The tone-stack record (korcTonestackSettings, 148 bytes).
    float bass, mid, treble, toneSpare;
    int32_t circuitId;
    uint8_t toneRest[128];
    uint8_t reserved[64];
};
static_assert(sizeof(korChorusBlock) == 352 && offsetof(korChorusBlock, colouring) == 32 &&
              offsetof(korChorusBlock, bass) == 140 && offsetof(korChorusBlock, reserved) == 288);

inline constexpr int32_t kIdChorusDelay = 140;
inline constexpr int32_t kIdChorusMix = 141;
inline constexpr int32_t kIdChorusFeedback = 142;
inline constexpr int32_t kIdChorusSpeed = 143;
inline constexpr int32_t kIdChorusDepth = 144;
inline constexpr int32_t kIdChorusWidth = 145;
inline constexpr int32_t kIdChorusColour = 146;
