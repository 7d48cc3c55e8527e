/*
 * Composes panel pictures in plain memory so tests can compare or save them. Decoders turn PNG and
 * JPEG files into straight RGBA images, and loadXrc turns the layout into a tree of nodes.
 * composePanel then walks a panel's children, picks picture files from their parameters and draws
 * them in order over the background. The drawing goes through a few pixel routines that blend in
 * floating point and end in store(), while text takes a detour through a premultiplied cairo
 * surface. Later drawing covers earlier drawing, so the order of calls decides the result.
 */
#include "tools/skin/korSkinImage.h"

#include <cairo.h>
#include <jpeglib.h>
#include <wx/app.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace skintest {

// Every pixel starts as transparent black. The cast to size_t comes first so that the byte count
// is not computed in int.
Image Image::blank(int w, int h) {
    Image i;
    i.w = w;
    i.h = h;
    i.px.assign(static_cast<size_t>(w) * h * 4, 0);
    return i;
}

namespace {

bool endsWith(const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// Returns an invalid image on failure. Cairo hands back an error surface rather than null, so the
// status decides and the surface is destroyed on both paths.
Image loadPng(const std::string& path) {
    Image img;
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
        cairo_surface_flush(s);
        img = Image::blank(cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        const cairo_format_t fmt = cairo_image_surface_get_format(s);
        for (int y = 0; y < img.h; ++y) {
            // Rows are found through the stride, which may be larger than four bytes times the
            // width.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < img.w; ++x) {
                const uint32_t p = row[x];
                uint8_t* d = img.at(x, y);
                // Without an ARGB32 format the top byte carries no alpha, so the pixel is taken as
                // opaque.
                const unsigned a = fmt == CAIRO_FORMAT_ARGB32 ? (p >> 24) : 255;
                // Undoes cairo's premultiplication with rounding: a stored 64 at alpha 128 gives
                // (64 * 255 + 64) / 128 = 128. Alpha 0 gives 0 and avoids a division by zero.
                auto un = [a](unsigned v) { return a ? static_cast<uint8_t>(std::min(255u, (v * 255 + a / 2) / a)) : 0; };
                d[0] = un((p >> 16) & 255);
                d[1] = un((p >> 8) & 255);
                d[2] = un(p & 255);
                d[3] = static_cast<uint8_t>(a);
            }
        }
    }
    cairo_surface_destroy(s);
    return img;
}

// The libjpeg error manager with a jump target behind it. mgr must stay the first member, because
// jpegFail casts the library's pointer to mgr back to the whole struct.
struct JpegError {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};
// libjpeg does not expect error_exit to return, and its default handler ends the process. The jump
// lands in loadJpeg instead, which then reports an invalid image.
void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

Image loadJpeg(const std::string& path) {
    Image img;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return img;
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    // Reached a second time through jpegFail when decoding fails; the decoder and the file are
    // released here because the normal clean-up at the end is skipped.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        std::fclose(f);
        return Image();
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, f);
    jpeg_read_header(&info, TRUE);
    // Set between reading the header, which chooses a default output format, and starting the
    // decoder, which fixes it. The row buffer relies on three bytes per pixel.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    img = Image::blank(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    std::vector<unsigned char> row(static_cast<size_t>(img.w) * 3);
    while (info.output_scanline < info.output_height) {
        // Taken before the read, since jpeg_read_scanlines advances output_scanline.
        const int y = static_cast<int>(info.output_scanline);
        JSAMPROW rp = row.data();
        jpeg_read_scanlines(&info, &rp, 1);
        for (int x = 0; x < img.w; ++x) {
            uint8_t* d = img.at(x, y);
            d[0] = row[x * 3];
            d[1] = row[x * 3 + 1];
            d[2] = row[x * 3 + 2];
            d[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(f);
    return img;
}

// Turns an sRGB channel in 0..1 into linear light, with the standard's straight segment near
// black.
double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

// Clamps, then cuts off the fraction: 127.9 becomes 127 and 300 becomes 255. A caller that wants
// rounding adds 0.5 first, as scaled() does.
uint8_t store(double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); }

// Cairo surface over a copy of an image (premultiplied), and back.
cairo_surface_t* toSurface(const Image& img) {
    // The caller owns the surface and must destroy it. Premultiplying cuts off fractions, so 200
    // at alpha 128 is stored as 100 and comes back from fromSurface as 199; opaque pixels survive
    // the round trip unchanged.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.w, img.h);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + y * stride);
        for (int x = 0; x < img.w; ++x) {
            const uint8_t* p = img.at(x, y);
            const unsigned a = p[3];
            row[x] = (a << 24) | ((p[0] * a / 255) << 16) | ((p[1] * a / 255) << 8) | (p[2] * a / 255);
        }
    }
    // Tells cairo that the pixels were written directly, before it draws on or saves the surface.
    cairo_surface_mark_dirty(s);
    return s;
}
// Overwrites img in place and takes the loop limits from it, so the surface must be at least as
// large. The flush completes pending drawing before the pixels are read.
void fromSurface(cairo_surface_t* s, Image& img) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < img.w; ++x) {
            const uint32_t p = row[x];
            const unsigned a = p >> 24;
            uint8_t* d = img.at(x, y);
            auto un = [a](unsigned v) { return a ? static_cast<uint8_t>(std::min(255u, v * 255 / a)) : 0; };
            d[0] = un((p >> 16) & 255);
            d[1] = un((p >> 8) & 255);
            d[2] = un(p & 255);
            d[3] = static_cast<uint8_t>(a);
        }
    }
}

// y is the text's baseline, not its top. The whole image is copied to a surface and back for each
// call.
void drawString(Image& img, const std::string& text, double x, double y, double px, double r, double g, double b,
                bool centred = false) {
    cairo_surface_t* s = toSurface(img);
    cairo_t* cr = cairo_create(s);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, px);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text.c_str(), &e);
    // Centres the inked width on x; subtracting the bearing removes the gap between the pen
    // position and the first ink.
    cairo_move_to(cr, centred ? x - e.width / 2 - e.x_bearing : x, y);
    cairo_set_source_rgb(cr, r, g, b);
    cairo_show_text(cr, text.c_str());
    cairo_destroy(cr);
    fromSurface(s, img);
    cairo_surface_destroy(s);
}

}  // namespace

// The ending decides the decoder and is compared exactly, so upper-case endings give an invalid
// image.
Image loadImage(const std::string& path) {
    if (endsWith(path, ".png")) return loadPng(path);
    if (endsWith(path, ".jpg")) return loadJpeg(path);
    return Image();
}

bool savePng(const Image& img, const std::string& path) {
    cairo_surface_t* s = toSurface(img);
    const bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

// Source-over for straight alpha. Clipping is done per pixel against both images, so negative
// positions, oversized parts and empty images are accepted.
void drawPart(Image& dst, const Image& src, int sx, int sy, int w, int h, int x, int y, double opacity) {
    for (int j = 0; j < h; ++j) {
        const int dy = y + j, syy = sy + j;
        if (dy < 0 || dy >= dst.h || syy < 0 || syy >= src.h) continue;
        for (int i = 0; i < w; ++i) {
            const int dx = x + i, sxx = sx + i;
            if (dx < 0 || dx >= dst.w || sxx < 0 || sxx >= src.w) continue;
            const uint8_t* s = src.at(sxx, syy);
            uint8_t* d = dst.at(dx, dy);
            const double a = s[3] / 255.0 * opacity;
            const double da = d[3] / 255.0;
            // The resulting coverage; the colour is divided by it because pixels are stored
            // unpremultiplied. A source of 200 at opacity 0.5 over an opaque 100 gives 150 and
            // stays opaque. Zero coverage is stored as black.
            const double oa = a + da * (1 - a);
            for (int c = 0; c < 3; ++c) d[c] = store(oa > 0 ? (s[c] * a + d[c] * da * (1 - a)) / oa : 0);
            d[3] = store(oa * 255.0);
        }
    }
}

void drawOver(Image& dst, const Image& src, int x, int y, double opacity) {
    drawPart(dst, src, 0, 0, src.w, src.h, x, y, opacity);
}

// Both parts must lie inside src, since they are read without clipping; only the final drawing
// into dst is clipped.
void drawCrossfade(Image& dst, const Image& src, int ax, int ay, int bx, int by, int w, int h, double t, int x, int y) {
    Image mixed = Image::blank(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const uint8_t* a = src.at(ax + i, ay + j);
            const uint8_t* b = src.at(bx + i, by + j);
            uint8_t* m = mixed.at(i, j);
            // Colours are weighted by alpha as well as by t, so a transparent pixel does not tint
            // the mix. An opaque 200 against a transparent pixel at t = 0.25 keeps colour 200 and
            // gets alpha 191.
            const double aa = a[3] * (1 - t), ba = b[3] * t, sa = aa + ba;
            for (int c = 0; c < 3; ++c) m[c] = store(sa > 0 ? (a[c] * aa + b[c] * ba) / sa : 0);
            m[3] = store(sa);
        }
    drawOver(dst, mixed, x, y);
}

Image scaled(const Image& src, int w, int h) {
    Image out = Image::blank(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Maps pixel centres to pixel centres. Shrinking 4 columns to 2 puts the first output
            // pixel at 0.5 * 4 / 2 - 0.5 = 0.5, halfway between columns 0 and 1. The clamp keeps
            // border samples inside the source.
            const double fx = std::clamp((i + 0.5) * src.w / w - 0.5, 0.0, src.w - 1.0);
            const double fy = std::clamp((j + 0.5) * src.h / h - 0.5, 0.0, src.h - 1.0);
            const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
            const int x1 = std::min(x0 + 1, src.w - 1), y1 = std::min(y0 + 1, src.h - 1);
            const double tx = fx - x0, ty = fy - y0;
            for (int c = 0; c < 4; ++c) {
                const double v = src.at(x0, y0)[c] * (1 - tx) * (1 - ty) + src.at(x1, y0)[c] * tx * (1 - ty) +
                                 src.at(x0, y1)[c] * (1 - tx) * ty + src.at(x1, y1)[c] * tx * ty;
                out.at(i, j)[c] = store(v + 0.5);
            }
        }
    return out;
}

void drawRotated(Image& dst, int ox, int oy, const Image& A, const Image& B, const Image* C, double angle) {
    // The drawn area is half of A in each direction, so B and C must have at least this W by H
    // size, while A supplies double resolution for smooth turning.
    const int W = A.w / 2, H = A.h / 2;
    const double c = std::cos(angle), s = std::sin(angle), k = 1.0 / (s * s + c * c), d = W / 16.0;
    for (int j = 0; j < H; ++j) {
        for (int i = 0; i < W; ++i) {
            const int px = ox + i, py = oy + j;
            if (px < 0 || py < 0 || px >= dst.w || py >= dst.h) continue;
            const double u = 2 * i + 0.5, v = 2 * j + 0.5;
            // Works backwards: each destination pixel is turned back into A to find its source, so
            // no holes appear. At angle 0 this reduces to x = 2i and y = 2j. For a square picture
            // the turn is about (W, H), the middle of A.
            const double x = (((c - 1) * W + u) * c + ((s - 1) * H + v) * s) * k - 0.5;
            const double y = (W - u) * s + (H - 0.5) + (v - ((H - W) * s + H)) * c;
            // Leaves the destination untouched near A's border, shadow and overlay included, and
            // keeps the four neighbours read below in range.
            if (x < 2 || y < 2 || x >= A.w - 2 || y >= A.h - 2) continue;
            const int ix = static_cast<int>(x), iy = static_cast<int>(y);
            const double fx = x - ix, fy = y - iy;
            const uint8_t* p00 = A.at(ix, iy);
            const uint8_t* p01 = A.at(ix, iy + 1);
            const uint8_t* p10 = A.at(ix + 1, iy);
            const uint8_t* p11 = A.at(ix + 1, iy + 1);
            const double a00 = p00[3] * (1 - fx) * (1 - fy), a01 = p01[3] * (1 - fx) * fy, a10 = p10[3] * fx * (1 - fy),
                         a11 = p11[3] * fx * fy, sa = a00 + a01 + a10 + a11;
            const double alpha = sa / 255.0;
            // The overlay counts only where the turned layer has coverage, so it cannot show
            // outside the cap.
            const double beta = B.at(i, j)[3] / 255.0 * alpha;
            uint8_t* g = dst.at(px, py);
            // G is the ground under the cap: the destination pixel, darkened or tinted by the
            // shadow where there is one.
            double G[3] = {double(g[0]), double(g[1]), double(g[2])};
            if (C) {
                // Samples C at single size with the nearest pixel. The shape turns with the angle,
                // but its shift stays right and down on screen: with W = 64, d is 4, and at angle
                // 0 pixel (20, 20) reads C at (16, 16).
                const double xs = ((i + 0.5 * (c - 1) * W - d) * c + (j + 0.5 * (s - 1) * H - d) * s) * k;
                const double ys = (0.5 * W + d - i) * s + (j - ((0.5 * H - 0.5 * W) * s + 0.5 * H) - d) * c + 0.5 * H;
                const int p = static_cast<int>(xs), q = static_cast<int>(ys);
                if (p >= 0 && p < W && q >= 0 && q < H) {
                    const uint8_t* cp = C->at(p, q);
                    const double gamma = cp[3] / 255.0;
                    for (int ch = 0; ch < 3; ++ch) G[ch] = cp[ch] * gamma + G[ch] * (1 - gamma);
                }
            }
            for (int ch = 0; ch < 3; ++ch) {
                const double T = sa > 0 ? (p00[ch] * a00 + p01[ch] * a01 + p10[ch] * a10 + p11[ch] * a11) / sa : 0;
                // With alpha 0 only the ground remains, so the shadow still shows beside the cap;
                // with alpha 1 the layer and the overlay share the pixel as 1 - beta and beta. The
                // destination's alpha is not changed.
                g[ch] = store(T * alpha * (1 - beta) + B.at(i, j)[ch] * beta + G[ch] * (1 - alpha));
            }
        }
    }
}

double luminance(const uint8_t* p) {
    return 0.2126 * linear(p[0] / 255.0) + 0.7152 * linear(p[1] / 255.0) + 0.0722 * linear(p[2] / 255.0);
}
// The order of the two arguments does not matter. White on black gives 1.05 / 0.05 = 21, and equal
// luminances give 1.
double contrast(double la, double lb) { return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05); }

// ---------------------------------------------------------------------------

const XrcNode* XrcNode::child(const std::string& n) const {
    // Direct children are checked before any deeper search, so a near node wins over a nested one
    // of the same name. The pointer refers into this tree and is null when nothing matches.
    for (const XrcNode& c : children)
        if (c.name == n) return &c;
    for (const XrcNode& c : children)
        if (const XrcNode* f = c.child(n)) return f;
    return nullptr;
}

namespace {
// Without a comma both values keep what they had, so a node keeps its defaults; "12,34" sets 12
// and 34.
void pair(const std::string& text, int& a, int& b) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return;
    a = std::atoi(text.substr(0, comma).c_str());
    b = std::atoi(text.substr(comma + 1).c_str());
}
// Nested object elements become children through recursion, in file order. Other elements become
// parameters under their tag name, where a repeated tag keeps the last value; pos and size are
// also parsed into numbers.
XrcNode readNode(const wxXmlNode* n) {
    XrcNode r;
    r.cls = n->GetAttribute("class").utf8_str().data();
    r.name = n->GetAttribute("name").utf8_str().data();
    for (const wxXmlNode* c = n->GetChildren(); c; c = c->GetNext()) {
        if (c->GetType() != wxXML_ELEMENT_NODE) continue;
        if (c->GetName() == "object") {
            r.children.push_back(readNode(c));
            continue;
        }
        const std::string key = c->GetName().utf8_str().data();
        const std::string value = c->GetNodeContent().utf8_str().data();
        r.params[key] = value;
        if (key == "pos") pair(value, r.x, r.y);
        if (key == "size") pair(value, r.w, r.h);
    }
    return r;
}
}  // namespace

bool loadXrc(const std::string& path, std::vector<XrcNode>& out) {
    // Being static, the initializer lives until the program ends, and later calls do not start the
    // library again.
    if (!wxAppConsole::GetInstance()) static wxInitializer init;  // the toolkit's base library, when no application runs it
    wxXmlDocument doc;
    // Silences the toolkit's log for the rest of the function, so a bad file is reported through
    // the return value alone. In that case out is unchanged; on success nodes are appended to what
    // it already holds.
    wxLogNull quiet;
    if (!doc.Load(wxString::FromUTF8(path.c_str())) || !doc.GetRoot() || doc.GetRoot()->GetName() != "resource")
        return false;
    for (const wxXmlNode* n = doc.GetRoot()->GetChildren(); n; n = n->GetNext())
        if (n->GetType() == wxXML_ELEMENT_NODE && n->GetName() == "object") out.push_back(readNode(n));
    return true;
}

// ---------------------------------------------------------------------------

namespace {

// Fills in the install folder, the control's picture folder and its type number, in that order.
// The number is read from Type, then TYPE, then 0, and passing through atoi turns "007" into "7".
std::string pic(const std::string& install, const XrcNode& c, const std::string& pattern) {
    return expand(pattern, {install, c.param("BITMAP_PATH"), std::to_string(std::atoi(c.param("Type", c.param("TYPE", "0")).c_str()))});
}

// Scales the control's value to 0..1: 0 in a range of -20 to 20 gives 0.5. Values outside are
// clamped, and an empty range gives 0 instead of dividing by zero.
double position(const XrcNode& c) {
    const double mn = std::atof(c.param("fMin", "0").c_str()), mx = std::atof(c.param("fMax", "1").c_str());
    const double v = std::atof(c.param("fValue", "0").c_str());
    return mx != mn ? std::clamp((v - mn) / (mx - mn), 0.0, 1.0) : 0.0;
}

// The plate has to be down first, because the rotation blends the shadow and the cap into what is
// already in dst. A knob without a shadow picture is drawn without one.
void drawKnob(Image& dst, int x, int y, const Image& back, const Image& rot, const Image& over, const Image& shadow,
              double t) {
    drawOver(dst, back, x, y);
    drawRotated(dst, x, y, rot, over, shadow.valid() ? &shadow : nullptr, 4.71225 * t);
}

void drawStripFrame(Image& dst, const Image& strip, int x, int y, double t) {
    // Frames are squares stacked downwards, with the strip's width as their side. A 20 by 640
    // strip has 32 frames; t = 0.5 gives f = 15.5, an even mix of the frames at rows 300 and 320.
    // At t = 1 both indices are the last frame.
    const int s = strip.w, frames = strip.h / strip.w;
    const double f = t * (frames - 1);
    const int i0 = std::clamp(static_cast<int>(std::floor(f)), 0, frames - 1), i1 = std::min(i0 + 1, frames - 1);
    drawCrossfade(dst, strip, 0, i0 * s, 0, i1 * s, s, s, f - std::floor(f), x, y);
}

void drawProgress(Image& dst, const Image& mn, const Image& mx, int x, int y, double t) {
    if (!mn.valid() || !mx.valid()) return;
    // Square pictures fade as a whole instead of being split: mx goes down first, then a
    // per-channel mix with share t of mx. The mix reads mx with mn's coordinates, so mx must be at
    // least as large.
    if (mn.w == mn.h) {
        drawCrossfade(dst, mx, 0, 0, 0, 0, mx.w, mx.h, 0, x, y);
        Image mixed = mn;
        for (int j = 0; j < mn.h; ++j)
            for (int i = 0; i < mn.w; ++i)
                for (int c = 0; c < 4; ++c) mixed.at(i, j)[c] = store(mx.at(i, j)[c] * t + mn.at(i, j)[c] * (1 - t));
        drawOver(dst, mixed, x, y);
    } else if (mn.h > mn.w) {  // vertical: the min picture grows from the bottom
        // n is the number of rows left to mx at the top: height 40 at t = 0.25 gives 30 rows of mx
        // above 10 rows of mn.
        const int n = static_cast<int>(mn.h * (1 - t));
        drawPart(dst, mx, 0, 0, mx.w, n, x, y);
        drawPart(dst, mn, 0, n, mn.w, mn.h - n, x, y + n);
    } else {
        // Here mx covers the part that grows with t, from the left: width 80 at t = 0.25 gives 20
        // columns of mx and 60 of mn.
        const int n = static_cast<int>(mn.w * t);
        drawPart(dst, mx, 0, 0, n, mx.h, x, y);
        drawPart(dst, mn, n, 0, mn.w - n, mn.h, x + n, y);
    }
}

}  // namespace

Image composePanel(const std::string& install, const XrcNode& panel, const std::string& background, bool standardGroup) {
    Image out = loadImage(install + "/skins/" + background);
    if (!out.valid()) return out;
    int n = 0;
    for (const XrcNode& c : panel.children) {
        // Counts every child, including classes that are not drawn, so adding or moving a node
        // changes the sample states of the controls after it.
        ++n;
        // A control without a value gets a varied one from 0.3 to 0.7: the first child gets 0.4,
        // the fifth 0.3.
        const double t = c.params.count("fValue") ? position(c) : 0.3 + 0.1 * (n % 5);
        if (c.cls == "korKnob") {
            drawKnob(out, c.x, c.y, loadImage(pic(install, c, "%s/%s/knob_back_%d.png")),
                     loadImage(pic(install, c, "%s/%s/knob_rotate_%d.png")), loadImage(pic(install, c, "%s/%s/knob_overlay_%d.png")),
                     loadImage(pic(install, c, "%s/%s/knob_rotateshadow_%d.png")), t);
        } else if (c.cls == "korFilmStripControl") {
            const Image b = loadImage(pic(install, c, "%s/%s/filmstrip_%d_b.png"));
            if (b.valid()) drawOver(out, b, c.x, c.y);
            drawStripFrame(out, loadImage(pic(install, c, "%s/%s/filmstrip_%d.png")), c.x, c.y, t);
        } else if (c.cls == "korPushButton") {
            // Shows both states in one picture: children 1, 5, 9 and so on are on.
            const bool on = n % 4 == 1;
            drawOver(out, loadImage(pic(install, c, on ? "%s/%s/pushbutton_on_%d.png" : "%s/%s/pushbutton_off_%d.png")), c.x, c.y);
        } else if (c.cls == "korSimpleProgress") {
            drawProgress(out, loadImage(pic(install, c, "%s/%s/progress_min_%d.png")),
                         loadImage(pic(install, c, "%s/%s/progress_max_%d.png")), c.x, c.y, 0.35 + 0.12 * (n % 4));
        } else if (c.cls == "korDropDown") {
            // Built on its own opaque image so that text, icons and overlay are clipped to the
            // control before it is placed on the panel.
            Image face = Image::blank(c.w, c.h);
            for (size_t i = 0; i < face.px.size(); i += 4) {
                face.px[i] = 14;
                face.px[i + 1] = 16;
                face.px[i + 2] = 18;
                face.px[i + 3] = 255;
            }
            drawString(face, n % 2 ? "Clean rhythm" : "Factory bank", 6, c.h - 5, 11, 0.95, 0.72, 0.35);
            const Image list = loadImage(pic(install, c, "%s/%s/graph_icon_%d.png"));
            const Image prev = loadImage(pic(install, c, "%s/%s/graph_icon_%db.png"));
            const Image next = loadImage(pic(install, c, "%s/%s/graph_icon_%dc.png"));
            int ix = c.w;
            // Placed from the right edge inwards, so they read prev, next, list from left to
            // right. With a width of 200 and icons 16 wide, they start at 183, 166 and 149. A
            // missing icon takes no room.
            for (const Image* icon : {&list, &next, &prev}) {
                if (!icon->valid()) continue;
                ix -= icon->w + 1;
                drawOver(face, *icon, ix, (c.h - icon->h) / 2);
            }
            // Drawn after the text and icons so that it lies over both, stretched to the control's
            // size.
            const Image overlay = loadImage(pic(install, c, "%s/%s/graph_overlay_%d.png"));
            if (overlay.valid()) drawOver(face, scaled(overlay, c.w, c.h), 0, 0);
            drawOver(out, face, c.x, c.y);
        } else if (c.cls == "korStaticText") {
            drawString(out, c.param("SETLABEL"), c.x + 4, c.y + c.h - 4, 11, 0.93, 0.89, 0.80);
        }
    }
    if (standardGroup) {
        // The group has fixed pictures and positions, not taken from the layout: two columns and
        // three rows, 18 pixels apart. It is drawn last, over any control in that corner.
        const int gx = 674, gy = 5;
        const std::string s = install + "/skins/";
        drawOver(out, loadImage(s + "pushbutton_on_84.png"), gx, gy);
        drawOver(out, loadImage(s + "pushbutton_off_85.png"), gx, gy + 18);
        drawOver(out, loadImage(s + "pushbutton_on_80.png"), gx, gy + 36);
        drawStripFrame(out, loadImage(s + "filmstrip_420.png"), gx + 18, gy, 0.5);
        drawOver(out, loadImage(s + "pushbutton_off_81.png"), gx + 18, gy + 18);
        drawOver(out, loadImage(s + "pushbutton_off_82.png"), gx + 18, gy + 36);
    }
    return out;
}

std::string expand(const std::string& pattern, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        // Both markers insert the next argument as text, so widths such as "%03d" are not
        // recognised. Markers beyond the last argument stay as they are, and inserted text is not
        // scanned again. "%s_%d.png" with "knob" and "12" gives "knob_12.png".
        if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd') &&
            next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

std::string installFolder() {
    const char* d = std::getenv("KESTRUNE_INSTALL_DIR");
    // The fallback is relative, so it depends on the directory the test is started in.
    return d ? d : "share/kestrune";
}

std::string artifactPath(const std::string& name) {
    const char* data = std::getenv("KESTRUNE_DATA_DIR");
    // With a data folder set, the artifacts go beside its parent's parent; otherwise they go under
    // the current directory.
    const std::filesystem::path folder = data ? std::filesystem::path(data) / ".." / ".." / "test-artifacts" : "test-artifacts";
    std::error_code ec;
    // The error_code form does not throw on a file system error; the result is ignored, so a
    // failure shows up only when the caller writes the file.
    std::filesystem::create_directories(folder, ec);
    return (folder / name).string();
}

}  // namespace skintest
