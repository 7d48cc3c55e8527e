/*
 * Paints a meter from two pictures and a value, with no pointer handling of its own. loadBitmaps
 * reads the pair and derives the bar's size and direction, which OnDoComposeBitmap relies on.
 * Composing tapers the normalised value to a position, lets korProgressSplit turn that into a
 * pixel boundary with a fractional part, and paints both sides of it. The resource handler at the
 * end creates the control from its XRC node.
 */
#include "primitives/korSimpleProgress/korSimpleProgress.h"

#include <cmath>
#include <optional>

#include "primitives/sessionlog/korLog.h"
#include "primitives/sessionlog/korPaths.h"

namespace {
[[maybe_unused]] const bool g_registered =
    korRegisterControlXmlHandlerClass<korSimpleProgressXmlHandler>(KOR_XRC_SIMPLE_PROGRESS);
}  // namespace

// For example, length 50 at t = 0.25 gives s = 12.5, so whole = 12 and fraction = 0.5: pixels 0 to
// 10 are leading, pixel 11 is mixed half and half, and 12 to 49 are trailing.
korProgressSplit korProgressSplit::of(int32_t length, float t) {
    korProgressSplit split;
    const double s = double(length) * t;
    // Positions far outside the range (or not numbers) lie off the picture.
    if (!std::isfinite(s)) return split;
    // Bounding to one pixel beyond either end keeps the cast to int32_t defined for huge values of
    // t.
    const double bounded = std::fmin(std::fmax(s, -1.0), double(length) + 1.0);
    const double n = std::floor(bounded);
    split.whole = static_cast<int32_t>(n);
    split.fraction = static_cast<float>(bounded - n);
    return split;
}

wxIMPLEMENT_DYNAMIC_CLASS(korSimpleProgress, korControl);

korSimpleProgress::korSimpleProgress(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size,
                                     long style, const wxValidator& validator, const wxString& name)
    : korControl(parent, id, pos, size, style | wxNO_BORDER, validator, name) {}

bool korSimpleProgress::loadBitmaps() {
    if (minPicture || maxPicture) return false;
    const wxString folder = wxString::FromUTF8(korInstallFolder().c_str());
    minPicture = std::make_shared<korBitmap>(wxString::Format("%s/%s/progress_min_%d.png", folder, bitmapPath, type),
                                             wxBITMAP_TYPE_ANY);
    maxPicture = std::make_shared<korBitmap>(wxString::Format("%s/%s/progress_max_%d.png", folder, bitmapPath, type),
                                             wxBITMAP_TYPE_ANY);
    // The min picture alone sets the geometry, so the max picture has to have the same size.
    barWidth = minPicture->width;
    barHeight = minPicture->height;
    isVertical = barHeight > barWidth;
    isSquare = barHeight == barWidth;
    barLength = isVertical ? barHeight : barWidth;
    pictureWidth = barWidth;
    pictureHeight = barHeight;
    return true;
}

bool korSimpleProgress::OnDoComposeBitmap() {
    korBitmap* out = composedBitmap.get();
    if (!out || !minPicture || !maxPicture) return false;
    std::optional<korBitmap> background;
    // The old content is copied before the face covers it; the last step blends it back at 1 -
    // opacity, so opacity 0.25 leaves 75% background.
    if (opacity != 1.0f) {
        KOR_LOG_SCOPE("korSimpleProgress::OnDoComposeBitmap");
        background.emplace(*out);
    }
    // A reversed range swaps the two pictures, and so does an empty one.
    const bool ordered = rangeMin < rangeMax;
    const korBitmap* F = ordered ? maxPicture.get() : minPicture.get();
    const korBitmap* E = ordered ? minPicture.get() : maxPicture.get();
    const float t = korLogTaperToDisplay(getNormalisedValue(), logFactor);
    if (isSquare) {
        out->drawCrossfadeRect(F, E, t, 0, 0, -1, -1, 0, 0, 1.0f);
    } else {
        // Rows count from the top, hence 1 - t: with 40 rows and t = 0.25 the split is at 30,
        // leaving the bottom 10 rows to E.
        const korProgressSplit split = korProgressSplit::of(barLength, isVertical ? 1.0f - t : t);
        const int32_t n = split.whole;
        // One part: columns of a horizontal bar, rows of a vertical one.
        auto part = [&](int32_t from, int32_t count, auto draw) {
            if (count <= 0) return;
            if (isVertical)
                draw(0, from, barWidth, count);
            else
                draw(from, 0, count, barHeight);
        };
        // Source and destination coordinates are the same, so the pictures stand still and only
        // the boundary moves.
        auto from = [&](const korBitmap* src) {
            return [=](int32_t x, int32_t y, int32_t w, int32_t h) { out->drawRect(src, x, y, w, h, x, y, 1.0f); };
        };
        part(0, n - 1, from(F));
        if (n >= 1)
            part(n - 1, 1, [&](int32_t x, int32_t y, int32_t w, int32_t h) {
                out->drawCrossfadeRect(E, F, split.fraction, x, y, w, h, x, y, 1.0f);
            });
        // whole can be -1, so it is raised to 0 before it serves as a start row or column.
        part(std::max(n, 0), barLength - std::max(n, 0), from(E));
    }
    if (background) out->draw(&*background, 0, 0, 1.0f - opacity);
    return true;
}

// ---------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(korSimpleProgressXmlHandler, wxXmlResourceHandler);

bool korSimpleProgressXmlHandler::CanHandle(wxXmlNode* node) { return IsOfClass(node, "korSimpleProgress"); }

wxObject* korSimpleProgressXmlHandler::DoCreateResource() {
    korSimpleProgress* bar = createControl<korSimpleProgress>();
    applyAttributes(bar, {"fLog", "fMin", "fMax", "fValue", "BITMAP_PATH", "Type", "korToolTip"}, false);
    finishControl(bar);
    return bar;
}
