// The splash window on a real display: revealing its parent, its lifetime,
// a click, a missing picture and the about box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <wx/frame.h>

#include "primitives/korSplash/korSplash.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

std::string installFile(const char* name) {
    const char* folder = std::getenv("KESTRUNE_INSTALL_DIR");
    return std::string(folder ? folder : ".") + "/" + name;
}
std::string splashPicture() { return installFile("skins/splash.jpg"); }

class SplashWindow : public ::testing::Test {
protected:
    void SetUp() override {
        parent = new wxFrame(nullptr, wxID_ANY, "parent", wxDefaultPosition, wxSize(300, 200));
        ASSERT_FALSE(parent->IsShown());
    }
    void TearDown() override {
        if (g_pKorSplash) g_pKorSplash->Destroy();
        korGuiRunFor(50);
        parent->Destroy();
        korGuiRunFor(50);
        EXPECT_EQ(g_pKorSplash, nullptr);
    }
    wxFrame* parent = nullptr;
};

TEST_F(SplashWindow, RevealsTheParentThenClosesAfterItsLifetime) {
    new korSplash(parent, splashPicture(), 400, 1200);
    ASSERT_NE(g_pKorSplash, nullptr) << "picture " << splashPicture();
    EXPECT_TRUE(g_pKorSplash->IsShown());
    g_pKorSplash->addLine("(BOLD)(+2)Kestrune");
    g_pKorSplash->addLine("Finding audio devices...");
    g_pKorSplash->addLine(" ");
    g_pKorSplash->replaceLastLine("2 input and output devices found");
    EXPECT_EQ(g_pKorSplash->lines().size(), 3u);
    korGuiRunFor(150);
    EXPECT_FALSE(parent->IsShown()) << "shown before the delay";
    korGuiScreenshot(korGuiArtifactPath("splash_window.png"));
    EXPECT_TRUE(korGuiRunUntil([&] { return parent->IsShown(); }, 1000));
    EXPECT_NE(g_pKorSplash, nullptr) << "closed before its lifetime";
    EXPECT_TRUE(korGuiRunUntil([] { return g_pKorSplash == nullptr; }, 2000));
}

TEST_F(SplashWindow, AClickClosesItAndLaterLinesAreDropped) {
    new korSplash(parent, splashPicture(), -1, 60000);
    ASSERT_NE(g_pKorSplash, nullptr);
    korSplash* splash = g_pKorSplash;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetEventObject(splash);
    splash->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(g_pKorSplash, nullptr);
    if (g_pKorSplash) g_pKorSplash->addLine("dropped");  // the users' guard
    korGuiRunFor(300);
    EXPECT_FALSE(parent->IsShown()) << "a delay of -1 never shows the parent";
}

TEST_F(SplashWindow, AMissingPictureEndsItAtOnceAndShowsTheParent) {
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
    EXPECT_EQ(g_pKorSplash->lines().size(), 9u);
    EXPECT_GT(g_pKorSplash->averageCharWidth(), 2.0f);
    // The text stands out from every pixel of the picture where the lines
    // can go (right-aligned within their wrap width, from the bottom up to
    // nearly half the height): nothing bright runs through it.
    const wxColour c = g_pKorSplash->textColour();
    wxImage picture(wxString::FromUTF8(splashPicture().c_str()));
    ASSERT_TRUE(picture.IsOk());
    auto luminance = [](int r, int g, int b) {
        auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    const double text = luminance(c.Red(), c.Green(), c.Blue());
    const int w = picture.GetWidth(), h = picture.GetHeight();
    double worst = 1e9;
    for (int y = h * 55 / 100; y < h - korSplashTextBottomMargin; ++y)
        for (int x = w * 15 / 100 + 10; x < w - korSplashTextRightMargin; ++x) {
            const double l = luminance(picture.GetRed(x, y), picture.GetGreen(x, y), picture.GetBlue(x, y));
            worst = std::min(worst, (std::max(l, text) + 0.05) / (std::min(l, text) + 0.05));
        }
    EXPECT_GE(worst, 7.0) << "the lowest contrast of the about text against its picture";
    korGuiRunFor(300);
    EXPECT_FALSE(parent->IsShown());
    EXPECT_TRUE(korScreenshotWindow(g_pKorSplash, korGuiArtifactPath("about_box.png")));
}

}  // namespace
