/*
 * Builds private valve stages from a settings record and takes from them either a static transfer
 * curve with its legend or a frequency response. The curve is copied from the stage's table, while
 * the response comes from running the stage step by step between two log calls of the flogger. The
 * record's generation selects the stage template for the curve; the response also takes the
 * configuration into account. These stages end with the call, except the one
 * korMakeValveTraceStage hands to its caller.
 */
#include "primitives/korModeling/tweak/korValveAnalysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "primitives/korConvolver/korBodeFlogger.h"
#include "primitives/korCrackers/korCrackers.h"
#include "primitives/korModeling/korcTube3.h"
#include "primitives/korModeling/korcTube35.h"

namespace {

constexpr float kNoLevel = -3.4028235e38f;
constexpr int32_t kLaterGeneration = 35;
constexpr int32_t kProbeLater = 895, kProbeEarlier = 926;

std::string format(const char* pattern, double a, double b) {
    char text[160];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

}  // namespace

std::vector<std::string> korValveTransferLegend(int32_t configuration, float biasVoltage, float idleCurrent,
                                                float voltageGain, float mu, float vpp, float rp) {
    std::vector<std::string> lines;
    lines.push_back(format("Bias: %.2f Volt, Idle current: %.3f mA", biasVoltage, idleCurrent * 1000.0));
    if (configuration == 0) {
        // A gain of 1 reads 0.00 dB. The logarithm has no finite value at or below 0, so such a
        // gain prints kNoLevel, the lowest float, instead.
        const double db = voltageGain > 0.0f ? std::log(double(voltageGain)) * 4.328 * 2.0 : double(kNoLevel);
        lines.push_back(format("Voltage gain: %.2f (%.2f dB)", voltageGain, db));
    }
    lines.push_back(format("Tube has MU: %.2f", mu, 0.0));
    if (configuration == 0) {
        // The factor 1000 turns kOhm into Ohm: 250 V with 100 kOhm and 0.0012 A drops 120 V and
        // leaves 130 V at the plate.
        const double plate = double(vpp) - double(rp) * 1000.0 * double(idleCurrent);
        lines.push_back(format("VPP: %.2f Volt, Plate voltage: %.2f Volt", vpp, plate));
    }
    return lines;
}

korValveTransfer korValveTransferOf(const korcTubeSettings& record, float sampleRate) {
    korValveTransfer out;
    out.laterGeneration = record.generation >= kLaterGeneration;
    // This will point into a table inside the stage, so the stage has to stay alive until the copy
    // into out.curve.
    const float* entries = nullptr;
    // The stages are large: on the heap for the call.
    std::unique_ptr<korcTube3<float, 0>> earlier;
    std::unique_ptr<korcTube35<float, 0>> later;
    if (out.laterGeneration) {
        later = std::make_unique<korcTube35<float, 0>>();
        later->setup(sampleRate, record);
        entries = later->table.entries(0);
        out.lo = later->table.lo;
        out.hi = later->table.hi;
        out.biasVoltage = later->getBiasVoltage();
        out.markerX = korCheckNumber(record.biasAdjust);
        out.markerY = later->transferAt(0.0f);
        out.idleCurrent = later->idleCurrent;
        out.voltageGain = later->outputGain;
    } else {
        earlier = std::make_unique<korcTube3<float, 0>>();
        earlier->setup(sampleRate, record);
        entries = earlier->transferTables.entries(0);
        out.lo = earlier->transferTables.lo;
        out.hi = earlier->transferTables.hi;
        out.biasVoltage = earlier->getBiasVoltage();
        out.markerX = out.biasVoltage;
        out.markerY = earlier->transferRaw(out.biasVoltage);
        out.idleCurrent = earlier->idleCurrent;
        out.voltageGain = earlier->outputGain;
    }
    if (entries) out.curve.assign(entries, entries + 4096);
    else out.curve.assign(4096, 0.0f);
    if (earlier && !isTriodeType(record.valveType)) {
        // A pentode's table is its plate current in amperes, but a push-pull
        // stage keeps it less the current at its working point (that point
        // maps to 0). Drawn as the valve's current, the curve passes through
        // the idle current the legend tells, and that current is the one at
        // the stage's own working point (its bias adjust included).
        const float shift = earlier->idleCurrent - earlier->transferRaw(earlier->biasVoltage);
        // If the idle current is 0.04 A and the table reads 0 at the working point, shift is 0.04;
        // a table already reading 0.04 there is not moved. The range and legend below use the
        // shifted figures, so this must come first.
        for (float& v : out.curve) v += shift;
        out.markerY += shift;
        out.idleCurrent = out.markerY;
    }
    const auto [a, b] = std::minmax_element(out.curve.begin(), out.curve.end());
    const float span = *b - *a;
    // A curve from -1 to 3 has a span of 4 and gets the range -1.4 to 3.4.
    out.yLow = *a - 0.1f * span;
    out.yHigh = *b + 0.1f * span;
    out.yUnit = isTriodeType(record.valveType) ? "V (rel)" : "A";
    out.legend = korValveTransferLegend(record.configuration, out.biasVoltage, out.idleCurrent, out.voltageGain,
                                        korCheckNumber(record.mu), korCheckNumber(record.vpp),
                                        korCheckNumber(record.plateLoad));
    return out;
}

bool korIsLaterValveStage(Ux_korcTube* live, const korcTubeSettings& record) {
    if (!live) return record.generation >= kLaterGeneration;
    // A live stage is judged by its actual type, so a record edited after the stage was built does
    // not change the answer.
    return dynamic_cast<korcTube35<float, 0>*>(live) || dynamic_cast<korcTube35<double, 0>*>(live) ||
           dynamic_cast<korcTube35<double, 1>*>(live);
}

// The generation comes from the caller, not from the record. Exactly one of the two pointers is
// set, and the result owns that stage, so it must outlive the use of what stage() returns.
korValveTraceStage korMakeValveTraceStage(const korcTubeSettings& record, float sampleRate, bool laterGeneration) {
    korValveTraceStage out;
    if (laterGeneration) {
        out.later = std::make_unique<korcTube35<float, 0>>();
        out.later->setup(sampleRate, record);
    } else {
        out.earlier = std::make_unique<korcTube3<float, 0>>();
        out.earlier->setup(sampleRate, record);
    }
    return out;
}

korValveBode korMeasureValveBode(const korcTubeSettings& record, bool plainStep, float sampleRate) {
    korValveBode out;
    out.sampleRate = sampleRate;
    // A generation 35 record with a configuration other than 0 is therefore measured with the
    // two-table stage, through tickPushPull.
    out.laterGeneration = record.generation >= kLaterGeneration && record.configuration == 0;
    out.title = out.laterGeneration ? "Bode diagram" : "Bode (frequency response)";
    korBodeFlogger<double, 1> flogger;
    std::unique_ptr<korcTube35<double, 1>> later;
    std::unique_ptr<korcTube3<double, 1>> earlier;
    int32_t probe = kProbeEarlier;
    if (out.laterGeneration) {
        later = std::make_unique<korcTube35<double, 1>>();
        later->setup(sampleRate, record);
        probe = kProbeLater;
    } else {
        earlier = std::make_unique<korcTube3<double, 1>>();
        earlier->setup(sampleRate, record);
        out.plainStep = plainStep && record.configuration == 0;
    }
    const int32_t configuration = record.configuration;
    int32_t lastReference = 0;
    for (int32_t i = 0; i < korValveBodeSteps; ++i) {
        // x is 0 again at each step, so the stage is driven by whatever the first log call leaves
        // in it; the second call logs the stage's reply under the probe id.
        double x = 0.0;
        flogger.log(x, true, -1, "");
        if (later) {
            x = later->tick(x, 1.0, 0);
        } else if (configuration != 0) {
            x = earlier->tickPushPull(x, -x, 1.0, 0);
        } else if (out.plainStep) {
            x = earlier->tick(x, 1.0, 0);
        } else {
            x = earlier->tickOversampledFlushed(x, 1.0, 0);
        }
        flogger.log(x, true, probe, "");
        // A recorder that just finished a sweep starts its lead-in again.
        const int32_t position = flogger.recorder(0).position;
        // Comparing with the previous position counts a return to -8192 once, even if the recorder
        // stays there for several steps.
        if (position == -8192 && lastReference != -8192) ++out.cycles;
        lastReference = position;
    }
    out.recorders = flogger.recorderCount();
    // Both early returns leave gainDb and phase empty, while title, cycles and recorders are
    // already filled in.
    if (out.recorders < 2) return out;
    korBodeResponse r = flogger.getResponse(1, 0);
    if (!r.gainDb || !r.phase) return out;
    const int32_t half = flogger.captureLength / 2;
    out.gainDb.assign(r.gainDb.get(), r.gainDb.get() + half);
    out.phase.assign(r.phase.get(), r.phase.get() + half);
    // Bin 0 stands for 0 Hz, below the sweep's starting frequency, so it takes its neighbour's
    // figures. The test makes sure that bin 1 exists.
    if (half > 1) {
        out.gainDb[0] = out.gainDb[1];
        out.phase[0] = out.phase[1];
    }
    return out;
}
