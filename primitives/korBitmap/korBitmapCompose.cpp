// korBitmap compositing: the rectangle compositors and their whole-bitmap
// forms, whole-bitmap alpha and fill operations, the box blur, the colour
// helpers and the three-layer blend of two film frames.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korBitmap/korBitmapClip.h"

// Cuts the destination rectangle and the source offsets together, so that each remaining
// destination pixel still meets its source pixel. The region is written back only on success; when
// false is returned, c is unchanged.
bool korClipRect(const korBitmap& dst, const korBitmap* const* sources, int32_t count, korClipRegion& c) {
    // 64-bit arithmetic: positions far outside the picture must not overflow.
    int64_t x = c.x, y = c.y, w = c.w, h = c.h;
    int64_t sx[2] = {c.sx[0], c.sx[1]}, sy[2] = {c.sy[0], c.sy[1]};
    // A part cut off at the left is skipped in the sources too: x = -3, w = 10, sx = 0 becomes x =
    // 0, w = 7, sx = 3.
    if (x < 0) {
        for (int32_t i = 0; i < count; ++i) sx[i] -= x;
        w += x;
        x = 0;
    }
    if (y < 0) {
        for (int32_t i = 0; i < count; ++i) sy[i] -= y;
        h += y;
        y = 0;
    }
    w = std::min<int64_t>(w, dst.width - x);
    h = std::min<int64_t>(h, dst.height - y);
    for (int32_t i = 0; i < count; ++i) {
        // A negative source offset becomes 0 without moving or shrinking the destination. This
        // comes after the shift above, so x = -5 with sx = -2 gives 3, not 5.
        if (sx[i] < 0) sx[i] = 0;
        if (sy[i] < 0) sy[i] = 0;
        w = std::min<int64_t>(w, sources[i]->width - sx[i]);
        h = std::min<int64_t>(h, sources[i]->height - sy[i]);
    }
    if (w < 1 || h < 1) return false;
    // The casts cannot lose bits: with at least one pixel left, the positions lie inside their
    // pictures and the size is no larger than the destination.
    c.x = static_cast<int32_t>(x);
    c.y = static_cast<int32_t>(y);
    c.w = static_cast<int32_t>(w);
    c.h = static_cast<int32_t>(h);
    for (int32_t i = 0; i < count; ++i) {
        c.sx[i] = static_cast<int32_t>(sx[i]);
        c.sy[i] = static_cast<int32_t>(sy[i]);
    }
    return true;
}

namespace {

enum class Mode { Normal, Bitmap, Additive };

// Shared pixel loop of the three single-source compositors. The mode is a template argument, so
// the choice is made at compile time and not once per pixel.
template <Mode M>
bool compose(korBitmap& dst, const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
             int32_t sy, float o) {
    if (!src || !src->isUsable() || !dst.isUsable()) return false;
    korClipRegion c{x, y, w, h, {sx, 0}, {sy, 0}};
    // A rectangle clipped away entirely still counts as success; false is kept for missing or
    // unusable pictures.
    if (!korClipRect(dst, &src, 1, c)) return true;
    const korPixelRows d = dst.rows(), s = src->rows();
    for (int32_t r = 0; r < c.h; ++r) {
        uint8_t* dp = d.at(c.x, c.y + r);
        const uint8_t* sp = s.at(c.sx[0], c.sy[0] + r);
        for (int32_t k = 0; k < c.w; ++k, dp += 4, sp += 4) {
            const float as = sp[KOR_A] / 255.0f;
            const float ad = dp[KOR_A] / 255.0f;
            float f, cover;
            if constexpr (M == Mode::Bitmap) {
                // Opacity enters the colour weight twice here but the alpha once. An opaque source
                // at opacity 0.5 gets colour weight 0.25 and cover 0.5, where Normal mode gives
                // 0.5 and 1.
                const float a = as * o;
                f = a * o;
                cover = a;
            } else {
                f = as * o;
                cover = as;
            }
            uint8_t out[4];
            for (int ch = 0; ch < 3; ++ch) {
                if constexpr (M == Mode::Additive)
                    out[ch] = korStore(dp[ch] + sp[ch] * f);
                else
                    out[ch] = korStore(dp[ch] * (1.0f - f) + sp[ch] * f);
            }
            // The transparencies multiply, so alpha never depends on which layer is on top. Over a
            // fully transparent pixel, a cover of 0.5 gives 127.5, stored as 127.
            out[KOR_A] = korStore((1.0f - (1.0f - ad) * (1.0f - cover)) * 255.0f);
            std::memcpy(dp, out, 4);
        }
    }
    return true;
}

// Mixes two frames and lays the result over the destination in one pass. t is the weight of a: 1
// shows only a, 0 only b. Neither pointer is checked here, so callers must do that first.
bool crossfade(korBitmap& dst, const korBitmap* a, const korBitmap* b, float t, int32_t x, int32_t y, int32_t w,
               int32_t h, int32_t asx, int32_t asy, int32_t bsx, int32_t bsy, float o) {
    const korBitmap* sources[2] = {a, b};
    korClipRegion c{x, y, w, h, {asx, bsx}, {asy, bsy}};
    if (!korClipRect(dst, sources, 2, c)) return true;
    const korPixelRows d = dst.rows(), ra = a->rows(), rb = b->rows();
    const float u = 1.0f - t;
    for (int32_t r = 0; r < c.h; ++r) {
        uint8_t* dp = d.at(c.x, c.y + r);
        const uint8_t* pa = ra.at(c.sx[0], c.sy[0] + r);
        const uint8_t* pb = rb.at(c.sx[1], c.sy[1] + r);
        for (int32_t k = 0; k < c.w; ++k, dp += 4, pa += 4, pb += 4) {
            float m[4];
            // The mix stays in floating point, so each channel is truncated once, at the final
            // store. Colours are mixed without regard to alpha, so the colour of a transparent
            // pixel still counts.
            for (int ch = 0; ch < 4; ++ch) m[ch] = pb[ch] * u + pa[ch] * t;
            const float ma = m[KOR_A] / 255.0f;
            const float ad = dp[KOR_A] / 255.0f;
            const float f = ma * o;
            uint8_t out[4];
            for (int ch = 0; ch < 3; ++ch) out[ch] = korStore(dp[ch] * (1.0f - f) + m[ch] * f);
            // Opacity weakens the colours only; the alpha grows by the full mixed alpha, as in
            // Normal mode.
            out[KOR_A] = korStore((1.0f - (1.0f - ad) * (1.0f - ma)) * 255.0f);
            std::memcpy(dp, out, 4);
        }
    }
    return true;
}
}  // namespace

bool korBitmap::drawRect(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy,
                         float opacity) {
    return compose<Mode::Normal>(*this, src, x, y, w, h, sx, sy, opacity);
}

bool korBitmap::drawBitmapRect(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                               int32_t sy, float opacity) {
    return compose<Mode::Bitmap>(*this, src, x, y, w, h, sx, sy, opacity);
}

bool korBitmap::drawRectAdditive(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                                 int32_t sy, float opacity) {
    return compose<Mode::Additive>(*this, src, x, y, w, h, sx, sy, opacity);
}

bool korBitmap::drawCrossfadeRect(const korBitmap* a, const korBitmap* b, float t, int32_t x, int32_t y, int32_t w,
                                  int32_t h, int32_t sx, int32_t sy, float opacity) {
    // Only -1 stands for the full size of this bitmap; any other size below 1 draws nothing and
    // returns true. Clipping then cuts the size to the frames.
    if (w == -1) w = width;
    if (h == -1) h = height;
    if (!a || !b || !a->isUsable() || !b->isUsable() || !isUsable()) return false;
    if (a->width > width || a->height > height) return false;
    if (a->width != b->width || a->height != b->height) return false;
    return crossfade(*this, a, b, t, x, y, w, h, sx, sy, sx, sy, opacity);
}

// Unlike drawCrossfadeRect, this takes a separate offset for each frame, allows frames larger than
// this bitmap and gives -1 no special meaning.
bool korBitmap::drawCrossfade(const korBitmap* a, const korBitmap* b, float t, int32_t x, int32_t y, int32_t w,
                              int32_t h, int32_t asx, int32_t asy, int32_t bsx, int32_t bsy, float opacity) {
    if (!a || !b || !a->isUsable() || !b->isUsable() || !isUsable()) return false;
    if (a->width != b->width || a->height != b->height) return false;
    return crossfade(*this, a, b, t, x, y, w, h, asx, asy, bsx, bsy, opacity);
}

bool korBitmap::draw(const korBitmap* src, int32_t x, int32_t y, float opacity) {
    // Needed here because the size is read from src before compose can test the pointer.
    if (!src) return false;
    return drawRect(src, x, y, src->width, src->height, 0, 0, opacity);
}

bool korBitmap::drawShared(korBitmapPtr src, int32_t x, int32_t y, float opacity) { return draw(src.get(), x, y, opacity); }

bool korBitmap::drawBitmap(const korBitmap* src, int32_t x, int32_t y, float opacity) {
    if (!src) return false;
    return drawBitmapRect(src, x, y, src->width, src->height, 0, 0, opacity);
}

bool korBitmap::drawAdditive(const korBitmap* src, int32_t x, int32_t y, float opacity) {
    if (!src) return false;
    return drawRectAdditive(src, x, y, src->width, src->height, 0, 0, opacity);
}

// The alpha of the given colour is ignored. Without setAlpha the old alpha stays, so transparent
// pixels take the colour but remain transparent.
void korBitmap::fill(const wxColour& colour, bool setAlpha) {
    if (!isUsable()) return;
    const korPixelRows r = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = r.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            p[KOR_B] = colour.Blue();
            p[KOR_G] = colour.Green();
            p[KOR_R] = colour.Red();
            if (setAlpha) p[KOR_A] = 255;
        }
    }
}

void korBitmap::clear() {
    if (!isUsable()) return;
    const korPixelRows r = rows();
    for (int32_t y = 0; y < height; ++y) std::memset(r.row(y), 0, 4 * static_cast<size_t>(width));
}

// Replaces every alpha by one value; 0.5 gives 127. Colours need no change because alpha is
// straight.
void korBitmap::setAlpha(float opacity) {
    if (!isUsable()) return;
    const uint8_t a = korStore(opacity * 255.0f);
    const korPixelRows r = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = r.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) p[KOR_A] = a;
    }
}

// Truncation makes repeated calls lossy: 255 scaled by 0.5 is 127, and scaling that by 2 gives
// 254.
void korBitmap::scaleAlpha(float factor) {
    if (!isUsable()) return;
    const korPixelRows r = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = r.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) p[KOR_A] = korStore(p[KOR_A] * factor);
    }
}

// Averages a size x size window directly for each pixel, so the work grows with the square of
// size. Both pictures must have equal dimensions.
bool korBitmap::boxBlur(const korBitmap* src, int32_t size) {
    if (!src || !src->isUsable() || !isUsable()) return false;
    if (src->width != width || src->height != height) return false;
    // Blurring in place would read pixels already overwritten, so a call on itself changes nothing
    // and still returns true.
    if (size < 1 || src == this) return true;
    const korPixelRows d = rows(), s = src->rows();
    const int32_t half = size / 2;
    for (int32_t y = 0; y < height; ++y) {
        // An even window reaches one pixel further up and left: size 4 covers y - 2 to y + 1, size
        // 3 covers y - 1 to y + 1. At the borders it shrinks.
        const int32_t y0 = std::max(0, y - half), y1 = std::min(height - 1, y - half + size - 1);
        for (int32_t x = 0; x < width; ++x) {
            const int32_t x0 = std::max(0, x - half), x1 = std::min(width - 1, x - half + size - 1);
            int64_t sum[4] = {0, 0, 0, 0};
            int64_t n = 0;
            for (int32_t yy = y0; yy <= y1; ++yy) {
                const uint8_t* p = s.at(x0, yy);
                for (int32_t xx = x0; xx <= x1; ++xx, p += 4, ++n)
                    for (int ch = 0; ch < 4; ++ch) sum[ch] += p[ch];
            }
            uint8_t* out = d.at(x, y);
            // Dividing by the pixels really read keeps the borders from darkening. Integer
            // division truncates like korStore.
            for (int ch = 0; ch < 4; ++ch) out[ch] = static_cast<uint8_t>(n ? sum[ch] / n : 0);
        }
    }
    return true;
}

// x is the weight of c1: red 200 and 100 with x = 0.25 give 125. The alpha of both colours is
// ignored.
wxColour korBitmap::mixColours(const wxColour& c1, const wxColour& c2, float x) {
    const float y = 1.0f - x;
    return wxColour(korStore(c1.Red() * x + c2.Red() * y), korStore(c1.Green() * x + c2.Green() * y),
                    korStore(c1.Blue() * x + c2.Blue() * y));
}

// Saturation is the spread divided by the largest channel, and lightness is that channel divided
// by 1 + saturation. Pure red gives saturation 1 and lightness 0.5, white 0 and 1. korRgbFromHsl
// inverts exactly this pair, so change both together.
void korHslFromRgb(float r, float g, float b, float& hue, float& saturation, float& lightness) {
    r = r / 255.0f, g = g / 255.0f, b = b / 255.0f;
    const float mx = std::max(r, std::max(g, b)), mn = std::min(r, std::min(g, b));
    // Black is handled first, since the saturation below divides by mx.
    if (mx == 0.0f) {
        hue = 0.0f;
        saturation = 1.0f;
        lightness = 0.0f;
        return;
    }
    saturation = (mx - mn) / mx;
    if (saturation == 0.0f) {
        hue = 0.0f;
    } else {
        const float delta = mx - mn;
        const float rr = (mx - r) / delta, gg = (mx - g) / delta, bb = (mx - b) / delta;
        // The largest channel and the smallest one select the sextant of the hue circle. Pure
        // green gives 2 / 6, pure blue 4 / 6, and pure red 6 / 6, so its hue is 1 rather than 0.
        if (r == mx)
            hue = g == mn ? 5.0f + bb : 1.0f - gg;
        else if (g == mx)
            hue = b == mn ? 1.0f + rr : 3.0f - bb;
        else
            hue = r == mn ? 3.0f + gg : 5.0f - rr;
        hue = hue / 6.0f;
    }
    lightness = mx / (1.0f + saturation);
}

void korRgbFromHsl(float h, float s, float l, float brightness, uint8_t& red, uint8_t& green, uint8_t& blue) {
    if (std::isnan(h)) h = 0.0f;
    // Large hues must be reduced first: from 2^24 on, subtracting 1 no longer changes a float, and
    // the loop below would not end.
    if (std::fabs(h) > 1e6f) h = std::fmod(h, 1.0f);
    while (h > 1.0f) h -= 1.0f;
    while (h < 0.0f) h += 1.0f;
    // Callers may pass values outside 0..1; adjustSaturation relies on this clamp.
    s = std::clamp(std::isnan(s) ? 0.0f : s, 0.0f, 1.0f);
    l = std::clamp(std::isnan(l) ? 0.0f : l, 0.0f, 1.0f);
    // v is the largest channel and may exceed 1: l = 0.8 with s = 0.5 gives 1.2, which korStore
    // clamps to 255.
    const float v = l * (1.0f + s);
    const int32_t i = static_cast<int32_t>(h * 6.0f);
    const float f = h * 6.0f - static_cast<float>(i);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    float rgb[3];
    // Hue 0.25 is sector 1 with f = 0.5; with s = 1 and l = 0.5 this stores red 127, green 255,
    // blue 0. Hue 1 reaches sector 6 with f = 0, which equals the start of sector 0.
    switch (i) {
        case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
        case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
        case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
        case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
        case 5: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
        default: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;  // sectors 0 and 6
    }
    red = korStore(rgb[0] * 255.0f * brightness);
    green = korStore(rgb[1] * 255.0f * brightness);
    blue = korStore(rgb[2] * 255.0f * brightness);
}

void korBitmap::colourToHsl(const wxColour& colour, float& hue, float& saturation, float& lightness) {
    korHslFromRgb(colour.Red(), colour.Green(), colour.Blue(), hue, saturation, lightness);
}

wxColour korBitmap::hslToColour(float h, float s, float l, float brightness) {
    uint8_t r, g, b;
    korRgbFromHsl(h, s, l, brightness, r, g, b);
    return wxColour(r, g, b);
}

// Lightness is held, so the largest channel changes too: pure red with delta -1 becomes grey 127.
// A grey has hue 0, so raising its saturation tints it red.
wxColour korBitmap::adjustSaturation(const wxColour& colour, float delta) {
    float h, s, l;
    colourToHsl(colour, h, s, l);
    return hslToColour(h, s + delta, l, 1.0f);
}

bool korBitmap::composeLayers(korBitmap* background, const korBitmap* a, const korBitmap* b, int32_t x, int32_t y,
                              int32_t w, int32_t h, float t, float opacity) {
    if (!background || !background->isUsable() || !a || !a->isUsable() || !b || !b->isUsable()) return false;
    if (w < 1 || h < 1) return true;
    // Nothing is clipped here: the rectangle must fit whole. The 64-bit sums keep x + w from
    // overflowing.
    if (x < 0 || y < 0 || int64_t(x) + w > background->width || int64_t(y) + h > background->height) return false;
    if (a->width < w || a->height < h || b->width < w || b->height < h) return false;
    const korPixelRows d = background->rows(), ra = a->rows(), rb = b->rows();
    const float u = 1.0f - t;
    for (int32_t j = 0; j < h; ++j) {
        uint8_t* dp = d.at(x, y + j);
        const uint8_t* pa = ra.row(j);
        const uint8_t* pb = rb.row(j);
        for (int32_t i = 0; i < w; ++i, dp += 4, pa += 4, pb += 4) {
            // As in crossfade, t weights a and the rest b.
            const float alpha = (pb[KOR_A] * u + pa[KOR_A] * t) / 255.0f;
            for (int ch = 0; ch < 3; ++ch) {
                float c = (1.0f - alpha) * dp[ch] + (pb[ch] * u + pa[ch] * t) * alpha;
                // Opacity mixes the finished blend with the old background, which dp still holds
                // because each channel is stored last. At opacity 1 this step would change
                // nothing.
                if (opacity != 1.0f) c = dp[ch] * (1.0f - opacity) + c * opacity;
                dp[ch] = korStore(c);
            }
        }
    }
    return true;
}
