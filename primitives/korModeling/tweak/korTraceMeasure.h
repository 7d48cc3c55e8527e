// What the oscilloscope and transient pages measure, without a window: a
// few periods of a sine, or a sine burst after silence that dies away
// exponentially, through the whole module (one channel) or through a
// private valve stage, and the signal itself, as two traces over time.
//
// A module is driven on the calling (GUI) thread as every measuring page
// drives it (korMeasureRun.h): skipped for the whole call, locked around
// the processing, both given back on every way out; a module that is not
// prepared is not driven. A stage is the caller's own object: it is settled
// on 44100 samples of silence and driven without the engine.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/tweak/korResponseMeasure.h"

// The private valve stage a trace page drives instead of the module, of
// either generation (or none): a korcTube3 through its buffer driver
// (korcTube3::processBuffer), a korcTube35 through its own step at supply
// factor 1 on channel 0. It refers to the caller's stage, never owns it.
class korTraceStage {
public:
    korTraceStage() = default;
    korTraceStage(std::nullptr_t) {}
    korTraceStage(korcTube3<float, 0>* stage) : m_pEarlier(stage) {}
    korTraceStage(korcTube35<float, 0>* stage) : m_pLater(stage) {}
    explicit operator bool() const { return m_pEarlier || m_pLater; }
    bool isLaterGeneration() const { return m_pLater != nullptr; }
    // `count` samples of silence through the stage.
    void settle(int32_t count);
    // `count` samples through the stage, in place.
    void process(float* samples, int32_t count);

private:
    korcTube3<float, 0>* m_pEarlier = nullptr;
    korcTube35<float, 0>* m_pLater = nullptr;
};

// The page's lists offer 50 to 5000 Hz, -24 to 50 dB and 1 to 10 periods.
struct korTraceTone {
    float frequency = 300.0f;  // Hz
    float level = 0.0f;        // dB in the system's 8.656 x ln law; the no-level value is silence
    float periods = 4.0f;
};

// The transient page's burst: the first quarter of the trace is silent,
// then a sine starts at phase 0 at the peak level and halves its amplitude
// every transient length. The page's lists offer 50 to 5000 Hz, -24 to
// 50 dB, 1 to 1000 ms transients and 10 ms to 5 s traces.
struct korTraceBurst {
    float frequency = 300.0f;    // Hz
    float level = 0.0f;          // the peak, dB as korTraceTone::level
    float transientMs = 100.0f;  // the amplitude's half-life
    float analysisMs = 1000.0f;  // the traces' length
};

struct korTraceMeasurement {
    float sampleRate = 0.0f;
    std::vector<float> output;  // the processed tone
    std::vector<float> input;   // the signal: the tone (rate x periods / frequency samples, sin of a
                                // float phase from 0) or the burst (rate x analysis length samples)
    float durationMs = 0.0f;    // the traces' length in milliseconds, where the time axis ends
    float outputPeak = 0.0f;    // 1.5 x the largest |sample|: the traces' scales run from -peak to peak
    float inputPeak = 0.0f;
    int32_t burstStart = 0;     // the burst's first sample (its phase 0); 0 for a tone
};

// Without a stage, the module: one silent block, the tone in blocks of at
// most 1024 samples, one silent block, all on one channel. With a stage
// (the module gives only its sample rate): the stage's settle run, then the
// tone through it. Fills `out` only when Measured.
korMeasureResult korMeasureTrace(Ux_miscCoreAccess* module, korTraceStage stage, const korTraceTone& tone,
                                 korTraceMeasurement& out);

// The burst, driven as korMeasureTrace drives the tone.
korMeasureResult korMeasureBurst(Ux_miscCoreAccess* module, korTraceStage stage, const korTraceBurst& burst,
                                 korTraceMeasurement& out);
