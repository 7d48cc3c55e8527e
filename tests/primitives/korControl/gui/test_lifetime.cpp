// Many controls made and destroyed: shared skin pictures all given back,
// toolkit and X windows back to their start, nothing leaked (the leak check
// of the sanitizer build runs at exit).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include <wx/panel.h>

#include "primitives/korControl/gui/probeControl.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Makes and destroys probe controls on a live frame and checks that shared pictures, toolkit
// windows and X windows return to the counts taken at the start. The fixture writes one small PNG
// skin for each type 0 to 2 into a fresh temporary folder, which the tests hand to the controls as
// their skin folder. One test repeats a whole panel of controls round after round; the other takes
// a single control through folder and type changes and follows the shared count. Window counts are
// compared after an idle pass, so pending events have been handled.
class Lifetime : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        char t[] = "/tmp/korSkinXXXXXX";
        // mkdtemp writes the chosen name over the X's, so the template has to be a writable array
        // and not a string literal.
        dir = mkdtemp(t);
        for (int type = 0; type < 3; ++type) {
            korBitmap picture(30, 20);
            picture.fill(wxColour(60 * type, 100, 200 - 50 * type), true);
            ASSERT_TRUE(korSavePng(picture, dir + "/probe_" + std::to_string(type) + ".png"));
        }
    }
    void TearDown() override {
        // The base fixture is taken down while the skin folder still exists; the files go last.
        korGuiAppFixture::TearDown();
        std::filesystem::remove_all(dir);
    }
    std::string dir;
};

TEST_F(Lifetime, TwentyControlsFiftyTimes) {
    korFakeInput input;
    const int32_t xWindowsAtStart = korCountXWindows();
    const int32_t windowsAtStart = korCountWindows();
    ASSERT_GT(xWindowsAtStart, 0) << "the fixture's frame is one";
    ASSERT_EQ(korBitmap::sharedCount(), 0);
    for (int round = 0; round < 50; ++round) {
        auto* panel = new wxPanel(frame, wxID_ANY, wxPoint(0, 0), wxSize(400, 280));
        korProbeControl* first = nullptr;
        for (int i = 0; i < 20; ++i) {
            // Ten controls to a row: i = 13 is column 3, row 1, at (115, 40).
            auto* c = new korProbeControl(panel, wxID_ANY, wxPoint(10 + 35 * (i % 10), 10 + 30 * (i / 10)),
                                          wxSize(30, 20));
            c->setBitmapPath(wxString::FromUTF8((dir + "/").c_str()));
            // Types 0, 1 and 2 in turn: twenty controls ask for only three different pictures.
            c->setType(i % 3);
            c->setToolTipText("%.2f", false);
            if (!first) first = c;
        }
        // Checked before any paint has been waited for: the pictures are loaded by the setters.
        ASSERT_EQ(korBitmap::sharedCount(), 3) << "one picture per Type, shared";
        ASSERT_TRUE(first->skinLoaded);
        panel->Refresh();
        korGuiRunUntilIdle();
        if (round == 0) {
            // The first paint waits for the server to map the new panel: a
            // loaded machine may take a moment longer than one idle pass.
            for (int wait = 0; wait < 200 && first->composes == 0; ++wait) {
                panel->Update();
                korGuiRunUntilIdle();
                // At most 200 waits of 10 ms, so a panel that never paints fails after about two
                // seconds instead of hanging.
                if (first->composes == 0) wxMilliSleep(10);
            }
            EXPECT_GT(first->composes, 0);
            korScreenshotWindow(panel, korGuiArtifactPath("control_panel.png"));
        }
        if (round % 10 == 0) {
            korSendMouse(first, wxEVT_MOTION, 3, 3, false);  // a tip window too
            korGuiRunUntilIdle();
            EXPECT_GT(korCountXWindows(), xWindowsAtStart) << "the tip is an X window of its own";
        }
        // The panel takes its child controls with it, so first must not be used after this call.
        panel->Destroy();
        korGuiRunUntilIdle();
    }
    EXPECT_EQ(korBitmap::sharedCount(), 0);
    EXPECT_EQ(korControl::tipWindow(), nullptr);
    EXPECT_EQ(korCountWindows(), windowsAtStart);
    EXPECT_EQ(korCountXWindows(), xWindowsAtStart);
}

TEST_F(Lifetime, TypeChangesReloadAndMinusOneReleases) {
    auto* c = new korProbeControl(frame, wxID_ANY, wxPoint(10, 10), wxSize(30, 20));
    // The type comes before the folder here: nothing can load until setBitmapPath supplies the
    // other half.
    c->setType(1);
    EXPECT_FALSE(c->skinLoaded) << "no folder yet";
    // A trailing backslash is stripped, so the stored path equals dir; the other test ends its
    // path with a slash.
    c->setBitmapPath(wxString::FromUTF8(dir.c_str()) + "\\");
    EXPECT_EQ(c->bitmapPath, wxString::FromUTF8(dir.c_str()));
    ASSERT_TRUE(c->skinLoaded);
    EXPECT_EQ(korBitmap::sharedCount(), 1);
    c->setType(2);
    EXPECT_EQ(korBitmap::sharedCount(), 1) << "released, then the new picture";
    c->setType(-1);
    EXPECT_EQ(c->picture, nullptr);
    EXPECT_EQ(korBitmap::sharedCount(), 0);
    c->Destroy();
}

}  // namespace
