// Every continuous control of every catalogue module as a player and a DAW
// lane move it: each Float control (the table of moving controls,
// korControlTable.h, over the range its face turns it) starts at its low
// end, steps to its high end at 0.301 s, back to its low end at 0.601 s, then
// is dragged up in 60 steps over a second, while the module runs as the
// chain runner runs it (start fades, processBlock, the output adjust, blocks
// of 64 host frames) in both engines. The click figure of a move is the
// largest |second difference| of the output in the 50 ms after it (the
// whole drag and 50 ms after it) against the largest in the steady stretches
// on either side, in dB (0 dB: the move adds nothing; a gain stepped at once
// on a 1 kHz sine gives about +35 dB), each 50 ms window's curvature taken
// against its level (see measure). The 64-bit engine runs its modules at
// four times the host rate: its second difference is taken on every 4th
// sample. Inputs: a 1 kHz sine at -12 dBFS, plucked strings (the moves fall
// mid-note; each note's own attack, the 40 ms after it starts, is left out
// of every window), and for the modules with valve stages the sine at
// -40 dBFS as well (a softly played chord, where the amps stay clean). Each
// move must stay at or below 6 dB, and swell no more than 12 dB above both
// ends and the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/kit/korTestBuffers.h"
#include "tests/modules/korControlTable.h"

namespace {

constexpr double kHostRate = 48000.0;
constexpr int32_t kHostBlock = 64;
constexpr double kPi = 3.14159265358979323846;
constexpr double kLimitDb = 6.0;
// A move may swell for a moment (a wah passing the sine, a power stage
// before its supply sags) but never thump far above both ends and the input.
constexpr double kSwellLimitDb = 12.0;

// The timeline, in seconds of the host clock.
constexpr double kUpAt = 0.301, kDownAt = 0.601, kDragAt = 0.901, kDragSeconds = 1.0, kEnd = 2.5;
constexpr double kSettle = 0.1;  // after a move (and the start fade) before the output counts as steady
constexpr int32_t kDragSteps = 60;
constexpr double kWindow = 0.05;      // after a move, and each steady window
constexpr double kPluckEvery = 0.5;   // a note starts every half second
constexpr double kPluckAttack = 0.04; // left out of every window

using Case = korControlCase;

enum class Input { Sine, Pluck, QuietSine };
const char* inputName(Input in) {
    return in == Input::Sine ? "sine -12 dBFS" : in == Input::Pluck ? "plucks" : "sine -40 dBFS";
}

// The input at `rate`, kEnd seconds long.
const std::vector<double>& inputSignal(Input in, double rate) {
    static std::map<std::pair<int, int>, std::vector<double>> made;
    auto& s = made[{static_cast<int>(in), static_cast<int>(rate)}];
    if (!s.empty()) return s;
    const int64_t n = static_cast<int64_t>(std::ceil(kEnd * rate)) + 4 * kHostBlock;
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

struct Figures {
    double up = 0, down = 0, drag = 0;
    double swell = 0;  // the loudest moment of any move over the louder steady end and the input, dB
};

template <typename T>
struct Run {
    static constexpr int B = std::is_same_v<T, double> ? 1 : 0;
    static constexpr int32_t kOver = B == 1 ? 4 : 1;  // engine samples per host sample
    static constexpr double kRate = kHostRate * kOver;
    static constexpr int32_t kBlock = kHostBlock * kOver;

    // The output of both channels (channel 1 a copy of 0 in a mono module).
    static std::vector<double> play(const Case& c, Input in, int32_t* modeOut) {
        korTestEngine engine(static_cast<float>(kHostRate), B == 1);
        auto m = korCreateRegisteredModule<T>(c.module.c_str(), &engine);
        if (!m) return {};
        if (auto* f = dynamic_cast<korModuleFrameInfo*>(m.get())) f->frameSetSeed(7);
        m->resetPreset();
        korControlSetUp(*m, c);
        m->resetChannelMode();
        const int32_t mode = m->getChannelMode() == KOR_CHANNEL_MODE_STEREO ? 2 : 1;
        *modeOut = mode;
        m->setParameterFloat(c.id, c.lo);
        m->prepare();
        const std::vector<double>& x = inputSignal(in, kRate);
        const int64_t blocks = static_cast<int64_t>(std::ceil(kEnd * kHostRate / kHostBlock));
        const auto blockOf = [](double seconds) {
            return static_cast<int64_t>(std::ceil(seconds * kHostRate / kHostBlock));
        };
        std::vector<std::pair<int64_t, float>> moves = {{blockOf(kUpAt), c.hi}, {blockOf(kDownAt), c.lo}};
        for (int32_t k = 1; k <= kDragSteps; ++k)
            moves.push_back({blockOf(kDragAt + (k - 1) * kDragSeconds / kDragSteps),
                             c.lo + (c.hi - c.lo) * static_cast<float>(k) / kDragSteps});
        korTestBuffers<T> buf(kBlock);
        std::vector<double> out(2 * static_cast<size_t>(blocks * kBlock));
        size_t next = 0;
        for (int64_t b = 0; b < blocks; ++b) {
            while (next < moves.size() && moves[next].first == b) m->setParameterFloat(c.id, moves[next++].second);
            for (int32_t i = 0; i < kBlock; ++i) buf.at(0, i) = buf.at(1, i) = static_cast<T>(x[b * kBlock + i]);
            m->applyStartFade(buf.get(), kBlock, mode, true);
            m->processBlock(buf.get(), kBlock, mode);
            m->applyOutputGain(buf.get(), kBlock, mode);
            m->applyStartFade(buf.get(), kBlock, mode, false);
            for (int32_t i = 0; i < kBlock; ++i) {
                out[2 * static_cast<size_t>(b * kBlock + i)] = static_cast<double>(buf.at(0, i));
                out[2 * static_cast<size_t>(b * kBlock + i) + 1] = static_cast<double>(buf.at(mode == 2 ? 1 : 0, i));
            }
        }
        return out;
    }

    // Over [from, to) seconds on the host's clock (every kOver-th sample,
    // note attacks left out): the largest |second difference| of either
    // channel, and the largest |sample|.
    static void largest(const std::vector<double>& y, double from, double to, bool plucks, double* curve,
                        double* peak) {
        const int64_t a = std::max<int64_t>(2, static_cast<int64_t>(std::llround(from * kHostRate)));
        const int64_t e = std::min<int64_t>(static_cast<int64_t>(y.size() / 2 / kOver),
                                            static_cast<int64_t>(std::llround(to * kHostRate)));
        *curve = *peak = 0.0;
        for (int64_t n = a; n < e; ++n) {
            if (plucks) {
                const double t = static_cast<double>(n) / kHostRate;
                const double age = t - std::floor(t / kPluckEvery) * kPluckEvery;
                if (age < kPluckAttack) continue;
            }
            for (int32_t ch = 0; ch < 2; ++ch) {
                const auto at = [&](int64_t k) { return y[2 * static_cast<size_t>(k * kOver) + ch]; };
                *curve = std::max(*curve, std::fabs(at(n) - 2.0 * at(n - 1) + at(n - 2)));
                *peak = std::max(*peak, std::fabs(at(n)));
            }
        }
    }

    // The windows of kWindow over [from, to): in each the largest |second
    // difference| and the largest |sample|.
    struct Window {
        double curve, peak;
    };
    static std::vector<Window> windows(const std::vector<double>& y, double from, double to, bool plucks) {
        std::vector<Window> w;
        for (double t = from; t < to - 1e-9; t += kWindow) {
            Window v{};
            largest(y, t, std::min(to, t + kWindow), plucks, &v.curve, &v.peak);
            w.push_back(v);
        }
        return w;
    }

    // A click changes the shape of the wave: each window's curvature is
    // taken against its own level, so that a level that moves or swells for
    // a moment (a supply that has not sagged yet, a compressor that has not
    // clamped down yet, a note that rings out) counts nothing, and against
    // no less than the level of the steady windows, so that what is left of
    // a sound fading to silence is heard against the sound. Levels below
    // the floor (80 dB under the input) count as the floor.
    static Figures measure(const Case& c, Input in) {
        int32_t mode = 1;
        const std::vector<double> y = play(c, in, &mode);
        if (y.empty()) return {1e9, 1e9, 1e9};
        const bool plucks = in == Input::Pluck;
        const double floor = 1e-4 * (in == Input::QuietSine ? 0.01 : in == Input::Sine ? 0.25 : 0.1);
        // The steady stretches: low end, high end, low end, high end.
        const double lastMove = kDragAt + kDragSeconds * (kDragSteps - 1) / kDragSteps;
        const std::vector<Window> steady[4] = {
            windows(y, kSettle, kUpAt, plucks), windows(y, kUpAt + kSettle, kDownAt, plucks),
            windows(y, kDownAt + kSettle, kDragAt, plucks), windows(y, lastMove + kSettle, kEnd, plucks)};
        const auto figure = [&](double from, double to, int side) {
            double level = floor, ref = 0.0;
            for (int s : {side, side + 1})
                for (const Window& w : steady[s]) {
                    level = std::max(level, w.peak);
                    ref = std::max(ref, w.curve / std::max(w.peak, floor));
                }
            double moved = 0.0;
            for (const Window& w : windows(y, from, to, plucks)) moved = std::max(moved, w.curve / std::max(w.peak, level));
            return 20.0 * std::log10(std::max(moved, 1e-30) / std::max(ref, 1e-30));
        };
        // A thump is a swing far above either end and above the input, of
        // little curvature: the loudest moment of a move against the louder
        // of the steady ends and the input (a band swept past the sine
        // passes it at its level).
        double input = 0.0;
        for (double v : inputSignal(in, kRate)) input = std::max(input, std::fabs(v));
        const auto swell = [&](double from, double to, int side) {
            double level = std::max(floor, input), loudest = 0.0;
            for (int s : {side, side + 1})
                for (const Window& w : steady[s]) level = std::max(level, w.peak);
            for (const Window& w : windows(y, from, to, plucks)) loudest = std::max(loudest, w.peak);
            return 20.0 * std::log10(std::max(loudest, 1e-30) / level);
        };
        Figures f;
        f.up = figure(kUpAt, kUpAt + kWindow, 0);
        f.down = figure(kDownAt, kDownAt + kWindow, 1);
        f.drag = figure(kDragAt, kDragAt + kDragSeconds + kWindow, 2);
        f.swell = std::max({swell(kUpAt, kUpAt + kWindow, 0), swell(kDownAt, kDownAt + kWindow, 1),
                            swell(kDragAt, kDragAt + kDragSeconds + kWindow, 2)});
        return f;
    }
};

class ControlStep : public ::testing::TestWithParam<Case> {};

template <typename T>
void checkEngine(const Case& c) {
    const char* engine = std::is_same_v<T, double> ? "double" : "float";
    // The sanitizers' run moves every control on the sine alone, ten times
    // slower; the plucks and the quiet sine are the optimised run's.
    std::vector<Input> inputs = {Input::Sine};
    if (!korSanitizedRun()) {
        inputs.push_back(Input::Pluck);
        if (c.valve) inputs.push_back(Input::QuietSine);
    }
    for (Input in : inputs) {
        const Figures f = Run<T>::measure(c, in);
        std::printf("[figures] %s %d %s %s: step up %.1f dB, down %.1f dB, drag %.1f dB, swell %.1f dB\n",
                    c.module.c_str(), c.id, engine, inputName(in), f.up, f.down, f.drag, f.swell);
        SCOPED_TRACE(std::string(engine) + " engine, " + inputName(in));
        EXPECT_LE(f.up, kLimitDb) << "stepped to the high end";
        EXPECT_LE(f.down, kLimitDb) << "stepped back to the low end";
        EXPECT_LE(f.drag, kLimitDb) << "dragged in " << kDragSteps << " steps";
        EXPECT_LE(f.swell, kSwellLimitDb) << "a move thumps above both ends";
    }
}

TEST_P(ControlStep, MovesWithoutAClick) {
    const Case& c = GetParam();
    checkEngine<float>(c);
    checkEngine<double>(c);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, ControlStep, ::testing::ValuesIn(korControlTableCases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return korControlCaseName(p.param); });

// The table covers the catalogue: every module with a frame, hundreds of
// controls, each with a range to move over, and the controls left out are
// few and named.
TEST(ControlSteps, TheTableCoversTheCatalogue) {
    const std::vector<Case> cases = korControlTableCases();
    EXPECT_GT(cases.size(), 480u);
    for (const Case& c : cases) EXPECT_LT(c.lo, c.hi) << korControlCaseName(c) << ": no range to move it over";
    EXPECT_LE(korControlExclusions().size(), 10u);
}

}  // namespace
