// The pictures the skinned controls load: knob layers, film strips, push
// buttons and toggles, slider handles, meters, lamps, the text display and
// the drop-down's parts.
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <tuple>

#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// A file name from a pattern with one "%d".
std::string num(const std::string& pattern, int n) {
    // Only the first "%d" is replaced, and a pattern without one comes back unchanged. For
    // example, "knob_back_%d.png" with 3 gives "knob_back_3.png". The number goes in as plain
    // decimal, without padding.
    std::string s = pattern;
    const size_t at = s.find("%d");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(n));
    return s;
}

// Screen direction of an angle counted counter-clockwise from +x with y up.
double screenAngle(double mathAngle) { return -mathAngle; }

// ---------------------------------------------------------------------------
// Knob caps. All sizes are fractions of the picture side s; (0, 0) is the
// centre, the pointer lies along +x before the context is turned.

void chickenHeadPath(cairo_t* cr, double s) {
    // The disc and the beak are two subpaths that run the same way round. Under cairo's default
    // winding rule their overlap therefore stays solid; reversing the point order of one of them
    // would punch a hole where they meet.
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 0.265 * s, 0, 2 * kPi);
    cairo_close_path(cr);
    // The pointer body: a tapered beak over the disc.
    cairo_new_sub_path(cr);
    cairo_move_to(cr, 0.455 * s, -0.040 * s);
    // The control points lie at 0.475, but the curve itself only reaches (2 * 0.455 + 6 * 0.475) /
    // 8 = 0.47 of s. That is the farthest point of the outline from the centre, and paintSheen's
    // disc has the same radius.
    cairo_curve_to(cr, 0.475 * s, -0.015 * s, 0.475 * s, 0.015 * s, 0.455 * s, 0.040 * s);
    cairo_line_to(cr, 0.02 * s, 0.175 * s);
    cairo_line_to(cr, -0.30 * s, 0.085 * s);
    // The blunt tail is rounded in the same manner and reaches about 0.334 of s behind the centre,
    // so the cap is longer towards the pointer than away from it.
    cairo_curve_to(cr, -0.345 * s, 0.06 * s, -0.345 * s, -0.06 * s, -0.30 * s, -0.085 * s);
    cairo_line_to(cr, 0.02 * s, -0.175 * s);
    cairo_close_path(cr);
}

// The outer edge of a skirted knob, round and therefore the same at any angle. It is both the
// first thing paintCap fills and the silhouette used for shadows and clipping.
void skirtPath(cairo_t* cr, double s) {
    cairo_new_path(cr);
    cairo_arc(cr, 0, 0, 0.44 * s, 0, 2 * kPi);
    cairo_close_path(cr);
}

// Cream body with the light baked in only where it turns with the cap
// (edges darker all round); the top-left sheen is the unturned overlay.
void paintCap(cairo_t* cr, double s, CapStyle style) {
    // The caller has already moved the origin to the knob's centre and turned the context. Both
    // branches end with the cap's outline as the current path, unpainted, because the shared code
    // below strokes and fills it.
    if (style == CapStyle::Skirted) {
        // Dark skirt with an ivory index, then the cream cap.
        skirtPath(cr, s);
        // The gradient only begins at 0.30 of s. What lies inside that radius takes the first
        // colour and is covered by the cap of radius 0.29 and its outline.
        cairo_pattern_t* g = cairo_pattern_create_radial(0, 0, 0.30 * s, 0, 0, 0.44 * s);
        cairo_pattern_add_color_stop_rgb(g, 0, 0.20, 0.20, 0.21);
        cairo_pattern_add_color_stop_rgb(g, 1, 0.07, 0.07, 0.075);
        cairo_set_source(cr, g);
        cairo_fill(cr);
        cairo_pattern_destroy(g);
        // The index mark scales with the knob but never gets thinner than one pixel: at s = 16 the
        // product is 0.96, so 1.0 is used.
        cairo_set_line_width(cr, std::max(1.0, 0.06 * s));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_move_to(cr, 0.35 * s, 0);
        cairo_line_to(cr, 0.42 * s, 0);
        setColour(cr, pal::ivory);
        cairo_stroke(cr);
        // The stroke above emptied the path, so this circle stands alone as the cap's outline.
        // Adding it before that stroke would draw it in the index colour.
        cairo_arc(cr, 0, 0, 0.29 * s, 0, 2 * kPi);
    } else {
        chickenHeadPath(cr, s);
    }
    // The three stops darken blue more than green and green more than red, so the cream turns
    // browner towards the rim instead of merely grey. The gradient is centred and has no light
    // direction, which lets the cap be turned freely.
    cairo_pattern_t* body = cairo_pattern_create_radial(0, 0, 0.05 * s, 0, 0, 0.46 * s);
    cairo_pattern_add_color_stop_rgb(body, 0, pal::cream.r, pal::cream.g, pal::cream.b);
    cairo_pattern_add_color_stop_rgb(body, 0.55, pal::cream.r * 0.96, pal::cream.g * 0.95, pal::cream.b * 0.92);
    cairo_pattern_add_color_stop_rgb(body, 1, pal::cream.r * 0.72, pal::cream.g * 0.69, pal::cream.b * 0.62);
    // Outline first, then the body over its inner half: the edges where the
    // beak meets the disc leave no line inside the cap.
    cairo_set_line_width(cr, std::max(1.2, 0.04 * s));
    cairo_set_source_rgba(cr, 0.25, 0.21, 0.15, 0.55);
    // The path has to survive the stroke, since the fill two lines down uses the same outline.
    cairo_stroke_preserve(cr);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);
    // The dark pointer.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.1, 0.055 * s));
    // The start and end of the pointer line as fractions of s. On the skirted cap it ends at 0.25,
    // inside the cap's radius of 0.29; on the beak it ends at 0.42, short of the tip at 0.47. The
    // remaining gap leaves room for the round line ends.
    const double inner = style == CapStyle::Skirted ? 0.08 : 0.10, outer = style == CapStyle::Skirted ? 0.25 : 0.42;
    cairo_move_to(cr, inner * s, 0);
    cairo_line_to(cr, outer * s, 0);
    setColour(cr, pal::ink);
    cairo_stroke(cr);
}

// Only builds the path and paints nothing, so that the same outline can be filled black for a
// shadow or used as a clip. For a skirted knob it is the skirt and not the smaller cap, because
// the skirt is what casts the shadow.
void capSilhouette(cairo_t* cr, double s, CapStyle style) {
    if (style == CapStyle::Skirted)
        skirtPath(cr, s);
    else
        chickenHeadPath(cr, s);
}

// The unturned sheen: light from the top left over the cap area.
void paintSheen(cairo_t* cr, double cx, double cy, double s) {
    // The centre is given in unturned picture coordinates. The highlight sits 0.12 of s to the
    // left and 0.14 above it and has faded to nothing at a radius of 0.30. The arc below is added
    // to the current path, so that path must be empty on entry.
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - 0.12 * s, cy - 0.14 * s, 0.0, cx - 0.12 * s, cy - 0.14 * s, 0.30 * s);
    cairo_pattern_add_color_stop_rgba(g, 0, 1, 1, 1, 0.42);
    cairo_pattern_add_color_stop_rgba(g, 1, 1, 1, 1, 0.0);
    // A radius of 0.47 covers both outlines: the skirt ends at 0.44 and the beak's tip at 0.47.
    cairo_arc(cr, cx, cy, 0.47 * s, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // The fill consumed the first circle, so it is built again for the shading.
    cairo_arc(cr, cx, cy, 0.47 * s, 0, 2 * kPi);
    // The second pass darkens the lower right. Along the diagonal the gradient runs from -0.3 to
    // 0.35 of s, and its first stop at 0.55 lies at -0.3 + 0.65 * 0.55 = 0.0575. The upper left
    // half therefore stays untouched and the darkening starts just past the centre.
    fillLinear(cr, cx - 0.3 * s, cy - 0.3 * s, cx + 0.35 * s, cy + 0.35 * s, {{0.55, {0, 0, 0}, 0.0}, {1, {0, 0, 0}, 0.22}});
}

void knobBack(Canvas& c) {
    // Only the width is read, so the canvas has to be square. The shadow is shifted by 0.04 and
    // 0.05 of the side to the lower right, opposite to the sheen, and the arc below trims it to
    // the circle that fits the picture.
    const double s = c.w(), m = s / 2;
    cairo_t* cr = c.cr();
    cairo_pattern_t* g = cairo_pattern_create_radial(m + 0.04 * s, m + 0.05 * s, 0.30 * s, m + 0.04 * s, m + 0.05 * s, 0.49 * s);
    cairo_pattern_add_color_stop_rgba(g, 0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(g, 1, 0, 0, 0, 0.0);
    cairo_arc(cr, m, m, 0.5 * s, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
}

// A full knob frame (shadow, cap, sheen) at one pointer angle.
void knobFrame(Canvas& c, double ox, double oy, double s, CapStyle style, double mathAngle) {
    const double m = s / 2;
    // The shadow gets a canvas as large as the target, so it can be blurred on its own and then
    // painted back at (0, 0) without any offset to work out.
    Canvas shadow(c.w(), c.h());
    cairo_t* sc = shadow.cr();
    // The offset of s / 16 comes before the rotation and is therefore counted in screen
    // directions. The shadow falls to the lower right at any pointer angle; after the rotation it
    // would wander round with the knob.
    cairo_translate(sc, ox + m + s / 16, oy + m + s / 16);
    cairo_rotate(sc, screenAngle(mathAngle));
    capSilhouette(sc, s, style);
    cairo_set_source_rgba(sc, 0, 0, 0, 1);
    cairo_fill(sc);
    // The blur radius follows the size but is at least one pixel: 48 gives 2, 36 gives 1, and 16
    // would give 0 and is raised to 1.
    shadow.blur(std::max(1, static_cast<int>(s / 24)), 2);
    c.paint(shadow, 0, 0, 0.55);
    cairo_t* cr = c.cr();
    cairo_save(cr);
    cairo_translate(cr, ox + m, oy + m);
    cairo_rotate(cr, screenAngle(mathAngle));
    paintCap(cr, s, style);
    cairo_restore(cr);
    // Sheen only over the cap: clip by the turned silhouette.
    cairo_save(cr);
    cairo_translate(cr, ox + m, oy + m);
    cairo_rotate(cr, screenAngle(mathAngle));
    capSilhouette(cr, s, style);
    // Cairo's current path is not part of the saved state. Restoring here undoes the translation
    // and rotation but keeps the turned outline, which the clip below then takes up.
    cairo_restore(cr);
    cairo_save(cr);
    // The clip consumes the path, so paintSheen starts with an empty one. The surrounding save and
    // restore are what remove the clip again; without them later drawing on this canvas would stay
    // cut to the knob.
    cairo_clip(cr);
    // The sheen is drawn in unturned coordinates, so the light comes from the top left in each
    // frame while the pointer moves.
    paintSheen(cr, ox + m, oy + m, s);
    cairo_restore(cr);
}

void writeKnob(Output& out, const KnobSpec& k) {
    // Four separate pictures make up one knob: the fixed backdrop, the cap that turns, its shadow
    // and the fixed sheen. writeStrip in contrast bakes cap, shadow and sheen together for each
    // position.
    const int s = k.size;
    // Counted counter-clockwise from +x, 225 degrees points to the lower left, the low end of the
    // sweep that writeStrip and knobScale use too.
    const double minAngle = 225.0 * kPi / 180.0;
    {
        Canvas back(s, s);
        knobBack(back);
        out.png(num("knob_back_%d.png", k.type), back);
    }
    {
        // Twice the resolution, pointer at the minimum; the control turns it.
        Canvas rot(2 * s, 2 * s);
        cairo_t* cr = rot.cr();
        cairo_translate(cr, s, s);
        // The scaling is done by the context, and paintCap still gets s instead of 2 * s. Its
        // pixel minimums grow along with the rest: at s = 22 the outline is raised from 0.88 to
        // 1.2 and comes out 2.4 pixels wide in the large picture.
        cairo_scale(cr, 2, 2);
        cairo_rotate(cr, screenAngle(minAngle));
        paintCap(cr, s, k.style);
        out.png(num("knob_rotate_%d.png", k.type), rot);
    }
    {
        Canvas shadow(s, s);
        cairo_t* cr = shadow.cr();
        // The shadow is centred exactly, without knobFrame's offset, so turning the picture about
        // its middle keeps it lined up with the cap.
        cairo_translate(cr, s / 2.0, s / 2.0);
        cairo_rotate(cr, screenAngle(minAngle));
        capSilhouette(cr, s, k.style);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_fill(cr);
        // Integer division: sizes below 24 give 0 and are raised to a radius of 1, while 48 gives
        // 2.
        shadow.blur(std::max(1, s / 24), 2);
        // The strength is stored in the picture itself. knobFrame instead keeps its shadow black
        // and passes 0.55 when painting it.
        shadow.scaleAlpha(0.6);
        out.png(num("knob_rotateshadow_%d.png", k.type), shadow);
    }
    {
        Canvas overlay(s, s);
        // There is no clip to the cap here, unlike in knobFrame. The sheen fills its whole disc,
        // since one fixed picture has to serve all pointer angles.
        paintSheen(overlay.cr(), s / 2.0, s / 2.0, s);
        out.png(num("knob_overlay_%d.png", k.type), overlay);
    }
}

void writeStrip(Output& out, const StripSpec& sp) {
    const int s = sp.size, k = stripKnob(sp);
    // The knob at the head of its frame, centred across it; the rows under
    // it (a strip with a caption band) stay clear for the control's label.
    const double kx = (s - k) / 2.0, ky = 0;
    // The frames are stacked downwards, so frame i takes the rows from i * s up to (i + 1) * s -
    // 1.
    Canvas strip(s, s * kStripFrames);
    for (int i = 0; i < kStripFrames; ++i) {
        // Dividing by the count less one puts the last frame exactly at t = 1. This needs at least
        // two frames.
        const double t = double(i) / (kStripFrames - 1);
        // The angle falls from 225 to -45 degrees, which turns the pointer clockwise on the
        // screen. Halfway, at t = 0.5, it is 225 - 135 = 90 degrees, straight up.
        const double a = (225.0 - 270.0 * t) * kPi / 180.0;
        // Each frame is drawn on its own canvas, whose edge cuts off whatever shadow reaches
        // beyond it. Drawn straight into the strip, that shadow could spill into the next frame.
        Canvas frame(s, s);
        knobFrame(frame, kx, ky, k, sp.style, a);
        strip.paint(frame, 0, i * s);
    }
    out.png(num("filmstrip_%d.png", sp.type), strip);
    if (sp.backdrop) {
        // knobBack fills the full width of its canvas, so the backdrop is first made at the knob's
        // size and then set into the frame. For a 36 pixel knob in a 48 pixel frame it lands at
        // (6, 0), the same place as the knob in the strip.
        Canvas back(k, k);
        knobBack(back);
        Canvas b(s, s);
        b.paint(back, static_cast<int>(kx), static_cast<int>(ky));
        out.png(num("filmstrip_%d_b.png", sp.type), b);
    }
}

// ---------------------------------------------------------------------------
// Buttons

using Glyph = std::function<void(cairo_t*, double)>;  // draws in a unit box 0..1 (stroke or fill)

// Strokes in whatever colour the caller has set and empties the path. Pictograms rely on both: the
// same one can be drawn as glow and as sharp figure, and its parts can have different line widths.
void strokeRound(cairo_t* cr, double w) {
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void arrowPath(cairo_t* cr, double x0, double y0, double x1, double y1, double head) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    // atan2 also copes with upright arrows, where the horizontal difference is zero. The two barbs
    // lie 0.6 radians, about 34 degrees, to either side of the shaft. An arrow from (0.5, 0.66) up
    // to (0.5, 0.18) with a head of 0.2 gets barbs ending near (0.61, 0.35) and (0.39, 0.35).
    const double a = std::atan2(y1 - y0, x1 - x0);
    // Nothing is stroked here, so the arrow joins whatever path the caller has begun and one
    // stroke draws both. All lengths, the head included, are expected to be scaled already.
    cairo_move_to(cr, x1 - head * std::cos(a - 0.6), y1 - head * std::sin(a - 0.6));
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x1 - head * std::cos(a + 0.6), y1 - head * std::sin(a + 0.6));
}

Glyph textGlyph(const std::string& t, double px) {
    // The text and size are captured by value because the returned function outlives this call.
    // The size is a fraction of the box side: 0.62 in a box of 12.48 gives about 7.7 pixels.
    return [t, px](cairo_t* cr, double s) {
        TextStyle st;
        st.px = px * s;
        st.spacing = 0.2;
        // A single character has room enough and keeps its natural width; two or more are
        // squeezed.
        st.condensed = t.size() > 1;
        double r, g, b, a;
        // drawText wants its colour as an argument, while pictograms are coloured through the
        // context's source. The source is therefore read back here, which works only for a plain
        // colour: with a gradient set, the call would fail and leave the four values unset.
        cairo_pattern_get_rgba(cairo_get_source(cr), &r, &g, &b, &a);
        drawText(cr, t, st, 0.5 * s, 0.5 * s, {r, g, b}, a);
    };
}

std::map<std::string, Glyph> glyphs() {
    // Each entry draws into a box of side s with its top left corner at the origin. The map is
    // built anew on each call, so the writers fetch it once and keep it. A new pictogram should
    // use the caller's colour and set none itself, or the lit and unlit states would look alike.
    std::map<std::string, Glyph> g;
    g["power"] = [](cairo_t* cr, double s) {
        // The arc leaves out 0.75 radians on either side of the top, a gap of about 86 degrees,
        // and the upright bar goes through it.
        cairo_arc(cr, 0.5 * s, 0.54 * s, 0.27 * s, -kPi / 2 + 0.75, 1.5 * kPi - 0.75);
        poly(cr, s, {{0.5, 0.18}, {0.5, 0.50}});
        strokeRound(cr, 0.11 * s);
    };
    g["wrench"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.30, 0.72}, {0.58, 0.44}});
        strokeRound(cr, 0.13 * s);
        // The ring runs from 45 to 324 degrees, which leaves the jaw open to the right. Handle and
        // ring are stroked apart because their widths differ.
        cairo_arc(cr, 0.64 * s, 0.36 * s, 0.17 * s, 0.2 * kPi + kPi * 0.05, 1.8 * kPi);
        strokeRound(cr, 0.10 * s);
    };
    const auto tray = [](cairo_t* cr, double s) { poly(cr, s, {{0.2, 0.62}, {0.2, 0.80}, {0.8, 0.80}, {0.8, 0.62}}); };
    // The frame is open at its upper right corner, where the export arrow leaves and the import
    // arrow enters.
    const auto box = [](cairo_t* cr, double s) { poly(cr, s, {{0.45, 0.22}, {0.22, 0.22}, {0.22, 0.78}, {0.78, 0.78}, {0.78, 0.55}}); };
    // The helper is captured by copy, since it is a local of this function and the stored
    // pictogram is called after the function has returned.
    g["load"] = [tray](cairo_t* cr, double s) {  // tray with an arrow out of it
        tray(cr, s);
        arrowPath(cr, 0.5 * s, 0.66 * s, 0.5 * s, 0.18 * s, 0.2 * s);
        strokeRound(cr, 0.09 * s);
    };
    g["save"] = [tray](cairo_t* cr, double s) {  // arrow down into the tray
        tray(cr, s);
        arrowPath(cr, 0.5 * s, 0.16 * s, 0.5 * s, 0.62 * s, 0.2 * s);
        strokeRound(cr, 0.09 * s);
    };
    g["export"] = [box](cairo_t* cr, double s) {
        box(cr, s);
        arrowPath(cr, 0.42 * s, 0.58 * s, 0.80 * s, 0.20 * s, 0.18 * s);
        strokeRound(cr, 0.09 * s);
    };
    g["import"] = [box](cairo_t* cr, double s) {
        box(cr, s);
        arrowPath(cr, 0.80 * s, 0.20 * s, 0.45 * s, 0.55 * s, 0.18 * s);
        strokeRound(cr, 0.09 * s);
    };
    g["new"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.5, 0.2}, {0.5, 0.8}});
        poly(cr, s, {{0.2, 0.5}, {0.8, 0.5}});
        strokeRound(cr, 0.11 * s);
    };
    g["minus"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.2, 0.5}, {0.8, 0.5}});
        strokeRound(cr, 0.11 * s);
    };
    g["delete"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.26, 0.26}, {0.74, 0.74}});
        poly(cr, s, {{0.74, 0.26}, {0.26, 0.74}});
        strokeRound(cr, 0.11 * s);
    };
    g["clear"] = [](cairo_t* cr, double s) {  // circular arrow
        cairo_arc(cr, 0.5 * s, 0.52 * s, 0.26 * s, -kPi * 0.35, kPi * 1.35);
        strokeRound(cr, 0.09 * s);
        // The arrow head is attached to the start of the arc, so the angle, centre and radius
        // repeat those of the arc above and have to change with them. In the unit box the point is
        // about (0.62, 0.29).
        const double a = -kPi * 0.35, x = 0.5 * s + 0.26 * s * std::cos(a), y = 0.52 * s + 0.26 * s * std::sin(a);
        cairo_move_to(cr, x - 0.17 * s, y - 0.03 * s);
        cairo_line_to(cr, x + 0.02 * s, y + 0.01 * s);
        cairo_line_to(cr, x + 0.01 * s, y - 0.18 * s);
        strokeRound(cr, 0.09 * s);
    };
    g["gear"] = [](cairo_t* cr, double s) {
        // Eight teeth, 45 degrees apart, are gathered into one path and stroked together. The ring
        // drawn afterwards at 0.21 ties their inner ends at 0.20 into one body.
        for (int k = 0; k < 8; ++k) {
            const double a = k * kPi / 4;
            cairo_move_to(cr, 0.5 * s + std::cos(a) * 0.20 * s, 0.5 * s + std::sin(a) * 0.20 * s);
            cairo_line_to(cr, 0.5 * s + std::cos(a) * 0.34 * s, 0.5 * s + std::sin(a) * 0.34 * s);
        }
        strokeRound(cr, 0.12 * s);
        cairo_arc(cr, 0.5 * s, 0.5 * s, 0.21 * s, 0, 2 * kPi);
        strokeRound(cr, 0.10 * s);
    };
    g["normalize"] = [](cairo_t* cr, double s) {  // arrows up to a bar
        poly(cr, s, {{0.2, 0.2}, {0.8, 0.2}});
        arrowPath(cr, 0.33 * s, 0.82 * s, 0.33 * s, 0.32 * s, 0.16 * s);
        arrowPath(cr, 0.67 * s, 0.82 * s, 0.67 * s, 0.32 * s, 0.16 * s);
        strokeRound(cr, 0.09 * s);
    };
    g["left"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.62, 0.25}, {0.35, 0.5}, {0.62, 0.75}});
        strokeRound(cr, 0.11 * s);
    };
    g["right"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.38, 0.25}, {0.65, 0.5}, {0.38, 0.75}});
        strokeRound(cr, 0.11 * s);
    };
    g["up"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.25, 0.62}, {0.5, 0.35}, {0.75, 0.62}});
        strokeRound(cr, 0.11 * s);
    };
    g["parent"] = [](cairo_t* cr, double s) {  // one folder up: an arrow up off a level line
        arrowPath(cr, 0.5 * s, 0.70 * s, 0.5 * s, 0.18 * s, 0.22 * s);
        poly(cr, s, {{0.22, 0.82}, {0.78, 0.82}});
        strokeRound(cr, 0.10 * s);
    };
    g["home"] = [](cairo_t* cr, double s) {  // the root folder: a house
        poly(cr, s, {{0.14, 0.50}, {0.5, 0.18}, {0.86, 0.50}});
        poly(cr, s, {{0.27, 0.42}, {0.27, 0.82}, {0.73, 0.82}, {0.73, 0.42}});
        strokeRound(cr, 0.09 * s);
        cairo_rectangle(cr, 0.43 * s, 0.58 * s, 0.14 * s, 0.24 * s);
        cairo_fill(cr);
    };
    g["down"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.25, 0.38}, {0.5, 0.65}, {0.75, 0.38}});
        strokeRound(cr, 0.11 * s);
    };
    g["play"] = [](cairo_t* cr, double s) {
        poly(cr, s, {{0.34, 0.24}, {0.76, 0.5}, {0.34, 0.76}});
        cairo_close_path(cr);
        cairo_fill(cr);
    };
    g["stop"] = [](cairo_t* cr, double s) {
        cairo_rectangle(cr, 0.28 * s, 0.28 * s, 0.44 * s, 0.44 * s);
        cairo_fill(cr);
    };
    g["dot"] = [](cairo_t* cr, double s) {
        cairo_arc(cr, 0.5 * s, 0.5 * s, 0.2 * s, 0, 2 * kPi);
        cairo_fill(cr);
    };
    g["tap"] = [](cairo_t* cr, double s) {  // a metronome tick
        poly(cr, s, {{0.3, 0.8}, {0.5, 0.2}, {0.7, 0.8}});
        cairo_close_path(cr);
        poly(cr, s, {{0.5, 0.7}, {0.68, 0.32}});
        strokeRound(cr, 0.08 * s);
    };
    g["link"] = [](cairo_t* cr, double s) {
        roundedRect(cr, 0.14 * s, 0.38 * s, 0.42 * s, 0.24 * s, 0.12 * s);
        roundedRect(cr, 0.44 * s, 0.38 * s, 0.42 * s, 0.24 * s, 0.12 * s);
        strokeRound(cr, 0.08 * s);
    };
    g["lock"] = [](cairo_t* cr, double s) {
        // With y pointing down, the arc from kPi to 2 * kPi passes over the top. It ends at the
        // right, where the line carries it down to the body; the short polyline below adds the
        // left leg.
        cairo_arc(cr, 0.5 * s, 0.42 * s, 0.16 * s, kPi, 2 * kPi);
        cairo_line_to(cr, 0.66 * s, 0.48 * s);
        poly(cr, s, {{0.34, 0.48}, {0.34, 0.42}});
        strokeRound(cr, 0.08 * s);
        cairo_rectangle(cr, 0.26 * s, 0.48 * s, 0.48 * s, 0.32 * s);
        cairo_fill(cr);
    };
    g["window"] = [](cairo_t* cr, double s) {
        cairo_rectangle(cr, 0.18 * s, 0.24 * s, 0.64 * s, 0.52 * s);
        strokeRound(cr, 0.08 * s);
        cairo_rectangle(cr, 0.18 * s, 0.24 * s, 0.64 * s, 0.14 * s);
        cairo_fill(cr);
    };
    g["help"] = textGlyph("?", 0.72);
    g["about"] = textGlyph("i", 0.72);
    g["ms"] = textGlyph("M/S", 0.46);
    g["rt"] = textGlyph("RT", 0.50);
    // The lookup name and the drawn letters differ here: buttons ask for "mq" and show HQ.
    g["mq"] = textGlyph("HQ", 0.50);
    // For these keys the lookup name is the character itself.
    for (const char* t : {"A", "B", "1", "2", "3", "4"}) g[t] = textGlyph(t, 0.62);
    return g;
}

// A dark key cap with a soft shadow: raised and lit along its top edge, or
// pressed (darker at the top).
void keyCap(Canvas& c, double x, double y, double w, double h, double r, bool on) {
    cairo_t* cr = c.cr();
    // The shadow comes first, so that the cap covers all of it but the rim at the lower right. Its
    // path goes to another canvas, which is why the outline is built once more below.
    softShadow(c, 0.6, 0.9, 1, 0.6, [&](cairo_t* p) { roundedRect(p, x, y, w, h, r); });
    roundedRect(cr, x, y, w, h, r);
    if (on)
        fillLinear(cr, 0, y, 0, y + h, {{0, {0.13, 0.135, 0.145}}, {1, {0.21, 0.215, 0.225}}}, FillMode::Preserve);
    else
        fillLinear(cr, 0, y, 0, y + h, {{0, {0.33, 0.34, 0.355}}, {1, {0.17, 0.175, 0.185}}}, FillMode::Preserve);
    // The outline is still there because both gradients were filled with Preserve. Callers pass x
    // and y ending in .5, so this one-pixel line covers whole pixels along the top and left edges.
    cairo_set_line_width(cr, 1);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.85);
    cairo_stroke(cr);
    // Only the raised cap catches light: a line one pixel inside the top edge that stops short of
    // the rounded corners. Leaving it out when pressed, along with the reversed gradient, makes
    // the key look sunk.
    if (!on) {
        cairo_move_to(cr, x + r - 1, y + 1);
        cairo_line_to(cr, x + w - r + 1, y + 1);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.22);
        cairo_stroke(cr);
    }
}

// A small square button: dark cap, bevel, ivory pictogram; on = pressed and
// the pictogram lit.
void squareButton(Canvas& c, const Glyph& glyph, bool on, Rgb lit) {
    // The side is taken from the width, so the canvas has to be square. The corner radius, outline
    // and shadow of the cap are fixed in pixels and do not grow with it.
    const double s = c.w();
    cairo_t* cr = c.cr();
    keyCap(c, 0.5, 0.5, s - 1.6, s - 1.6, 2.5, on);
    // The pictogram takes 78 % of the side. At 16 pixels that is 12.48, set in by 3.52 / 2 - 0.5 =
    // 1.26; the half pixel makes up for the cap ending short of the right and lower edges.
    // Pressed, it moves 0.6 down and to the right, to 1.86.
    const double gs = s * 0.78, off = (s - gs) / 2 - 0.5 + (on ? 0.6 : 0.0);
    if (on) {  // glow
        // The glow is the same pictogram blurred on a canvas of its own and painted beneath the
        // sharp one. Both use the same offset, otherwise the glow would sit beside the figure.
        Canvas glow(c.w(), c.h());
        cairo_t* gc = glow.cr();
        cairo_translate(gc, off, off);
        setColour(gc, lit);
        glyph(gc, gs);
        glow.blur(1, 2);
        c.paint(glow, 0, 0, 0.9);
    }
    cairo_save(cr);
    cairo_translate(cr, off, off);
    if (on)
        setColour(cr, mix(lit, {1, 1, 1}, 0.35));
    else
        setColour(cr, pal::ivory, 0.85);
    glyph(cr, gs);
    cairo_restore(cr);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers for the faces

// Jewel lamp of side s centred in the canvas: chrome bezel, domed glass.
void jewelLamp(Canvas& c, Rgb colour, bool on) {
    // The smaller side sets the size, so the lamp stays round on an oblong canvas. The radius of
    // 0.46 leaves a narrow margin for the glow.
    const double s = std::min(c.w(), c.h()), cx = c.w() / 2.0, cy = c.h() / 2.0, r = s * 0.46;
    cairo_t* cr = c.cr();
    // The glow is laid down before the bezel, so only the light that spreads beyond the metal
    // remains visible.
    if (on) {
        Canvas glow(c.w(), c.h());
        cairo_arc(glow.cr(), cx, cy, r * 0.8, 0, 2 * kPi);
        setColour(glow.cr(), colour);
        cairo_fill(glow.cr());
        glow.blur(std::max(1, static_cast<int>(s / 8)), 2);
        c.paint(glow, 0, 0, 0.9);
    }
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    fillLinear(cr, cx - r, cy - r, cx + r, cy + r, {{0, {0.92, 0.93, 0.94}}, {1, {0.30, 0.31, 0.33}}});
    const double gr = r * 0.72;
    cairo_arc(cr, cx, cy, gr, 0, 2 * kPi);
    // The inner circle is a point moved to the upper left, but it still lies inside the outer
    // circle, so the gradient covers the whole glass and looks domed.
    cairo_pattern_t* g = cairo_pattern_create_radial(cx - gr * 0.3, cy - gr * 0.3, 0, cx, cy, gr);
    // A lit lamp is nearly white in the core and pure colour at the edge. An unlit one uses the
    // same hue taken towards black, more strongly at the edge, so its colour can still be told.
    const Rgb core = on ? mix(colour, {1, 1, 1}, 0.55) : mix(colour, {0, 0, 0}, 0.55);
    const Rgb edge = on ? colour : mix(colour, {0, 0, 0}, 0.82);
    cairo_pattern_add_color_stop_rgb(g, 0, core.r, core.g, core.b);
    cairo_pattern_add_color_stop_rgb(g, 1, edge.r, edge.g, edge.b);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    // Facet sparkle.
    cairo_arc(cr, cx - gr * 0.35, cy - gr * 0.38, gr * 0.22, 0, 2 * kPi);
    cairo_set_source_rgba(cr, 1, 1, 1, on ? 0.75 : 0.35);
    cairo_fill(cr);
}

const std::vector<KnobSpec>& knobSpecs() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The first value of a row goes into the file names, so two rows with the same number
    // would claim the same files.
    static const std::vector<KnobSpec> specs = {
        {1, 48, CapStyle::ChickenHead},  // amplifier knobs
        {2, 36, CapStyle::ChickenHead},  // pedals and effects
        {3, 28, CapStyle::Skirted},      // trims
        {4, 22, CapStyle::Skirted},      // chain header levels
    };
    return specs;
}

const std::vector<StripSpec>& stripSpecs() {
    static const std::vector<StripSpec> specs = {
        {10, 36, CapStyle::ChickenHead, true},
        {12, 48, CapStyle::ChickenHead, true, 36},  // a 36 px knob over a caption band of 12 rows
        {11, 28, CapStyle::Skirted, true},
        {420, 16, CapStyle::Skirted, false},  // per-module output adjust
        {34, 16, CapStyle::Skirted, false},   // debug adjust
    };
    return specs;
}

void knobScale(cairo_t* cr, double cx, double cy, int size, bool numerals) {
    // The ticks start 1.5 pixels outside the knob picture. For a size of 48 they run from 25.5 to
    // 29.5, and the longer ones at 0, 5 and 10 reach 30.5.
    const double r0 = size * 0.5 + 1.5, r1 = r0 + (size >= 44 ? 4 : 3);
    cairo_save(cr);
    for (int i = 0; i <= 10; ++i) {
        // Eleven ticks, 27 degrees apart, span the same 225 to -45 degrees as the film strips, so
        // tick i stands where the pointer is at i / 10 of its travel. Changing the sweep in one
        // place puts the marks out of step with the knobs.
        const double a = (225.0 - 27.0 * i) * kPi / 180.0;
        // The sine is negated because y points down on the picture.
        const double c = std::cos(a), s = -std::sin(a);
        const double rr = (i % 5 == 0) ? r1 + 1 : r1;
        cairo_move_to(cr, cx + c * r0, cy + s * r0);
        cairo_line_to(cr, cx + c * rr, cy + s * rr);
    }
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, size >= 36 ? 1.3 : 1.0);
    setColour(cr, pal::ivory, 0.92);
    cairo_stroke(cr);
    // Smaller knobs get ticks only. Larger ones get the even numbers from 0 to 10, set five pixels
    // beyond the normal ticks: at a radius of 34.5 for a size of 48.
    if (numerals && size >= 36) {
        TextStyle st;
        st.px = 6.5;
        st.spacing = 0;
        for (int i = 0; i <= 10; i += 2) {
            const double a = (225.0 - 27.0 * i) * kPi / 180.0;
            const double rn = r1 + 5.0;
            drawText(cr, std::to_string(i), st, cx + std::cos(a) * rn, cy - std::sin(a) * rn, pal::ivory, 0.9);
        }
    }
    cairo_restore(cr);
}

void writeControls(Output& out) {
    for (const KnobSpec& k : knobSpecs()) writeKnob(out, k);
    for (const StripSpec& s : stripSpecs()) writeStrip(out, s);

    // Push buttons: Type, side, pictogram, light colour.
    struct Button {
        int type;
        const char* glyph;
        Rgb lit;
    };
    const Rgb amber = pal::amber, green = pal::green, red = pal::red;
    // Several types share a pictogram, but each type has its own row because it names its own
    // files. The pictogram must exist in glyphs(): the lookup uses at(), which throws for an
    // unknown name.
    const std::vector<Button> buttons = {
        {84, "power", green}, {85, "wrench", amber}, {80, "ms", amber},    {95, "normalize", amber},
        {81, "load", amber},  {82, "save", amber},   {88, "rt", green},    {96, "mq", red},
        {20, "save", amber},  {21, "new", amber},    {22, "export", amber}, {23, "import", amber},
        {24, "delete", red},  {25, "help", amber},   {26, "about", amber}, {31, "save", amber},
        {32, "new", amber},   {33, "delete", red},   {40, "export", amber}, {41, "import", amber},
        {42, "clear", amber}, {43, "left", amber},   {44, "right", amber}, {45, "up", amber},
        {46, "down", amber},  {47, "play", green},   {48, "stop", amber},  {49, "dot", red},
        {50, "tap", amber},   {51, "link", amber},   {52, "lock", amber},  {53, "A", amber},
        {54, "B", amber},     {55, "1", amber},      {56, "2", amber},     {57, "3", amber},
        {58, "4", amber},     {59, "minus", amber},  {60, "new", amber},   {61, "window", amber},
    };
    const auto g = glyphs();
    for (const Button& b : buttons) {
        for (int on = 0; on < 2; ++on) {
            Canvas c(16, 16);
            squareButton(c, g.at(b.glyph), on != 0, b.lit);
            out.png(num(on ? "pushbutton_on_%d.png" : "pushbutton_off_%d.png", b.type), c);
        }
    }
    // The file selector's "Up one level" and "Go to root" keys: larger
    // square keys, as dialog buttons.
    for (const Button& b : {Button{300, "parent", amber}, Button{301, "home", amber}}) {
        for (int on = 0; on < 2; ++on) {
            // The same drawing code as for the small buttons; only the canvas is larger, and the
            // pictogram grows with it.
            Canvas c(kDialogKey, kDialogKey);
            squareButton(c, g.at(b.glyph), on != 0, b.lit);
            out.png(num(on ? "pushbutton_on_%d.png" : "pushbutton_off_%d.png", b.type), c);
        }
    }
    // The insert button of the empty panel: a wide engraved key.
    for (int on = 0; on < 2; ++on) {
        Canvas c(150, 26);
        cairo_t* cr = c.cr();
        keyCap(c, 0.5, 0.5, 148, 24, 4, on != 0);
        TextStyle st;
        st.px = 10;
        const TextBox b = drawText(cr, "+  ADD MODULE", st, 75, 13 + (on ? 0.6 : 0), on ? pal::amber : pal::ivory);
        const std::string name = num(on ? "pushbutton_on_%d.png" : "pushbutton_off_%d.png", 192);
        // The last box is the cap less 4 pixels on the left and right and 3 at the top and bottom:
        // 148 - 8 = 140 wide and 24 - 6 = 18 high. It has to follow any change to the cap's size.
        out.label(name, "+  ADD MODULE", b, {4.5, 3.5, 140, 18});
        out.png(name, c);
    }
    // The module chooser's category keys (Types 8 to 14): 64-pixel caps with
    // the category's short name, lit amber while chosen.
    struct CategoryKey {
        int type;
        const char* line1;
        const char* line2;
    };
    for (const CategoryKey& k : {CategoryKey{8, "PRE", "AMPS"}, CategoryKey{9, "POWER", "AMPS"},
                                 CategoryKey{10, "SPEAKERS", ""}, CategoryKey{11, "STOMP", "BOXES"},
                                 CategoryKey{12, "EFFECTS", ""}, CategoryKey{13, "TOOLS", ""},
                                 CategoryKey{14, "AMPS", ""}}) {
        for (int on = 0; on < 2; ++on) {
            Canvas c(64, 64);
            cairo_t* cr = c.cr();
            keyCap(c, 1.5, 1.5, 60, 60, 7, on != 0);
            // The words keep clear of the cap's rounded edge: the field is the
            // flat of the cap, and the longer line sets the size of both.
            const TextBox flat{8, 8, 48, 48};
            TextStyle st;
            st.px = 11;
            // The line with more letters is measured and, on a tie, the first one. For "PRE" and
            // "AMPS" that is "AMPS". The size starts at 11 and shrinks until the text fits 48 - 6
            // = 42 pixels or reaches 7. The letter count stands in for the width, so check the
            // result when the words change.
            fitText(std::string(k.line1).size() >= std::string(k.line2).size() ? k.line1 : k.line2, st, flat.w - 6, 7);
            const double dy = on ? 0.8 : 0.0;
            const Rgb ink = on ? pal::amber : pal::ivory;
            // Types 10, 11 and 12 number film strips as well; the different file name prefix keeps
            // them apart.
            const std::string name = num(on ? "pushbutton_on_%d.png" : "pushbutton_off_%d.png", k.type);
            // An empty second line means a single word in the middle at 32. Two lines are placed
            // at 25 and 39, seven pixels above and below that same middle.
            if (*k.line2) {
                // The text is drawn while the arguments of label are evaluated, so removing the
                // label call would also remove the word from the key.
                out.label(name, k.line1, drawText(cr, k.line1, st, 32, 25 + dy, ink), flat);
                out.label(name, k.line2, drawText(cr, k.line2, st, 32, 39 + dy, ink), flat);
            } else {
                out.label(name, k.line1, drawText(cr, k.line1, st, 32, 32 + dy, ink), flat);
            }
            out.png(name, c);
        }
    }

    // Slider handles: vertical (top, bottom) and horizontal.
    struct Handle {
        int type, w, h;
    };
    for (const Handle& hd : {Handle{0, 24, 13}, Handle{1, 18, 11}, Handle{2, 14, 9}}) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            for (int top = 0; top < 2; ++top) {
                // The table gives the size for vertical sliders, and the horizontal handle swaps
                // the two: 24 x 13 becomes 13 x 24.
                const int w = horizontal ? hd.h : hd.w, h = horizontal ? hd.w : hd.h;
                Canvas c(w, h);
                cairo_t* cr = c.cr();
                // The body is two pixels smaller than the canvas, which leaves room at the right
                // and bottom for the shifted shadow.
                softShadow(c, 0.8, 1.0, 1, 0.65, [&](cairo_t* p) { roundedRect(p, 0.5, 0.5, w - 2, h - 2, 2); });
                roundedRect(cr, 0.5, 0.5, w - 2, h - 2, 2);
                // The gradient runs across the short side in both directions, so a horizontal
                // handle is shaded from left to right and a vertical one from top to bottom.
                fillLinear(cr, 0, 0, horizontal ? w : 0, horizontal ? 0 : h,
                           {{0, {0.96, 0.93, 0.85}}, {0.5, {0.86, 0.82, 0.72}}, {1, {0.66, 0.62, 0.54}}}, FillMode::Preserve);
                cairo_set_source_rgba(cr, 0.2, 0.17, 0.12, 0.7);
                cairo_set_line_width(cr, 0.8);
                cairo_stroke(cr);
                cairo_set_line_width(cr, 1.4);
                if (horizontal) {
                    // The body spans 0.5 to w - 1.5, so its middle is (w - 1) / 2 and not w / 2.
                    // For a width of 13 the mark stands at 6.
                    cairo_move_to(cr, (w - 1) / 2.0, 2);
                    cairo_line_to(cr, (w - 1) / 2.0, h - 3);
                } else {
                    cairo_move_to(cr, 2, (h - 1) / 2.0);
                    cairo_line_to(cr, w - 3, (h - 1) / 2.0);
                }
                // The "top" picture has a dark mark and the "bottom" one a paler mark; nothing
                // else differs between the two.
                setColour(cr, top ? pal::ink : mix(pal::ink, pal::cream, 0.45));
                cairo_stroke(cr);
                const char* pat = horizontal ? (top ? "slider_%d_h_top.png" : "slider_%d_h_bottom.png")
                                             : (top ? "slider_%d_top.png" : "slider_%d_bottom.png");
                out.png(num(pat, hd.type), c);
            }
        }
    }

    // Needle meters: back, scale, reflection, relief mask, glass front.
    for (const auto& [type, s] : std::vector<std::pair<int, int>>{{0, 64}, {1, 48}}) {
        // The needle's pivot and the scale radius, shared by the scale and the pivot cover below.
        // At 64 pixels the pivot is at (32, 51.2) and the radius is 37.12, so the scale peaks
        // about 14 pixels below the upper edge.
        const double cx = s / 2.0, cy = s * 0.80, r = s * 0.58;
        {
            Canvas c(s, s);
            cairo_t* cr = c.cr();
            roundedRect(cr, 2, 2, s - 4, s - 4, 4);
            fillLinear(cr, 0, 0, 0, s, {{0, {0.12, 0.13, 0.135}}, {1, {0.04, 0.045, 0.05}}});
            out.png(num("needle_layer0_%d.png", type), c);
        }
        {
            Canvas c(s, s);
            cairo_t* cr = c.cr();
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            for (int i = 0; i <= 10; ++i) {
                // The scale covers 90 degrees, from 135 down to 45 in steps of 9, with tick 5
                // straight up.
                const double a = (135.0 - 9.0 * i) * kPi / 180.0;
                const double r1 = i % 5 == 0 ? r + 3 : r + 1.8;
                cairo_move_to(cr, cx + std::cos(a) * (r - 2), cy - std::sin(a) * (r - 2));
                cairo_line_to(cr, cx + std::cos(a) * r1, cy - std::sin(a) * r1);
                setColour(cr, i >= 8 ? pal::red : pal::ivory, 0.95);
                cairo_set_line_width(cr, i % 5 == 0 ? 1.3 : 0.9);
                // Each tick is stroked on its own because colour and width change along the scale:
                // the marks from 8 upwards are red, and 0, 5 and 10 are longer and thicker.
                cairo_stroke(cr);
            }
            // Cairo counts angles with y pointing down, so -135 to -45 degrees is the same arc
            // over the top that the ticks span from 135 to 45. It runs along their inner ends at r
            // - 2.
            cairo_arc(cr, cx, cy, r - 2, (-135.0) * kPi / 180.0, (-45.0) * kPi / 180.0);
            setColour(cr, pal::ivory, 0.7);
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
            TextStyle st;
            st.px = s / 8.0;
            drawText(cr, "VU", st, cx, cy - r * 0.45, pal::ivory, 0.85);
            out.png(num("needle_layer1_%d.png", type), c);
        }
        {
            Canvas c(s, s);
            cairo_t* cr = c.cr();
            cairo_move_to(cr, 4, 4);
            cairo_line_to(cr, s * 0.62, 4);
            cairo_line_to(cr, s * 0.30, s * 0.55);
            cairo_line_to(cr, 4, s * 0.55);
            cairo_close_path(cr);
            fillLinear(cr, 0, 0, s * 0.5, s * 0.5, {{0, {1, 1, 1}, 0.20}, {1, {1, 1, 1}, 0.0}});
            out.png(num("needle_layer2_%d.png", type), c);
        }
        {
            // Relief mask: only the bezel ring round the window is opaque (the
            // meter applies the mask's alpha), raised outside, sunk inside.
            Canvas c(s, s);
            cairo_t* cr = c.cr();
            // The two rings touch without overlapping. A line of 1.5 centred on 1.25 covers 0.5 to
            // 2.0, and the one centred on 2.75 covers 2.0 to 3.5. Changing the width means moving
            // both rectangles.
            cairo_set_line_width(cr, 1.5);
            roundedRect(cr, 1.25, 1.25, s - 2.5, s - 2.5, 5);
            cairo_set_source_rgb(cr, 0.70, 0.70, 0.70);
            cairo_stroke(cr);
            roundedRect(cr, 2.75, 2.75, s - 5.5, s - 5.5, 4);
            cairo_set_source_rgb(cr, 0.30, 0.30, 0.30);
            cairo_stroke(cr);
            out.png(num("needle_layer3_%d.png", type), c);
        }
        {
            Canvas c(s, s);
            cairo_t* cr = c.cr();
            roundedRect(cr, 0.5, 0.5, s - 1, s - 1, 5);
            roundedRect(cr, 3, 3, s - 6, s - 6, 4);
            // With the even-odd rule the area inside both rectangles counts as outside, so only
            // the frame between them is painted and the window stays transparent for the layers
            // below.
            cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
            fillLinear(cr, 0, 0, s, s, {{0, {0.80, 0.81, 0.82}}, {1, {0.25, 0.26, 0.27}}});
            // Needle pivot cover.
            cairo_rectangle(cr, 3, cy + 2, s - 6, s - cy - 5);
            setColour(cr, pal::metalDark);
            cairo_fill(cr);
            out.png(num("needle_layer4_%d.png", type), c);
        }
    }

    // Bar meters and lamps: horizontal (max lit), vertical (min lit), square lamps.
    auto ledBar = [](Canvas& c, bool lit, bool vertical) {
        cairo_t* cr = c.cr();
        c.fill(pal::glass);
        // A segment takes four pixels, three lit and one gap, so a length should be a multiple of
        // four. 96 gives 24 segments and 48 gives 12.
        const int n = vertical ? c.h() / 4 : c.w() / 4;
        for (int i = 0; i < n; ++i) {
            // The maximum keeps a bar with a single segment from dividing by zero.
            const double t = double(i) / std::max(1, n - 1);
            // The colour depends on the position along the bar. With 24 segments t is i / 23,
            // which makes 0 to 15 green, 16 to 19 amber and 20 to 23 red. With 12 segments the
            // split is 8, 2 and 2.
            const Rgb col = t > 0.86 ? pal::red : t > 0.66 ? pal::amber : pal::green;
            // Unlit segments keep a trace of their own colour, so the zones can be seen on a dark
            // bar.
            const Rgb shown = lit ? col : mix(col, pal::glass, 0.82);
            // Segment 0 lies at the bottom and the count goes upwards, which puts red at the top:
            // in a height of 48 the first one starts at row 45.
            if (vertical)
                cairo_rectangle(cr, 1, c.h() - 4 * (i + 1) + 1, c.w() - 2, 3);
            else
                cairo_rectangle(cr, 4 * i + 1, 1, 3, c.h() - 2);
            setColour(cr, shown);
            cairo_fill(cr);
        }
        // The frame is drawn last and darkens the outermost pixels, the ends of the segments
        // included.
        cairo_rectangle(cr, 0.5, 0.5, c.w() - 1, c.h() - 1);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.9);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
    for (const auto& [type, w, h] : std::vector<std::tuple<int, int, int>>{{0, 96, 6}, {4, 64, 6}}) {
        Canvas lo(w, h), hi(w, h);
        ledBar(lo, false, false);
        ledBar(hi, true, false);
        out.png(num("progress_min_%d.png", type), lo);
        out.png(num("progress_max_%d.png", type), hi);
    }
    {
        // Vertical bars grow from the bottom with the "min" picture.
        Canvas lit(6, 48), dark(6, 48);
        ledBar(lit, true, true);
        ledBar(dark, false, true);
        out.png(num("progress_min_%d.png", 1), lit);
        out.png(num("progress_max_%d.png", 1), dark);
    }
    for (const auto& [type, colour] : std::vector<std::pair<int, Rgb>>{{2, pal::red}, {3, pal::green}, {5, pal::amber}}) {
        Canvas off(12, 12), on(12, 12);
        jewelLamp(off, colour, false);
        jewelLamp(on, colour, true);
        out.png(num("progress_min_%d.png", type), off);
        out.png(num("progress_max_%d.png", type), on);
    }
    for (const auto& [name, colour] : std::vector<std::pair<std::string, Rgb>>{{"green", pal::green}, {"red", pal::red}}) {
        for (int on = 0; on < 2; ++on) {
            Canvas c(14, 14);
            jewelLamp(c, colour, on != 0);
            out.png("M11_" + name + (on ? "_on.png" : "_off.png"), c);
        }
    }

    // Text display: backlit amber glass (the display writes black text).
    {
        Canvas bg(120, 36), hl(120, 36);
        cairo_t* cr = bg.cr();
        // A dark rounded plate first, then the amber glass two pixels further in, so the plate
        // remains as a rim.
        roundedRect(cr, 0.5, 0.5, 119, 35, 3);
        cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
        cairo_fill(cr);
        roundedRect(cr, 2.5, 2.5, 115, 31, 2);
        fillLinear(cr, 0, 0, 0, 36, {{0, {1.0, 0.78, 0.42}}, {1, {0.93, 0.64, 0.28}}});
        cairo_t* hc = hl.cr();
        // The highlight has the left, top and width of the glass on the background, so it fits
        // only when both pictures are laid exactly over each other.
        roundedRect(hc, 2.5, 2.5, 115, 14, 2);
        fillLinear(hc, 0, 2, 0, 16, {{0, {1, 1, 1}, 0.28}, {1, {1, 1, 1}, 0.02}});
        out.png("textdisplay_background_0.png", bg);
        out.png("textdisplay_highlight_0.png", hl);
    }

    // Drop-down: glass overlay (scaled to the control) and its three icons.
    {
        Canvas ov(200, 18);
        cairo_t* cr = ov.cr();
        roundedRect(cr, 0.5, 0.5, 199, 17, 3);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.9);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        roundedRect(cr, 1.5, 1.5, 197, 7, 2);
        fillLinear(cr, 0, 1, 0, 9, {{0, {1, 1, 1}, 0.16}, {1, {1, 1, 1}, 0.0}});
        out.png("graph_overlay_0.png", ov);
        Canvas list(16, 16);
        // This key is drawn unpressed, so the amber passed here has no effect.
        squareButton(list, g.at("down"), false, pal::amber);
        out.png("graph_icon_0.png", list);
        // Previous and next: a chevron each, as big as its half of the
        // 16 x 9 step box, so the whole glyph shows in either list.
        for (int next = 0; next < 2; ++next) {
            Canvas c(12, 8);
            cairo_t* cr = c.cr();
            // The two chevrons mirror each other about the middle of the 12 pixel width: the
            // previous one has its tip at 4 and its ends at 7.5, the next one its tip at 8 and its
            // ends at 4.5.
            const double tip = next ? 8.0 : 4.0, back = next ? 4.5 : 7.5;
            poly(cr, 1, {{back, 1}, {tip, 4}, {back, 7}});
            cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            cairo_set_line_width(cr, 1.5);
            setColour(cr, pal::ivory);
            cairo_stroke(cr);
            out.png(next ? "graph_icon_0c.png" : "graph_icon_0b.png", c);
        }
    }
    // Graph: dark glass highlight and the legend marker.
    {
        Canvas hl(256, 128);
        cairo_t* cr = hl.cr();
        // Paint covers the whole picture without a path. JPEG has no transparency, so no pixel may
        // be left undrawn.
        fillLinear(cr, 0, 0, 0, 128, {{0, {0.11, 0.13, 0.14}}, {0.45, {0.06, 0.07, 0.08}}, {1, {0.03, 0.035, 0.04}}}, FillMode::Paint);
        out.jpg("graph_highlight_0.jpg", hl);
        Canvas mk(9, 9);
        // The marker is a JPEG too, so the corners round the disc get the colour of the glass.
        mk.fill(pal::glass);
        cairo_arc(mk.cr(), 4.5, 4.5, 3.2, 0, 2 * kPi);
        setColour(mk.cr(), pal::amber);
        cairo_fill(mk.cr());
        out.jpg("graph_circle_0.jpg", mk);
    }
}

void writePerspectiveSet(Output& out) {
    // Body strip of the perspective buttons: frames from the left edge of a
    // face to its right edge, each a square key seen from a moving eye, at
    // the button's own size (16 px).
    const int s = 16, frames = 21;
    Canvas strip(s, s * frames);
    for (int i = 0; i < frames; ++i) {
        // Runs from -1 in the first frame over 0 in the middle one, number 10, to 1 in the last.
        // The frame count should stay odd so that one frame is seen straight on.
        const double lean = (i - (frames - 1) / 2.0) / ((frames - 1) / 2.0);
        cairo_t* cr = strip.cr();
        const double y0 = i * s;
        // The dark body and the lighter face move in opposite directions, which gives the depth.
        // At a lean of -1 the body spans 2 to 16 and the face 0.75 to 13.75, so the side shows at
        // the right; at 1 it shows at the left. The body just stays within the 16 pixels, so a
        // larger shift would cut it off.
        roundedRect(cr, 1 - lean, y0 + 1, s - 2, s - 2, 2);
        cairo_set_source_rgb(cr, 0.14, 0.145, 0.155);
        cairo_fill(cr);
        roundedRect(cr, 1.5 + lean * 0.75, y0 + 1.5, s - 3, s - 3.5, 2);
        cairo_set_source_rgb(cr, 0.30, 0.31, 0.325);
        cairo_fill(cr);
    }
    // The strip shares the filmstrip prefix with writeStrip, so 100 must not be used as a type in
    // stripSpecs().
    out.png("filmstrip_100.png", strip);
    const auto g = glyphs();
    // These types are counted apart from the push buttons: 8 is load and 9 is save here, while
    // among the push buttons they are category keys.
    const std::vector<std::pair<int, const char*>> types = {{1, "power"}, {6, "wrench"}, {7, "ms"},   {95, "normalize"},
                                                            {8, "load"},  {9, "save"}};
    for (const auto& [type, glyph] : types) {
        for (int on = 0; on < 2; ++on) {
            // Drawn at four times the button's size: the button reduces it.
            Canvas c(64, 64);
            // What squareButton fixes in pixels shrinks with the picture: the corner radius of 2.5
            // ends up at about 0.6 on the 16 pixel button.
            squareButton(c, g.at(glyph), on != 0, type == 1 ? pal::green : pal::amber);
            out.png(num(on ? "perspectivebutton_on_%d.png" : "perspectivebutton_off_%d.png", type), c);
        }
    }
}

}  // namespace skin
