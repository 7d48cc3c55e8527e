// The generated layout file in the toolkit's own resource loader: the face
// popup menu with its mono and stereo check items and the empty panel at
// its size; and the chain header over three faces, composed from the
// layouts and pictures, shown in a real window and read back from the
// display as the kept screenshot.
#include <gtest/gtest.h>

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/statbmp.h>
#include <wx/xrc/xmlres.h>

#include "tests/guikit/korGuiKit.h"
#include "tools/skin/korSkinImage.h"

using namespace skintest;

namespace {

// Read while the program's globals are built, before a test body runs, so KESTRUNE_INSTALL_DIR has
// to be set before the program starts.
const std::string kLayout = installFolder() + "/skins/KestruneOrdo.xrc";

// Surrounds each test with the loaded layout: the base fixture comes up first and goes down last,
// and the handlers are registered before a menu or panel is built, since the resource loader
// builds objects through them.
class SkinResources : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        wxXmlResource::Get()->InitAllHandlers();
        ASSERT_TRUE(wxXmlResource::Get()->Load(wxString::FromUTF8(kLayout.c_str())));
    }
    void TearDown() override {
        wxXmlResource::Get()->Unload(wxString::FromUTF8(kLayout.c_str()));
        korGuiAppFixture::TearDown();
    }
};

// Drops the alpha channel, so it suits opaque pictures; the wxImage is created uncleared because
// the loops write every pixel.
wxImage toWx(const Image& img) {
    wxImage out(img.w, img.h, false);
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) out.SetRGB(x, y, img.at(x, y)[0], img.at(x, y)[1], img.at(x, y)[2]);
    return out;
}

}  // namespace

TEST_F(SkinResources, FacePopupMenuAndEmptyPanelLoad) {
    wxMenu* menu = wxXmlResource::Get()->LoadMenu("IDS_POPUP_ON_MODULE_FACE");
    ASSERT_NE(menu, nullptr);
    for (const char* id : {"IDS_REPLACE_MODULE", "IDS_INSERT_MODULE_BEFORE", "IDS_INSERT_MODULE_AFTER", "IDS_DELETE_MODULE",
                           "IDS_DELETE_ALL_MODULES", "IDS_INSERT_MODULE_LAST", "IDS_RESET", "IDS_LOAD_PRESET",
                           "IDS_SAVE_PRESET", "IDS_TWEAK", "IDS_FORCE_MONO", "IDS_FORCE_STEREO"})
        EXPECT_NE(menu->FindItem(wxXmlResource::GetXRCID(id)), nullptr) << id;
    EXPECT_TRUE(menu->FindItem(XRCID("IDS_FORCE_MONO"))->IsCheckable());
    EXPECT_TRUE(menu->FindItem(XRCID("IDS_FORCE_STEREO"))->IsCheckable());
    EXPECT_FALSE(menu->FindItem(XRCID("IDS_RESET"))->IsCheckable());
    // The menu was not attached to a menu bar or window, so the test owns it and frees it here.
    delete menu;

    // Two-step creation: the object starts without a window, and LoadPanel creates it as a child
    // of the frame from the layout.
    wxPanel* empty = new wxPanel();
    ASSERT_TRUE(wxXmlResource::Get()->LoadPanel(empty, frame, "IDS_EMPTYPANEL"));
    EXPECT_EQ(empty->GetSize(), wxSize(750, 64));
    empty->Destroy();
}

TEST_F(SkinResources, ChainPreviewInAWindow) {
    std::vector<XrcNode> nodes;
    ASSERT_TRUE(loadXrc(kLayout, nodes));
    // Looks at top-level objects only. The result points into nodes, which must stay unchanged
    // while it is in use.
    auto find = [&](const std::string& name) -> const XrcNode* {
        for (const XrcNode& n : nodes)
            if (n.name == name) return &n;
        return nullptr;
    };
    // Listed from top to bottom, because the parts are stacked in this order.
    const std::vector<std::pair<std::string, std::string>> panels = {
        {"IDS_CHAINHEADERPANEL", "chainHeader_background.jpg"},
        {"IDS_AMP_M16_GUI", "amp_m16_background.jpg"},
        {"IDS_COMPRESSOR_SIMPLE_GUI", "comp_simple_background.jpg"},
        {"IDS_COMPRESSOR2_GUI", "compressor2_background.jpg"}};
    std::vector<Image> parts;
    int height = 0;
    for (const auto& [name, background] : panels) {
        const XrcNode* p = find(name);
        ASSERT_NE(p, nullptr) << name;
        parts.push_back(composePanel(installFolder(), *p, background, name != "IDS_CHAINHEADERPANEL"));
        ASSERT_TRUE(parts.back().valid()) << name;
        height += parts.back().h;
    }
    // The canvas is as high as all parts together; parts 64 and 128 high would land at y = 0 and y
    // = 64.
    Image all = Image::blank(750, height);
    int y = 0;
    for (const Image& p : parts) {
        drawOver(all, p, 0, y);
        y += p.h;
    }

    frame->SetClientSize(750, height);
    wxStaticBitmap* shown = new wxStaticBitmap(frame, wxID_ANY, wxBitmap(toWx(all)), wxPoint(0, 0), wxSize(750, height));
    frame->Raise();
    korGuiRunUntilIdle(1000);
    const std::string shot = artifactPath("skin_chain_preview_window.png");
    ASSERT_TRUE(korScreenshotWindow(shown, shot));
    // What the display shows is the composed chain.
    const Image back = loadImage(shot);
    // The size is checked before the pixels, because at() has no range check and the loops index
    // back with the size of the composed picture.
    ASSERT_EQ(back.w, 750);
    ASSERT_EQ(back.h, height);
    long off = 0;
    // Compares every third pixel of every third row, channel by channel. A difference of 8 still
    // passes: 100 against 108 is accepted, 100 against 109 counts.
    for (int j = 0; j < height; j += 3)
        for (int i = 0; i < 750; i += 3)
            for (int c = 0; c < 3; ++c) off += std::abs(back.at(i, j)[c] - all.at(i, j)[c]) > 8;
    EXPECT_LT(off, 750 * height / 9 / 100) << "more than 1 % of the samples differ from the composed chain";
    shown->Destroy();
}
