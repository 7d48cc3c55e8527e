// The frequency-response and impulse-response pages on a real display,
// opened by a click on their icons in the detail dialog of real modules of
// an engine (the product's editor services, the generated skin): what the
// graph shows of the equaliser's measured response, the shared bend of the
// frequency axis, Refresh after a change, the export through the real file
// selector (the level tool at 0 dB passes its input: one frame of (1, 1)),
// its failures, an unprepared module, and repeated opening and closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "kit/korCapture.h"
#include "primitives/korAudioPlugin/gui/korFileSelector.h"
#include "primitives/korAudioPlugin/gui/korModulePanel.h"
#include "primitives/korModeling/tweak/TweakModuleFloat32.h"
#include "primitives/korModeling/tweak/TweakModuleFrequencyResponse.h"
#include "primitives/korModeling/tweak/TweakModuleIR.h"
#include "primitives/korModeling/tweakmap/korTweakPages.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/primitives/korAudioPlugin/gui/korDialogTestSupport.h"
#include "tests/primitives/korAudioPlugin/gui/korEditorTestSupport.h"
#include "tests/primitives/korModeling/tweak/korPageFixture.h"

namespace fs = std::filesystem;

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void click(wxWindow& page, int id) { korClickPageButton(page, id); }

// What a user's drag does: the slider takes the value and tells the page.
void drag(korSlider* s, float v) {
    s->setValue(v);
    s->dispatchValueEvent(v, false);
}

class ResponsePages : public korTweakPageFixture {
protected:
    void SetUp() override {
        korTweakPageFixture::SetUp();
        // A home folder of this test's own (ctest runs the tests side by side).
        home = fs::path(korDataPath("home_")).concat(testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
        const char* previous = std::getenv("HOME");
        previousHome = previous ? previous : "";
        setenv("HOME", home.c_str(), 1);
        engine.createGUI(frame);
        levels = engine.append("utl_levels");
        eq = engine.append("eq8");
        ASSERT_NE(levels, nullptr);
        ASSERT_NE(eq, nullptr);
        // One peaking band: +12 dB at 1 kHz.
        ASSERT_TRUE(eq->setParameterFloat(11, 1000.0f));
        ASSERT_TRUE(eq->setParameterFloat(12, 12.0f));
        ASSERT_TRUE(eq->setParameterFloat(13, 1.0f));
        ASSERT_TRUE(eq->setParameterInt(14, 1));
        ASSERT_TRUE(eq->setParameterBool(61, true));
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        clearEngine();
        setenv("HOME", previousHome.c_str(), 1);
        fs::remove_all(home);
        korGuiAppFixture::TearDown();
    }
    // Presses "Save!" and lets `steps` drive the file selector.
    void saveWith(TweakModuleIR& page, const std::function<void(korFileSelector&)>& steps) {
        bool ran = false;
        korInsideNextModal([&] {
            korFileSelector* s = korFindModalDialog<korFileSelector>();
            ASSERT_NE(s, nullptr);
            ran = true;
            EXPECT_EQ(s->GetTitle(), "Save Impulse Response");
            EXPECT_FALSE(s->isLoadMode());
            steps(*s);
        });
        click(page, TweakModuleIR::kSaveId);
        EXPECT_TRUE(ran);
    }
    static void typeAndSave(korFileSelector& s, const std::string& name) {
        s.getNameField()->SetValue(wxString::FromUTF8(name));
        wxCommandEvent e;
        s.OnOk(e);
    }

    Ux_miscCoreAccess* levels = nullptr;
    Ux_miscCoreAccess* eq = nullptr;
    fs::path home;
    std::string previousHome;
};

TEST_F(ResponsePages, FrequencyResponseShowsTheEqualiserAndMeasuresAgainOnRefresh) {
    tweakResponseAlinearity = 4.5f;
    const int32_t skipBefore = engine.getSkipCounter();
    bool checked = false;
    const bool seen = withPage<TweakModuleFrequencyResponse>(eq, TWEAK_FREQUENCY_RESPONSE, [&](auto& page) {
        EXPECT_EQ(page.GetTitle(), "Frequency response");
        EXPECT_EQ(page.module(), eq);
        korGraph* g = page.graph();
        ASSERT_NE(g, nullptr);
        const korGraphCurve& magnitude = g->curves[0];
        ASSERT_EQ(magnitude.count(), 4096);
        ASSERT_EQ(g->curves[1].count(), 4096);
        // +12 dB at 1 kHz (bin 186) on the page's 8.656 x ln scale.
        EXPECT_NEAR(magnitude.samples[186], 11.96f, 0.1f);
        EXPECT_NEAR(magnitude.samples[19], 0.0f, 0.3f) << "about 100 Hz, outside the band";
        const float top = *std::max_element(magnitude.samples.begin(), magnitude.samples.end());
        EXPECT_NEAR(g->yMax[0], top + 1.0f, 1e-4f) << "the scale follows the highest level";
        EXPECT_NEAR(g->yMin[0], top - 64.0f, 1e-4f);
        EXPECT_EQ(g->xMin[0], 0.0f);
        EXPECT_EQ(g->xMax[0], 22050.0f);
        EXPECT_EQ(g->xUnit[0], "Hz");
        EXPECT_EQ(g->yUnit[0], "dB");
        EXPECT_EQ(g->yUnit[1], "Phase");
        EXPECT_EQ(g->xWarp[0], 4.5f);
        EXPECT_EQ(page.slider()->getValue(), 4.5f);
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("response_frequency_eq8.png")));
        korExpectPageLegible(page);

        // The bend: both scales and the shared value, the curve untouched.
        const std::vector<float> before = magnitude.samples;
        drag(page.slider(), 7.6f);
        EXPECT_EQ(tweakResponseAlinearity, 7.6f);
        EXPECT_EQ(g->xWarp[0], 7.6f);
        EXPECT_EQ(g->xWarp[1], 7.6f);
        EXPECT_EQ(g->curves[0].samples, before) << "bending measures nothing";
        // With Ctrl held the bend is a whole number.
        korFakeInput keys;
        keys.bCtrl = true;
        drag(page.slider(), 9.6f);
        EXPECT_EQ(tweakResponseAlinearity, 9.0f);
        EXPECT_EQ(g->xWarp[0], 9.0f);
        drag(page.slider(), 12.0f);
        EXPECT_EQ(tweakResponseAlinearity, 12.0f);
        keys.bCtrl = false;
        drag(page.slider(), 7.6f);

        // A change of the band, then Refresh: the new response.
        ASSERT_TRUE(eq->setParameterFloat(12, -6.0f));
        korGuiRunUntilIdle();
        click(page, korResponsePage::kRefreshId);
        EXPECT_NEAR(g->curves[0].samples[186], -6.0f * 0.99657f, 0.1f);
        EXPECT_NEAR(g->yMax[0], 1.0f, 0.05f) << "the highest level is now about 0 dB";
        EXPECT_EQ(g->xWarp[0], 7.6f);
        EXPECT_EQ(engine.getSkipCounter(), skipBefore) << "the engine runs again between measurements";
        checked = true;
    });
    EXPECT_TRUE(seen);
    EXPECT_TRUE(checked);
    EXPECT_EQ(engine.getSkipCounter(), skipBefore);
    // The next page opens with the bend chosen on this one.
    float opened = 0;
    EXPECT_TRUE(withPage<TweakModuleIR>(levels, TWEAK_IMPULSE_RESPONSE, [&](auto& page) {
        opened = page.slider()->getValue();
        EXPECT_EQ(page.graph()->xWarp[1], 7.6f);
    }));
    EXPECT_EQ(opened, 7.6f);
    tweakResponseAlinearity = 4.5f;
}

TEST_F(ResponsePages, ImpulseResponsePageDrawsThePeakAtZeroAndSavesThroughTheSelector) {
    ASSERT_TRUE(eq->setParameterFloat(12, -6.0f));  // below 0 dB everywhere: drawn at its level
    const bool seenEq = withPage<TweakModuleIR>(eq, TWEAK_IMPULSE_RESPONSE, [&](auto& page) {
        EXPECT_EQ(page.GetTitle(), "Save as IR...");
        korGraph* g = page.graph();
        EXPECT_NEAR(g->curves[0].samples[186], -6.0f * 0.99657f, 0.1f);
        EXPECT_EQ(g->yMin[0], -64.0f);
        EXPECT_EQ(g->yMax[0], 6.0f);
        EXPECT_EQ(page.propertiesText()->GetLabel(), "44100 Hz, Stereo, 32 bit float.");
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("response_ir_eq8.png")));
        korExpectPageLegible(page);
    });
    EXPECT_TRUE(seenEq);

    ASSERT_TRUE(levels->setParameterFloat(28, 20.0f));  // above unity: the peak is drawn at 0 dB
    korMessageCapture boxes;
    int32_t stayedOpen = 0;
    const bool seen = withPage<TweakModuleIR>(levels, TWEAK_IMPULSE_RESPONSE, [&](auto& page) {
        const korGraphCurve& magnitude = page.graph()->curves[0];
        ASSERT_EQ(magnitude.count(), 4096);
        EXPECT_NEAR(magnitude.samples[100], 0.0f, 1e-3f);
        EXPECT_NEAR(magnitude.samples[4000], 0.0f, 1e-3f);
        // Cancelled: nothing written, the page stays.
        saveWith(page, [](korFileSelector& s) {
            wxCommandEvent e;
            s.OnCancel(e);
        });
        EXPECT_TRUE(page.IsModal());
        // A name in a folder that does not exist, then a full path outside
        // the home folder: the selector says what is wrong and stays open.
        saveWith(page, [&](korFileSelector& s) {
            typeAndSave(s, "no_such_folder/x");
            EXPECT_TRUE(s.IsModal());
            typeAndSave(s, "/tmp/outside.wav");
            EXPECT_TRUE(s.IsModal());
            wxCommandEvent e;
            s.OnCancel(e);
        });
        ASSERT_EQ(boxes.count(), 2);
        EXPECT_EQ(boxes.boxes()[0].text, "The folder \"" + (home / "no_such_folder").string() + "\" does not exist.");
        EXPECT_EQ(boxes.boxes()[1].text, "\"/tmp/outside.wav\" lies outside the folder \"" + home.string() +
                                             "\". Please choose a name inside it.");
        EXPECT_FALSE(fs::exists("/tmp/outside.wav"));
        // A name the selector takes, but "wav" makes it a folder's: the page
        // says why it could not save, and stays.
        fs::create_directories(home / "taken.wav");
        saveWith(page, [](korFileSelector& s) { typeAndSave(s, "taken"); });
        ASSERT_EQ(boxes.count(), 3);
        EXPECT_EQ(boxes.boxes()[2].text, "Could not save file: \"" + (home / "taken.wav").string() +
                                             "\" is a folder. Please provide a filename.");
        fs::remove(home / "taken.wav");
        stayedOpen += page.IsModal() ? 1 : 0;
        // Back to unity, then saved under a full path inside the home
        // folder: the extension becomes "wav", the page ends.
        ASSERT_TRUE(levels->setParameterFloat(28, 0.0f));
        korGuiRunUntilIdle();
        const std::string full = (home / "my impulse.txt").string();
        saveWith(page, [&](korFileSelector& s) { typeAndSave(s, full); });
        stayedOpen += page.IsModal() ? 10 : 0;
    });
    EXPECT_TRUE(seen);
    EXPECT_EQ(stayedOpen, 1) << "open after the failures, closed after the save";
    EXPECT_EQ(boxes.count(), 3);
    const std::string saved = (home / "my impulse.wav").string();
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_FALSE(fs::exists(home / "my impulse.txt"));
    // RIFF, fmt (float, 2 channels, 44100 Hz, 352800 bytes/s, 8, 32, no
    // extension), fact (1 frame), data: (1.0, 1.0).
    const unsigned char expected[] = {
        'R', 'I', 'F', 'F', 58, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0,
        3, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x20, 0x62, 0x05, 0, 8, 0, 32, 0, 0, 0,
        'f', 'a', 'c', 't', 4, 0, 0, 0, 1, 0, 0, 0, 'd', 'a', 't', 'a',
        8, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F};
    EXPECT_EQ(bytesOf(saved), std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1) << "no other file";
}

// A value of the detail dialog reads in the unit its label names: the
// convolver's bass knob frequency in hertz.
TEST_F(ResponsePages, ValuePageReadsTheConvolversKnobFrequencyInHertz) {
    Ux_miscCoreAccess* convolver = engine.append("convolver");
    ASSERT_NE(convolver, nullptr);
    korGuiRunUntilIdle();
    EXPECT_TRUE(withPage<TweakModuleFloat32>(
        convolver, TWEAK_FLOAT32,
        [&](TweakModuleFloat32& page) {
            korSlider* s = page.slider();
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(korFormatValue(s->valuePrintf.utf8_string(), s->shownValue(), ""), "80.0 Hz");
            EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("tweak_value_convolver.png")));
            korExpectPageLegible(page);
        },
        [](const tweakComponent& c) { return c.pLabel && std::string(c.pLabel) == "Bass knob frequency"; }));
}

TEST_F(ResponsePages, UnpreparedModuleGivesOneMessageAndNoCurves) {
    korMessageCapture boxes;
    eq->lockEngine();
    eq->unprepare();
    eq->unlockEngine();
    const int32_t skipBefore = engine.getSkipCounter();
    int32_t afterOpen = -1, afterRefresh = -1;
    EXPECT_TRUE(withPage<TweakModuleFrequencyResponse>(eq, TWEAK_FREQUENCY_RESPONSE, [&](auto& page) {
        afterOpen = boxes.count();
        EXPECT_FALSE(page.graph()->curves[0].hasData());
        EXPECT_TRUE(korScreenshotWindow(&page, korGuiArtifactPath("response_frequency_unprepared.png")));
        click(page, korResponsePage::kRefreshId);
        afterRefresh = boxes.count();
    }));
    EXPECT_EQ(afterOpen, 1) << "one message when the page opens";
    EXPECT_EQ(afterRefresh, 2) << "one more for the Refresh that asked again";
    ASSERT_GE(boxes.count(), 1);
    EXPECT_EQ(boxes.boxes()[0].text, "eq8 is not prepared for processing: there is nothing to measure.");
    // Nor does the export drive it.
    EXPECT_TRUE(withPage<TweakModuleIR>(eq, TWEAK_IMPULSE_RESPONSE, [&](auto& page) {
        EXPECT_FALSE(page.saveTo((home / "x").string()));
    }));
    EXPECT_EQ(boxes.count(), 4);
    EXPECT_FALSE(fs::exists(home / "x.wav"));
    EXPECT_EQ(engine.getSkipCounter(), skipBefore);
    eq->lockEngine();
    eq->prepare();
    eq->unlockEngine();
}

TEST_F(ResponsePages, TwentyOpenCloseCyclesLeaveNoWindows) {
    // One cycle first, so that caches of pictures and fonts are made.
    ASSERT_TRUE(withPage<TweakModuleFrequencyResponse>(eq, TWEAK_FREQUENCY_RESPONSE, [](auto&) {}));
    ASSERT_TRUE(withPage<TweakModuleIR>(eq, TWEAK_IMPULSE_RESPONSE, [](auto&) {}));
    const int32_t windows = korCountWindows(), xWindows = korCountXWindows();
    int32_t opened = 0;
    for (int i = 0; i < 20; ++i) {
        if (i % 2)
            opened += withPage<TweakModuleIR>(levels, TWEAK_IMPULSE_RESPONSE, [](auto&) {}) ? 1 : 0;
        else
            opened += withPage<TweakModuleFrequencyResponse>(eq, TWEAK_FREQUENCY_RESPONSE, [](auto& p) {
                click(p, wxID_CANCEL);  // "Done"
            }) ? 1 : 0;
    }
    expectNothingLeft(opened, 20, windows, xWindows);
}

}  // namespace
