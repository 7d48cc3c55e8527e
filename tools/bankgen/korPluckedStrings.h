// A guitar signal as a pickup and a DI box give it, made from plucked
// strings: strummed chords and single notes of damped string models
// (a noise burst circulating in a delay line with a lossy averaging filter),
// peak at -6 dBFS. The same samples on every run and machine: the burst comes
// from a fixed linear congruential generator and all arithmetic is double.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

inline std::vector<float> korPluckedStrings(double rate, double seconds) {
    const size_t total = static_cast<size_t>(std::llround(rate * seconds));
    std::vector<double> mix(total, 0.0);
    uint32_t seed = 0x2545F491u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
    };
    // One string: onset (s), frequency (Hz), pick strength, decay per period.
    auto pluck = [&](double onset, double hz, double strength, double decay) {
        const size_t start = static_cast<size_t>(onset * rate);
        if (start >= total) return;
        const size_t period = std::max<size_t>(2, static_cast<size_t>(std::lround(rate / hz)));
        std::vector<double> line(period);
        double last = 0;
        for (double& v : line) {
            // A softened burst: the pick is not a click.
            last = 0.6 * last + 0.4 * noise();
            v = strength * last;
        }
        size_t at = 0;
        double previous = line[period - 1];
        for (size_t n = start; n < total; ++n) {
            const double y = line[at];
            mix[n] += y;
            line[at] = decay * 0.5 * (y + previous);
            previous = y;
            at = at + 1 == period ? 0 : at + 1;
        }
    };
    // Open chords, low string first (E, A minor, D, G), strummed down, and
    // a short melody over them.
    const double chords[4][6] = {{82.41, 123.47, 164.81, 207.65, 246.94, 329.63},
                                 {0, 110.0, 164.81, 220.0, 261.63, 329.63},
                                 {0, 0, 146.83, 220.0, 293.66, 369.99},
                                 {98.0, 123.47, 146.83, 196.0, 246.94, 392.0}};
    for (int bar = 0; bar * 0.5 < seconds; ++bar) {
        const double t = bar * 0.5;
        const double* chord = chords[bar % 4];
        for (int s = 0; s < 6; ++s)
            if (chord[s] > 0) pluck(t + 0.012 * s, chord[s], 0.8 - 0.06 * s, 0.996);
        pluck(t + 0.25, chord[5] * 2.0, 0.6, 0.994);
    }
    double peak = 0;
    for (double v : mix) peak = std::max(peak, std::fabs(v));
    const double scale = peak > 0 ? 0.5 / peak : 0.0;
    std::vector<float> out(total);
    for (size_t n = 0; n < total; ++n) out[n] = static_cast<float>(mix[n] * scale);
    return out;
}
