// Response measurement for DSP and module tests.
//
// A system under test is a mono callable that processes samples in place and
// keeps its state between calls (korMonoSystem). korModuleSystem wraps a
// module (either precision) through its plain-array entry point.
//
//   korResponseMeter meter(48000.0);
//   auto sys = korModuleSystem(module);            // prepared module, mono
//   std::vector<double> ir = meter.impulseResponse(sys, 4096);
//   korTone t = meter.tone(sys, 1000.0);           // steady-state gain/phase
//   double thd = meter.thd(sys, 1000.0, 0.5);      // ratio, 0.01 = 1 %
//
// Levels in dB here are measurement dB: 20 * log10 (not the system's own
// 8.656 * ln law of korDbToGain, which differs by 0.35 %).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class Ux_miscCoreAccess;

using korMonoSystem = std::function<void(double* samples, int32_t frames)>;

// Runs the module's processDoubleBuffers on blocks. With channelCount 2 the
// signal goes to both channels and `channel` is the one measured.
korMonoSystem korModuleSystem(Ux_miscCoreAccess& module, int32_t channelCount = 1, int32_t channel = 0);

struct korTone {
    double gain = 0;    // output amplitude / input amplitude
    double gainDb = 0;  // 20 log10(gain)
    double phase = 0;   // radians, output relative to input, in (-pi, pi]
};

// Amplitude (as gain against `reference`) and phase of the component at hz
// of x[from .. from+count), least squares against sin/cos of sample index n.
korTone korMeasureComponent(const std::vector<double>& x, double hz, double sampleRate, size_t from, size_t count,
                            double reference = 1.0);

double korRms(const std::vector<double>& x, size_t from = 0, size_t count = static_cast<size_t>(-1));
double korPeak(const std::vector<double>& x, size_t from = 0, size_t count = static_cast<size_t>(-1));
// 20 log10(linear); -400 for 0 or less.
double korLevelDb(double linear);
double korRmsDb(const std::vector<double>& x, size_t from = 0, size_t count = static_cast<size_t>(-1));

class korResponseMeter {
public:
    explicit korResponseMeter(double sampleRate, int32_t blockSize = 256);

    double sampleRate() const { return dSampleRate; }

    // Feeds the signal through the system block by block; returns the output.
    std::vector<double> run(const korMonoSystem& system, std::vector<double> signal) const;
    // Output for a unit (or `amplitude`) impulse, `length` samples long.
    std::vector<double> impulseResponse(const korMonoSystem& system, int32_t length, double amplitude = 1.0) const;
    // Steady-state gain and phase at hz: a sine of `amplitude` runs for
    // settleSeconds, then the output is measured over measureSeconds.
    korTone tone(const korMonoSystem& system, double hz, double amplitude = 0.5, double settleSeconds = 0.1,
                 double measureSeconds = 0.1) const;
    // tone() at each frequency, each on the system's running state.
    std::vector<korTone> sweep(const korMonoSystem& system, const std::vector<double>& frequencies,
                               double amplitude = 0.5) const;
    // Response at hz from an impulse response (its DFT at that frequency).
    static korTone fromImpulse(const std::vector<double>& impulse, double hz, double sampleRate);
    // Total harmonic distortion: RMS of harmonics 2..harmonics over the
    // fundamental, for a sine of hz at `amplitude`. Harmonics above the
    // Nyquist frequency are left out.
    double thd(const korMonoSystem& system, double hz, double amplitude, int32_t harmonics = 10,
               double settleSeconds = 0.1, double measureSeconds = 0.2) const;

private:
    double dSampleRate;
    int32_t iBlockSize;
};
