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

#include "tests/modules/korControlMeasure.h"

namespace {

using namespace korMove;
constexpr int32_t kHostBlock = 64;
constexpr double kLimitDb = 6.0;
// A move may swell for a moment (a wah passing the sine, a power stage
// before its supply sags) but never thump far above both ends and the input.
constexpr double kSwellLimitDb = 12.0;

// The timeline, in seconds of the host clock.
constexpr double kUpAt = 0.301, kDownAt = 0.601, kDragAt = 0.901, kDragSeconds = 1.0, kEnd = 2.5;
constexpr double kSettle = 0.1;  // after a move (and the start fade) before the output counts as steady
constexpr int32_t kDragSteps = 60;
constexpr double kWindow = 0.05;      // after a move, and each steady window

using Case = korControlCase;

struct Figures {
    double up = 0, down = 0, drag = 0;
    double swell = 0;  // the loudest moment of any move over the louder steady end and the input, dB
};

template <typename T>
struct Run {
    using E = Engine<T>;
    static constexpr int32_t kOver = E::kOver;

    // The output of both channels (channel 1 a copy of 0 in a mono module).
    static std::vector<double> play(const Case& c, Input in) {
        std::vector<Set> moves = {{E::blockAt(kUpAt, kHostBlock), c.id, c.hi},
                                  {E::blockAt(kDownAt, kHostBlock), c.id, c.lo}};
        for (int32_t k = 1; k <= kDragSteps; ++k)
            moves.push_back({E::blockAt(kDragAt + (k - 1) * kDragSeconds / kDragSteps, kHostBlock), c.id,
                             c.lo + (c.hi - c.lo) * static_cast<float>(k) / kDragSteps});
        return E::play(
            c.module,
            [&](Ux_miscCoreAccess& m) {
                korControlSetUp(m, c);
                m.setParameterFloat(c.id, c.lo);
            },
            moves, in, kEnd, kHostBlock);
    }

    static std::vector<Window> windows(const std::vector<double>& y, double from, double to, bool plucks) {
        return korMove::windows(y, kOver, from, to, plucks, kWindow);
    }

    // A click changes the shape of the wave: each window's curvature is
    // taken against its own level, so that a level that moves or swells for
    // a moment (a supply that has not sagged yet, a compressor that has not
    // clamped down yet, a note that rings out) counts nothing, and against
    // no less than the level of the steady windows, so that what is left of
    // a sound fading to silence is heard against the sound. Levels below
    // the floor (80 dB under the input) count as the floor.
    static Figures measure(const Case& c, Input in) {
        const std::vector<double> y = play(c, in);
        if (y.empty()) return {1e9, 1e9, 1e9};
        const bool plucks = in == Input::Pluck;
        const double floor = floorOf(in);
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
        const double input = inputPeak(in);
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
