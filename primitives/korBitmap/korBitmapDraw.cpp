// korBitmap drawing primitives: edges, gradients, copies, relief, the
// rotation compositor, 2x scaling, fills, borders, anti-aliased lines,
// average colour and per-pixel recolouring.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "primitives/korBitmap/korBitmap.h"
#include "primitives/korBitmap/korBitmapClip.h"
#include "primitives/sessionlog/korLog.h"

namespace {
// Draws straight into the pixel rows of a korBitmap, four bytes a pixel, mostly by walking rows
// and passing results through korStore. The drawing methods test isUsable first, and those that
// read another picture also test its pointer and often its size before touching pixels. Regions
// are cut to the picture either by korClipRect or by 64-bit arithmetic on the spot, so coordinates
// partly outside are allowed. The two edge-shading methods share edgeRuns, and drawLines builds on
// drawAntialiasedLine. The rotation depends on a reciprocal table shared by the process, which it
// fills before its first lookup.
const char* const kSource = "primitives/korBitmap/korBitmap";

// 1/i for i = 1..255, entry 0 = 1; filled on the first rotation.
float g_reciprocal[256];
bool g_reciprocalFilled = false;

// Must run before reciprocalOf, because until then the table holds zeros and would turn blended
// colours black. Later calls return at once.
void fillReciprocal() {
    if (g_reciprocalFilled) return;
    g_reciprocal[0] = 1.0f;
    for (int i = 1; i < 256; ++i) g_reciprocal[i] = 1.0f / static_cast<float>(i);
    g_reciprocalFilled = true;
}

// Looks up 1/v with v cut to a whole number, so 200.7 uses 1/200. Written as !(v > 0), the test
// sends zero, negatives and NaN to entry 0, and values from 255 up share the last entry, which
// keeps the index in range.
float reciprocalOf(float v) {
    if (!(v > 0.0f)) return g_reciprocal[0];
    return g_reciprocal[v >= 255.0f ? 255 : static_cast<int32_t>(v)];
}

// Takes 64-bit coordinates so that callers can add offsets to a position without overflow before
// asking.
inline bool inside(const korBitmap& b, int64_t x, int64_t y) { return x >= 0 && y >= 0 && x < b.width && y < b.height; }

// Takes red, green, blue in that order whatever the byte order of the pixel, and leaves alpha as
// it was.
inline void setRgb(uint8_t* p, const uint8_t rgb[3]) {
    p[KOR_R] = rgb[0];
    p[KOR_G] = rgb[1];
    p[KOR_B] = rgb[2];
}
}  // namespace

// ---------------------------------------------------------------------------
// Edges

namespace {
// The four edge runs of a rectangle, in order top, bottom (one row above the
// last), left, right (the last column); fn(pixel, dark side, fade factor).
// Pixels outside the picture are skipped without advancing the factor; a run
// stops at the picture's right or bottom edge.
template <class Fn>
void edgeRuns(korBitmap& b, const wxRect& rect, float n, float m, int64_t r0, bool bottomNeedsLastRow, Fn fn) {
    // The corners are worked out in 64 bits, since x plus width may not fit in 32. x1 and y1 are
    // the last column and row inside the rectangle.
    const int64_t W = b.width, H = b.height;
    const int64_t x = rect.x, y = rect.y, x1 = x + int64_t(rect.width) - 1, y1 = y + int64_t(rect.height) - 1;
    // A horizontal run ends one pixel before x1, so the right column is left to its own run and no
    // pixel of the row is shaded by both.
    auto row = [&](int64_t ry, bool dark, float f, float step) {
        for (int64_t c = x; c <= x1 - 1; ++c) {
            if (c < 0) continue;
            if (c >= W) break;
            fn(b.pixelAt(int32_t(c), int32_t(ry)), dark, f);
            f += step;
        }
    };
    auto column = [&](int64_t cx, bool dark, float f, float step) {
        for (int64_t r = r0; r <= y1 - 1; ++r) {
            if (r < 0) continue;
            if (r >= H) break;
            fn(b.pixelAt(int32_t(cx), int32_t(r)), dark, f);
            f += step;
        }
    };
    // The light runs start at factor 1 and fall towards 0.5, the dark ones start at 0.5 and rise
    // towards 1. With n = 8 the step is 0.0625, so the top row gets 1, 0.9375, 0.875 and so on.
    if (y >= 0 && y < H) row(y, false, 1.0f, -0.5f / n);
    // The bottom run lies on y1 - 1. With bottomNeedsLastRow set it is dropped when y1 itself
    // falls outside the picture, even if the row to be painted is inside.
    if ((!bottomNeedsLastRow || (y1 >= 0 && y1 < H)) && y1 - 1 >= 0 && y1 - 1 < H) row(y1 - 1, true, 0.5f, 0.5f / n);
    if (x >= 0 && x < W) column(x, false, 1.0f, -0.5f / m);
    if (x1 >= 0 && x1 < W) column(x1, true, 0.5f, 0.5f / m);
}
}  // namespace

// Paints the edges with a mix of the base colour and a shade 64 steps lighter or darker, weighted
// by the fade factor from edgeRuns. The old pixel colours play no part, and alpha stays.
void korBitmap::drawBevel(const wxRect& rect, const wxColour& colour, bool sunken) {
    if (!isUsable()) return;
    const float C[3] = {float(colour.Red()), float(colour.Green()), float(colour.Blue())};
    float L[3], K[3];
    for (int i = 0; i < 3; ++i) {
        L[i] = korStore(C[i] + 64.0f);
        K[i] = korStore(C[i] - 64.0f);
    }
    // Swapping the two shades is all that sunken changes: the top and left runs then take the
    // darker one, and the bottom and right runs the lighter.
    if (sunken) std::swap(L, K);
    // For a rectangle that starts above the picture the side runs begin at row 0, and their fade
    // is spread over the height counted from there. With y = -10 and height 50, y1 is 39, r0 is 0
    // and the fade length is 40.
    const int64_t r0 = std::clamp<int64_t>(rect.y, 0, height - 1);
    const int64_t y1 = int64_t(rect.y) + rect.height - 1;
    edgeRuns(*this, rect, static_cast<float>(rect.width), static_cast<float>(y1 - r0 + 1), r0, true,
             [&](uint8_t* p, bool dark, float f) {
                 const float* E = dark ? K : L;
                 const uint8_t rgb[3] = {korStore(E[0] * f + C[0] * (1.0f - f)), korStore(E[1] * f + C[1] * (1.0f - f)),
                                         korStore(E[2] * f + C[2] * (1.0f - f))};
                 setRgb(p, rgb);
             });
}

// Adds to or subtracts from the existing pixels, unlike drawBevel, which replaces them. A positive
// amount darkens the top and left edges and brightens the bottom and right ones; a negative amount
// does the reverse.
void korBitmap::shadeRectEdges(const wxRect& rect, int32_t amount) {
    if (!isUsable()) return;
    const float a = static_cast<float>(amount);
    edgeRuns(*this, rect, static_cast<float>(int64_t(rect.width) + 1), static_cast<float>(int64_t(rect.height) + 1),
             rect.y, false, [&](uint8_t* p, bool dark, float f) {
                 // The product is cut to a whole number before the sign is applied, so both
                 // directions round alike. With amount 32 and width 7 the fade length is 8, and
                 // the top row loses 32, 30, 28 and so on.
                 const int32_t d = static_cast<int32_t>(a * f) * (dark ? 1 : -1);
                 for (int ch = 0; ch < 3; ++ch) p[ch] = korStore(static_cast<float>(p[ch] + d));
             });
}

// Fills the whole picture with one colour and lets alpha fall with the distance from the top left
// pixel. It reaches 0 at a distance equal to the shorter side and stays 0 beyond.
void korBitmap::fillRadialGradient(const wxColour& colour) {
    if (!isUsable()) return;
    const float r = static_cast<float>(std::min(width, height));
    const korPixelRows rw = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rw.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            // Squared in 64 bits because x * x passes the 32-bit range above 46340. In a 100 by 50
            // picture, pixel (15, 20) has sq = 625, so the distance is 25, d is 0.5 and alpha is
            // half of 255.
            const int64_t sq = int64_t(x) * x + int64_t(y) * y;
            const float d = std::clamp(std::sqrt(static_cast<float>(sq)) / r, 0.0f, 1.0f);
            p[KOR_R] = colour.Red();
            p[KOR_G] = colour.Green();
            p[KOR_B] = colour.Blue();
            p[KOR_A] = korStore((1.0f - d) * 255.0f);
        }
    }
}

// ---------------------------------------------------------------------------
// Copies and relief

bool korBitmap::copyRectChecked(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                                int32_t sy) {
    // False means that a picture is unusable or the source is larger than this one. A region that
    // is clipped away entirely still counts as success, with nothing copied.
    if (!src || !src->isUsable() || !isUsable()) return false;
    if (src->width > width || src->height > height) return false;
    // The source position has two slots; a single source is passed here, so the second stays 0.
    // korClipRect changes the region in place, and the loop below must use the clipped values in
    // c, not the arguments.
    korClipRegion c{x, y, w, h, {sx, 0}, {sy, 0}};
    if (!korClipRect(*this, &src, 1, c)) return true;
    const korPixelRows d = rows(), s = src->rows();
    for (int32_t r = 0; r < c.h; ++r)
        std::memcpy(d.at(c.x, c.y + r), s.at(c.sx[0], c.sy[0] + r), 4 * static_cast<size_t>(c.w));
    return true;
}

// A region must lie wholly inside the source, its last row and column
// included (a control flush with its panel's right or bottom edge gets its
// background); a region reaching past the source is not copied at all.
bool korBitmap::copyRect(const korBitmap* src, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx, int32_t sy) {
    if (!src || !src->isUsable() || !isUsable()) return false;
    int64_t X = x, Y = y, Wd = w, Ht = h, SX = sx, SY = sy;
    // Cutting off the left part moves the source start along by the same amount. With x = -10, w =
    // 50 and sx = 0, the source starts at 10 and 40 columns remain. X must be reset last, since
    // the other two steps still need its old value.
    if (X < 0) SX -= X, Wd += X, X = 0;
    if (Y < 0) SY -= Y, Ht += Y, Y = 0;
    Wd = std::min<int64_t>(Wd, width - X);
    Ht = std::min<int64_t>(Ht, height - Y);
    // A source start that is still negative moves to 0 without narrowing the region, so the copy
    // then begins with the first source column or row.
    if (SX < 0) SX = 0;
    if (SY < 0) SY = 0;
    Wd = std::min<int64_t>(Wd, src->width);
    Ht = std::min<int64_t>(Ht, src->height);
    // The region is copied whole or not at all. From a source 200 wide, sx = 180 with 20 columns
    // passes, and with 21 it copies nothing. The method returns true in both cases.
    if (Wd >= 1 && Ht >= 1 && SY + Ht <= src->height && SX + Wd <= src->width) {
        const korPixelRows d = rows(), s = src->rows();
        for (int64_t r = 0; r < Ht; ++r)
            std::memcpy(d.at(int32_t(X), int32_t(Y + r)), s.at(int32_t(SX), int32_t(SY + r)), 4 * size_t(Wd));
    }
    return true;
}

// Treats 127 in the source as neutral and adds twice the difference to the picture: a source value
// of 137 adds 20, one of 117 takes 20 away. Alpha is taken over from the source.
bool korBitmap::drawRelief(const korBitmap* src, int32_t x, int32_t y) {
    if (!src || !src->isUsable() || !isUsable()) return false;
    if (src->width > width || src->height > height) return false;
    korClipRegion c{x, y, src->width, src->height, {0, 0}, {0, 0}};
    if (!korClipRect(*this, &src, 1, c)) return true;
    const korPixelRows d = rows(), s = src->rows();
    for (int32_t r = 0; r < c.h; ++r) {
        uint8_t* dp = d.at(c.x, c.y + r);
        const uint8_t* sp = s.at(c.sx[0], c.sy[0] + r);
        for (int32_t k = 0; k < c.w; ++k, dp += 4, sp += 4) {
            for (int ch = 0; ch < 3; ++ch) dp[ch] = korStore(dp[ch] + (sp[ch] - 127.0f) * 2.0f);
            dp[KOR_A] = sp[KOR_A];
        }
    }
    return true;
}

// Like drawRelief, but the difference from 127 is weighted by the source alpha instead of doubled,
// and this picture keeps its own alpha. A source value of 137 with alpha 51 adds 10 * 0.2 = 2.
// Both pictures must have exactly the same size, otherwise nothing happens.
void korBitmap::drawReliefWeighted(const korBitmap* src) {
    if (!src || !src->isUsable() || !isUsable() || src->width != width || src->height != height) return;
    const korPixelRows d = rows(), s = src->rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* dp = d.row(y);
        const uint8_t* sp = s.row(y);
        for (int32_t x = 0; x < width; ++x, dp += 4, sp += 4) {
            const double as = sp[KOR_A] / 255.0;
            for (int ch = 0; ch < 3; ++ch) dp[ch] = korStore(dp[ch] + (sp[ch] - 127.0) * as);
        }
    }
}

// The saturation factor is accepted for the callers' sake; the relief is
// computed from the picture's own colours.
void korBitmap::reliefFilter(float /*saturationFactor*/, float contrast) {
    if (!isUsable()) return;
    const korPixelRows rw = rows();
    // The channel means need a full pass of their own before any pixel is changed, since the
    // second pass overwrites the values they are taken from.
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* p = rw.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4)
            for (int ch = 0; ch < 3; ++ch) sum[ch] += p[ch];
    }
    const float count = static_cast<float>(int64_t(width) * height);
    const float mean[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    // Each channel is centred on 127, the value that drawRelief and drawReliefWeighted treat as
    // neutral. With mean 100 and contrast 1.5, a value of 110 becomes 10 * 1.5 + 127 = 142. Alpha
    // is not touched.
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rw.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4)
            for (int ch = 0; ch < 3; ++ch) p[ch] = korStore((p[ch] - mean[ch]) * contrast + 127.0f);
    }
}

// ---------------------------------------------------------------------------
// Rotation compositor

bool korBitmap::drawRotated(const korBitmap* a, const korBitmap* b, const korBitmap* c, float angle, float opacity) {
    // Walks the pixels of this picture and computes for each where it falls in the turned A, so
    // the result has no holes. A is twice as large in both directions, and c may be null. The
    // destination's alpha is never written.
    if (!a || !b || !a->isUsable() || !b->isUsable() || !isUsable()) return false;
    if (a->width / 2 != width || a->height / 2 != height) return false;
    // B and C are read at this picture's coordinates: they must have its size.
    if (b->width != width || b->height != height) return false;
    if (c && (!c->isUsable() || c->width != width || c->height != height)) return false;
    // Has to come before the pixel loop, which calls reciprocalOf.
    fillReciprocal();
    const float co = std::cos(angle), si = std::sin(angle);
    const float k = 1.0f / (si * si + co * co);
    const float W = static_cast<float>(width), H = static_cast<float>(height);
    // The shift at which C is laid under A, a sixteenth of the width both across and down. At
    // angle 0 with width 160 it is 10, so pixel (50, 50) reads C at (40, 40).
    const float d = W / 16.0f;
    const float off = c ? 0.5f : 0.0f;
    const float aw = static_cast<float>(a->width), ah = static_cast<float>(a->height);
    const korPixelRows dr = rows(), ar = a->rows(), br = b->rows();
    const korPixelRows cr = c ? c->rows() : korPixelRows();
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* dp = dr.row(j);
        const uint8_t* bp = br.row(j);
        for (int32_t i = 0; i < width; ++i, dp += 4, bp += 4) {
            // A is addressed in its own doubled scale, hence the factor 2. At angle 0, pixel i
            // reads A at 2i - 0.5 without C, and at exactly 2i when C is given and off is 0.5.
            const float u = 2.0f * static_cast<float>(i) + off, v = 2.0f * static_cast<float>(j) + off;
            const float x = (((co - 1.0f) * W + u) * co + ((si - 1.0f) * H + v) * si) * k - 0.5f;
            const float y = (W - u) * si + (H - 0.5f) + (v - ((H - W) * si + H)) * co;
            // Keeps two pixels clear of the borders of A, so the neighbours at ix + 1 and iy + 1
            // exist. The negated form also rejects NaN. A skipped pixel keeps its old colour,
            // which means C is not drawn there either.
            if (!(x >= 2.0f) || !(y >= 2.0f) || x >= aw - 2.0f || y >= ah - 2.0f) continue;
            const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
            const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
            const uint8_t* p00 = ar.at(ix, iy);
            const uint8_t* p01 = ar.at(ix, iy + 1);
            const uint8_t* p10 = ar.at(ix + 1, iy);
            const uint8_t* p11 = ar.at(ix + 1, iy + 1);
            // The four neighbours are weighted by nearness and by their alpha, so the colour of a
            // transparent neighbour does not bleed into the edge. In the names, the first digit is
            // the step in x and the second the step in y.
            const float a00 = p00[KOR_A] * (1.0f - fx) * (1.0f - fy);
            const float a01 = p01[KOR_A] * (1.0f - fx) * fy;
            const float a10 = p10[KOR_A] * fx * (1.0f - fy);
            const float a11 = p11[KOR_A] * fx * fy;
            const float sum = a00 + a01 + a10 + a11;
            // Dividing by the weight sum turns the weighted colours back into an average. If the
            // four weights are 0 the lookup gives 1 and the colour stays 0, with no division by
            // zero.
            const float rec = reciprocalOf(sum);
            const float alpha = sum / 255.0f * opacity;
            // B is scaled by A's coverage as well as its own alpha, so it appears only where A
            // does.
            const float beta = bp[KOR_A] / 255.0f * alpha;
            // The backdrop starts as the pixel already in this picture, and C is blended over it
            // before A and B are laid on top.
            float g[3] = {float(dp[0]), float(dp[1]), float(dp[2])};
            if (c) {
                const float xs = ((static_cast<float>(i) + 0.5f * (co - 1.0f) * W - d) * co +
                                  (static_cast<float>(j) + 0.5f * (si - 1.0f) * H - d) * si) * k;
                const float ys = (0.5f * W + d - static_cast<float>(i)) * si +
                                 (static_cast<float>(j) - ((0.5f * H - 0.5f * W) * si + 0.5f * H) - d) * co + 0.5f * H;
                if (xs > -1.0f && ys > -1.0f && xs < W && ys < H) {
                    // C is read at the nearest lower pixel without smoothing. The cast cuts
                    // towards zero, so a position of -0.5 lands on column 0, which is why the test
                    // above lets values just over -1 through.
                    const int32_t p = static_cast<int32_t>(xs), q = static_cast<int32_t>(ys);
                    if (p >= 0 && q >= 0 && p < width && q < height) {
                        const uint8_t* cp = cr.at(p, q);
                        const float gamma = cp[KOR_A] / 255.0f * opacity;
                        for (int ch = 0; ch < 3; ++ch) g[ch] = cp[ch] * gamma + g[ch] * (1.0f - gamma);
                    }
                }
            }
            for (int ch = 0; ch < 3; ++ch) {
                const float t = (p00[ch] * a00 + p01[ch] * a01 + p10[ch] * a10 + p11[ch] * a11) * rec;
                // Where alpha is 0 this leaves the backdrop g. Where alpha is 1 it gives A's
                // colour mixed with B by beta.
                dp[ch] = korStore(t * alpha * (1.0f - beta) + bp[ch] * beta + g[ch] * (1.0f - alpha));
            }
        }
    }
    return true;
}

// An empty c passes on a null pointer, which drawRotated takes as having no third picture; an
// empty a or b makes it return false.
bool korBitmap::drawRotatedShared(korBitmapPtr a, korBitmapPtr b, korBitmapPtr c, float angle, float opacity) {
    return drawRotated(a.get(), b.get(), c.get(), angle, opacity);
}

// ---------------------------------------------------------------------------
// Scaling by two

bool korBitmap::upscale2x(const korBitmap* src) {
    // The size must be exactly double in both directions. Each source pixel then becomes a 2 by 2
    // block, alpha included, with no smoothing.
    if (!src || !src->isUsable() || !isUsable()) return false;
    if (width != 2 * src->width || height != 2 * src->height) return false;
    const korPixelRows d = rows(), s = src->rows();
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* dp = d.row(j);
        const uint8_t* sp = s.row(j / 2);
        for (int32_t i = 0; i < width; ++i, dp += 4) std::memcpy(dp, sp + 4 * (i / 2), 4);
    }
    return true;
}

bool korBitmap::upscale2xShared(korBitmapPtr src) { return upscale2x(src.get()); }

bool korBitmap::downscale2x(const korBitmap* src) {
    if (!src || !src->isUsable() || !isUsable()) return false;
    // The halves are whole-number divisions, so a source 101 wide fits a picture 50 wide and its
    // last column is not read. This also guarantees that row 2 * j + 1 exists.
    if (width != src->width / 2 || height != src->height / 2) return false;
    const korPixelRows d = rows(), s = src->rows();
    for (int32_t j = 0; j < height; ++j) {
        uint8_t* dp = d.row(j);
        const uint8_t* s0 = s.row(2 * j);
        const uint8_t* s1 = s.row(2 * j + 1);
        // Averages blocks of 2 by 2 pixels, alpha like the colours, and drops the remainder: 10,
        // 11, 11, 11 add up to 43 and give 10.
        for (int32_t i = 0; i < width; ++i, dp += 4, s0 += 8, s1 += 8)
            for (int ch = 0; ch < 4; ++ch) dp[ch] = static_cast<uint8_t>((s0[ch] + s0[ch + 4] + s1[ch] + s1[ch + 4]) / 4);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Fills, borders, lines

void korBitmap::fillRect(const wxColour& colour, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cx0,
                         int32_t cy0, int32_t cx1, int32_t cy1) {
    // x1 and y1 lie just outside the filled area. The second set of four is an extra clip
    // rectangle, also open at its right and bottom, in which -1 means no limit on that side. Alpha
    // is kept.
    if (!isUsable()) return;
    int64_t X0 = x0, Y0 = y0, w = int64_t(x1) - x0, h = int64_t(y1) - y0;
    // The width shrinks by the part left of the picture before X0 is reset: x0 = -5 and x1 = 10
    // give w = 15, then 10.
    if (X0 < 0) w += X0, X0 = 0;
    if (Y0 < 0) h += Y0, Y0 = 0;
    w = std::min<int64_t>(w, width - X0);
    h = std::min<int64_t>(h, height - Y0);
    if (w < 1 || h < 1) return;
    int64_t xe = X0 + w, ye = Y0 + h;
    // The clip is applied after the cut to the picture and can only shrink the area. If nothing is
    // left, the loops below simply do not run.
    if (cx0 != -1) X0 = std::max<int64_t>(X0, cx0);
    if (cy0 != -1) Y0 = std::max<int64_t>(Y0, cy0);
    if (cx1 != -1) xe = std::min<int64_t>(xe, cx1);
    if (cy1 != -1) ye = std::min<int64_t>(ye, cy1);
    const uint8_t rgb[3] = {colour.Red(), colour.Green(), colour.Blue()};
    for (int64_t y = Y0; y < ye; ++y)
        for (int64_t x = X0; x < xe; ++x) setRgb(pixelAt(int32_t(x), int32_t(y)), rgb);
}

// Paints a frame one pixel wide along the outer rows and columns. The corners are written twice
// with the same colour, and alpha is kept.
void korBitmap::drawBorder(const wxColour& colour) {
    if (!isUsable()) return;
    const uint8_t rgb[3] = {colour.Red(), colour.Green(), colour.Blue()};
    for (int32_t x = 0; x < width; ++x) {
        setRgb(pixelAt(x, 0), rgb);
        setRgb(pixelAt(x, height - 1), rgb);
    }
    for (int32_t y = 0; y < height; ++y) {
        setRgb(pixelAt(0, y), rgb);
        setRgb(pixelAt(width - 1, y), rgb);
    }
}

// Walks from the start to the end in steps one pixel long and spreads each sample over the four
// pixels around it. Samples on the outer border or beyond are skipped, but the walk goes on, so a
// line may leave the picture and return.
void korBitmap::drawAntialiasedLine(float x0, float y0, float x1, float y1, const wxColour& colour, float intensity) {
    if (!isUsable()) return;
    const float dx = x1 - x0, dy = y1 - y0;
    const float len = std::sqrt(dx * dx + dy * dy);
    if (!std::isfinite(len) || !std::isfinite(x0) || !std::isfinite(y0)) return;
    // A line longer than any picture is garbage from its caller.
    if (len > 16.0f * kMaxSide) return;
    const int32_t n = static_cast<int32_t>(len);
    // Equal end points would divide by zero, so the step is 0 then. Such a line draws nothing,
    // because its single sample gets an intensity of 0.
    const float stepX = len > 0.0f ? dx / len : 0.0f, stepY = len > 0.0f ? dy / len : 0.0f;
    const float col[3] = {float(colour.Red()), float(colour.Green()), float(colour.Blue())};
    const float Wm1 = static_cast<float>(width - 1), Hm1 = static_cast<float>(height - 1);
    float x = x0, y = y0;
    for (int32_t k = 0; k <= n; ++k) {
        // The last sample carries just the fraction of a step that remains. At length 10.25,
        // samples 0 to 9 have full intensity and the eleventh a quarter, so the end does not jump
        // when the length changes slightly.
        if (k == n) intensity *= len - static_cast<float>(n);
        // Staying strictly below width - 1 and height - 1 keeps ix + 1 and iy + 1 inside the
        // picture.
        if (x > 0.0f && x < Wm1 && y > 0.0f && y < Hm1) {
            const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
            const float fx = x - static_cast<float>(ix), fy = y - static_cast<float>(iy);
            // The weights must stand in the same order as the pixel pointers in px, since both are
            // read with the same index q.
            const float e[4] = {intensity * (1.0f - fx) * (1.0f - fy), intensity * (1.0f - fx) * fy,
                                intensity * fx * (1.0f - fy), intensity * fx * fy};
            uint8_t* px[4] = {pixelAt(ix, iy), pixelAt(ix, iy + 1), pixelAt(ix + 1, iy), pixelAt(ix + 1, iy + 1)};
            for (int q = 0; q < 4; ++q) {
                uint8_t* p = px[q];
                p[KOR_R] = korStore(p[KOR_R] * (1.0f - e[q]) + col[0] * e[q]);
                p[KOR_G] = korStore(p[KOR_G] * (1.0f - e[q]) + col[1] * e[q]);
                p[KOR_B] = korStore(p[KOR_B] * (1.0f - e[q]) + col[2] * e[q]);
            }
        }
        x += stepX;
        y += stepY;
    }
}

void korBitmap::drawLines(int32_t count, const korPointF* points, const wxColour& colour, float intensity,
                          int32_t ox, int32_t oy) {
    if (count < 2 || !points) {
        korLogPrintf(kSource, __LINE__, KOR_LOG_WARNING, "Need more than 1 point to draw a line. Duh.");
        return;
    }
    // The offset is added to the points as each segment is drawn, so the caller's array stays
    // unchanged.
    const float fx = static_cast<float>(ox), fy = static_cast<float>(oy);
    for (int32_t k = 1; k < count; ++k)
        drawAntialiasedLine(points[k - 1].x + fx, points[k - 1].y + fy, points[k].x + fx, points[k].y + fy, colour,
                            intensity);
}

// Takes the mean colour of a square around the point, ignoring alpha. An unusable picture gives
// magenta, and a point or square wholly outside gives black.
wxColour korBitmap::getAverageColour(int32_t x, int32_t y, int32_t radius) const {
    if (!isUsable()) return wxColour(255, 0, 255);
    // A radius of 1 or less reads the single pixel, not a 3 by 3 square.
    if (radius <= 1) {
        if (!inside(*this, x, y)) return wxColour(0, 0, 0);
        const uint8_t* p = pixelAt(x, y);
        return wxColour(p[KOR_R], p[KOR_G], p[KOR_B]);
    }
    float sum[3] = {0.0f, 0.0f, 0.0f};
    float weights = 0.0f;
    for (int64_t b = -radius; b <= radius; ++b) {
        for (int64_t a = -radius; a <= radius; ++a) {
            if (!inside(*this, x + a, y + b)) continue;
            // The centre counts as much as eight neighbours. At radius 2 the 24 others weigh 3
            // together against 1 for the centre. Near an edge fewer pixels take part, and the
            // division by weights evens that out.
            const float wgt = (a == 0 && b == 0) ? 1.0f : 0.125f;
            const uint8_t* p = pixelAt(int32_t(x + a), int32_t(y + b));
            sum[0] += wgt * p[KOR_R];
            sum[1] += wgt * p[KOR_G];
            sum[2] += wgt * p[KOR_B];
            weights += wgt;
        }
    }
    if (weights == 0.0f) return wxColour(0, 0, 0);
    return wxColour(korStore(sum[0] / weights), korStore(sum[1] / weights), korStore(sum[2] / weights));
}

// ---------------------------------------------------------------------------
// Recolouring

void korBitmap::multiplyChannels(float fr, float fg, float fb, float fa) {
    if (!isUsable()) return;
    const korPixelRows rw = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rw.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            p[KOR_R] = korStore(p[KOR_R] * fr);
            p[KOR_G] = korStore(p[KOR_G] * fg);
            p[KOR_B] = korStore(p[KOR_B] * fb);
            p[KOR_A] = korStore(p[KOR_A] * fa);
        }
    }
}

// Alpha is left alone, and a second call restores the original colours.
bool korBitmap::invertColours() {
    if (!isUsable()) return false;
    const korPixelRows rw = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rw.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4)
            for (int ch = 0; ch < 3; ++ch) p[ch] = static_cast<uint8_t>(255 - p[ch]);
    }
    return true;
}

void korBitmap::shiftHSL(float dh, float ds, float dl, float brightness) {
    if (!isUsable()) return;
    const korPixelRows rw = rows();
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = rw.row(y);
        for (int32_t x = 0; x < width; ++x, p += 4) {
            float h, s, l;
            // The pixel is converted completely into h, s and l before the next call writes to the
            // same bytes. The shifts are added without any range check here, and alpha is not
            // changed.
            korHslFromRgb(p[KOR_R], p[KOR_G], p[KOR_B], h, s, l);
            korRgbFromHsl(h + dh, s + ds, l + dl, brightness, p[KOR_R], p[KOR_G], p[KOR_B]);
        }
    }
}
