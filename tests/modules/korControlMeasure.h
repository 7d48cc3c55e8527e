// What the tables of moving controls play and how they measure it: the
// inputs (a 1 kHz sine at -12 or -40 dBFS, plucked chords), a module run as
// the chain runner runs it (start fades, processBlock, the output adjust)
// while controls are set at block boundaries, and the windows a move is
// judged in: the largest |second difference| of either channel (a click
// bends the wave) and the largest |sample| (a swell), on the host's clock.
// The 64-bit engine runs its modules at four times the host rate: its
// output is read on every 4th sample.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/korTestBuffers.h"
#include "tests/modules/korControlTable.h"

namespace korMove {

constexpr double kHostRate = 48000.0;
constexpr double kPi = 3.14159265358979323846;
constexpr double kInputSeconds = 2.6;  // the longest timeline of the tables, with room for a last block
constexpr double kPluckEvery = 0.5;    // a note starts every half second
constexpr double kPluckAttack = 0.04;  // left out of every window

enum class Input { Sine, Pluck, QuietSine };
inline const char* inputName(Input in) {
    return in == Input::Sine ? "sine -12 dBFS" : in == Input::Pluck ? "plucks" : "sine -40 dBFS";
}
// Levels below this (80 dB under the input) count as this.
inline double floorOf(Input in) { return 1e-4 * (in == Input::QuietSine ? 0.01 : in == Input::Sine ? 0.25 : 0.1); }

// The input at `rate`, kInputSeconds long.
inline const std::vector<double>& inputSignal(Input in, double rate) {
    static std::map<std::pair<int, int>, std::vector<double>> made;
    auto& s = made[{static_cast<int>(in), static_cast<int>(rate)}];
    if (!s.empty()) return s;
    const int64_t n = static_cast<int64_t>(std::ceil(kInputSeconds * rate));
    s.assign(static_cast<size_t>(n), 0.0);
    if (in != Input::Pluck) {
        const double a = std::pow(10.0, (in == Input::Sine ? -12.0 : -40.0) / 20.0);
        for (int64_t i = 0; i < n; ++i) s[static_cast<size_t>(i)] = a * std::sin(2.0 * kPi * 1000.0 * i / rate);
        return s;
    }
    // A plucked A2 and E3 together every kPluckEvery: harmonics falling as
    // 1/k, all dying away alike (so that a note's shape stays as it rings),
    // each chord damped within 5 ms when the next starts. Every chord is the
    // same: made once (each harmonic turning by a rotation, in double
    // precision), then laid at each start.
    const int64_t every = static_cast<int64_t>(std::llround(kPluckEvery * rate));
    const int64_t damp = static_cast<int64_t>(std::llround(0.005 * rate));
    std::vector<double> chord(static_cast<size_t>(every + damp), 0.0);
    for (double f0 : {110.0, 164.81})
        for (int32_t k = 1; k * f0 < 8000.0; ++k) {
            const double w = 2.0 * kPi * k * f0 / rate, cw = std::cos(w), sw = std::sin(w);
            double re = 1.0, im = 0.0;  // e^{i w n}
            for (size_t i = 0; i < chord.size(); ++i) {
                chord[i] += im / k;
                const double r = re * cw - im * sw;
                im = re * sw + im * cw;
                re = r;
            }
        }
    const double fall = std::exp(-1.5 / rate);
    double e = 0.08;
    for (size_t i = 0; i < chord.size(); ++i) {
        double g = e;
        if (static_cast<int64_t>(i) >= every) g *= 1.0 - static_cast<double>(static_cast<int64_t>(i) - every) / damp;
        chord[i] *= g;
        e *= fall;
    }
    for (int64_t start = 0; start < n; start += every)
        for (int64_t i = start; i < std::min(n, start + every + damp); ++i)
            s[static_cast<size_t>(i)] += chord[static_cast<size_t>(i - start)];
    return s;
}

inline double inputPeak(Input in) {
    double p = 0.0;
    for (double v : inputSignal(in, kHostRate)) p = std::max(p, std::fabs(v));
    return p;
}

// A control set at the start of a host block.
struct Set {
    int64_t block;
    int32_t id;
    float value;
};

template <typename T>
struct Engine {
    static constexpr int B = std::is_same_v<T, double> ? 1 : 0;
    static constexpr int32_t kOver = B == 1 ? 4 : 1;  // engine samples per host sample
    static constexpr double kRate = kHostRate * kOver;
    static constexpr const char* kName = B == 1 ? "double" : "float";

    // `module` (seed 7, defaults, then `setUp`, which sets the controls the
    // module is prepared with) run for `seconds` in host blocks of
    // `hostBlock` frames, the sets in `sets` (sorted by block) made before
    // their blocks; both output channels interleaved (channel 1 a copy of
    // 0 in a mono module). Empty when the module cannot be made. `atOnce`:
    // the module runs through process alone, where a change applies at once
    // (no move).
    static std::vector<double> play(const std::string& module, const std::function<void(Ux_miscCoreAccess&)>& setUp,
                                    const std::vector<Set>& sets, Input in, double seconds, int32_t hostBlock,
                                    bool atOnce = false) {
        korTestEngine engine(static_cast<float>(kHostRate), B == 1);
        auto m = korCreateRegisteredModule<T>(module.c_str(), &engine);
        if (!m) return {};
        if (auto* f = dynamic_cast<korModuleFrameInfo*>(m.get())) f->frameSetSeed(7);
        m->resetPreset();
        m->resetChannelMode();
        if (setUp) setUp(*m);
        const int32_t mode = m->getChannelMode() == KOR_CHANNEL_MODE_STEREO ? 2 : 1;
        m->prepare();
        const int32_t block = hostBlock * kOver;
        const std::vector<double>& x = inputSignal(in, kRate);
        const int64_t blocks = static_cast<int64_t>(std::ceil(seconds * kHostRate / hostBlock));
        korTestBuffers<T> buf(block);
        std::vector<double> out(2 * static_cast<size_t>(blocks * block));
        size_t next = 0;
        for (int64_t b = 0; b < blocks; ++b) {
            while (next < sets.size() && sets[next].block == b) {
                m->setParameterFloat(sets[next].id, sets[next].value);
                ++next;
            }
            for (int32_t i = 0; i < block; ++i)
                buf.at(0, i) = buf.at(1, i) = static_cast<T>(x[static_cast<size_t>(b * block + i)]);
            m->applyStartFade(buf.get(), block, mode, true);
            if (atOnce)
                m->process(buf.get(), block, mode);
            else
                m->processBlock(buf.get(), block, mode);
            m->applyOutputGain(buf.get(), block, mode);
            m->applyStartFade(buf.get(), block, mode, false);
            for (int32_t i = 0; i < block; ++i) {
                out[2 * static_cast<size_t>(b * block + i)] = static_cast<double>(buf.at(0, i));
                out[2 * static_cast<size_t>(b * block + i) + 1] = static_cast<double>(buf.at(mode == 2 ? 1 : 0, i));
            }
        }
        return out;
    }

    // The host block at which `seconds` of the host clock have passed.
    static int64_t blockAt(double seconds, int32_t hostBlock) {
        return static_cast<int64_t>(std::ceil(seconds * kHostRate / hostBlock));
    }
    // The time that block starts at.
    static double timeOf(int64_t block, int32_t hostBlock) { return static_cast<double>(block * hostBlock) / kHostRate; }
};

// Over [from, to) seconds on the host's clock (every `over`-th sample of y,
// note attacks left out with plucks): the largest |second difference| of
// either channel, and the largest |sample|.
struct Window {
    double curve = 0.0, peak = 0.0;
};
inline Window largest(const std::vector<double>& y, int32_t over, double from, double to, bool plucks) {
    const int64_t a = std::max<int64_t>(2, static_cast<int64_t>(std::llround(from * kHostRate)));
    const int64_t e = std::min<int64_t>(static_cast<int64_t>(y.size() / 2 / static_cast<size_t>(over)),
                                        static_cast<int64_t>(std::llround(to * kHostRate)));
    Window w;
    for (int64_t n = a; n < e; ++n) {
        if (plucks) {
            const double t = static_cast<double>(n) / kHostRate;
            const double age = t - std::floor(t / kPluckEvery) * kPluckEvery;
            if (age < kPluckAttack) continue;
        }
        for (int32_t ch = 0; ch < 2; ++ch) {
            const auto at = [&](int64_t k) { return y[2 * static_cast<size_t>(k * over) + static_cast<size_t>(ch)]; };
            w.curve = std::max(w.curve, std::fabs(at(n) - 2.0 * at(n - 1) + at(n - 2)));
            w.peak = std::max(w.peak, std::fabs(at(n)));
        }
    }
    return w;
}
// The windows of `width` seconds over [from, to).
inline std::vector<Window> windows(const std::vector<double>& y, int32_t over, double from, double to, bool plucks,
                                   double width) {
    std::vector<Window> w;
    for (double t = from; t < to - 1e-9; t += width) w.push_back(largest(y, over, t, std::min(to, t + width), plucks));
    return w;
}

inline double dB(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-30)); }

// A move as the player hears it, in dB. The click: the largest |second
// difference| in the window after the move (`moved`) against the largest
// of the steady stretches on either side (`steadyCurve`) and of the same
// window rendered with the controls held at each end of the move (`held`):
// 0 dB, the move bends the wave no more than either end does there; a gain
// stepped at once on a 1 kHz sine gives about +35 dB. Curvature is never
// taken against the window's own level, so a click followed by a louder
// passage counts in full. The swell: the loudest sample of the window
// against the louder of the held renders. A reference under `floor`'s
// curvature or level (80 dB under the input's) counts as the floor.
struct Figure {
    double click = 0.0, swell = 0.0;
};
inline Figure judge(const Window& moved, const std::vector<Window>& held, double steadyCurve, const Window& floor) {
    double curve = std::max(steadyCurve, floor.curve), peak = floor.peak;
    for (const Window& h : held) {
        curve = std::max(curve, h.curve);
        peak = std::max(peak, h.peak);
    }
    return {dB(moved.curve / curve), dB(moved.peak / peak)};
}
// The floor of an input: its own curvature and level, 80 dB down.
inline Window floorWindow(Input in) {
    const std::vector<double>& x = inputSignal(in, kHostRate);
    Window w;
    for (size_t n = 2; n < x.size(); ++n) {
        w.curve = std::max(w.curve, std::fabs(x[n] - 2.0 * x[n - 1] + x[n - 2]));
        w.peak = std::max(w.peak, std::fabs(x[n]));
    }
    return {1e-4 * w.curve, 1e-4 * w.peak};
}

}  // namespace korMove
