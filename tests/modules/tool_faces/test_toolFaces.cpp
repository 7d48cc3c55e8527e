// The tool faces: the tuners' dial and strobes and the analyser's analysis
// as plain functions, measured in the pictures and levels they give; then
// on a display, each over its real module in a running engine's chain: the
// tuners and the analyser with a live sine, the level meters' learn heard
// at the output, the valve and tone-stack tests' pages and refreshes, the
// valve test's tint.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/xrc/xmlres.h>

#include "modules/face/korFacePanel.h"
#include "modules/tools/korSpectrumView.h"
#include "modules/tools/korToolFaces.h"
#include "modules/tools/korTunerDisplay.h"
#include "primitives/korGraph/korGraph.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/korModeling/tweak/TweakModuleTonestack.h"
#include "primitives/korModeling/tweak/TweakModuleTubeV2.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korSimpleProgress/korSimpleProgress.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/sessionlog/korPaths.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/modules/face/korFaceTestKit.h"
#include "tests/kit/korCapture.h"
#include "tests/primitives/korAudioPlugin/gui/korEditorTestSupport.h"
#include "tests/standalone/gui/korGuiTest.h"

namespace {

// Fixture for the tests that need a display. They share one way of working: show puts up a
// module's face, the face's own timer is stopped, and the test then alternates blocks of audio
// with calls of context().tick(), so the outcome hangs on counts of blocks and ticks and not on
// wall time.
class ToolFaces : public korFaceFixture {
protected:
    // Blocks of a 220 Hz sine of these peak amplitudes (left, right)
    // through the chain.
    void play(float left, float right, int32_t blocks = 20) {
        // At 44.1 kHz the default 20 blocks are 10240 samples, about 0.23 s. A call with 8 blocks
        // is 4096 samples, about 93 ms, close to the 100 ms between a tuner's own ticks.
        constexpr int32_t kFrames = 512;
        std::vector<float> l(kFrames), r(kFrames);
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t i = 0; i < kFrames; ++i, ++m_sample) {
                const auto s = static_cast<float>(std::sin(2.0 * M_PI * 220.0 * static_cast<double>(m_sample) / 44100.0));
                l[i] = left * s;
                r[i] = right * s;
            }
            // The chain works in place: the same two buffers are input and output, so l and r hold
            // processed sound after the call and have to be filled afresh for the next block.
            float* ins[2] = {l.data(), r.data()};
            engine.processNonInterleaved(ins, ins, kFrames);
        }
    }
    // Runs on across blocks and calls, so the sine has no jump in phase between them; a jump would
    // spread energy over the spectrum and disturb the pitch reading. The tests that make their own
    // sines advance this same counter.
    int64_t m_sample = 0;
};

// ---------------------------------------------------------------- drawing, no display

// A picture of one colour, as the clean dial or strobe.
std::unique_ptr<korBitmap> plain(int32_t w, int32_t h, const wxColour& c) {
    auto b = std::make_unique<korBitmap>(w, h);
    b->fill(c, true);
    return b;
}
int32_t brightness(const korBitmap& b, int32_t x, int32_t y) {
    // The sum of three channels, 0 for black to 765 for white. The plain dial's colour (240, 230,
    // 210) gives 680.
    const uint8_t* p = b.pixelAt(x, y);
    return p[KOR_R] + p[KOR_G] + p[KOR_B];
}
// The left edges of the strobe bars along a row: where red starts.
std::vector<int32_t> barEdges(const korBitmap& b, int32_t y) {
    // Only columns 3 to width - 4 are looked at, the part the strobes draw in. A bar cut by the
    // left border is therefore reported with its edge at 3, wherever it really begins, and callers
    // that measure movement must skip that value.
    std::vector<int32_t> edges;
    bool inside = false;
    for (int32_t x = 3; x < b.width - 3; ++x) {
        const uint8_t* p = b.pixelAt(x, y);
        // Loose enough for the dimmed strobe colour (150, 70, 70) as well as the lit red; the
        // strobe's ground (10, 12, 14) fails on its red channel.
        const bool red = p[KOR_R] > 100 && p[KOR_G] < 90;
        if (red && !inside) edges.push_back(x);
        inside = red;
    }
    return edges;
}
// How dark the dial is along the ray at `cents` (radius 40 to 85 from the pivot).
double darknessAlong(const korBitmap& dial, float cents) {
    // The pivot stands at the middle of the width, 5 pixels above the bottom edge: (100, 105) on a
    // 200 x 110 dial. Rows grow downwards, so a needle pointing up has a negative sine here.
    const float a = korTunerDialAngle(cents);
    double sum = 0;
    // Ten points are summed, so the result runs from 0 to 7650. A bare ray over the plain dial
    // gives 10 x (765 - 680) = 850.
    for (int r = 40; r <= 85; r += 5) {
        const auto x = static_cast<int32_t>(std::lround(dial.width / 2 + r * std::cos(a)));
        const auto y = static_cast<int32_t>(std::lround(dial.height - 5 + r * std::sin(a)));
        sum += 765 - brightness(dial, x, y);
    }
    return sum;
}

TEST(TunerDrawing, ScaleHasTenTicksAndNoneAtZero) {
    auto dial = plain(200, 110, wxColour(240, 230, 210));
    korDrawTunerScale(*dial);
    // Thirteen places are probed at radius 87.5: the ten from -50 to 50 without zero must carry a
    // tick, while zero and the two at -60 and 60, past the ends of the scale, must stay bare.
    for (int k = -60; k <= 60; k += 10) {
        SCOPED_TRACE(k);
        const float a = korTunerDialAngle(static_cast<float>(k));
        const auto x = static_cast<int32_t>(std::lround(100 + 87.5 * std::cos(a)));
        const auto y = static_cast<int32_t>(std::lround(105 + 87.5 * std::sin(a)));
        const bool tick = k != 0 && std::abs(k) <= 50;
        // The bare ground is 680 bright, so a tick has to take more than 80 off it to count; faint
        // smoothing from a neighbouring line does not pass for one.
        EXPECT_EQ(brightness(*dial, x, y) < 600, tick);
    }
}

TEST(TunerDrawing, NeedleSmoothsAndFadesWithTheJumpAndTheStrobeMovesHalfAPixelPerCent) {
    auto cleanDial = plain(200, 110, wxColour(240, 230, 210));
    auto cleanStrobe = plain(240, 70, wxColour(10, 12, 14));
    // The drawing goes into copies and each tick is also handed the clean pictures. Bars or
    // needles left over from an earlier tick would upset the edge and darkness measurements below.
    korBitmap dial(*cleanDial), strobe(*cleanStrobe);
    korTunerDisplayState s;
    int32_t names = 0;
    // Stands in for the module's note name: it draws nothing and counts its calls, which is enough
    // to tell that the first tick asked for no name.
    auto name = [&](korBitmap&, bool) { ++names; };
    const korTunerReading sharp{.note = 33, .cents = 20.0f, .clarity = 2.0f};
    // The first tick shows no name (no clear reading before it) and a
    // needle of opacity 0 (a jump from nothing).
    korTunerFrameDrawn f = korTunerTick(s, sharp, &dial, cleanDial.get(), &strobe, cleanStrobe.get(), name);
    EXPECT_EQ(names, 0);
    EXPECT_FLOAT_EQ(f.needleOpacity, 0.0f);
    // The needle has gone a quarter of the way from 0 to the reading of 20 cents.
    EXPECT_FLOAT_EQ(s.needleCents, 5.0f);
    std::vector<int32_t> before = barEdges(strobe, 55);
    for (int t = 2; t <= 30; ++t) {
        f = korTunerTick(s, sharp, &dial, cleanDial.get(), &strobe, cleanStrobe.get(), name);
        EXPECT_TRUE(f.dialName && f.strobeName);
        EXPECT_FLOAT_EQ(f.needleOpacity, 0.5f);
        const std::vector<int32_t> after = barEdges(strobe, 55);
        // +20 cents: the bars run 10 pixels right a tick (the first whole
        // bar's edge, modulo their spacing of 60).
        auto firstWhole = [](const std::vector<int32_t>& e) { return *std::find_if(e.begin(), e.end(), [](int32_t x) { return x > 3; }); };
        // The edges rise from 3 upwards, so with three of them at least two lie beyond 3 and
        // firstWhole finds one; its search result is dereferenced without a check for the end.
        ASSERT_GE(after.size(), 3u);
        // 20 cents at half a pixel each make 10. When a new bar comes in whole on the left, the
        // first edge falls back by 50 instead; adding 120 keeps the sum positive, and (-50 + 120)
        // % 60 is again 10.
        EXPECT_EQ((firstWhole(after) - firstWhole(before) + 120) % 60, 10) << "tick " << t;
        before = after;
        // The phase stays within two bar spacings left of zero, so the row of bars starts at or
        // before the left edge and wrapping by a spacing does not show.
        EXPECT_GE(s.strobePhase, -120.0f);
        EXPECT_LE(s.strobePhase, 0.0f);
    }
    // If each tick closes a quarter of the gap, as the first one did, 20 x 0.75^30, about 0.004
    // cents, is left after 30 ticks, inside the tolerance.
    EXPECT_NEAR(s.needleCents, 20.0f, 0.01f) << "settles on the reading";
    // The needle stands 29 degrees right of vertical: dark along that ray,
    // light along the mirror one.
    EXPECT_GT(darknessAlong(dial, 20.0f), 4.0 * darknessAlong(dial, -20.0f) + 100.0);

    struct JumpCase {
        float cents;
        float opacity;
        bool dialName, strobeName;
    };
    // The order counts: each jump is measured from the reading before, and the loop above left 20.
    // The jumps are thus 0, 10, 20, 60 and 90 cents. The opacity fits 0.5 - 0.03 x jump, held at
    // 0: a jump of 10 leaves 0.2 and one of 20 would be -0.1. The strobe loses its name somewhere
    // between 20 and 60, the dial between 60 and 90.
    for (const JumpCase& j : {JumpCase{20.0f, 0.5f, true, true}, JumpCase{30.0f, 0.2f, true, true},
                              JumpCase{50.0f, 0.0f, true, true}, JumpCase{110.0f, 0.0f, true, false},
                              JumpCase{20.0f, 0.0f, false, false}}) {
        SCOPED_TRACE(j.cents);
        // Taken before the tick, since the tick moves the phase. The drift is that of the last
        // reading the strobe accepted, so the rejected 110 and 20 cents must not enter into it.
        const float phase = s.strobePhase, drift = s.strobeCents;
        f = korTunerTick(s, {.note = 33, .cents = j.cents, .clarity = 2.0f}, &dial, cleanDial.get(), &strobe,
                         cleanStrobe.get(), name);
        EXPECT_NEAR(f.needleOpacity, j.opacity, 1e-5f);
        EXPECT_EQ(f.dialName, j.dialName);
        EXPECT_EQ(f.strobeName, j.strobeName);
        if (!j.strobeName) {
            EXPECT_EQ(f.strobeColour, wxColour(150, 70, 70)) << "dimmed";
            // An eighth of the lit strobe's half pixel per cent, scaled by clarity. With a drift
            // of 50 cents and a clarity of 1.5 the bars move 50 x 0.125 x 0.5 = 3.125 pixels. The
            // wraps by 60, one bar spacing, leave the picture unchanged.
            float expect = phase + drift * 0.125f * 0.5f * s.strobeClarity / 1.5f;
            if (expect < -120.0f) expect += 60.0f;
            if (expect > 0.0f) expect -= 60.0f;
            EXPECT_FLOAT_EQ(s.strobePhase, expect) << "drifting with the last note shown";
        }
    }
    // The name asked of the module stays within its table of 96 notes.
    for (const auto& [note, asked] : {std::pair{-1, 0}, std::pair{40, 40}, std::pair{95, 95}, std::pair{96, 95},
                                      std::pair{1 << 30, 95}})
        EXPECT_EQ(korTunerNameIndex(note), asked) << note;
}

TEST(TunerDrawing, MultiStrobePhasesColoursAndReadouts) {
    struct PhaseCase {
        float c;
        std::vector<float> phases;
    };
    // One step adds c and then wraps at most once by 30, the block spacing: above 0 it subtracts,
    // below -60 it adds. For c = -25 the phase goes -25, -50, then -75 becomes -45. For c = 34 one
    // wrap is not enough, so 34 becomes 4 and the phase creeps up to 8 and 12.
    for (const PhaseCase& p : {PhaseCase{10, {-20, -10, 0, -20, -10, 0}}, PhaseCase{-25, {-25, -50, -45, -40, -35, -60, -55}},
                               PhaseCase{30, {0, 0, 0}}, PhaseCase{-30, {-30, -60, -60}}, PhaseCase{34, {4, 8, 12}},
                               PhaseCase{0, {0, 0}}}) {
        float phase = 0.0f;
        std::vector<float> got;
        // Each result is fed back as the next start, as the face does from tick to tick, so an
        // error in one step shows in the ones after it.
        for (size_t i = 0; i < p.phases.size(); ++i) got.push_back(phase = korMultiStrobePhase(phase, p.c));
        EXPECT_EQ(got, p.phases) << "c = " << p.c;
    }
    struct ReadCase {
        float c, s;
        const char* text;
        wxColour colour;
    };
    // Brightness is 0.03 x strength, at most 1: strength 40 gives the full colour, 10 gives 0.3
    // and a red of 76, 8 gives 0.24 and a red of 61. Below 0.25 the text is empty, as it is for
    // NaN. Cents are cut towards zero, so -12.7 reads (-12) and -0.9 reads (0) without a minus
    // sign.
    for (const ReadCase& r : {ReadCase{-12.7f, 40, "(-12)", wxColour(255, 66, 66)}, ReadCase{-0.9f, 40, "(0)", wxColour(255, 66, 66)},
                              ReadCase{0, 40, "(0)", wxColour(255, 66, 66)}, ReadCase{12.0f, 10, "(12)", wxColour(76, 19, 19)},
                              ReadCase{12.0f, 8, "", wxColour(61, 15, 15)}, ReadCase{NAN, 40, "", wxColour(255, 66, 66)}}) {
        const float l = korMultiStrobeBrightness(r.s);
        EXPECT_EQ(korMultiCentsText(r.c, l), r.text) << r.c << " " << r.s;
        EXPECT_EQ(korMultiStrobeColour(l), r.colour) << r.s;
    }
    // Ten blocks 15 pixels wide, 30 apart from the phase, inside the clip.
    auto clean = plain(76, 26, wxColour(10, 12, 14));
    korBitmap strip(*clean);
    // From phase -20 the blocks begin at -20, 10, 40, 70 and so on. The first ends at -6, left of
    // the picture; the one at 10 covers columns 10 to 24; the one at 70 is cut after column 72,
    // which is why column 74 has to be dark.
    korDrawMultiStrobe(strip, clean.get(), -20.0f, wxColour(255, 66, 66));
    EXPECT_EQ(barEdges(strip, 12), (std::vector<int32_t>{10, 40, 70}));
    EXPECT_LT(brightness(strip, 9, 12), 100);
    EXPECT_GT(brightness(strip, 24, 12), 300);
    EXPECT_LT(brightness(strip, 25, 12), 100) << "15 pixels wide";
    EXPECT_LT(brightness(strip, 12, 4), 100) << "from y = 6";
    EXPECT_LT(brightness(strip, 74, 12), 100) << "clipped 3 pixels inside";
}

// ---------------------------------------------------------------- analysis, no display

TEST(SpectrumAnalysis, LevelsOfSilenceDcAndASineAndTheirMean) {
    korSpectrumView view;
    // Points into the view's own input buffer. The test writes there in place before each
    // analysis, and the one pointer serves for the whole test.
    float* x = view.samples();
    std::fill(x, x + korSpectrumView::kLength, 0.0f);
    // Silence has no logarithm, so a level is floored at -192. The later comparisons with that
    // number are exact because the floor is a constant.
    EXPECT_EQ(view.analyse(false).notFinite, 0);
    for (int32_t k = 0; k < korSpectrumView::kBins; ++k) ASSERT_EQ(view.display()[k], -192.0f) << k;
    std::fill(x, x + korSpectrumView::kLength, 1.0f);
    view.analyse(false);
    // A constant 1 adds up the window's weights in bin 0: a symmetric Hann window of 4096 points
    // sums to 4095 / 2 = 2047.5, and 8.656 x ln(2047.5) is about 66.
    EXPECT_NEAR(view.display()[0], 66.0f, 0.05f) << "ln(2047.5) x 8.656";
    // A sine on bin 93 at amplitude 0.5: its level stands there, 1024 x 0.5
    // under the Hann window, and 40 bins away it is 100 dB lower.
    for (int32_t i = 0; i < korSpectrumView::kLength; ++i) x[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * 93 * i / 4096.0));
    // The flag asks for the mean. The two analyses before this one passed false and do not enter
    // into it, so this sine is its first member and the count below reaches 2, not 4.
    view.analyse(true);
    const float* d = view.display();
    EXPECT_EQ(std::max_element(d, d + korSpectrumView::kBins) - d, 93);
    EXPECT_NEAR(d[93], 8.656 * std::log(512.0), 0.1);
    EXPECT_LT(d[133], d[93] - 100.0f);
    // The mean of that and silence.
    std::fill(x, x + korSpectrumView::kLength, 0.0f);
    view.analyse(true);
    // The mean is taken over levels in dB, not over energies: the sine's 54 and the floor's -192
    // give -69. A mean of energies would stay only some 6 dB under the sine.
    EXPECT_NEAR(view.display()[93], (8.656 * std::log(512.0) - 192.0) / 2.0, 0.1);
    EXPECT_EQ(view.meanCount(), 2);
    view.resetMean();
    // The buffer still holds silence; had any of the old mean been kept, bin 93 would stand above
    // the floor.
    view.analyse(true);
    EXPECT_EQ(view.display()[93], -192.0f) << "a restarted mean";
    // NaN and infinity count as 0.5, denormals as 0: the analysis goes on.
    x[0] = NAN, x[5] = INFINITY, x[9] = 1e-40f;
    // The transform mixes each sample into all bins, so a single NaN left in would ruin the whole
    // curve. Both NaN and infinity count under notFinite; 1e-40 is below the smallest normal
    // float, about 1.2e-38, and counts as denormal.
    const korSpectrumView::Replaced bad = view.analyse(false);
    EXPECT_EQ(bad.notFinite, 2);
    EXPECT_EQ(bad.denormal, 1);
    for (int32_t k = 0; k < korSpectrumView::kBins; ++k) ASSERT_TRUE(std::isfinite(view.display()[k])) << k;
}

TEST(SpectrumAnalysis, ClockAnalysesFirstOnTick30ThenEveryTickOrEveryTenthSlow) {
    struct ClockCase {
        const char* what;
        bool slow;
        int32_t restAt;  // ticks 1..restAt with the module at rest (0: none)
        std::vector<int32_t> analyses;  // the first ticks that analyse
    };
    // After a rest the wait is 14 ticks and not the 30 of a fresh clock: with the module at rest
    // through tick 100 the first analysis falls on 100 + 14 = 114, however long the rest lasted.
    const ClockCase cases[] = {
        {"fast", false, 0, {30, 31, 32, 33}},
        {"slow", true, 0, {30, 40, 50, 60}},
        {"resting for 100 ticks", false, 100, {114, 115, 116}},
    };
    for (const ClockCase& c : cases) {
        korSpectrumClock clock;
        std::vector<int32_t> got;
        // The bound of 1000 ticks makes a clock that never fires fail on the comparison below
        // instead of looping for ever.
        for (int32_t t = 1; got.size() < c.analyses.size() && t < 1000; ++t)
            if (clock.tick(t > c.restAt, true)) {
                got.push_back(t);
                // The clock does not restart itself: the caller reports each analysis with the
                // slow switch as it stands then, and that sets the next wait, 1 tick or 10.
                clock.analysed(c.slow);
            }
        EXPECT_EQ(got, c.analyses) << c.what;
    }
    korSpectrumClock disabled;
    for (int t = 0; t < 100; ++t) EXPECT_FALSE(disabled.tick(true, false)) << "a disabled graph never analyses";
}

// ---------------------------------------------------------------- tuners and analyser on a display

int32_t countPixels(const korBitmap& b, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool (*is)(const uint8_t*)) {
    // Counts over the half-open rectangle from (x0, y0) up to but without (x1, y1), cut to the
    // picture, so limits taken from a guess at the layout cannot read outside the pixels.
    int32_t n = 0;
    for (int32_t y = std::max(0, y0); y < std::min(b.height, y1); ++y)
        for (int32_t x = std::max(0, x0); x < std::min(b.width, x1); ++x) n += is(b.pixelAt(x, y)) ? 1 : 0;
    return n;
}
// Stricter than the test in barEdges: the dimmed colour (150, 70, 70) fails here, so a count of
// these pixels shows that the strobe is lit.
bool strobeRed(const uint8_t* p) { return p[KOR_R] > 180 && p[KOR_G] < 120 && p[KOR_B] < 120; }

TEST_F(ToolFaces, TunerWithALive110HzSineNamesAOnItsDialAndStrobeAndRestsWhileTheModuleDoes) {
    korFacePanel* panel = show("utl_tuner");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    panel->stopTimer();  // ticks by hand, between blocks of audio
    EXPECT_TRUE(shoot(panel, "face_utl_tuner_idle.png"));  // painted: the pictures are composed
    auto* dialControl = dynamic_cast<korStaticBitmap*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_GRAPH_BITMAP")));
    auto* strobeControl = dynamic_cast<korStaticBitmap*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_STROBE_BITMAP")));
    ASSERT_TRUE(dialControl && strobeControl);
    ASSERT_TRUE(dialControl->composedBitmap && strobeControl->composedBitmap);
    // 40 ticks with 8 blocks before each are about 3.7 s of sound, time for the reading and the
    // smoothed needle to settle.
    for (int t = 0; t < 40; ++t) {
        play(0.5f, 0.5f, 8);
        panel->context().tick();
    }
    ASSERT_TRUE(dialControl->composedBitmap && strobeControl->composedBitmap);
    const korBitmap& strobe = *strobeControl->composedBitmap;
    const korBitmap& dial = *dialControl->composedBitmap;
    int32_t note = -1;
    module->getParameterInt(176, &note);
    // Parameter 252 gives the name of the note last written to 251, so the detected note from 176
    // has to be written there first. The starting values -1 and 99 are no valid result, and a
    // cents reading that failed would miss the limit below.
    module->setParameterInt(251, note);
    std::string name;
    module->getParameterText(252, name);
    float cents = 99;
    module->getParameterFloat(175, &cents);
    std::printf("110 Hz: note %d \"%s\", %+.2f cents\n", note, name.c_str(), cents);
    ASSERT_FALSE(name.empty());
    EXPECT_EQ(name[0], 'A');
    EXPECT_EQ(name.find('#'), std::string::npos);
    EXPECT_LT(std::fabs(cents), 5.0f);
    // The strobe shows the name in red above its bars, and the bars.
    EXPECT_GT(countPixels(strobe, 10, 10, 70, 46, strobeRed), 30) << "the note's name";
    EXPECT_GT(countPixels(strobe, 3, 50, strobe.width - 3, 60, strobeRed), 300) << "the bars, lit";
    // The needle stands near straight up: darker there than 40 cents off.
    EXPECT_GT(darknessAlong(dial, cents), darknessAlong(dial, cents + 40.0f) + 200.0);
    EXPECT_TRUE(shoot(panel, "face_utl_tuner.png"));

    // The reference knob sends whole hertz only.
    auto* a = dynamic_cast<korControl*>(panel->window("IDS_A"));
    ASSERT_NE(a, nullptr);
    EXPECT_FLOAT_EQ(a->value, 440.0f);
    // 441.7 tells cutting from rounding, which would give 442. setValue alone raises no event; the
    // module hears of the move through sendValueEvent.
    a->setValue(441.7f);
    a->sendValueEvent();
    EXPECT_FLOAT_EQ(getFloat(177), 441.0f);

    // A module at rest: nothing is drawn and the next look comes after a second.
    module->setParameterBool(KOR_PARAM_MODULE_ENABLE, false);
    ASSERT_FALSE(module->isActive());
    const korBitmap before(strobe);
    // Fresh sound goes in during the rest, so a tick that did draw would have something new to
    // show and the pictures would differ.
    play(0.5f, 0.5f, 8);
    panel->context().tick();
    // The tick itself asks for its successor's delay in milliseconds, and 0 means no wish of its
    // own, which leaves the interval in the face's table.
    EXPECT_EQ(panel->context().takeNextTick(), 1000);
    // Compares four bytes for each pixel of the whole strobe, so even one changed channel value is
    // caught.
    EXPECT_EQ(std::memcmp(before.pixelAt(0, 0), strobe.pixelAt(0, 0), 4u * strobe.width * strobe.height), 0);
    module->setParameterBool(KOR_PARAM_MODULE_ENABLE, true);
    panel->context().tick();
    EXPECT_EQ(panel->context().takeNextTick(), 0) << "back to the table's 100 ms";
}

TEST_F(ToolFaces, MultiTunerStepsNotesWithinItsTableAndDrawsTheStringItHears) {
    korFacePanel* panel = show("utl_multi_tuner");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    panel->stopTimer();
    EXPECT_TRUE(shoot(panel, "face_utl_multi_tuner_idle.png"));
    // A missing label gives "?", which matches no name, so the comparison fails with a readable
    // text instead of following a null pointer.
    auto label = [&](const char* id) {
        auto* t = dynamic_cast<korStaticText*>(panel->window(id));
        return t ? t->label.utf8_string() : std::string("?");
    };
    auto nameOf = [&](int32_t id) {
        std::string n;
        module->getParameterText(id, n);
        return n;
    };
    EXPECT_EQ(label("IDS_SAY_1"), nameOf(212));
    EXPECT_EQ(label("IDS_SAY_6"), nameOf(222));
    auto target = [&](int32_t id) {
        int32_t v = -1;
        module->getParameterInt(id, &v);
        return v;
    };
    struct StepCase {
        const char* key;
        int32_t id, from, to;
    };
    // Each case sets its own start, so none leans on the one before. Two of them press against the
    // ends, where 96 and 0 must stay. The last leaves string 2 at 96, which the check after the
    // loop relies on.
    for (const StepCase& c : {StepCase{"IDS_UP_1", 212, 96, 96}, StepCase{"IDS_DOWN_1", 212, 0, 0},
                              StepCase{"IDS_UP_3", 216, 29, 30}, StepCase{"IDS_DOWN_6", 222, 43, 42},
                              StepCase{"IDS_UP_2", 214, 95, 96}}) {
        SCOPED_TRACE(c.key);
        module->setParameterInt(c.id, c.from);
        click(panel->window(c.key));
        EXPECT_EQ(target(c.id), c.to) << "a step stays within 0 .. 96";
        EXPECT_EQ(label(c.id == 212 ? "IDS_SAY_1" : c.id == 214 ? "IDS_SAY_2" : c.id == 216 ? "IDS_SAY_3" : "IDS_SAY_6"),
                  nameOf(c.id))
            << "shown at once";
    }
    EXPECT_EQ(nameOf(214), "-") << "entry 96 names no note";
    const int32_t standard[6] = {19, 24, 29, 34, 38, 43};
    // The cases above moved four of the strings, so all six get the standard tuning back. The
    // targets sit at even numbers from 212 to 222, and entry 19 is the low E that the sine below
    // is built for.
    for (int32_t s = 0; s < 6; ++s) module->setParameterInt(212 + 2 * s, standard[s]);
    panel->OnReflectPresetOnGUI();
    // The low E string, 82.41 Hz, 10 cents sharp.
    const double f = 82.4069 * std::pow(2.0, 10.0 / 1200.0);
    // play is fixed at 220 Hz, so the sine is made here, about 82.88 Hz, with the same block
    // length and running sample counter.
    for (int t = 0; t < 40; ++t) {
        constexpr int32_t kFrames = 512;
        std::vector<float> l(kFrames);
        for (int32_t b = 0; b < 8; ++b) {
            for (int32_t i = 0; i < kFrames; ++i, ++m_sample)
                l[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * f * static_cast<double>(m_sample) / 44100.0));
            float* ins[2] = {l.data(), l.data()};
            engine.processNonInterleaved(ins, ins, kFrames);
        }
        panel->context().tick();
    }
    float c = 99, k = 0;
    module->getParameterFloat(211, &c);
    module->getParameterFloat(223, &k);
    std::printf("E string 10 cents sharp: %+.2f cents, strength %.1f, label %s\n", c, k, label("IDS_SAY_CENTS_1").c_str());
    EXPECT_NEAR(c, 10.0f, 3.0f);
    char expect[16];
    std::snprintf(expect, sizeof expect, "(%d)", static_cast<int>(c));
    // 0.25 / 0.03 is a strength of about 8.33, the point where the brightness reaches 0.25 and the
    // text appears. Below it the label is blank and there is nothing to compare.
    if (k >= 0.25f / 0.03f) {
        EXPECT_EQ(label("IDS_SAY_CENTS_1"), expect);
    }
    auto* strip = dynamic_cast<korStaticBitmap*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_STROBE_BITMAP_1")));
    ASSERT_TRUE(strip && strip->composedBitmap);
    // Takes the dimmed colours too, by the ratio of red to green, since the strength decides how
    // bright the blocks are. The counted field holds 14 rows, so a whole block of 15 columns has
    // at most 210 pixels there, and more than 200 asks for about one full block.
    EXPECT_GT(countPixels(*strip->composedBitmap, 3, 6, 73, 20, [](const uint8_t* p) { return p[KOR_R] > 60 && p[KOR_R] > 2 * p[KOR_G]; }),
              200)
        << "the string's blocks";
    EXPECT_TRUE(shoot(panel, "face_utl_multi_tuner.png"));
}

TEST_F(ToolFaces, AnalyserWithALiveSineShowsItsSpectrumOnTheTicksItsClockGivesAndHoldsIt) {
    korFacePanel* panel = show("utl_fanalyzer");
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(engine.prepareProcessing());
    panel->stopTimer();
    auto* graph = dynamic_cast<korGraph*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_GRAPH")));
    ASSERT_NE(graph, nullptr);
    EXPECT_FLOAT_EQ(graph->xMax[0], 22050.0f);
    EXPECT_FLOAT_EQ(graph->yMin[0], -96.0f);
    auto* slow = dynamic_cast<korPushButton*>(panel->window("IDS_SLOW"));
    ASSERT_TRUE(slow && slow->getState()) << "the module's default: slow";
    auto sine = [&](float amplitude, double hz) {
        constexpr int32_t kFrames = 512;
        std::vector<float> l(kFrames);
        for (int32_t b = 0; b < 40; ++b) {  // past the chain's fade-in, the ring full
            for (int32_t i = 0; i < kFrames; ++i, ++m_sample)
                l[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(m_sample) / 44100.0));
            float* ins[2] = {l.data(), l.data()};
            engine.processNonInterleaved(ins, ins, kFrames);
        }
    };
    // A reference to the curve in the graph, not a copy: each peakBin call below sees what the
    // latest tick put there.
    const korGraphCurve& live = graph->curves[0];
    auto peakBin = [&] { return std::max_element(live.samples.begin(), live.samples.end()) - live.samples.begin(); };
    // The timer ran while the face was made: a rest sets the clock to 14
    // ticks, whatever it stood at.
    sine(0.5f, 1000.0);
    // The disabled tick is what resets the wait; enabling again without a tick between would leave
    // the clock unaware of the rest. Thirteen ticks may then pass without an analysis of the 1 kHz
    // sine.
    module->setParameterBool(KOR_PARAM_MODULE_ENABLE, false);
    panel->context().tick();
    module->setParameterBool(KOR_PARAM_MODULE_ENABLE, true);
    for (int t = 1; t < 14; ++t) panel->context().tick();
    EXPECT_TRUE(!live.hasData() || peakBin() != 93) << "nothing before the 14th tick";
    panel->context().tick();
    ASSERT_EQ(live.count(), 2048);
    // 44100 / 4096 is 10.77 Hz a bin, so 1000 Hz lies at 92.9 and peaks in 93. In the same way
    // 2000 Hz falls in 186 and 4000 Hz, at 371.5, in 372. The tones lie a little off the bin
    // centres, which is why the level check is wider than in the pure analysis test.
    EXPECT_EQ(peakBin(), 93) << "1 kHz in bins of 10.77 Hz";
    EXPECT_NEAR(live.samples[93], 8.656 * std::log(512.0), 1.5);
    EXPECT_EQ(live.colour, wxColour(0, 0, 0));
    EXPECT_TRUE(shoot(panel, "face_utl_fanalyzer.png"));
    // Slow: silence now, but the curve stays until the tenth tick.
    sine(0.0f, 1000.0);
    for (int t = 1; t < 10; ++t) panel->context().tick();
    EXPECT_EQ(peakBin(), 93);
    panel->context().tick();
    EXPECT_EQ(*std::max_element(live.samples.begin(), live.samples.end()), -192.0f) << "silence, every bin";
    // Fast: every tick.
    click(slow);
    EXPECT_FALSE(slow->getState());
    sine(0.5f, 2000.0);
    // The wait of ten ticks was set by the last slow analysis, before the button went off, and the
    // click does not shorten it. The analysis on the tenth tick is the first to report the fast
    // pace to the clock.
    for (int t = 1; t < 10; ++t) panel->context().tick();
    panel->context().tick();
    EXPECT_EQ(peakBin(), 186) << "the slow wait still ran out";
    sine(0.5f, 4000.0);
    panel->context().tick();
    EXPECT_EQ(peakBin(), 372) << "the very next tick";
    // A hold keeps this spectrum in its colour; off, it goes.
    click(panel->window("IDS_HOLD2"));
    ASSERT_TRUE(graph->curves[2].hasData());
    EXPECT_EQ(graph->curves[2].colour, wxColour(122, 22, 22));
    // The hold copies the live samples as they stand at the click; the new sine further down then
    // moves the live curve alone.
    EXPECT_EQ(graph->curves[2].samples, live.samples);
    sine(0.5f, 1000.0);
    panel->context().tick();
    EXPECT_EQ(std::max_element(graph->curves[2].samples.begin(), graph->curves[2].samples.end()) -
                  graph->curves[2].samples.begin(),
              372)
        << "frozen";
    click(panel->window("IDS_HOLD2"));
    EXPECT_FALSE(graph->curves[2].hasData());
    // The level offset moves the window of levels.
    auto* offset = dynamic_cast<korControl*>(panel->window("IDS_DB_OFFSET"));
    offset->setValue(10.0f);
    offset->sendValueEvent();
    // The offset is taken from both ends of the axis: +10 moves the bottom from -96 to -106 and
    // the top from 0 to -10, so the curve appears 10 dB higher without its samples changing.
    EXPECT_FLOAT_EQ(graph->yMin[0], -106.0f);
    EXPECT_FLOAT_EQ(graph->yMax[0], -10.0f);
}

// The chain keeps NaN from its input, so a module that hands out NaN
// samples stands in for a broken one: each analysis writes one line,
// however many samples it replaced, and shows finite levels.
class NanSamples : public korcModuleCore<float, 0> {
public:
    // There is no engine to prepare the module, so the constructor does it; a module at rest would
    // keep the face's clock from reaching an analysis.
    NanSamples() : korcModuleCore<float, 0>(nullptr) { prepare(); }
    const char* getName() override { return "utl_fanalyzer"; }
    int32_t getCategory() override { return 0; }
    Ux_korModulePanel* createGUI(wxWindow*, const korPoint&) override { return nullptr; }
    int32_t OnSetPreset(const void*, int32_t) override { return 1; }
    int32_t getPresetSize() override { return 0; }
    std::unique_ptr<uint8_t[]> OnGetPreset() override { return nullptr; }
    bool OnSetParameter(int32_t, float, int32_t, bool) override { return true; }
    bool OnGetParameter(int32_t, float*, int32_t*, bool*) override { return false; }
    bool OnGetParameterData(int32_t id, float* out, int32_t count) override {
        // 135 is the block of samples the analyser's face reads; other requests are refused.
        if (id != 135 || !out) return false;
        // Every odd sample is NaN, so a request for 4096 samples carries 2048 of them, the number
        // the logged line is checked for.
        for (int32_t i = 0; i < count; ++i) out[i] = i % 2 ? NAN : 0.25f;
        return true;
    }
};

TEST_F(ToolFaces, AnalyserOfAModuleHandingOutNanWritesOneLineAnAnalysis) {
    engine.createGUI(frame);
    korGuiRunUntilIdle();
    NanSamples nan;
    const korFace::Face* face = korFindFace("utl_fanalyzer");
    ASSERT_NE(face, nullptr);
    // The module is in no catalogue, so show cannot make its face: the panel is built by hand from
    // the face registered under the analyser's name and given this module in place of a real one.
    auto* panel = new korFacePanel(*face, frame, &nan, nullptr, korPoint{0, 0});
    panel->setUpPanel();
    panel->stopTimer();
    korGuiRunUntilIdle();
    auto* graph = dynamic_cast<korGraph*>(panel->FindWindow(wxXmlResource::GetXRCID("IDS_GRAPH")));
    ASSERT_NE(graph, nullptr);
    // Started after the panel stands and its timer is off, so the counts hold the lines of the
    // ticks below and nothing from the setup.
    korLogCapture log;
    for (int t = 1; t <= 32; ++t) {
        panel->context().tick();
        // The first analysis falls on tick 30, then one follows each tick: the counts are 0 up to
        // tick 29, then 1, 2 and 3.
        EXPECT_EQ(log.countText("not finite"), t < 30 ? 0 : t - 29) << "tick " << t;
    }
    const auto lines = log.lines(KOR_LOG_WARNING, "not finite");
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines[0].text.find("2048 samples"), std::string::npos) << lines[0].text;
    ASSERT_TRUE(graph->curves[0].hasData());
    EXPECT_TRUE(std::all_of(graph->curves[0].samples.begin(), graph->curves[0].samples.end(),
                            [](float v) { return std::isfinite(v); }));
    // The panel keeps a pointer to the module on this function's stack, so it has to be gone
    // before nan goes out of scope.
    panel->Destroy();
    korGuiRunUntilIdle();
}

// ---------------------------------------------------------------- levels

// The peak that reads -6 dB on the meters' law (8.656 ln x).
float amplitudeOf(float db) { return static_cast<float>(std::exp(db / 8.656)); }

// One learn: what is played, the level set before it and the levels it must leave. learned2 is
// checked for the stereo module alone, which has a second level.
struct LearnCase {
    const char* module;
    float left, right;         // input peaks, dB; NAN: silence
    float levelBefore;         // both levels before the learn
    float learned, learned2;   // the levels after it
};
// A learn sets each level to minus the peak in dB, so that peak plus level is 0. It stops at 32: a
// peak of -40 gets 32 and not 40. A silent side has no peak to bring up and keeps its former
// level, in stereo independently of the other side.
const LearnCase kLearns[] = {
    {"utl_levels", -6.0f, -6.0f, 0.0f, 6.0f, 6.0f},
    {"utl_levels", 3.0f, 3.0f, 0.0f, -3.0f, -3.0f},
    {"utl_levels", -40.0f, -40.0f, 0.0f, 32.0f, 32.0f},
    {"utl_levels", NAN, NAN, 4.0f, 4.0f, 4.0f},  // silence keeps the level
    {"utl_stereo_levels", -6.0f, -12.0f, 0.0f, 6.0f, 12.0f},
    {"utl_stereo_levels", -6.0f, NAN, 2.0f, 6.0f, 2.0f},
};

TEST_F(ToolFaces, LevelLearnBringsEachPeakToFullScaleForFiftyTicksWithoutAutomation) {
    for (const LearnCase& c : kLearns) {
        SCOPED_TRACE(std::string(c.module) + " " + std::to_string(c.left) + " " + std::to_string(c.right));
        const bool stereo = std::string(c.module) == "utl_stereo_levels";
        korFacePanel* panel = show(c.module);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(engine.prepareProcessing());
        panel->stopTimer();  // ticks by hand
        module->setParameterFloat(28, c.levelBefore);
        if (stereo) module->setParameterFloat(229, c.levelBefore);
        panel->OnReflectPresetOnGUI();
        auto* learn = dynamic_cast<korPushButton*>(panel->window("IDS_LEARN"));
        ASSERT_NE(learn, nullptr);
        play(0.9f, 0.9f, 4);  // louder than the learn hears: the press clears it
        click(learn);
        ASSERT_TRUE(learn->getState());
        const float l = std::isnan(c.left) ? 0.0f : amplitudeOf(c.left);
        const float r = std::isnan(c.right) ? 0.0f : amplitudeOf(c.right);
        play(l, stereo ? r : l);
        // Emptied after the click, whose own traffic is of no interest, so the count further down
        // covers what the learning ticks themselves send.
        engine.automation.clear();
        for (int32_t tick = 1; tick <= 49; ++tick) ASSERT_TRUE(panel->context().tick());
        EXPECT_TRUE(learn->getState()) << "still learning at tick 49";
        EXPECT_NEAR(getFloat(28), c.learned, 0.02f);
        auto* knob = dynamic_cast<korControl*>(panel->window("IDS_LEVEL_ADJUST"));
        EXPECT_NEAR(knob->value, c.learned, 0.02f) << "the knob shows the learned level";
        if (stereo) {
            EXPECT_NEAR(getFloat(229), c.learned2, 0.02f);
        }
        EXPECT_EQ(engine.count(28) + engine.count(229), 0) << "a learn sends no automation";
        // The output peak now reads about 0 dB on the meters.
        if (!std::isnan(c.left) && c.learned < 32.0f) {
            // 60 blocks, about 0.7 s, let the meter follow the output at the learned level.
            // Silence and the case stopped at 32 stay out, as their output cannot reach full
            // scale: -40 + 32 is -8 dB.
            play(l, stereo ? r : l, 60);
            panel->context().tick();
            auto* meter = dynamic_cast<korSimpleProgress*>(panel->window("IDS_LEFT"));
            ASSERT_NE(meter, nullptr);
            EXPECT_NEAR(meter->value, 0.0f, 0.3f) << "the learned peak leaves at full scale";
        }
        // For the cases that skipped the meter check this is the 50th tick. For the others the
        // tick before the meter reading was the 50th, and this one is the 51st.
        panel->context().tick();
        EXPECT_FALSE(learn->getState()) << "the learn ends at tick 50";
        module->setParameterFloat(28, 1.5f);
        // A peak of 0.1 is about -19.9 dB, so a learn still running would pull the level from 1.5
        // to about 19.9.
        play(0.1f, 0.1f, 4);
        for (int i = 0; i < 5; ++i) panel->context().tick();
        EXPECT_FLOAT_EQ(getFloat(28), 1.5f) << "no learn after the end";
        if (std::string(c.module) == "utl_levels" && c.left == -6.0f) {
            EXPECT_TRUE(shoot(panel, "face_utl_levels.png"));
        }
        if (stereo && c.right == -12.0f) {
            EXPECT_TRUE(shoot(panel, "face_utl_stereo_levels.png"));
        }
    }
}

TEST_F(ToolFaces, MovingALevelCancelsTheLearnWithoutAnEventAndIsSentAsAutomation) {
    for (const char* name : {"utl_levels", "utl_stereo_levels"}) {
        for (const char* id : {"IDS_LEVEL_ADJUST", "IDS_LEVEL_ADJUST2"}) {
            // The mono module has one level and so no second knob to move.
            if (std::string(name) == "utl_levels" && std::string(id) == "IDS_LEVEL_ADJUST2") continue;
            SCOPED_TRACE(std::string(name) + " " + id);
            korFacePanel* panel = show(name);
            ASSERT_NE(panel, nullptr);
            ASSERT_TRUE(engine.prepareProcessing());
            panel->stopTimer();
            auto* learn = dynamic_cast<korPushButton*>(panel->window("IDS_LEARN"));
            click(learn);
            play(amplitudeOf(-6.0f), amplitudeOf(-6.0f));
            panel->context().tick();
            ASSERT_NEAR(getFloat(28), 6.0f, 0.02f);
            int32_t buttonEvents = 0;
            // Counts events of the learn button itself. Skip passes each on to the handlers bound
            // before, so the counting does not change how the face behaves.
            learn->Bind(wxEVT_BUTTON, [&](wxCommandEvent& e) { ++buttonEvents, e.Skip(); });
            engine.automation.clear();
            auto* knob = dynamic_cast<korControl*>(panel->window(id));
            knob->setValue(-10.0f);
            knob->sendValueEvent();
            korGuiRunUntilIdle();
            EXPECT_FALSE(learn->getState()) << "the learn button goes off";
            EXPECT_EQ(buttonEvents, 0) << "without an event";
            // Exactly one entry, for the parameter of the knob that moved: 28 for the first, 229
            // for the second.
            EXPECT_EQ(engine.count(std::string(id) == "IDS_LEVEL_ADJUST" ? 28 : 229), 1) << "the move is automation";
            play(amplitudeOf(-20.0f), amplitudeOf(-20.0f));
            for (int i = 0; i < 3; ++i) panel->context().tick();
            // A peak of -20 dB would take a live learn to 20. Moving the first knob leaves 28 at
            // the -10 it was given; moving the second leaves it at the learned 6, which shows that
            // either knob stops the learn for both sides.
            EXPECT_NEAR(getFloat(28), std::string(id) == "IDS_LEVEL_ADJUST" ? -10.0f : 6.0f, 0.02f)
                << "the learn changes nothing more";
        }
    }
}

// ---------------------------------------------------------------- valve and tone-stack tests

TEST_F(ToolFaces, ValveAndToneStackTestsShowTheModulesLevelsAndOpenTheirPages) {
    struct Case {
        const char* module;
        std::vector<std::pair<const char*, float>> shown;  // a fresh module's values
        const char* key;
    };
    const Case cases[] = {
        {"utl_tube", {{"IDS_INPUT_ADJUST", 0.0f}, {"IDS_OUTPUT_ADJUST", -16.0f}}, "IDS_TUBE"},
        {"utl_tonestack", {{"IDS_BASS", 5.0f}, {"IDS_MID", 5.0f}, {"IDS_TREBLE", 5.0f}}, "IDS_TONESTACK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        korFacePanel* panel = show(c.module);
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(engine.prepareProcessing());
        for (const auto& [id, v] : c.shown) {
            auto* k = dynamic_cast<korControl*>(panel->window(id));
            ASSERT_NE(k, nullptr) << id;
            EXPECT_FLOAT_EQ(k->value, v) << id;
        }
        EXPECT_TRUE(shoot(panel, std::string("face_") + c.module + ".png"));
        // The page closes however it may; the module then unprepares and
        // prepares, and the face shows its values again.
        std::string caption;
        bool resizable = false, tonestackPage = false, valvePage = false, feedback = false;
        wxTimer closer;
        // The page is modal, so the test cannot act on it in line: the timer fires in the page's
        // own event loop, notes what the checks need while the page still exists, and ends it.
        closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* w : wxTopLevelWindows)
                if (auto* d = dynamic_cast<wxDialog*>(w); d && d->IsModal()) {
                    caption = d->GetTitle().utf8_string();
                    resizable = d->HasFlag(wxRESIZE_BORDER);
                    tonestackPage = dynamic_cast<TweakModuleTonestack*>(d) != nullptr;
                    if (auto* valve = dynamic_cast<TweakModuleTubeV2*>(d)) {
                        valvePage = true;
                        // The tool's page offers the feedback, bound to the module's record.
                        korSlider* s = valve->sliderAt(offsetof(korcTubeSettings, plateGridFeedback));
                        // The slider is looked up by the byte offset of its field in the settings
                        // record. That its value equals the record's shows the page works on
                        // filled data, and the stage pointer that the page was given the valve
                        // stage too.
                        feedback = s && valve->record() && valve->record()->plateGridFeedback == s->getValue() &&
                                   valve->stage() != nullptr;
                        EXPECT_TRUE(korScreenshotWindow(valve, korGuiArtifactPath("valve_page_utl_tube.png")));
                    }
                    EXPECT_EQ(d->GetParent(), panel);
                    d->EndModal(0);
                }
        });
        // Has to be armed before the click, which may not return until the page closes. The 400 ms
        // run afterwards outlasts these 300 ms.
        closer.StartOnce(300);
        korLogCapture log;
        // The module still holds its own value while the knob shows 1, so the knob can only come
        // back to 5 or 0 if the face reads the module again after the page.
        static_cast<korControl*>(panel->window(c.shown.front().first))->setValue(1.0f);  // moved off, no event
        click(panel->window(c.key));
        korGuiRunFor(400);
        if (std::string(c.module) == "utl_tonestack") {
            EXPECT_TRUE(tonestackPage);
            EXPECT_EQ(caption, "Tonestack");
            EXPECT_TRUE(resizable);
            EXPECT_GE(log.countText("OnUnprepare") + log.countText("OnPrepare"), 1) << "prepared again after the page";
            EXPECT_TRUE(module->isPrepared());
            EXPECT_FLOAT_EQ(static_cast<korControl*>(panel->window("IDS_BASS"))->value, 5.0f) << "shown again";
        } else {
            EXPECT_TRUE(valvePage);
            EXPECT_TRUE(feedback) << "the feedback slider over the module's record, the stage handed over";
            EXPECT_EQ(caption, "Tube");
            EXPECT_GE(log.countText("OnUnprepare") + log.countText("OnPrepare"), 1) << "prepared again after the page";
            EXPECT_TRUE(module->isPrepared());
            EXPECT_FLOAT_EQ(static_cast<korControl*>(panel->window("IDS_INPUT_ADJUST"))->value, 0.0f) << "shown again";
        }
    }
}

TEST_F(ToolFaces, EachValveTestTintsItsOwnBackgroundByItsAddressAndADraw) {
    struct TintCase {
        uintptr_t address;
        uint32_t draw;
        float hue, brightness;
    };
    // The hue is 0.05 less 0.001 for each unit of address modulo 128: a remainder of 0 gives 0.05,
    // 120 gives -0.07 and 127 gives -0.077. The brightness is 1.1 less 0.002 for each unit of draw
    // modulo 100: 100 leaves 0, 199 leaves 99 and gives 0.902, and 32767 leaves 67.
    for (const TintCase& t : {TintCase{128 * 7, 100, 0.05f, 1.1f}, TintCase{128 * 3 + 120, 199, -0.07f, 0.902f},
                              TintCase{127, 32767, -0.077f, 1.1f - 0.002f * 67}}) {
        const korValveTint v = korValveTestTint(t.address, t.draw);
        EXPECT_NEAR(v.hue, t.hue, 1e-6f) << t.address;
        EXPECT_NEAR(v.brightness, t.brightness, 1e-6f) << t.draw;
    }
    // Two faces in one chain: each background differs from the picture as
    // drawn, and from the other's.
    korFacePanel* first = show("utl_tube");
    ASSERT_NE(first, nullptr);
    engine.append("utl_tube");
    korGuiRunUntilIdle();
    auto* second = dynamic_cast<korFacePanel*>(engine.getModuleGUI(1, engine.editor()));
    // Both faces are fetched by their place in the chain once the second module is in, so the
    // checks do not depend on the first face's old pointer surviving the append.
    first = dynamic_cast<korFacePanel*>(engine.getModuleGUI(0, engine.editor()));
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, nullptr);
    // The background as it is on disk, without a tint, is the common reference for both faces.
    const korBitmap plain(wxString::FromUTF8(first->getBackgroundImagePath()), wxBITMAP_TYPE_ANY);
    ASSERT_TRUE(plain.isUsable());
    // Sums the absolute differences of the three colour channels at every fourth pixel both ways.
    // b is read at a's coordinates, so it must be at least as large as a.
    auto difference = [](const korBitmap& a, const korBitmap& b) {
        double sum = 0;
        for (int32_t y = 0; y < a.height; y += 4)
            for (int32_t x = 0; x < a.width; x += 4)
                for (int ch = 0; ch < 3; ++ch) sum += std::abs(a.pixelAt(x, y)[ch] - b.pixelAt(x, y)[ch]);
        return sum;
    };
    ASSERT_NE(first->getBackground(), nullptr);
    ASSERT_NE(second->getBackground(), nullptr);
    EXPECT_GT(difference(*first->getBackground(), plain), 0.0);
    EXPECT_GT(difference(*second->getBackground(), plain), 0.0);
    EXPECT_GT(difference(*first->getBackground(), *second->getBackground()), 0.0);
    const double before = difference(*first->getBackground(), plain);
    first->OnReflectPresetOnGUI();
    // The sums are whole numbers over the same pixels, so exact equality is fair; a new draw on
    // refresh would change the tint and, with it, the sum.
    EXPECT_EQ(difference(*first->getBackground(), plain), before) << "a refresh leaves the tint";
}

}  // namespace
