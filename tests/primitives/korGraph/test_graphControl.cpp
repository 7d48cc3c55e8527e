// The graph on a display: a magnitude and a phase curve with a legend over
// the generated skin, zoomed by a dragged rectangle and zoomed out from the
// menu (kept as screenshots); the read-out in the value tip with a "%" unit;
// the context menu; the resource node; a resize.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <wx/xrc/xmlres.h>

#include "primitives/korGraph/korGraph.h"
#include "primitives/korPopupMenu/korPopupMenu.h"
#include "primitives/sessionlog/korPaths.h"
#include "standalone/gui/korGuiTest.h"
#include "tests/guikit/korFixtureSkin.h"
#include "tests/guikit/korGuiKit.h"

namespace {

// Counts the pixels of a picture close to a colour.
int32_t pixelsNear(const korBitmap& b, const wxColour& c, int tolerance) {
    int32_t n = 0;
    for (int32_t y = 0; y < b.height; ++y)
        for (int32_t x = 0; x < b.width; ++x) {
            const uint8_t* p = b.pixelAt(x, y);
            n += std::abs(p[KOR_R] - c.Red()) <= tolerance && std::abs(p[KOR_G] - c.Green()) <= tolerance &&
                 std::abs(p[KOR_B] - c.Blue()) <= tolerance;
        }
    return n;
}

class Graph : public korGuiAppFixture {
protected:
    void SetUp() override {
        korGuiAppFixture::SetUp();
        previous = korInstallFolder();
        const char* install = std::getenv("KESTRUNE_INSTALL_DIR");
        generated = install && std::filesystem::exists(std::string(install) + "/skins/graph_highlight_0.jpg");
        if (generated) korSetInstallFolder(install);
        frame->SetClientSize(640, 360);
        korGuiRunUntilIdle();
    }
    void TearDown() override {
        korSetInstallFolder(previous);
        korGuiAppFixture::TearDown();
    }

    // The impulse-response page's set-up: 0 Hz to 24 kHz warped, magnitude
    // on scale 0, phase in its own colour on scale 1, two harmonics marked.
    korGraph* responseGraph() {
        auto* g = new korGraph(frame, wxID_ANY, wxPoint(10, 10), wxSize(620, 340));
        g->setBitmapPath("skins");
        g->setType(0);
        for (int s = 0; s < 2; ++s) {
            g->setXRange(s, 0.0f, 24000.0f);
            g->setAlinearityX(s, 4.5f);
        }
        g->setYRange(0, -64.0f, 6.0f);
        g->setYRange(1, -10.0f, 10.0f);
        g->setScaleColour(1, wxColour(155, 0, 0));
        g->setXUnit("Hz", 0);
        g->setYUnit("dB", 0);
        g->setYUnit("Phase", 1);
        std::vector<float> magnitude(2048), phase(2048);
        for (int i = 0; i < 2048; ++i) {
            const float f = 24000.0f * float(i) / 2048.0f;
            const float r = std::log10(std::max(f, 1.0f) / 800.0f);
            magnitude[i] = -6.0f - 18.0f * r * r + 8.0f * std::exp(-r * r * 40.0f);
            phase[i] = 8.0f * std::cos(float(i) / 90.0f);
        }
        g->addLegendEntry(800.0f, 2.0f, "Resonance", false, 0);
        g->addLegendEntry(12000.0f, phase[1024], "Phase", false, 1);
        g->setCurveFloat(phase.data(), 2048, 0, 1, wxColour(155, 0, 0), 1);
        g->setCurveFloat(magnitude.data(), 2048, 2, 0, kMagnitude, 0);
        return g;
    }

    // Until the face is composed afresh and on the screen.
    void paint(korGraph* g) {
        g->Refresh();
        korGuiRunUntil([g] { return g->composedBitmap && !g->stale; }, 3000);
        g->Update();
        korGuiRunUntilIdle();
    }

    const wxColour kMagnitude{20, 60, 200};
    std::string previous;
    bool generated = false;
    korFakeInput input;
};

TEST_F(Graph, TwoCurvesLegendZoomAndZoomOut) {
    korGraph* g = responseGraph();
    paint(g);
    ASSERT_TRUE(g->composedBitmap);
    EXPECT_EQ(g->composedBitmap->width, 620);
    if (generated) {
        EXPECT_TRUE(g->highlightPicture) << "the skin's highlight, scaled to the graph";
    }
    // The magnitude curve is drawn in its colour; the phase in the scale's.
    EXPECT_GT(pixelsNear(*g->composedBitmap, wxColour(117, 137, 205), 30), 100);
    EXPECT_GT(pixelsNear(*g->composedBitmap, wxColour(185, 107, 105), 30), 100);
    ASSERT_TRUE(korScreenshotWindow(g, korGuiArtifactPath("graph_two_curves_legend.png")));

    // Drag a rectangle around the resonance: both scales zoom.
    const int32_t x0 = 45 + int32_t(g->xToPixel(300.0f, 0)), x1 = 45 + int32_t(g->xToPixel(3000.0f, 0));
    korSendMouse(g, wxEVT_LEFT_DOWN, x0, 60, true);
    korSendMouse(g, wxEVT_MOTION, (x0 + x1) / 2, 120, true);
    korSendMouse(g, wxEVT_MOTION, x1, 200, true);
    EXPECT_EQ(g->dragCurX, x1);
    paint(g);  // the rectangle over the face
    korControl::closeTipWindow();
    ASSERT_TRUE(korScreenshotWindow(g, korGuiArtifactPath("graph_zoom_rectangle.png")));
    korSendMouse(g, wxEVT_LEFT_UP, x1, 200, false);
    korControl::closeTipWindow();  // the read-out of the last motion
    ASSERT_TRUE(g->xZoomed(0));
    ASSERT_TRUE(g->xZoomed(1));
    EXPECT_NEAR(g->zoomXMin[0], 300.0f, 30.0f);
    EXPECT_NEAR(g->zoomXMax[0], 3000.0f, 100.0f);
    EXPECT_NEAR(g->zoomYMax[0], -64.0f + 70.0f * 235.0f / 250.0f, 1e-3f);
    EXPECT_NEAR(g->zoomYMin[0], -64.0f + 70.0f * 95.0f / 250.0f, 1e-3f);
    EXPECT_GT(g->zoomYMin[1], -10.0f);
    EXPECT_EQ(g->dragStartX, 0) << "the rectangle is gone";
    paint(g);
    ASSERT_TRUE(korScreenshotWindow(g, korGuiArtifactPath("graph_zoomed.png")));

    // "Zoom out full" from the menu command.
    wxCommandEvent out(wxEVT_MENU, XRCID("IDS_ZOOM_OUT_FULL"));
    g->GetEventHandler()->ProcessEvent(out);
    EXPECT_FALSE(g->xZoomed(0));
    EXPECT_FALSE(g->yZoomed(1));
    EXPECT_FLOAT_EQ(g->pixelToX(float(g->plotW(0)), 0), 24000.0f);
    g->Destroy();
}

TEST_F(Graph, ReadoutInTheTipShowsAPercentUnit) {
    auto* g = new korGraph(frame, wxID_ANY, wxPoint(10, 10), wxSize(490, 290));
    g->setXRange(0, 0.0f, 10.0f);
    g->setYRange(0, 0.0f, 100.0f);
    g->setXUnit("V", 0);
    g->setYUnit("%", 0);
    std::vector<float> distortion(200);
    for (int i = 0; i < 200; ++i) distortion[i] = 0.25f * float(i);
    g->setCurveFloat(distortion.data(), 200, 1, 0, wxColour(30, 120, 200), 0);
    paint(g);
    korSendMouse(g, wxEVT_MOTION, 45 + 200, 45 + 100, false);
    ASSERT_NE(korControl::tipWindow(), nullptr);
    const wxString tip = korControl::tipText();
    EXPECT_TRUE(tip.Contains("Cursor position: 5.00V = 50.00%")) << tip;
    EXPECT_TRUE(tip.Contains("Graph values: 5.00V = 25.00%")) << tip;
    EXPECT_FALSE(tip.Contains("%%")) << tip;
    EXPECT_FALSE(tip.Contains("Bandwidth")) << tip;
    // Leaving the plot area closes the tip.
    korSendMouse(g, wxEVT_MOTION, 20, 20, false);
    EXPECT_EQ(korControl::tipWindow(), nullptr);

    // A click without moving leaves the zoom as it was.
    korSendMouse(g, wxEVT_LEFT_DOWN, 100, 100, true);
    korSendMouse(g, wxEVT_LEFT_UP, 100, 100, false);
    EXPECT_FALSE(g->xZoomed(0));

    // The right button opens the graph's own menu, never the MIDI-learn one.
    g->midiLearnEnabled = g->midiAware = true;
    korSendMouse(g, wxEVT_RIGHT_DOWN, 100, 100, false);
    korGuiRunUntilIdle();
    korPopupMenu* menu = korPopupMenu::openRoot();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->menu->GetMenuItemCount(), 1u);
    EXPECT_EQ(menu->menu->FindItemByPosition(0)->GetId(), XRCID("IDS_ZOOM_OUT_FULL"));
    EXPECT_EQ(korControl::takeMidiLearnControl(), nullptr);
    menu->closeAll();
    korGuiRunUntilIdle();
    g->Destroy();
}

TEST_F(Graph, ResourceNodeAndResize) {
    korFixtureSkin skin;
    korBitmap highlight(64, 32);
    highlight.fill(wxColour(80, 90, 100), true);
    ASSERT_TRUE(skin.write(highlight, "graph_highlight_3.jpg"));
    auto* g = wxDynamicCast(skin.loadXrc(frame, "korGraph",
                                         "<size>300,200</size><BITMAP_PATH>skin/</BITMAP_PATH><TYPE>3</TYPE>"
                                         "<ALINEARITY_X>4.5</ALINEARITY_X><ALINEARITY_Y>2</ALINEARITY_Y>"),
                            korGraph);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->bitmapPath, "skin");
    EXPECT_FLOAT_EQ(g->xWarp[0], 4.5f);
    EXPECT_FLOAT_EQ(g->yWarp[0], 2.0f);
    EXPECT_FLOAT_EQ(g->xWarp[1], -1.0f);
    ASSERT_TRUE(g->highlightPicture);
    EXPECT_EQ(g->highlightPicture->width, 300) << "scaled to the window";
    EXPECT_FALSE(g->markerPicture) << "no marker file";
    const float ramp[] = {0.0f, 0.5f, 1.0f, 0.5f};
    g->setCurveFloat(ramp, 4, 0, 0, wxColour(0, 0, 0), 0);
    paint(g);
    ASSERT_TRUE(g->plotBackground);
    EXPECT_EQ(g->plotBackground->width, g->GetClientSize().x);
    EXPECT_TRUE(g->curves[0].pointsValid);

    // The plot follows the client area (a theme border, if any, is the toolkit's).
    g->SetSize(400, 250);
    korGuiRunUntilIdle();
    const wxSize client = g->GetClientSize();
    EXPECT_EQ(g->plotW(0), client.x - 90);
    paint(g);
    ASSERT_TRUE(g->plotBackground);
    EXPECT_EQ(g->plotBackground->width, client.x);
    EXPECT_EQ(g->composedBitmap->height, client.y);
    EXPECT_FLOAT_EQ(g->curves[0].points[2].x, g->xToPixel(0.5f, 0)) << "points rebuilt at the new size";
    g->Destroy();
}

}  // namespace
