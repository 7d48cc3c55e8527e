// The graph's computations without a window: axis warp and mapping, tick
// labels, the points of a curve (every sample, per column, peak mode, clip
// window, column spans), storing curves in both precisions, zoom windows, the band edges
// and the read-out text, formatValue.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "primitives/korGraph/korGraph.h"

namespace {

const wxColour kRed(200, 30, 20), kBlue(20, 60, 200);

korGraphModel sized(int32_t w, int32_t h) {
    korGraphModel m;
    m.width = w;
    m.height = h;
    return m;
}

TEST(GraphAxis, WarpPutsFrequenciesWhereThePlayerExpectsThem) {
    korGraphModel m = sized(490, 290);  // plot 400 x 200
    m.setXRange(0, 0.0f, 24000.0f);
    m.setAlinearityX(0, 5.0f);
    EXPECT_NEAR(m.pixelToX(200.0f, 0), 1820.6f, 0.1f);
    EXPECT_NEAR(m.xToPixel(1000.0f, 0) / 400.0f, 0.393f, 0.0005f);
    // Both directions undo each other.
    for (float px : {0.0f, 37.0f, 200.0f, 399.0f}) EXPECT_NEAR(m.xToPixel(m.pixelToX(px, 0), 0), px, 0.02f) << px;
    // A factor of zero or below, or not a number, is linear.
    for (float a : {-1.0f, 0.0f, NAN}) {
        m.setAlinearityX(0, a);
        EXPECT_FLOAT_EQ(m.pixelToX(200.0f, 0), 12000.0f) << a;
        EXPECT_FLOAT_EQ(m.xToPixel(6000.0f, 0), 100.0f) << a;
    }
    // The two forms of the warp are each other's inverse; unwarp clamps.
    EXPECT_NEAR(korGraphModel::unwarpAxis(korGraphModel::warpAxis(0.3f, 4.5f), 4.5f), 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(korGraphModel::unwarpAxis(1.4f, 4.5f), 1.0f);
    EXPECT_FLOAT_EQ(korGraphModel::unwarpAxis(1.4f, -1.0f), 1.4f);
    // y grows downward: the top edge is yMax.
    m.setYRange(0, -64.0f, 6.0f);
    EXPECT_FLOAT_EQ(m.yToPixel(6.0f, 0), 0.0f);
    EXPECT_FLOAT_EQ(m.yToPixel(-64.0f, 0), 200.0f);
    EXPECT_FLOAT_EQ(m.pixelToY(100.0f, 0), -29.0f);
}

TEST(GraphAxis, TickLabels) {
    korGraphModel m = sized(450, 300);
    std::vector<wxString> labels;
    for (const korGraphTick& t : m.xTicks()) labels.push_back(t.label);
    // A straight axis: round steps about 60 pixels apart (360 wide: 0.2).
    const std::vector<wxString> expected = {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"};
    EXPECT_EQ(labels, expected);
    EXPECT_FLOAT_EQ(m.xTicks()[1].at, 72.0f);
    // Milliseconds keep their own prefix: a second of trace reads 0 .. 1000.
    m.xUnit[0] = "ms";
    m.setXRange(0, 0.0f, 1000.0f);
    labels.clear();
    for (const korGraphTick& t : m.xTicks()) labels.push_back(t.label);
    EXPECT_EQ(labels, (std::vector<wxString>{"0", "200", "400", "600", "800", "1000"}));
    m.xUnit[0].clear();
    m.setXRange(0, 0.0f, 1.0f);
    // A bent one (a frequency axis): evenly over the plot, engineering labels.
    korGraphModel f = sized(450, 300);
    f.setAlinearityX(0, 5.0f);
    f.setXRange(0, 0.0f, 22050.0f);
    const std::vector<korGraphTick> columns = f.xTicks();
    ASSERT_EQ(columns.size(), 11u);
    EXPECT_EQ(columns.front().label, "0.0");
    EXPECT_EQ(columns.back().label, "22.1k");
    EXPECT_FLOAT_EQ(columns[1].at, 36.0f);
    EXPECT_TRUE(m.yTicks(0).empty()) << "no y unit, no rows";
    // Rows at whole multiples of a round step, about 30 pixels apart, in
    // their axis's unit: levels and angles without a prefix, other units
    // with the one prefix their largest value takes.
    struct Rows {
        const char* unit;
        float lo, hi;
        int32_t height;  // of the control: the plot is 90 less
        std::vector<wxString> labels;  // top to bottom
    } rows[] = {
        {"dB", 0.0f, 1.0f, 300, {"1.0", "0.8", "0.6", "0.4", "0.2", "0.0"}},
        {"dB", -63.1f, 1.9f, 490, {"0", "-5", "-10", "-15", "-20", "-25", "-30", "-35", "-40", "-45", "-50", "-55", "-60"}},
        {"dB", 11.93f, 12.03f, 300, {"12.02", "12.00", "11.98", "11.96", "11.94"}},
        {"Phase", -2.1f, 1.3f, 300, {"1.0", "0.5", "0.0", "-0.5", "-1.0", "-1.5", "-2.0"}},
        {"V", -0.531f, 0.531f, 300, {"400m", "200m", "0", "-200m", "-400m"}},
        {"A", -0.02f, 0.16f, 300, {"150m", "100m", "50m", "0"}},
        {"V (rel)", -25.0f, 275.2f, 400, {"250", "200", "150", "100", "50", "0"}},
    };
    for (const Rows& r : rows) {
        SCOPED_TRACE(testing::Message() << r.unit << " " << r.lo << " .. " << r.hi);
        korGraphModel g = sized(450, r.height);
        g.yUnit[0] = r.unit;
        g.setYRange(0, r.lo, r.hi);
        std::vector<wxString> labels;
        float previous = -100.0f;
        for (const korGraphTick& t : g.yTicks(0)) {
            labels.push_back(t.label);
            EXPECT_GE(t.at, 0.0f);
            EXPECT_LE(t.at, float(g.plotH(0)));
            EXPECT_GT(t.at, previous + 18.0f) << "rows far enough apart for their labels";
            previous = t.at;
        }
        EXPECT_EQ(labels, r.labels);
    }

    struct Case {
        float v;
        const char* x;
        const char* y;
    } cases[] = {
        {0.0f, "0.0", "0.0"},         {NAN, "0.0", "0.0"},        {0.0005f, "0.5m", "500.0u"},
        {0.25f, "250.0m", "250.0m"},  {-12.5f, "-12.5", "-12.5"}, {1500.0f, "1.5k", "1.5k"},
        {2.5e6f, "2.5M", "2.5M"},     {3e9f, "3.0G", "3.0G"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(korGraphModel::xLabel(c.v), c.x) << c.v;
        EXPECT_EQ(korGraphModel::yLabel(c.v), c.y) << c.v;
    }
}

TEST(GraphAxis, FormatValue) {
    struct Case {
        float v;
        const char* format;
        const char* text;
    } cases[] = {
        {1234.5f, "", "1.23k"},     {0.0f, "", "0.0"},          {0.0005f, "%.2f", "500.00u"},
        {-0.5f, "", "-500.00m"},    {42.0f, "%.0f", "42"},      {2.0e6f, "", "2.00M"},
        {1.0f, "%d %s", "1.00"},  // an unusable format falls back to "%.2f"
    };
    for (const Case& c : cases) EXPECT_EQ(korGraphModel::formatValue(c.v, c.format), c.text) << c.v;
}

TEST(GraphCurve, PointsEverySampleOrPerColumn) {
    korGraphModel m = sized(490, 290);  // plot 400 x 200
    m.setYRange(0, 0.0f, 1.0f);
    std::vector<float> ramp(399);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = float(i) / 399.0f;
    // One sample fewer than the plot is wide: every sample, on the x mapping.
    ASSERT_TRUE(m.storeCurve(ramp.data(), nullptr, 399, 0, kRed, 0));
    m.buildPoints(0);
    ASSERT_EQ(m.curves[0].points.size(), 399u);
    EXPECT_FLOAT_EQ(m.curves[0].points[133].x, m.xToPixel(133.0f / 399.0f, 0));
    // Exactly as many: one point per column at most.
    std::vector<float> wide(400, 0.5f);
    m.storeCurve(wide.data(), nullptr, 400, 0, kRed, 0);
    m.buildPoints(0);
    EXPECT_LE(m.curves[0].points.size(), 400u);
    EXPECT_FLOAT_EQ(m.curves[0].points[10].x, 10.0f);
    // On a warped axis the first columns share samples: each sample once.
    m.setAlinearityX(0, 5.0f);
    std::vector<float> rising(400);
    for (size_t i = 0; i < rising.size(); ++i) rising[i] = float(i) / 400.0f;
    m.storeCurve(rising.data(), nullptr, 400, 0, kRed, 0);
    m.buildPoints(0);
    const std::vector<korPointF>& warped = m.curves[0].points;
    EXPECT_LT(warped.size(), 400u);
    for (size_t k = 1; k < warped.size(); ++k) ASSERT_LT(warped[k].y, warped[k - 1].y) << "column " << warped[k].x;
    m.setAlinearityX(0, -1.0f);
    // A long spectrum costs no more than the plot width.
    std::vector<float> spectrum(65536, 0.25f);
    m.storeCurve(spectrum.data(), nullptr, 65536, 1, kBlue, 0);
    m.buildPoints(1);
    EXPECT_LE(m.curves[1].points.size(), 400u);
    EXPECT_GT(m.curves[1].points.size(), 300u);
    // Above the range lies above the plot; below it stays on the bottom edge.
    const float outside[] = {2.0f, -3.0f, 2.0f};
    m.storeCurve(outside, nullptr, 3, 2, kBlue, 0);
    m.buildPoints(2);
    EXPECT_LT(m.curves[2].points[0].y, 0.0f);
    EXPECT_FLOAT_EQ(m.curves[2].points[1].y, 200.0f);
}

TEST(GraphCurve, PeakModeKeepsAOneSampleSpike) {
    korGraphModel m = sized(490, 290);
    std::vector<float> spectrum(40000, 0.0f);
    spectrum[12345] = 1.0f;
    m.storeCurve(spectrum.data(), nullptr, int32_t(spectrum.size()), 0, kRed, 0);
    auto highest = [&] {
        m.buildPoints(0);
        float top = 1e9f;
        for (const korPointF& p : m.curves[0].points) top = std::min(top, p.y);
        return top;
    };
    EXPECT_FLOAT_EQ(highest(), 200.0f) << "without a legend the column takes the sample at its x";
    ASSERT_TRUE(m.storeLegendEntry(0.3f, 1.0f, "2nd", 0));
    EXPECT_FLOAT_EQ(highest(), 0.0f) << "with one the column keeps the largest sample of its span";
}

TEST(GraphCurve, ColumnSpansDrawBothHalvesOfADenseTone) {
    korGraphModel m = sized(490, 290);
    m.setYRange(0, -1.0f, 1.0f);
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = std::sin(2.0f * 3.1415927f * 300.0f * float(i) / 44100.0f);
    m.storeCurve(tone.data(), nullptr, int32_t(tone.size()), 0, kRed, 0);
    ASSERT_TRUE(m.storeLegendEntry(0.3f, 1.0f, "Output", 0));
    auto extremes = [&] {
        m.buildPoints(0);
        float top = 1e9f, bottom = -1e9f;
        for (const korPointF& p : m.curves[0].points) {
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        return std::pair{top, bottom};
    };
    EXPECT_LT(extremes().second, 100.0f) << "the peak of each column keeps the upper half only";
    m.columnSpans = true;
    const auto [top, bottom] = extremes();
    EXPECT_NEAR(top, 0.0f, 1.0f) << "each column from its highest ...";
    EXPECT_NEAR(bottom, 200.0f, 1.0f) << "... to its lowest sample";
    EXPECT_LE(m.curves[0].points.size(), 2u * 400u);
}

TEST(GraphCurve, ClipWindowSkipsColumns) {
    korGraphModel m = sized(490, 290);
    m.setXRange(0, 0.0f, 24000.0f);
    m.setAlinearityX(0, 8.0f);
    m.clipXMin = 10.0f;
    m.clipXMax = 30000.0f;
    std::vector<float> spectrum(65536, 0.5f);
    m.storeCurve(spectrum.data(), nullptr, 65536, 0, kRed, 0);
    m.buildPoints(0);
    ASSERT_FALSE(m.curves[0].points.empty());
    int32_t firstColumn = 0;
    while (m.pixelToX(float(firstColumn), 0) < 10.0f) ++firstColumn;
    EXPECT_GT(firstColumn, 0);
    EXPECT_FLOAT_EQ(m.curves[0].points[0].x, float(firstColumn));
}

TEST(GraphCurve, StoringInBothPrecisionsAndHiding) {
    korGraphModel m = sized(490, 290);
    const double d[] = {0.1, 0.2, 1.0 / 3.0};
    const float f[] = {9.0f, 9.0f, 9.0f};
    m.storeCurve(f, d, 3, 4, wxColour(1, 2, 3), 1);
    ASSERT_EQ(m.curves[4].count(), 3);
    EXPECT_EQ(m.curves[4].samples[2], static_cast<float>(1.0 / 3.0)) << "the double input wins, narrowed";
    EXPECT_EQ(m.curves[4].scale, 1);
    m.storeCurve(f, nullptr, 3, 4, wxColour(1, 2, 3), 1);
    EXPECT_EQ(m.curves[4].samples[0], 9.0f);
    // No data hides the curve and drops its samples.
    m.storeCurve(nullptr, nullptr, 3, 4, kRed, 1);
    EXPECT_FALSE(m.curves[4].visible);
    EXPECT_FALSE(m.curves[4].hasData());
    m.storeCurve(f, nullptr, 0, 4, kRed, 1);
    EXPECT_FALSE(m.curves[4].hasData());
    m.storeCurve(nullptr, d, 3, 4, kRed, 1);
    EXPECT_TRUE(m.curves[4].visible);
    EXPECT_EQ(m.curves[4].count(), 3);
    // Indexes the graph does not have change nothing.
    EXPECT_FALSE(m.storeCurve(f, nullptr, 3, 8, kRed, 0));
    EXPECT_FALSE(m.storeCurve(f, nullptr, 3, -1, kRed, 0));
    EXPECT_FALSE(m.storeCurve(f, nullptr, 3, 0, kRed, 2));
}

TEST(GraphLegend, TwelveSlots) {
    korGraphModel m;
    for (int i = 0; i < 12; ++i) EXPECT_TRUE(m.storeLegendEntry(float(i), 0.0f, wxString::Format("h%d", i), 0));
    EXPECT_FALSE(m.storeLegendEntry(1.0f, 1.0f, "13th", 0));
    EXPECT_EQ(m.legend[11].text, "h11");
    m.clearLegend();
    EXPECT_FALSE(m.peakMode());
    EXPECT_TRUE(m.storeLegendEntry(5.0f, 0.0f, "again", 1));
    EXPECT_EQ(m.legend[0].scale, 1);
}

TEST(GraphZoom, RectangleWindowsNestAndZoomOutRestores) {
    korGraphModel m = sized(490, 290);  // both plots 400 x 200 from (45, 45)
    m.setXRange(0, 0.0f, 100.0f);
    m.setYRange(0, 0.0f, 10.0f);
    m.setXRange(1, 0.0f, 100.0f);
    m.setYRange(1, -50.0f, 50.0f);
    EXPECT_FALSE(m.zoomToRect(145, 95, 145, 145)) << "no width";
    EXPECT_FALSE(m.zoomToRect(145, 95, 245, 95)) << "no height";
    EXPECT_FALSE(m.xZoomed(0));
    // Lower right to upper left zooms as upper left to lower right.
    ASSERT_TRUE(m.zoomToRect(245, 145, 145, 95));
    EXPECT_FLOAT_EQ(m.zoomXMin[0], 25.0f);
    EXPECT_FLOAT_EQ(m.zoomXMax[0], 50.0f);
    EXPECT_FLOAT_EQ(m.zoomYMin[0], 5.0f);
    EXPECT_FLOAT_EQ(m.zoomYMax[0], 7.5f);
    EXPECT_FLOAT_EQ(m.zoomYMin[1], 0.0f);
    EXPECT_FLOAT_EQ(m.zoomYMax[1], 25.0f);
    EXPECT_TRUE(m.dirty);
    EXPECT_FLOAT_EQ(m.pixelToX(0.0f, 0), 25.0f);
    // A second rectangle zooms into the first.
    ASSERT_TRUE(m.zoomToRect(145, 95, 245, 145));
    EXPECT_FLOAT_EQ(m.zoomXMin[0], 31.25f);
    EXPECT_FLOAT_EQ(m.zoomXMax[0], 37.5f);
    EXPECT_FLOAT_EQ(m.zoomYMin[0], 6.25f);
    EXPECT_FLOAT_EQ(m.zoomYMax[0], 6.875f);
    m.clearZoom();
    EXPECT_FLOAT_EQ(m.pixelToX(400.0f, 0), 100.0f);
    EXPECT_FLOAT_EQ(m.pixelToY(0.0f, 1), 50.0f);
    // A warped axis keeps the window inside its range even past the plot;
    // a linear one reaches past it.
    m.setAlinearityX(0, 5.0f);
    ASSERT_TRUE(m.zoomToRect(0, 0, 489, 289));
    EXPECT_FLOAT_EQ(m.zoomXMin[0], 0.0f);
    EXPECT_FLOAT_EQ(m.zoomXMax[0], 100.0f);
    // A zoomed view keeps the curvature of the stretch it shows: the
    // factor shrinks with the window.
    m.clearZoom();
    ASSERT_TRUE(m.zoomToRect(45, 45, 245, 245));
    const float k = (m.zoomXMax[0] - m.zoomXMin[0]) / 100.0f;
    ASSERT_GT(k, 0.0f);
    EXPECT_FLOAT_EQ(m.effectiveWarp(0), 5.0f * k);
    EXPECT_NEAR(m.pixelToX(200.0f, 0), m.zoomXMin[0] + (m.zoomXMax[0] - m.zoomXMin[0]) * korGraphModel::unwarpAxis(0.5f, 5.0f * k), 1e-3f);
    EXPECT_GT(m.pixelToX(200.0f, 0), m.zoomXMin[0] + (m.zoomXMax[0] - m.zoomXMin[0]) * korGraphModel::unwarpAxis(0.5f, 5.0f) + 0.01f)
        << "not the full factor";
    m.clearZoom();
    ASSERT_TRUE(m.zoomToRect(0, 0, 489, 289));
    EXPECT_LT(m.zoomXMin[1], 0.0f);
    EXPECT_GT(m.zoomYMax[0], 10.0f);
}

TEST(GraphReadout, CursorValuesAndBandwidth) {
    korGraphModel m = sized(490, 290);
    m.setXRange(0, 0.0f, 400.0f);
    m.setYRange(0, -40.0f, 10.0f);
    m.xUnit[0] = "Hz";
    // A resonance peak at sample 200 that falls 3 dB by 20 samples each side.
    std::vector<float> peak(400);
    for (int i = 0; i < 400; ++i) peak[i] = -0.15f * float(std::abs(i - 200));
    m.storeCurve(peak.data(), nullptr, 400, 0, kRed, 0);
    struct Case {
        const char* unit;
        bool band;
    } cases[] = {{"dB", true}, {"Phase", false}, {"DB", false}, {"%", false}};
    for (const Case& c : cases) {
        m.yUnit[0] = c.unit;
        const wxString text = m.readoutText(45 + 200, 45 + 100);
        EXPECT_TRUE(text.StartsWith("Cursor position: 200.00Hz = -15.00" + wxString(c.unit) + "\n\nGraph values: 200.00Hz = 0.0" + c.unit))
            << text;
        EXPECT_EQ(text.Contains("\nBandwidth: 180 - 220 Hz (+/-3dB)"), c.band) << text;
    }
    float lower = 0, upper = 0;
    EXPECT_TRUE(m.findBandEdges(200, lower, upper, 3.0f));
    EXPECT_FLOAT_EQ(lower, 180.0f);
    EXPECT_FLOAT_EQ(upper, 220.0f);
    // An edge not found shows as ">" (or "<").
    std::vector<float> rising(400);
    for (int i = 0; i < 400; ++i) rising[i] = 0.1f * float(i);
    m.storeCurve(rising.data(), nullptr, 400, 0, kRed, 0);
    m.yUnit[0] = "dB";
    EXPECT_TRUE(m.readoutText(45 + 200, 45).Contains("\nBandwidth: 170 - > Hz (+/-3dB)")) << m.readoutText(245, 45);
    EXPECT_FALSE(m.findBandEdges(200, lower, upper, 3.0f));
    // Outside the plot area, or without curve 0: nothing.
    EXPECT_TRUE(m.readoutText(45 + 400, 100).empty()) << "right edge";
    EXPECT_TRUE(m.readoutText(100, 45 + 200).empty()) << "bottom edge";
    EXPECT_TRUE(m.readoutText(44, 100).empty());
    m.storeCurve(nullptr, nullptr, 0, 0, kRed, 0);
    EXPECT_TRUE(m.readoutText(200, 100).empty());
    // Curve 0 is read out even when it is drawn against scale 1.
    m.storeCurve(peak.data(), nullptr, 400, 0, kRed, 1);
    EXPECT_FALSE(m.readoutText(200, 100).empty());
}

}  // namespace
