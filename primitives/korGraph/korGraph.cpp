/*
 * Plots sampled curves on two scales. The model half turns samples into plot pixels through the
 * axis mappings, and the control half paints them and handles the mouse. Stored samples wait until
 * the next composition, which converts a curve to points if its cached ones were dropped, then
 * draws them over a copy of a cached background. Two marks therefore steer the work: `dirty`
 * re-renders grid, ticks and labels, while dropped points make the curves follow a new range,
 * warp, zoom or size. A change of mapping needs both, and a change of samples needs just the
 * second. Painting still has to be requested by a redraw.
 */
#include "primitives/korGraph/korGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <wx/dcclient.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/xrc/xmlres.h>

#include "primitives/korPopupMenu/korPopupMenu.h"
#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {
// The constant exists for its initialiser, which registers the XML handler during static
// initialisation, before any resource is loaded by code that starts in main.
[[maybe_unused]] const bool g_registered = korRegisterControlXmlHandlerClass<korGraphXmlHandler>(KOR_XRC_GRAPH);

// trunc toward zero as an int, bounded so that garbage never overflows.
int32_t truncInt(float v) {
    // NaN is the one value that differs from itself. It becomes 0, because casting it to an
    // integer is undefined.
    if (!(v == v)) return 0;
    // The bounds lie a little inside the int32_t range of about 2.147e9, so the cast below stays
    // defined for infinities too.
    if (v > 2.0e9f) return 2000000000;
    if (v < -2.0e9f) return -2000000000;
    return static_cast<int32_t>(v);
}

// The format must consume exactly one double. The result is cut at 63 characters by the buffer
// size.
wxString printOne(const char* format, double v) {
    char text[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, v);
#pragma GCC diagnostic pop
    return wxString::FromUTF8(text);
}

// The label of a value: the micro step only on the y axis.
wxString engineeringLabel(float v, bool micro) {
    // Zero and NaN get a bare number, as no prefix would make sense for them.
    if (v == 0.0f || std::isnan(v)) return "0.0";
    const float a = std::fabs(v);
    // With 0.0005 the result is "500.0u" when micro is set. Without it the value falls through to
    // the next step and reads "0.5m".
    if (a < 0.001f && micro) return printOne("%.1fu", double(v) * 1000000.0);
    if (a < 1.0f) return printOne("%.1fm", double(v) * 1000.0);
    if (a < 1000.0f) return printOne("%.1f", double(v));
    if (a < 1000000.0f) return printOne("%.1fk", double(v) * 0.001);
    if (a < 1000000000.0f) return printOne("%.1fM", double(v) * 0.000001);
    return printOne("%.1fG", double(v) * 0.000000001);
}
}  // namespace

// ---------------------------------------------------------------------------
// korGraphModel

void korGraphModel::initModel() {
    dirty = true;
    backgroundColour = wxColour(215, 215, 210);
    for (korGraphLegendEntry& e : legend) e = korGraphLegendEntry();
    for (int32_t s = 0; s < kScales; ++s) {
        // A warp that is not positive means a linear axis, so -1 starts both scales straight.
        xWarp[s] = yWarp[s] = -1.0f;
        marginX[s] = marginY[s] = 45;
        yMin[s] = xMin[s] = 0.0f;
        // The ranges start as 0..1 rather than empty because the mappings divide by max minus min.
        yMax[s] = xMax[s] = 1.0f;
        xUnit[s].clear();
        yUnit[s].clear();
        scaleColour[s] = wxColour(0, 0, 0);
        useScaleColour[s] = false;
        // Equal limits mean "not zoomed" to xZoomed and yZoomed, so zeroing all four switches the
        // zoom off.
        zoomXMin[s] = zoomXMax[s] = zoomYMin[s] = zoomYMax[s] = 0.0f;
    }
    for (korGraphCurve& c : curves) c = korGraphCurve();
    clipXMin = -1000000.0f;
    clipXMax = 1000000.0f;
    columnSpans = false;
    dragStartX = dragCurX = dragStartY = dragCurY = 0;
}

// The low end of the range gets more room. With a = 2, t = 0.5 gives ln(1 + 6.389 * 0.5) / 2,
// about 0.72, so the lower half of the range fills 72% of the width. The negated test sends NaN to
// the linear branch as well.
float korGraphModel::warpAxis(float t, float a) {
    if (!(a > 0.0f)) return t;
    return std::log(1.0f + (std::exp(a) - 1.0f) * t) / a;
}

// Inverse of warpAxis. On a bent axis the clamp pins pixels outside the plot to the ends of the
// range, while a straight axis extrapolates past them.
float korGraphModel::unwarpAxis(float u, float a) {
    if (!(a > 0.0f)) return u;
    return std::clamp((std::exp(a * u) - 1.0f) / (std::exp(a) - 1.0f), 0.0f, 1.0f);
}

float korGraphModel::effectiveWarp(int32_t s) const {
    if (!xZoomed(s)) return xWarp[s];
    return xWarp[s] * (zoomXMax[s] - zoomXMin[s]) / (xMax[s] - xMin[s]);
}

// The result is relative to the plot area, so callers add marginX to get control pixels. The
// limits must differ, as the range is a divisor.
float korGraphModel::xToPixel(float x, int32_t s) const {
    const float lo = xZoomed(s) ? zoomXMin[s] : xMin[s], hi = xZoomed(s) ? zoomXMax[s] : xMax[s];
    return float(plotW(s)) * warpAxis((x - lo) / (hi - lo), effectiveWarp(s));
}

// Must stay the exact inverse of xToPixel, with the same limits and the same warp, or ticks, zoom
// rectangles and the read-out would disagree with the curves. The plot width must not be 0.
float korGraphModel::pixelToX(float px, int32_t s) const {
    const float lo = xZoomed(s) ? zoomXMin[s] : xMin[s], hi = xZoomed(s) ? zoomXMax[s] : xMax[s];
    return lo + (hi - lo) * unwarpAxis(px / float(plotW(s)), effectiveWarp(s));
}

// Pixels count downwards, hence the 1 - fraction: the top of the range is at 0 and the bottom at
// plotH. Values outside the range give pixels outside the plot and are not limited here.
float korGraphModel::yToPixel(float y, int32_t s) const {
    const float lo = yZoomed(s) ? zoomYMin[s] : yMin[s], hi = yZoomed(s) ? zoomYMax[s] : yMax[s];
    return float(plotH(s)) * (1.0f - (y - lo) / (hi - lo));
}

float korGraphModel::pixelToY(float py, int32_t s) const {
    const float lo = yZoomed(s) ? zoomYMin[s] : yMin[s], hi = yZoomed(s) ? zoomYMax[s] : yMax[s];
    const float h = float(plotH(s));
    return lo + (hi - lo) * (h - py) / h;
}

// Uses the full range even when zoomed, because the samples are spread over xMin..xMax whatever
// part is in view. With 1000 samples over 0..20000, x = 50 gives 2.5 and so index 2. The result is
// held within 0..n-1, but an empty curve also yields 0, so callers must check for data first.
float korGraphModel::sampleIndexAt(float x, int32_t curve, int32_t s) const {
    const int32_t n = curves[curve].count();
    const int32_t i = truncInt((x - xMin[s]) / (xMax[s] - xMin[s]) * float(n));
    return float(std::max(0, std::min(i, n - 1)));
}

wxString korGraphModel::xLabel(float v) { return engineeringLabel(v, false); }
wxString korGraphModel::yLabel(float v) { return engineeringLabel(v, true); }

wxString korGraphModel::formatValue(float v, const wxString& format) {
    wxString f = format.empty() ? wxString("%.2f") : format;
    // The text is used as a printf format further down, so one that fails the check is replaced
    // instead of being passed on.
    if (!korIsSafeValueFormat(f.utf8_string(), false)) f = "%.2f";
    // Comes after the format check but ignores the format: zero and NaN read "0.0" whatever was
    // asked for.
    if (v == 0.0f || std::isnan(v)) return "0.0";
    const float a = std::fabs(v);
    const char* suffix = "";
    double factor = 1.0;
    if (a < 0.001f) {
        suffix = "u";
        factor = 1000000.0;
    } else if (a < 1.0f) {
        suffix = "m";
        factor = 1000.0;
    } else if (a < 1000.0f) {
    } else if (a < 1000000.0f) {
        suffix = "k";
        factor = 0.001;
    } else if (a < 1000000000.0f) {
        suffix = "M";
        factor = 0.000001;
    } else {
        suffix = "G";
        factor = 0.000000001;
    }
    // The prefix letter is joined to the format, not to the number: 1234.5 with "%.2f" is printed
    // as 1.2345 through "%.2fk" and reads "1.23k".
    return printOne((f + suffix).utf8_str().data(), double(v) * factor);
}

std::vector<korGraphTick> korGraphModel::xTicks() const {
    std::vector<korGraphTick> ticks;
    const int32_t w = plotW(0);
    if (w <= 0) return ticks;
    if (!(effectiveWarp(0) > 0.0f)) {
        // A straight axis: whole multiples of a round step, a label every
        // 60 pixels or so.
        const double lo = pixelToX(0.0f, 0), hi = pixelToX(float(w), 0);
        // For a plot 600 pixels wide showing 0..1000 this asks for 10 parts and gets a step of
        // 100. The lower limit of 2 keeps some ticks on a very narrow plot.
        const double step = tickStep(hi - lo, std::max(2, w / 60));
        // A step of 0, from an empty or reversed range, falls through to the evenly spaced ticks
        // below.
        if (step > 0.0) {
            const double largest = std::max(std::fabs(lo), std::fabs(hi));
            // Counting whole multiples avoids the drift of adding the step repeatedly. The small
            // tolerances keep a tick that belongs exactly on either end from being lost to
            // rounding.
            for (double k = std::ceil(lo / step - 1e-9); k * step <= hi + step * 1e-9; k += 1.0)
                ticks.push_back({xToPixel(float(k * step), 0), tickLabel(k * step, step, xUnit[0], largest)});
            return ticks;
        }
    }
    // i * w / (n + 1) rather than i times the spacing: the last tick lies
    // exactly on the edge and reads the range's end, not a rounding error.
    const int32_t n = w / 40;
    // Gives n + 2 ticks including both edges. A width of 400 makes n = 10, so 12 ticks about 36
    // pixels apart, each labelled with the value the warped axis has there.
    for (int32_t i = 0; i <= n + 1; ++i) {
        const float at = float(i * w) / float(n + 1);
        ticks.push_back({at, xLabel(pixelToX(at, 0))});
    }
    return ticks;
}

// "dB" matches anywhere in the unit, so longer forms such as "dBm" count too. The others must
// match the whole text.
bool korGraphModel::plainUnit(const wxString& unit) {
    // "ms" carries its prefix already.
    return unit.Contains("dB") || unit == "Phase" || unit == "Radians" || unit == "%" || unit == "ms";
}

// Rounds up to the next round step, so the span is cut into at most `count` steps. A span of 2400
// in 10 parts gives raw 240, decade 100 and m = 2.4, hence 250; a raw step of 7 becomes 10.
double korGraphModel::tickStep(double span, int32_t count) {
    if (!(span > 0.0) || !std::isfinite(span) || count < 1) return 0.0;
    const double raw = span / count;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    const double m = raw / decade;
    return decade * (m <= 1.0 ? 1.0 : m <= 2.0 ? 2.0 : m <= 2.5 ? 2.5 : m <= 5.0 ? 5.0 : 10.0);
}

wxString korGraphModel::tickLabel(double v, double step, const wxString& unit, double largest) {
    // One prefix for the whole axis (none for levels and angles), and as
    // many decimals as the step needs.
    double factor = 1.0;
    const char* prefix = "";
    if (!plainUnit(unit)) {
        // The prefix follows the largest value on the axis and not v itself, so that neighbouring
        // labels can be compared directly.
        const double a = std::fabs(largest);
        if (a < 0.001) factor = 1e-6, prefix = "u";
        else if (a < 1.0) factor = 1e-3, prefix = "m";
        else if (a < 1000.0) factor = 1.0;
        else if (a < 1e6) factor = 1e3, prefix = "k";
        else if (a < 1e9) factor = 1e6, prefix = "M";
        else factor = 1e9, prefix = "G";
    }
    // The decimals are counted on the step as it will be printed. A step of 2500 on an axis up to
    // 20000 scales to 2.5, which is whole after one multiplication by 10, so labels read "2.5k"
    // and "20.0k". Six decimals are the limit.
    const double scaledStep = step / factor;
    int decimals = 0;
    for (double x = scaledStep; decimals < 6 && std::fabs(x - std::round(x)) > 1e-6 * std::max(1.0, std::fabs(x));
         x *= 10.0)
        ++decimals;
    // Rounding can leave a tiny remainder at the zero row, which would print as "-0" or carry a
    // prefix. It is replaced by a true zero.
    if (std::fabs(v) < step * 1e-6) v = 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%.*f%s", decimals, v / factor, v == 0.0 ? "" : prefix);
    return wxString::FromUTF8(text);
}

std::vector<korGraphTick> korGraphModel::yTicks(int32_t s) const {
    std::vector<korGraphTick> ticks;
    const int32_t h = plotH(s);
    if (h <= 0 || yUnit[s].empty()) return ticks;
    const double lo = pixelToY(float(h), s), hi = pixelToY(0.0f, s);
    // A row every 30 pixels or so, at whole multiples of a round step.
    const double step = tickStep(hi - lo, std::max(2, h / 30));
    // Also ends here for a reversed range, whose span is negative: tickStep returns 0 and the
    // scale gets no rows.
    if (!(step > 0.0)) return ticks;
    const double largest = std::max(std::fabs(lo), std::fabs(hi));
    // Top to bottom.
    const double first = std::ceil(lo / step - 1e-9);
    for (double k = std::floor(hi / step + 1e-9); k >= first; k -= 1.0) {
        const double v = k * step;
        ticks.push_back({yToPixel(float(v), s), tickLabel(v, step, yUnit[s], largest)});
    }
    return ticks;
}

// Returns false for a curve index or scale out of range and then changes nothing. The samples are
// copied, so the caller's arrays are free afterwards. `dirty` stays as it is because the
// background shows no curve.
bool korGraphModel::storeCurve(const float* f, const double* d, int32_t count, int32_t curve,
                               const wxColour& colour, int32_t scale) {
    if (curve < 0 || curve >= kCurves) return false;
    korGraphCurve& c = curves[curve];
    if ((!f && !d) || count <= 0) {
        // Hidden and emptied: nothing of the old data is drawn or read out.
        c.visible = false;
        c.samples.clear();
        c.dropPoints();
        return true;
    }
    // Checked after the no-data case, so a curve can be emptied whatever scale is passed along.
    if (!validScale(scale)) return false;
    c.samples.resize(static_cast<size_t>(count));
    c.visible = true;
    c.scale = scale;
    c.colour = colour;
    c.dropPoints();
    if (f) std::copy(f, f + count, c.samples.begin());
    if (d)
        for (int32_t i = 0; i < count; ++i) c.samples[i] = static_cast<float>(d[i]);
    return true;
}

// Fills the point cache of one curve in pixels relative to its plot area; the margins are added
// when the lines are drawn. The curve index is not checked.
void korGraphModel::buildPoints(int32_t curve) {
    korGraphCurve& c = curves[curve];
    c.points.clear();
    // Set ahead of the early returns, so a curve that yields no points is not rebuilt at every
    // composition.
    c.pointsValid = true;
    const int32_t s = c.scale, n = c.count(), w = plotW(s);
    const float h = float(plotH(s));
    if (n <= 0 || w <= 0) return;
    const float* v = c.samples.data();
    // Fewer samples than columns: one point per sample, joined by straight lines. Neither the clip
    // limits nor the legend's peak search apply here.
    if (n < w) {
        c.points.reserve(static_cast<size_t>(n));
        for (int32_t i = 0; i < n; ++i) {
            // Sample i stands at the fraction i / n of the range, the same rule as sampleIndexAt
            // and findBandEdges. The last sample therefore lies one spacing short of xMax.
            const float x = xMin[s] + (xMax[s] - xMin[s]) * float(i) / float(n);
            // The minimum holds values below the range on the bottom edge. Nothing limits them at
            // the top.
            c.points.push_back({xToPixel(x, s), std::min(yToPixel(v[i], s), h)});
        }
        return;
    }
    c.points.reserve(static_cast<size_t>(w));
    const bool peak = peakMode();
    int32_t previous = -1;
    for (int32_t col = 0; col < w; ++col) {
        const float xc = pixelToX(float(col), s);
        if (xc < clipXMin || xc > clipXMax) continue;
        int32_t index;
        float value;
        if (columnSpans) {
            // A column covers samples i0 up to but not including i1, where i1 is the start of the
            // next column. With 1024 samples over 0..1 on 512 columns, column 10 takes samples 20
            // and 21. Sample i0 counts even when i1 equals i0, as happens in the last column or
            // when zoomed in.
            const int32_t i0 = truncInt(sampleIndexAt(xc, curve, s));
            const int32_t i1 = truncInt(sampleIndexAt(pixelToX(float(std::min(col + 1, w - 1)), s), curve, s));
            float low = v[i0], high = v[i0];
            for (int32_t i = i0 + 1; i < i1; ++i) {
                low = std::min(low, v[i]);
                high = std::max(high, v[i]);
            }
            // Down then up, or up then down: from the end nearer the line so far.
            const float top = std::min(yToPixel(high, s), h), bottom = std::min(yToPixel(low, s), h);
            // Starting at the end closer to the previous point keeps the joining line short, so it
            // does not cross the whole height between columns.
            const bool fromTop = c.points.empty() || std::fabs(c.points.back().y - top) <= std::fabs(c.points.back().y - bottom);
            c.points.push_back({float(col), fromTop ? top : bottom});
            // A flat column needs one point. This includes a column lying wholly below the range,
            // where both ends were held to the bottom edge.
            if (top != bottom) c.points.push_back({float(col), fromTop ? bottom : top});
            continue;
        }
        // With a legend the largest sample of the column is drawn, so a narrow peak that a legend
        // entry points at is not skipped between two columns.
        if (peak) {
            const int32_t i0 = truncInt(sampleIndexAt(xc, curve, s));
            const int32_t i1 = truncInt(sampleIndexAt(pixelToX(float(std::min(col + 1, w - 1)), s), curve, s));
            value = v[i0];
            for (int32_t i = i0 + 1; i < i1; ++i) value = std::max(value, v[i]);
            index = i1;
        } else {
            index = truncInt(sampleIndexAt(xc, curve, s));
            value = v[index];
        }
        // When zoomed in, several columns fall on the same sample. Just the first of them adds a
        // point, so the line slopes from sample to sample instead of forming steps.
        if (index != previous) c.points.push_back({float(col), std::min(yToPixel(value, s), h)});
        previous = index;
    }
}

void korGraphModel::dropAllPoints() {
    for (korGraphCurve& c : curves) c.dropPoints();
}

// Takes the first slot with empty text, which is why empty text is refused: it would leave the
// slot looking free. False also means that all 12 slots are taken.
bool korGraphModel::storeLegendEntry(float x, float y, const wxString& text, int32_t scale) {
    if (text.empty() || !validScale(scale)) return false;
    for (korGraphLegendEntry& e : legend) {
        if (!e.text.empty()) continue;
        // The omitted last member takes its default, so `marked` is true again even in a slot that
        // last held a plain line.
        e = {x, y, text, scale};
        return true;
    }
    return false;
}

bool korGraphModel::storeLegendText(const wxString& text) {
    if (text.empty()) return false;
    for (korGraphLegendEntry& e : legend) {
        if (!e.text.empty()) continue;
        e = {0.0f, 0.0f, text, 0, false};
        return true;
    }
    return false;
}

void korGraphModel::clearLegend() {
    // Emptying the text frees the slot. The remaining fields can stay, as storing an entry
    // overwrites them all.
    for (korGraphLegendEntry& e : legend) e.text.clear();
}

bool korGraphModel::zoomToRect(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    if (ax == bx || ay == by) return false;
    const int32_t x0 = std::min(ax, bx), x1 = std::max(ax, bx), y0 = std::min(ay, by), y1 = std::max(ay, by);
    for (int32_t s = 0; s < kScales; ++s) {
        // All four limits are computed before any is written, because the mappings read the zoom
        // fields. That also lets a zoom inside a zoom start from the current view. The larger
        // pixel y is the lower value: on a plot 200 high showing 0..1, plot pixels 50 and 100 give
        // the window 0.5..0.75.
        const float yLo = pixelToY(float(y1 - marginY[s]), s), yHi = pixelToY(float(y0 - marginY[s]), s);
        const float xLo = pixelToX(float(x0 - marginX[s]), s), xHi = pixelToX(float(x1 - marginX[s]), s);
        zoomYMin[s] = yLo;
        zoomYMax[s] = yHi;
        zoomXMin[s] = xLo;
        zoomXMax[s] = xHi;
    }
    // Making start and current equal removes the drag rectangle, since OnPaintOverlay draws
    // nothing for an empty one.
    dragStartX = dragCurX = dragStartY = dragCurY = 0;
    dirty = true;
    dropAllPoints();
    return true;
}

void korGraphModel::clearZoom() {
    for (int32_t s = 0; s < kScales; ++s) zoomXMin[s] = zoomXMax[s] = zoomYMin[s] = zoomYMax[s] = 0.0f;
    dragStartX = dragCurX = dragStartY = dragCurY = 0;
    dirty = true;
    dropAllPoints();
}

// Walks outwards from sample i in both directions to the first sample at or below its value less
// `drop`: from -10 with a drop of 3 it stops at -13 or lower. An edge that is not found stays -1,
// so the result is meaningful for x ranges that do not go below zero. One edge may be set even
// when the result is false.
bool korGraphModel::findBandEdges(int32_t i, float& lower, float& upper, float drop) const {
    lower = upper = -1.0f;
    const korGraphCurve& c = curves[0];
    const int32_t n = c.count();
    if (i < 0 || i >= n) return false;
    const float threshold = c.samples[i] - drop;
    // Turns a sample index into an x value on the full range, regardless of zoom.
    auto at = [&](int32_t k) { return xMin[0] + (xMax[0] - xMin[0]) * float(k) / float(n); };
    auto below = [&](int32_t k) { return !(c.samples[k] > threshold); };  // NaN stops too
    for (int32_t k = i; k >= 0; --k)
        if (below(k)) {
            lower = at(k);
            break;
        }
    for (int32_t k = i; k < n; ++k)
        if (below(k)) {
            upper = at(k);
            break;
        }
    return lower >= 0.0f && upper >= 0.0f;
}

wxString korGraphModel::readoutText(int32_t x, int32_t y) const {
    const int32_t px = x - marginX[0], py = y - marginY[0];
    const korGraphCurve& c = curves[0];
    // These tests also protect what follows: they guarantee a plot area of positive size for the
    // divisions and at least one sample for the index.
    if (px < 0 || py < 0 || px >= plotW(0) || py >= plotH(0) || !c.hasData()) return wxString();
    const float xv = pixelToX(float(px), 0);
    const int32_t index = truncInt(sampleIndexAt(xv, 0, 0));
    const float v = c.samples[index];
    // The first line of text reports the height of the pointer itself, the second the sample of
    // curve 0 beneath it.
    const float yc = pixelToY(float(py), 0);
    const wxString xText = formatValue(xv), yText = formatValue(yc), vText = formatValue(v, "%.2f");
    const wxString& xu = xUnit[0];
    const wxString& yu = yUnit[0];
    wxString band;
    if (yu == "dB") {
        float lower, upper;
        // The result is ignored because one edge is enough to show. With a lower edge of 900 and
        // none above, the text reads "900 - > Hz".
        findBandEdges(index, lower, upper, 3.0f);
        const wxString lo = lower >= 0.0f ? printOne("%.0f", lower) : wxString("<");
        const wxString hi = upper >= 0.0f ? printOne("%.0f", upper) : wxString(">");
        if (lower >= 0.0f || upper >= 0.0f) band = "\nBandwidth: " + lo + " - " + hi + " Hz (+/-3dB)";
    }
    return "Cursor position: " + xText + xu + " = " + yText + yu + "\n\nGraph values: " + xText + xu + " = " +
           vText + yu + band;
}

// The range feeds both caches, hence the redraw mark and the dropped points. A zoom window stays
// in force: the mappings keep using it until clearZoom.
void korGraphModel::setXRange(int32_t s, float lo, float hi) {
    if (!validScale(s)) return;
    xMin[s] = lo;
    xMax[s] = hi;
    dirty = true;
    dropAllPoints();
}

void korGraphModel::setYRange(int32_t s, float lo, float hi) {
    if (!validScale(s)) return;
    yMin[s] = lo;
    yMax[s] = hi;
    dirty = true;
    dropAllPoints();
}

void korGraphModel::setAlinearityX(int32_t s, float a) {
    if (!validScale(s)) return;
    xWarp[s] = a;
    dirty = true;
    dropAllPoints();
}

void korGraphModel::setAlinearityY(int32_t s, float a) {
    if (!validScale(s)) return;
    yWarp[s] = a;
    dirty = true;
}

// Once set, this colour replaces the own colour of every curve drawn on the scale. The cached
// points hold positions alone and can stay.
void korGraphModel::setScaleColour(int32_t s, const wxColour& colour) {
    if (!validScale(s)) return;
    scaleColour[s] = colour;
    useScaleColour[s] = true;
    dirty = true;
}

wxColour korGraphModel::gridColour() const { return korBitmap::mixColours(wxColour(0, 0, 0), backgroundColour, 0.15f); }
wxColour korGraphModel::neutralColour() const {
    return korBitmap::mixColours(backgroundColour, wxColour(0, 0, 0), 0.5f);
}
wxColour korGraphModel::legendTint(int32_t s) const {
    return korBitmap::mixColours(backgroundColour, scaleColour[s], 0.5f);
}
wxColour korGraphModel::scaleTextColour(int32_t s) const {
    return useScaleColour[s] ? scaleColour[s] : neutralColour();
}

// ---------------------------------------------------------------------------
// korGraph

wxIMPLEMENT_DYNAMIC_CLASS(korGraph, korControl);

wxBEGIN_EVENT_TABLE(korGraph, korControl)
    EVT_MENU(XRCID("IDS_ZOOM_OUT_FULL"), korGraph::zoomOutFull)
    EVT_SIZE(korGraph::OnSize)
wxEND_EVENT_TABLE()

korGraph::korGraph(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style,
                   const wxValidator& validator, const wxString& name)
    : korControl(parent, id, pos, size, style | wxNO_BORDER, validator, name) {
    initDefaults();
}

korGraph::korGraph() { initDefaults(); }

korGraph::~korGraph() = default;

void korGraph::initDefaults() {
    stale = true;
    plotBackground.reset();
    highlightPicture.reset();
    markerPicture.reset();
    initModel();
    // The graph draws without any skin picture.
    skinLoaded = true;
}

void korGraph::setCurveFloat(const float* samples, int32_t count, int32_t redraw, int32_t curve,
                             const wxColour& colour, int32_t scale) {
    setCurve(samples, nullptr, count, redraw, curve, colour, scale);
}

void korGraph::setCurveDouble(const double* samples, int32_t count, int32_t redraw, int32_t curve,
                              const wxColour& colour, int32_t scale) {
    setCurve(nullptr, samples, count, redraw, curve, colour, scale);
}

// The outcome of storing is not examined, so the redraw is requested even when the curve index or
// scale was refused.
void korGraph::setCurve(const float* f, const double* d, int32_t count, int32_t redraw, int32_t curve,
                        const wxColour& colour, int32_t scale) {
    storeCurve(f, d, count, curve, colour, scale);
    redrawMode(redraw);
}

// 0 stores without painting, 1 passes true to the base redraw and other values pass false. Without
// a window handle nothing is painted, but the stored data stays for the first composition.
void korGraph::redrawMode(int32_t mode) {
    if (mode == 0 || !GetHandle()) return;
    korControl::redraw(mode == 1);
}

// Units appear on the background alone, so the cached points stay valid. The caller still has to
// ask for a redraw.
void korGraph::setXUnit(const wxString& text, int32_t scale) {
    if (!validScale(scale)) return;
    xUnit[scale] = text;
    dirty = true;
}

// An empty y unit does more than drop a caption: the scale then gets no rows, no row labels and no
// vertical axis line.
void korGraph::setYUnit(const wxString& text, int32_t scale) {
    if (!validScale(scale)) return;
    yUnit[scale] = text;
    dirty = true;
}

void korGraph::addLegendEntry(float x, float y, const wxString& text, bool redraw, int32_t scale) {
    storeLegendEntry(x, y, text, scale);
    if (redraw && GetHandle()) korControl::redraw(true);
}

bool korGraph::loadBitmaps() {
    // The highlight doubles as the sign that loading has been done. If its file is absent, a later
    // call looks for both pictures again.
    if (highlightPicture) return false;
    const wxString folder = wxString::FromUTF8(korInstallFolder().c_str());
    const wxString highlight =
        wxString::Format("%s/%s/graph_highlight_%d.jpg", folder, bitmapPath, static_cast<int>(type));
    const wxString marker = wxString::Format("%s/%s/graph_circle_%d.jpg", folder, bitmapPath, static_cast<int>(type));
    const wxSize size = GetHandle() ? GetSize() : wxSize(pictureWidth, pictureHeight);
    if (korBitmap::fileExists(highlight) && size.x > 0 && size.y > 0) {
        korBitmap picture(highlight, wxBITMAP_TYPE_ANY);
        if (picture.isUsable()) {
            wxImage image = picture.toImage();
            // The highlight covers the whole face, so it is stretched to the control's size. The
            // marker keeps its own size.
            image.Rescale(size.x, size.y, wxIMAGE_QUALITY_NORMAL);
            highlightPicture = std::make_shared<korBitmap>(image);
            highlightPicture->setAlpha(1.0f);
        }
    }
    if (korBitmap::fileExists(marker)) {
        auto picture = std::make_shared<korBitmap>(marker, wxBITMAP_TYPE_ANY);
        // An unusable picture leaves the pointer empty, and the composition then draws the legend
        // line without a marker.
        if (picture->isUsable()) markerPicture = picture;
    }
    if (highlightPicture) {
        pictureWidth = highlightPicture->width;
        pictureHeight = highlightPicture->height;
    }
    return true;
}

// Paints into plotBackground, which the caller must have created. Order matters: grid first, then
// the axes over it, then the bevel, and the highlight added over everything.
bool korGraph::renderBackground() {
    loadSkin();
    korBitmap* b = plotBackground.get();
    const int32_t W = areaWidth(), H = areaHeight();
    b->fillRectBlended(backgroundColour, 0, 0, 10000, 10000, 1.0f);
    b->fontHeight = 12;
    b->fontBold = false;
    const wxColour grid = gridColour(), neutral = neutralColour();
    for (int32_t s = 0; s < kScales; ++s) {
        b->textColour = scaleTextColour(s);
        if (yUnit[s].empty()) continue;
        int32_t uw = 0, uh = 0;
        b->getTextExtent(yUnit[s], uw, &uh);
        // Scale 0 ends its text 2 pixels left of its axis. Scale 1 aligns its unit to the right
        // edge of the control.
        b->drawText(yUnit[s], s == 0 ? marginX[0] - uw - 2 : W - uw - 2, 2, 1.0f);
        // Tick positions are relative to the plot area, so the margin is added to each of them.
        for (const korGraphTick& t : yTicks(s)) {
            const float y = float(marginY[s]) + t.at;
            b->drawAntialiasedLine(float(marginX[s]), y, float(W - marginX[s]), y, grid, 1.0f);
            if (s == 0)
                b->drawAntialiasedLine(float(marginX[s] - 3), y, float(marginX[s]), y, b->textColour, 1.0f);
            else
                b->drawAntialiasedLine(float(W - marginX[s]), y, float(W - marginX[s] + 3), y, b->textColour, 1.0f);
            int32_t lw = 0, lh = 0;
            b->getTextExtent(t.label, lw, &lh);
            // Half the text height is subtracted to centre the label on its row.
            b->drawText(t.label, s == 0 ? marginX[0] - lw - 2 : W - marginX[1] + 4,
                        truncInt(float(marginY[s] - lh / 2) + t.at), 1.0f);
        }
    }
    b->textColour = neutral;
    for (const korGraphTick& t : xTicks()) {
        const float x = float(marginX[0]) + t.at;
        b->drawAntialiasedLine(x, float(marginY[0]), x, float(H - marginY[0] + 5), grid, 1.0f);
        b->drawAntialiasedLine(x, float(H - marginY[0]), x, float(H - marginY[0] + 5), neutral, 1.0f);
        int32_t lw = 0, lh = 0;
        b->getTextExtent(t.label, lw, &lh);
        // Centres the label 3 pixels right of its tick: a label 20 wide at plot pixel 100 with a
        // margin of 45 starts at 138, and its middle is 148 against the tick at 145.
        b->drawText(t.label, truncInt(float(3 - lw / 2 + marginX[0]) + t.at), H - marginY[0] + 5, 1.0f);
    }
    if (!xUnit[0].empty()) {
        int32_t uw = 0, uh = 0;
        b->getTextExtent(xUnit[0], uw, &uh);
        b->drawText(xUnit[0], W - uw - 2, H - marginY[0] + 5, 1.0f);
    }
    for (int32_t s = 0; s < kScales; ++s) {
        b->drawAntialiasedLine(float(marginX[s]), float(H - marginY[s]), float(W - marginX[s]), float(H - marginY[s]),
                               neutral, 1.0f);
        if (yUnit[s].empty()) continue;
        const float xa = float(s == 0 ? marginX[s] : W - marginX[s]);
        b->drawAntialiasedLine(xa, float(H - marginY[s]), xa, float(marginY[s]), scaleTextColour(s), 1.0f);
    }
    b->drawBevel(wxRect(0, 0, W, H), backgroundColour, true);
    if (highlightPicture) b->drawAdditive(highlightPicture.get(), 0, 0, 0.125f);
    return true;
}

// Builds the face from the cached background, the curves and the legend. Without a target bitmap
// there is nothing to do.
bool korGraph::OnDoComposeBitmap() {
    korBitmap* out = composedBitmap.get();
    if (!out) return true;
    const int32_t W = areaWidth();
    // A size mismatch needs a new bitmap, while a mere change of content reuses the old one.
    // Either way `dirty` is cleared once the background is current.
    if (!plotBackground || plotBackground->width != out->width || plotBackground->height != out->height) {
        plotBackground = std::make_shared<korBitmap>(out->width, out->height);
        renderBackground();
        dirty = false;
    } else if (dirty) {
        renderBackground();
        dirty = false;
    }
    // Curves and legend go onto this copy, so the cached background stays free of them and can be
    // reused.
    out->copyPixels(plotBackground.get());
    for (int32_t s = 0; s < kScales; ++s)
        for (int32_t c = kCurves - 1; c >= 0; --c) {
            korGraphCurve& curve = curves[c];
            if (!curve.hasData() || !curve.visible || curve.scale != s) continue;
            // Points are built here on demand, so several changes between two paints cost one
            // rebuild. A hidden curve is not built at all.
            if (!curve.pointsValid) buildPoints(c);
            // A line needs two points.
            if (curve.points.size() < 2) continue;
            out->drawLines(static_cast<int32_t>(curve.points.size()), curve.points.data(),
                           useScaleColour[s] ? scaleColour[s] : curve.colour, 0.5f, marginX[s], marginY[s]);
        }
    out->fontHeight = 11;
    out->fontBold = false;
    // Legend slots are filled from the front, so an empty slot 0 means there is no legend to draw.
    if (!peakMode()) return true;
    for (int32_t s = 0; s < kScales; ++s)
        for (int32_t i = 0; i < kLegendSlots; ++i) {
            const korGraphLegendEntry& e = legend[i];
            if (e.text.empty() || e.scale != s || !e.marked) continue;
            const int32_t px = truncInt(xToPixel(e.x, s) + float(marginX[s]));
            const int32_t py = truncInt(yToPixel(e.y, s) + float(marginY[s]));
            if (markerPicture) out->draw(markerPicture.get(), px - markerPicture->width / 2, py - markerPicture->height / 2, 1.0f);
            int32_t tw = 0, th = 0;
            out->getTextExtent(e.text, tw, &th);
            // The line ends 10 pixels left of the text, at the middle of its row. Rows are 14
            // pixels apart, matching the text drawn below.
            out->drawAntialiasedLine(float(px), float(py), float(W - tw - 10), float(th / 2 + 14 * i + 5), legendTint(s),
                                     0.5f);
        }
    // Each line of text on a patch of the background: the marker lines and
    // the curves pass under the legend, never through its words.
    for (int32_t i = 0; i < kLegendSlots; ++i) {
        const korGraphLegendEntry& e = legend[i];
        if (e.text.empty()) continue;
        int32_t tw = 0, th = 0;
        out->getTextExtent(e.text, tw, &th);
        // The patch reaches 2 pixels past the text on each side. Row 2 covers y 32 to 46, with its
        // text starting at 33.
        out->fillRectBlended(backgroundColour, W - tw - 7, 14 * i + 4, W - 3, 14 * i + 18, 1.0f);
        out->drawText(e.text, W - tw - 5, 14 * i + 5, 1.0f);
    }
    return true;
}

void korGraph::OnPaintOverlay(wxDC& dc) {
    // The same test as in zoomToRect: a rectangle that would not zoom is not shown.
    if (dragStartX == dragCurX || dragStartY == dragCurY) return;
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.SetPen(wxPen(wxColour(127, 100, 90), 1, wxPENSTYLE_DOT));
    // Inverting keeps the outline visible on light and dark parts alike.
    dc.SetLogicalFunction(wxINVERT);
    dc.DrawRectangle(std::min(dragStartX, dragCurX), std::min(dragStartY, dragCurY), std::abs(dragCurX - dragStartX),
                     std::abs(dragCurY - dragStartY));
    // Restores normal drawing for whatever is painted on this dc afterwards.
    dc.SetLogicalFunction(wxCOPY);
}

void korGraph::OnLDownControl(wxMouseEvent& event) {
    // Start and current point coincide at first, so a plain click shows no rectangle and does not
    // zoom.
    dragStartX = dragCurX = event.GetX();
    dragStartY = dragCurY = event.GetY();
    Refresh(true);
}

void korGraph::OnDragControl(wxMouseEvent& event) {
    // The rectangle follows just while the button is held, but the read-out below is updated
    // either way.
    if (buttonDown) {
        dragCurX = event.GetX();
        dragCurY = event.GetY();
        Refresh(true);
    }
    showReadout(event.GetX(), event.GetY());
}

void korGraph::showReadout(int32_t x, int32_t y) {
    const wxString text = readoutText(x, y);
    // Empty text means the pointer is outside the plot or curve 0 has no data, so a tip still on
    // screen is closed.
    if (text.empty()) {
        setToolTipText(wxString(), false);
        closeTipWindow();
        return;
    }
    // The tip uses its text as a printf format: a unit such as "%" must
    // come out as it stands.
    setToolTipText(korEscapePercent(text), true);
}

void korGraph::OnLUpControl(wxMouseEvent&) {
    if (!buttonDown) return;
    // A refused rectangle leaves the view as it was, so no redraw is needed.
    if (zoomToRect(dragStartX, dragStartY, dragCurX, dragCurY)) korControl::redraw(false);
}

void korGraph::zoomOutFull(wxCommandEvent&) {
    clearZoom();
    korControl::redraw(false);
}

void korGraph::OnRDownControl(wxMouseEvent&) {
    auto* menu = new wxMenu;
    // The id is the one in the event table, which ties the entry to zoomOutFull.
    menu->Append(XRCID("IDS_ZOOM_OUT_FULL"), wxGetTranslation("Zoom out full"), wxString(), wxITEM_NORMAL);
    korPopupMenu::showPopupMenu(this, menu);
}

void korGraph::OnSize(wxSizeEvent& event) {
    const wxSize size = GetClientSize();
    pictureWidth = size.x;
    pictureHeight = size.y;
    // Both bitmaps have the old size, and the cached points were computed for the old plot width
    // and height, so all are dropped before the redraw.
    plotBackground.reset();
    composedBitmap.reset();
    dropAllPoints();
    korControl::redraw(true);
    // Lets further size handlers see the event as well.
    event.Skip();
}

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korGraphXmlHandler, wxXmlResourceHandler);

bool korGraphXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korGraph"); }

wxObject* korGraphXmlHandler::DoCreateResource() {
    korGraph* g = createControl<korGraph>();
    applyAttributes(g, {"BITMAP_PATH", "TYPE"}, false);
    // Warps from the resource apply to scale 0. They are written directly, without dropping
    // points, since a control just created has no curves yet.
    if (HasParam("ALINEARITY_X")) {
        g->xWarp[0] = readNumber("ALINEARITY_X");
        g->dirty = true;
    }
    if (HasParam("ALINEARITY_Y")) {
        g->yWarp[0] = readNumber("ALINEARITY_Y");
        g->dirty = true;
    }
    finishControl(g);
    return g;
}
