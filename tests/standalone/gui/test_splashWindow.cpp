// The splash window on a real display: revealing its parent, its lifetime,
// a click, Escape, a missing picture and the about box (the engine's own,
// every line inside the picture's glass).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <wx/frame.h>

#include "primitives/korSplash/korSplash.h"
#include "product/CreateDestroy.h"
#include "product/gui/FerroGUI.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"
#include "tests/kit/korSilentHost.h"

namespace {

std::string installFile(const char* name) {
    // Without the variable the path is relative to the working directory, for example
    // "./skins/splash.jpg".
    const char* folder = std::getenv("KESTRUNE_INSTALL_DIR");
    return std::string(folder ? folder : ".") + "/" + name;
}
std::string splashPicture() { return installFile("skins/splash.jpg"); }

// Gives each test a hidden parent frame, so that a parent found visible was shown by the splash.
class SplashWindow : public ::testing::Test {
protected:
    void SetUp() override {
        parent = new wxFrame(nullptr, wxID_ANY, "parent", wxDefaultPosition, wxSize(300, 200));
        ASSERT_FALSE(parent->IsShown());
    }
    void TearDown() override {
        // The splash goes before the parent it may still have to show, and the event loop runs
        // after each step to carry out the queued deletions. The last check holds for all tests: a
        // destroyed splash must clear the global pointer.
        if (g_pKorSplash) g_pKorSplash->Destroy();
        korGuiRunFor(50);
        parent->Destroy();
        korGuiRunFor(50);
        EXPECT_EQ(g_pKorSplash, nullptr);
    }
    wxFrame* parent = nullptr;
};

TEST_F(SplashWindow, RevealsTheParentThenClosesAfterItsLifetime) {
    // The splash is not kept in a variable, as it ends its own life; g_pKorSplash is how to reach
    // it and how to tell that it is gone. The numbers are milliseconds: the parent appears after
    // 400, the splash closes after 1200.
    new korSplash(parent, splashPicture(), 400, 1200);
    ASSERT_NE(g_pKorSplash, nullptr) << "picture " << splashPicture();
    EXPECT_TRUE(g_pKorSplash->IsShown());
    g_pKorSplash->addLine("(BOLD)(+2)Kestrune");
    g_pKorSplash->addLine("Finding audio devices...");
    g_pKorSplash->addLine(" ");
    // Takes the place of the blank line, so three lines remain after four calls.
    g_pKorSplash->replaceLastLine("2 input and output devices found");
    EXPECT_EQ(g_pKorSplash->lines().size(), 3u);
    // 150 ms is well short of the 400 ms delay, so the parent must still be hidden.
    korGuiRunFor(150);
    EXPECT_FALSE(parent->IsShown()) << "shown before the delay";
    korGuiScreenshot(korGuiArtifactPath("splash_window.png"));
    // Returns as soon as the parent appears, about 400 ms in, which leaves the next check well
    // inside the lifetime of 1200 ms.
    EXPECT_TRUE(korGuiRunUntil([&] { return parent->IsShown(); }, 1000));
    EXPECT_NE(g_pKorSplash, nullptr) << "closed before its lifetime";
    EXPECT_TRUE(korGuiRunUntil([] { return g_pKorSplash == nullptr; }, 2000));
}

TEST_F(SplashWindow, AClickClosesItAndLaterLinesAreDropped) {
    // A lifetime of a minute outlasts the test, so the click alone can be what closes the splash.
    new korSplash(parent, splashPicture(), -1, 60000);
    ASSERT_NE(g_pKorSplash, nullptr);
    // Kept because the global becomes null while the click is being handled.
    korSplash* splash = g_pKorSplash;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(splash);
    splash->GetEventHandler()->ProcessEvent(click);
    // No event loop runs in between: the pointer must be null as soon as the handler returns, even
    // if the window itself is deleted later.
    EXPECT_EQ(g_pKorSplash, nullptr);
    if (g_pKorSplash) g_pKorSplash->addLine("dropped");  // the users' guard
    korGuiRunFor(300);
    EXPECT_FALSE(parent->IsShown()) << "a delay of -1 never shows the parent";
}

TEST_F(SplashWindow, AMissingPictureEndsItAtOnceAndShowsTheParent) {
    // The delay is 2000 ms but the parent must appear within 1000 ms, which proves that it does
    // not wait for the delay when there is no picture.
    new korSplash(parent, installFile("skins/no-such-picture.jpg"), 2000, 6000);
    EXPECT_EQ(g_pKorSplash, nullptr);
    EXPECT_TRUE(korGuiRunUntil([&] { return parent->IsShown(); }, 1000));
}

TEST_F(SplashWindow, TheAboutBoxShowsTheEngineLines) {
    korSplashAboutPresenter presenter;
    korAboutBoxRequest request;
    request.parent = parent;
    request.picturePath = splashPicture();
    request.showParentAfterMs = -1;
    request.displayMs = 60000;
    // As many lines as the plug-in's about box gives (name, build, toolkit,
    // precision, credits).
    request.lines = {"(BOLD)(+2)Kestrune", "Build date: 26.01.01", "Built with wxWidgets 3.2.4 (GTK 3)", " ",
                     "32 bit DSP / x86-64 binary", " ", "Audio through PortAudio and JACK, MIDI through PortMidi",
                     " ", "Design, models and pictures: the Kestrune developers"};
    presenter.showAboutBox(request);
    ASSERT_NE(g_pKorSplash, nullptr);
    // The three blank lines count as well.
    EXPECT_EQ(g_pKorSplash->lines().size(), 9u);
    EXPECT_GT(g_pKorSplash->averageCharWidth(), 2.0f);
    // The text stands out from every pixel of the picture where the lines
    // can go (the glass's text window): nothing bright runs through it.
    const wxColour c = g_pKorSplash->textColour();
    wxImage picture(wxString::FromUTF8(splashPicture().c_str()));
    ASSERT_TRUE(picture.IsOk());
    const double text = korLuminance(c.Red(), c.Green(), c.Blue());
    const int w = picture.GetWidth(), h = picture.GetHeight();
    // Starts above any possible ratio, so the first pixel replaces it. The loop keeps the minimum,
    // not an average: a single bright streak under the text is enough to fail.
    double worst = 1e9;
    const korSplashRect box = g_pKorSplash->textWindow();
    // The text window is given in pixels of the picture at this size, so the size is settled
    // before the loop reads pixels by those coordinates.
    ASSERT_EQ(w, korSplashPictureWidth);
    ASSERT_EQ(h, korSplashPictureHeight);
    for (int y = box.y; y < box.y + box.height; ++y)
        for (int x = box.x; x < box.x + box.width; ++x) {
            const double l = korLuminance(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y));
            worst = std::min(worst, korContrastRatio(l, text));
        }
    EXPECT_GE(worst, 7.0) << "the lowest contrast of the about text against its picture";
    korGuiRunFor(300);
    EXPECT_FALSE(parent->IsShown());
    EXPECT_TRUE(korScreenshotWindow(g_pKorSplash, korGuiArtifactPath("about_box.png")));
}

// The about box the product's engine opens through the presenter both hosts
// install with the product's editor, with its own lines (credits and all):
// every line is shown, inside the glass; the plate round it, title and
// subtitle included, shows the picture untouched.
TEST_F(SplashWindow, TheEnginesAboutBoxKeepsEveryLineInsideTheGlass) {
    korSilentHost host;
    createOurNativePlug(host);
    ASSERT_NE(host.getCurrentEngine(), nullptr);
    korInstallProductEditor();
    host.OnOpenAbout(parent);
    // Removed while the box is still open: the box must live on without its presenter, and the
    // global presenter must be null again for later tests.
    korUninstallProductEditor();
    EXPECT_EQ(korGetAboutBoxPresenter(), nullptr);
    ASSERT_NE(g_pKorSplash, nullptr);
    EXPECT_GE(g_pKorSplash->lines().size(), 12u) << "the credits wrap to several lines";
    korGuiRunFor(300);
    // Forces a full repaint, then lets the display catch up, so that the grabbed pixels and the
    // count of shown lines come from a finished drawing.
    g_pKorSplash->Refresh();
    g_pKorSplash->Update();
    korGuiRunFor(100);
    EXPECT_EQ(g_pKorSplash->shownLineCount(), g_pKorSplash->lines().size()) << "every line fits the glass";
    const wxImage shown = korGrabWindow(g_pKorSplash);
    ASSERT_TRUE(shown.IsOk());
    wxImage picture(wxString::FromUTF8(splashPicture().c_str()));
    ASSERT_TRUE(picture.IsOk());
    // The two images are compared pixel by pixel at the same coordinates, so their sizes have to
    // agree.
    ASSERT_EQ(shown.GetSize(), picture.GetSize());
    const korSplashRect box = g_pKorSplash->textWindow();
    int outside = 0, inside = 0;
    for (int y = 0; y < picture.GetHeight(); ++y)
        for (int x = 0; x < picture.GetWidth(); ++x) {
            // The sum of the three channel differences. Small rendering deviations are tolerated:
            // 8 + 8 + 8 = 24 still counts as untouched, 9 + 8 + 8 = 25 as drawn on.
            const int d = std::abs(shown.GetRed(x, y) - picture.GetRed(x, y)) +
                          std::abs(shown.GetGreen(x, y) - picture.GetGreen(x, y)) +
                          std::abs(shown.GetBlue(x, y) - picture.GetBlue(x, y));
            // The right and lower edges are exclusive: with x = 100 and width = 50, column 149 is
            // inside and column 150 outside.
            const bool in = x >= box.x && x < box.x + box.width && y >= box.y && y < box.y + box.height;
            if (d > 24) ++(in ? inside : outside);
        }
    EXPECT_EQ(outside, 0) << "text drawn on the plate, outside the glass";
    // Guards the check above, which an empty box would pass too: text must really have changed
    // pixels inside the glass.
    EXPECT_GT(inside, 2000) << "the lines are drawn";
    EXPECT_TRUE(korScreenshotWindow(g_pKorSplash, korGuiArtifactPath("about_box_engine.png")));
    // The box is closed and its deletion carried out before the engines whose lines it shows are
    // destroyed.
    g_pKorSplash->Destroy();
    korGuiRunFor(50);
    destroyEngines(host);
}

// Escape closes the about box as a click does.
TEST_F(SplashWindow, EscapeClosesIt) {
    new korSplash(parent, splashPicture(), -1, 60000);
    ASSERT_NE(g_pKorSplash, nullptr);
    korSplash* splash = g_pKorSplash;
    // Sent as wxEVT_CHAR_HOOK, the event wxWidgets raises for a key before the ordinary key
    // events, so closing does not depend on which control has the focus.
    korSendKey(splash, wxEVT_CHAR_HOOK, WXK_ESCAPE);
    EXPECT_EQ(g_pKorSplash, nullptr);
    korGuiRunFor(100);
}

}  // namespace
