#include "primitives/korModeling/tweak/korTraceMeasure.h"

#include <algorithm>
#include <cmath>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korModeling/tweak/korMeasureRun.h"
#include "primitives/sessionlog/korLog.h"

namespace {

constexpr float kTurn = 2.0f * 3.1415927f;

// `count` samples of one channel in blocks of at most 1024, in place.
void processMono(Ux_miscCoreAccess* module, float* samples, int32_t count) {
    for (int32_t at = 0; at < count; at += korMeasureBlock) {
        float* channels[1] = {samples + at};
        module->processFloatBuffers(channels, std::min(korMeasureBlock, count - at), 1);
    }
}

void silenceMono(Ux_miscCoreAccess* module, float* silence) {
    std::fill(silence, silence + korMeasureBlock, 0.0f);
    processMono(module, silence, korMeasureBlock);
}

float peakOf(const std::vector<float>& v) {
    float peak = 0.0f;
    for (float x : v) peak = std::max(peak, std::fabs(x));
    return peak * 1.5f;
}

// A trace's length from its length in samples; none for a length no list
// offers (not a number, negative, or beyond the memory of a page).
int32_t traceCount(float samples) { return samples > 0.0f && samples < 1e7f ? static_cast<int32_t>(samples) : 0; }

// `output` holds the signal and `input` its copy: the signal through the
// stage, or through the module between two silent blocks; then the result.
korMeasureResult driveTrace(Ux_miscCoreAccess* module, korTraceStage stage, float rate,
                            std::vector<float>& output, std::vector<float>& input, korTraceMeasurement& out) {
    const int32_t count = static_cast<int32_t>(output.size());
    if (stage) {
        stage.settle(44100);
        stage.process(output.data(), count);
    } else {
        korMeasureSkipHold skip(module);
        korAlignedBuffer silenceBuffer;
        float* silence = korMeasureBuffer(silenceBuffer, korMeasureBlock);
        korMeasureLockHold lock(module);
        if (!module->isPrepared()) return korMeasureResult::Unprepared;
        silenceMono(module, silence);
        processMono(module, output.data(), count);
        silenceMono(module, silence);
    }
    out.sampleRate = rate;
    out.durationMs = static_cast<float>(count) * 1000.0f / rate;
    out.outputPeak = peakOf(output);
    out.inputPeak = peakOf(input);
    out.output = std::move(output);
    out.input = std::move(input);
    out.burstStart = 0;
    return korMeasureResult::Measured;
}

}  // namespace

void korTraceStage::settle(int32_t count) {
    if (m_pEarlier) m_pEarlier->processBuffer(nullptr, count);
    if (m_pLater)
        for (int32_t i = 0; i < count; ++i) m_pLater->tick(0.0f, 1.0f, 0);
}

void korTraceStage::process(float* samples, int32_t count) {
    if (m_pEarlier) m_pEarlier->processBuffer(samples, count);
    if (m_pLater)
        for (int32_t i = 0; i < count; ++i) samples[i] = m_pLater->tick(samples[i], 1.0f, 0);
}

korMeasureResult korMeasureTrace(Ux_miscCoreAccess* module, korTraceStage stage, const korTraceTone& tone,
                                 korTraceMeasurement& out) {
    KOR_LOG_SCOPE("korMeasureTrace");
    if (!module) return korMeasureResult::NoModule;
    const float rate = module->getSampleRate();
    const int32_t count = traceCount(rate * tone.periods / tone.frequency);
    std::vector<float> output(static_cast<size_t>(count)), input(static_cast<size_t>(count));
    const float step = tone.frequency * kTurn / rate;
    const float amplitude = korDbToGain<float>(tone.level);
    float phase = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        output[i] = input[i] = std::sin(phase) * amplitude;
        phase += step;
    }
    return driveTrace(module, stage, rate, output, input, out);
}

korMeasureResult korMeasureBurst(Ux_miscCoreAccess* module, korTraceStage stage, const korTraceBurst& burst,
                                 korTraceMeasurement& out) {
    KOR_LOG_SCOPE("korMeasureBurst");
    if (!module) return korMeasureResult::NoModule;
    const float rate = module->getSampleRate();
    const int32_t count = traceCount(rate * burst.analysisMs / 1000.0f);
    std::vector<float> output(static_cast<size_t>(count)), input(static_cast<size_t>(count));
    const float step = burst.frequency * kTurn / rate;
    const float halfLife = rate * burst.transientMs / 1000.0f;  // samples, not rounded
    const float decay = halfLife > 0.0f ? static_cast<float>(std::exp(std::log(0.5) / halfLife)) : 0.0f;
    float amplitude = korDbToGain<float>(burst.level);
    float phase = 0.0f;
    const float quiet = 0.25f * static_cast<float>(count);
    int32_t start = count;
    for (int32_t i = 0; i < count; ++i) {
        if (static_cast<float>(i) < quiet) continue;  // the buffers are zeroed
        start = std::min(start, i);
        output[i] = input[i] = std::sin(phase) * amplitude;
        // Kept within one turn: thousands of periods of a float phase would
        // drift off the burst's frequency.
        phase += step;
        if (phase >= kTurn) phase -= kTurn;
        // Far below anything a module can answer: silence, not denormals.
        amplitude = amplitude * decay < 1e-30f ? 0.0f : amplitude * decay;
    }
    const korMeasureResult result = driveTrace(module, stage, rate, output, input, out);
    if (result == korMeasureResult::Measured) out.burstStart = start;
    return result;
}
