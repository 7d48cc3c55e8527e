// The m14 family's shared record and routines (pre_m14, amp_m14): the
// defaults byte by byte with either first stage, the control laws as tables
// of cases, the channel selection with "none", applyProperties on the live
// parts; the crunch/ultra tone stack's unrolled step against the walk; the
// m18 record's clear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "modules/amp/korAmpSeries.h"
#include "modules/amp/korM14Family.h"
#include "tests/kit/korTestBuffers.h"
#include "tests/kit/korToneStackCases.h"
#include "modules/power/korPowerRecords.h"

namespace {

// Reads a field by its byte offset in the record, which pins the layout as well as the value.
// memcpy avoids alignment and aliasing trouble; the offset is not checked against the record's
// size.
template <typename V>
V at(const korM14Record& r, int32_t offset) {
    V v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&r) + offset, sizeof v);
    return v;
}

// The clear must come first. The defaults leave some bytes unwritten, and without it the zero
// checks and the memcmp between two records would read indeterminate memory.
korM14Record defaults(korM14FirstStage first) {
    korM14Record r;
    korM14Clear(r);
    korM14WriteDefaults(r, first);
    return r;
}

TEST(M14Record, DefaultsWriteTheFamilyFieldsAndNothingElse) {
    const korM14Record r = defaults(korM14FirstStage::TwoTable);
    EXPECT_EQ(at<int32_t>(r, 0), 2006);
    // A flag that is on holds 2006, not 1, as korM14Select also writes it, so these are compared
    // as numbers and not as booleans.
    const int32_t flags[] = {2006, 0, 0, 2006, 2006};
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(at<int32_t>(r, 2264 + 4 * i), flags[i]) << i;
    const float knobs[] = {10, 5, 5, 5, 5, 10, 5, 10};
    for (int32_t i = 0; i < 8; ++i) EXPECT_EQ(at<float>(r, 2068 + 4 * i), knobs[i]) << i;
    EXPECT_EQ(at<float>(r, 2180), 1.0f);
    EXPECT_EQ(at<float>(r, 2184), 0.0f);
    EXPECT_EQ(at<float>(r, 2348), 0.2f);
    EXPECT_EQ(at<float>(r, 2300 + 8), 3.0f);  // noise control
    EXPECT_EQ(at<float>(r, 2284), 6500.0f);
    EXPECT_EQ(at<int32_t>(r, 2188), -1);
    EXPECT_EQ(at<float>(r, 2188 + 16), 0.5f);
    EXPECT_EQ(at<float>(r, 2100 + 16), 5.0f);  // supply taps
    // The three records start 148 bytes apart (1624, 1772, 1920) and each keeps its circuit number
    // 16 bytes in. Numbers 16 and 15 are the crunch and ultra circuits that the four-band stack
    // test below insists on meeting.
    EXPECT_EQ(at<int32_t>(r, 1624 + 16), 17);
    EXPECT_EQ(at<int32_t>(r, 1772 + 16), 16);
    EXPECT_EQ(at<int32_t>(r, 1920 + 16), 15);
    EXPECT_EQ(at<float>(r, 1624 + 4), 7.0f);
    for (int32_t i = 2592; i < 2720; ++i) EXPECT_EQ(at<uint8_t>(r, i), 0) << i;
    // Valve rows: Rp, Co and the output stage's push-pull class position.
    EXPECT_EQ(r.valves[korM14V1B].plateLoad, 100.0f);
    EXPECT_EQ(r.valves[korM14V1B].couplingFrequency, 140.0f);
    EXPECT_EQ(r.valves[korM14V2B].attenuation, -4.0f);
    EXPECT_EQ(r.valves[korM14LtpPositive].unbypassedCathode, KOR_TRUE);
    EXPECT_EQ(r.valves[korM14Output].valveType, 15);
    EXPECT_EQ(r.valves[korM14Output].configuration, 2);
    EXPECT_EQ(r.valves[korM14Output].classAB, 0.25f);
    // Bytes no default names keep their contents.
    korM14Record dirty;
    // In a cleared record an untouched byte and a written zero look alike. The 0xAB fill separates
    // them: offset 2600, inside the range checked for zero above, must keep the fill, while the
    // knob at 2068 must be overwritten.
    std::memset(static_cast<void*>(&dirty), 0xAB, sizeof dirty);
    korM14WriteDefaults(dirty, korM14FirstStage::TwoTable);
    EXPECT_EQ(at<uint8_t>(dirty, 2600), 0xAB);
    EXPECT_EQ(at<float>(dirty, 2068), 10.0f);
}

TEST(M14Record, OnlyTheFirstStageDiffersBetweenTheModules) {
    const korM14Record a = defaults(korM14FirstStage::TwoTable);
    const korM14Record b = defaults(korM14FirstStage::OneTable);
    // Everything from byte 184 to the end must match, padding included, which works because both
    // records were cleared first. The generation differs between the two, so it lies in the part
    // left out.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const uint8_t*>(&a) + 184, reinterpret_cast<const uint8_t*>(&b) + 184,
                          sizeof a - 184),
              0);
    EXPECT_EQ(b.valves[korM14V1A].generation, 35);
    EXPECT_NEAR(b.valves[korM14V1A].mu, 103.44f, 1e-3);
    EXPECT_NE(a.valves[korM14V1A].generation, 35);
    // The bytes before 184 are not compared, so the two first-stage values that both variants
    // share are checked by name.
    for (const korM14Record* r : {&a, &b}) {
        EXPECT_EQ(r->valves[korM14V1A].plateLoad, 150.0f);
        EXPECT_EQ(r->valves[korM14V1A].couplingFrequency, 15.0f);
    }
}

TEST(M14Record, ControlLaws) {
    const float inf = std::numeric_limits<float>::infinity();
    // With p = knob / 10, the master column fits 0.3^(2 (1 - p)): 0.09, 0.3 and 1 at 0, 5 and 10.
    // The presence column fits 1 - 0.01^p: 0, 0.9 and 0.99.
    struct Case {
        float knob;
        double master, presence;
    } cases[] = {{0, 0.09, 0.0}, {5, 0.3, 0.9}, {10, 1.0, 0.99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        EXPECT_NEAR(static_cast<double>(korM14Master(c.knob)), c.master, 1e-6);
        EXPECT_NEAR(static_cast<double>(korM14PresenceWiper(c.knob)), c.presence * 1.0000000149, 1e-6);
    }
    // Infinity counts as 0.5: p = 0.05.
    EXPECT_NEAR(static_cast<double>(korM14Master(inf)), std::pow(0.3, 1.9), 1e-6);
    // A setting of 0 dB is not unity gain: it gives exp(-55 / 8.656), about 0.00174. The lowest
    // finite float must give exactly 0 in both precisions, hence EXPECT_EQ there.
    EXPECT_NEAR(korM14OutputGain<double>(0.0f), std::exp(-55.0 / 8.656), 1e-9);
    EXPECT_NEAR(korM14OutputGain<float>(0.0f), 0.00174f, 1e-5f);
    EXPECT_EQ(korM14OutputGain<double>(-3.4028235e38f), 0.0);
    EXPECT_EQ(korM14OutputGain<float>(-3.4028235e38f), 0.0f);

    struct Res {
        float knob;
        double hz, db;
    } res[] = {{10, 43.6, -17.0}, {5, 74.8, -1.3}, {0, 697.0, -0.065}};
    for (const Res& c : res) {
        SCOPED_TRACE(c.knob);
        const korM14Resonance r = korM14ResonanceOf(c.knob);
        // The frequency tolerance is relative, 0.2 percent, since the expected values run from
        // 43.6 to 697 Hz: about 0.09 Hz at the low end and 1.4 Hz at the high end.
        EXPECT_NEAR(r.hz, c.hz, c.hz * 0.002);
        EXPECT_NEAR(r.db, c.db, 0.005);
    }
}

TEST(M14Record, GainPotLoadedByTheNextStage) {
    korM14Record r = defaults(korM14FirstStage::TwoTable);
    // The ultra resistances fit 1000000 * 0.0025^(1 - gain / 10), giving 2500, 50000 and 1000000
    // ohms at 0, 5 and 10; crunch at 10 reaches only 50000. The ratio is R / (R + 220000), so
    // 50000 / 270000 = 0.1852. The corner rises as the ratio falls, their product staying near
    // 2680.
    struct Case {
        bool ultra;
        float gain;
        double ohms, ratio, hz;
    } cases[] = {
        {true, 10.0f, 1000000.0, 0.8197, 3269.0},
        {true, 0.0f, 2500.0, 0.0112, 238000.0},
        {false, 10.0f, 50000.0, 0.1852, 14469.0},
        {true, 5.0f, 50000.0, 0.1852, 14469.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ultra << " " << c.gain);
        (c.ultra ? r.ultraGain : r.crunchGain) = c.gain;
        // The record is carried from case to case and only the named channel's gain is written. In
        // the crunch case the ultra gain is still 0 from the case before, so reading the wrong
        // field would give 2500 ohms instead of 50000.
        const korM14GainPot g = korM14GainPotOf(r, c.ultra);
        EXPECT_NEAR(g.ohms, c.ohms, c.ohms * 1e-5);
        EXPECT_NEAR(g.ratio, c.ratio, 1e-4);
        EXPECT_NEAR(g.cornerHz, c.hz, c.hz * 0.002);
    }
}

TEST(M14Record, SelectionClearsTheOthersAndNoneServesCrunch) {
    korM14Record r = defaults(korM14FirstStage::TwoTable);
    EXPECT_EQ(korM14ServedChannel(r), korM14Channel::Ultra);
    struct Step {
        int32_t id;
        bool on;
        int32_t ultra, crunch, clean;
        korM14Channel served;
    } steps[] = {
        {182, true, 0, 0, 2006, korM14Channel::Clean},
        {181, true, 0, 2006, 0, korM14Channel::Crunch},
        {180, true, 2006, 0, 0, korM14Channel::Ultra},
        {182, false, 0, 0, 0, korM14Channel::Crunch},
        {180, false, 0, 0, 0, korM14Channel::Crunch},
    };
    // Each step starts from the state the last one left. Step four turns 182 off while ultra is
    // the selected channel, and ultra is cleared too: switching off any one of the ids tried here
    // leaves nothing selected, and Crunch is then served.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.id);
        korM14Select(r, s.id, s.on);
        EXPECT_EQ(r.ultraSelected, s.ultra);
        EXPECT_EQ(r.crunchSelected, s.crunch);
        EXPECT_EQ(r.cleanSelected, s.clean);
        EXPECT_EQ(korM14ServedChannel(r), s.served);
    }
}

// Changing the selection in the record does not reach the live parts by itself: follow() takes it
// over, and apply() then sets the parts of the channel being served. That is why each korM14Select
// below is followed by both, in this order.
template <typename T, int B>
void applyOnLiveParts() {
    korM14Record r = defaults(korM14FirstStage::TwoTable);
    korM14Channels<T, B> ch;
    ch.prepare(r, T(48000));
    ch.follow(r);
    ch.apply(r, T(48000));
    EXPECT_NEAR(static_cast<double>(ch.couplingHighPass.frequency), 714.0, 1e-3);
    // The volume follows 0.2^(2 (1 - p)) with p = knob / 10: the default 5 gives 0.2, and the
    // later cases 0 and 10 give 0.04 and 1. The gain network's 0.1852 is the loaded pot's ratio at
    // the default gain of 5.
    EXPECT_NEAR(static_cast<double>(ch.driveVolume), 0.2, 1e-6);
    EXPECT_NEAR(static_cast<double>(ch.gainNetwork.level), 0.1852, 1e-4);
    EXPECT_EQ(&ch.driveTonestack(), &ch.tonestacks[korM14Ultra]);
    // Ultra without "Type D": the upper corner; volumes 0 and 10.
    r.ultraTypeD = 0;
    r.ultraVolume = 0.0f;
    ch.apply(r, T(48000));
    EXPECT_NEAR(static_cast<double>(ch.couplingHighPass.frequency), 1480.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(ch.driveVolume), 0.04, 1e-6);
    // None selected: the Crunch fields and tone stack.
    korM14Select(r, 180, false);
    // The ultra volume is still 0 from the case above and would give 0.04, so the 1.0 expected
    // below can only come from the crunch fields.
    ch.follow(r);
    r.crunchTypeD = 0;
    r.crunchVolume = 10.0f;
    ch.apply(r, T(48000));
    EXPECT_FALSE(ch.cleanActive || ch.crunchActive || ch.ultraActive);
    EXPECT_NEAR(static_cast<double>(ch.couplingHighPass.frequency), 1480.0, 1e-3);
    EXPECT_NEAR(static_cast<double>(ch.driveVolume), 1.0, 1e-6);
    EXPECT_EQ(&ch.driveTonestack(), &ch.tonestacks[korM14Crunch]);
    // Clean: only the clean gain network moves (0.2^(2 (1 - p))).
    korM14Select(r, 182, true);
    ch.follow(r);
    r.cleanGain = 5.0f;
    const T volumeBefore = ch.driveVolume;
    ch.apply(r, T(48000));
    EXPECT_NEAR(static_cast<double>(ch.cleanGainNetwork.mix), 0.2, 1e-6);
    EXPECT_EQ(ch.driveVolume, volumeBefore);
}
TEST(M14Record, ApplyPropertiesMovesTheActiveChannelsParts) {
    applyOnLiveParts<float, 0>();
    applyOnLiveParts<double, 1>();
}

// The crunch/ultra tone stack's unrolled step (korM14FourBandStack) takes
// exactly the serial stacks of four one-section bands, among them the
// crunch and ultra circuits (16, 15), and over pieces of uneven length on
// channel 1 gives the walk's output (korAmpTonestack, the step the loop ran
// before) and leaves every section's state as the walk does, bit for bit:
// every circuit of the catalogue at several knob settings, through noise, a
// tone and the silent tail (whose decay takes the sections through the flush
// of their tiny outputs). The 64-bit engine's stacks are never taken.
TEST(M14FourBandStack, TakesItsShapeAndPlaysAsTheWalkBitForBit) {
    constexpr float kRate = 48000.0f;
    const std::vector<float> x = korMakeNoiseToneSilence(kRate);
    const float knobs[][3] = {{5, 5, 5}, {0, 10, 0}, {10, 0, 10}, {2, 7, 9}, {10, 6, 10}};
    const size_t pieces[] = {1, 64, 7, 200, 33};
    int taken = 0;
    bool crunch = false, ultra = false;
    korForEachCircuitAtKnobs(knobs, [&](int row, const float (&k)[3], const korcTonestackSettings& s) {
        const char* name = tonestackCircuit(row).name;
        // Two stacks with identical settings: walked runs the general step as the reference, and
        // held lends its state to the unrolled one. Neither may be touched by anything else, or
        // the final comparison of their states means nothing.
        korcTonestack<float, 0> walked, held;
        walked.setStruct(kRate, &s);
        held.setStruct(kRate, &s);
        // The shape is worked out here independently of take(): serial, four sections, and in each
        // exactly one of filters A and B in use. The != acts as an exclusive or, so a band using
        // both or neither is refused.
        bool shape = !held.bParallel && held.iSections == 4;
        for (int i = 0; i < 4 && shape; ++i) shape = held.stages[i].bUseA != held.stages[i].bUseB;
        korM14FourBandStack<float, 0> probe;
        // An ASSERT inside the lambda leaves only the lambda, so the remaining circuits are still
        // tried after a failure.
        ASSERT_EQ(probe.take(held, 1), shape) << name;
        korcTonestack<double, 1> wide;
        wide.setStruct(kRate, &s);
        korM14FourBandStack<double, 1> wideProbe;
        EXPECT_FALSE(wideProbe.take(wide, 1)) << name;
        if (!shape) return;
        ++taken;
        crunch = crunch || s.circuitId == 16;
        ultra = ultra || s.circuitId == 15;
        std::vector<float> a(x.size()), b(x.size());
        for (size_t i = 0; i < x.size(); ++i) a[i] = korAmpTonestack(walked, x[i], 1);
        for (size_t i = 0, p = 0; i < x.size(); ++p) {
            const size_t end = std::min(x.size(), i + pieces[p % std::size(pieces)]);
            // A new stack for each piece means that state crosses a boundary only through store()
            // and the next take(). A value lost on the way shows at the first boundaries, after
            // samples 1, 65, 72, 272 and 305.
            korM14FourBandStack<float, 0> stack;
            ASSERT_TRUE(stack.take(held, 1));
            for (; i < end; ++i) b[i] = stack.step(x[i]);
            stack.store();
        }
        // memcmp compares bits, so it tells -0 from +0, which a float comparison would treat as
        // equal.
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0)
            << name << " at " << k[0] << "/" << k[1] << "/" << k[2];
        // Both filters of each band are compared, so the one whose use flag is off must also end
        // up as the walk leaves it.
        for (int i = 0; i < 4; ++i)
            for (const auto f : {&korcTonestackStage<float, 0>::filterA, &korcTonestackStage<float, 0>::filterB}) {
                EXPECT_EQ(std::memcmp((walked.stages[i].*f).x1, (held.stages[i].*f).x1, sizeof(float) * 2), 0)
                    << name << " band " << i;
                EXPECT_EQ(std::memcmp((walked.stages[i].*f).y1, (held.stages[i].*f).y1, sizeof(float) * 2), 0)
                    << name << " band " << i;
            }
    });
    // Circuits of another shape return early from the lambda. Without these three checks the test
    // would pass even if no circuit, or neither of the two the amps need, had been compared.
    EXPECT_GT(taken, 0);
    EXPECT_TRUE(crunch);
    EXPECT_TRUE(ultra);
}

TEST(M18Record, ClearZeroesEveryByte) {
    korM18Record r;
    // The fill makes a byte that the clear misses show up as 0x5A. The loop runs over sizeof, so
    // padding must be zeroed too, and the returned reference must be the argument itself and not a
    // copy.
    std::memset(static_cast<void*>(&r), 0x5A, sizeof r);
    korM18Record& back = korM18Clear(r);
    EXPECT_EQ(&back, &r);
    const auto* b = reinterpret_cast<const uint8_t*>(&r);
    for (size_t i = 0; i < sizeof r; ++i) ASSERT_EQ(b[i], 0) << i;
}

}  // namespace
