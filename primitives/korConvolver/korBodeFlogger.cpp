/*
 * Measures the frequency response between two points of a signal path. Each call of log records
 * one sample under an id, and id -1 first replaces the sample with a sine sweep. A recorder that
 * has captureLength samples publishes them as its result and pauses; the generator's recorder then
 * also restarts the sweep at a new level. getResponse transforms two published results and
 * compares them bin by bin.
 */
#include "primitives/korConvolver/korBodeFlogger.h"

#include <cmath>
#include <cstring>

#include "primitives/korConvolver/FFTReal.h"

namespace {
constexpr double kSweepStart = 6.283 / 44100.0;
constexpr double kHalfPi = 1.570796251296997;
constexpr double kPi = 3.141592502593994;
constexpr double kWrap = 2.984512877464294;
constexpr double kNoLevel = -3.4028234663852886e38;

// atan(im / re) loses the quadrant, so (1, 1) and (-1, -1) both give about 0.785: the phase is
// known only up to half turns.
double binPhase(double re, double im) {
    if (re != 0.0 && !std::isnan(re)) return std::atan(im / re);
    return im < 0.0 ? -kHalfPi : kHalfPi;
}
}  // namespace

template <typename T, int B>
korBodeFlogger<T, B>::korBodeFlogger()
    : sweepStep(kSweepStart), sweepGrowth(std::pow(22050.0, 1.0 / 32768.0)) {}

template <typename T, int B>
korBodeFlogger<T, B>::~korBodeFlogger() {
    captureLength = 0;
    recorders.clear();
    notes.clear();
}

template <typename T, int B>
void korBodeFlogger<T, B>::restartSweep() {
    const int32_t n = captureLength;
    double overall = 0.0;
    // Index 0, the first recorder created, is left out of the level.
    for (size_t r = 1; r < recorders.size(); ++r) {
        const double* c = recorders[r]->capture.template data<double>();
        double peak = 0.0, sum = 0.0;
        for (int32_t i = 0; i < n; ++i) {
            if (c[i] > peak) peak = c[i];
            sum += c[i];
        }
        const double spread = peak - sum / n;
        if (spread >= overall) overall = spread;
    }
    const double level = (overall == 0.0 || std::isnan(overall)) ? 1.0 : 0.01 / overall;
    // The level falls at once but rises half way per sweep: from 1.0, a spread of 0.5 gives 0.02
    // immediately; silence afterwards asks for 1.0 and gets 0.51.
    if (sweepAmplitude > level) sweepAmplitude = level;
    else sweepAmplitude = (level + sweepAmplitude) * 0.5;
    sweepPhase = 0.0;
    sweepStep = kSweepStart;
    // The step grows 22050-fold over n samples, from about 1 Hz to half the sample rate at 44100
    // Hz.
    sweepGrowth = std::pow(22050.0, 1.0 / n);
}

template <typename T, int B>
void korBodeFlogger<T, B>::log(double& sample, bool enabled, int32_t id, const char* name) {
    if (!enabled || captureLength <= 0) return;
    const int32_t n = captureLength;
    korBodeRecorder* rec = nullptr;
    for (auto& r : recorders)
        if (r->id == id) {
            rec = r.get();
            break;
        }
    if (!rec) {
        auto fresh = std::make_unique<korBodeRecorder>();
        // If storage fails, no recorder is added and sample stays as it came; the next call tries
        // again.
        if (!fresh->capture.template grow<double>(n) || !fresh->result.template grow<double>(n)) return;
        fresh->id = id;
        fresh->name = name ? name : "";
        rec = fresh.get();
        recorders.push_back(std::move(fresh));
    }
    if (id == -1) {
        if (rec->position < 0) {
            sample = 0.0;
        } else {
            sample = std::sin(sweepPhase) * sweepAmplitude;
            sweepPhase += sweepStep;
            sweepStep *= sweepGrowth;
        }
    }
    if (rec->position >= 0) rec->capture.template data<double>()[rec->position] = sample;
    rec->position += 1;
    if (rec->position == n) {
        std::memcpy(rec->result.template data<double>(), rec->capture.template data<double>(), sizeof(double) * n);
        // The next 8192 calls store nothing, and the generator outputs zeros, before a new capture
        // starts at 0.
        rec->position = -8192;
        if (id == -1) restartSweep();
    }
}

template <typename T, int B>
korBodeResponse korBodeFlogger<T, B>::getResponse(int32_t index, int32_t ref) const {
    korBodeResponse out;
    const int32_t count = recorderCount();
    if (index < 0 || index >= count || ref < 0 || ref >= count || captureLength < 4) return out;
    const int32_t n = captureLength, half = n / 2;
    out.gainDb.reset(new double[half]);
    out.phase.reset(new double[half]);
    std::vector<double> x(recorders[index]->result.template data<double>(),
                          recorders[index]->result.template data<double>() + n);
    std::vector<double> r(recorders[ref]->result.template data<double>(),
                          recorders[ref]->result.template data<double>() + n);
    std::vector<double> X(n), R(n);
    FFTReal<double> fft(n);
    fft.forwardTransform(X.data(), x.data());
    fft.forwardTransform(R.data(), r.data());
    // Bin 0 has no imaginary part: element half + 0 holds the real part of bin half, so it must
    // not be read as one.
    for (int32_t k = 0; k < half; ++k) {
        // The transform's bins carry a positive exponent: negate the
        // imaginary parts for the usual e^(-i...) convention.
        const double reX = X[k], imX = k == 0 ? 0.0 : -X[half + k];
        const double reR = R[k], imR = k == 0 ? 0.0 : -R[half + k];
        const double mX = std::sqrt(reX * reX + imX * imX) * 10000.0;
        double mR = std::sqrt(reR * reR + imR * imR) * 10000.0;
        if (mR == 0.0) mR = 9.999999747378752e-05;
        const double ratio = mX / mR;
        // A zero ratio gets a finite floor instead of minus infinity. The combined factor 8.656
        // makes a ratio of 10 about 19.93.
        out.gainDb[k] = (ratio > 0.0 || std::isnan(ratio)) ? std::log(ratio) * 4.328 * 2.0 : kNoLevel;
        // Because binPhase repeats every half turn, the unwrapping below steps by kPi, not by a
        // full turn: prev = 0 and d = 3.0 gives about -0.14.
        double d = binPhase(reX, imX) - binPhase(reR, imR);
        const double prev = k > 0 ? out.phase[k - 1] : 0.0;
        if (!std::isfinite(d)) {
            d = prev;  // a broken probe signal: hold the previous bin
        } else {
            while (d - prev > kWrap) d -= kPi;
            while (d - prev < -kWrap) d += kPi;
        }
        out.phase[k] = d;
    }
    return out;
}

template class korBodeFlogger<double, 1>;
