// The valve page on a real display, opened as the player opens it: by a
// click on a valve of a real amp in its detail dialog (the product's editor
// services, the generated skin). What it lists for triodes and pentodes, the
// read-outs that go stale with an edit and come back with "Apply", the
// configurations' impedance and picture, a type change heard through the
// amp, the four analyses on private stages (the live stage left as it was),
// the repairs of a record's values when the page is filled, and repeated
// opening and closing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <wx/choice.h>
#include <wx/radiobut.h>

#include "kit/korCapture.h"
#include "primitives/korModeling/korcTube35.h"
#include "primitives/korModeling/tweak/TweakModuleOscilloscope.h"
#include "primitives/korModeling/tweak/TweakModuleTransient.h"
#include "primitives/korModeling/tweak/TweakModuleTubeV2.h"
#include "primitives/korModeling/tweak/Tubeinternalproperties.h"
#include "primitives/korModeling/tweak/korAutoGraph.h"
#include "primitives/korModeling/tweak/korValveAnalysis.h"
#include "tests/primitives/korModeling/tweak/korPageFixture.h"

namespace {

using Page = TweakModuleTubeV2;

void choose(wxChoice* list, const wxString& text) { korChooseInList(list, text); }
// SetValue on a radio button changes its state without sending an event, so the helper builds the
// event a click would send and hands it to the button's handler. As a command event it climbs to
// the parent windows until something handles it, which is how the page hears of it.
void select(wxRadioButton* b) {
    b->SetValue(true);
    wxCommandEvent e(wxEVT_RADIOBUTTON, b->GetId());
    e.SetEventObject(b);
    e.SetInt(1);
    b->GetEventHandler()->ProcessEvent(e);
}
// The check box has the same need as the radio button: setting it is silent, so the event is sent
// by hand. SetInt carries the new state, so a handler that reads the event and one that reads the
// box see the same value.
void toggle(wxCheckBox* b, bool on) {
    b->SetValue(on);
    wxCommandEvent e(wxEVT_CHECKBOX, b->GetId());
    e.SetEventObject(b);
    e.SetInt(on);
    b->GetEventHandler()->ProcessEvent(e);
}
// A user's drag: the slider takes the value and sends its value event.
void move(korSlider* s, float v) {
    // A failed ASSERT leaves just this helper, not the test that called it. The null check
    // therefore protects the two calls below, while the calling test goes on with its next line.
    ASSERT_NE(s, nullptr);
    s->setValue(v);
    s->dispatchValueEvent(v, false);
}
// A click on the page's button of that id (sliders share some button ids).
void press(wxWindow& page, int id) {
    wxButton* b = nullptr;
    // The search covers direct children and does not stop at a hit, so with two buttons of one id
    // the later child would win. The dynamic_cast keeps out the sliders that share an id.
    for (wxWindow* w : page.GetChildren())
        if (w->GetId() == id && dynamic_cast<wxButton*>(w)) b = static_cast<wxButton*>(w);
    ASSERT_NE(b, nullptr) << id;
    wxCommandEvent e(wxEVT_BUTTON, id);
    e.SetEventObject(b);
    // The event is processed before this call returns. When the handler opens a modal dialog,
    // press comes back only after that dialog has closed, so callers must set up
    // korInsideNextModal before pressing.
    b->GetEventHandler()->ProcessEvent(e);
}
std::string text(wxStaticText* t) { return t->GetLabel().utf8_string(); }
std::vector<std::string> entries(wxChoice* list) {
    std::vector<std::string> out;
    for (unsigned i = 0; i < list->GetCount(); ++i) out.push_back(list->GetString(i).utf8_string());
    return out;
}
// The cast has no type check of its own. It holds for valve components, and callers test pStruct
// for null before they read through the result.
korcTubeSettings* recordOf(const tweakComponent& c) { return static_cast<korcTubeSettings*>(c.pStruct); }

// The level of a 220 Hz sine of amplitude 0.1 through the module (one
// channel, the second half of one second), in dB.
double levelThrough(Ux_miscCoreAccess* module) {
    // At 44.1 kHz this is exactly one second. Blocks of 1024 do not divide it: 43 blocks cover
    // 44032 samples and the last call gets the remaining 68, hence the min below.
    const int32_t n = 44100;
    std::vector<float> x(n);
    for (int32_t i = 0; i < n; ++i) x[i] = 0.1f * std::sin(2.0f * 3.14159265f * 220.0f * i / 44100.0f);
    module->lockEngine();
    for (int32_t at = 0; at < n; at += 1024) {
        // The module works in place: the channel pointer leads into x, so the output replaces the
        // sine that was there and the sum below measures the output.
        float* channels[1] = {x.data() + at};
        module->processFloatBuffers(channels, std::min<int32_t>(1024, n - at), 1);
    }
    module->unlockEngine();
    double sum = 0.0;
    for (int32_t i = n / 2; i < n; ++i) sum += double(x[i]) * x[i];
    // 0.005 is the mean square of the input, 0.1 * 0.1 / 2, so an unchanged signal reads 0 dB.
    // Half the amplitude gives a ratio of 0.25 and 4.328 * ln(0.25), about -6.0 dB. A silent
    // output would give minus infinity.
    return 4.328 * std::log(sum / (n / 2) / 0.005);
}

class ValvePage : public korTweakPageFixture {
protected:
    // The base fixture is set up first, then the engine gets its window, and the amp is appended
    // last. If the amp is missing, the ASSERT fails in SetUp and gtest does not run the test's
    // body, so the tests may use amp without a check of their own.
    void SetUp() override {
        korTweakPageFixture::SetUp();
        engine.createGUI(frame);
        amp = engine.append("amp_01");
        ASSERT_NE(amp, nullptr);
        korGuiRunUntilIdle();
    }
    // The valve of the amp that `fits`, through the page.
    bool withValve(bool (*fits)(const korcTubeSettings&), const std::function<void(Page&)>& during) {
        // The plain function pointer is wrapped in a lambda that captures it by value. A component
        // without a record is turned down before fits is called, since fits takes a reference. The
        // result tells whether such a page was opened, and the tests expect it to be true.
        return withPage<Page>(amp, TWEAK_TUBE, during, [fits](const tweakComponent& c) {
            return c.pStruct && fits(*recordOf(c));
        });
    }
    // Set by SetUp from what the engine returns; the fixture keeps the bare pointer and does not
    // delete it.
    Ux_miscCoreAccess* amp = nullptr;
};
// The configuration belongs to the condition: the tests that use it expect the plate follower to
// be chosen and its picture shown, which is configuration 0.
bool triode(const korcTubeSettings& r) { return isTriodeType(r.valveType) && r.configuration == 0; }
// The configuration is left open here, so a test that needs push-pull has to select it first.
bool pentode(const korcTubeSettings& r) { return !isTriodeType(r.valveType); }

TEST_F(ValvePage, TriodeListsTriodesAndItsReadoutsGoStaleWithAnEditUntilApply) {
    EXPECT_TRUE(withValve(triode, [&](Page& page) {
        korcTubeSettings* r = page.record();
        ASSERT_NE(r, nullptr);
        // A count alone would let a pentode slip in for a triode, so each listed name is checked
        // as well. The selected entry must then be the name of the type in the record.
        const auto types = entries(page.typeList());
        EXPECT_EQ(types.size(), 10u);
        for (const std::string& t : types) EXPECT_NE(t.find("Triode"), std::string::npos) << t;
        EXPECT_EQ(page.typeList()->GetStringSelection().utf8_string(), korcTubeTypeName(r->valveType));
        EXPECT_EQ(page.FindWindow(Page::kFeedbackId), nullptr) << "no feedback slider from the detail dialog";
        EXPECT_EQ(page.sliderAt(offsetof(korcTubeSettings, plateGridFeedback)), nullptr);
        korSlider* load = page.sliderAt(offsetof(korcTubeSettings, plateLoad));
        EXPECT_EQ(load->label, "Plate load (Rp)");
        EXPECT_EQ(load->rangeMin, 20.0f);
        EXPECT_EQ(load->rangeMax, 500.0f);
        EXPECT_EQ(page.pictureName(), "tube_config_pf.jpg");
        EXPECT_TRUE(page.plateFollower()->GetValue() && page.plateFollower()->IsEnabled());
        EXPECT_FALSE(page.pushPull()->IsEnabled());
        // Both texts are kept from before the edits. The later checks compare against them to tell
        // three states apart: unchanged, stale with question marks, and freshly computed.
        const std::string bypass = text(page.bypassReadout()), miller = text(page.millerReadout());
        // rfind with start position 0 can match at the beginning alone, so a result of 0 means
        // that the text starts with this prefix.
        EXPECT_EQ(bypass.rfind("Bypass cut frequency: ", 0), 0u);
        EXPECT_EQ(miller.rfind("Miller frequency: ", 0), 0u);
        EXPECT_EQ(bypass.find("??"), std::string::npos);
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("valve_page_amp_01.png")));
        korExpectPageLegible(page);

        const float rk = r->cathodeResistor;
        // Twice the value plus one differs from the old value for any Rk from zero up, for example
        // 1.5 becomes 4.0. A slider that did nothing could not pass the next check by chance.
        move(page.sliderAt(offsetof(korcTubeSettings, cathodeResistor)), rk * 2.0f + 1.0f);
        EXPECT_FLOAT_EQ(r->cathodeResistor, rk * 2.0f + 1.0f) << "the record follows the slider";
        EXPECT_EQ(text(page.bypassReadout()), "Bypass cut frequency: ??");
        EXPECT_FALSE(page.bypassReadout()->IsEnabled());
        EXPECT_EQ(text(page.millerReadout()), miller) << "the Miller corner does not depend on Rk";
        // The edit of Rk left the Miller text alone; this edit of Rg is the one that makes it
        // stale. The order of the two moves shows that each read-out answers to its own inputs.
        move(page.sliderAt(offsetof(korcTubeSettings, gridResistor)), 500.0f);
        EXPECT_EQ(text(page.millerReadout()), "Miller frequency: ??");
        // The counter is read just before "Apply" and compared right after it, so the check holds
        // whatever level the counter had at the time.
        const int32_t skips = engine.getSkipCounter();
        press(page, Page::kApplyId);
        EXPECT_EQ(engine.getSkipCounter(), skips) << "the skip counter is given back";
        EXPECT_TRUE(page.bypassReadout()->IsEnabled());
        EXPECT_NE(text(page.bypassReadout()), bypass) << "the stage was set up with the new Rk";
        EXPECT_NE(text(page.millerReadout()), miller) << "and the new Rg";
        EXPECT_EQ(text(page.millerReadout()).find("??"), std::string::npos);
    }));
}

// "Transfer..." on the page: the graph window's checks, its screenshot, and
// its legend and size as a player reads them; true when it was seen.
bool showTransfer(Page& page, const char* shot, const std::function<void(korGraph&)>& check) {
    // Set inside the modal callback. If the dialog is not the expected one, the ASSERT leaves just
    // the callback, seen stays false, and the caller's EXPECT_TRUE reports it.
    bool seen = false;
    korInsideNextModal([&] {
        auto* d = korFindModalDialog<korAutoGraph>();
        ASSERT_NE(d, nullptr);
        seen = true;
        korGuiRunUntilIdle();
        EXPECT_EQ(d->GetTitle(), "Tube transfer function");
        // The check runs as a function of its own, so an ASSERT that fails in it ends the check
        // alone and the dialog below is still closed. Without EndModal the press would not return.
        check(*d->graph());
        EXPECT_TRUE(korScreenshotWindow(d, korGuiArtifactPath(shot)));
        korExpectLegendClear(*d->graph());
        korExpectPageLegible(*d);
        d->EndModal(wxID_CANCEL);
    });
    press(page, Page::kTransferId);
    return seen;
}

TEST_F(ValvePage, PentodeConfigurationsScaleTheImpedanceAndShowTheirPicture) {
    EXPECT_TRUE(withValve(pentode, [&](Page& page) {
        korcTubeSettings* r = page.record();
        const auto types = entries(page.typeList());
        EXPECT_EQ(types.size(), 8u);
        for (const std::string& t : types) EXPECT_NE(t.find("Pentode"), std::string::npos) << t;
        korSlider* load = page.sliderAt(offsetof(korcTubeSettings, plateLoad));
        EXPECT_EQ(load->label, "Transformer impedance (Z)");
        EXPECT_EQ(load->rangeMin, 0.5f);
        EXPECT_EQ(load->rangeMax, 10.0f);
        EXPECT_FALSE(page.plateFollower()->IsEnabled());
        // The valve found may be in another configuration, so the test first brings it to
        // push-pull and then sets the impedance to 2. The steps below count from this known start.
        if (r->configuration != 2) select(page.pushPull());
        ASSERT_EQ(r->configuration, 2);
        move(load, 2.0f);
        EXPECT_TRUE(page.sliderAt(offsetof(korcTubeSettings, classAB))->IsEnabled()) << "class only in push-pull";
        EXPECT_EQ(page.pictureName(), "tube_config_pp.jpg");
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("valve_page_amp_01_pentode.png")));
        korExpectPageLegible(page);
        // Single-ended has four times the push-pull impedance: 2.0 becomes 8.0 and returns to 2.0.
        // Single-ended is chosen twice in a row because choosing the current configuration again
        // must not scale once more, which would give 32.
        const struct {
            wxRadioButton* button;
            int32_t configuration;
            float impedance;
            const char* picture;
        } steps[] = {{page.singleEnded(), 3, 8.0f, "tube_config_se.jpg"},
                     {page.singleEnded(), 3, 8.0f, "tube_config_se.jpg"},
                     {page.pushPull(), 2, 2.0f, "tube_config_pp.jpg"}};
        for (const auto& s : steps) {
            select(s.button);
            EXPECT_EQ(r->configuration, s.configuration);
            // The record and the slider are compared separately: scaling the record alone would
            // leave the slider showing the old impedance, and the reverse would leave the stage
            // with it.
            EXPECT_FLOAT_EQ(r->plateLoad, s.impedance);
            EXPECT_FLOAT_EQ(load->getValue(), s.impedance);
            EXPECT_EQ(page.pictureName(), s.picture);
            EXPECT_EQ(page.sliderAt(offsetof(korcTubeSettings, classAB))->IsEnabled(), s.configuration == 2);
        }
        // The push-pull pair's transfer curve: the valve's plate current, the
        // marker at the idle current the legend tells.
        EXPECT_TRUE(showTransfer(page, "valve_transfer_amp_01_pentode.png", [](korGraph& g) {
            // A pentode's curve is a current in amperes, while the triode's graph in the analyses
            // test has the relative voltage unit "V (rel)".
            EXPECT_EQ(g.yUnit[0], "A");
            const korGraphLegendEntry& bias = g.legend[0];
            ASSERT_TRUE(bias.marked);
            const size_t at = bias.text.utf8_string().find("Idle current: ");
            ASSERT_NE(at, std::string::npos);
            // The prefix is 14 characters long, so the number starts at offset 14, and stod stops
            // at whatever follows the digits. The legend is in milliamperes and the marker in
            // amperes: a marker at 0.035 must read 35.
            EXPECT_NEAR(std::stod(bias.text.utf8_string().substr(at + 14)), bias.y * 1000.0, 0.001)
                << "the marker stands at the idle current";
            EXPECT_GT(bias.y, 0.0f);
        }));
    }));
}

TEST_F(ValvePage, TypeChangeKeepsTheCircuitAndIsHeardThroughTheAmp) {
    const double before = levelThrough(amp);
    korcTubeSettings* record = nullptr;
    korcTubeSettings kept{};
    EXPECT_TRUE(withValve(triode, [&](Page& page) {
        record = page.record();
        // A full copy of the record, taken before anything is chosen. It serves as the reference
        // for what the type change may not touch and later as the means to restore the valve.
        kept = *record;
        // With this box checked a type change replaces the valve's constants, such as mu, and
        // leaves the supply voltage, the plate load and the generation alone. The second half of
        // the test unchecks it to see the other behaviour.
        EXPECT_TRUE(page.onlyInternals()->GetValue());
        choose(page.typeList(), "12AU7 Triode");
        EXPECT_EQ(record->valveType, 2);
        EXPECT_FLOAT_EQ(record->mu, 19.82f);
        EXPECT_EQ(record->vpp, kept.vpp);
        EXPECT_EQ(record->plateLoad, kept.plateLoad);
        EXPECT_EQ(record->generation, kept.generation) << "only the valve's constants";
        EXPECT_EQ(page.typeList()->GetStringSelection(), "12AU7 Triode");
        press(page, Page::kDoneButtonId);
        EXPECT_FALSE(page.IsModal());
    }));
    ASSERT_NE(record, nullptr);
    // Measured after the page has closed. The dispatch tests in test_tweakMap.cpp show that a
    // valve page is followed by unprepare and prepare of the module.
    const double after = levelThrough(amp);
    // A fifth of the gain would be about 14 dB less in a purely linear chain. The test asks for a
    // drop of more than 3 dB, which is enough to show that the amp itself uses the new valve.
    EXPECT_LT(after, before - 3.0) << "a valve of a fifth of the gain: " << before << " dB, then " << after << " dB";
    // Back to the amp's valve: its sound comes back.
    EXPECT_TRUE(withValve(triode, [&](Page& page) {
        toggle(page.onlyInternals(), false);
        choose(page.typeList(), korcTubeTypeName(kept.valveType));
        // With the box off, the type's default supply voltage overwrites the amp's own. Choosing
        // the old type again is therefore not enough to restore the stage, and the saved copy is
        // written over the whole record next.
        EXPECT_EQ(page.record()->vpp, 250.0f) << "unchecked, the type's defaults";
        *page.record() = kept;
        press(page, Page::kDoneButtonId);
    }));
    EXPECT_NEAR(levelThrough(amp), before, 0.5);
}

// The bytes of a live stage of whichever family and precision it is.
template <typename S>
bool bytesOf(Ux_korcTube* stage, std::vector<uint8_t>& out) {
    // The cast yields null for a stage of another type, and the caller then tries the next one.
    // The copy holds the object's own bytes, pointers included, but not the memory those pointers
    // lead to.
    auto* s = dynamic_cast<S*>(stage);
    if (!s) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    out.assign(p, p + sizeof(S));
    return true;
}
std::vector<uint8_t> snapshot(Ux_korcTube* stage) {
    std::vector<uint8_t> out;
    // The || chain stops at the first type that fits, so out is filled once and with the size of
    // that type.
    if (bytesOf<korcTube35<double, 0>>(stage, out) || bytesOf<korcTube35<double, 1>>(stage, out) ||
        bytesOf<korcTube3<double, 1>>(stage, out) || bytesOf<korcTube3<float, 0>>(stage, out))
        return out;
    // The failure must be reported here: two unknown stages would both give an empty vector, and
    // the comparison of before and after would then pass.
    ADD_FAILURE() << "a stage of no known family";
    return out;
}
std::vector<std::string> legendOf(const korGraph& g) {
    std::vector<std::string> texts;
    // Empty entries are skipped, so a position in the result need not be the same position in
    // g.legend.
    for (const korGraphLegendEntry& e : g.legend)
        if (!e.text.empty()) texts.push_back(e.text.utf8_string());
    return texts;
}

TEST_F(ValvePage, AnalysesShowMeasuredCurvesOfPrivateStagesAndLeaveTheLiveStageAsItWas) {
    EXPECT_TRUE(withValve(triode, [&](Page& page) {
        korcTubeSettings* r = page.record();
        ASSERT_GE(r->generation, 35) << "amp_01's preamp valves are of the later stages";
        const std::vector<uint8_t> live = snapshot(page.stage());
        const int32_t character = r->character;
        // Three steps on, wrapped at 16, gives a different character within 0 to 15: 5 becomes 8
        // and 14 becomes 1.
        const int32_t other = (character + 3) % 16;
        // SetSelection sends no event, so the list and the record now disagree on purpose. That
        // shows which buttons store the list: the sine leaves the record as it was, the transfer
        // curve writes the new character.
        page.characterList()->SetSelection(other);
        const int32_t windows = korCountWindows();

        // The sine through a private stage: the character as stored.
        bool sine = false;
        korInsideNextModal([&] {
            auto* scope = korFindModalDialog<TweakModuleOscilloscope>();
            ASSERT_NE(scope, nullptr);
            sine = true;
            korGuiRunUntilIdle();
            EXPECT_EQ(scope->GetTitle(), "Sine wave response");
            korGraph* g = scope->graph();
            ASSERT_TRUE(g->curves[TweakModuleOscilloscope::kCurveOutput].hasData());
            float peak = 0.0f;
            for (float v : g->curves[TweakModuleOscilloscope::kCurveOutput].samples) peak = std::max(peak, std::fabs(v));
            EXPECT_GT(peak, 0.1f) << "the valve's answer to a 0 dB tone";
            EXPECT_TRUE(korScreenshotWindow(scope, korGuiArtifactPath("valve_sine_amp_01.png")));
            korExpectPageLegible(*scope);
            scope->EndModal(wxID_CANCEL);
        });
        press(page, Page::kSineId);
        EXPECT_TRUE(sine);
        EXPECT_EQ(r->character, character) << "the sine does not store the list";

        // The transfer curve stores the list first.
        EXPECT_TRUE(showTransfer(page, "valve_transfer_amp_01.png", [](korGraph& g) {
            EXPECT_EQ(g.yUnit[0], "V (rel)");
            EXPECT_EQ(g.xUnit[0], "V");
            ASSERT_TRUE(g.curves[0].hasData());
            EXPECT_EQ(g.curves[0].samples.size(), 4096u);
            const auto lines = legendOf(g);
            // The count is asserted before the lines are indexed, because lines[3] on a shorter
            // list would read past its end.
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[0].rfind("Bias: ", 0), 0u);
            EXPECT_EQ(lines[3].rfind("VPP: ", 0), 0u);
            EXPECT_TRUE(g.legend[0].marked);
            EXPECT_FALSE(g.legend[1].marked) << "text lines carry no marker";
        }));
        EXPECT_EQ(r->character, other);

        // The sweep: one graph of magnitude and phase.
        int32_t graphs = 0;
        // The graph windows are counted while the dialog is open. A count of one means that
        // magnitude and phase share a window, and zero would mean that the callback did not run.
        korInsideNextModal([&] {
            for (wxWindow* w : wxTopLevelWindows)
                if (dynamic_cast<korAutoGraph*>(w)) ++graphs;
            auto* d = korFindModalDialog<korAutoGraph>();
            ASSERT_NE(d, nullptr);
            korGuiRunUntilIdle();
            EXPECT_EQ(d->GetTitle(), "Bode diagram");
            korGraph* g = d->graph();
            EXPECT_EQ(g->yUnit[0], "dB");
            EXPECT_EQ(g->yUnit[1], "Radians");
            // Half of 44100, the highest frequency a session at that rate can carry. The next test
            // expects 24000 at 48 kHz.
            EXPECT_EQ(g->xMax[0], 22050.0f);
            ASSERT_TRUE(g->curves[0].hasData() && g->curves[1].hasData());
            EXPECT_EQ(g->curves[0].samples[0], g->curves[0].samples[1]);
            EXPECT_TRUE(korScreenshotWindow(d, korGuiArtifactPath("valve_bode_amp_01.png")));
            korExpectPageLegible(*d);
            d->EndModal(wxID_CANCEL);
        });
        press(page, Page::kBodeId);
        EXPECT_EQ(graphs, 1);
        // The tone burst through a private stage.
        bool burst = false;
        korInsideNextModal([&] {
            auto* d = korFindModalDialog<TweakModuleTransient>();
            ASSERT_NE(d, nullptr);
            burst = true;
            korGuiRunUntilIdle();
            EXPECT_EQ(d->GetTitle(), "Transient response");
            ASSERT_TRUE(d->graph()->curves[TweakModuleTransient::kCurveOutput].hasData());
            EXPECT_TRUE(korScreenshotWindow(d, korGuiArtifactPath("valve_transient_amp_01.png")));
            korExpectPageLegible(*d);
            d->EndModal(wxID_CANCEL);
        });
        press(page, Page::kTransientId);
        EXPECT_TRUE(burst);

        // The valve's constants over the page's record; the read-outs go stale.
        bool internals = false;
        korInsideNextModal([&] {
            auto* d = korFindModalDialog<Tubeinternalproperties>();
            ASSERT_NE(d, nullptr);
            internals = true;
            korGuiRunUntilIdle();
            EXPECT_EQ(d->GetTitle(), "Tube internal properties");
            // The pointers are compared, not the contents: the dialog edits the page's own record
            // and not a copy of it.
            EXPECT_EQ(d->record(), r);
            EXPECT_TRUE(korScreenshotWindow(d, korGuiArtifactPath("valve_internals_amp_01.png")));
            korExpectPageLegible(*d);
            d->EndModal(0);
        });
        press(page, Page::kInternalsId);
        EXPECT_TRUE(internals);
        // Nothing was changed in the dialog and it was closed with 0, yet both read-outs are
        // stale: the page treats a visit to the constants as an edit.
        EXPECT_EQ(text(page.bypassReadout()), "Bypass cut frequency: ??");
        EXPECT_EQ(text(page.millerReadout()), "Miller frequency: ??");

        // wxWidgets deletes closed top-level windows in idle time, so the loop has to run dry
        // before the windows are counted.
        korGuiRunUntilIdle();
        EXPECT_EQ(korCountWindows(), windows) << "every analysis window is gone";
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing both byte vectors.
        EXPECT_TRUE(snapshot(page.stage()) == live) << "the live stage is untouched by the analyses";
        EXPECT_EQ(engine.getSkipCounter(), 0);
    }));
}

// The sine and burst pages run a private stage of the live stage's own
// generation, set up at the session's rate: what they draw is the tone
// through such a stage, not through one of the other generation. In a
// 48 kHz session the sweep's graph spans to 24 kHz.
TEST_F(ValvePage, AnalysesRunAStageOfTheLiveStagesOwnGenerationAtTheSessionsRate) {
    engine.setExternalSampleRate(48000.0f);
    korGuiRunUntilIdle();
    // The stages below are built for 48000, so the test stops here if the amp did not take over
    // the session's rate.
    ASSERT_EQ(amp->getSampleRate(), 48000.0f);
    for (const bool later : {true, false}) {
        SCOPED_TRACE(later ? "a stage of the later generation" : "a stage of the earlier generation");
        bool drawn = false;
        // withPage is called directly because this filter needs the live stage and the captured
        // flag, and withValve takes a plain function pointer that can hold neither.
        const bool opened = withPage<Page>(
            amp, TWEAK_TUBE,
            [&](Page& page) {
                const korcTubeSettings record = *page.record();
                ASSERT_EQ(korIsLaterValveStage(page.stage(), record), later);
                const korValveTraceStage own = korMakeValveTraceStage(record, 48000.0f, later);
                const korValveTraceStage other = korMakeValveTraceStage(record, 48000.0f, !later);
                korTraceMeasurement expected, wrong, expectedBurst;
                korMeasureTrace(amp, own.stage(), TweakModuleOscilloscope::rememberedTone(), expected);
                korMeasureTrace(amp, other.stage(), TweakModuleOscilloscope::rememberedTone(), wrong);
                // This guards the comparison below: if both generations gave the same samples, an
                // equal result would not tell which one the page had used.
                ASSERT_NE(expected.output, wrong.output) << "the generations answer the tone differently";
                // The burst gets a new stage, since own has already been through the tone
                // measurement. The temporary lives until the end of the full expression, so its
                // stage is valid throughout the call.
                korMeasureBurst(amp, korMakeValveTraceStage(record, 48000.0f, later).stage(),
                                TweakModuleTransient::rememberedBurst(), expectedBurst);
                // The answer a button's page draws.
                const auto drawnBy = [&]<typename Analysis>(int button, Analysis*) {
                    // The second parameter is a typed null pointer that merely selects Analysis
                    // and is not read. The samples are copied before the dialog ends; if the
                    // dialog is not found the vector stays empty and the comparison fails.
                    std::vector<float> drawn;
                    korInsideNextModal([&] {
                        auto* d = korFindModalDialog<Analysis>();
                        ASSERT_NE(d, nullptr);
                        drawn = d->graph()->curves[Analysis::kCurveOutput].samples;
                        d->EndModal(wxID_CANCEL);
                    });
                    press(page, button);
                    return drawn;
                };
                // The sample vectors must be equal to the last bit, so generation, rate, record
                // and remembered tone all have to agree with what the page uses.
                EXPECT_EQ(drawnBy(Page::kSineId, static_cast<TweakModuleOscilloscope*>(nullptr)), expected.output);
                EXPECT_EQ(drawnBy(Page::kTransientId, static_cast<TweakModuleTransient*>(nullptr)),
                          expectedBurst.output);
                float span = 0.0f;
                korInsideNextModal([&] {
                    auto* d = korFindModalDialog<korAutoGraph>();
                    ASSERT_NE(d, nullptr);
                    span = d->graph()->xMax[0];
                    d->EndModal(wxID_CANCEL);
                });
                press(page, Page::kBodeId);
                EXPECT_EQ(span, 24000.0f);
                drawn = true;
            },
            [later](const tweakComponent& c) {
                // The two null checks come first, because the generation is asked of the live
                // stage and read together with its record.
                return c.pStruct && c.pLive &&
                       korIsLaterValveStage(static_cast<Ux_korcTube*>(c.pLive), *recordOf(c)) == later;
            });
        EXPECT_TRUE(opened);
        EXPECT_TRUE(drawn);
    }
}

TEST_F(ValvePage, TwentyOpenCloseCyclesLeaveNoWindows) {
    // One page is opened and closed before the counting, so that whatever a first opening creates
    // for good is part of the baseline and not taken for a leak.
    ASSERT_TRUE(withValve(triode, [](Page&) {}));
    const int32_t windows = korCountWindows(), xWindows = korCountXWindows();
    int32_t opened = 0;
    // Odd rounds open a triode and even ones a pentode, while rounds 0 and 1 of each four end with
    // "Done" and 2 and 3 with the close box. All four combinations thus come up five times.
    for (int i = 0; i < 20; ++i)
        opened += withValve(i % 2 ? triode : pentode,
                            [i](Page& p) { if (i % 4 < 2) press(p, Page::kDoneButtonId); })
                      ? 1
                      : 0;  // "Done", or the close box
    expectNothingLeft(opened, 20, windows, xWindows);
}

// A record's values as the page takes them on a page of its own (the
// module's hand-over without a module or stage).
TEST_F(ValvePage, RecordValuesAreRepairedAndClampedWhenThePageIsFilled) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        size_t offset;
        float stored, shown;
        const char* line;
    };
    // A finite number outside the range is clamped to the nearer end, as 600 V becomes 500. NaN,
    // infinity and a denormal such as 1e-40, below the smallest normal float of about 1.2e-38, are
    // replaced and logged.
    const Case cases[] = {
        {"VPP above the range", offsetof(korcTubeSettings, vpp), 600.0f, 500.0f, nullptr},
        {"VPP not a number", offsetof(korcTubeSettings, vpp), kNaN, 50.0f, "Number was NAN"},
        {"Rk infinite", offsetof(korcTubeSettings, cathodeResistor), kInf, 0.5f, "Number was not finite"},
        {"Rg denormal", offsetof(korcTubeSettings, gridResistor), 1e-40f, 1.0f, "Number was denormal"},
        {"clip limit below", offsetof(korcTubeSettings, clipLimit), 0.0f, 1.0f, nullptr},
        {"feedback above", offsetof(korcTubeSettings, plateGridFeedback), 100.0f, 16.0f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        korcTubeSettings r;
        korcTubeSettings::setDefaults(1, &r);
        // The value is written by offset as raw bytes, so one loop serves all the fields and the
        // special values reach the record unaltered.
        std::memcpy(reinterpret_cast<uint8_t*>(&r) + c.offset, &c.stored, sizeof(float));
        // The capture starts before the page exists, so it holds the lines that filling the page
        // writes.
        korLogCapture log;
        Page page(frame, wxID_ANY, "Tube");
        // Set up this way the page has a feedback slider, which the last case reads; opened from
        // the detail dialog it has none.
        page.setStruct(&r, nullptr, nullptr, 1, 1);
        float held = 0.0f;
        // The field is read back from the record itself, since a repair that stayed in the slider
        // would leave the bad value for the stage.
        std::memcpy(&held, reinterpret_cast<uint8_t*>(&r) + c.offset, sizeof(float));
        EXPECT_FLOAT_EQ(held, c.shown) << "the record holds what the slider shows";
        EXPECT_FLOAT_EQ(page.sliderAt(c.offset)->getValue(), c.shown);
        // A case without a line skips this check; it does not claim that nothing was logged.
        if (c.line) {
            EXPECT_EQ(log.countText(c.line), 1);
        }
        EXPECT_FALSE(page.FindWindow(Page::kApplyId)->IsEnabled()) << "no stage to apply to";
    }
    // A type without a name counts as a pentode: the pentodes, none chosen.
    korcTubeSettings r;
    korcTubeSettings::setDefaults(1, &r);
    // The constants stay those of type 1, so the number alone decides which list the page shows.
    // With no name to match, the selection must be empty and not fall on the first pentode.
    r.valveType = 18;
    Page page(frame, wxID_ANY, "Tube");
    page.setStruct(&r);
    EXPECT_EQ(page.typeList()->GetCount(), 8u);
    EXPECT_EQ(page.typeList()->GetSelection(), wxNOT_FOUND);
}

}  // namespace
