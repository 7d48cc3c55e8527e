// Every continuous control of every catalogue module as a player and a DAW
// lane move it: each Float control (the table of moving controls,
// korControlTable.h, over the range its face turns it) starts at its low
// end, steps to its high end at 0.301 s, back to its low end at 0.601 s, then
// is dragged up in 60 steps over a second, while the module runs as the
// chain runner runs it (start fades, processBlock, the output adjust, blocks
// of 64 host frames) in both engines. The step up is taken again in single
// frames, one frame later (between the frame's steps of a move); the output
// is the same at every block size (the block-size table), and a step at
// blocks of 4096 lands on a boundary of 64 frames as the main run's.
// Each move is judged (korMove::judge) against the steady stretches on
// either side and against the same window rendered with the control held
// at each end of the move, where it stands after the module was prepared
// (a module may not play what it was given before it was prepared): the
// click figure is the largest |second difference| of the output in the
// 50 ms after the move (the whole drag and 50 ms after it) against the
// largest of those, in dB, and the swell the loudest sample of the window
// against the louder held render. The 64-bit engine runs its modules at
// four times the host rate: its second difference is taken on every 4th
// sample. Inputs: a 1 kHz sine at -12 dBFS, plucked strings (the moves fall
// mid-note; each note's own attack, the 40 ms after it starts, is left out
// of every window), and for the modules with valve stages the sine at
// -40 dBFS as well (a softly played chord, where the amps stay clean). Each
// move must stay at or below 6 dB and swell no more than 6 dB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "tests/modules/korControlMeasure.h"

namespace {

using namespace korMove;
constexpr double kLimitDb = 6.0;
constexpr double kSwellLimitDb = 6.0;

// The timeline, in seconds of the host clock.
constexpr double kUpAt = 0.301, kDownAt = 0.601, kDragAt = 0.901, kDragSeconds = 1.0;
constexpr double kSettle = 0.1;  // after a move (and the start fade) before the output counts as steady
constexpr int32_t kDragSteps = 60;
constexpr double kWindow = 0.05;  // after a move
constexpr double kEnd = kDragAt + kDragSeconds + kWindow + 0.01;
constexpr int32_t kHostBlock = 64;

using Case = korControlCase;

// The sweeps (korControlSweeps) held at the points along the way from lo to
// hi.
std::vector<float> alongTheWay(const Case& c) {
    std::vector<float> v;
    if (!korControlSweeps(c.module, c.id)) return v;
    for (int32_t k = 1; k < korControlAlongPoints; ++k)
        v.push_back(korControlAlong(c.lo, c.hi, static_cast<double>(k) / korControlAlongPoints));
    return v;
}

struct Figures {
    double up = 0, down = 0, drag = 0;
    double swell = 0;  // the loudest moment of any move over the louder held end, dB
};

template <typename T>
struct Run {
    using E = Engine<T>;
    static constexpr int32_t kOver = E::kOver;

    // Where the control stands once the module is prepared after it was set
    // to v (asked once a control and value: a prepare can take a while).
    static float standing(const Case& c, float v) {
        static std::map<std::tuple<std::string, int32_t, float>, float> known;
        const auto key = std::make_tuple(c.module, c.id, v);
        if (auto it = known.find(key); it != known.end()) return it->second;
        return known[key] = standingNow(c, v);
    }
    static float standingNow(const Case& c, float v) {
        korTestEngine engine(static_cast<float>(kHostRate), E::B == 1);
        auto m = korCreateRegisteredModule<T>(c.module.c_str(), &engine);
        if (!m) return v;
        m->resetPreset();
        korControlSetUp(*m, c);
        m->setParameterFloat(c.id, v);
        m->prepare();
        float now = v;
        return m->getParameterFloat(c.id, &now) ? now : v;
    }

    // The control set to `from` before the module is prepared, then the
    // sets of `moves` (the host block each lands in); `held`: set once more
    // before the first block where the prepare put it elsewhere.
    static std::vector<double> play(const Case& c, Input in, float from, const std::vector<std::pair<double, float>>& moves,
                                    double seconds, int32_t block, bool held) {
        std::vector<Set> sets;
        if (held && standing(c, from) != from) sets.push_back({0, c.id, from});
        for (const auto& [at, v] : moves) sets.push_back({E::blockAt(at, block), c.id, v});
        return E::play(
            c.module,
            [&](Ux_miscCoreAccess& m) {
                korControlSetUp(m, c);
                m.setParameterFloat(c.id, from);
            },
            sets, in, seconds, block);
    }
    static double landing(double at, int32_t block) {
        return E::timeOf(E::blockAt(at, block), block);
    }

    // The moves of the timeline: the two steps, then the drag.
    static std::vector<std::pair<double, float>> timeline(const Case& c) {
        std::vector<std::pair<double, float>> moves = {{kUpAt, c.hi}, {kDownAt, c.lo}};
        for (int32_t k = 1; k <= kDragSteps; ++k)
            moves.push_back({kDragAt + (k - 1) * kDragSeconds / kDragSteps,
                             c.lo + (c.hi - c.lo) * static_cast<float>(k) / kDragSteps});
        return moves;
    }

    static Figures measure(const Case& c, Input in) {
        const bool plucks = in == Input::Pluck;
        const std::vector<std::pair<double, float>> moves = timeline(c);
        const std::vector<double> y = play(c, in, c.lo, moves, kEnd, kHostBlock, false);
        if (y.empty()) return {1e9, 1e9, 1e9, 1e9};
        // The ends held: where the first move starts (the low end as the
        // prepare left it), the high end and the low end.
        const float start = standing(c, c.lo);
        std::map<float, std::vector<double>> held;
        for (float v : {start, c.hi, c.lo})
            if (!held.count(v)) held[v] = play(c, in, v, {}, kEnd, kHostBlock, true);
        const std::vector<float> along = alongTheWay(c);
        for (float v : along)
            if (!held.count(v)) held[v] = play(c, in, v, {}, kEnd, kHostBlock, true);
        const auto stretch = [&](const std::vector<double>& z, double from, double to) {
            return largest(z, kOver, from, to, plucks);
        };
        // The steady stretches: low end, high end, low end.
        const double steady[3] = {stretch(y, kSettle, landing(kUpAt, kHostBlock)).curve,
                                  stretch(y, landing(kUpAt, kHostBlock) + kSettle, landing(kDownAt, kHostBlock)).curve,
                                  stretch(y, landing(kDownAt, kHostBlock) + kSettle, landing(kDragAt, kHostBlock)).curve};
        const Window floor = floorWindow(in);
        const auto move = [&](const std::vector<double>& z, double from, double to, float a, float b, double steadyCurve) {
            std::vector<Window> ends = {stretch(held[a], from, to), stretch(held[b], from, to)};
            for (float v : along) ends.push_back(stretch(held[v], from, to));
            return judge(stretch(z, from, to), ends, steadyCurve, floor);
        };
        Figures f;
        const auto worst = [&](double& at, const Figure& g) {
            at = std::max(at, g.click);
            f.swell = std::max(f.swell, g.swell);
        };
        f.up = f.down = f.drag = f.swell = -1e9;
        const double up = landing(kUpAt, kHostBlock), down = landing(kDownAt, kHostBlock);
        worst(f.up, move(y, up, up + kWindow, start, c.hi, std::max(steady[0], steady[1])));
        worst(f.down, move(y, down, down + kWindow, c.hi, c.lo, std::max(steady[1], steady[2])));
        // The step up in single frames, one frame after the main run's.
        const double upOdd = up + 1.0 / kHostRate;
        const std::vector<double> z = play(c, in, c.lo, {{up + 0.5 / kHostRate, c.hi}}, upOdd + kWindow + 0.01, 1, false);
        worst(f.up, move(z, upOdd, upOdd + kWindow, start, c.hi, std::max(steady[0], steady[1])));
        const double drag = landing(kDragAt, kHostBlock), dragEnd = landing(moves.back().first, kHostBlock) + kWindow;
        worst(f.drag, move(y, drag, dragEnd, c.lo, c.hi, std::max(steady[1], steady[2])));
        return f;
    }

    // The sanitizers' run: the moves' paths, and a finite output.
    static bool finite(const Case& c) {
        const std::vector<double> y = play(c, Input::Sine, c.lo, timeline(c), kEnd, kHostBlock, false);
        return !y.empty() && std::all_of(y.begin(), y.end(), [](double v) { return std::isfinite(v); });
    }
};

class ControlStep : public ::testing::TestWithParam<Case> {};

template <typename T>
void checkEngine(const Case& c) {
    const char* engine = std::is_same_v<T, double> ? "double" : "float";
    // The sanitizers' run moves every control through its paths on the sine
    // alone, ten times slower; the figures are the optimised run's.
    if (korSanitizedRun()) {
        EXPECT_TRUE(Run<T>::finite(c)) << engine << " engine";
        return;
    }
    std::vector<Input> inputs = {Input::Sine, Input::Pluck};
    if (c.valve) inputs.push_back(Input::QuietSine);
    for (Input in : inputs) {
        const Figures f = Run<T>::measure(c, in);
        std::printf("[figures] %s %d %s %s: step up %.1f dB, down %.1f dB, drag %.1f dB, swell %.1f dB\n",
                    c.module.c_str(), c.id, engine, inputName(in), f.up, f.down, f.drag, f.swell);
        SCOPED_TRACE(std::string(engine) + " engine, " + inputName(in));
        EXPECT_LE(f.up, kLimitDb) << "stepped to the high end";
        EXPECT_LE(f.down, kLimitDb) << "stepped back to the low end";
        EXPECT_LE(f.drag, kLimitDb) << "dragged in " << kDragSteps << " steps";
        EXPECT_LE(f.swell, kSwellLimitDb) << "a move swells above both ends held";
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
    // The sweeps are rows of the table.
    for (const korControlSweep& w : korControlSweeps())
        EXPECT_TRUE(std::any_of(cases.begin(), cases.end(), [&](const Case& c) { return c.module == w.module && c.id == w.id; }))
            << w.module << " " << w.id;
}

}  // namespace
