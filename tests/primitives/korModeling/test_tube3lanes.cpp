// Two single-precision two-table stages in series stepped in the lanes of one
// vector step (korcTube3Lanes::pairPiece) against the same stages stepped one
// after the other by their own piece steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "primitives/korModeling/korcTube3Lanes.h"
#include "primitives/korModeling/korcTube3Trio.h"
#include "tests/kit/korTube3State.h"

namespace {

using Stage = korcTube3<float, 0>;

enum Voice { kRecord, kShelf, kInputLowPass, kOutputLowPass, kFlatDisagreeing, kZeroTable, kNoCathodeCapacitor, kPlusZeroTable };

std::unique_ptr<Stage> makeStage(int valve, Voice voice) {
    auto st = std::make_unique<Stage>();
    st->seedRandom(5);
    korcTubeSettings s;
    st->defaultSettings(valve, &s);
    // Without its capacitor the cathode section has no terms: its output and
    // the tracked bias stay 0.
    if (voice == kNoCathodeCapacitor) s.unbypassedCathode = KOR_TRUE;
    st->setup(48000.0f, &s);
    switch (voice) {
        case kRecord:
        case kNoCathodeCapacitor: break;
        case kShelf:
            st->cathodeShelfFilter.setLowShelf(48000.0f, 320.0f, -2.0f, 0.5f);
            st->millerFilter.setLowPass(48000.0f, 9000.0f, 0.5f);
            break;
        case kInputLowPass: st->characterFilterA.setLowPass(48000.0f, 2500.0f, 0.7f); break;
        case kOutputLowPass: st->characterFilterB.setLowPass(48000.0f, 4000.0f, 0.7f); break;
        case kFlatDisagreeing:
            // Flat, but its history does not agree yet: it steps until it does.
            st->characterFilterA.x1[0] = st->characterFilterA.x1[1] = 0.25f;
            break;
        case kZeroTable:
            // Table 0 all -0 entries past the lower end: blends of exactly 0.
            for (int i = 0; i < 4096; ++i) st->transferTables.table[0][i] = -0.0f;
            st->transferTables.scale(0, 1.0f);
            st->transferTables.slopeLow = st->transferTables.slopeHigh = 0.0f;
            break;
        case kPlusZeroTable:
            // Table 0 all +0 entries past the lower end: blends of +0 below
            // the clip limit, which table 1's terms leave as they are.
            for (int i = 0; i < 4096; ++i) st->transferTables.table[0][i] = 0.0f;
            st->transferTables.scale(0, 1.0f);
            st->transferTables.slopeLow = st->transferTables.slopeHigh = 0.0f;
            break;
    }
    return st;
}

}  // namespace

// The lanes give both stages' outputs and state bit for bit as the stages'
// own piece steps do, on both channels and at every piece length: triode and
// pentode stages quiet, driven and into cutoff; with a real shelf and Miller
// section, with a real input or output section in one stage only (its lane
// sums while the other passes); with a flat section whose history disagrees
// (the stages then step one after the other); with blends of exactly 0; with
// a stage in either lane, or both, whose cathode has no capacitor (its
// cathode and tracking sections give 0); and through inputs the steps hold (NaN, beyond 1e6, subnormal, -0). The first
// piece after set-up latches the start levels.
TEST(Tube3Lanes, TwoStagesInLanesGiveWhatTheStagesGiveOneAfterTheOther) {
    struct Case {
        int valveA, valveB;
        Voice voiceA, voiceB;
        double amplitude;
        int channel;
        bool odd = false;
    };
    const Case cases[] = {
        {1, 1, kRecord, kRecord, 0.01, 0},
        {1, 1, kRecord, kRecord, 2.0, 1},
        {1, 1, kRecord, kRecord, 60.0, 0},
        {1, 15, kRecord, kRecord, 5.0, 1},
        {15, 1, kRecord, kRecord, 40.0, 0},
        {1, 1, kShelf, kShelf, 2.0, 0},
        {1, 1, kInputLowPass, kRecord, 2.0, 1},
        {1, 1, kRecord, kOutputLowPass, 2.0, 0},
        {15, 1, kOutputLowPass, kInputLowPass, 5.0, 1},
        {1, 1, kFlatDisagreeing, kRecord, 2.0, 0},
        {1, 1, kRecord, kZeroTable, 3.0, 0},
        {1, 1, kRecord, kRecord, 2.0, 0, true},
        {1, 1, kShelf, kInputLowPass, 60.0, 1, true},
        {1, 1, kRecord, kNoCathodeCapacitor, 2.0, 0},
        {1, 1, kNoCathodeCapacitor, kRecord, 60.0, 1},
        {1, 1, kNoCathodeCapacitor, kNoCathodeCapacitor, 5.0, 0, true},
        {15, 1, kNoCathodeCapacitor, kShelf, 40.0, 1, true},
    };
    const int32_t lengths[] = {1, 2, 64, 17, 3, 37, 64, 5};
    for (const Case& c : cases) {
        SCOPED_TRACE("valves " + std::to_string(c.valveA) + "/" + std::to_string(c.valveB) + " voices " +
                     std::to_string(c.voiceA) + "/" + std::to_string(c.voiceB) + " amplitude " +
                     std::to_string(c.amplitude) + " channel " + std::to_string(c.channel) +
                     (c.odd ? " with odd inputs" : ""));
        std::vector<float> input(1200);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = static_cast<float>(c.amplitude * (std::sin(0.0627 * double(i)) + 0.3 * std::sin(0.311 * double(i))));
        if (c.odd) {
            input[70] = std::numeric_limits<float>::quiet_NaN();
            input[71] = 3e7f;
            input[72] = -2e6f;
            input[73] = 1e-40f;
            input[74] = -0.0f;
            input[200] = -std::numeric_limits<float>::infinity();
        }
        auto a1 = makeStage(c.valveA, c.voiceA), b1 = makeStage(c.valveB, c.voiceB);
        auto a2 = makeStage(c.valveA, c.voiceA), b2 = makeStage(c.valveB, c.voiceB);
        std::vector<float> lanes = input, apart = input;
        for (size_t i = 0, j = 0; i < input.size(); ++j) {
            const int32_t n = std::min<int32_t>(lengths[j % std::size(lengths)], static_cast<int32_t>(input.size() - i));
            korcTube3Lanes::pairPiece(*a1, *b1, lanes.data() + i, n, c.channel);
            a2->tickPiece(apart.data() + i, n, 1.0f, c.channel);
            b2->tickPiece(apart.data() + i, n, 1.0f, c.channel);
            i += static_cast<size_t>(n);
        }
        size_t differ = 0, first = input.size();
        for (size_t i = 0; i < input.size(); ++i) {
            if (!korcTubeCommon::sameBits(lanes[i], apart[i])) {
                ++differ;
                if (first == input.size()) first = i;
            }
        }
        EXPECT_EQ(differ, 0u) << "first at sample " << first << ": " << lanes[first < input.size() ? first : 0]
                              << " in lanes, " << apart[first < input.size() ? first : 0] << " apart";
        EXPECT_TRUE(korSameTube3State(*a1, *a2, c.channel, false, "stage A"));
        EXPECT_TRUE(korSameTube3State(*b1, *b2, c.channel, false, "stage B"));
    }
}

// body(form) with the three-stage lanes in each form this processor has
// (form: one vector), the form in use restored after.
template <typename Body>
void forEachTrioForm(Body&& body) {
    const bool oneVector = korcTube3Trio::oneVector;
    for (bool form : {false, true}) {
        if (form && !oneVector) continue;
        korcTube3Trio::oneVector = form;
        body(form);
    }
    korcTube3Trio::oneVector = oneVector;
}

// Two stages of valve type `valve` played as `voice`, their start levels
// latched by a quiet piece on channel ch.
void makeLatchedPair(int valve, Voice voice, int ch, std::unique_ptr<Stage>& a, std::unique_ptr<Stage>& b) {
    a = makeStage(valve, voice);
    b = makeStage(valve, voice);
    for (Stage* st : {a.get(), b.get()}) {
        std::vector<float> quiet(64, 0.0f);
        st->tickPiece(quiet.data(), 64, 1.0f, ch);
    }
}

// Two stages in the lanes of one step over runs that lie apart (as a
// preamp's valve steps a run beside the next valve's run before it), in the
// baseline body and the one built for AVX2, against the stages' own piece
// steps: a stage at rest (input 0, so that a section's sum is its history's
// term alone) whose cathode shelf, residue, cathode, coupling or top section
// holds -0, a subnormal or a value whose term is one has it flushed
// to +0 as its own step flushes it, in either lane, while the other stage
// plays.
TEST(Tube3Lanes, TwoStagesApartFlushEachSectionAsTheStagesDo) {
    const struct {
        const char* name;
        Stage::Filter Stage::*section;
    } sections[] = {{"cathode shelf", &Stage::cathodeShelfFilter}, {"residue", &Stage::dynamicBiasFilter},
                    {"cathode", &Stage::cathodeFilter},             {"coupling", &Stage::couplingFilter},
                    {"top", &Stage::topFilter}};
    // A history just above the least normal gives a subnormal sum.
    const float histories[] = {1e-40f, -1e-39f, -0.0f, 2e-38f};
    for (bool wide : {false, true}) {
        if (wide && !korcHaveAvx2()) continue;
        for (const auto& sec : sections) {
            for (int lane = 0; lane < 2; ++lane) {
                for (float h : histories) {
                    char history[32];
                    std::snprintf(history, sizeof history, "%g", static_cast<double>(h));
                    SCOPED_TRACE(std::string(wide ? "AVX2 body, " : "baseline body, ") + sec.name + ", lane " +
                                 std::to_string(lane) + ", history " + history);
                    const int ch = 1;
                    std::unique_ptr<Stage> lanes[2], alone[2];
                    for (int j = 0; j < 2; ++j) makeLatchedPair(1, kShelf, ch, lanes[j], alone[j]);
                    (lanes[lane].get()->*sec.section).y1[ch] = h;
                    (alone[lane].get()->*sec.section).y1[ch] = h;
                    constexpr int32_t n = 40;
                    std::vector<float> v[2];
                    for (int j = 0; j < 2; ++j) {
                        v[j].assign(n, 0.0f);
                        if (j != lane)
                            for (int32_t i = 0; i < n; ++i) v[j][i] = 0.5f * std::sin(0.3f * float(i + 1) + float(j));
                    }
                    std::vector<float> w[2] = {v[0], v[1]};
                    if (wide)
                        korcTube3Lanes::pairApartAvx2(*lanes[0], v[0].data(), n, *lanes[1], v[1].data(), n, ch);
                    else
                        korcTube3Lanes::pairApart(*lanes[0], v[0].data(), n, *lanes[1], v[1].data(), n, ch);
                    for (int j = 0; j < 2; ++j) {
                        SCOPED_TRACE("stage " + std::to_string(j));
                        alone[j]->tickPiece(w[j].data(), n, 1.0f, ch);
                        int32_t differ = 0, first = -1;
                        for (int32_t i = 0; i < n; ++i)
                            if (!korcTubeCommon::sameBits(v[j][i], w[j][i]) && differ++ == 0) first = i;
                        EXPECT_EQ(differ, 0) << "first at sample " << first;
                        EXPECT_TRUE(korSameTube3State(*lanes[j], *alone[j], ch, false, "state"));
                    }
                }
            }
        }
    }
}

// in[j] through the three stages of `trio` in the lanes of one step and
// through the stages of `alone` each on its own piece step, channel ch:
// the same outputs and state bit for bit.
void expectTrioPlaysAsAlone(std::unique_ptr<Stage> (&trio)[3], std::unique_ptr<Stage> (&alone)[3],
                            const std::vector<float> (&in)[3], int ch) {
    const int32_t n = static_cast<int32_t>(in[0].size());
    std::vector<float> v[3] = {in[0], in[1], in[2]}, w[3] = {in[0], in[1], in[2]};
    Stage* const s[3] = {trio[0].get(), trio[1].get(), trio[2].get()};
    float* const runs[3] = {v[0].data(), v[1].data(), v[2].data()};
    bool pass[3][4];
    ASSERT_TRUE(korcTube3Trio::fits(s, ch, pass));
    korcTube3Trio::apart(s, runs, n, ch, pass, [](int32_t) {});
    for (int j = 0; j < 3; ++j) alone[j]->tickPiece(w[j].data(), n, 1.0f, ch);
    for (int j = 0; j < 3; ++j) {
        SCOPED_TRACE("stage " + std::to_string(j));
        int32_t differ = 0, first = -1;
        for (int32_t i = 0; i < n; ++i)
            if (!korcTubeCommon::sameBits(v[j][i], w[j][i]) && differ++ == 0) first = i;
        EXPECT_EQ(differ, 0) << "first at sample " << first << ": " << v[j][first < 0 ? 0 : first] << " in lanes, "
                             << w[j][first < 0 ? 0 : first] << " alone";
        EXPECT_TRUE(korSameTube3State(*trio[j], *alone[j], ch, false, "state"));
    }
}

// Three stages in the lanes of one step (korcTube3Trio::apart), in either
// form, against the stages' own piece steps: a stage at rest (input 0, so
// that a section's sum is its history's term alone) whose cathode shelf
// holds -0 or a subnormal has it flushed to +0 in its lane as its own step
// flushes it, whichever lane it takes, while the other two play.
TEST(Tube3Lanes, ThreeStagesInLanesFlushEachLaneAsTheStagesDo) {
    const float histories[] = {1e-40f, -1e-39f, -0.0f};
    forEachTrioForm([&](bool form) {
        for (int lane = 0; lane < 3; ++lane) {
            for (float h : histories) {
                char history[32];
                std::snprintf(history, sizeof history, "%g", static_cast<double>(h));
                SCOPED_TRACE(std::string(form ? "one vector" : "two vectors") + ", lane " + std::to_string(lane) +
                             ", history " + history);
                const int ch = 1;
                std::unique_ptr<Stage> trio[3], alone[3];
                for (int j = 0; j < 3; ++j) makeLatchedPair(j == 1 ? 15 : 1, kRecord, ch, trio[j], alone[j]);
                trio[lane]->cathodeShelfFilter.y1[ch] = h;
                alone[lane]->cathodeShelfFilter.y1[ch] = h;
                constexpr int32_t n = 24;
                std::vector<float> v[3];
                // The other stages play, so that their lanes take no flush.
                for (int j = 0; j < 3; ++j) {
                    v[j].assign(n, 0.0f);
                    if (j != lane)
                        for (int32_t i = 0; i < n; ++i) v[j][i] = 0.5f * std::sin(0.3f * float(i + 1) + float(j));
                }
                expectTrioPlaysAsAlone(trio, alone, v, ch);
            }
        }
    });
}

// Three stages in the lanes of one step, in either form, against the
// stages' own piece steps, where a lane's table 0 gives blends of exactly 0:
// a table of -0 entries (the blend then takes table 1's terms, which may
// give it either sign) or of +0 entries (the blend stays +0), in each lane
// in turn, the other two stages on their own tables, driven hard enough to
// pass the clip limit now and then.
TEST(Tube3Lanes, ThreeStagesInLanesTakeBlendsOfZeroAsTheStagesDo) {
    forEachTrioForm([&](bool form) {
        for (int lane = 0; lane < 3; ++lane) {
            for (Voice zero : {kZeroTable, kPlusZeroTable}) {
                SCOPED_TRACE(std::string(form ? "one vector" : "two vectors") + ", lane " + std::to_string(lane) +
                             (zero == kZeroTable ? ", table of -0" : ", table of +0"));
                const int ch = 0;
                std::unique_ptr<Stage> trio[3], alone[3];
                for (int j = 0; j < 3; ++j)
                    makeLatchedPair(j == 1 ? 15 : 1, j == lane ? zero : kRecord, ch, trio[j], alone[j]);
                constexpr int32_t n = 400;
                std::vector<float> v[3];
                for (int j = 0; j < 3; ++j) {
                    v[j].resize(n);
                    for (int32_t i = 0; i < n; ++i)
                        v[j][i] = 4.0f * std::sin(0.0627f * float(i) + float(j)) + 0.5f * std::sin(0.311f * float(i));
                }
                expectTrioPlaysAsAlone(trio, alone, v, ch);
            }
        }
    });
}

// Three stages in the lanes of one step, in either form, against the
// stages' own piece steps, a lane at a time played so quietly that its
// blend lies within the rest level's 2^-40 now and then (the step then
// takes the deviation as 0) and beyond it in between, the other two stages
// playing: the lane takes the same turns as its stage's own step.
TEST(Tube3Lanes, ThreeStagesInLanesTakeDeviationsNearRestAsTheStagesDo) {
    const float levels[] = {1e-7f, 1e-9f, 1e-11f};
    forEachTrioForm([&](bool form) {
        for (int lane = 0; lane < 3; ++lane) {
            for (float level : levels) {
                char quiet[32];
                std::snprintf(quiet, sizeof quiet, "%g", static_cast<double>(level));
                SCOPED_TRACE(std::string(form ? "one vector" : "two vectors") + ", lane " + std::to_string(lane) +
                             ", level " + quiet);
                const int ch = 0;
                std::unique_ptr<Stage> trio[3], alone[3];
                for (int j = 0; j < 3; ++j) makeLatchedPair(j == 1 ? 15 : 1, kRecord, ch, trio[j], alone[j]);
                constexpr int32_t n = 200;
                std::vector<float> v[3];
                for (int j = 0; j < 3; ++j) {
                    v[j].resize(n);
                    const float a = j == lane ? level : 0.5f;
                    for (int32_t i = 0; i < n; ++i) v[j][i] = a * std::sin(0.05f * float(i) + float(j));
                }
                expectTrioPlaysAsAlone(trio, alone, v, ch);
            }
        }
    });
}
