#include "primitives/korModeling/tweak/korResponseMeasure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

#include "primitives/korModeling/tweak/korMeasureCopy.h"
#include "primitives/korModeling/tweak/korMeasureRun.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/sessionlog/korLog.h"

float tweakResponseAlinearity = 4.5f;

const float korImpulseTrimThreshold = std::exp(-5.545286655426025f);

namespace {

constexpr int32_t kBlock = korMeasureBlock;
constexpr float kNoLevel = -3.4028235e38f;
// Quiet: 120 dB below the impulse. Settling stops after 5 s of silence.
constexpr float kQuietBelowImpulse = 1e-6f;
constexpr float kSettleSeconds = 5.0f;
// A live module (no copy) is quiet for 0.1 s before the impulse comes.
constexpr float kLiveQuietSeconds = 0.1f;

float monoLevel(const float* frame) { return 0.5f * std::fabs(frame[0] + frame[1]); }

int32_t blocksFor(float seconds, float rate) {
    const float blocks = std::ceil(seconds * rate / float(kBlock));
    return blocks >= 1.0f && blocks < 1e6f ? static_cast<int32_t>(blocks) : 1;
}

// What a measurement drives: a fresh copy of the module, or (when it cannot
// be copied) the live module itself under its engine lock.
class Subject {
public:
    explicit Subject(Ux_miscCoreAccess* live) : m_pLive(live), m_copy(korFreshCopyOf(live)) {}
    Ux_miscCoreAccess* module() const { return m_copy ? m_copy.get() : m_pLive; }
    bool isLive() const { return !m_copy; }
    // Silence until quiet: one block from rest for a copy; a live module
    // quiet for 0.1 s.
    void settle(float* left, float* right, float quiet) const {
        const float rate = m_pLive->getSampleRate();
        korMeasureSettle(module(), left, right, quiet, isLive() ? blocksFor(kLiveQuietSeconds, rate) : 1,
                         blocksFor(kSettleSeconds, rate));
    }

private:
    Ux_miscCoreAccess* m_pLive;
    std::unique_ptr<Ux_miscCoreAccess> m_copy;
};

bool isPrepared(Ux_miscCoreAccess* module) {
    korMeasureLockHold lock(module);
    return module->isPrepared();
}

// One reading at `height`: the module's windowed answer, its levels against
// the height and its unwrapped phase.
void responseAt(const Subject& subject, Ux_miscCoreAccess* live, float height, korResponseMeasurement& out) {
    korAlignedBuffer leftBuffer, rightBuffer, spectrumBuffer, silentLeftBuffer, silentRightBuffer;
    float* left = korMeasureBuffer(leftBuffer, korResponseLength);
    float* right = korMeasureBuffer(rightBuffer, korResponseLength);
    float* spectrum = korMeasureBuffer(spectrumBuffer, korResponseLength);
    float* silentLeft = korMeasureBuffer(silentLeftBuffer, kBlock);
    float* silentRight = korMeasureBuffer(silentRightBuffer, kBlock);
    left[korResponseImpulseAt] = right[korResponseImpulseAt] = height;
    {
        // The live module's lock, only where the live module is driven.
        std::optional<korMeasureLockHold> lock;
        if (subject.isLive()) lock.emplace(live);
        subject.settle(silentLeft, silentRight, height * kQuietBelowImpulse);
        korMeasureProcess(subject.module(), left, right, korResponseLength / kBlock);
        for (int32_t n = 0; n < korResponseLength; ++n) left[n] = (left[n] + right[n]) * 0.5f;
        korMeasureSilence(subject.module(), silentLeft, silentRight);
    }
    korMeasureSpectrum(left, spectrum, korResponseLength);

    out.sampleRate = live->getSampleRate();
    out.impulseHeight = height;
    out.magnitude.assign(korResponseBins, 0.0f);
    out.phase.assign(korResponseBins, 0.0f);
    out.lowestPhase = out.highestPhase = out.highestMagnitude = 0.0f;
    constexpr float kHalfPi = 1.5707963f;     // one step below the float nearest pi / 2
    constexpr float kPi = 3.1415925f;         // one step below the float nearest pi
    constexpr float kThreeQuarterPi = 2.3561945f;
    // 100 for the 0.01 impulse, exactly.
    const float scale = 1.0f / height;
    float previous = 0.0f;
    for (int32_t k = 0; k < korResponseBins; ++k) {
        const float re = spectrum[k];
        // The transform keeps the imaginary parts with the opposite sign.
        const float im = k == 0 ? 0.0f : -spectrum[korResponseBins + k];
        const float m = std::sqrt(re * re + im * im) * scale;
        const float level = m > 0.0f ? std::log(m) * 4.328f * 2.0f : kNoLevel;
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
}

// Whether two readings tell the same response: every bin from 20 Hz to
// 20 kHz (0.45 of the rate at most) that both hold within 40 dB of their
// peak there agrees within the tolerance.
bool sameResponse(const korResponseMeasurement& a, const korResponseMeasurement& b) {
    const float perBin = a.sampleRate / float(korResponseLength);
    if (!(perBin > 0.0f)) return true;
    const int32_t low = std::max(1, static_cast<int32_t>(std::ceil(20.0f / perBin)));
    const int32_t high = std::min(korResponseBins - 1,
                                  static_cast<int32_t>(std::min(20000.0f, 0.45f * a.sampleRate) / perBin));
    float peak = kNoLevel;
    for (int32_t k = low; k <= high; ++k) peak = std::max({peak, a.magnitude[k], b.magnitude[k]});
    const float floor = peak - 40.0f;
    for (int32_t k = low; k <= high; ++k) {
        const float x = a.magnitude[k], y = b.magnitude[k];
        if (std::isnan(x) || std::isnan(y)) return false;
        if (x < floor || y < floor) continue;
        if (std::fabs(x - y) > korResponseLinearTolerance) return false;
    }
    return true;
}

// Both channels of an impulse pass: the silent pass and the impulse pass
// (the height at frame 100) of `blocks` blocks each.
void captureAt(const Subject& subject, Ux_miscCoreAccess* live, float height, int32_t blocks,
               std::vector<float>& left, std::vector<float>& right) {
    const int32_t frames = kBlock * blocks;
    left.assign(static_cast<size_t>(frames), 0.0f);
    right.assign(static_cast<size_t>(frames), 0.0f);
    std::optional<korMeasureLockHold> lock;
    if (subject.isLive()) lock.emplace(live);
    korMeasureProcess(subject.module(), left.data(), right.data(), blocks);
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    if (frames > 100) left[100] = right[100] = height;
    korMeasureProcess(subject.module(), left.data(), right.data(), blocks);
}

// Whether two captures, each taken against its height, are the same
// response: their difference's energy within the tolerance of the lower
// one's (a silent pair agrees).
bool sameCapture(const std::vector<float>& a, float ha, const std::vector<float>& b, float hb) {
    double difference = 0.0, energy = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double x = double(a[i]) / ha, y = double(b[i]) / hb;
        if (std::isnan(x) || std::isnan(y)) return false;
        difference += (x - y) * (x - y);
        energy += y * y;
    }
    const double tolerance = std::pow(10.0, korResponseLinearTolerance / 20.0) - 1.0;
    return difference <= tolerance * tolerance * energy;
}

}  // namespace

std::string korImpulseHeightText(float height) {
    char text[64];
    std::snprintf(text, sizeof text, "%g (%.0f dBFS)", double(height), 20.0 * std::log10(double(height)));
    return text;
}

korMeasureResult korMeasureResponse(Ux_miscCoreAccess* module, korResponseMeasurement& out) {
    KOR_LOG_SCOPE("korMeasureResponse");
    if (!module) return korMeasureResult::NoModule;
    korMeasureSkipHold skip(module);
    if (!isPrepared(module)) return korMeasureResult::Unprepared;

    // Heights are compared on fresh copies, which start from rest alike; a
    // module that is driven itself keeps the impulse's height (one reading
    // would carry the tail of the one before).
    korResponseMeasurement atImpulse, lower;
    {
        const Subject first(module);
        responseAt(first, module, korResponseImpulse, atImpulse);
        if (first.isLive()) {
            out = std::move(atImpulse);
            return korMeasureResult::Measured;
        }
    }
    responseAt(Subject(module), module, korResponseLowerHeights[0], lower);
    if (sameResponse(atImpulse, lower)) {
        out = std::move(atImpulse);
        return korMeasureResult::Measured;
    }
    // Down in steps until two heights in a row tell the same response.
    bool found = false;
    for (size_t i = 1; i < std::size(korResponseLowerHeights) && !found; ++i) {
        korResponseMeasurement next;
        responseAt(Subject(module), module, korResponseLowerHeights[i], next);
        found = sameResponse(lower, next);
        if (!found) lower = std::move(next);
    }
    KOR_LOG(KOR_LOG_STATUS, "%s answers an impulse of %s otherwise than a smaller one: measured at %s%s",
            module->getName(), korImpulseHeightText(korResponseImpulse).c_str(),
            korImpulseHeightText(lower.impulseHeight).c_str(), found ? "" : " (no two heights agree)");
    out = std::move(lower);
    out.linearAtImpulse = false;
    out.linearFound = found;
    return korMeasureResult::Measured;
}

korMeasureResult korCaptureImpulseResponse(Ux_miscCoreAccess* module, korImpulseCapture& out) {
    KOR_LOG_SCOPE("korCaptureImpulseResponse");
    if (!module) return korMeasureResult::NoModule;
    const int32_t rate = static_cast<int32_t>(module->getSampleRate());
    const int32_t blocks = rate > 0 ? (rate + kBlock - 1) / kBlock : 0;
    const int32_t frames = kBlock * blocks;
    std::vector<float> left, right, nextLeft, nextRight;
    float height = korCaptureHeights[0];
    {
        korMeasureSkipHold skip(module);
        if (!isPrepared(module)) return korMeasureResult::Unprepared;
        const Subject first(module);
        captureAt(first, module, height, blocks, left, right);
        // As for the response: only fresh copies are compared.
        for (size_t i = 1; i < std::size(korCaptureHeights) && !first.isLive(); ++i) {
            const float next = korCaptureHeights[i];
            captureAt(Subject(module), module, next, blocks, nextLeft, nextRight);
            if (sameCapture(left, height, nextLeft, next) && sameCapture(right, height, nextRight, next)) break;
            height = next;
            left.swap(nextLeft);
            right.swap(nextRight);
        }
    }
    if (height != korCaptureHeights[0])
        KOR_LOG(KOR_LOG_STATUS, "%s answers an impulse of 1 otherwise than a smaller one: captured at %s",
                module->getName(), korImpulseHeightText(height).c_str());

    out.channels = 2;
    out.sampleRate = rate;
    out.impulseHeight = height;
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

