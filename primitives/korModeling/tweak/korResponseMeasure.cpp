#include "primitives/korModeling/tweak/korResponseMeasure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <system_error>

#include "primitives/korModeling/tweak/korMeasureRun.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korLog.h"

float tweakResponseAlinearity = 4.5f;

const float korImpulseTrimThreshold = std::exp(-5.545286655426025f);

namespace {

constexpr int32_t kBlock = korMeasureBlock;

float monoLevel(const float* frame) { return 0.5f * std::fabs(frame[0] + frame[1]); }

}  // namespace

korMeasureResult korMeasureResponse(Ux_miscCoreAccess* module, korResponseMeasurement& out) {
    KOR_LOG_SCOPE("korMeasureResponse");
    if (!module) return korMeasureResult::NoModule;
    korMeasureSkipHold skip(module);
    const float rate = module->getSampleRate();

    korAlignedBuffer leftBuffer, rightBuffer, spectrumBuffer;
    float* left = korMeasureBuffer(leftBuffer, korResponseLength);
    float* right = korMeasureBuffer(rightBuffer, korResponseLength);
    float* spectrum = korMeasureBuffer(spectrumBuffer, korResponseLength);
    left[korResponseImpulseAt] = right[korResponseImpulseAt] = korResponseImpulse;
    if (!korMeasureMonoAnswer(module, left, right, korResponseLength)) return korMeasureResult::Unprepared;
    korMeasureSpectrum(left, spectrum, korResponseLength);

    out.sampleRate = rate;
    out.magnitude.assign(korResponseBins, 0.0f);
    out.phase.assign(korResponseBins, 0.0f);
    out.lowestPhase = out.highestPhase = out.highestMagnitude = 0.0f;
    constexpr float kHalfPi = 1.5707963f;     // one step below the float nearest pi / 2
    constexpr float kPi = 3.1415925f;         // one step below the float nearest pi
    constexpr float kThreeQuarterPi = 2.3561945f;
    float previous = 0.0f;
    for (int32_t k = 0; k < korResponseBins; ++k) {
        const float re = spectrum[k];
        // The transform keeps the imaginary parts with the opposite sign.
        const float im = k == 0 ? 0.0f : -spectrum[korResponseBins + k];
        const float m = std::sqrt(re * re + im * im) * 100.0f;
        const float level = m > 0.0f ? std::log(m) * 4.328f * 2.0f : -3.4028235e38f;
        float p = re != 0.0f ? std::atan(im / re) : (im >= 0.0f ? kHalfPi : -kHalfPi);
        while (p - previous > kThreeQuarterPi) p -= kPi;
        while (p - previous < -kThreeQuarterPi) p += kPi;
        previous = p;
        out.magnitude[k] = level;
        out.phase[k] = p;
        out.lowestPhase = std::min(out.lowestPhase, p);
        out.highestPhase = std::max(out.highestPhase, p);
        out.highestMagnitude = std::max(out.highestMagnitude, level);
    }
    return korMeasureResult::Measured;
}

korMeasureResult korCaptureImpulseResponse(Ux_miscCoreAccess* module, korImpulseCapture& out) {
    KOR_LOG_SCOPE("korCaptureImpulseResponse");
    if (!module) return korMeasureResult::NoModule;
    const int32_t rate = static_cast<int32_t>(module->getSampleRate());
    const int32_t blocks = rate > 0 ? (rate + kBlock - 1) / kBlock : 0;
    const int32_t frames = kBlock * blocks;
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    {
        korMeasureSkipHold skip(module);
        korMeasureLockHold lock(module);
        if (!module->isPrepared()) return korMeasureResult::Unprepared;
        korMeasureProcess(module, left.data(), right.data(), blocks);
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        if (frames > 100) left[100] = right[100] = 1.0f;
        korMeasureProcess(module, left.data(), right.data(), blocks);
    }

    out.channels = 2;
    out.sampleRate = rate;
    out.samples.assign(static_cast<size_t>(frames) * 2, 0.0f);
    float peak = 0.0f;
    for (int32_t i = 0; i < frames; ++i) {
        out.samples[2 * i] = left[i];
        out.samples[2 * i + 1] = right[i];
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    if (peak != 0.0f) {
        const float gain = 1.0f / peak;
        for (float& s : out.samples) s *= gain;
    }
    float* s = out.samples.data();
    int32_t first = 0;
    while (first < frames && monoLevel(s + 2 * first) < korImpulseTrimThreshold) ++first;
    std::copy(s + 2 * first, s + 2 * frames, s);
    int32_t count = frames - first;
    while (count > 0 && monoLevel(s + 2 * (count - 1)) < korImpulseTrimThreshold) --count;
    out.frames = count;
    return korMeasureResult::Measured;
}

korImpulseWrite korWriteImpulseResponse(const std::string& path, const korImpulseCapture& capture) {
    bool written = false;
    {
        kormmFileHandling file(path, KORMM_KIND_RIFF, true);
        if (!file.isOpen()) return korImpulseWrite::NotCreated;
        const int32_t frames = std::clamp<int32_t>(
            capture.frames, 0, capture.channels > 0 ? static_cast<int32_t>(capture.samples.size()) / capture.channels : 0);
        written = file.writeFloatWave(capture.samples.data(), frames, capture.channels, capture.sampleRate);
        if (written && frames == 0)
            KOR_LOG(KOR_LOG_STATUS,
                    "Impulse response written to %s: the module's response stays below -48 dB, the data chunk is "
                    "empty",
                    path.c_str());
        else if (written)
            KOR_LOG(KOR_LOG_STATUS, "Impulse response written to %s: %d frames, %d channels at %d Hz", path.c_str(),
                    frames, capture.channels, capture.sampleRate);
    }  // completes the chunks and closes the file
    if (written) return korImpulseWrite::Written;
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    KOR_LOG(KOR_LOG_ERROR, "Could not write the impulse response to %s; the incomplete file is removed", path.c_str());
    return korImpulseWrite::WriteFailed;
}
