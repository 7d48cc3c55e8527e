// What the valve page's analyses compute, without a window: the static
// transfer curve of a valve stage built from its record, with its operating
// point and the figures its graph lists, and the swept frequency response of
// such a stage. Both work on private stages made here from the record; the
// module's live stage is never touched and the record is only read.
//
// GUI thread only (the sweep runs 655,360 steps in double precision).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korModeling/korcTubeInterface.h"
#include "primitives/korModeling/korcTubeSettings.h"
#include "primitives/korModeling/tweak/korTraceMeasure.h"

// The transfer curve of a stage: table 0 of a two-table stage or the table of
// a one-table stage (generation 35 or more), set up at `sampleRate`. A
// pentode of the two-table stage shows its plate current (a push-pull
// stage's table, kept less its working point's current, has that current
// added back), and its idle current is the one at its working point.
struct korValveTransfer {
    bool laterGeneration = false;  // made with the one-table stage
    std::vector<float> curve;      // 4096 entries over lo .. hi
    float lo = 0.0f, hi = 0.0f;    // grid voltage of entry 0, and one step past the last
    float yLow = 0.0f, yHigh = 0.0f;  // the curve's range padded by a tenth of its span
    float markerX = 0.0f, markerY = 0.0f;  // operating point
    float biasVoltage = 0.0f;
    float idleCurrent = 0.0f;  // A, at the working point
    float voltageGain = 0.0f;
    const char* yUnit = "";    // "V (rel)" for triodes, "A" for pentodes
    std::vector<std::string> legend;  // in order; the first carries the marker
};
korValveTransfer korValveTransferOf(const korcTubeSettings& record, float sampleRate);

// The legend lines of the transfer graph from its figures: bias and idle
// current, then (plate follower only) the voltage gain in dB, mu, and the
// supply with the plate voltage vpp - rp x 1000 x idle (rp in kOhm).
std::vector<std::string> korValveTransferLegend(int32_t configuration, float biasVoltage, float idleCurrent,
                                                float voltageGain, float mu, float vpp, float rp);

// The private stage the sine and burst pages drive for a valve page: of
// the live stage's own generation, set up from the record at the session's
// rate (korTraceStage drives either generation).
struct korValveTraceStage {
    std::unique_ptr<korcTube3<float, 0>> earlier;
    std::unique_ptr<korcTube35<float, 0>> later;
    korTraceStage stage() const { return later ? korTraceStage(later.get()) : korTraceStage(earlier.get()); }
};
// Whether a live stage is of the later generation (korcTube35, any
// precision); without a live stage, whether the record is (generation 35
// or more).
bool korIsLaterValveStage(Ux_korcTube* live, const korcTubeSettings& record);
korValveTraceStage korMakeValveTraceStage(const korcTubeSettings& record, float sampleRate, bool laterGeneration);

// The frequency response of a stage from a logarithmic sweep.
struct korValveBode {
    bool laterGeneration = false;  // one-table stage (generation 35 plate follower)
    bool plainStep = false;        // the two-table plate follower measured without oversampling
    const char* title = "";        // "Bode diagram" or "Bode (frequency response)"
    int32_t recorders = 0;         // the sweep's reference and the probe
    int32_t cycles = 0;            // complete sweeps the reference recorded
    float sampleRate = 0.0f;       // the rate the stage ran at
    std::vector<double> gainDb;    // 16384 bins over 0 .. half the rate, bin 0 as bin 1
    std::vector<double> phase;     // radians, the same bins
};
// `plainStep`: the two-table plate follower runs its plain step (Shift held
// on the page) instead of the oversampled one. The stage runs at
// `sampleRate`, the session's: the sweep rises from rate / 44100 Hz to half
// the rate.
korValveBode korMeasureValveBode(const korcTubeSettings& record, bool plainStep, float sampleRate);
// The rate of a page without a module.
inline constexpr float korValveBodeRate = 44100.0f;
inline constexpr int32_t korValveBodeSteps = 655360;
