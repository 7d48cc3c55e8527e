// The composite controls in the skin the build generates: knobs at 0, 5 and
// 10 and a disabled one, both film strips with labels, two needle meters,
// bars and lamps on and off; kept as a screenshot, then the panel is made
// and destroyed fifty times without leaving windows or cache entries.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>


#include "primitives/korFilmStrip/korFilmStrip.h"
#include "primitives/korKnob/korKnob.h"
#include "primitives/korNeedleDisplay/korNeedleDisplay.h"
#include "primitives/korSimpleProgress/korSimpleProgress.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGalleryPanel.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// A control on the panel with its range, value and skin Type.
template <class T>
T* place(korGalleryPanel* p, T* control, int type, float lo, float hi, float v) {
    p->add(control);
    control->setMin(lo);
    control->setMax(hi);
    control->setValue(v);
    control->setBitmapPath("skins");
    control->setType(type);
    // Handing back the concrete type lets build continue with labels, needle geometry or Enable on
    // the same control.
    return control;
}

// Holds plain pointers without ownership: the panel belongs to its parent window and the knobs to
// the panel, so none of them may be used after the panel is destroyed.
struct Gallery {
    korGalleryPanel* panel = nullptr;
    korKnob* knobs[3] = {nullptr, nullptr, nullptr};
};

// Lays out the whole gallery at fixed positions. Both tests depend on the numbers: the first
// compares screenshot areas at the knobs' coordinates, the second looks a knob up by its id.
Gallery build(wxWindow* parent) {
    Gallery g;
    korGalleryPanel* p = g.panel = new korGalleryPanel(parent);
    // The knobs get ids 900 to 902, x positions 20, 90 and 160, and values 0, 5 and 10.
    for (int i = 0; i < 3; ++i)
        g.knobs[i] = place(p, new korKnob(p, 900 + i, wxPoint(20 + 70 * i, 20)), 1, 0.0f, 10.0f, 5.0f * i);
    place(p, new korKnob(p, wxID_ANY, wxPoint(230, 20)), 1, 0.0f, 10.0f, 3.0f)->Enable(false);
    for (int type = 2; type <= 4; ++type)
        place(p, new korKnob(p, wxID_ANY, wxPoint(300 + 60 * (type - 2), 30)), type, 0.0f, 1.0f, 0.7f);

    auto* strip = place(p, new korFilmStripControl(p, wxID_ANY, wxPoint(20, 110)), 10, 0.0f, 1.0f, 0.25f);
    strip->setLabel("Drive");
    strip->setLabelSize(10);
    auto* small = place(p, new korFilmStripControl(p, wxID_ANY, wxPoint(80, 110)), 11, 0.0f, 1.0f, 0.8f);
    small->setLabel("Tone");
    small->labelBelow = false;
    auto* twice = place(p, new korFilmStripControl2(p, wxID_ANY, wxPoint(140, 110)), 10, 0.0f, 1.0f, 0.6f);
    twice->setTopLabel("Bass");
    twice->setBottomLabel("Low");
    twice->setLabelSize(10);

    for (int type = 0; type <= 1; ++type) {
        auto* m = place(p, new korNeedleDisplay(p, wxID_ANY, wxPoint(220 + 90 * type, 110)), type, 0.0f, 1.0f,
                         type == 0 ? 0.3f : 0.8f);
        // The picture width is read after place, once the type has been set. The needle scales
        // with it: a width of 100 puts the pivot at (50, 85) with length 60, so an upright needle
        // ends 25 pixels below the top.
        const float side = float(m->pictureWidth);
        m->needleX = side / 2;
        m->needleY = side * 0.85f;
        m->needleLength = side * 0.6f;
        m->minAngle = -45.0f;
        m->maxAngle = 45.0f;
    }
    place(p, new korSimpleProgress(p, wxID_ANY, wxPoint(20, 220)), 0, 0.0f, 1.0f, 0.6f);
    place(p, new korSimpleProgress(p, wxID_ANY, wxPoint(130, 200)), 1, 0.0f, 1.0f, 0.3f);
    // The three columns show types 2, 3 and 5, the computed 4 being replaced by 5. The upper row
    // is at full value, the lower one at zero.
    for (int i = 0; i < 3; ++i) {
        const int type = 2 + i;
        place(p, new korSimpleProgress(p, wxID_ANY, wxPoint(160 + 40 * i, 210)), type == 4 ? 5 : type, 0.0f, 1.0f, 1.0f);
        place(p, new korSimpleProgress(p, wxID_ANY, wxPoint(160 + 40 * i, 240)), type == 4 ? 5 : type, 0.0f, 1.0f, 0.0f);
    }
    // The controls were created with a position only, so they are sized last, when their type is
    // set. The cast passes over children that are not a korControl.
    for (wxWindow* child : p->GetChildren())
        if (auto* c = wxDynamicCast(child, korControl)) c->SetSize(c->GetBestSize());
    return g;
}

// Runs the gallery against the skin in the folder named by the environment variable and skips the
// tests when that picture is absent. The install folder is global state, so it is saved and put
// back around each test.
class CompositeControls : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
        if (!install || !std::filesystem::exists(std::string(install) + "/skins/knob_rotate_1.png"))
            GTEST_SKIP() << "no generated skin in this build";
        previous = korInstallFolder();
        korSetInstallFolder(install);
        frame->SetClientSize(640, 300);
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        // A skipped SetUp returns before it stores the old folder, so an empty string means there
        // is nothing to restore.
        if (!previous.empty()) korSetInstallFolder(previous);
        korGuiAppFixture::TearDown();
    }
    korFakeInput input;
    std::string previous;
};

TEST_F(CompositeControls, GalleryScreenshot) {
    Gallery g = build(frame);
    std::vector<int> positions;
    g.panel->Bind(wxEVT_SCROLL_THUMBTRACK, [&](wxScrollEvent& e) { positions.push_back(e.GetPosition()); });
    g.panel->Refresh();
    korGuiRunUntilIdle();
    g.panel->Update();
    for (korKnob* k : g.knobs) {
        EXPECT_TRUE(k->skinLoaded);
        // The screenshot comparison below takes this width as the side of its square.
        EXPECT_EQ(k->pictureWidth, 48);
    }
    const std::string path = korGuiArtifactPath("compositecontrols_gallery_generated.png");
    ASSERT_TRUE(korScreenshotWindow(g.panel, path));
    // The knob at 0 and the one at 10 differ: the cap turned.
    wxImage shot(wxString::FromUTF8(path.c_str()));
    ASSERT_TRUE(shot.IsOk());
    int differing = 0;
    // Compares the 48 x 48 squares at x = 20 and x = 160, where the first and the third knob
    // stand. More than 50 of the 2304 pixels must differ in red.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 48; ++x)
            differing += shot.GetRed(20 + x, 20 + y) != shot.GetRed(160 + x, 20 + y);
    EXPECT_GT(differing, 50);
    g.panel->Destroy();
    korGuiRunUntilIdle();
    // The controls hold the shared pictures, so the cache can be empty only after the panel is
    // gone.
    EXPECT_EQ(korBitmap::sharedCount(), 0);
}

TEST_F(CompositeControls, FiftyTimesWithoutLeaks) {
    korExpectRebuiltWithoutLeaks([this] { return build(frame).panel; },
                                 [this](korGalleryPanel* panel) {
                                     // A press and release on the middle knob starts its timer.
                                     auto* k = wxDynamicCast(panel->FindWindow(901), korKnob);
                                     // Only the panel is passed in, so the knob is found by its
                                     // id, 900 + 1. A failed check leaves this lambda, not the
                                     // whole test.
                                     ASSERT_NE(k, nullptr);
                                     // Mouse events carry client coordinates while the pointer is
                                     // kept in screen coordinates; converting the same point makes
                                     // both agree.
                                     input.pointer = k->ClientToScreen(wxPoint(5, 5));
                                     korSendMouse(k, wxEVT_LEFT_DOWN, 5, 5, true);
                                     korSendMouse(k, wxEVT_LEFT_UP, 5, 5, false);
                                 });
}

}  // namespace
