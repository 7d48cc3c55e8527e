// Several controls of a module moved at once, as a host's automation moves
// them in one block, a learned MIDI binding that drives several, or a
// program's controls set from the face: random trials over the catalogue
// (fixed seeds), each a module of the table of moving controls
// (korControlTable.h) with two of its Float controls or all of them, each
// from a start to a target value (its low end, its high end or a value
// between, over the range its face turns it), moved at once at 0.3 s and
// back at 0.9 s, in host blocks of 16 to 512 frames, under a 1 kHz sine at
// -12 dBFS or plucks, in both engines. Beside the moved render the module
// plays twice more with the controls held at each end, and where a control
// that sweeps a resonance or a band past the input moves (korControlSweeps)
// held at points along the way as well, every moved control at the same
// point of its way: the sweep passing the input at its own level is what
// it plays there, as the single-control table judges it. For each move:
//   click: the largest |second difference| of either channel in the 150 ms
//          after it (the frame's longest move lands within them), against
//          the largest in the steady stretches around it and in the same
//          window of the held renders;
//   swell: the loudest sample of those 150 ms against the loudest held
//          render in the same window;
//   left:  the loudest sample 0.3 to 0.5 s after it against the render held
//          at the values it went to, in the same window: nothing a held
//          render does not play (below 80 dB under the louder end counts
//          as nothing).
// A module that rings on for seconds after a move (a spring, an echo:
// korControlSetTails) is judged for its swell and what it leaves against the
// same moves with the controls set at once as well: what the change itself
// rings out is the module's, the move may add nothing to it.
// Each stays at or below 6 dB (levels and curvature below 80 dB under the
// input count as that floor), but for the figures the table's open entries
// name for a module (korControlSetOpens, with the reason). The sanitizers'
// run takes one trial of each shard.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/modules/korControlMeasure.h"

namespace {

using namespace korMove;

constexpr double kLimitDb = 6.0;
constexpr double kMoveAt = 0.3, kBackAt = 0.9, kEnd = 1.45;
constexpr double kSettle = 0.2;   // after the start and each move, before the output counts as steady
// After a move: the longest move of the frame (a gain lowered, the other
// controls, a gain raised, one after another) lands within it.
constexpr double kWindow = 0.15;
constexpr double kLeftFrom = 0.3, kLeftTo = 0.5;
constexpr int32_t kShards = 30, kTrialsPerShard = 10;  // 300 trials
constexpr int32_t kSanitizedTrialsPerShard = 1;

// splitmix64: the same trials on every platform and library.
struct Draw {
    uint64_t s;
    uint64_t next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    size_t below(size_t n) { return static_cast<size_t>(next() % n); }
};

struct Moved {
    int32_t id;
    float from, to;
};
struct Trial {
    int32_t number = 0;
    std::string module;
    bool all = false;  // every Float control of the module, else two
    std::vector<Moved> controls;
    Input input = Input::Sine;
    int32_t block = 64;
    const korControlCase* first = nullptr;  // what the module is set up for (korControlSetUp)
};

const std::map<std::string, std::vector<korControlCase>>& byModule() {
    static const std::map<std::string, std::vector<korControlCase>> m = [] {
        std::map<std::string, std::vector<korControlCase>> out;
        for (const korControlCase& c : korControlTableCases()) out[c.module].push_back(c);
        for (auto it = out.begin(); it != out.end();) it = it->second.size() < 2 ? out.erase(it) : std::next(it);
        return out;
    }();
    return m;
}

// A value of the range: its low end, its high end, or one between.
float pick(Draw& d, const korControlCase& c) {
    const double u = d.unit();
    if (u < 0.25) return c.lo;
    if (u < 0.5) return c.hi;
    return c.lo + static_cast<float>(d.unit()) * (c.hi - c.lo);
}

Trial trial(int32_t number) {
    Draw d{0x5eed0000ull + static_cast<uint64_t>(number) * 7919u};
    const auto& modules = byModule();
    auto it = modules.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(d.below(modules.size())));
    Trial t;
    t.number = number;
    t.module = it->first;
    const std::vector<korControlCase>& cases = it->second;
    t.all = d.unit() < 0.4;
    std::vector<const korControlCase*> chosen;
    if (t.all) {
        for (const korControlCase& c : cases) chosen.push_back(&c);
    } else {
        const size_t a = d.below(cases.size());
        size_t b = d.below(cases.size() - 1);
        if (b >= a) ++b;
        chosen = {&cases[a], &cases[b]};
    }
    for (const korControlCase* c : chosen) {
        const float from = pick(d, *c);
        float to = pick(d, *c);
        for (int k = 0; k < 3 && to == from; ++k) to = pick(d, *c);
        t.controls.push_back({c->id, from, to});
    }
    t.first = chosen.front();
    t.input = d.unit() < 0.5 ? Input::Sine : Input::Pluck;
    constexpr int32_t kBlocks[] = {16, 64, 256, 512};
    t.block = kBlocks[d.below(4)];
    return t;
}

std::string describe(const Trial& t) {
    std::string s = "trial " + std::to_string(t.number) + ": " + t.module + (t.all ? " (all)" : "") + ", " +
                    inputName(t.input) + ", blocks of " + std::to_string(t.block) + ":";
    char one[64];
    for (const Moved& m : t.controls) {
        std::snprintf(one, sizeof one, " %d %g -> %g", m.id, m.from, m.to);
        s += one;
    }
    return s;
}

struct Figures {
    double click = 0.0, swell = 0.0, left = 0.0;
};

template <typename T>
struct Run {
    using E = Engine<T>;

    // The module with the controls at `from` (or `to`), moved to the other
    // end at `at` and back at `back` (a negative time: never).
    static std::vector<double> play(const Trial& t, bool startAtTarget, double at, double back, bool atOnce = false) {
        return play(t, startAtTarget ? 1.0 : 0.0, at, back, atOnce);
    }
    // Held (no move) `along` of the way from the start to the target: every
    // moved control at that point of its way (korControlAlong).
    static std::vector<double> held(const Trial& t, double along) { return play(t, along, -1.0, -1.0); }
    static std::vector<double> play(const Trial& t, double along, double at, double back, bool atOnce = false) {
        const bool startAtTarget = along == 1.0;
        std::vector<Set> sets;
        for (double when : {at, back}) {
            if (when < 0.0) continue;
            const bool toTarget = (when == at) != startAtTarget;
            for (const Moved& m : t.controls) sets.push_back({E::blockAt(when, t.block), m.id, toTarget ? m.to : m.from});
        }
        return E::play(
            t.module,
            [&](Ux_miscCoreAccess& m) {
                korControlSetUp(m, *t.first);
                for (const Moved& c : t.controls)
                    m.setParameterFloat(c.id, startAtTarget ? c.to : along == 0.0 ? c.from : korControlAlong(c.from, c.to, along));
            },
            sets, t.input, kEnd, t.block, atOnce);
    }

    // One move at `at` (from the steady stretch [since, at) to the one
    // [at + kSettle, until)), `from` held at where it came from, `to` where
    // it went; `once` (a module that rings on, else empty) the same moves
    // with the controls set at once.
    static Figures move(const Trial& t, const std::vector<double>& y, const std::vector<double>& from,
                        const std::vector<double>& to, const std::vector<std::vector<double>>& along,
                        const std::vector<double>& once, double at, double since, double until) {
        const bool plucks = t.input == Input::Pluck;
        const double floor = floorOf(t.input);
        const auto in = [&](const std::vector<double>& v, double a, double b) { return largest(v, E::kOver, a, b, plucks); };
        const Window moved = in(y, at, at + kWindow);
        const Window heldFrom = in(from, at, at + kWindow), heldTo = in(to, at, at + kWindow);
        double curve = std::max({floor, heldFrom.curve, heldTo.curve});
        double loudest = std::max({floor, heldFrom.peak, heldTo.peak});
        for (const std::vector<double>& h : along) {
            const Window w = in(h, at, at + kWindow);
            curve = std::max(curve, w.curve);
            loudest = std::max(loudest, w.peak);
        }
        for (const Window& w : windows(y, E::kOver, since, at, plucks, kWindow)) curve = std::max(curve, w.curve);
        for (const Window& w : windows(y, E::kOver, at + kSettle, until, plucks, kWindow)) curve = std::max(curve, w.curve);
        Figures f;
        f.click = dB(moved.curve / curve);
        const Window onceMoved = once.empty() ? Window{} : in(once, at, at + kWindow);
        const Window onceLeft = once.empty() ? Window{} : in(once, at + kLeftFrom, at + kLeftTo);
        f.swell = dB(moved.peak / std::max(loudest, onceMoved.peak));
        // What is left is heard against what played: below 80 dB under the
        // louder end it counts as nothing.
        const double heard = std::max(floor, 1e-4 * std::max(heldFrom.peak, heldTo.peak));
        f.left = dB(in(y, at + kLeftFrom, at + kLeftTo).peak /
                    std::max({heard, in(to, at + kLeftFrom, at + kLeftTo).peak, onceLeft.peak}));
        return f;
    }

    // The worse of the move and the move back.
    static Figures measure(const Trial& t) {
        const std::vector<double> y = play(t, false, kMoveAt, kBackAt);
        const std::vector<double> atStart = play(t, false, -1.0, -1.0);
        const std::vector<double> atTarget = play(t, true, -1.0, -1.0);
        const std::vector<double> once =
            korControlSetRingsOn(t.module) ? play(t, false, kMoveAt, kBackAt, true) : std::vector<double>{};
        if (y.empty() || atStart.empty() || atTarget.empty()) return {1e9, 1e9, 1e9};
        // A sweep moved (korControlSweeps): held along the way as well.
        std::vector<std::vector<double>> along;
        if (std::any_of(t.controls.begin(), t.controls.end(), [&](const Moved& m) { return korControlSweeps(t.module, m.id); }))
            for (int32_t k = 1; k < korControlAlongPoints; ++k) along.push_back(held(t, static_cast<double>(k) / korControlAlongPoints));
        const double moveAt = E::timeOf(E::blockAt(kMoveAt, t.block), t.block);
        const double backAt = E::timeOf(E::blockAt(kBackAt, t.block), t.block);
        const Figures there = move(t, y, atStart, atTarget, along, once, moveAt, kSettle, backAt);
        const Figures back = move(t, y, atTarget, atStart, along, once, backAt, moveAt + kSettle, kEnd);
        return {std::max(there.click, back.click), std::max(there.swell, back.swell), std::max(there.left, back.left)};
    }
};

// The bounds a move is held to: those the module's open entries leave
// (AsOpen); click and swell whatever they say (a move met in play); every
// bound (a move whose open figure is set aside).
enum class Held { AsOpen, ClickAndSwell, Every };
template <typename T>
void check(const Trial& t, Held held = Held::AsOpen) {
    const Figures f = Run<T>::measure(t);
    std::printf("[figures] %s engine, %s click %.1f dB, swell %.1f dB, left %.1f dB\n", Engine<T>::kName,
                describe(t).c_str(), f.click, f.swell, f.left);
    SCOPED_TRACE(std::string(Engine<T>::kName) + " engine, " + describe(t));
    const korControlSetOpen* open = korControlSetOpenFor(t.module);
    EXPECT_LT(std::max({f.click, f.swell, f.left}), 1e6) << "not finite";
    const bool named = held != Held::AsOpen;
    if (named || !open || !open->click) {
        EXPECT_LE(f.click, kLimitDb) << "a click";
    }
    if (named || !open || !open->swell) {
        EXPECT_LE(f.swell, kLimitDb) << "louder than the louder end";
    }
    if (held == Held::Every || !open || !open->left) {
        EXPECT_LE(f.left, kLimitDb) << "left playing what a held render does not play";
    }
}

// Moves met in play: amp_m17's every control at once (the master from 10
// to 0 while the volume goes from 0 to 10), power_02's drive raised from 0
// while its output level comes down to compensate, and its drive alone.
struct Named {
    const char* module;
    Input input;
    std::vector<Moved> controls;
    int32_t block = 64;
};
const std::vector<Named>& named() {
    static const std::vector<Named> k = {
        {"amp_m17", Input::Sine, {{1, 5.0f, 2.0f}, {2, 5.0f, 8.0f}, {3, 5.0f, 3.0f}, {23, 10.0f, 0.0f},
                                  {28, 0.0f, -6.0f}, {106, 5.0f, 8.0f}, {107, 0.0f, 10.0f}}},
        {"power_02", Input::Sine, {{248, 15.5f, -18.1f}, {23, 0.0f, 10.0f}}},
        {"power_02", Input::Pluck, {{248, 15.5f, -18.1f}, {23, 0.0f, 10.0f}}},
        {"power_02", Input::Sine, {{23, 0.0f, 10.0f}}},
    };
    return k;
}

// Each move of `moves` (numbered from `number` down) in both engines, held
// to `held`.
void checkNamed(const std::vector<Named>& moves, int32_t number, Held held) {
    for (size_t n = 0; n < moves.size(); ++n) {
        const Named& c = moves[n];
        Trial t;
        t.number = number - static_cast<int32_t>(n);
        t.module = c.module;
        t.controls = c.controls;
        t.input = c.input;
        t.block = c.block;
        const auto it = byModule().find(c.module);
        ASSERT_NE(it, byModule().end()) << c.module;
        t.first = &it->second.front();
        check<float>(t, held);
        check<double>(t, held);
    }
}

TEST(ControlSets, MovesMetInPlay) { checkNamed(named(), -1, Held::ClickAndSwell); }

// The moves the springs' open entries were measured on (amp_m16's volume
// brought down from 10 with the gain and tone, amp_m18's output level raised
// by 27 dB while its mid and treble go to 0), with the spring's mix held at 0
// at both ends: what is beyond a bound there with the spring up is the spring
// ringing out what it was fed before the move, so with it silent every bound
// holds, left included (the open entries hide no fault of the moves
// themselves).
TEST(ControlSets, SpringsSilentTheirAmpsMeetEveryBound) {
    const std::vector<Named> k = {
        {"amp_m16", Input::Sine,
         {{0, 3.07549f, 0.0f}, {23, 0.0f, 10.0f}, {244, 10.0f, 0.0f}, {245, 0.0f, 10.0f}, {246, 2.7081f, 3.17172f},
          {162, 0.0f, 0.0f}},
         256},
        {"amp_m18", Input::Sine,
         {{1, 6.03869f, 3.45713f}, {2, 10.0f, 0.0f}, {3, 10.0f, 0.0f}, {28, 5.05406f, 32.0f}, {106, 6.65785f, 3.86123f},
          {107, 10.0f, 0.0f}, {162, 0.0f, 0.0f}, {247, 0.0f, 9.44075f}, {261, 0.0f, 2.53049f}},
         64},
    };
    checkNamed(k, -101, Held::Every);
}

class ControlSet : public ::testing::TestWithParam<int32_t> {};

// The sanitizers' run takes the first trials of each shard.
TEST_P(ControlSet, MovesTogetherWithoutAClickOrASwell) {
    const int32_t count = korSanitizedRun() ? kSanitizedTrialsPerShard : kTrialsPerShard;
    for (int32_t k = 0; k < count; ++k) {
        const Trial t = trial(GetParam() * kTrialsPerShard + k);
        check<float>(t);
        check<double>(t);
    }
}

INSTANTIATE_TEST_SUITE_P(Trials, ControlSet, ::testing::Range(0, kShards),
                         [](const ::testing::TestParamInfo<int32_t>& p) { return "shard" + std::to_string(p.param); });

// The trials reach both kinds of set and many modules.
TEST(ControlSets, TheTrialsCoverTheCatalogue) {
    std::map<std::string, int> modules;
    int all = 0;
    for (int32_t n = 0; n < kShards * kTrialsPerShard; ++n) {
        const Trial t = trial(n);
        ++modules[t.module];
        all += t.all;
    }
    EXPECT_GT(modules.size(), byModule().size() / 2);
    EXPECT_GT(all, kShards * kTrialsPerShard / 5);
    EXPECT_GT(kShards * kTrialsPerShard - all, kShards * kTrialsPerShard / 5);
}

}  // namespace
