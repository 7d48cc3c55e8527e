/*
 * Sends a sine through a module and turns the answer into a level spectrum and a list of
 * harmonics. The skip request covers the whole run, while korMeasureMonoAnswer takes the engine
 * lock just for the processing. The spectrum is first scaled to its strongest kept bin, and the
 * harmonics are then read from those relative levels.
 */
#include "primitives/korModeling/tweak/korHarmonicMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "primitives/korAudioPlugin/core/korModuleDefs.h"
#include "primitives/korModeling/tweak/korMeasureRun.h"
#include "primitives/sessionlog/korLog.h"

namespace {

constexpr float kNoLevel = -3.4028235e38f;
constexpr int32_t kMaxEntries = 12;

std::string entryText(int32_t h, float frequency, float level) {
    const char* parity = h % 2 ? "odd" : "even";
    const int hz = static_cast<int>(frequency);
    char text[96];
    // The "th" ending suits 4 to 20, so it covers the limit of 12 entries.
    if (h == 1)
        std::snprintf(text, sizeof text, "Fundamental (%d Hz) %.1f dB", hz, level);
    else if (h == 2)
        std::snprintf(text, sizeof text, "2nd, %s, (%d Hz) %.1f dB", parity, hz, level);
    else if (h == 3)
        std::snprintf(text, sizeof text, "3rd, %s,  (%d Hz) %.1f dB", parity, hz, level);
    else
        std::snprintf(text, sizeof text, "%dth, %s, (%d Hz) %.1f dB", h, parity, hz, level);
    return text;
}

}  // namespace

korMeasureResult korMeasureHarmonics(Ux_miscCoreAccess* module, const korHarmonicTone& tone,
                                     korHarmonicMeasurement& out) {
    KOR_LOG_SCOPE("korMeasureHarmonics");
    if (!module) return korMeasureResult::NoModule;
    korMeasureSkipHold skip(module);
    const float rate = module->getSampleRate();
    const float f = tone.frequency;
    const int32_t harmonics = std::clamp(tone.harmonics, 1, kMaxEntries);

    korAlignedBuffer leftBuffer, rightBuffer, spectrumBuffer;
    float* left = korMeasureBuffer(leftBuffer, korResponseLength);
    float* right = korMeasureBuffer(rightBuffer, korResponseLength);
    float* spectrum = korMeasureBuffer(spectrumBuffer, korResponseLength);

    const float step = (f + f) * 3.1415927f / rate;
    const float amplitude = korDbToGain<float>(tone.level);
    float phase = 0.0f;
    for (int32_t i = 0; i < korResponseLength; ++i) {
        left[i] = right[i] = std::sin(phase) * amplitude;
        phase += step;
    }
    if (!korMeasureMonoAnswer(module, left, right, korResponseLength)) return korMeasureResult::Unprepared;
    korMeasureSpectrum(left, spectrum, korResponseLength);

    out.sampleRate = rate;
    // For 150 Hz at 48000 Hz this is 25.6 bins; with 6 harmonics bandTop is 166.4, so bins 13 to
    // 166 keep their level.
    out.binsPerHarmonic = f * static_cast<float>(korResponseLength) / rate;
    out.alinearityX = std::max(2.0f, std::log(0.5f * rate) - std::log(f));
    out.spectrum.assign(korResponseBins, 0.0f);
    out.entries.clear();
    const float b = out.binsPerHarmonic;
    const float bandTop = (static_cast<float>(harmonics) + 0.5f) * b;
    // A silent answer leaves the peak here instead of at kNoLevel, and no harmonic is listed.
    float peak = -200.0f;
    for (int32_t k = 0; k < korResponseBins; ++k) {
        const float re = spectrum[k];
        // Bin 0 has no imaginary part: the element at korResponseBins is the real part of the bin
        // at half the rate.
        const float im = k == 0 ? 0.0f : spectrum[korResponseBins + k];
        const float m = std::sqrt(re * re + im * im);
        // The factor 8.656 makes a doubled magnitude 6.0 dB; a zero magnitude must not reach the
        // logarithm.
        float level = m > 0.0f ? std::log(m) * 4.328f * 2.0f : kNoLevel;
        const float bin = static_cast<float>(k);
        // Lowered before the peak is taken, so a constant offset at +20 dB counts as -380 and
        // cannot become the reference.
        if (bin > bandTop || bin <= 0.5f * b) level -= 400.0f;
        out.spectrum[k] = level;
        peak = std::max(peak, level);
    }
    for (float& level : out.spectrum) level -= peak;

    for (int32_t h = 1; h <= harmonics; ++h) {
        // Truncated: harmonic 3 at 25.6 bins lies at 76.8, so the centre is 76 and bins 73 to 78
        // are searched.
        const int32_t centre = static_cast<int32_t>(b * static_cast<float>(h));
        float level = -200.0f;
        for (int32_t j = centre - 3; j <= centre + 2; ++j)
            if (j >= 0 && j < korResponseBins) level = std::max(level, out.spectrum[j]);
        // Skipped harmonics leave gaps, so an entry's index need not be its harmonic number minus
        // 1.
        if (!(level > -199.0f)) continue;
        const float frequency = static_cast<float>(h) * f;
        out.entries.push_back({h, frequency, level, entryText(h, frequency, level)});
    }
    return korMeasureResult::Measured;
}
