// The splash window on a real display: revealing its parent, its lifetime,
// a click, a missing picture and the about box.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <wx/frame.h>

#include "primitives/korSplash/korSplash.h"
#include "standalone/gui/korGuiTest.h"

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
    request.lines = {"(BOLD)(+2)Kestrune", "Build date: 26.01.01", " ", "32 bit DSP"};
    presenter.showAboutBox(request);
    ASSERT_NE(g_pKorSplash, nullptr);
    EXPECT_EQ(g_pKorSplash->lines().size(), 4u);
    EXPECT_GT(g_pKorSplash->averageCharWidth(), 2.0f);
    // The generated picture is dark: the text is light.
    const wxColour c = g_pKorSplash->textColour();
    EXPECT_GT(c.Red() + c.Green() + c.Blue(), 3 * 128);
    korGuiRunFor(300);
    EXPECT_FALSE(parent->IsShown());
    korGuiScreenshot(korGuiArtifactPath("about_box.png"));
}

}  // namespace
