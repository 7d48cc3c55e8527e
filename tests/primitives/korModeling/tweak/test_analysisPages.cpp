// The analysis pages on a real display, opened by a click on their icons in
// the detail dialog of a real amp of an engine (the product's editor
// services, the generated skin): what the harmonic-distortion graph and its
// legend show of the amp's harmonics, the tone lists that change nothing
// until "Refresh", the tone kept for the next page; the oscilloscope's two
// traces of the amp; the transient page's burst through the amp and through
// a private valve stage, measured again by "Refresh"; the curve dialog over the amp's measured response; a missing or unprepared module, and repeated opening
// and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include <wx/choice.h>

#include "kit/korCapture.h"
#include "primitives/korModeling/tweak/TweakModuleOscilloscope.h"
#include "primitives/korModeling/tweak/TweakModuleTransient.h"
#include "primitives/korModeling/tweak/korAutoGraph.h"
#include "primitives/korModeling/tweak/korResponseMeasure.h"
#include "primitives/korModeling/tweak/TweakModuleThdAnalysis.h"
#include "tests/primitives/korModeling/tweak/korPageFixture.h"

namespace {

void choose(wxChoice* list, const wxString& text) { korChooseInList(list, text); }

// Slots of the legend without text are skipped, so the result is compact: index 0 is the first
// entry that has text, whichever slot it came from. An unmeasured graph gives an empty vector.
std::vector<std::string> legendOf(const korGraph& g) {
    std::vector<std::string> texts;
    for (const korGraphLegendEntry& e : g.legend)
        if (!e.text.empty()) texts.push_back(e.text.ToStdString());
    return texts;
}

// The remembered tones and burst are reached through static functions, so they outlive a page and
// would carry over from one test to the next. They are put back to their defaults on both sides of
// each test; otherwise expectations such as "150 Hz" would depend on which test ran before.
class AnalysisPages : public korTweakPageFixture {
protected:
    void SetUp() override {
        // The base class goes first here and last in TearDown, because the engine and the frame
        // used below belong to it.
        korTweakPageFixture::SetUp();
        TweakModuleThdAnalysis::rememberedTone() = {};
        TweakModuleOscilloscope::rememberedTone() = {};
        TweakModuleTransient::rememberedBurst() = {};
        engine.createGUI(frame);
        amp = engine.append("amp_01");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use amp without
        // checking it again.
        ASSERT_NE(amp, nullptr);
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        TweakModuleThdAnalysis::rememberedTone() = {};
        TweakModuleOscilloscope::rememberedTone() = {};
        TweakModuleTransient::rememberedBurst() = {};
        korTweakPageFixture::TearDown();
    }
    // Borrowed from the engine that appended it; no test deletes it.
    Ux_miscCoreAccess* amp = nullptr;
};

// Covers one round of the distortion page: the defaults, the first measurement made on opening,
// choices that leave the graph alone, a second measurement by Refresh, and a second page that
// takes over the choices.
TEST_F(AnalysisPages, AmpsHarmonicsAreListedAndRefreshMeasuresWithTheChosenTone) {
    // Read before the page opens, so that a measurement which changes the skip counter and does
    // not put it back shows up, both while the page is open and after it has closed.
    const int32_t skipBefore = engine.getSkipCounter();
    // An ASSERT inside the lambda leaves only the lambda, and the test goes on after it. The flag
    // is set by the last statement there, so it stays false if the page body was cut short or
    // never ran.
    bool checked = false;
    const bool seen = withPage<TweakModuleThdAnalysis>(amp, TWEAK_THD_ANALYSIS, [&](auto& page) {
        EXPECT_EQ(page.GetTitle(), "Harmonic Distortion Analysis");
        EXPECT_EQ(page.module(), amp);
        EXPECT_EQ(page.frequencyList()->GetStringSelection(), "150 Hz");
        EXPECT_EQ(page.levelList()->GetStringSelection(), "0 dB");
        EXPECT_EQ(page.harmonicsList()->GetStringSelection(), "6 harmonics");
        EXPECT_EQ(page.frequencyList()->GetCount(), 9u);
        EXPECT_EQ(page.levelList()->GetCount(), 11u);
        EXPECT_EQ(page.harmonicsList()->GetCount(), 12u);
        korGraph* g = page.graph();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->xUnit[0], "Hz");
        EXPECT_EQ(g->yUnit[0], "dB");
        // Half of 44100 Hz, the highest frequency a spectrum at that sample rate can hold.
        EXPECT_EQ(g->xMax[0], 22050.0f);
        EXPECT_EQ(g->yMin[0], -124.0f);
        EXPECT_EQ(g->yMax[0], 0.0f);
        // The expected 4.990 equals the natural logarithm of 22050 / 150 = 147. For 5000 Hz that
        // logarithm would be about 1.484, but after Refresh the test below expects exactly 2.
        EXPECT_NEAR(g->xWarp[0], 4.990f, 1e-3f);
        const korGraphCurve& spectrum = g->curves[0];
        // Fatal, because max_element on an empty curve would return the end iterator, which the
        // next check must not dereference.
        ASSERT_EQ(spectrum.count(), 4096);
        // The strongest point lies at exactly 0 dB, which is also the top of the scale, so the
        // levels read as relative to the strongest component and not as absolute volts.
        EXPECT_EQ(*std::max_element(spectrum.samples.begin(), spectrum.samples.end()), 0.0f);
        // A valve amp hit with a unit sine: the fundamental on top and a
        // harmonic series under it, each at its own frequency.
        const std::vector<std::string> legend = legendOf(*g);
        // At least four entries also makes legend[0] valid. The upper bound of six matches the "6
        // harmonics" choice with the fundamental counted as one of them.
        ASSERT_GE(legend.size(), 4u);
        EXPECT_LE(legend.size(), 6u);
        // rfind with start position 0 can match only at the beginning, so this is a "starts with"
        // test. What follows the frequency in the text is left open.
        EXPECT_EQ(legend[0].rfind("Fundamental (150 Hz) ", 0), 0u) << legend[0];
        // Legend entries carry their position in axis units, x in Hz and y in dB. The test x > 150
        // leaves out the fundamental itself, which would otherwise satisfy the check on its own.
        int32_t harmonicsAbove60 = 0;
        for (const korGraphLegendEntry& e : g->legend)
            if (!e.text.empty() && e.x > 150.0f && e.y > -60.0f) ++harmonicsAbove60;
        EXPECT_GE(harmonicsAbove60, 1) << "the amp distorts audibly";
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("thd_amp_01.png")));
        korExpectPageLegible(page);
        korExpectLegendClear(*page.graph());

        // New choices measure nothing ...
        const std::vector<float> before = spectrum.samples;
        choose(page.frequencyList(), "5000 Hz");
        choose(page.harmonicsList(), "12 harmonics");
        EXPECT_EQ(g->curves[0].samples, before);
        EXPECT_EQ(legendOf(*g), legend);
        // ... until Refresh: 5000 Hz lists at most up to 20 kHz.
        korClickPageButton(page, korResponsePage::kRefreshId);
        const std::vector<std::string> high = legendOf(*g);
        ASSERT_FALSE(high.empty());
        // The multiples of 5000 Hz up to 20 kHz are 5000, 10000, 15000 and 20000, so four entries
        // are the most there can be although 12 harmonics are chosen.
        EXPECT_LE(high.size(), 4u);
        EXPECT_EQ(high[0].rfind("Fundamental (5000 Hz) ", 0), 0u) << high[0];
        EXPECT_EQ(g->xWarp[0], 2.0f);
        EXPECT_EQ(engine.getSkipCounter(), skipBefore) << "the engine runs again between measurements";
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("thd_amp_01_5000hz.png")));
        checked = true;
    });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(checked);
    EXPECT_EQ(engine.getSkipCounter(), skipBefore);
    // The next page starts from the tone chosen on this one.
    EXPECT_TRUE(withPage<TweakModuleThdAnalysis>(amp, TWEAK_THD_ANALYSIS, [&](auto& page) {
        EXPECT_EQ(page.frequencyList()->GetStringSelection(), "5000 Hz");
        EXPECT_EQ(page.harmonicsList()->GetStringSelection(), "12 harmonics");
        // The level was not touched on the first page, so it comes back with its default beside
        // the two changed choices.
        EXPECT_EQ(page.levelList()->GetStringSelection(), "0 dB");
    }));
}

// Curve 0 is the amp's output and curve 1 the input tone, each with its own y scale. The sample
// counts follow from the chosen tone: periods / frequency * 44100.
TEST_F(AnalysisPages, OscilloscopeDrawsTheAmpsAnswerOverTheToneAcrossTheWholeAxis) {
    const int32_t skipBefore = engine.getSkipCounter();
    bool checked = false;
    EXPECT_TRUE(withPage<TweakModuleOscilloscope>(amp, TWEAK_OSCILLOSCOPE, [&](auto& page) {
        EXPECT_EQ(page.GetTitle(), "Oscilloscope");
        EXPECT_EQ(page.frequencyList()->GetStringSelection(), "300 Hz");
        EXPECT_EQ(page.levelList()->GetStringSelection(), "0 dB");
        EXPECT_EQ(page.periodsList()->GetStringSelection(), "4 periods");
        EXPECT_EQ(page.levelList()->GetCount(), 19u);
        EXPECT_EQ(page.periodsList()->GetCount(), 10u);
        korGraph* g = page.graph();
        // Four periods of 300 Hz last 13.333 ms, which is 588 samples at 44100 Hz. The x axis
        // below has to end at the same 13.333 ms.
        ASSERT_EQ(g->curves[0].count(), 588);
        ASSERT_EQ(g->curves[1].count(), 588);
        EXPECT_EQ(g->xUnit[0], "ms");
        EXPECT_EQ(g->yUnit[0], "V");
        EXPECT_EQ(g->yUnit[1], "V");
        EXPECT_EQ(g->xMin[0], 0.0f);
        EXPECT_NEAR(g->xMax[0], 13.333f, 1e-3f) << "the axis ends where the traces end";
        // The input tone at 0 dB peaks at 1, and the scale leaves half as much again above it,
        // which gives 1.5 on either side.
        EXPECT_NEAR(g->yMax[1], 1.5f, 1e-3f);
        EXPECT_NEAR(g->yMin[1], -1.5f, 1e-3f);
        float peak = 0;
        // The amp's gain is not fixed here, so the output scale is checked against the peak found
        // in the trace itself, with a tolerance that grows with that peak.
        for (float y : g->curves[0].samples) peak = std::max(peak, std::fabs(y));
        EXPECT_GT(peak, 0.0f) << "the amp answers";
        EXPECT_NEAR(g->yMax[0], 1.5f * peak, 1e-6f * peak);
        EXPECT_EQ(legendOf(*g), (std::vector<std::string>{"Output (Red)", "Input (Blue)"}));
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("oscilloscope_amp_01.png")));
        korExpectPageLegible(page);
        korExpectLegendClear(*g);
        choose(page.periodsList(), "10 periods");
        choose(page.frequencyList(), "1000 Hz");
        EXPECT_EQ(g->curves[0].count(), 588) << "choosing measures nothing";
        korClickPageButton(page, korResponsePage::kRefreshId);
        // Ten periods of 1000 Hz last 10 ms, or 441 samples at 44100 Hz. The count differs from
        // the 588 before, which shows that Refresh took both new choices.
        EXPECT_EQ(g->curves[0].count(), 441);
        EXPECT_NEAR(g->xMax[0], 10.0f, 1e-3f);
        EXPECT_EQ(engine.getSkipCounter(), skipBefore);
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("oscilloscope_amp_01_1000hz.png")));
        checked = true;
    }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(engine.getSkipCounter(), skipBefore);
}

// The largest |sample| of a trace between two sample numbers.
float peakBetween(const korGraphCurve& c, int32_t from, int32_t to) {
    // The range is half open, with from included and to left out, and it is clipped to the trace,
    // so callers may pass bounds beyond either end. An empty range or an empty curve gives 0, the
    // same as silence.
    float peak = 0;
    for (int32_t i = std::max(from, 0); i < std::min(to, c.count()); ++i) peak = std::max(peak, std::fabs(c.samples[i]));
    return peak;
}

// Lengths are derived from the amp's own sample rate, and the loudness limits are relative to the
// amp's answer, so the checks hold for another rate or gain. Positions in the trace are sample
// numbers: at 44100 Hz the burst starts at 11025 and the trace ends at 44100.
TEST_F(AnalysisPages, TransientDrawsTheAmpsAnswerToTheBurstOverTheWholeAnalysisLength) {
    const int32_t skipBefore = engine.getSkipCounter();
    const float rate = amp->getSampleRate();
    const int32_t samples = static_cast<int32_t>(rate);  // 1 sec
    bool checked = false;
    EXPECT_TRUE(withPage<TweakModuleTransient>(amp, TWEAK_TRANSIENT, [&](auto& page) {
        EXPECT_EQ(page.GetTitle(), "Transient");
        EXPECT_EQ(page.frequencyList()->GetStringSelection(), "300 Hz");
        EXPECT_EQ(page.peakList()->GetStringSelection(), "0 dB");
        EXPECT_EQ(page.transientList()->GetStringSelection(), "100 ms");
        EXPECT_EQ(page.analysisList()->GetStringSelection(), "1 sec");
        EXPECT_EQ(page.frequencyList()->GetCount(), 9u);
        EXPECT_EQ(page.peakList()->GetCount(), 19u);
        EXPECT_EQ(page.transientList()->GetCount(), 9u);
        EXPECT_EQ(page.analysisList()->GetCount(), 4u);
        korGraph* g = page.graph();
        ASSERT_EQ(g->curves[0].count(), samples);
        ASSERT_EQ(g->curves[1].count(), samples);
        EXPECT_EQ(g->xUnit[0], "ms");
        EXPECT_EQ(g->yUnit[0], "V");
        EXPECT_EQ(g->yUnit[1], "V");
        EXPECT_EQ(g->xMin[0], 0.0f);
        EXPECT_NEAR(g->xMax[0], 1000.0f, 1e-2f) << "the axis spans the chosen analysis length";
        // The tolerance is one percent of the scale, wider than the 1e-3 allowed for the
        // oscilloscope's steady tone.
        EXPECT_NEAR(g->yMax[1], 1.5f, 0.015f) << "the burst peaks at 0 dB";
        EXPECT_EQ(legendOf(*g), (std::vector<std::string>{"Output (Red)", "Input (Blue)"}));
        // The amp is quiet before the burst, answers it, and its answer has
        // died well away by the end (eight half-lives of the burst later).
        const int32_t start = samples / 4 + (samples % 4 ? 1 : 0);
        // A tenth of the one-second trace is 100 ms, the chosen transient length, so the window
        // covers the burst from its start.
        const float answer = peakBetween(g->curves[0], start, start + samples / 10);
        EXPECT_GT(answer, 0.0f) << "the amp answers";
        EXPECT_NEAR(g->yMax[0], 1.5f * peakBetween(g->curves[0], 0, samples), 1e-6f);
        EXPECT_LT(peakBetween(g->curves[0], 0, start), 1e-3f * answer);
        // The last twentieth is the final 50 ms, samples 41895 to 44099 at 44100 Hz. What remains
        // there must be under a fifth of the answer's peak.
        EXPECT_LT(peakBetween(g->curves[0], samples - samples / 20, samples), 0.2f * answer);
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("transient_amp_01.png")));
        korExpectPageLegible(page);
        choose(page.analysisList(), "10 ms");
        choose(page.transientList(), "1 ms");
        choose(page.frequencyList(), "1000 Hz");
        EXPECT_EQ(g->curves[0].count(), samples) << "choosing measures nothing";
        korClickPageButton(page, korResponsePage::kRefreshId);
        EXPECT_EQ(g->curves[0].count(), samples / 100);
        // The axis end is computed from whole samples because the division drops a fraction. At
        // 44100 Hz, 441 samples give exactly 10 ms; at 22050 Hz, 220 samples would give only 9.977
        // ms.
        EXPECT_NEAR(g->xMax[0], 1000.0f * (samples / 100) / rate, 1e-3f);
        EXPECT_EQ(engine.getSkipCounter(), skipBefore);
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("transient_amp_01_10ms.png")));
        checked = true;
    }));
    EXPECT_TRUE(checked);
    EXPECT_EQ(engine.getSkipCounter(), skipBefore);
    // The burst's frequency was just set to 1000 Hz, so 300 here shows that the two pages keep
    // separate memories and do not share one tone.
    EXPECT_EQ(TweakModuleOscilloscope::rememberedTone().frequency, 300.0f) << "apart from the oscilloscope's tone";
    EXPECT_TRUE(withPage<TweakModuleTransient>(amp, TWEAK_TRANSIENT, [&](auto& page) {
        EXPECT_EQ(page.analysisList()->GetStringSelection(), "10 ms") << "the next page starts from the choice";
        EXPECT_EQ(page.transientList()->GetStringSelection(), "1 ms");
    }));
}

// The valve page's way in: a private stage of the amp's rate, a page of its
// own caption. The stage is driven, not the amp, also by "Refresh".
TEST_F(AnalysisPages, StagePagesDriveTheirStageAgainOnRefresh) {
    for (const int32_t configuration : {1, 0}) {
        // Declared outside the page loop because the pages are given its address: the stage has to
        // outlive each page, including the deferred deletion that the idle run at the end of the
        // loop carries out.
        korcTube3<float, 0> stage;
        korcTubeSettings settings;
        korcTubeSettings::setDefaults(1, &settings);
        settings.configuration = configuration;
        stage.setup(amp->getSampleRate(), &settings);
        for (const bool transient : {true, false}) {
            SCOPED_TRACE(testing::Message() << configuration << (transient ? " transient" : " oscilloscope"));
            const int32_t windows = korCountWindows();
            {
                // The unique_ptr deletes the page if an ASSERT leaves the test early. On the
                // normal way out it gives the page up to Destroy().
                std::unique_ptr<korResponsePage> page;
                if (transient) {
                    auto* p = new TweakModuleTransient(frame, wxID_ANY, "Transient response");
                    EXPECT_EQ(p->set(amp, &stage), 0);
                    page.reset(p);
                } else {
                    auto* p = new TweakModuleOscilloscope(frame, wxID_ANY, "Sine wave response");
                    p->set(amp, &stage);
                    page.reset(p);
                }
                korGraph* g = page->graph();
                // Round 0 looks at what set() measured without a click, round 1 at what Refresh
                // measured. Both must show the same stage.
                for (int32_t round = 0; round < 2; ++round) {
                    SCOPED_TRACE(round ? "refreshed" : "opened");
                    if (round) korClickPageButton(*page, korResponsePage::kRefreshId);
                    ASSERT_TRUE(g->curves[0].hasData());
                    // In configuration 1 the output equals the input sample for sample. The amp
                    // distorts its input, so this equality also tells that the stage was driven
                    // and not the amp, after Refresh too.
                    if (configuration == 1)
                        EXPECT_EQ(g->curves[0].samples, g->curves[1].samples) << "the stage without a model passes";
                    else
                        EXPECT_GT(g->yMax[0], 0.01f) << "the plate follower answers";
                }
                // Measuring does not need a visible window, so the page is shown only where a
                // screenshot is wanted.
                if (configuration == 0) {
                    page->Show();
                    korGuiRunUntilIdle();
                    EXPECT_TRUE(korScreenshotWindow(page.get(), korGuiArtifactPath(transient ? "transient_stage.png"
                                                                                             : "oscilloscope_stage.png")));
                }
                page.release()->Destroy();
            }
            // wxWidgets puts off deleting a destroyed top-level window until the event loop is
            // idle. Without this run the page would still be counted on the next line.
            korGuiRunUntilIdle();
            EXPECT_EQ(korCountWindows(), windows);
            EXPECT_EQ(engine.getSkipCounter(), 0);
        }
    }
}

// Measures the amp directly, then hands the same numbers to the curve dialog in several forms. The
// expected scale is the curve's range with a tenth of its span added at each end: a curve from -20
// to 0 dB would get -22 to 2.
TEST_F(AnalysisPages, CurveDialogShowsTheAmpsResponseOnPaddedScales) {
    korResponseMeasurement r;
    ASSERT_EQ(korMeasureResponse(amp, r), korMeasureResult::Measured);
    const auto [lo, hi] = std::minmax_element(r.magnitude.begin(), r.magnitude.end());
    // With a span above 1 dB the padding is above 0.1 dB, far more than the 1e-3 tolerance, so an
    // unpadded scale cannot pass.
    ASSERT_GT(*hi - *lo, 1.0f) << "the amp shapes its tone";
    std::vector<double> wide(r.magnitude.begin(), r.magnitude.end());
    // The last value is raised by about 4.1e-6, so the expected limits stay those of the float
    // curve within the tolerance, while the conversion to float has real work to do.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] += 1e-9 * double(i);  // below float precision
    // A curve without a span has no tenth to add; the expected scale is then one unit to each
    // side, -4 to -2. The length passed to showCurves must stay 100, since the dialog gets a bare
    // pointer.
    const std::vector<float> constant(100, -3.0f);
    // Key 13 is expected to open the dialog and 'B' to open none. The limits of the 'B' row are
    // never compared.
    const struct {
        const char* name;
        bool two, wide, constant;
        int32_t key;
        float low0, high0;
    } cases[] = {
        {"magnitude and phase", true, false, false, 13, *lo - 0.1f * (*hi - *lo), *hi + 0.1f * (*hi - *lo)},
        {"double magnitude", false, true, false, 13, *lo - 0.1f * (*hi - *lo), *hi + 0.1f * (*hi - *lo)},
        {"constant curve", false, false, true, 13, -4.0f, -2.0f},
        {"other key not held", false, false, false, 'B', 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool shown = false;
        const int32_t windows = korCountWindows();
        // The hook must be in place before showCurves, which does not return until the modal
        // dialog ends. It runs during that call, so capturing the test's locals by reference is
        // fine.
        if (c.key == 13) korInsideNextModal([&] {
            auto* d = korFindModalDialog<korAutoGraph>();
            ASSERT_NE(d, nullptr);
            // Set only once the dialog was found, so a failed search also fails the check after
            // the call.
            shown = true;
            korGuiRunUntilIdle();
            korGraph* g = d->graph();
            EXPECT_EQ(d->GetTitle(), "Amp response");
            EXPECT_EQ(g->curves[0].hasData(), true);
            EXPECT_EQ(g->curves[1].hasData(), c.two);
            EXPECT_NEAR(g->yMin[0], c.low0, 1e-3f);
            EXPECT_NEAR(g->yMax[0], c.high0, 1e-3f);
            EXPECT_TRUE(std::isfinite(g->yMin[0]) && g->yMax[0] > g->yMin[0]) << "a scale with a span";
            EXPECT_EQ(g->xUnit[0], "Hz");
            EXPECT_EQ(g->yUnit[0], "dB");
            EXPECT_EQ(g->xMax[0], 22050.0f);
            if (c.two) {
                EXPECT_EQ(g->yUnit[1], "Radians");
                const float span = r.highestPhase - r.lowestPhase;
                EXPECT_NEAR(g->yMin[1], r.lowestPhase - 0.1f * span, 1e-3f);
                EXPECT_TRUE(korScreenshotWindow(d, korGuiArtifactPath("curve_dialog_amp_01.png")));
                korExpectPageLegible(*d);
            }
            if (c.wide) {
                // Differences are counted first and reported once, instead of up to 4096 separate
                // failures.
                int32_t off = 0;
                for (size_t i = 0; i < wide.size(); ++i)
                    if (g->curves[0].samples[i] != static_cast<float>(wide[i])) ++off;
                EXPECT_EQ(off, 0) << "each value as the nearest float";
            }
            if (c.constant) EXPECT_TRUE(korScreenshotWindow(d, korGuiArtifactPath("curve_dialog_constant.png")));
            // Ends the modal loop and lets showCurves return to the test.
            d->EndModal(wxID_CANCEL);
        });
        if (c.wide)
            korAutoGraph::showCurves(frame, wide.data(), 4096, 0.0f, 22050.0f, c.key, static_cast<const double*>(nullptr),
                                     -1.0f, "dB", "Radians", "Hz", "Amp response");
        else if (c.constant)
            korAutoGraph::showCurves(frame, constant.data(), 100, 0.0f, 22050.0f, c.key, nullptr, -1.0f, "dB",
                                     "Radians", "Hz", "Amp response");
        else
            korAutoGraph::showCurves(frame, r.magnitude.data(), 4096, 0.0f, 22050.0f, c.key,
                                     c.two ? r.phase.data() : nullptr, 4.0f, "dB", "Radians", "Hz", "Amp response");
        korGuiRunUntilIdle();
        EXPECT_EQ(shown, c.key == 13);
        EXPECT_EQ(korCountWindows(), windows);
    }
}

// Two cases that differ in what the user gets: without a module there is a log line and no page,
// while an unprepared module still opens its page, with empty curves and one message box.
TEST_F(AnalysisPages, MissingModuleGivesOneLineAndNoPageAndUnpreparedOneMessage) {
    for (const auto& [kind, line] : {std::pair{TWEAK_THD_ANALYSIS, "Harmonic distortion analysis without a module"},
                                     std::pair{TWEAK_OSCILLOSCOPE, "Oscilloscope without a module"},
                                     std::pair{TWEAK_TRANSIENT, "Transient analysis without a module"}}) {
        SCOPED_TRACE(line);
        // A fresh capture for each kind, so the count of one line does not include an earlier
        // round.
        korLogCapture log;
        tweakComponent component;
        component.kind = kind;
        const int32_t windows = korCountWindows();
        // A page that did open would be ended here, and counted.
        int32_t pages = 0;
        korInsideNextModal([&] {
            if (auto* page = korFindModalDialog<korResponsePage>()) {
                ++pages;
                page->EndModal(wxID_CANCEL);
            }
        });
        // True is expected although no page opens, so the return value cannot be used to tell
        // whether one did.
        EXPECT_TRUE(korOpenTweakPage(component, nullptr, frame));
        korGuiRunUntilIdle();
        EXPECT_EQ(pages, 0) << "no page";
        EXPECT_EQ(korCountWindows(), windows);
        EXPECT_EQ(log.countText(line), 1) << "one line";
    }
    korMessageCapture boxes;
    // The change is made under the engine lock, and the lock is released again before a page
    // opens.
    amp->lockEngine();
    amp->unprepare();
    amp->unlockEngine();
    EXPECT_TRUE(withPage<TweakModuleThdAnalysis>(amp, TWEAK_THD_ANALYSIS, [&](auto& page) {
        EXPECT_FALSE(page.graph()->curves[0].hasData());
        EXPECT_TRUE(legendOf(*page.graph()).empty());
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("thd_unprepared.png")));
    }));
    EXPECT_TRUE(withPage<TweakModuleTransient>(amp, TWEAK_TRANSIENT, [&](auto& page) {
        EXPECT_FALSE(page.graph()->curves[0].hasData());
        EXPECT_FALSE(page.graph()->curves[1].hasData());
        EXPECT_TRUE(legendOf(*page.graph()).empty());
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("transient_unprepared.png")));
    }));
    // A direct caller gets the line and no measurement.
    {
        korLogCapture log;
        TweakModuleTransient page(frame, wxID_ANY, "Transient response");
        // The result is 0 here just as it is for a real stage, so only the log line and the empty
        // curve tell that nothing was measured.
        EXPECT_EQ(page.set(nullptr, nullptr), 0);
        EXPECT_EQ(log.countText("Transient analysis without a module"), 1);
        EXPECT_FALSE(page.graph()->curves[0].hasData());
    }
    // One box from the distortion page and one from the transient page; the direct call without a
    // module adds none. The check is fatal because the loop below indexes both boxes.
    ASSERT_EQ(boxes.count(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_EQ(boxes.boxes()[i].text, "amp_01 is not prepared for processing: there is nothing to measure.");
    EXPECT_EQ(engine.getSkipCounter(), 0);
    // Puts the amp back into the prepared state it had before this test changed it.
    amp->lockEngine();
    amp->prepare();
    amp->unlockEngine();
}

TEST_F(AnalysisPages, TwentyOpenCloseCyclesLeaveNoWindows) {
    // Each page is opened once before the counts are taken, so that windows created once on first
    // use and then kept are not mistaken for leftovers.
    ASSERT_TRUE(withPage<TweakModuleThdAnalysis>(amp, TWEAK_THD_ANALYSIS, [](auto&) {}));
    ASSERT_TRUE(withPage<TweakModuleOscilloscope>(amp, TWEAK_OSCILLOSCOPE, [](auto&) {}));
    ASSERT_TRUE(withPage<TweakModuleTransient>(amp, TWEAK_TRANSIENT, [](auto&) {}));
    // Both the toolkit's windows and those of the X server are counted, since one can be left
    // behind without the other.
    const int32_t windows = korCountWindows(), xWindows = korCountXWindows();
    int32_t opened = 0;
    // The remainder picks the page: over 20 rounds the oscilloscope and the distortion page open 7
    // times each and the transient page 6 times. Two of them are closed by their Cancel button
    // inside the body; the oscilloscope is left for withPage to close, so both ways out are
    // exercised.
    for (int i = 0; i < 20; ++i)
        opened += (i % 3 == 1   ? withPage<TweakModuleThdAnalysis>(amp, TWEAK_THD_ANALYSIS,
                                                                   [](auto& p) { korClickPageButton(p, wxID_CANCEL); })
                   : i % 3 == 2 ? withPage<TweakModuleTransient>(amp, TWEAK_TRANSIENT,
                                                                 [](auto& p) { korClickPageButton(p, wxID_CANCEL); })
                                : withPage<TweakModuleOscilloscope>(amp, TWEAK_OSCILLOSCOPE, [](auto&) {}))
                      ? 1
                      : 0;  // "Done", or the close box
    // The number opened is compared as well, because cycles that opened nothing would leave
    // nothing behind either.
    expectNothingLeft(opened, 20, windows, xWindows);
}

}  // namespace
