// What the oscilloscope page measures, without a window: a few periods of a
// sine through the whole module (one channel) or through a private valve
// stage, and the tone itself, as two traces over time.
//
// A module is driven on the calling (GUI) thread as every measuring page
// drives it (korMeasureRun.h): skipped for the whole call, locked around
// the processing, both given back on every way out; a module that is not
// prepared is not driven. A stage is the caller's own object: it is settled
// on 44100 samples of silence and driven without the engine.
#pragma once
#include <cstdint>
#include <vector>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/tweak/korResponseMeasure.h"

// The page's lists offer 50 to 5000 Hz, -24 to 50 dB and 1 to 10 periods.
struct korTraceTone {
    float frequency = 300.0f;  // Hz
    float level = 0.0f;        // dB in the system's 8.656 x ln law; the no-level value is silence
    float periods = 4.0f;
};

struct korTraceMeasurement {
    float sampleRate = 0.0f;
    std::vector<float> output;  // the processed tone
    std::vector<float> input;   // the tone: sin of a float phase from 0, rate x periods / frequency samples
    float durationMs = 0.0f;    // the traces' length in milliseconds, where the time axis ends
    float outputPeak = 0.0f;    // 1.5 x the largest |sample|: the traces' scales run from -peak to peak
    float inputPeak = 0.0f;
};

// Without a stage, the module: one silent block, the tone in blocks of at
// most 1024 samples, one silent block, all on one channel. With a stage
// (the module gives only its sample rate): the stage's settle run, then the
// tone through it. Fills `out` only when Measured.
korMeasureResult korMeasureTrace(Ux_miscCoreAccess* module, korcTube3<float, 0>* stage, const korTraceTone& tone,
                                 korTraceMeasurement& out);
