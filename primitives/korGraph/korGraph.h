// korGraph: the plot control of the analysis pages and the analyser face.
// Up to 8 curves of float samples against two scales (scale 0 with its value
// axis on the left, scale 1 on the right), each scale with its own ranges,
// x warp (a log-like frequency axis), margins, units, colour and zoom
// window; a pre-rendered background of grid, ticks, labels (value rows at
// round steps, in their axis's unit) and units; up to 12 legend entries that point at data positions;
// a read-out of the pointer and of curve 0 in the value tip; zoom by
// dragging a rectangle, "Zoom out full" from the right-click menu.
//
// korGraphModel holds the data and every computation that needs no window
// (axis mapping, labels, the points of a curve, zoom windows, the read-out
// text); korGraph is the control on top of it. Callers write the public
// fields directly and set `dirty`, or use the thin setters, which do both and
// also drop the cached points so that the new mapping reaches the curves.
//
// The warp of a scale with factor a > 0 puts the fraction t of the x range
// at ln(1 + t (e^a - 1)) / a of the plot width (and back with
// (e^(a u) - 1) / (e^a - 1)); a <= 0 (or not a number) is linear.
//
// GUI thread only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include <wx/string.h>

#include "primitives/korControl/korControl.h"
#include "primitives/korControl/korControlXml.h"

struct korGraphCurve {
    std::vector<float> samples;  // empty: no data
    wxColour colour;
    int32_t scale = 0;
    bool visible = true;
    std::vector<korPointF> points;  // plot-area pixels
    bool pointsValid = false;
    bool hasData() const { return !samples.empty(); }
    int32_t count() const { return static_cast<int32_t>(samples.size()); }
    void dropPoints() {
        points.clear();
        pointsValid = false;
    }
};

struct korGraphLegendEntry {
    float x = 0.0f;
    float y = 0.0f;
    wxString text;  // empty: slot free
    int32_t scale = 0;
    bool marked = true;  // false: a line of text without a marker
};

// One tick of an axis: where it stands (plot-area pixels) and its label.
struct korGraphTick {
    float at;
    wxString label;
};

class korGraphModel {
public:
    static constexpr int32_t kCurves = 8;
    static constexpr int32_t kScales = 2;
    static constexpr int32_t kLegendSlots = 12;

    korGraphModel() { initModel(); }
    virtual ~korGraphModel() = default;
    void initModel();

    // Control size (the window's in korGraph).
    virtual int32_t areaWidth() const { return width; }
    virtual int32_t areaHeight() const { return height; }
    int32_t plotW(int32_t s) const { return areaWidth() - 2 * marginX[s]; }
    int32_t plotH(int32_t s) const { return areaHeight() - 2 * marginY[s]; }

    // --- axis mapping (pixels relative to the scale's plot area) ---
    static float warpAxis(float t, float factor);
    static float unwarpAxis(float u, float factor);
    bool xZoomed(int32_t s) const { return zoomXMin[s] != zoomXMax[s]; }
    bool yZoomed(int32_t s) const { return zoomYMin[s] != zoomYMax[s]; }
    float effectiveWarp(int32_t s) const;
    float xToPixel(float x, int32_t s) const;
    float pixelToX(float px, int32_t s) const;
    float yToPixel(float y, int32_t s) const;
    float pixelToY(float py, int32_t s) const;
    float sampleIndexAt(float x, int32_t curve, int32_t s) const;

    // --- labels and read-out numbers ---
    static wxString xLabel(float v);
    static wxString yLabel(float v);
    // Engineering prefix after the number; an empty (or unusable) format is "%.2f".
    static wxString formatValue(float v, const wxString& format = wxString());
    // Units whose values read without an engineering prefix (levels in dB,
    // angles, percentages, milliseconds).
    static bool plainUnit(const wxString& unit);
    // The round step (1, 2, 2.5 or 5 times a power of ten) that cuts `span`
    // into about `count` parts; 0 for an empty or broken span.
    static double tickStep(double span, int32_t count);
    // A row label: v in the axis's unit, with the one prefix the axis's
    // largest value takes (none for a plain unit) and the decimals the step
    // needs.
    static wxString tickLabel(double v, double step, const wxString& unit, double largest);
    // The column ticks of scale 0 (on a bent axis evenly over the plot, on
    // a straight one whole multiples of a round step about 60 pixels apart)
    // and the row ticks of a scale (whole multiples of a round step, about
    // 30 pixels apart; none without its y unit or plot area).
    std::vector<korGraphTick> xTicks() const;
    std::vector<korGraphTick> yTicks(int32_t s) const;

    // --- curves and legend ---
    // Stores the samples (double input wins over float input when both are
    // given); no data (both null or count <= 0) hides the curve and drops its
    // data. Indexes outside 0..7 and scales outside 0..1 are ignored.
    bool storeCurve(const float* f, const double* d, int32_t count, int32_t curve, const wxColour& colour,
                    int32_t scale);
    void buildPoints(int32_t curve);
    void dropAllPoints();
    bool peakMode() const { return !legend[0].text.empty(); }
    bool storeLegendEntry(float x, float y, const wxString& text, int32_t scale);
    // A legend line of text alone, in the next free slot.
    bool storeLegendText(const wxString& text);
    void clearLegend();

    // --- zoom and read-out ---
    // Zooms both scales to the rectangle (control pixels, any corner order);
    // false for a rectangle without width or height.
    bool zoomToRect(int32_t ax, int32_t ay, int32_t bx, int32_t by);
    void clearZoom();
    bool findBandEdges(int32_t index, float& lower, float& upper, float drop) const;
    // The read-out for the pointer at control pixels; empty outside the plot
    // area of scale 0 or without samples on curve 0. Plain text (no printf
    // escapes).
    wxString readoutText(int32_t x, int32_t y) const;

    // --- thin setters: write, set dirty, drop cached points ---
    void setXRange(int32_t s, float lo, float hi);
    void setYRange(int32_t s, float lo, float hi);
    void setAlinearityX(int32_t s, float a);
    void setAlinearityY(int32_t s, float a);
    void setXNonLinearity(int32_t s, float a) { setAlinearityX(s, a); }
    void setYNonLinearity(int32_t s, float a) { setAlinearityY(s, a); }
    void setScaleColour(int32_t s, const wxColour& colour);
    void setAxisColour(int32_t s, const wxColour& colour) { setScaleColour(s, colour); }

    static bool validScale(int32_t s) { return s >= 0 && s < kScales; }

    // --- fields ---
    int32_t width = 0, height = 0;  // model size when used without a window
    bool dirty = true;
    wxColour backgroundColour;
    std::array<korGraphLegendEntry, kLegendSlots> legend;
    float xWarp[kScales], yWarp[kScales];
    int32_t marginX[kScales], marginY[kScales];
    float yMin[kScales], yMax[kScales], xMin[kScales], xMax[kScales];
    wxString xUnit[kScales], yUnit[kScales];
    wxColour scaleColour[kScales];
    bool useScaleColour[kScales];
    float zoomXMin[kScales], zoomXMax[kScales], zoomYMin[kScales], zoomYMax[kScales];
    std::array<korGraphCurve, kCurves> curves;
    float clipXMin = -1000000.0f, clipXMax = 1000000.0f;
    // Waveforms: a curve denser than the plot draws each column from its
    // lowest to its highest sample, so both halves of a tone show, instead
    // of the one sample at the column (or the largest with a legend).
    bool columnSpans = false;
    int32_t dragStartX = 0, dragCurX = 0, dragStartY = 0, dragCurY = 0;

    // Derived colours.
    wxColour gridColour() const;
    wxColour neutralColour() const;
    wxColour legendTint(int32_t s) const;
    wxColour scaleTextColour(int32_t s) const;
};

class korGraph : public korControl, public korGraphModel {
public:
    korGraph(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize, long style = 0, const wxValidator& validator = wxDefaultValidator,
             const wxString& name = "control");
    korGraph();
    ~korGraph() override;

    void initDefaults();
    // The face's size, or the window's until the first size event or paint.
    int32_t areaWidth() const override { return faceSize().x; }
    int32_t areaHeight() const override { return faceSize().y; }

    void setCurveFloat(const float* samples, int32_t count, int32_t redraw, int32_t curve, const wxColour& colour,
                       int32_t scale);
    void setCurveDouble(const double* samples, int32_t count, int32_t redraw, int32_t curve, const wxColour& colour,
                        int32_t scale);
    void setCurve(const float* f, const double* d, int32_t count, int32_t redraw, int32_t curve,
                  const wxColour& colour, int32_t scale);
    void redrawMode(int32_t mode);
    void setXUnit(const wxString& text, int32_t scale);
    void setYUnit(const wxString& text, int32_t scale);
    void addLegendEntry(float x, float y, const wxString& text, bool redraw, int32_t scale);
    void clearCaption() { clearLegend(); }

    bool renderBackground();
    void zoomOutFull(wxCommandEvent& event);
    void OnSize(wxSizeEvent& event);

    bool loadBitmaps() override;
    bool OnDoComposeBitmap() override;
    void OnPaintOverlay(wxDC& dc) override;
    void OnLDownControl(wxMouseEvent& event) override;
    void OnRDownControl(wxMouseEvent& event) override;
    void OnLUpControl(wxMouseEvent& event) override;
    void OnDragControl(wxMouseEvent& event) override;
    bool hasOwnContextMenu() override { return true; }

    korBitmapPtr plotBackground;
    korBitmapPtr highlightPicture;
    korBitmapPtr markerPicture;

private:
    void showReadout(int32_t x, int32_t y);

    wxDECLARE_DYNAMIC_CLASS_NO_COPY(korGraph);
    wxDECLARE_EVENT_TABLE();
};

class korGraphXmlHandler : public korControlXmlHandler {
public:
    wxObject* DoCreateResource() override;
    bool CanHandle(wxXmlNode* node) override;

private:
    wxDECLARE_DYNAMIC_CLASS(korGraphXmlHandler);
};
