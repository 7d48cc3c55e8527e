// A panel of every base control over the fixture skin (or the generated
// skin when the build tree has one): normal, hovered, pressed and disabled,
// kept as a screenshot; made and destroyed fifty times without leaving
// windows or cache entries behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korPerspectiveButton/korPerspectiveButton.h"
#include "primitives/korPushButton/korPushButton.h"
#include "primitives/korSlider/korSlider.h"
#include "primitives/korStaticBitmap/korStaticBitmap.h"
#include "primitives/korStaticText/korStaticText.h"
#include "primitives/korTextDisplay/korTextDisplay.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGalleryPanel.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// The panel: its background picture painted whole; the controls copy their
// part of it.
using GalleryPanel = korGalleryPanel;

// Where a gallery takes its pictures from.
struct Look {
    wxString folder = "skin";  // BITMAP_PATH under the installation folder
    int sliderType = 0;
    int buttonType = 0;
    int loneButtonType = 1;  // only the off picture (the fixture skin's)
    wxString perspectiveFolder = "skin";
    int perspectiveType = 0;
    int shape = 5;
    wxString logo = "skin/logo.png";
    wxString displayNode = "IDS_GALLERY_DISPLAY";
    korBitmapPtr background;  // null: the fixture skin's brushed metal
    wxColour displayText = wxColour(140, 255, 170);
};

struct Gallery {
    GalleryPanel* panel = nullptr;
    korPushButton* hovered = nullptr;
    korStaticText* hoveredText = nullptr;
};

Gallery build(wxWindow* parent, const Look& look = Look()) {
    Gallery g;
    auto* p = g.panel = new GalleryPanel(parent, look.background);
    // Sliders: labelled, disabled, across.
    for (int i = 0; i < 2; ++i) {
        auto* s = p->add(new korSlider(p, wxID_ANY, wxPoint(20 + 50 * i, 20), wxSize(korFixtureSkin::kHandleWidth, 160)));
        s->setMin(0.0f);
        s->setMax(10.0f);
        s->setValue(i == 0 ? 7.0f : 3.0f);
        s->setLabel(i == 0 ? "Drive" : "Off");
        s->setValuePrintf("%.1f");
        s->setBitmapPath(look.folder);
        s->setType(look.sliderType);
        if (i == 1) s->Enable(false);
    }
    auto* across = p->add(new korSlider(p, wxID_ANY, wxPoint(20, 210), wxSize(160, korFixtureSkin::kHandleWidth + 12)));
    across->setMin(-12.0f);
    across->setMax(12.0f);
    across->setValue(4.5f);
    across->unit = "dB";
    across->setLabel("Level");
    across->setVertical(false);
    across->setBitmapPath(look.folder);
    across->setType(look.sliderType);
    // Push buttons: off, on, hovered, disabled; built from the off file alone.
    const char* names[] = {"OFF", "ON", "HOVER", "DISABLED", "LONE OFF", "LONE ON"};
    for (int i = 0; i < 6; ++i) {
        const int x = 140 + 60 * (i % 3), y = 20 + 90 * (i / 3);
        auto* b = p->add(new korPushButton(p, 1000 + i, wxPoint(x, y), wxSize(28, 28)));
        b->setBitmapPath(look.folder);
        b->setType(i < 4 ? look.buttonType : look.loneButtonType);
        b->hoveringSquare = true;
        if (i == 1 || i == 5) b->setState(true, false);
        if (i == 2) g.hovered = b;
        if (i == 3) b->Enable(false);
        auto* caption = p->add(new korStaticText(p, wxID_ANY, wxPoint(x - 16, y + 32), wxSize(60, 14)));
        caption->label = names[i];
        caption->skinLoaded = true;
        if (i == 3) caption->Enable(false);
    }
    // Perspective buttons across the panel's width, one on.
    for (int i = 0; i < 4; ++i) {
        auto* b = p->add(new korPerspectiveButton(p, wxID_ANY, wxPoint(330 + 90 * i - (i == 3 ? 40 : 0), 220),
                                                   wxSize(32, 32)));
        b->shapeID = look.shape;
        b->setBitmapPath(look.perspectiveFolder);
        b->setType(look.perspectiveType);
        if (i == 2) b->setState(true, false);
    }
    // Labels: centred, hovered and left aligned, disabled; a picture.
    auto* title = p->add(new korStaticText(p, wxID_ANY, wxPoint(330, 20), wxSize(120, 22)));
    title->label = "KESTRUNE";
    title->skinLoaded = true;
    auto* link = g.hoveredText = p->add(new korStaticText(p, 77, wxPoint(330, 50), wxSize(120, 18)));
    link->label = "Load preset";
    link->leftAligned = true;
    link->hoveringSquare = true;
    link->setAdditionalIDInt(77);
    link->skinLoaded = true;
    auto* faded = p->add(new korStaticText(p, wxID_ANY, wxPoint(330, 74), wxSize(120, 18)));
    faded->label = "Bypassed";
    faded->skinLoaded = true;
    faded->Enable(false);
    auto* logo = p->add(new korStaticBitmap(p, wxID_ANY, wxPoint(330, 110), wxSize(48, 20)));
    logo->setBitmapFile(look.logo);
    auto* dim = p->add(new korStaticBitmap(p, wxID_ANY, wxPoint(390, 110), wxSize(48, 20)));
    dim->setBitmapFile(look.logo);
    dim->Enable(false);
    // The text display, from a resource node as the panels make it.
    korAddXmlHandlersOnce(wxXmlResource::Get());
    auto* display = wxDynamicCast(wxXmlResource::Get()->LoadObject(p, look.displayNode, "korTextDisplay"),
                                  korTextDisplay);
    if (display) {
        display->Move(460, 20);
        display->SetForegroundColour(look.displayText);
        display->rows[1] = "Clean channel";
        display->rows[2] = "Gain 4.5 dB";
    }
    return g;
}

class SkinControls : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        frame->SetClientSize(640, 300);
        xrc = skin.root + "/gallery.xrc";
        FILE* f = std::fopen(xrc.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<resource version=\"2.3.0.1\">\n"
                   "<object class=\"korTextDisplay\" name=\"IDS_GALLERY_DISPLAY\"><BITMAP_PATH>skin</BITMAP_PATH>"
                   "<TYPE>0</TYPE><ROWS>3</ROWS><size>160,100</size></object>\n"
                   "<object class=\"korTextDisplay\" name=\"IDS_GALLERY_DISPLAY_SKINS\"><BITMAP_PATH>skins"
                   "</BITMAP_PATH><TYPE>0</TYPE><ROWS>3</ROWS><size>120,36</size></object>\n</resource>\n",
                   f);
        std::fclose(f);
        ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8(xrc.c_str())));
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        wxXmlResource::Get()->Unload(wxString::FromUTF8(xrc.c_str()));
        korGuiAppFixture::TearDown();
    }
    korFixtureSkin skin;
    korFakeInput input;
    std::string xrc;
};

TEST_F(SkinControls, GalleryScreenshot) {
    Gallery g = build(frame);
    ASSERT_NE(g.hovered, nullptr);
    input.pointer = g.hovered->ClientToScreen(wxPoint(14, 14));
    g.panel->Refresh();
    korGuiRunUntilIdle();
    korSendMouse(g.hovered, wxEVT_MOTION, 14, 14, false);
    korGuiRunUntilIdle();
    g.panel->Update();
    const std::string path = korGuiArtifactPath("skincontrols_gallery.png");
    ASSERT_TRUE(korScreenshotWindow(g.panel, path));
    wxImage shot(wxString::FromUTF8(path.c_str()));
    ASSERT_TRUE(shot.IsOk());
    // The hovered button carries its outline, the plain one next to it none.
    const wxPoint h = g.hovered->GetPosition();
    int outline = 0;
    for (int x = 0; x < 28; ++x) {
        const unsigned char r = shot.GetRed(h.x + x, h.y), g0 = shot.GetGreen(h.x + x, h.y);
        if (std::abs(int(r) - 127) < 12 && std::abs(int(g0) - 100) < 12) ++outline;
    }
    EXPECT_GT(outline, 5);
    g.panel->Destroy();
}

// The same panel in the skin the build generates, when it is there.
TEST_F(SkinControls, GalleryInTheGeneratedSkin) {
    const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
    if (!install || !std::filesystem::exists(std::string(install) + "/skins/pushbutton_on_84.png"))
        GTEST_SKIP() << "no generated skin in this build";
    korSetInstallFolder(install);
    Look look;
    look.folder = "skins";
    look.buttonType = 84;
    look.loneButtonType = 8;
    look.perspectiveFolder = "../../test-skins/perspective/skins";
    look.perspectiveType = 6;
    look.shape = 100;
    look.logo = "skins/deletemodule.png";
    look.displayNode = "IDS_GALLERY_DISPLAY_SKINS";
    look.displayText = wxColour(50, 30, 10);
    Gallery g = build(frame, look);
    input.pointer = g.hovered->ClientToScreen(wxPoint(6, 6));
    g.panel->Refresh();
    korGuiRunUntilIdle();
    korSendMouse(g.hovered, wxEVT_MOTION, 6, 6, false);
    korGuiRunUntilIdle();
    g.panel->Update();
    EXPECT_TRUE(g.hovered->skinLoaded);
    EXPECT_EQ(g.hovered->pictureWidth, 16);
    EXPECT_TRUE(korScreenshotWindow(g.panel, korGuiArtifactPath("skincontrols_gallery_generated.png")));
    g.panel->Destroy();
    korGuiRunUntilIdle();
    EXPECT_EQ(korBitmap::sharedCount(), 0);
}

TEST_F(SkinControls, FiftyTimesWithoutLeaks) {
    korExpectRebuiltWithoutLeaks([this] { return build(frame).panel; },
                                 [this](korGalleryPanel* panel) {
                                     // A click on the hovered button.
                                     auto* b = wxDynamicCast(panel->FindWindow(1002), korPushButton);
                                     ASSERT_NE(b, nullptr);
                                     input.pointer = b->ClientToScreen(wxPoint(5, 5));
                                     korSendMouse(b, wxEVT_LEFT_DOWN, 5, 5, true);
                                     korSendMouse(b, wxEVT_LEFT_UP, 5, 5, false);
                                 });
}

}  // namespace
