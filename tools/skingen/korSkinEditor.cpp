// The editor's and the dialogs' resources: chain header, empty panels, the
// plug-in host face, the face popup menu, drag badges, message boxes, file
// icons, module-map pictures, valve configuration pictures, and the whole
// XRC file.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include <unistd.h>
#include <sstream>
#include <tuple>

#include "primitives/korSplash/korSplashText.h"
#include "tools/skingen/korSkinGen.h"

namespace skin {

namespace {

// Draws the skin's pictures with cairo, builds the matching XRC text, and stores both through
// Output. writeSkin drives the run: the shared controls, writeEditor's text, the module faces, the
// finished XRC file, then the dialogs' pictures. A panel's controls are first collected in its
// Face, and that one list feeds both the painted background and the XRC text, so the two agree.
// The small symbol helpers add to or stroke the current cairo path, so they count on starting with
// an empty one. png, jpg and text all end in publish, which swaps a finished file into place and
// counts failures. Random textures use fixed seeds, so a picture does not change from run to run.
Control ctl(const std::string& id, const std::string& cls, int type, const std::string& label, int x, int y) {
    return makeControl(id, cls, type, label, x, y);
}

// A badge: rounded plate with an engraved word, for the drag pictures.
void badge(Output& out, const std::string& name, const std::string& word, Rgb plate, Rgb ink) {
    Canvas c(132, 34);
    cairo_t* cr = c.cr();
    // The shadow is drawn before the plate so that the plate covers its middle. The outline comes
    // as a function that must draw into the context it is handed, p, and not into cr.
    softShadow(c, 1, 1.5, 2, 0.7, [](cairo_t* p) { roundedRect(p, 2, 2, 127, 29, 6); });
    roundedRect(cr, 2, 2, 127, 29, 6);
    // Preserve keeps the plate's path alive after the fill; the stroke below needs it to draw the
    // dark rim.
    fillLinear(cr, 0, 2, 0, 31, {{0, mix(plate, {1, 1, 1}, 0.15)}, {1, mix(plate, {0, 0, 0}, 0.35)}}, FillMode::Preserve);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    TextStyle st;
    st.px = 12;
    st.spacing = 1.5;
    const TextBox b = drawText(cr, word, st, 66, 17, ink);
    out.label(name, word, b, {4, 4, 123, 25});
    out.png(name, c);
}

// A message-box icon: a coloured symbol with a soft shadow.
void mbIcon(Output& out, const std::string& name, int kind) {
    Canvas c(48, 48);
    cairo_t* cr = c.cr();
    // One outline serves both the shadow and the symbol, so the two cannot drift apart. A kind
    // other than 0 or 1 ends in the octagon branch, and the colour and the character below fall
    // back to the error look in the same way.
    auto shape = [kind](cairo_t* p) {
        if (kind == 0) {  // exclamation: triangle
            cairo_move_to(p, 24, 5);
            cairo_line_to(p, 44, 41);
            cairo_line_to(p, 4, 41);
            cairo_close_path(p);
        } else if (kind == 1) {  // question: disc
            cairo_arc(p, 24, 24, 19, 0, 2 * kPi);
        } else {  // error: octagon
            // The first line_to acts as a move_to, since the path has no current point yet.
            // Starting at 22.5 degrees puts corners at 67.5 and 112.5 degrees, which gives the
            // octagon flat sides at top and bottom, like a road sign.
            for (int k = 0; k < 8; ++k) {
                const double a = kPi / 8 + k * kPi / 4;
                cairo_line_to(p, 24 + std::cos(a) * 20, 24 + std::sin(a) * 20);
            }
            cairo_close_path(p);
        }
    };
    softShadow(c, 1.2, 1.8, 2, 0.6, shape);
    shape(cr);
    const Rgb col = kind == 0 ? pal::amber : kind == 1 ? rgb(0x3f86b0) : rgb(0xc0392b);
    fillLinear(cr, 0, 4, 0, 44, {{0, mix(col, {1, 1, 1}, 0.25)}, {1, mix(col, {0, 0, 0}, 0.25)}}, FillMode::Preserve);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    TextStyle st;
    st.px = 26;
    st.condensed = false;
    const Rgb ink = kind == 0 ? pal::ink : Rgb{1, 1, 1};
    // The exclamation mark sits 4 pixels below the canvas centre because a triangle's weight lies
    // low: its corners at y 5, 41 and 41 average 29, so a mark at 24 would look too high and touch
    // the narrow part.
    drawText(cr, kind == 0 ? "!" : kind == 1 ? "?" : "\u00d7", st, 24, kind == 0 ? 28 : 24, ink);
    out.png(name, c);
}

// Kind 0 is the folder, kind 2 the page with a wave, and any other kind the page with three text
// lines. The corners lie mostly on half pixels, so that a 1-pixel stroke fills one row or column
// instead of smearing over two.
void fileIcon(Output& out, const std::string& name, int kind) {
    Canvas c(18, 18);
    cairo_t* cr = c.cr();
    if (kind == 0) {  // folder
        poly(cr, 1, {{1.5, 4.5}, {6.5, 4.5}, {8, 6}, {16.5, 6}, {16.5, 14.5}, {1.5, 14.5}});
        cairo_close_path(cr);
        setColour(cr, rgb(0xd3a12e));
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        poly(cr, 1, {{2, 8.5}, {16, 8.5}});
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_stroke(cr);
    } else {  // page with a folded corner; the filtered file carries a wave
        // poly only adds to the path and leaves it open, so the last side has to be closed by hand
        // before filling and stroking.
        poly(cr, 1, {{3.5, 1.5}, {11, 1.5}, {14.5, 5}, {14.5, 16.5}, {3.5, 16.5}});
        cairo_close_path(cr);
        setColour(cr, pal::ivory);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.7);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        poly(cr, 1, {{11, 1.5}, {11, 5}, {14.5, 5}});
        cairo_stroke(cr);
        if (kind == 2) {
            cairo_move_to(cr, 5, 11);
            // Seventeen points in half-pixel steps run from x 5 to 13 while the angle goes from 0
            // to 4 pi: two full waves, 3 pixels high either way. The minus makes the first swing
            // go up, because y grows downwards in cairo.
            for (int i = 0; i <= 16; ++i) cairo_line_to(cr, 5 + i * 0.5, 11 - 3 * std::sin(i * kPi / 4));
            setColour(cr, rgb(0xc0452f));
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
        } else {
            cairo_set_line_width(cr, 1);
            for (int i = 0; i < 3; ++i) {
                cairo_move_to(cr, 5.5, 8.5 + i * 2.5);
                cairo_line_to(cr, 12.5, 8.5 + i * 2.5);
            }
            cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
            cairo_stroke(cr);
        }
    }
    out.png(name, c);
}

// ---------------------------------------------------------------------------
// Module map pictures: component tiles on the circuit board.

void tile(Canvas& c, Rgb edge) {
    cairo_t* cr = c.cr();
    softShadow(c, 1.2, 1.8, 2, 0.7, [&](cairo_t* p) { roundedRect(p, 3, 3, c.w() - 7, c.h() - 7, 5); });
    roundedRect(cr, 3, 3, c.w() - 7, c.h() - 7, 5);
    fillLinear(cr, 0, 0, 0, c.h(), {{0, {0.20, 0.21, 0.22}}, {1, {0.09, 0.095, 0.10}}}, FillMode::Preserve);
    setColour(cr, edge, 0.9);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
}

// Strokes and thereby clears the whole current path, so callers first collect the pieces that
// share a colour and width. Colour, width and the round caps and joins stay set on the context
// afterwards.
void stroke(cairo_t* cr, Rgb col, double w) {
    setColour(cr, col);
    cairo_set_line_width(cr, w);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// Draws a valve around (cx, cy) with its anode lead ending on top of the circle at cy - r; the
// wiring in writeValveConfigs starts at that point. The path must be empty on entry, or cairo
// joins the old current point to the circle with a line.
void valveSymbol(cairo_t* cr, double cx, double cy, double r, int grids, Rgb col) {
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    stroke(cr, col, 1.3);
    cairo_move_to(cr, cx - r * 0.5, cy - r * 0.45);  // plate
    cairo_line_to(cr, cx + r * 0.5, cy - r * 0.45);
    cairo_move_to(cr, cx, cy - r * 0.45);
    cairo_line_to(cr, cx, cy - r);
    // Rows lie 0.2 r apart, starting 0.1 r above the centre. Three grids end at 0.3 r, still above
    // the cathode at 0.45 r; a fourth would fall at 0.5 r, on the far side of it.
    for (int g = 0; g < grids; ++g) {  // grids as dashes
        const double y = cy - r * 0.1 + g * r * 0.2;
        // Dash and gap are both 0.14 r, so four dashes run from -0.5 r to 0.48 r, about the width
        // of the plate.
        for (int k = 0; k < 4; ++k) {
            cairo_move_to(cr, cx - r * 0.5 + k * r * 0.28, y);
            cairo_line_to(cr, cx - r * 0.36 + k * r * 0.28, y);
        }
    }
    cairo_move_to(cr, cx - r * 0.4, cy + r * 0.55);  // cathode
    cairo_line_to(cr, cx - r * 0.4, cy + r * 0.45);
    cairo_line_to(cr, cx + r * 0.4, cy + r * 0.45);
    stroke(cr, col, 1.1);
}

// Two coils of `turns` half-loops of radius r facing each other across a
// laminated core, centred on (cx, cy).
void transformerSymbol(cairo_t* cr, double cx, double cy, int turns, double r, Rgb col, double width) {
    // A half-loop is 2 r high. With 5 turns and r = 4 this gives 20: the coil is 40 pixels high
    // and its arc centres lie at -16, -8, 0, 8 and 16 from cy.
    const double half = turns * r;  // half the coil height
    // The coils stand 1.75 r + 1.5 from the centre and bulge towards it by r. For r = 4 that is
    // 8.5 out and 4.5 at the nearest point, which leaves 2.5 pixels to the core line at 2.
    for (int side = -1; side <= 1; side += 2) {
        for (int k = 0; k < turns; ++k)
            cairo_arc(cr, cx + side * (r + 1.5 + r * 0.75), cy - half + (2 * k + 1) * r, r, side < 0 ? -kPi / 2 : kPi / 2,
                      side < 0 ? kPi / 2 : 1.5 * kPi);
        // Ends the first coil's path; without it cairo would draw a straight line from that coil
        // across the core to the start of the other one.
        cairo_new_sub_path(cr);
    }
    poly(cr, 1, {{cx - r * 0.5, cy - half - 1}, {cx - r * 0.5, cy + half + 1}});
    poly(cr, 1, {{cx + r * 0.5, cy - half - 1}, {cx + r * 0.5, cy + half + 1}});
    stroke(cr, col, width);
}

// Head size follows variant % 4 and body length variant / 4, so the pair differs for all of 0 to
// 19. Variant 13, for example: head 0.14 + 0.03 = 0.17 s, body 0.18 + 0.12 = 0.30 s, a ribbon
// shape because 13 % 5 is 3, and two bars because 13 % 3 is 1. Beyond 19 the size pairs repeat.
void micSymbol(cairo_t* cr, double cx, double cy, double s, int variant, Rgb col) {
    // Twenty microphones: capsule shape, grille and body length vary.
    const double head = s * (0.14 + 0.03 * (variant % 4));
    const bool ribbon = variant % 5 == 3;
    const double body = s * (0.18 + 0.04 * ((variant / 4) % 5));
    if (ribbon)
        roundedRect(cr, cx - head * 0.8, cy - s * 0.28, head * 1.6, head * 2.4, head * 0.3);
    else
        cairo_arc(cr, cx, cy - s * 0.28 + head, head, 0, 2 * kPi);
    setColour(cr, mix(col, {0, 0, 0}, 0.4));
    // The fill keeps the path so that the next stroke outlines the same capsule in the lighter
    // colour.
    cairo_fill_preserve(cr);
    stroke(cr, col, 1.2);
    // The body starts 2.2 heads below the capsule's top: just under the disc, which ends at 2
    // heads, and slightly inside the ribbon shape, which ends at 2.4. Its width scales with s, so
    // at s = 44 it is about 3 pixels.
    cairo_move_to(cr, cx, cy - s * 0.28 + head * 2.2);
    cairo_line_to(cr, cx, cy - s * 0.28 + head * 2.2 + body);
    stroke(cr, col, s * 0.07);
    // Variant number as grille bars.
    for (int k = 0; k <= variant % 3; ++k) {
        cairo_move_to(cr, cx - head * 0.6, cy - s * 0.28 + head * (0.6 + 0.4 * k));
        cairo_line_to(cr, cx + head * 0.6, cy - s * 0.28 + head * (0.6 + 0.4 * k));
    }
    stroke(cr, col, 0.8);
}

void writeTweakPictures(Output& out) {
    const Rgb ink = pal::ivory, hot = pal::amber;
    // Common frame for tile pictures: it makes the canvas, paints the plate with the coloured edge
    // that tells analysis pages from components, then hands the context and the centre to the
    // drawing. Drawings work relative to that centre, so the same one can serve tiles of different
    // sizes.
    auto icon = [&](const std::string& name, int w, int h, Rgb edge, auto draw) {
        Canvas c(w, h);
        tile(c, edge);
        draw(c.cr(), w / 2.0, h / 2.0);
        out.png(name, c);
    };
    const Rgb analysis = rgb(0x3f86b0), part = rgb(0x8a6a4a);
    // Analysis pages (the top row).
    icon("tweak_ir.png", 48, 48, analysis, [&](cairo_t* cr, double cx, double cy) {
        cairo_move_to(cr, cx - 14, cy + 10);
        cairo_line_to(cr, cx - 8, cy + 10);
        cairo_line_to(cr, cx - 7, cy - 12);
        cairo_line_to(cr, cx - 5, cy + 14);
        // A damped ring: at i = 0 the curve stands the full 8 pixels above the baseline cy + 10,
        // and at i = 17 the envelope exp(-3.4) leaves under 0.3 pixel, so it dies away flat.
        for (int i = 0; i < 18; ++i) cairo_line_to(cr, cx - 4 + i, cy + 10 - 8 * std::exp(-i / 5.0) * std::cos(i * 1.3));
        stroke(cr, hot, 1.3);
    });
    icon("tweak_frequency_response.png", 48, 48, analysis, [&](cairo_t* cr, double cx, double cy) {
        cairo_move_to(cr, cx - 15, cy + 8);
        cairo_curve_to(cr, cx - 8, cy - 12, cx + 2, cy - 6, cx + 6, cy - 4);
        cairo_curve_to(cr, cx + 10, cy - 2, cx + 12, cy + 6, cx + 15, cy + 12);
        stroke(cr, hot, 1.4);
    });
    icon("tweak_oscilloscope.png", 48, 48, analysis, [&](cairo_t* cr, double cx, double cy) {
        // One full sine period over 30 pixels. No move_to is needed, because the tile's last
        // stroke left no current point and the first line_to therefore starts the path.
        for (int i = 0; i <= 30; ++i) cairo_line_to(cr, cx - 15 + i, cy - 9 * std::sin(i * kPi / 15));
        stroke(cr, pal::green, 1.3);
    });
    icon("tweak_thd_analysis.png", 48, 48, analysis, [&](cairo_t* cr, double cx, double cy) {
        const double hgt[] = {22, 12, 8, 5, 3, 2};
        // The bars share the bottom line cy + 12 and grow upwards, so the top is the bottom minus
        // the height. The last one ends 14.2 pixels right of the centre, still on the plate.
        for (int i = 0; i < 6; ++i) cairo_rectangle(cr, cx - 15 + i * 5.2, cy + 12 - hgt[i], 3.2, hgt[i]);
        setColour(cr, hot);
        cairo_fill(cr);
    });
    icon("tweak_transient.png", 48, 48, analysis, [&](cairo_t* cr, double cx, double cy) {
        cairo_move_to(cr, cx - 15, cy + 8);
        cairo_line_to(cr, cx - 6, cy + 8);
        cairo_line_to(cr, cx - 6, cy - 10);
        cairo_curve_to(cr, cx, cy - 12, cx + 4, cy - 8, cx + 15, cy - 8);
        stroke(cr, hot, 1.4);
    });
    // Components. The ones that stand in columns are smaller, so the longest
    // signal paths (seventeen columns) fit on the 750-pixel board; the top
    // row has room for the larger ones.
    auto comp = [&](const std::string& name, auto draw) { icon(name, 56, 56, part, draw); };
    // Seventeen of these tiles side by side take 17 * 44 = 748 pixels; at 56 pixels they would
    // need 952.
    auto stage = [&](const std::string& name, auto draw) { icon(name, 44, 44, part, draw); };
    stage("tweak_genfilter.png", [&](cairo_t* cr, double cx, double cy) {
        cairo_move_to(cr, cx - 16, cy - 6);
        cairo_line_to(cr, cx + 2, cy - 6);
        cairo_curve_to(cr, cx + 8, cy - 6, cx + 10, cy + 10, cx + 16, cy + 12);
        stroke(cr, hot, 1.5);
    });
    stage("tweak_db.png", [&](cairo_t* cr, double cx, double cy) {
        TextStyle st;
        st.px = 16;
        drawText(cr, "dB", st, cx, cy, ink);
    });
    stage("tweak_coeff.png", [&](cairo_t* cr, double cx, double cy) {
        TextStyle st;
        st.px = 16;
        drawText(cr, "k", st, cx, cy, ink);
    });
    stage("tweak_tube_v2.png", [&](cairo_t* cr, double cx, double cy) { valveSymbol(cr, cx, cy, 16, 1, ink); });
    stage("tweak_pentode.png", [&](cairo_t* cr, double cx, double cy) { valveSymbol(cr, cx, cy, 16, 3, ink); });
    // s scales the whole symbol: with its leads it reaches from 1.8 s left of the centre to 1.6 s
    // right of it. It strokes in ink itself, so it cannot be combined with a pending path of
    // another colour.
    auto diode = [&](cairo_t* cr, double cx, double cy, double s) {
        cairo_move_to(cr, cx - s, cy - s * 0.8);
        cairo_line_to(cr, cx + s * 0.6, cy);
        cairo_line_to(cr, cx - s, cy + s * 0.8);
        cairo_close_path(cr);
        cairo_move_to(cr, cx + s * 0.6, cy - s * 0.8);
        cairo_line_to(cr, cx + s * 0.6, cy + s * 0.8);
        cairo_move_to(cr, cx - s * 1.8, cy);
        cairo_line_to(cr, cx + s * 1.6, cy);
        stroke(cr, ink, 1.3);
    };
    comp("tweak_rectifier.png", [&](cairo_t* cr, double cx, double cy) {
        diode(cr, cx, cy - 7, 6);
        diode(cr, cx, cy + 9, 6);
    });
    stage("tweak_m23diodes.png", [&](cairo_t* cr, double cx, double cy) {
        // In series: with s = 5 the first diode's lead ends 1 pixel right of the tile's centre and
        // the second one's begins exactly on it, so the overlap joins them into one wire.
        diode(cr, cx - 7, cy, 5);
        diode(cr, cx + 9, cy, 5);
    });
    // Kept as a drawing of its own so that the power supply can reuse it, moved 6 pixels to the
    // left to make room for its two output lines.
    auto coils = [&](cairo_t* cr, double cx, double cy) { transformerSymbol(cr, cx, cy, 4, 3, ink, 1.3); };
    comp("tweak_transformer.png", coils);
    comp("tweak_powersupply35.png", [&](cairo_t* cr, double cx, double cy) {
        coils(cr, cx - 6, cy);
        cairo_move_to(cr, cx + 10, cy - 4);
        cairo_line_to(cr, cx + 20, cy - 4);
        cairo_move_to(cr, cx + 10, cy + 1);
        cairo_line_to(cr, cx + 20, cy + 1);
        stroke(cr, hot, 1.4);
    });
    stage("tweak_tonestack.png", [&](cairo_t* cr, double cx, double cy) {
        // Each turn fills the knob and strokes its pointer before the next begins; both calls
        // clear the path, so the three circles are not linked by lines.
        for (int i = -1; i <= 1; ++i) {
            cairo_arc(cr, cx + i * 13, cy, 5, 0, 2 * kPi);
            setColour(cr, pal::cream);
            cairo_fill(cr);
            cairo_move_to(cr, cx + i * 13, cy);
            cairo_line_to(cr, cx + i * 13 - 3, cy + 3);
            stroke(cr, pal::ink, 1.2);
        }
    });
    comp("tweak_nfb.png", [&](cairo_t* cr, double cx, double cy) {
        cairo_move_to(cr, cx - 14, cy + 4);
        cairo_line_to(cr, cx + 14, cy + 4);
        cairo_move_to(cr, cx + 8, cy + 4);
        cairo_line_to(cr, cx + 8, cy - 10);
        cairo_line_to(cr, cx - 8, cy - 10);
        cairo_line_to(cr, cx - 8, cy - 1);
        cairo_move_to(cr, cx - 11, cy - 4);
        cairo_line_to(cr, cx - 8, cy);
        cairo_line_to(cr, cx - 5, cy - 4);
        stroke(cr, ink, 1.3);
    });
    // The flag only picks the side of the signal line: 22 to 12 pixels left of the centre for an
    // input, 12 to 22 right of it for an output.
    auto jack = [&](cairo_t* cr, double cx, double cy, bool in) {
        cairo_arc(cr, cx, cy, 9, 0, 2 * kPi);
        stroke(cr, pal::nickel, 2.2);
        cairo_arc(cr, cx, cy, 4, 0, 2 * kPi);
        setColour(cr, {0, 0, 0});
        cairo_fill(cr);
        cairo_move_to(cr, in ? cx - 22 : cx + 12, cy);
        cairo_line_to(cr, in ? cx - 12 : cx + 22, cy);
        stroke(cr, hot, 1.5);
    };
    comp("tweak_signalio.png", [&](cairo_t* cr, double cx, double cy) { jack(cr, cx, cy, true); });
    // The small tile's centre is 22, so an unshifted line would start at x 0, off the plate, which
    // begins at 3. Moving the jack by 4 starts it at 4; the output moves the other way for the
    // same reason and ends at 40.
    stage("tweak_input.png", [&](cairo_t* cr, double cx, double cy) { jack(cr, cx + 4, cy, true); });
    stage("tweak_output.png", [&](cairo_t* cr, double cx, double cy) { jack(cr, cx - 4, cy, false); });
    stage("tweak_none.png", [&](cairo_t* cr, double cx, double cy) {
        cairo_arc(cr, cx, cy, 12, 0, 2 * kPi);
        cairo_move_to(cr, cx - 8.5, cy + 8.5);
        cairo_line_to(cr, cx + 8.5, cy - 8.5);
        stroke(cr, mix(ink, pal::metal, 0.3), 1.6);
    });
    // The number in the file name is the variant handed to micSymbol. Capturing m by reference
    // works because comp draws and writes the picture before the loop goes on.
    for (int m = 0; m < 20; ++m) {
        char name[40];
        std::snprintf(name, sizeof name, "tweak_mike_%d.png", m);
        comp(name, [&](cairo_t* cr, double cx, double cy) { micSymbol(cr, cx, cy + 2, 44, m, ink); });
    }
    // Shape of variant 0 in a muted ink, struck through in red. The strike comes last so that it
    // lies on top.
    comp("tweak_mike_none.png", [&](cairo_t* cr, double cx, double cy) {
        micSymbol(cr, cx, cy + 2, 44, 0, mix(ink, pal::metal, 0.5));
        cairo_move_to(cr, cx - 12, cy + 12);
        cairo_line_to(cr, cx + 12, cy - 12);
        stroke(cr, pal::red, 1.8);
    });
    // Decorations of the signal flow.
    auto dec = [&](const std::string& name, auto draw) {
        // These pictures have no tile underneath and are narrower; (16, 24) is the middle of the
        // 32 by 48 canvas.
        Canvas c(32, 48);
        draw(c.cr(), 16.0, 24.0);
        out.png(name, c);
    };
    dec("tweak_arrow_right.png", [&](cairo_t* cr, double cx, double cy) {
        cairo_move_to(cr, cx - 12, cy);
        cairo_line_to(cr, cx + 11, cy);
        cairo_move_to(cr, cx + 5, cy - 5);
        cairo_line_to(cr, cx + 11, cy);
        cairo_line_to(cr, cx + 5, cy + 5);
        stroke(cr, hot, 2);
    });
    // Draws n branches 16 pixels apart, spread evenly around cy: two lie at -8 and 8, three at
    // -16, 0 and 16. With merge set the picture is mirrored, so the branches come in from the left
    // and the single line leaves at the right. Three is the most that fits the 48-pixel canvas,
    // whose middle is 24.
    auto fork = [&](cairo_t* cr, double cx, double cy, int n, bool merge) {
        for (int i = 0; i < n; ++i) {
            const double y = cy + (i - (n - 1) / 2.0) * 16;
            cairo_move_to(cr, merge ? cx - 14 : cx - 4, merge ? y : cy);
            // Both control points lie at x = cx, one at the height of each end, so a branch leaves
            // and arrives horizontally and meets the straight piece without a kink.
            cairo_curve_to(cr, cx, merge ? y : cy, cx, merge ? cy : y, merge ? cx + 4 : cx + 14, merge ? cy : y);
        }
        cairo_move_to(cr, merge ? cx + 4 : cx - 14, cy);
        cairo_line_to(cr, merge ? cx + 14 : cx - 4, cy);
        stroke(cr, hot, 1.8);
    };
    dec("tweak_split_2.png", [&](cairo_t* cr, double cx, double cy) { fork(cr, cx, cy, 2, false); });
    dec("tweak_split_3.png", [&](cairo_t* cr, double cx, double cy) { fork(cr, cx, cy, 3, false); });
    dec("tweak_add_2.png", [&](cairo_t* cr, double cx, double cy) { fork(cr, cx, cy, 2, true); });
    dec("tweak_add_3.png", [&](cairo_t* cr, double cx, double cy) { fork(cr, cx, cy, 3, true); });
    dec("tweak_add_3b.png", [&](cairo_t* cr, double cx, double cy) {
        fork(cr, cx, cy, 3, true);
        cairo_arc(cr, cx + 4, cy, 4, 0, 2 * kPi);
        setColour(cr, hot);
        cairo_fill(cr);
    });
    dec("tweak_gain.png", [&](cairo_t* cr, double cx, double cy) {
        cairo_move_to(cr, cx - 9, cy - 10);
        cairo_line_to(cr, cx + 9, cy);
        cairo_line_to(cr, cx - 9, cy + 10);
        cairo_close_path(cr);
        stroke(cr, ink, 1.6);
    });
    dec("tweak_taps.png", [&](cairo_t* cr, double cx, double cy) {
        // The radii shrink from 2.1 to 1.2 from left to right. Opening a new sub-path after each
        // dot keeps cairo from joining it to the next one, so a single fill can serve all four.
        for (int i = 0; i < 4; ++i) cairo_arc(cr, cx - 9 + i * 6, cy, 2.1 - i * 0.3, 0, 2 * kPi), cairo_new_sub_path(cr);
        setColour(cr, hot);
        cairo_fill(cr);
    });
    dec("tweak_diode.png", [&](cairo_t* cr, double cx, double cy) { diode(cr, cx, cy, 5); });
    dec("tweak_nothing.png", [&](cairo_t* cr, double cx, double cy) {
        cairo_move_to(cr, cx - 14, cy);
        cairo_line_to(cr, cx + 14, cy);
        stroke(cr, hot, 1.5);
    });
}

// The picture depends on the exact sequence of draws from the generator: adding, removing or
// swapping one changes everything drawn after it. Layers go from the bottom up: board, texture,
// traces, shading, lettering.
void writeCircuitBoard(Output& out) {
    Canvas c(750, 402);
    // The whole canvas gets an opaque ground first, since the picture is stored as JPEG, which has
    // no transparency.
    c.fill(rgb(0x123223));
    cairo_t* cr = c.cr();
    Noise n(0xb0a7dull);
    // Solder-mask texture.
    for (int i = 0; i < 1400; ++i) {
        // One draw per statement: the order of arguments is not fixed, the
        // picture must be.
        const double x = n.uniform() * 750;
        const double y = n.uniform() * 402;
        const double r = 0.6 + n.uniform() * 1.2;
        cairo_arc(cr, x, y, r, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.10);
        cairo_fill(cr);
    }
    // Traces on a 16-pixel grid, with 45-degree jogs and vias.
    for (int i = 0; i < 90; ++i) {
        // Two draws on one line are fine here, because declarators are evaluated from left to
        // right, unlike function arguments. For draws below 1 the start lies on x 8 to 728 and y 9
        // to 393.
        double x = std::floor(n.uniform() * 46) * 16 + 8, y = std::floor(n.uniform() * 25) * 16 + 9;
        cairo_move_to(cr, x, y);
        for (int k = 0; k < 4; ++k) {
            // 0 goes right, 1 left, 2 down and right, 3 down and left; no direction goes up. A
            // diagonal step moves half its length on both axes, which makes it 45 degrees: a
            // length of 48 gives 24 across and 24 down.
            const int dir = static_cast<int>(n.uniform() * 4);
            const double len = (1 + std::floor(n.uniform() * 5)) * 16;
            x += dir == 0 ? len : dir == 1 ? -len : dir == 2 ? len * 0.5 : -len * 0.5;
            y += dir >= 2 ? len * 0.5 : 0;
            // Long runs are cut at the board's margin, so a step that hits it comes out shorter,
            // or at another angle if it was diagonal.
            x = std::clamp(x, 8.0, 742.0);
            y = std::clamp(y, 9.0, 393.0);
            cairo_line_to(cr, x, y);
        }
        cairo_set_source_rgba(cr, 0.30, 0.62, 0.38, 0.55);
        // This draw belongs to the same sequence, so it has to stay after the trace's steps and
        // before the next trace's start. About one trace in five is wide.
        cairo_set_line_width(cr, n.uniform() < 0.2 ? 3.0 : 1.6);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
        // After the loop (x, y) is the end of the trace, so the via lands there: a pale ring with
        // a dark hole painted over its middle.
        cairo_arc(cr, x, y, 2.6, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 0.80, 0.72, 0.45, 0.9);
        cairo_fill(cr);
        cairo_arc(cr, x, y, 1.0, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
        cairo_fill(cr);
    }
    // Darker band for the analysis row and a soft vignette.
    cairo_rectangle(cr, 0, 0, 750, 64);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.25);
    cairo_fill(cr);
    // Clear within 150 pixels of the centre, then darker towards radius 470. A corner is about 425
    // away, so it gets (425 - 150) / 320 * 0.55, a darkness of roughly 0.47.
    cairo_pattern_t* v = cairo_pattern_create_radial(375, 201, 150, 375, 201, 470);
    cairo_pattern_add_color_stop_rgba(v, 0, 0, 0, 0, 0);
    cairo_pattern_add_color_stop_rgba(v, 1, 0, 0, 0, 0.55);
    cairo_set_source(cr, v);
    cairo_paint(cr);
    // Drops this function's own reference; the context took one of its own when the pattern was
    // set as source.
    cairo_pattern_destroy(v);
    // The lettering comes after the vignette, which would otherwise darken it near the corner.
    TextStyle st;
    st.px = 9;
    st.spacing = 1.5;
    const TextBox b = drawText(cr, "KESTRUNE  SIGNAL PATH", st, 660, 392, {0.90, 0.92, 0.86});
    out.label("circuitboard.jpg", "KESTRUNE  SIGNAL PATH", b);
    out.jpg("circuitboard.jpg", c);
}

void writeValveConfigs(Output& out) {
    for (int kind = 0; kind < 3; ++kind) {
        Canvas c(200, 200);
        c.fill(pal::glass);
        cairo_t* cr = c.cr();
        // Faint grid, as on a schematic sheet.
        for (int i = 10; i < 200; i += 10) {
            // The half pixel centres the 1-pixel line on a pixel column or row, so the faint grid
            // stays sharp.
            cairo_move_to(cr, i + 0.5, 0);
            cairo_line_to(cr, i + 0.5, 200);
            cairo_move_to(cr, 0, i + 0.5);
            cairo_line_to(cr, 200, i + 0.5);
        }
        cairo_set_source_rgba(cr, 0.3, 0.6, 0.8, 0.08);
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        const Rgb ink = pal::ivory;
        // Its measures fix where wires must end. The coil's outer side lies 8.5 pixels from x and
        // its top 20 above y, so a transformer at (140, 80) meets a wire ending near (131, 60),
        // and one at (130, 80) a wire ending near (121, 60).
        auto transformer = [&](double x, double y) { transformerSymbol(cr, x, y, 5, 4, ink, 1.4); };
        std::string title;
        if (kind == 0) {  // parallel feed: plate choke, coupling capacitor, transformer
            title = "PARALLEL FEED";
            valveSymbol(cr, 60, 120, 22, 1, ink);
            // Starts at the valve's anode lead, 120 - 22 = 98. The wire stops on the capacitor's
            // left plate at x 100 and goes on from the right one at 106; the gap between them is
            // the symbol.
            poly(cr, 1, {{60, 98}, {60, 60}, {100, 60}});
            poly(cr, 1, {{100, 52}, {100, 68}});
            poly(cr, 1, {{106, 52}, {106, 68}});
            poly(cr, 1, {{106, 60}, {131, 60}});
            stroke(cr, ink, 1.4);
            transformer(140, 80);
            cairo_rectangle(cr, 54, 36, 12, 18);
            stroke(cr, pal::amber, 1.3);
        } else if (kind == 1) {  // single ended
            title = "SINGLE ENDED";
            valveSymbol(cr, 70, 120, 24, 3, ink);
            // The same rule with the larger valve: 120 - 24 = 96 is the top of its circle.
            // Changing a valve's radius or centre means changing the wire's first point too.
            poly(cr, 1, {{70, 96}, {70, 60}, {121, 60}});
            stroke(cr, ink, 1.4);
            transformer(130, 80);
        } else {  // push-pull
            title = "PUSH-PULL";
            valveSymbol(cr, 50, 80, 20, 3, ink);
            valveSymbol(cr, 50, 140, 20, 3, ink);
            poly(cr, 1, {{50, 60}, {50, 40}, {131, 40}});
            poly(cr, 1, {{50, 120}, {90, 120}, {90, 170}, {131, 170}});
            stroke(cr, ink, 1.4);
            transformer(140, 80);
            transformer(140, 135);
        }
        TextStyle st;
        st.px = 11;
        st.spacing = 1.2;
        const TextBox b = drawText(cr, title, st, 100, 186, ink);
        // The order must follow the branches above: kind 0 is parallel feed, 1 single ended, 2
        // push-pull.
        const char* names[] = {"tube_config_pf.jpg", "tube_config_se.jpg", "tube_config_pp.jpg"};
        out.label(names[kind], title, b);
        out.jpg(names[kind], c);
    }
}

}  // namespace

// Writes its pictures as it goes and returns only XRC fragments, without a root element; writeSkin
// puts them inside the resource element.
std::string writeEditor(Output& out) {
    std::ostringstream xrc;

    // Chain header.
    {
        Face h = makeFace("chainheader", "chainHeader_background.jpg", 96, Category::Header, "KESTRUNE", "GUITAR RACK", "", "");
        // A reference to the face's own list, so the controls pushed here are the ones that
        // paintFace and xrcPanel get later. All pushes therefore have to come before those two
        // calls.
        auto& c = h.controls;
        auto knob = [&](const std::string& id, const std::string& label, int cx, int cy) {
            Control k = makeKnob(id, label, 4, cx, cy, -24, 24, 0);
            k.extra = "<fLog>-1</fLog>";
            c.push_back(k);
        };
        // Action buttons spring back; the two normalise buttons toggle.
        auto small = [](const std::string& id, const std::string& label, int type, int x, int y) {
            Control b = ctl(id, "korPushButton", type, label, x, y);
            // The id itself decides the behaviour: one that contains NORMALIZE gets a button that
            // stays down and the midiAware entry, any other a button that springs back. Renaming
            // an id can thus change how its button works.
            b.extra = id.find("NORMALIZE") != std::string::npos ? "<STICKY>1</STICKY>\n<midiAware>1</midiAware>" : "<STICKY>0</STICKY>";
            return b;
        };
        // Title block with help, about and options.
        c.push_back(small("IDS_HELP_FILE", "HELP", 25, 46, 64));
        c.push_back(small("IDS_ABOUT", "ABOUT", 26, 80, 64));
        c.push_back(small("IDS_OPTIONS", "SETUP", 88, 114, 64));
        // Input.
        knob("IDS_INPUT_LEVEL", "IN", 196, 38);
        // The meters show the engine's levels in dB, the lamp 0 to 1.
        auto meter = [](const std::string& id, int x) {
            Control m = ctl(id, "korSimpleProgress", 1, "", x, 14);
            // The value starts at the bottom of the range, so a meter reads empty until the
            // program sends it a level.
            m.min = -60;
            m.max = 0;
            m.value = -60;
            return m;
        };
        c.push_back(meter("IDS_PROGRESS_INPUT", 224));
        c.push_back(small("IDS_NORMALIZE_INPUT", "NORM", 95, 188, 66));
        // Programs and banks: an editable drop-down with a row of action buttons under it.
        using Buttons = std::vector<std::tuple<const char*, const char*, int>>;
        // Places the list at x and its buttons in a row below, the first 4 pixels in. The program
        // section starts its six buttons at 272, 310 and so on up to 462, the bank section its
        // five at 520 to 636; the pitch must be chosen so that the row stays within the list's
        // width.
        auto listSection = [&](const char* id, const char* label, int x, int w, const Buttons& buttons, int pitch) {
            Control list = ctl(id, "korDropDown", 0, label, x, 24);
            list.w = w;
            list.h = 18;
            list.labelAbove = true;
            list.extra = "<Editable>1</Editable>";
            c.push_back(list);
            for (size_t i = 0; i < buttons.size(); ++i) {
                const auto& [bid, blabel, type] = buttons[i];
                c.push_back(small(bid, blabel, type, x + 4 + static_cast<int>(i) * pitch, 54));
            }
        };
        listSection("IDS_DROPDOWN_PROGRAMS", "PROGRAM", 268, 232,
                    {{"IDS_SAVE_PROGRAM", "SAVE", 20}, {"IDS_NEW_PROGRAM", "NEW", 21}, {"IDS_EXPORT_PROGRAM", "EXP", 22},
                     {"IDS_IMPORT_PROGRAM", "IMP", 23}, {"IDS_DELETE_PROGRAM", "DEL", 24}, {"IDS_CLEAR_PRESET", "RESET", 42}},
                    38);
        listSection("IDS_DROPDOWN_BANKS", "BANK", 516, 140,
                    {{"IDS_SAVE_BANK", "SAVE", 31}, {"IDS_NEW_BANK", "NEW", 32}, {"IDS_DELETE_BANK", "DEL", 33},
                     {"IDS_EXPORT_BANK", "EXP", 40}, {"IDS_IMPORT_BANK", "IMP", 41}},
                    29);
        // Output: level, normalising, limiter lamp, output and converter meters.
        knob("IDS_OUTPUT_LEVEL", "OUT", 678, 38);
        c.push_back(meter("IDS_PROGRESS_OUTPUT", 698));
        c.push_back(meter("IDS_PROGRESS_DAC", 708));
        // Left of the knob's centre, so that its label keeps clear of the lamp's.
        c.push_back(small("IDS_NORMALIZE_OUTPUT", "NORM", 95, 665, 66));
        // The same control class as the meters but with another type, and the range ends at 1
        // instead of running in dB.
        Control lamp = ctl("IDS_LIMIT_LAMP", "korSimpleProgress", 2, "LIMIT", 698, 68);
        lamp.max = 1;
        c.push_back(lamp);
        Canvas bg(750, h.height);
        paintFace(out, bg, h);
        // Section dividers.
        cairo_t* cr = bg.cr();
        for (double x : {160.5, 252.5, 504.5, 662.5}) {
            // A dark line with a faint light one a pixel to its right reads as a groove cut into
            // the metal. The positions fall in the gaps between sections: 504.5, for example, lies
            // between the program list's end at 500 and the bank list's start at 516.
            cairo_move_to(cr, x, 14);
            cairo_line_to(cr, x, 86);
            cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            cairo_move_to(cr, x + 1, 14);
            cairo_line_to(cr, x + 1, 86);
            cairo_set_source_rgba(cr, 1, 1, 1, 0.08);
            cairo_stroke(cr);
        }
        // Stored only now, after the dividers, which are painted over the finished face.
        out.jpg(h.background, bg);
        xrc << xrcPanel("IDS_CHAINHEADERPANEL", 750, h.height, h.controls);
    }

    // Empty panel and the insert panels' pictures.
    xrc << xrcPanel("IDS_EMPTYPANEL", 750, 64, {});
    // Both pictures share size and metal; the seed differs so that the two do not show the same
    // grain when they are seen together.
    for (int below = 0; below < 2; ++below) {
        Canvas bg(750, 64);
        brushedMetal(bg, below ? 0xe1u : 0xe0u, pal::metalDark);
        cairo_t* cr = bg.cr();
        bevel(cr, 0, 0, 750, 64, 1, 1.0);
        rackEars(bg, below ? 0xe1u : 0xe0u);
        if (below) {
            // Blank panel with ventilation slots.
            for (int i = 0; i < 28; ++i) {
                // The slots run from x 120 to 614. The light line sits at 42.5, just under the
                // slot's bottom at 42, as the lit lower edge of the hole.
                roundedRect(cr, 120 + i * 18, 22, 8, 20, 4);
                cairo_set_source_rgba(cr, 0, 0, 0, 0.75);
                cairo_fill(cr);
                cairo_move_to(cr, 121 + i * 18, 42.5);
                cairo_line_to(cr, 127 + i * 18, 42.5);
                cairo_set_source_rgba(cr, 1, 1, 1, 0.10);
                cairo_set_line_width(cr, 1);
                cairo_stroke(cr);
            }
        } else {
            // A recess for the centred insert button.
            roundedRect(cr, 295, 16, 160, 32, 6);
            // The recess spans x 295 to 455, so its middle, 375, is half the panel's width.
            cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
            cairo_fill(cr);
            TextStyle st;
            st.px = 8;
            const TextBox b = engrave(cr, "RIGHT-CLICK A FACE FOR MORE", st, 600, 32);
            out.label("empty_above.jpg", "RIGHT-CLICK A FACE FOR MORE", b);
        }
        out.jpg(below ? "empty_below.jpg" : "empty_above.jpg", bg);
    }

    // The plug-in host's face.
    {
        Face v = makeFace("vsthost", "vsthost_background.jpg", 64, Category::Utility, "PLUG-IN", "HOST",
                          "Plug-in host",
                          "Plays a VST 2.4 plug-in of your own inside the chain: pick it from the plug-ins "
                          "found in your plug-in folders, choose its programs, trim its input and output, and "
                          "open its own editor.");
        auto& c = v.controls;
        Control name = ctl("IDS_PRODUCTNAME", "korStaticText", 0, "No plug-in loaded", 180, 12);
        name.w = 220;
        name.h = 16;
        c.push_back(name);
        Control presets = ctl("IDS_DROPDOWN_PRESETS", "korDropDown", 0, "", 180, 34);
        presets.w = 220;
        presets.h = 18;
        c.push_back(presets);
        Control load = ctl("IDS_LOAD", "korPushButton", 81, "LOAD", 420, 16);
        load.extra = "<STICKY>0</STICKY>";
        c.push_back(load);
        Control open = ctl("IDS_OPEN_GUI", "korPushButton", 61, "EDITOR", 452, 16);
        // Unlike LOAD, this button stays down when pressed, as the normalise buttons do.
        open.extra = "<STICKY>1</STICKY>";
        c.push_back(open);
        auto trim = [&](const std::string& id, const std::string& label, int cx) {
            c.push_back(makeKnob(id, label, 3, cx, 26, -24, 24, 0));
        };
        trim("IDS_INPUT", "IN", 520);
        trim("IDS_OUTPUT", "OUT", 580);
        Canvas bg(750, v.height);
        paintFace(out, bg, v);
        // The name window.
        cairo_t* cr = bg.cr();
        // Frames the product name control, which lies at (180, 12) with 220 by 16 pixels, with a
        // margin of about 3 pixels. Nothing but these numbers ties the window to the control, so
        // they have to move together.
        roundedRect(cr, 177.5, 9.5, 226, 22, 2.5);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
        cairo_fill(cr);
        out.jpg(v.background, bg);
        writeChooserEntry(out, v);
        xrc << xrcPanel(v.panel, 750, v.height, v.controls);
    }

    // The face popup menu.
    xrc << "  <object class=\"wxMenu\" name=\"IDS_POPUP_ON_MODULE_FACE\">\n";
    // Id and label go into the XML as they are, so they must not contain characters that XML
    // reserves, such as an ampersand. With check set the entry can carry a tick; only the mono and
    // stereo entries use that.
    auto item = [&](const char* id, const char* label, bool check = false) {
        xrc << "    <object class=\"wxMenuItem\" name=\"" << id << "\">\n      <label>" << label << "</label>\n";
        if (check) xrc << "      <checkable>1</checkable>\n";
        xrc << "    </object>\n";
    };
    auto separator = [&] { xrc << "    <object class=\"separator\"/>\n"; };
    item("IDS_REPLACE_MODULE", "Replace module...");
    item("IDS_INSERT_MODULE_BEFORE", "Insert module before...");
    item("IDS_INSERT_MODULE_AFTER", "Insert module after...");
    item("IDS_INSERT_MODULE_LAST", "Add module at the end...");
    separator();
    item("IDS_DELETE_MODULE", "Delete module");
    item("IDS_DELETE_ALL_MODULES", "Delete all modules");
    separator();
    item("IDS_RESET", "Reset to defaults");
    item("IDS_LOAD_PRESET", "Load module preset...");
    item("IDS_SAVE_PRESET", "Save module preset...");
    item("IDS_TWEAK", "Tweak...");
    separator();
    item("IDS_FORCE_MONO", "Mono", true);
    item("IDS_FORCE_STEREO", "Stereo", true);
    xrc << "  </object>\n";

    // Drag badges, message boxes and file icons.
    badge(out, "deletemodule.png", "REMOVE", rgb(0xa8323e), {1, 1, 1});
    badge(out, "move_here.png", "MOVE HERE", rgb(0xd3a12e), pal::ink);
    {
        // Drawn at twice the box's size: wide enough for the longest boxes.
        Canvas mb(1600, 320);
        // Light: the box writes its text in black.
        brushedMetal(mb, 0x3b, rgb(0xcdc8bd));
        bevel(mb.cr(), 0, 0, 1600, 320, 1.5, 1.0);
        // The coloured strip is painted after the bevel and so covers its top edge.
        cairo_rectangle(mb.cr(), 0, 0, 1600, 3);
        setColour(mb.cr(), accent(Category::Header));
        cairo_fill(mb.cr());
        out.jpg("mb_background.jpg", mb);
    }
    // The number selects outline, colour and character inside mbIcon: 0 exclamation, 1 question, 2
    // error.
    mbIcon(out, "mb_exclamation.png", 0);
    mbIcon(out, "mb_question.png", 1);
    mbIcon(out, "mb_error.png", 2);
    fileIcon(out, "generic_folder.png", 0);
    fileIcon(out, "generic_file.png", 1);
    fileIcon(out, "filtered_file.png", 2);

    // The module chooser's fallback logo.
    {
        Canvas logo(120, 60);
        brushedMetal(logo, 0x10, pal::metal);
        bevel(logo.cr(), 0, 0, 120, 60, 1.5, 1.0);
        TextStyle st;
        st.px = 10;
        const TextBox b = engrave(logo.cr(), "KESTRUNE", st, 60, 30);
        out.label("no_logo.jpg", "KESTRUNE", b);
        out.jpg("no_logo.jpg", logo);
    }
    return xrc.str();
}

namespace {
// The start-up picture and about box: a graphite plate with the engraved
// name at the top left and below it, across the plate, the dark glass
// window where the program writes its lines (right-aligned, from the bottom
// up, in a colour taken from that window). The glass lies where the splash
// window writes (korSplashText.h), clear of the engraving above it.
void writeSplash(Output& out) {
    // Size and glass margins come from the header that the splash window's text code also belongs
    // to, so a change there moves the picture along. The engraving uses fixed positions and has to
    // be checked by eye against a new glass position.
    const int W = korSplashPictureWidth, H = korSplashPictureHeight;
    Canvas c(W, H);
    brushedMetal(c, 0x5b1a54u, pal::metal);
    cairo_t* cr = c.cr();
    bevel(cr, 0, 0, W, H, 1.5, 1.0);
    cairo_rectangle(cr, 24, 12, W - 48, 2);
    setColour(cr, accent(Category::Header), 0.95);
    cairo_fill(cr);
    // Naming std::pair once gives the list its element type. A screw's slot angle comes from a
    // hash of its position, one of seven steps from 0 to 2.4, so the screws can differ without a
    // random draw.
    for (const auto& [x, y] : {std::pair{12.0, 12.0}, {W - 12.0, 12.0}, {12.0, H - 12.0}})
        screw(cr, x, y, 4.5, hashName(std::to_string(x + y)) % 7 * 0.4);
    TextStyle title;
    title.px = 40;
    title.spacing = 4;
    double tw = 0, th = 0;
    // engrave centres the text on the point it gets, so the width is measured first and half of it
    // added: the name then begins at x 36 however wide the font makes it. The line below it begins
    // at 38 in the same way, level with the amber rule.
    measureText("KESTRUNE", title, tw, th);
    out.label("splash.jpg", "KESTRUNE", engrave(cr, "KESTRUNE", title, 36 + tw / 2, 62));
    TextStyle sub;
    sub.px = 11;
    sub.spacing = 1.6;
    double sw = 0, sh = 0;
    measureText("GUITAR AMP AND EFFECTS RACK", sub, sw, sh);
    out.label("splash.jpg", "GUITAR AMP AND EFFECTS RACK",
              engrave(cr, "GUITAR AMP AND EFFECTS RACK", sub, 38 + sw / 2, 96));
    cairo_rectangle(cr, 38, 110, 150, 1);
    setColour(cr, pal::amber, 0.8);
    cairo_fill(cr);
    // The glass window of the program's lines.
    const double gx = korSplashGlassLeft, gy = korSplashGlassTop, gw = W - gx - korSplashGlassRight,
                 gh = H - gy - korSplashGlassBottom;
    // A dark frame 2.5 pixels larger on each side goes down first; the glass painted over it
    // leaves only the rim visible.
    roundedRect(cr, gx - 2.5, gy - 2.5, gw + 5, gh + 5, 5);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    roundedRect(cr, gx, gy, gw, gh, 4);
    fillLinear(cr, 0, gy, 0, gy + gh, {{0, mix(pal::glass, {1, 1, 1}, 0.05)}, {1, pal::glass}});
    // The highlight lies 3.5 pixels below the glass and thus just outside the dark frame, like
    // light caught by the lower edge.
    cairo_move_to(cr, gx, gy + gh + 3.5);
    cairo_line_to(cr, gx + gw, gy + gh + 3.5);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.12);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    out.jpg("splash.jpg", c, 94);
}
}  // namespace

// The four share nothing but the output, and none of them adds to the XRC text, so writeSkin can
// run them after that file is written.
void writeDialogs(Output& out) {
    writeSplash(out);
    writeCircuitBoard(out);
    writeTweakPictures(out);
    writeValveConfigs(out);
}

// The XRC text is gathered in memory and written once, after the last face, so a half-built
// resource file is not published. Text from writeEditor and the faces must land between the
// opening and the closing resource tags.
void writeSkin(Output& out) {
    writeControls(out);
    std::ostringstream xrc;
    xrc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    xrc << "<!-- Kestrune skin: generated at build time; edit the generator's tables, not this file. -->\n";
    xrc << "<resource xmlns=\"http://www.wxwidgets.org/wxxrc\" version=\"2.5.3.0\">\n";
    xrc << writeEditor(out);
    // Faces that share a panel (both splitters) write it once.
    std::set<std::string> panels;
    for (const Face& f : moduleFaces()) {
        // Called for faces with a shared panel too, because it also writes to the output; moving
        // it behind the check below would skip that work for the second face.
        const std::string panel = writeFace(out, f);
        // insert reports true only the first time a panel name appears, so the first face's text
        // is the one kept and the XRC has no duplicate names.
        if (panels.insert(f.panel).second) xrc << panel;
    }
    xrc << "</resource>\n";
    out.text("KestruneOrdo.xrc", xrc.str());
    writeDialogs(out);
}

// ---------------------------------------------------------------------------

namespace {

// Answers false when either file cannot be opened, so a target that does not exist yet counts as
// changed and publish goes on to the rename. Both files are read whole into memory.
bool sameBytes(const std::string& a, const std::string& b) {
    std::ifstream fa(a, std::ios::binary), fb(b, std::ios::binary);
    if (!fa || !fb) return false;
    // The extra parentheses around the first argument keep the line from being parsed as a
    // function declaration.
    const std::string ta((std::istreambuf_iterator<char>(fa)), std::istreambuf_iterator<char>());
    const std::string tb((std::istreambuf_iterator<char>(fb)), std::istreambuf_iterator<char>());
    return ta == tb;
}

}  // namespace

// Each file is written beside its final name and moved over it in one step,
// and only when its bytes changed: a program that reads the skin while a
// build draws it again sees the old file or the new one, never a file cut
// short or missing.
bool Output::publish(const std::string& name, const std::function<bool(const std::string&)>& write) {
    const std::string target = m_folder + "/" + name;
    // A slash is found in any case, since one was just added after the folder. Taking the last one
    // lets a name contain subfolders.
    const size_t slash = target.rfind('/');
    // With folder skin, name a/b.png and process 7 the draft is skin/a/.b.png.7.tmp. It stays in
    // the target's folder because a rename is a single step only within one file system, and the
    // process number keeps two builds from writing the same draft. The writer sees a path ending
    // in .tmp, so it must not pick its format by the extension.
    const std::string draft =
        target.substr(0, slash + 1) + "." + target.substr(slash + 1) + "." + std::to_string(getpid()) + ".tmp";
    bool ok = write(draft);
    // Identical bytes leave the target untouched, including its time stamp, and count as success.
    if (ok && sameBytes(draft, target)) {
        std::remove(draft.c_str());
        return true;
    }
    // On POSIX systems rename replaces an existing target in one step, so the name never goes
    // missing in between.
    if (ok) ok = std::rename(draft.c_str(), target.c_str()) == 0;
    // Reached by a failed write as well as a failed rename. The earlier target, if there was one,
    // stays as it was.
    if (!ok) {
        std::remove(draft.c_str());
        std::fprintf(stderr, "cannot write %s\n", target.c_str());
        ++m_failures;
    }
    return ok;
}

// publish calls the writer before it returns, so holding the canvas by reference is enough. The
// result is dropped here and in jpg and text; a failure lives on only in the message and in
// m_failures.
void Output::png(const std::string& name, const Canvas& c) {
    publish(name, [&c](const std::string& path) { return c.writePng(path); });
}
void Output::jpg(const std::string& name, const Canvas& c, int quality) {
    publish(name, [&c, quality](const std::string& path) { return c.writeJpeg(path, quality); });
}
void Output::text(const std::string& name, const std::string& content) {
    publish(name, [&content](const std::string& path) {
        std::ofstream f(path, std::ios::binary);
        f << content;
        // Closing before the test matters: buffered data may reach the disk only now, so an error
        // such as a full disk would otherwise be missed. A file that failed to open also ends up
        // false here.
        f.close();
        return static_cast<bool>(f);
    });
}

}  // namespace skin
