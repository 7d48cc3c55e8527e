/*
 * Draws the pictures of the skins: a Canvas owns a cairo ARGB32 surface and its context, free
 * functions paint metal, bevels, screws and text onto it, and writePng or writeJpeg stores the
 * result. Cairo calls and direct byte access share that surface, so code that writes bytes flushes
 * first and marks it dirty afterwards, or cairo could work on stale pixels. Metal and screw angles
 * come from Noise, so the same seed and size repeat them exactly. Text is placed by its measured
 * ink: drawText lets inkOf render a mask, corrects the position and returns the box, which fitText
 * and engrave build on.
 */
#include "tools/skingen/korSkinCanvas.h"

#include <jpeglib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

// The font and shaping libraries keep their caches until the process ends.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer calls this by name, hence the C linkage. A leak is ignored when a pattern
    // matches its allocation stack, which also covers surfaces or layouts that our own code
    // forgets to release, so those have to be paired by hand.
    return "leak:libfontconfig\nleak:libpango\nleak:libpangoft2\nleak:libpangocairo\nleak:libcairo\n"
           "leak:libglib-2.0\nleak:libgobject-2.0\nleak:libharfbuzz\nleak:libfreetype\n";
}

namespace skin {

Rgb rgb(uint32_t hex) {
    return {((hex >> 16) & 255) / 255.0, ((hex >> 8) & 255) / 255.0, (hex & 255) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Undoes the sRGB curve, since luminance has to be summed from linear light: a stored 0.5 is only
// about 0.214.
static double linear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }
double luminance(Rgb c) { return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b); }
// The WCAG contrast ratio, from 1 for equal colours to 21 for white on black (1.05 / 0.05). The
// order of the arguments does not matter, and the 0.05 keeps black from dividing by zero.
double contrast(Rgb a, Rgb b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb accent(Category c) {
    switch (c) {
        case Category::Amp: return rgb(0xc0452f);
        case Category::Preamp: return rgb(0xd07a2c);
        case Category::Power: return rgb(0xa8323e);
        case Category::Cabinet: return rgb(0x8a6a4a);
        case Category::Stomp: return rgb(0xd3a12e);
        case Category::Effect: return rgb(0x3f86b0);
        case Category::Utility: return rgb(0x6f9a4c);
        case Category::Header: return rgb(0x9aa0a8);
    }
    return pal::ivory;
}

uint64_t Noise::next() {  // splitmix64
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Keeps the top 53 bits, as many as a double holds exactly, and divides by 2 to the power 53: the
// result is at least 0 and always below 1.
double Noise::uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }

uint64_t hashName(const std::string& s) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
    return h;
}

// ---------------------------------------------------------------------------

Canvas::Canvas(int w, int h)
    : m_w(w), m_h(h), m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h)), m_cr(cairo_create(m_surface)) {
    // m_cr is made from m_surface, so the class has to declare m_surface first: members are
    // initialised in the order of declaration.
    cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_GOOD);
}
Canvas::~Canvas() {
    cairo_destroy(m_cr);
    cairo_surface_destroy(m_surface);
}

void Canvas::fill(Rgb c, double a) {
    cairo_save(m_cr);
    // SOURCE replaces the pixels, alpha included, so a translucent fill does not let the old
    // picture through.
    cairo_set_operator(m_cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(m_cr, c.r, c.g, c.b, a);
    cairo_paint(m_cr);
    cairo_restore(m_cr);
}

void Canvas::paint(const Canvas& src, double x, double y, double alpha) {
    cairo_surface_flush(src.m_surface);
    cairo_save(m_cr);
    cairo_set_source_surface(m_cr, src.m_surface, x, y);
    cairo_paint_with_alpha(m_cr, alpha);
    cairo_restore(m_cr);
}

// A box blur done in rows, then in columns, each with a running sum, so the cost per pixel does
// not grow with r. Several passes come close to a Gaussian. It works on premultiplied bytes, so
// the colour of transparent pixels does not bleed in.
void Canvas::blur(int r, int passes) {
    if (r <= 0) return;
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    // A copy of the current row or column: the result is written over the source, and the running
    // sum still needs the old values.
    std::vector<int> line(std::max(m_w, m_h) * 4);
    const int n = 2 * r + 1;
    for (int p = 0; p < passes; ++p) {
        for (int y = 0; y < m_h; ++y) {  // rows
            unsigned char* row = data + y * stride;
            for (int x = 0; x < m_w * 4; ++x) line[x] = row[x];
            for (int ch = 0; ch < 4; ++ch) {
                int sum = 0;
                for (int k = -r; k <= r; ++k) sum += line[std::clamp(k, 0, m_w - 1) * 4 + ch];
                for (int x = 0; x < m_w; ++x) {
                    row[x * 4 + ch] = static_cast<unsigned char>(sum / n);
                    // Moves the window one pixel on. With r 2 at x 5 it covers 3 to 7; pixel 8
                    // comes in and 3 goes out. Clamping repeats the edge pixel, so the window has
                    // n entries at the borders too.
                    sum += line[std::clamp(x + r + 1, 0, m_w - 1) * 4 + ch] - line[std::clamp(x - r, 0, m_w - 1) * 4 + ch];
                }
            }
        }
        for (int x = 0; x < m_w; ++x) {  // columns
            for (int y = 0; y < m_h; ++y)
                for (int ch = 0; ch < 4; ++ch) line[y * 4 + ch] = data[y * stride + x * 4 + ch];
            for (int ch = 0; ch < 4; ++ch) {
                int sum = 0;
                for (int k = -r; k <= r; ++k) sum += line[std::clamp(k, 0, m_h - 1) * 4 + ch];
                for (int y = 0; y < m_h; ++y) {
                    data[y * stride + x * 4 + ch] = static_cast<unsigned char>(sum / n);
                    sum += line[std::clamp(y + r + 1, 0, m_h - 1) * 4 + ch] - line[std::clamp(y - r, 0, m_h - 1) * 4 + ch];
                }
            }
        }
    }
    cairo_surface_mark_dirty(m_surface);
}

// All four bytes are scaled, not just alpha, because cairo stores colour premultiplied. f has to
// stay within 0 and 1: a larger one can pass 255 and wrap in the cast.
void Canvas::scaleAlpha(double f) {
    cairo_surface_flush(m_surface);
    unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    for (int y = 0; y < m_h; ++y)
        for (int x = 0; x < m_w * 4; ++x)
            data[y * stride + x] = static_cast<unsigned char>(std::lround(data[y * stride + x] * f));
    cairo_surface_mark_dirty(m_surface);
}

bool Canvas::writePng(const std::string& path) const {
    cairo_surface_flush(m_surface);
    return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool Canvas::writeJpeg(const std::string& path, int quality) const {
    cairo_surface_flush(m_surface);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, f);
    info.image_width = static_cast<JDIMENSION>(m_w);
    info.image_height = static_cast<JDIMENSION>(m_h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // Picks its defaults from in_color_space, so that has to be set before, while quality and
    // sampling come after or they would be overwritten.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.comp_info[0].h_samp_factor = 1;  // no chroma subsampling: crisp accents
    info.comp_info[0].v_samp_factor = 1;
    info.write_JFIF_header = TRUE;
    jpeg_start_compress(&info, TRUE);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    const int stride = cairo_image_surface_get_stride(m_surface);
    std::vector<unsigned char> row(static_cast<size_t>(m_w) * 3);
    for (int y = 0; y < m_h; ++y) {
        // ARGB32 is one native-endian word, so shifts find the channels on either byte order.
        // Colours are premultiplied, which is why simply dropping alpha works below.
        const uint32_t* px = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (int x = 0; x < m_w; ++x) {
            // Composite over black (backgrounds are opaque anyway).
            row[x * 3 + 0] = static_cast<unsigned char>((px[x] >> 16) & 255);
            row[x * 3 + 1] = static_cast<unsigned char>((px[x] >> 8) & 255);
            row[x * 3 + 2] = static_cast<unsigned char>(px[x] & 255);
        }
        JSAMPROW rp = row.data();
        jpeg_write_scanlines(&info, &rp, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(f) == 0;
}

// ---------------------------------------------------------------------------

void setColour(cairo_t* cr, Rgb c, double a) { cairo_set_source_rgba(cr, c.r, c.g, c.b, a); }

// Paint ignores the path and covers the whole clip, Preserve keeps the path for a stroke after it,
// and the plain fill uses it up. The gradient line is in user space, as is the path.
void fillLinear(cairo_t* cr, double x0, double y0, double x1, double y1, std::initializer_list<Stop> stops, FillMode mode) {
    cairo_pattern_t* g = cairo_pattern_create_linear(x0, y0, x1, y1);
    for (const Stop& s : stops) cairo_pattern_add_color_stop_rgba(g, s.at, s.c.r, s.c.g, s.c.b, s.a);
    cairo_set_source(cr, g);
    if (mode == FillMode::Paint)
        cairo_paint(cr);
    else if (mode == FillMode::Preserve)
        cairo_fill_preserve(cr);
    else
        cairo_fill(cr);
    cairo_pattern_destroy(g);
}

void poly(cairo_t* cr, double s, std::initializer_list<std::pair<double, double>> pts) {
    bool first = true;
    for (const auto& [x, y] : pts) {
        if (first)
            cairo_move_to(cr, x * s, y * s);
        else
            cairo_line_to(cr, x * s, y * s);
        first = false;
    }
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Limits the radius to half the shorter side: 40 by 10 with r 8 gets 5, a pill, where 8 would
    // make the arcs overlap.
    r = std::min({r, w / 2, h / 2});
    // Without it cairo would draw a line from the current point to the first arc.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 1.5 * kPi);
    cairo_close_path(cr);
}

// Writes the pixels directly, so cairo's transform and clip do not apply and the rectangle has to
// lie within the canvas. A negative w or h means up to the right or bottom edge. What was there is
// overwritten, so the metal goes first.
void brushedMetal(Canvas& c, uint64_t seed, Rgb base, double x0, double y0, double w, double h) {
    if (w < 0) w = c.w() - x0;
    if (h < 0) h = c.h() - y0;
    const int X0 = static_cast<int>(x0), Y0 = static_cast<int>(y0), W = static_cast<int>(w), H = static_cast<int>(h);
    cairo_surface_t* s = c.surface();
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    Noise n(seed);
    // The mean looks ahead: at the last x it reads raw[W + 31], so raw must be longer than the row
    // by at least 32.
    std::vector<double> raw(W + 64), smooth(W);
    const double diag = std::sqrt(double(c.w()) * c.w() + double(c.h()) * c.h() * 16);
    for (int y = 0; y < H; ++y) {
        const double rowTone = n.signedUnit() * 0.010;
        for (auto& v : raw) v = n.signedUnit();
        // Long streaks: a moving mean over 32 pixels of row noise.
        double sum = 0;
        for (int k = 0; k < 32; ++k) sum += raw[k];
        for (int x = 0; x < W; ++x) {
            smooth[x] = sum / 32.0;
            sum += raw[x + 32] - raw[x];
        }
        uint32_t* px = reinterpret_cast<uint32_t*>(data + (Y0 + y) * stride) + X0;
        for (int x = 0; x < W; ++x) {
            const double gx = X0 + x, gy = Y0 + y;
            // Light from the top left: brighter there, a soft sheen band.
            const double light = 0.030 * (1.0 - (gx + gy * 4.0) / diag) + 0.012 * std::exp(-std::pow((gy / c.h() - 0.3) * 3.0, 2));
            // One offset for all three channels, so the noise changes brightness and hardly the
            // hue. raw[x + 16] is the middle of the averaged window, which puts the fine grain on
            // its own streak.
            const double v = light + rowTone + smooth[x] * 0.045 + raw[x + 16] * 0.008;
            // Clamped before packing, or a value past 255 would spill into the neighbouring
            // channel. The bounds are long because lround returns long and std::clamp wants one
            // type.
            auto ch = [&](double b) { return static_cast<uint32_t>(std::clamp(std::lround((b + v) * 255.0), 0L, 255L)); };
            px[x] = 0xff000000u | (ch(base.r) << 16) | (ch(base.g) << 8) | ch(base.b);
        }
    }
    cairo_surface_mark_dirty(s);
}

void bevel(cairo_t* cr, double x, double y, double w, double h, double width, double strength) {
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    // Half the line width inwards, so the strokes stay within the rectangle. White goes up the
    // left side and along the top, black down the right and along the bottom, as if lit from the
    // top left.
    const double o = width / 2;
    cairo_set_source_rgba(cr, 1, 1, 1, 0.22 * strength);
    cairo_move_to(cr, x + o, y + h - o);
    cairo_line_to(cr, x + o, y + o);
    cairo_line_to(cr, x + w - o, y + o);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55 * strength);
    cairo_move_to(cr, x + w - o, y + o);
    cairo_line_to(cr, x + w - o, y + h - o);
    cairo_line_to(cr, x + o, y + h - o);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void screw(cairo_t* cr, double x, double y, double r, double angle) {
    cairo_save(cr);
    // Countersink shadow.
    cairo_arc(cr, x + 0.6, y + 0.8, r + 1.2, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_radial(x - r * 0.4, y - r * 0.5, r * 0.1, x, y, r);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.92, 0.93, 0.94);
    cairo_pattern_add_color_stop_rgb(g, 0.6, 0.62, 0.64, 0.66);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.32, 0.33, 0.35);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Cross slot.
    cairo_set_line_width(cr, std::max(1.0, r * 0.28));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int k = 0; k < 2; ++k) {
        // The two slots are a right angle apart. With r 4.5 each reaches 2.79 from the centre plus
        // a round cap of 0.63, well inside the head.
        const double a = angle + k * kPi / 2, dx = std::cos(a) * r * 0.62, dy = std::sin(a) * r * 0.62;
        cairo_move_to(cr, x - dx, y - dy);
        cairo_line_to(cr, x + dx, y + dy);
        cairo_set_source_rgba(cr, 0.08, 0.08, 0.09, 0.85);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void rackEars(Canvas& c, uint64_t seed) {
    cairo_t* cr = c.cr();
    Noise n(seed ^ 0x5eedull);
    const double H = c.h();
    for (int side = 0; side < 2; ++side) {
        const double x = side == 0 ? 0 : c.w() - 32;
        // The ear: a slightly darker plate, bevelled, split from the face by a groove.
        cairo_rectangle(cr, x, 0, 32, H);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.16);
        cairo_fill(cr);
        bevel(cr, x, 0, 32, H, 1.5, 1.0);
        const double gx = side == 0 ? 31.5 : c.w() - 32.5;
        cairo_set_line_width(cr, 1);
        cairo_move_to(cr, gx, 0);
        cairo_line_to(cr, gx, H);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
        cairo_stroke(cr);
        cairo_move_to(cr, gx + (side == 0 ? 1 : -1), 0);
        cairo_line_to(cr, gx + (side == 0 ? 1 : -1), H);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
        cairo_stroke(cr);
        const double sx = x + 16;
        // 13 pixels on faces of 59 or more; lower ones pull the screws towards the edges, for
        // example 8.9 at a height of 40.
        const double inset = std::min(13.0, H / 4.5);
        screw(cr, sx, inset, 4.5, n.uniform() * kPi);
        screw(cr, sx, H - inset, 4.5, n.uniform() * kPi);
    }
}

// ---------------------------------------------------------------------------
// Text

namespace {
// The caller owns the layout and releases it with g_object_unref. The size is absolute, in pixels
// times PANGO_SCALE, so the screen resolution does not change it. Description and attributes can
// be released here as the layout keeps its own hold on them.
PangoLayout* makeLayout(cairo_t* cr, const std::string& text, const TextStyle& st) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, "DejaVu Sans");
    pango_font_description_set_weight(fd, st.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(fd, st.px * PANGO_SCALE);
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);
    PangoAttrList* attrs = pango_attr_list_new();
    pango_attr_list_insert(attrs, pango_attr_letter_spacing_new(static_cast<int>(st.spacing * PANGO_SCALE)));
    pango_layout_set_attributes(layout, attrs);
    pango_attr_list_unref(attrs);
    pango_layout_set_text(layout, text.c_str(), -1);
    return layout;
}
// Hinting and metrics off, so text looks the same at every position.
void plainFontOptions(cairo_t* cr) {
    cairo_font_options_t* fo = cairo_font_options_create();
    cairo_font_options_set_hint_style(fo, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(fo, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_antialias(fo, CAIRO_ANTIALIAS_GRAY);
    cairo_set_font_options(cr, fo);
    cairo_font_options_destroy(fo);
}
}  // namespace

// Gives the logical box, which includes line height and spacing, where drawText returns the ink.
// The surface is 4 by 4 because only the layout is measured and nothing is drawn. Condensing
// narrows the width alone.
void measureText(const std::string& text, const TextStyle& st, double& w, double& h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_t* cr = cairo_create(s);
    plainFontOptions(cr);
    PangoLayout* layout = makeLayout(cr, text, st);
    PangoRectangle ink, logical;
    pango_layout_get_pixel_extents(layout, &ink, &logical);
    const double sx = st.condensed ? 0.82 : 1.0;
    w = logical.width * sx;
    h = logical.height;
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

void fitText(const std::string& text, TextStyle& st, double width, double minPx) {
    // Measured as drawn: the ink box of the text on a scratch picture.
    for (; st.px > minPx; st.px -= 0.5) {
        // The result is left in st.px. At minPx the loop ends without measuring, so the text may
        // still be too wide: from 12 down to 9 the sizes tried are 12, 11.5 and so on to 9.5.
        Canvas scratch(static_cast<int>(width) * 2 + 64, static_cast<int>(st.px) * 3 + 16);
        const TextBox b = drawText(scratch.cr(), text, st, scratch.w() / 2.0, scratch.h() / 2.0, {1, 1, 1});
        if (b.w <= width) return;
    }
}

namespace {
// The ink of a layout drawn at (ox, oy) with the horizontal scale sx, as
// cairo draws it: a coverage mask of the glyphs, every pixel of at least a
// quarter coverage counting as ink. Empty (w 0) for a text without ink.
TextBox inkOf(PangoLayout* layout, double ox, double oy, double sx) {
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    auto px = [](int v) { return v / double(PANGO_SCALE); };
    const double x0 = std::min(ink.x, logical.x) / double(PANGO_SCALE), y0 = px(std::min(ink.y, logical.y));
    const double x1 = px(std::max(ink.x + ink.width, logical.x + logical.width));
    const double y1 = px(std::max(ink.y + ink.height, logical.y + logical.height));
    // Room for a rendering as wide as the unscaled layout, whatever the scale does.
    const double left = std::floor(ox + std::min(x0, x0 * sx)) - 8, top = std::floor(oy + y0) - 8;
    const int mw = static_cast<int>(std::ceil(x1 - x0)) + 24, mh = static_cast<int>(std::ceil(y1 - y0)) + 24;
    cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, mw, mh);
    cairo_t* mc = cairo_create(mask);
    plainFontOptions(mc);
    // left and top are whole pixels, so the glyphs fall on the mask with the same fraction of a
    // pixel as on an untransformed target and get the same coverage.
    cairo_translate(mc, ox - left, oy - top);
    cairo_scale(mc, sx, 1.0);
    pango_cairo_update_layout(mc, layout);
    pango_cairo_show_layout(mc, layout);
    cairo_surface_flush(mask);
    const unsigned char* data = cairo_image_surface_get_data(mask);
    const int stride = cairo_image_surface_get_stride(mask);
    int bx0 = mw, by0 = mh, bx1 = -1, by1 = -1;
    for (int y = 0; y < mh; ++y)
        for (int x = 0; x < mw; ++x)
            if (data[y * stride + x] >= 64) {
                bx0 = std::min(bx0, x);
                by0 = std::min(by0, y);
                bx1 = std::max(bx1, x);
                by1 = std::max(by1, y);
            }
    cairo_destroy(mc);
    cairo_surface_destroy(mask);
    if (bx1 < 0) return {ox, oy, 0, 0};
    return {left + bx0, top + by0, double(bx1 - bx0 + 1), double(by1 - by0 + 1)};
}
}  // namespace

TextBox drawText(cairo_t* cr, const std::string& text, const TextStyle& st, double cx, double cy, Rgb colour,
                 double alpha) {
    cairo_save(cr);
    plainFontOptions(cr);
    PangoLayout* layout = makeLayout(cr, text, st);
    PangoRectangle ink, logical;
    pango_layout_get_extents(layout, &ink, &logical);
    const double sx = st.condensed ? 0.82 : 1.0;
    const double iw = ink.width / double(PANGO_SCALE), ih = ink.height / double(PANGO_SCALE);
    const double ix = ink.x / double(PANGO_SCALE), iy = ink.y / double(PANGO_SCALE);
    // Centre the ink (not the logical box) on the point: first where the
    // layout's own extents put it, then moved by what the glyphs drawn there
    // measure, so the text sits centred as it is drawn.
    double ox = cx - (ix + iw / 2) * sx, oy = cy - (iy + ih / 2);
    TextBox box = inkOf(layout, ox, oy, sx);
    if (box.w > 0) {
        // With cx 50 and ink measured from 41, 20 wide, the centre is at 51, so text and box both
        // move by -1. The box is shifted by calculation, not measured again.
        const double dx = cx - (box.x + box.w / 2), dy = cy - (box.y + box.h / 2);
        ox += dx;
        oy += dy;
        box.x += dx;
        box.y += dy;
    } else {
        box = {ox + ix * sx, oy + iy, 0, 0};
    }
    // Move first, then scale: the other way round sx would also shrink ox.
    cairo_translate(cr, ox, oy);
    cairo_scale(cr, sx, 1.0);
    setColour(cr, colour, alpha);
    // inkOf last fitted the layout to the context of its mask, so it has to be fitted to this one
    // again.
    pango_cairo_update_layout(cr, layout);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_restore(cr);
    return box;
}

TextBox engrave(cairo_t* cr, const std::string& text, const TextStyle& st, double cx, double cy, Rgb colour) {
    // A dark copy up and to the left, a faint light one down and to the right, then the text on
    // top, which makes it look cut in. Only the last box is returned, so the offsets are not in
    // it.
    drawText(cr, text, st, cx - 0.5, cy - 0.8, {0, 0, 0}, 0.75);
    drawText(cr, text, st, cx + 0.4, cy + 0.7, {1, 1, 1}, 0.10);
    return drawText(cr, text, st, cx, cy, colour, 1.0);
}

}  // namespace skin
