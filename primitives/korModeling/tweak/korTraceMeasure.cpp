#include "primitives/korModeling/tweak/korTraceMeasure.h"

#include <algorithm>
#include <cmath>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korModeling/tweak/korMeasureRun.h"
#include "primitives/sessionlog/korLog.h"

namespace {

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

}  // namespace

korMeasureResult korMeasureTrace(Ux_miscCoreAccess* module, korcTube3<float, 0>* stage, const korTraceTone& tone,
                                 korTraceMeasurement& out) {
    KOR_LOG_SCOPE("korMeasureTrace");
    if (!module) return korMeasureResult::NoModule;
    const float rate = module->getSampleRate();
    const float n = rate * tone.periods / tone.frequency;
    const int32_t count = n > 0.0f && n < 1e7f ? static_cast<int32_t>(n) : 0;
    std::vector<float> output(static_cast<size_t>(count)), input(static_cast<size_t>(count));
    const float step = tone.frequency * 2.0f * 3.1415927f / rate;
    const float amplitude = korDbToGain<float>(tone.level);
    float phase = 0.0f;
    for (int32_t i = 0; i < count; ++i) {
        output[i] = input[i] = std::sin(phase) * amplitude;
        phase += step;
    }
    if (stage) {
        stage->processBuffer(nullptr, 44100);
        stage->processBuffer(output.data(), count);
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
    return korMeasureResult::Measured;
}
