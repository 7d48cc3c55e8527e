// The module conformance suite: what every built module must do, checked in
// both precisions. One line in a module's test file runs it:
//
//   KOR_MODULE_CONFORMANCE(Compressor2, .name = "compressor2",
//                          .golden = {{0, korGolden::Float, 10.0}, {4, korGolden::Float, 100.0}});
//
// The checks (each a test of its own, named Suite.Conformance_<check>):
//   CatalogueIdentity   one registration record with the catalogue layout's
//                       name, category and chooser flag, filling its slot;
//                       both factories make a module with that name and
//                       category, the record's payload size, the default
//                       channel mode.
//   DefaultBlock        the default payload (new module, and after a reset)
//                       equals the golden offset/value table; bytes the table
//                       does not name are 0 (Skip rows exempt byte ranges).
//   RoundTrip           random payload bytes in a preset block come back
//                       byte-exact, also through a second module.
//   LongerShorterBlocks a payload longer than the record is cut to it, a
//                       shorter one leaves the defaults; the record is never
//                       read or written past its size.
//   Channels            a mono block never writes channel 1; identical left
//                       and right give the mono result on both (unless the
//                       module voices channel 1 apart); unlinked modules
//                       process each channel on its own.
//   BlockSizes          the same signal in blocks of 64 and of odd sizes
//                       gives the same output.
//   SilenceAfterBurst   silence in gives exact zeros, and so does silence
//                       after a noise burst once the tail has died away.
//   NoAllocation        process allocates nothing (blocks of 1 .. 4097,
//                       mono and stereo), nor does any control of the
//                       table set on an audio-thread scope after prepare.
//   KnobFuzz            random, NaN, +-inf and +-1e30 values on every
//                       control id (floats, ints and switches), random
//                       payload bytes, 1 s of noise: the output stays finite;
//                       ids outside the table answer false and leave the out
//                       values untouched.
//   PrecisionsAgree     float and double outputs for the same two-tone signal
//                       agree to -90 dB RMS of the difference (valve modules
//                       -40 dB).
// Modules compared with each other are given the same seed (frameSetSeed), so
// stages that draw component values at random are set up alike.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace korGolden {
enum Kind { Float, Int, Skip };
}

// One row of a golden default table: the float or int32 at `offset`, or (Skip)
// `length` bytes from `offset` that the table does not pin down.
struct korGoldenField {
    int32_t offset = 0;
    korGolden::Kind kind = korGolden::Float;
    double value = 0.0;
    int32_t length = 4;
};

struct korConformanceSpec {
    const char* name = "";
    std::vector<korGoldenField> golden;
    // Stereo channels are processed independently (no linked detector).
    bool channelsIndependent = true;
    // The output does not depend on how the signal is cut into blocks.
    bool blockSizeIndependent = true;
    // Longest tail after a burst before the output must be exact zeros.
    double tailSeconds = 2.0;
    // False only for modules whose stages still start with a transient after
    // set-up (the two-table valve stage until its bias sections start
    // settled): silence then only has to die away below -80 dB, not be exact.
    bool settlesToZero = true;
    // Agreement of the two precisions in dB (0: -90, or -40 for modules with
    // valve stages, as the frame reports them).
    double agreeDb = 0.0;
    // Level of the test noise (linear peak).
    double noiseLevel = 0.25;
    // The right channel differs from the left by design (a stereo offset of
    // the modulation): identical channels give the mono result on the left only.
    bool stereoOffset = false;
    // Identical left and right give the mono result on both; false where
    // channel 1 is voiced apart by design (a second microphone position).
    bool channelsMirror = true;
    // The category the module itself answers where it differs from its
    // catalogue record's (-1: the same).
    int32_t moduleCategory = -1;
};

void korConformanceCatalogueIdentity(const korConformanceSpec& spec);
void korConformanceDefaultBlock(const korConformanceSpec& spec);
void korConformanceRoundTrip(const korConformanceSpec& spec);
void korConformanceLongerShorterBlocks(const korConformanceSpec& spec);
void korConformanceChannels(const korConformanceSpec& spec);
void korConformanceBlockSizes(const korConformanceSpec& spec);
void korConformanceSilenceAfterBurst(const korConformanceSpec& spec);
void korConformanceNoAllocation(const korConformanceSpec& spec);
void korConformanceKnobFuzz(const korConformanceSpec& spec);
// The audio-thread half of NoAllocation alone (every control set after
// prepare, both precisions), for suites that run it over the whole catalogue.
void korConformanceSetterNoAllocation(const korConformanceSpec& spec);
// Extreme payload words and extreme values on every control id at once, 2 s
// of noise each: the module's own output stays finite (both precisions).
void korConformanceExtremeValues(const korConformanceSpec& spec);
void korConformancePrecisionsAgree(const korConformanceSpec& spec);

#define KOR_MODULE_CONFORMANCE(Suite, ...)                                                      \
    static const korConformanceSpec& Suite##ConformanceSpec() {                                 \
        static const korConformanceSpec spec{__VA_ARGS__};                                      \
        return spec;                                                                            \
    }                                                                                           \
    TEST(Suite, Conformance_CatalogueIdentity) { korConformanceCatalogueIdentity(Suite##ConformanceSpec()); } \
    TEST(Suite, Conformance_DefaultBlock) { korConformanceDefaultBlock(Suite##ConformanceSpec()); }           \
    TEST(Suite, Conformance_RoundTrip) { korConformanceRoundTrip(Suite##ConformanceSpec()); }                 \
    TEST(Suite, Conformance_LongerShorterBlocks) {                                              \
        korConformanceLongerShorterBlocks(Suite##ConformanceSpec());                            \
    }                                                                                           \
    TEST(Suite, Conformance_Channels) { korConformanceChannels(Suite##ConformanceSpec()); }                   \
    TEST(Suite, Conformance_BlockSizes) { korConformanceBlockSizes(Suite##ConformanceSpec()); }               \
    TEST(Suite, Conformance_SilenceAfterBurst) { korConformanceSilenceAfterBurst(Suite##ConformanceSpec()); } \
    TEST(Suite, Conformance_NoAllocation) { korConformanceNoAllocation(Suite##ConformanceSpec()); }           \
    TEST(Suite, Conformance_KnobFuzz) { korConformanceKnobFuzz(Suite##ConformanceSpec()); }                   \
    TEST(Suite, Conformance_PrecisionsAgree) { korConformancePrecisionsAgree(Suite##ConformanceSpec()); }
