// What the harmonic-distortion page measures of a whole module, without a
// window: the spectrum of its answer to a pure tone, relative to its
// strongest component, and the level of the fundamental and of each listed
// harmonic.
//
// The module is driven on the calling (GUI) thread as the response pages
// drive it (korMeasureRun.h): skipped for the whole call, locked around the
// processing, both given back on every way out; a module that is not
// prepared is not driven.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "primitives/korModeling/tweak/korResponseMeasure.h"

// The tone and how many harmonics to list; the page's lists offer 50 to
// 5000 Hz, -64 to 64 dB and 1 to 12 harmonics.
struct korHarmonicTone {
    float frequency = 150.0f;  // Hz
    float level = 0.0f;        // dB in the system's 8.656 x ln law; the no-level value is silence
    int32_t harmonics = 6;     // 1 = the fundamental only; at most 12 are listed
};

struct korHarmonicEntry {
    int32_t harmonic = 0;  // 1 = the fundamental
    float frequency = 0;   // harmonic x tone frequency, Hz
    float level = 0;       // dB below the strongest kept bin
    std::string text;      // the legend line, e.g. "3rd, odd,  (450 Hz) -38.2 dB"
};

struct korHarmonicMeasurement {
    float sampleRate = 0.0f;
    float binsPerHarmonic = 0.0f;   // tone frequency x 8192 / rate
    float alinearityX = 2.0f;       // the frequency axis' bend: ln(rate / 2 / tone), at least 2
    std::vector<float> spectrum;    // bins 0 .. 4095 in dB, 0 at the strongest kept bin;
                                    // bins outside the listed band 400 dB lower
    std::vector<korHarmonicEntry> entries;  // the harmonics found, in order, at most 12
};

// One silent block, the tone (8192 frames, both channels, phase from 0),
// one silent block; the mono average under a Hann window of 8192 points
// through the real FFT. Only bins above half the fundamental and up to half
// a harmonic spacing beyond the last listed harmonic keep their level. A
// harmonic's level is the highest bin from three below its centre to two
// above; harmonics above half the rate or more than 199 dB down are not
// listed. Fills `out` only when Measured.
korMeasureResult korMeasureHarmonics(Ux_miscCoreAccess* module, const korHarmonicTone& tone,
                                     korHarmonicMeasurement& out);
