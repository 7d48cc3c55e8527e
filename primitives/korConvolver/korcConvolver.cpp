// Loading and preparation of a cabinet impulse for direct convolution.
#include "primitives/korConvolver/korcConvolver.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "primitives/korAudioPlugin/core/korAlignedBuffer.h"
#include "primitives/korModeling/korResample.h"
#include "primitives/kormmFileHandling/kormmFileHandling.h"
#include "primitives/korMessage/korMessage.h"
#include "primitives/sessionlog/korFile.h"
#include "primitives/sessionlog/korLog.h"

namespace {

template <typename T>
T* newArray(int32_t n) {
    // The trailing parentheses value-initialise the array, so a history starts as silence. The
    // nothrow form returns null instead of throwing, and each caller checks for that.
    return new (std::nothrow) T[static_cast<size_t>(n)]();
}

// Converts the first n samples of buf from one rate to another; returns the
// new count (the buffer then holds it), 0 when it could not be done.
template <typename T, int B>
int32_t convertRate(korAlignedBuffer& buf, int32_t n, float fromRate, float toRate) {
    // The buffer is converted in place, which makes any pointer into it taken earlier unreliable;
    // the caller fetches its pointers again.
    korResample<T, B> resampler(fromRate, toRate);
    int32_t out = 0;
    resampler.resample(buf, n, out);
    return out;
}

}  // namespace

template <typename T, int B>
korcConvolver<T, B>::korcConvolver(const std::string& fileName, float processingRate, float thresholdDb,
                                   std::string* failure)
    : m_postFilter(1, T(44100)) {
    KOR_LOG_SCOPE("korcConvolver::korcConvolver");
    // A caller that takes the failure text gets no box from the reader
    // either: a file that certainly cannot be read is not handed to it.
    if (failure) {
        *failure = korFile::accessProblem(fileName);
        // Leaving here is enough for an empty object: the member initialisers have already set the
        // tap count to 0 and all four buffers to null.
        if (!failure->empty()) {
            KOR_LOG(KOR_LOG_ERROR, "Could not open file");
            return;
        }
    }
    kormmFileHandling file(fileName, KORMM_KIND_RIFF, false);
    bool loaded = false;
    // Why a file that opens gives no impulse.
    const char* cause = "is not a wave file of a supported format (unsupported format).";
    if (file.isOpen()) {
        const int32_t channels = file.getChannelCount();
        const int32_t fileRate = file.getSampleRate();
        if (channels == 1 || channels == 2) {
            int32_t frames = 0;
            // The unique_ptr takes over the array, so every path below frees it.
            std::unique_ptr<float[]> samples(file.readSamples(kMaxFileFrames, frames, KORMM_CHUNK_DATA));
            if (!samples) {
                KOR_LOG(KOR_LOG_VERBOSE, "No impulse file loaded.");
                cause = "ends before its samples do (truncated).";
            } else {
                // With at most 100000 frames and two channels, the product computed below stays
                // within 200000 and cannot overflow.
                frames = std::clamp(frames, 0, kMaxFileFrames);
                KOR_LOG(KOR_LOG_VERBOSE, "Loading impulse file with %d impulses.", static_cast<int>(frames));
                bool usable = false;
                if constexpr (std::is_same_v<T, float>) {
                    usable = prepareImpulse(samples.get(), frames, channels, static_cast<float>(fileRate),
                                            processingRate, thresholdDb);
                } else {
                    const int32_t count = frames * channels;
                    // At least one element is requested so that an empty file still gets a valid
                    // array; prepareImpulse then refuses it for having no frames.
                    std::unique_ptr<T[]> wide(newArray<T>(std::max(count, 1)));
                    if (wide) {
                        for (int32_t i = 0; i < count; ++i) wide[i] = static_cast<T>(samples[i]);
                        usable = prepareImpulse(wide.get(), frames, channels, static_cast<float>(fileRate),
                                                processingRate, thresholdDb);
                    }
                }
                // A file that leaves nothing to play is refused, not played
                // unconvolved in silence.
                loaded = usable;
                if (!usable) cause = "leaves no impulse to play (silent, a single sample, or too long).";
            }
        }
    }
    if (!loaded) {
        m_iTapCount = 0;
        KOR_LOG(KOR_LOG_ERROR, "Could not open file");
        // The access check is repeated because a caller without a failure string has not had it
        // yet. If access is fine, the cause gathered above is reported.
        std::string why = korFile::accessProblem(fileName);
        if (why.empty()) why = "The file " + fileName + "\n" + cause;
        if (failure)
            *failure = why;
        else
            korMessage(0x204, "%s", why.c_str());
    }
}

template <typename T, int B>
korcConvolver<T, B>::~korcConvolver() {
    releaseBuffers();
}

// Pointers are nulled after deletion, so repeated calls and the destructor are harmless. The tap
// count is not touched: it must already be 0 when this runs on a live object, because
// convolveSample relies on it alone.
template <typename T, int B>
void korcConvolver<T, B>::releaseBuffers() {
    for (int c = 0; c < 2; ++c) {
        delete[] m_pHistory[c];
        m_pHistory[c] = nullptr;
    }
    for (int c = 0; c < 2; ++c) {
        delete[] m_pTaps[c];
        m_pTaps[c] = nullptr;
    }
}

template <typename T, int B>
bool korcConvolver<T, B>::prepareImpulse(const T* samples, int32_t frames, int32_t channels, float fileRate,
                                         float processingRate, float thresholdDb) {
    KOR_LOG_SCOPE("korcConvolver::prepareImpulse");
    // Emptied first, so that every early return below leaves an object that holds no impulse.
    m_iTapCount = 0;
    m_iWritePos[0] = m_iWritePos[1] = 0;
    releaseBuffers();
    if (!samples || frames < 1 || (channels != 1 && channels != 2)) return false;
    frames = std::min(frames, kMaxFileFrames);
    // A rate of 0 (or NaN) has no conversion: the object stays empty.
    if (!(fileRate > 0.0f) || !(processingRate > 0.0f) || !std::isfinite(fileRate) ||
        !std::isfinite(processingRate)) {
        KOR_LOG(KOR_LOG_ERROR, "Impulse rate %g Hz cannot be converted to %g Hz", static_cast<double>(fileRate),
                static_cast<double>(processingRate));
        return false;
    }

    korcGenfilter<T, B> pre(1, T(44100));
    const T slope = static_cast<T>(0.7f);
    pre.setLowShelf(static_cast<T>(fileRate), T(450), T(0), slope);
    m_postFilter.setLowShelf(static_cast<T>(processingRate), T(450), T(0), slope);

    korAlignedBuffer bufA, bufB;
    if (!bufA.grow<T>(frames) || !bufB.grow<T>(frames)) return false;
    T* A = bufA.data<T>();
    T* Bv = bufB.data<T>();
    if (channels == 1) {
        // A mono file feeds both channels from one filter pass, using only the state of channel 0.
        for (int32_t i = 0; i < frames; ++i) A[i] = Bv[i] = pre.tickBiquad(samples[i], 0);
    } else {
        for (int32_t i = 0; i < frames; ++i) {
            A[i] = pre.tickBiquad(samples[2 * i], 0);
            Bv[i] = pre.tickBiquad(samples[2 * i + 1], 1);
        }
    }

    // Trim against the threshold below the impulse's own peak.
    T peak = T(0);
    // One peak is taken over both channels, so they share a threshold and keep their relative
    // timing after the trim.
    for (int32_t i = 0; i < frames; ++i) peak = std::max({peak, T(std::fabs(A[i])), T(std::fabs(Bv[i]))});
    if (!(peak > T(0)) || !std::isfinite(static_cast<double>(peak))) return false;
    // The decibel value becomes a linear factor of the peak. With a peak of 0.5 and a threshold of
    // -60, exp(-60 / 8.656) is about 0.00098, so t is about 0.00049. For korSilentDb t is 0 and
    // only samples that are exactly zero count as quiet.
    const T t = thresholdDb == korSilentDb
                    ? T(0)
                    : static_cast<T>(static_cast<double>(peak) *
                                     std::exp(static_cast<double>(thresholdDb) / static_cast<double>(8.656f)));
    const auto loud = [&](int32_t i) { return std::fabs(A[i]) > t || std::fabs(Bv[i]) > t; };
    int32_t first = 0;
    while (first < frames && !loud(first)) ++first;
    int32_t last = frames - 1;
    while (last > first && !loud(last)) --last;
    // This covers both no loud sample at all (first has reached frames) and a single one (first
    // equals last).
    if (first >= last) return false;  // no usable impulse

    int32_t L = last - first + 1;
    KOR_LOG(KOR_LOG_VERBOSE, "Triming impulse file to %d samples", static_cast<int>(L));
    // A forward copy is correct for these overlapping ranges because the destination starts before
    // the source.
    if (first > 0) {
        std::copy(A + first, A + first + L, A);
        std::copy(Bv + first, Bv + first + L, Bv);
    }

    if (fileRate != processingRate) {
        const float d = processingRate / fileRate;
        const double wanted = std::trunc(static_cast<double>(L) * static_cast<double>(d));
        // Checked before converting, so an oversized result is never built. For example, 100000
        // samples from 1000 Hz to 48000 Hz would need 4800000 taps, above the limit of 4194304.
        // The negated comparison also refuses NaN.
        if (!(wanted <= static_cast<double>(kMaxTaps))) {
            KOR_LOG(KOR_LOG_ERROR, "Impulse of %d samples at %g Hz is too long at %g Hz", static_cast<int>(L),
                    static_cast<double>(fileRate), static_cast<double>(processingRate));
            return false;
        }
        const int32_t na = convertRate<T, B>(bufA, L, fileRate, processingRate);
        const int32_t nb = convertRate<T, B>(bufB, L, fileRate, processingRate);
        // The shorter count keeps both channels within valid samples. A failed conversion gives 0,
        // which the check below refuses.
        L = std::min(na, nb);
        A = bufA.data<T>();
        Bv = bufB.data<T>();
    }
    if (L < 1) return false;

    // Each channel scaled so that a one-signed impulse sums to 1.
    for (T* v : {A, Bv}) {
        double sum = 0.0, magnitude = 0.0;  // in index order, in double precision
        for (int32_t i = 0; i < L; ++i) {
            sum += static_cast<double>(v[i]);
            magnitude += std::fabs(static_cast<double>(v[i]));
        }
        // Averaging the absolute sum with the sum of magnitudes keeps the divisor away from zero
        // when positive and negative samples cancel. For 0.5, -0.25, 0.25 the sum is 0.5 and the
        // magnitude 1.0, so D is 0.75 and the scale about 1.33.
        const double D = (std::fabs(sum) + magnitude) * 0.5;
        // A zero norm means a silent channel, such as one unused side of a stereo file; it stays
        // silent.
        if (D != 0.0 && !std::isnan(D)) {  // a NaN norm leaves the channel as it is
            const T scale = static_cast<T>(1.0 / D);
            for (int32_t i = 0; i < L; ++i) v[i] *= scale;
        }
    }

    for (int c = 0; c < 2; ++c) {
        m_pTaps[c] = newArray<T>(L);
        m_pHistory[c] = newArray<T>(L);
    }
    // Either all four arrays exist or none is kept.
    if (!m_pTaps[0] || !m_pTaps[1] || !m_pHistory[0] || !m_pHistory[1]) {
        releaseBuffers();
        return false;
    }
    for (int32_t i = 0; i < L; ++i) {
        // Reversal lets convolveSample walk taps and history in the same direction. With L = 3 the
        // taps hold samples 2, 1, 0, and the last tap meets the newest input.
        m_pTaps[0][i] = korFlushTiny(A[L - 1 - i]);
        m_pTaps[1][i] = korFlushTiny(Bv[L - 1 - i]);
    }
    // Set last, once taps and histories are complete, since a nonzero count is what permits
    // convolveSample to run.
    m_iTapCount = L;
    return true;
}

// These match the extern template declarations in the header; another combination of T and B would
// not find its member definitions at link time.
template class korcConvolver<float, 0>;
template class korcConvolver<double, 1>;
