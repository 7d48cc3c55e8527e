/*
 * Feeds generated signals through an in-place system and turns its output into gain, phase, level
 * or distortion figures. run() cuts a signal into blocks; tone() and thd() skip the settling part
 * of the output and fit a sine to the rest. Nothing here resets the system, so each measurement
 * starts from the state the previous one left.
 */
#include "korResponseMeter.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "korTestBuffers.h"
#include "primitives/korAudioPlugin/core/Ux_miscCoreAccess.h"

namespace {

// A sine of hz: settleSeconds to settle, then measureSeconds to measure, cut
// to whole periods where possible for the cleanest fit.
std::vector<double> settledSine(double sampleRate, double hz, double amplitude, double settleSeconds,
                                double measureSeconds, size_t* settle, size_t* measure) {
    *settle = static_cast<size_t>(settleSeconds * sampleRate);
    *measure = static_cast<size_t>(measureSeconds * sampleRate);
    const double period = sampleRate / hz;
    // Over whole periods sine and cosine are nearly orthogonal and harmonics hardly leak into the
    // fit. At 48000 Hz, 55 Hz and 0.1 s, 4800 samples hold 5.5 periods, so 5 * 872.73 gives 4363.
    if (period >= 1.0 && *measure > period) *measure = static_cast<size_t>(std::floor(*measure / period) * period);
    return korMakeSine(static_cast<int32_t>(*settle + *measure), hz, sampleRate, amplitude);
}

}  // namespace

// The callable keeps a pointer, so the module must outlive it. Any channelCount but 2 means mono,
// and a channel out of range falls back to 0.
korMonoSystem korModuleSystem(Ux_miscCoreAccess& module, int32_t channelCount, int32_t channel) {
    Ux_miscCoreAccess* m = &module;
    if (channelCount != 2) channelCount = 1;
    if (channel < 0 || channel >= channelCount) channel = 0;
    // Scratch for the channel that is not measured. It is shared by all copies of the callable and
    // keeps its capacity between blocks.
    auto other = std::make_shared<std::vector<double>>();
    return [m, channelCount, channel, other](double* samples, int32_t frames) {
        if (channelCount == 1) {
            double* chans[1] = {samples};
            m->processDoubleBuffers(chans, frames, 1);
            return;
        }
        // The copy must come before processing, which overwrites samples in place.
        other->assign(samples, samples + frames);
        double* chans[2];
        chans[channel] = samples;
        chans[1 - channel] = other->data();
        m->processDoubleBuffers(chans, frames, 2);
    };
}

// Sample indexes count from the start of x, not from `from`, so the phase refers to sample 0
// whatever the settling time.
korTone korMeasureComponent(const std::vector<double>& x, double hz, double sampleRate, size_t from, size_t count,
                            double reference) {
    korTone t;
    if (from >= x.size()) return t;
    // Bounds the count by what is left after from, so from + count cannot overflow.
    count = std::min(count, x.size() - from);
    const double w = 2.0 * M_PI * hz / sampleRate;
    // Least squares fit of a*sin + b*cos.
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t i = from; i < from + count; ++i) {
        const double s = std::sin(w * static_cast<double>(i));
        const double c = std::cos(w * static_cast<double>(i));
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += x[i] * s;
        xc += x[i] * c;
    }
    // Determinant of the 2x2 normal equations. It is 0 at hz 0, where every sine term vanishes,
    // and the default korTone is returned.
    const double det = ss * cc - sc * sc;
    if (std::fabs(det) < 1e-30) return t;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    const double amp = std::sqrt(a * a + b * b);
    t.gain = reference != 0 ? amp / reference : amp;
    t.gainDb = korLevelDb(t.gain);
    // A * sin(wn + p) equals A cos p * sin(wn) + A sin p * cos(wn), hence atan2(b, a). With a = 0
    // and b = 0.5 the phase is pi/2.
    t.phase = std::atan2(b, a);
    return t;
}

// Turns the default count of size_t(-1) into "up to the end" and a start past the end into an
// empty range.
static void clampRange(const std::vector<double>& x, size_t& from, size_t& count) {
    if (from > x.size()) from = x.size();
    count = std::min(count, x.size() - from);
}

double korRms(const std::vector<double>& x, size_t from, size_t count) {
    clampRange(x, from, count);
    if (count == 0) return 0.0;
    double sum = 0;
    for (size_t i = from; i < from + count; ++i) sum += x[i] * x[i];
    return std::sqrt(sum / static_cast<double>(count));
}

double korPeak(const std::vector<double>& x, size_t from, size_t count) {
    clampRange(x, from, count);
    double p = 0;
    for (size_t i = from; i < from + count; ++i) p = std::max(p, std::fabs(x[i]));
    return p;
}

double korLevelDb(double linear) { return linear > 0 ? 20.0 * std::log10(linear) : -400.0; }

double korRmsDb(const std::vector<double>& x, size_t from, size_t count) { return korLevelDb(korRms(x, from, count)); }

korResponseMeter::korResponseMeter(double sampleRate, int32_t blockSize)
    : dSampleRate(sampleRate), iBlockSize(blockSize > 0 ? blockSize : 256) {}

// signal is taken by value and overwritten block by block. With 1000 samples and blocks of 256 the
// system gets 256, 256, 256 and 232 frames.
std::vector<double> korResponseMeter::run(const korMonoSystem& system, std::vector<double> signal) const {
    const size_t n = signal.size();
    for (size_t pos = 0; pos < n; pos += static_cast<size_t>(iBlockSize)) {
        const int32_t frames = static_cast<int32_t>(std::min(n - pos, static_cast<size_t>(iBlockSize)));
        system(signal.data() + pos, frames);
    }
    return signal;
}

std::vector<double> korResponseMeter::impulseResponse(const korMonoSystem& system, int32_t length,
                                                      double amplitude) const {
    std::vector<double> out = run(system, korMakeImpulse(std::max(length, 0), amplitude));
    // Scales back to a unit impulse, so a small amplitude can be used on a level-dependent system.
    if (amplitude != 0)
        for (double& v : out) v /= amplitude;
    return out;
}

korTone korResponseMeter::tone(const korMonoSystem& system, double hz, double amplitude, double settleSeconds,
                               double measureSeconds) const {
    size_t settle = 0, measure = 0;
    const std::vector<double> out =
        run(system, settledSine(dSampleRate, hz, amplitude, settleSeconds, measureSeconds, &settle, &measure));
    // The sine starts at sample 0 with phase 0 and amplitude is the reference, so the fit is
    // directly output relative to input.
    return korMeasureComponent(out, hz, dSampleRate, settle, measure, amplitude);
}

std::vector<korTone> korResponseMeter::sweep(const korMonoSystem& system, const std::vector<double>& frequencies,
                                             double amplitude) const {
    std::vector<korTone> r;
    r.reserve(frequencies.size());
    // Uses tone()'s default times, so the tail of the previous frequency has 0.1 s to fade before
    // measuring.
    for (double f : frequencies) r.push_back(tone(system, f, amplitude));
    return r;
}

korTone korResponseMeter::fromImpulse(const std::vector<double>& impulse, double hz, double sampleRate) {
    const double w = 2.0 * M_PI * hz / sampleRate;
    double re = 0, im = 0;
    for (size_t n = 0; n < impulse.size(); ++n) {
        re += impulse[n] * std::cos(w * static_cast<double>(n));
        // The minus sign makes a delay a negative phase, as in tone(): for {0, 1} at a quarter of
        // the sample rate, re is 0, im is -1 and the phase is -pi/2.
        im -= impulse[n] * std::sin(w * static_cast<double>(n));
    }
    korTone t;
    t.gain = std::sqrt(re * re + im * im);
    t.gainDb = korLevelDb(t.gain);
    t.phase = std::atan2(im, re);
    return t;
}

double korResponseMeter::thd(const korMonoSystem& system, double hz, double amplitude, int32_t harmonics,
                             double settleSeconds, double measureSeconds) const {
    size_t settle = 0, measure = 0;
    const std::vector<double> out =
        run(system, settledSine(dSampleRate, hz, amplitude, settleSeconds, measureSeconds, &settle, &measure));
    // No reference is passed here or for the harmonics, since the input amplitude cancels in the
    // ratio.
    const double fundamental = korMeasureComponent(out, hz, dSampleRate, settle, measure).gain;
    if (fundamental <= 0) return 0.0;
    double sum = 0;
    for (int32_t h = 2; h <= harmonics; ++h) {
        // At 48000 Hz a 5000 Hz tone counts harmonics 2 to 4; the fifth, 25000 Hz, ends the loop.
        if (h * hz >= dSampleRate / 2) break;
        const double a = korMeasureComponent(out, h * hz, dSampleRate, settle, measure).gain;
        sum += a * a;
    }
    // Harmonics of 0.03 and 0.04 over a fundamental of 0.5 give 0.05 / 0.5 = 0.1.
    return std::sqrt(sum) / fundamental;
}
